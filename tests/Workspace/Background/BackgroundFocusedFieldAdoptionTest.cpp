#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLocale>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundSection.h"
#include "Mirel/Workspace/Background/WorkspaceSkyParameterControl.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneBackgroundMediaPresentation;
using scene::SceneBackgroundMode;
using scene::SceneDocument;
using testing::BackgroundTestWorkspace;

constexpr const char* kFocusProject = "project_background";

// The background inspector on a picture background, its saturation row at hand, the window's
// own watch of the package stopped so that each outside write is adopted when the test says.
struct FocusedMediaFieldFixture {
    FocusedMediaFieldFixture() {
        auto& model = workspace.background();
        EXPECT_TRUE(workspace.settle());
        model.setMode(SceneBackgroundMode::image);
        EXPECT_TRUE(workspace.settle());
        model.importMedia(workspace.writeImage("picture.png", 16, 9),
                          scene::SceneBackgroundMediaKind::image,
                          scene::SceneBackgroundMediaOrigin::importedFile, false);
        EXPECT_TRUE(workspace.settle());
        workspace.session->stopExternalSynchronization();
        section = std::make_unique<WorkspaceBackgroundSection>(model, false);
        section->resize(380, 1400);
        section->show();
        section->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(section.get()));
        const QString title = widgets::localized("workspace.background.media.saturation");
        for (auto* control : section->findChildren<WorkspaceSkyParameterControl*>())
            if (control->field().accessibleName() == title && control->isVisible())
                saturation = control;
    }

    SceneBackgroundMediaPresentation presentationOnDisk() const {
        return workspace.backgroundOnDisk().image.value().presentation;
    }

    // Another program changes the picture's presentation; the window adopts it.
    void writeOutsideAndAdopt(
        const std::function<void(SceneBackgroundMediaPresentation&)>& change) {
        const std::int64_t revision = testing::writeDocumentOutside(
            workspace.library, kFocusProject, [&](SceneDocument document) {
                auto background = scene::SceneBackgroundProjection::settings(document);
                change(background.image.value().presentation);
                return scene::SceneBackgroundProjection::applying(background, document);
            });
        // As the watch adopts: the store takes the document, then the editor follows it.
        testing::adoptFromDisk(*workspace.session, workspace.library, kFocusProject)();
        EXPECT_EQ(workspace.session->documentStore().revision(), revision);
        workspace.background().reloadAfterOutsideWrite();
    }

    BackgroundTestWorkspace workspace;
    std::unique_ptr<WorkspaceBackgroundSection> section;
    WorkspaceSkyParameterControl* saturation = nullptr;
};

// The person types in the focused saturation box while another program's write is adopted:
// whatever the person typed is saved (or, where the other program wrote the same field, the
// person is told); a value the person did not type is never saved, and leaving the box without
// typing saves nothing. A focused box not typed in yet shows the adopted value, so the typing
// that follows begins on what the project holds: a value the person did not see is never its base.
TEST(BackgroundFocusedFieldAdoptionTest, TheFocusedBoxKeepsThePersonsTextAcrossAnAdoption) {
    struct Case {
        std::string name;
        // Before the outside write, after it (both with the box focused), and how the box is
        // left: Return or the focus moving away.
        std::function<void(QLineEdit&)> before;
        std::function<void(SceneBackgroundMediaPresentation&)> outside;
        std::function<void(QLineEdit&)> after;
        bool byReturn = true;
        // The saturation the project holds at the end, the blur too when given.
        double saturation = 0;
        std::optional<double> blur;
        // The person is told that the other program's saturation was kept over theirs.
        bool told = false;
        // What the box shows once the write is adopted, before `after`.
        std::optional<QString> shownOnAdoption;
    };
    const auto typeOver = [](const char* text) {
        return [text](QLineEdit& box) {
            box.selectAll();
            QTest::keyClicks(&box, QString::fromUtf8(text));
        };
    };
    const auto nothing = [](QLineEdit&) {};
    const auto erase = [](QLineEdit& box) {
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);
    };
    const std::vector<Case> cases{
        // The typing began on the saturation the person saw: the other program's is kept, told.
        {"typed over, the same field written before Return",
         typeOver("1.5"),
         [](auto& p) { p.saturation = 2.25; },
         nothing,
         true,
         2.25,
         std::nullopt,
         true,
         {}},
        {"typed over, another field written, then erased and left",
         typeOver("1.5"),
         [](auto& p) { p.blurRadius = 7; },
         erase,
         false,
         1,
         7.0,
         false,
         {}},
        {"typed over, another field written before the focus leaves",
         typeOver("1.5"),
         [](auto& p) { p.blurRadius = 7; },
         nothing,
         false,
         1.5,
         7.0,
         false,
         {}},
        // Not typed in yet: the box shows the adopted saturation, and the typing goes on from it.
        {"typed at the end after the same field was written before the first key",
         [](QLineEdit& box) { box.end(false); }, [](auto& p) { p.saturation = 1.25; },
         [](QLineEdit& box) { QTest::keyClicks(&box, QStringLiteral("5")); }, true, 1.255,
         std::nullopt, false, QLocale().toString(1.25)},
        {"typed over after the same field was written before the first key", nothing,
         [](auto& p) { p.saturation = 2.25; }, typeOver("1"), true, 1, std::nullopt, false,
         QLocale().toString(2.25)},
        {"typed over after another field was written before the first key", nothing,
         [](auto& p) { p.blurRadius = 7; }, typeOver("1.5"), true, 1.5, 7.0, false,
         QStringLiteral("1")},
        {"left without typing after the same field was written",
         nothing,
         [](auto& p) { p.saturation = 1.23456; },
         nothing,
         false,
         1.23456,
         std::nullopt,
         false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusedMediaFieldFixture fixture;
        ASSERT_NE(fixture.saturation, nullptr);
        auto& model = fixture.workspace.background();
        QLineEdit& box = fixture.saturation->field();
        box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
        c.before(box);
        fixture.writeOutsideAndAdopt(c.outside);
        if (c.shownOnAdoption) {
            EXPECT_EQ(box.text(), *c.shownOnAdoption) << "the untouched box shows the old value";
        }
        c.after(box);
        if (c.byReturn)
            QTest::keyClick(&box, Qt::Key_Return);
        else
            box.clearFocus();
        ASSERT_TRUE(fixture.workspace.settle());
        const auto onDisk = fixture.presentationOnDisk();
        EXPECT_DOUBLE_EQ(onDisk.saturation, c.saturation);
        if (c.told)
            EXPECT_TRUE(model.failure()) << "the person's value was dropped without a word";
        else
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        if (c.blur) {
            EXPECT_DOUBLE_EQ(onDisk.blurRadius, *c.blur);
        }
        EXPECT_EQ(model.settings(), fixture.workspace.backgroundOnDisk());
        EXPECT_FALSE(model.hasInteractionBaseline());
    }
}

// The saturation slider held while another program's write is adopted: let go, the slider's
// value is saved beside the other program's blur; where the other program wrote the saturation
// too, the slider's value is saved or the person is told, never nothing.
TEST(BackgroundFocusedFieldAdoptionTest, TheSliderHeldAcrossAnAdoptionSavesWhereItIsLetGo) {
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "the same field" : "another field");
        FocusedMediaFieldFixture fixture;
        ASSERT_NE(fixture.saturation, nullptr);
        auto& model = fixture.workspace.background();
        widgets::WorkspaceSliderControl& track = fixture.saturation->slider().track();
        ASSERT_TRUE(testing::waitUntil([&] { return track.isVisible() && track.width() > 40; }));
        const int y = track.height() / 2;
        QTest::mousePress(&track, Qt::LeftButton, {}, QPoint(track.width() * 3 / 5, y));
        fixture.writeOutsideAndAdopt([sameField](auto& p) {
            if (sameField)
                p.saturation = 2.25;
            else
                p.blurRadius = 7;
        });
        const QPoint end(track.width() * 11 / 20, y);
        QTest::mouseMove(&track, end);
        const double letGo = fixture.saturation->slider().value();
        QTest::mouseRelease(&track, Qt::LeftButton, {}, end);
        ASSERT_TRUE(fixture.workspace.settle());
        const auto onDisk = fixture.presentationOnDisk();
        if (sameField && onDisk.saturation == 2.25) {
            EXPECT_TRUE(model.failure()) << "the slider's value was dropped without a word";
        } else {
            EXPECT_NEAR(onDisk.saturation, letGo, 1e-9);
            EXPECT_NE(onDisk.saturation, 1);
            EXPECT_FALSE(model.failure()) << model.failure()->message;
        }
        if (!sameField) {
            EXPECT_DOUBLE_EQ(onDisk.blurRadius, 7);
        }
        EXPECT_EQ(model.settings(), fixture.workspace.backgroundOnDisk());
    }
}

// The person composes digits through an input method at the end of the focused saturation box
// (no text changed yet) when another program's write of the saturation is adopted. The
// composition goes on on the text the person saw: the box keeps it, and what the composition
// commits is what the person typed, saved or told, never joined to the adopted text.
TEST(BackgroundFocusedFieldAdoptionTest, AnAdoptionLeavesATextBeingComposedAlone) {
    FocusedMediaFieldFixture fixture;
    ASSERT_NE(fixture.saturation, nullptr);
    auto& model = fixture.workspace.background();
    QLineEdit& box = fixture.saturation->field();
    box.setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(testing::waitUntil([&] { return box.hasFocus(); }));
    box.end(false);
    const QString seen = box.text();
    const QString decimals = QString(QLocale().decimalPoint()) + QStringLiteral("5");
    QInputMethodEvent composing(decimals, {});
    QApplication::sendEvent(&box, &composing);
    fixture.writeOutsideAndAdopt([](auto& p) { p.saturation = 1.25; });
    EXPECT_EQ(box.text(), seen) << "the adoption replaced the text under the composition";
    QInputMethodEvent committed;
    committed.setCommitString(decimals);
    QApplication::sendEvent(&box, &committed);
    EXPECT_DOUBLE_EQ(QLocale().toDouble(box.text()), QLocale().toDouble(seen + decimals));
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_TRUE(fixture.workspace.settle());
    const double onDisk = fixture.presentationOnDisk().saturation;
    EXPECT_TRUE(onDisk == 1.25 || onDisk == QLocale().toDouble(seen + decimals)) << onDisk;
    EXPECT_TRUE(onDisk != 1.25 || model.failure()) << "the composed value was dropped unsaid";
    EXPECT_EQ(model.settings(), fixture.workspace.backgroundOnDisk());
}

}  // namespace
}  // namespace mirel::workspace
