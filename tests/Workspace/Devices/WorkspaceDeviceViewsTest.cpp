// The device inspector's views offscreen over a real workspace.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Widgets/WorkspaceRelativeValueScrubber.h"
#include "Mirel/Workspace/Background/WorkspaceMediaDropZone.h"
#include "Mirel/Workspace/Background/WorkspaceNativeColorWell.h"
#include "Mirel/Workspace/Background/WorkspaceSystemColorPaletteView.h"
#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceScreenMediaFile.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceActionRows.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceAppearanceControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceArticulationControl.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceInspectorSection.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLayoutControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryCards.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceLibraryPanel.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceScreenMediaControls.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSearchField.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceSelectedDeviceControls.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"
#include "Mirel/Workspace/Views/MirelWorkspaceMenuAction.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommanding.h"
#include "Mirel/Workspace/Views/WorkspacePlaybackCommanding.h"
#include "Repository/MediaTestFiles.h"
#include "TestSupport/AccessibleNames.h"
#include "TestSupport/KeyPressRecorder.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {
namespace {

using ::mirel::testing::KeyPressRecorder;

// The copy of a small picture imported onto device_a's screen (the picture made in `folder`),
// or nothing if the import did not land.
std::optional<std::filesystem::path> importScreenPicture(DevicesTestWorkspace& workspace,
                                                         const std::filesystem::path& folder) {
    const auto png = folder / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    if (!workspace.model().importScreenMedia(png, "device_a", false) || !workspace.settle()) {
        return std::nullopt;
    }
    return workspace.model().selectedScreenMediaURL();
}

// A screen whose media file is gone says so under the device's name, wrapped over as many lines
// as it takes at the inspector's width, in both languages: no line is cut off.
// A screen whose media the import that made the project is still copying in says so under the
// device's name in the secondary text colour (a copy under way is no failure), and says nothing
// once the copy landed.
TEST(WorkspaceDeviceViewsTest, AScreenMediaStillBeingCopiedIsToldWithoutTheFailureColour) {
    namespace fs = std::filesystem;
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    mirel::testing::TemporaryDirectory temporary;
    const auto copy = importScreenPicture(workspace, temporary.path());
    ASSERT_TRUE(copy);
    const fs::path package = workspace.library.packagePath(kProjectID);
    const std::string copied = copy->lexically_relative(package).generic_string();

    // The record names other bytes at that path, a copy of which is still being made there (held
    // after its first block).
    const auto other = temporary.path() / "other.png";
    const std::string otherBytes = mirel::testing::media::encodeImage(120, 160, "PNG");
    mirel::testing::media::writeBytes(other, otherBytes);
    fs::create_directories(temporary.path() / "staging");
    repository::DeferredImportCopyJob job;
    job.package = package;
    job.staging = temporary.path() / "staging";
    job.files = {{other, other.parent_path(), copied, support::sha256Hex(otherBytes)}};
    repository::DeferredImportCopies& copies = repository::DeferredImportCopies::shared();
    // Released at the latest when the test leaves, so that no copy stays held.
    std::atomic<bool> released = false;
    const auto release = [&] {
        released = true;
        released.notify_all();
    };
    const std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(&released, [&](void*) {
        release();
        copies.waitUntilIdle();
        copies.observeBlocksForTesting({});
    });
    copies.observeBlocksForTesting([&] { released.wait(false); });
    writeDocumentOutside(workspace.library, kProjectID, [&](scene::SceneDocument document) {
        for (scene::JSONValue& asset : document.assets) {
            scene::JSONObject record = *asset.object();
            if (*record.find("relativePath") == scene::JSONValue(copied)) {
                record.set("sha256", "sha256:" + support::sha256Hex(otherBytes));
                record.set("byteCount",
                           scene::JSONValue::integer(static_cast<std::int64_t>(otherBytes.size())));
                asset = scene::JSONValue(record);
            }
        }
        return document;
    });
    fs::remove(*copy);
    copies.start(std::move(job));
    adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    ASSERT_TRUE(waitUntil([&] { return workspace.session->mediaCheck().isBeingCopied(copied); }));

    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* section = new WorkspaceDeviceInspectorSection(*workspace.devices, false);
    column->addWidget(section);
    page.show();
    ASSERT_EQ(section->rows().size(), 1u);
    WorkspaceDeviceRow& row = *section->rows().front();
    row.refresh();
    EXPECT_EQ(row.failureText(), widgets::localized("workspace.device.screen.mediaCopying"));
    int notes = 0;
    for (QLabel* label : row.findChildren<QLabel*>()) {
        if (label->text() == row.failureText()) {
            ++notes;
            EXPECT_EQ(label->palette().color(QPalette::WindowText).rgba(),
                      widgets::Palette::textSecondary().rgba());
            EXPECT_FALSE(
                label->styleSheet().contains(widgets::Palette::warning().name(QColor::HexArgb)));
        }
    }
    EXPECT_EQ(notes, 1);

    release();
    copies.waitUntilIdle();
    ASSERT_TRUE(waitUntil([&] { return !workspace.session->mediaCheck().isChecking(); }));
    row.refresh();
    EXPECT_TRUE(row.failureText().isEmpty());
    EXPECT_TRUE(fs::exists(package / copied));
}

// A screen's media whose copy the import gave up is named missing with why.
TEST(WorkspaceDeviceViewsTest, AScreenMediaCopyGivenUpIsNamedMissingWithItsReason) {
    namespace fs = std::filesystem;
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    mirel::testing::TemporaryDirectory temporary;
    const auto copy = importScreenPicture(workspace, temporary.path());
    ASSERT_TRUE(copy);
    const fs::path package = workspace.library.packagePath(kProjectID);
    const std::string copied = copy->lexically_relative(package).generic_string();
    fs::remove(*copy);
    repository::PendingImportCopies::store(
        package, {support::makeLowercaseUUIDString(),
                  {},
                  {{copied, repository::PendingImportCopies::Reason::sourceGone}}});
    workspace.session->mediaCheck().recheck();
    ASSERT_TRUE(waitUntil(
        [&] { return workspace.session->mediaCheck().givenUpReason(copied).has_value(); }));

    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    ASSERT_EQ(section.rows().size(), 1u);
    WorkspaceDeviceRow& row = *section.rows().front();
    row.refresh();
    EXPECT_EQ(row.failureText(), widgets::localized("workspace.device.screen.mediaMissing") +
                                     QLatin1Char('\n') +
                                     widgets::localized("workspace.media.givenUp.sourceGone"));
}

TEST(WorkspaceDeviceViewsTest, TheMissingMediaWarningIsShownWhole) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    mirel::testing::TemporaryDirectory temporary;
    const auto copy = importScreenPicture(workspace, temporary.path());
    ASSERT_TRUE(copy);
    std::filesystem::remove(*copy);
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        auto* section = new WorkspaceDeviceInspectorSection(*workspace.devices, false);
        column->addWidget(section);
        column->addStretch(1);
        page.resize(300, 1400);
        page.show();
        ASSERT_EQ(section->rows().size(), 1u);
        WorkspaceDeviceRow& row = *section->rows().front();
        row.refresh();
        ASSERT_FALSE(row.failureText().isEmpty());
        QCoreApplication::processEvents();
        QLabel* warning = nullptr;
        for (QLabel* label : row.findChildren<QLabel*>()) {
            if (label->text() == row.failureText())
                warning = label;
        }
        ASSERT_NE(warning, nullptr);
        EXPECT_TRUE(warning->wordWrap());
        EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
        const QRect inButton(warning->mapTo(&row.selectButton(), QPoint(0, 0)), warning->size());
        EXPECT_TRUE(row.selectButton().rect().contains(inButton))
            << inButton.bottom() << " > " << row.selectButton().height();
        EXPECT_LE(row.selectButton().geometry().bottom(), row.rect().bottom());
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(WorkspaceDeviceViewsTest, InspectorRowsAndActionsFollowTheModel) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    ASSERT_EQ(section.rows().size(), 1u);
    EXPECT_FALSE(section.primaryActions().replaceButton().isEnabled());
    EXPECT_TRUE(section.primaryActions().addButton().isEnabled());
    EXPECT_EQ(section.primaryActions().addButton().chevronSymbol(), "chevron.down");
    EXPECT_FALSE(section.maintenanceActions().duplicateButton().chevronSymbol());
    EXPECT_EQ(section.maintenanceActions().deleteButton().helpKey(),
              "workspace.inspector.help.deleteDeviceMinimum");

    QTest::mouseClick(&section.rows().front()->selectButton(), Qt::LeftButton);
    EXPECT_TRUE(section.rows().front()->isSelected());
    EXPECT_TRUE(section.primaryActions().replaceButton().isEnabled());
    // One device: removing is off, the transform group and the layout block are absent.
    EXPECT_FALSE(section.maintenanceActions().deleteButton().isEnabled());
    EXPECT_FALSE(section.selectedControls().showsTransform());
    EXPECT_FALSE(section.layoutControls().isVisibleTo(&section));

    section.toggleLibrary(WorkspaceDeviceLibraryIntent::add);
    ASSERT_NE(section.libraryPanel(), nullptr);
    EXPECT_EQ(section.primaryActions().addButton().chevronSymbol(), "chevron.up");
    section.toggleLibrary(WorkspaceDeviceLibraryIntent::replace);
    ASSERT_NE(section.libraryPanel(), nullptr);
    EXPECT_EQ(section.libraryPanel()->intent(), WorkspaceDeviceLibraryIntent::replace);
    QPointer<WorkspaceDeviceLibraryPanel> closing = section.libraryPanel();
    widgets::Motion::setReducedOverride(false);
    section.toggleLibrary(WorkspaceDeviceLibraryIntent::replace);
    widgets::Motion::setReducedOverride(std::nullopt);
    EXPECT_EQ(section.libraryPanel(), nullptr);
    // The closed panel takes no input while it fades out, and goes once faded.
    ASSERT_FALSE(closing.isNull());
    EXPECT_FALSE(closing->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return closing.isNull(); }));

    // A duplicate adds a row, the transform and the layout block.
    workspace.model().duplicateSelected();
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(section.rows().size(), 2u);
    EXPECT_TRUE(section.selectedControls().showsTransform());
    EXPECT_TRUE(section.layoutControls().isVisibleTo(&section));
    EXPECT_TRUE(section.maintenanceActions().deleteButton().isEnabled());

    // Typing 5 into position X stores 0.5.
    auto* x = section.selectedControls().positionField(WorkspaceDeviceTransformAxis::x);
    ASSERT_NE(x, nullptr);
    section.selectedControls().updatePosition(WorkspaceDeviceTransformAxis::x, 5, true);
    ASSERT_TRUE(workspace.settle());
    const auto selected = workspace.model().selection().selectedInstanceID();
    for (const auto& onDisk : workspace.devicesOnDisk()) {
        if (onDisk.id == selected) {
            EXPECT_DOUBLE_EQ(onDisk.transform.position.x, 0.5);
        }
    }

    workspace.model().setFailure(WorkspaceDeviceSelection::deviceNotFoundFailure());
    EXPECT_TRUE(section.status().isVisibleTo(&section));
    QTest::mouseClick(&section.dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(workspace.model().failure());
}

// A failure appears where the user is looking: the inspector scrolls its status line into view.
TEST(WorkspaceDeviceViewsTest, ANewFailureScrollsTheStatusLineIntoView) {
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* section = new WorkspaceDeviceInspectorSection(*workspace.devices, false);
    scroll.setWidget(section);
    scroll.resize(380, 260);
    scroll.show();
    QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(scroll.verticalScrollBar()->value(), 0);
    const auto statusInView = [&] {
        if (!section->status().isVisibleTo(section))
            return false;
        const QRect shown(section->status().mapTo(scroll.viewport(), QPoint(0, 0)),
                          section->status().size());
        return scroll.viewport()->rect().contains(shown);
    };
    ASSERT_FALSE(statusInView());
    workspace.model().setFailure(WorkspaceDeviceSelection::deviceNotFoundFailure());
    EXPECT_TRUE(waitUntil(statusInView)) << scroll.verticalScrollBar()->value();
}

// With the keyboard alone: Return on the focused Add button opens the library, Return on a
// focused card adds that device; Return on the colour well's swatch opens its palette, which
// takes the keyboard focus, arrows move between its colours, Return picks one and Escape closes
// the palette, which saves the colour. Keys go through the window, as the system sends them.
TEST(WorkspaceDeviceViewsTest, ADeviceIsAddedAndItsColourChangedWithTheKeyboardAlone) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    section.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    QWindow* window = section.windowHandle();
    const auto press = [window](Qt::Key key) { QTest::keyClick(window, key); };

    QAbstractButton& add = section.primaryActions().addButton();
    add.setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return section.libraryPanel() != nullptr; }));
    WorkspaceDeviceLibraryPanel& panel = *section.libraryPanel();
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && !panel.deviceCards().empty(); }));
    panel.deviceCards().front()->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return workspace.model().devices().size() == 2; }));

    auto& appearance = workspace.devices->appearance();
    ASSERT_TRUE(
        waitUntil([&] { return !appearance.isSaving() && !workspace.model().isMutating(); }));
    auto& well = section.appearanceControls().colorWell();
    well.swatch().setFocus(Qt::TabFocusReason);
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return well.isPalettePresented(); }));
    WorkspaceSystemColorPaletteView* palette = well.paletteView();
    ASSERT_NE(palette, nullptr);
    // The first colour takes the focus once the palette has loaded.
    ASSERT_TRUE(waitUntil([&] {
        auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        return palette->hasLoadedCatalog() && focused && palette->isAncestorOf(focused);
    }));
    ASSERT_FALSE(palette->palettes().empty());
    const auto& choices = palette->palettes().front().choices;
    ASSERT_GE(choices.size(), 2u);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), choices[0].id);
    press(Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), choices[1].id);
    press(Qt::Key_Return);
    const QColor chosen = palette->pickColor(choices[1].color).toRgb();
    ASSERT_TRUE(waitUntil([&] { return well.color() && well.color()->toRgb() == chosen; }));
    // The picked colour keeps the focus and the palette stays open until Escape.
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), choices[1].id);
    EXPECT_TRUE(well.isPalettePresented());
    press(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !well.isPalettePresented(); }));
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));

    const auto saved = scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
    EXPECT_TRUE(saved.colorOverrideEnabled);
    EXPECT_NEAR(saved.clayColor.red, chosen.redF(), 1e-3);
    EXPECT_NEAR(saved.clayColor.green, chosen.greenF(), 1e-3);
    EXPECT_NEAR(saved.clayColor.blue, chosen.blueF(), 1e-3);
    // The focus goes back to the swatch, so the next Tab continues from the colour control.
    EXPECT_EQ(QApplication::focusWidget(), &well.swatch());
}

// Return in a position field commits the typed value and leaves the focus in that field, also
// while the move saves and the inspector takes no input: never on Add, never out of the window.
TEST(WorkspaceDeviceViewsTest, ReturnInAPositionFieldKeepsTheFocusThere) {
    widgets::installKeyboardActivation(*qApp);
    // Two devices: the transform group shows.
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    section.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    QTest::mouseClick(&section.rows().front()->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(workspace.settle());
    WorkspaceDeviceValueField* x =
        section.selectedControls().positionField(WorkspaceDeviceTransformAxis::x);
    ASSERT_NE(x, nullptr);
    QLineEdit& box = x->box().textBox();
    ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));  // a rebuilt group shows queued
    box.setFocus(Qt::TabFocusReason);
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("5"));
    QTest::keyClick(section.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isMutating(); }));
    const auto selected = workspace.model().selection().selectedInstanceID();
    for (const auto& onDisk : workspace.devicesOnDisk()) {
        if (onDisk.id == selected) {
            EXPECT_DOUBLE_EQ(onDisk.transform.position.x, 0.5);
        }
    }
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &box; }))
        << (QApplication::focusWidget() != nullptr
                ? QApplication::focusWidget()->metaObject()->className()
                : "nothing focused");
    EXPECT_NE(QApplication::focusWidget(), &section.primaryActions().addButton());
}

// The device section as the inspector holds it: in a page of a scroll view (380 x 420), in a
// window that may have a control after it (as the timeline's), shown and active.
struct ScrolledInspectorWindow {
    ScrolledInspectorWindow(WorkspaceDeviceComposition& devices, bool withNext, bool pageMargins) {
        auto* windowLayout = new QVBoxLayout(&window);
        scroll = new QScrollArea(&window);
        windowLayout->addWidget(scroll);
        if (withNext) {
            next = new QPushButton(QStringLiteral("next"), &window);
            windowLayout->addWidget(next);
        }
        scroll->setWidgetResizable(true);
        page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        if (pageMargins) {
            pageLayout->setContentsMargins(20, 24, 20, 24);
        }
        section = new WorkspaceDeviceInspectorSection(devices, false, page);
        pageLayout->addWidget(section);
        pageLayout->addStretch(1);
        scroll->setWidget(page);
        scroll->setFixedSize(380, 420);
        window.show();
        window.activateWindow();
    }
    bool isActive() { return QTest::qWaitForWindowActive(&window); }

    QWidget window;
    QScrollArea* scroll = nullptr;
    QPushButton* next = nullptr;
    QWidget* page = nullptr;
    WorkspaceDeviceInspectorSection* section = nullptr;
};

// Holds the workspace's turn in `held` (so the move waits for it), types "-2" and Return into the
// box, and sees the field wait for its save with the section holding the focus.
::testing::AssertionResult typeAndStartSaving(DevicesTestWorkspace& workspace, QLineEdit& box,
                                              QWindow* window, const QWidget* section,
                                              std::optional<WorkspaceMutationTurn>& held) {
    workspace.session->mutationQueue().acquireTurn(
        [&held](WorkspaceMutationTurn turn, std::exception_ptr) { held = std::move(turn); });
    if (!waitUntil([&] { return held.has_value(); }))
        return ::testing::AssertionFailure() << "the workspace's turn was never given";
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("-2"));
    QTest::keyClick(window, Qt::Key_Return);
    if (!waitUntil([&] { return !box.isEnabled(); }))
        return ::testing::AssertionFailure() << "the field waits for the save";
    if (QApplication::focusWidget() != section)
        return ::testing::AssertionFailure() << "the section holds the focus";
    return ::testing::AssertionSuccess();
}

// Scrolled down to a position field, Return saves the typed value and leaves the inspector where
// the person had it, the focus in the field: while the move saves (its fields taking no input)
// and once it has saved. An adopted move of the other device, made by another program while the
// person is scrolled down there, moves nothing either.
TEST(WorkspaceDeviceViewsTest, ReturnInAScrolledDownPositionFieldKeepsTheViewAndTheFocus) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    // As the inspector holds it: in a page of the scroll view, below its margin, in a window
    // with other controls (the timeline's).
    ScrolledInspectorWindow inspector(*workspace.devices, true, true);
    ASSERT_TRUE(inspector.isActive());
    QScrollArea& scroll = *inspector.scroll;
    WorkspaceDeviceInspectorSection* section = inspector.section;
    QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(workspace.settle());
    WorkspaceDeviceValueField* y =
        section->selectedControls().positionField(WorkspaceDeviceTransformAxis::y);
    ASSERT_NE(y, nullptr);
    QLineEdit& box = y->box().textBox();
    ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));
    QScrollBar& bar = *scroll.verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar.maximum() > 0; }));
    const auto fieldInView = [&] {
        const QRect shown(box.mapTo(scroll.viewport(), QPoint(0, 0)), box.size());
        return scroll.viewport()->rect().contains(shown);
    };
    // Scrolled to the end by the person (the wheel, the bar) once the page has laid out what it
    // loads, then a click into the field.
    ASSERT_TRUE(waitUntil([&] {
        bar.setValue(bar.maximum());
        QApplication::processEvents();
        return bar.value() == bar.maximum() && fieldInView();
    }));
    box.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    const int scrolledTo = bar.value();
    ASSERT_GT(scrolledTo, 0);
    ASSERT_TRUE(fieldInView());

    // The view's every position from Return on: not one of them elsewhere.
    std::vector<int> positions;
    QObject::connect(&bar, &QScrollBar::valueChanged, &bar,
                     [&positions](int value) { positions.push_back(value); });
    box.selectAll();
    QTest::keyClicks(&box, QStringLiteral("-2"));
    QTest::keyClick(scroll.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(workspace.settle());
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &box; }))
        << (QApplication::focusWidget() != nullptr
                ? QApplication::focusWidget()->metaObject()->className()
                : "nothing focused");
    QApplication::processEvents();  // the queued scrolls of a focus change
    const auto selected = workspace.model().selection().selectedInstanceID();
    for (const auto& onDisk : workspace.devicesOnDisk()) {
        if (onDisk.id == selected) {
            EXPECT_DOUBLE_EQ(onDisk.transform.position.y, -0.2);
        }
    }
    for (const int value : positions)
        EXPECT_EQ(value, scrolledTo);
    EXPECT_EQ(bar.value(), scrolledTo);
    EXPECT_TRUE(fieldInView());

    positions.clear();
    writeDocumentOutside(workspace.library, kProjectID, [](scene::SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        for (auto& placed : devices)
            if (placed.id == "device_b")
                placed.transform.position.x = 0.7;
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& shown : workspace.model().devices())
            if (shown.id == "device_b")
                return shown.transform.position.x == 0.7;
        return false;
    }));
    QApplication::processEvents();
    for (const int value : positions)
        EXPECT_EQ(value, scrolledTo);
    EXPECT_EQ(bar.value(), scrolledTo);
    EXPECT_EQ(QApplication::focusWidget(), &box);
}

// Tab or Backtab pressed while a typed position saves (its fields taking no input, the section
// holding the focus) is kept: once the move has saved the focus goes on from the field typed in
// to the field after or before it, and the inspector stays where the person had it throughout.
TEST(WorkspaceDeviceViewsTest, TabPressedWhileAPositionSavesGoesOnFromTheFieldTypedIn) {
    widgets::installKeyboardActivation(*qApp);
    struct Case {
        Qt::Key key;
        WorkspaceDeviceTransformAxis reached;
    };
    for (const Case& c : {Case{Qt::Key_Tab, WorkspaceDeviceTransformAxis::z},
                          Case{Qt::Key_Backtab, WorkspaceDeviceTransformAxis::x}}) {
        SCOPED_TRACE(c.key == Qt::Key_Tab ? "Tab" : "Backtab");
        DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard"),
                                        device("device_b", "mirel.phone.standard")});
        ScrolledInspectorWindow inspector(*workspace.devices, true, true);
        ASSERT_TRUE(inspector.isActive());
        QScrollArea& scroll = *inspector.scroll;
        WorkspaceDeviceInspectorSection* section = inspector.section;
        QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
        ASSERT_TRUE(workspace.settle());
        WorkspaceSelectedDeviceControls& controls = section->selectedControls();
        WorkspaceDeviceValueField* y = controls.positionField(WorkspaceDeviceTransformAxis::y);
        WorkspaceDeviceValueField* reached = controls.positionField(c.reached);
        ASSERT_NE(y, nullptr);
        ASSERT_NE(reached, nullptr);
        QLineEdit& box = y->box().textBox();
        ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));
        QScrollBar& bar = *scroll.verticalScrollBar();
        ASSERT_TRUE(waitUntil([&] { return bar.maximum() > 0; }));
        const auto inView = [&](QWidget& widget) {
            const QRect shown(widget.mapTo(scroll.viewport(), QPoint(0, 0)), widget.size());
            return scroll.viewport()->rect().contains(shown);
        };
        ASSERT_TRUE(waitUntil([&] {
            bar.setValue(bar.maximum());
            QApplication::processEvents();
            return bar.value() == bar.maximum() && inView(box);
        }));
        box.setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        const int scrolledTo = bar.value();
        ASSERT_GT(scrolledTo, 0);

        std::vector<int> positions;
        QObject::connect(&bar, &QScrollBar::valueChanged, &bar,
                         [&positions](int value) { positions.push_back(value); });
        // The move waits for the workspace's turn, held here, so the keys come while it saves.
        std::optional<WorkspaceMutationTurn> held;
        ASSERT_TRUE(typeAndStartSaving(workspace, box, scroll.windowHandle(), section, held));
        QTest::keyClick(scroll.windowHandle(), c.key,
                        c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), section) << "the press waits for the save";
        held->release();
        ASSERT_TRUE(workspace.settle());
        QLineEdit& next = reached->box().textBox();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &next; }))
            << (QApplication::focusWidget() != nullptr
                    ? QApplication::focusWidget()->metaObject()->className()
                    : "nothing focused");
        QApplication::processEvents();  // the queued scrolls of a focus change
        for (const auto& onDisk : workspace.devicesOnDisk()) {
            if (onDisk.id == workspace.model().selection().selectedInstanceID()) {
                EXPECT_DOUBLE_EQ(onDisk.transform.position.y, -0.2);
            }
        }
        for (const int value : positions) {
            EXPECT_EQ(value, scrolledTo);
        }
        EXPECT_EQ(bar.value(), scrolledTo);
        EXPECT_TRUE(inView(next));
    }
}

// The section hidden (the inspector turned to another page) while it holds the focus for a
// saving field hands the focus on as Qt does: a Tab pressed then moves on, and the focus is
// neither kept on nor given back into the section no one sees.
TEST(WorkspaceDeviceViewsTest, SectionHiddenWhileAPositionSavesHandsTheFocusOn) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    ScrolledInspectorWindow inspector(*workspace.devices, true, false);
    ASSERT_TRUE(inspector.isActive());
    QScrollArea& scroll = *inspector.scroll;
    WorkspaceDeviceInspectorSection* section = inspector.section;
    QPushButton* after = inspector.next;
    QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(workspace.settle());
    WorkspaceDeviceValueField* y =
        section->selectedControls().positionField(WorkspaceDeviceTransformAxis::y);
    ASSERT_NE(y, nullptr);
    QLineEdit& box = y->box().textBox();
    ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));
    box.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    std::optional<WorkspaceMutationTurn> held;
    ASSERT_TRUE(typeAndStartSaving(workspace, box, scroll.windowHandle(), section, held));
    section->hide();
    QApplication::processEvents();
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(QApplication::focusWidget()->isVisible()) << "the focus is on a control shown";
    QTest::keyClick(scroll.windowHandle(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), after) << "Tab moves on at once";
    held->release();
    ASSERT_TRUE(workspace.settle());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), after) << "the focus stays where the person took it";
}

// The session's history as the window's Undo and Redo commands drive it.
class DeviceHistoryCommands final : public WorkspaceHistoryCommanding {
public:
    explicit DeviceHistoryCommands(WorkspaceHistoryModel& model) : model_(model) {}
    bool canUndo() const override { return model_.canUndo(); }
    bool canRedo() const override { return model_.canRedo(); }
    void undo() override { model_.undo(); }
    void redo() override { model_.redo(); }
    void observe(const QObject* context, std::function<void()> onChange) override {
        QObject::connect(&model_, &WorkspaceHistoryModel::stateChanged, context, onChange);
        QObject::connect(&model_, &WorkspaceHistoryModel::liveInteractionChanged, context,
                         onChange);
    }

private:
    WorkspaceHistoryModel& model_;
};

// Playback as the timeline offers it to the window's commands: the command starts or pauses it.
class DevicePlayback final : public QObject, public WorkspacePlaybackCommanding {
public:
    bool isPlaying() const override { return playing; }
    bool canPlay() const override { return true; }
    bool canNavigateWorkspaceTimeline(WorkspaceTimelineNavigationAction) const override {
        return true;
    }
    void togglePlaybackFromCommand() override {
        playing = !playing;
        for (const auto& [context, onChange] : observers_)
            if (context)
                onChange();
    }
    void navigateTimelineFromCommand(WorkspaceTimelineNavigationAction) override {}
    void observe(const QObject* context, std::function<void()> onChange) override {
        observers_.emplace_back(QPointer<const QObject>(context), std::move(onChange));
    }
    bool playing = false;

private:
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> observers_;
};

// The window's Play, and with a history its Undo and Redo, as the menu bar holds them: shortcuts
// of the window, run through the responder. `undos` counts the Undo shortcut's runs.
struct WindowShortcuts {
    WindowShortcuts(QWidget& window, WorkspaceHistoryModel* history) {
        if (history != nullptr) {
            commands.emplace(*history);
            responder.setHistory(&*commands, history);
        }
        responder.setPlayback(&playback, &playback);
        responder.attach(&window);
        add(window, QKeySequence(Qt::Key_Space),
            [this] { responder.perform(MirelWorkspaceMenuAction::togglePlayback); });
        if (history != nullptr) {
            add(window, QKeySequence(Qt::ControlModifier | Qt::Key_Z), [this] {
                ++undos;
                responder.undo();
            });
            add(window, QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Z),
                [this] { responder.redo(); });
        }
    }
    ~WindowShortcuts() { responder.detach(); }

    std::optional<DeviceHistoryCommands> commands;
    DevicePlayback playback;
    WorkspaceHistoryCommandResponder responder;
    std::vector<std::unique_ptr<QAction>> actions;
    int undos = 0;

private:
    void add(QWidget& window, const QKeySequence& keys, std::function<void()> run) {
        auto& action = actions.emplace_back(std::make_unique<QAction>(&window));
        action->setShortcut(keys);
        QObject::connect(action.get(), &QAction::triggered, action.get(), std::move(run));
        window.addAction(action.get());
    }
};

// A step the project's Undo would take back: 3 typed into the selected device's Position X and
// confirmed with Return.
void typeAnUndoableStep(WorkspaceSelectedDeviceControls& controls, QWindow* window) {
    QLineEdit& xBox = controls.positionField(WorkspaceDeviceTransformAxis::x)->box().textBox();
    ASSERT_TRUE(waitUntil([&] { return xBox.isVisible(); }));
    xBox.setFocus(Qt::MouseFocusReason);
    xBox.selectAll();
    QTest::keyClicks(&xBox, QStringLiteral("3"));
    QTest::keyClick(window, Qt::Key_Return);
}

// Keys pressed while a typed position saves (its field taking no input, the section holding the
// focus) are the field's, as they are while the field has the focus: Space starts no playback,
// Ctrl+Z and Ctrl+Shift+Z step no project history, and once the save has landed or been refused
// each press reaches the field typed in, in the order pressed. The window's Play, Undo and Redo
// are as the menu bar holds them: shortcuts of the window, run through the responder.
TEST(WorkspaceDeviceViewsTest, KeysPressedWhileAPositionSavesReachTheFieldNotTheWindow) {
    widgets::installKeyboardActivation(*qApp);
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const std::vector<Key> keys = {
        {Qt::Key_7, Qt::NoModifier},      {Qt::Key_Space, Qt::NoModifier},
        {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Escape, Qt::NoModifier},
    };
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the save refused" : "the save landed");
        DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard"),
                                        device("device_b", "mirel.phone.standard")});
        ScrolledInspectorWindow inspector(*workspace.devices, true, true);
        ASSERT_TRUE(inspector.isActive());
        WorkspaceDeviceInspectorSection* section = inspector.section;
        WorkspaceHistoryModel& history = workspace.session->historyModel();
        WindowShortcuts shortcuts(inspector.window, &history);
        WorkspaceHistoryCommandResponder& responder = shortcuts.responder;
        DevicePlayback& playback = shortcuts.playback;

        QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
        ASSERT_TRUE(workspace.settle());
        const std::string selected = *workspace.model().selection().selectedInstanceID();
        const auto onDisk = [&] {
            for (const auto& placed : workspace.devicesOnDisk())
                if (placed.id == selected)
                    return std::pair(placed.transform.position.x, placed.transform.position.y);
            return std::pair(0.0, 0.0);
        };
        WorkspaceSelectedDeviceControls& controls = section->selectedControls();
        WorkspaceDeviceValueField* x = controls.positionField(WorkspaceDeviceTransformAxis::x);
        WorkspaceDeviceValueField* y = controls.positionField(WorkspaceDeviceTransformAxis::y);
        ASSERT_NE(x, nullptr);
        ASSERT_NE(y, nullptr);
        typeAnUndoableStep(controls, inspector.window.windowHandle());
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(waitUntil([&] { return onDisk().first == 0.3 && history.canUndo(); }));

        QLineEdit& box = y->box().textBox();
        ASSERT_TRUE(waitUntil([&] { return box.isEnabled(); }));
        box.setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        std::vector<std::pair<int, Qt::KeyboardModifiers>> reached;
        KeyPressRecorder recorder([&](const QKeyEvent& key) {
            // The modifiers pressed on their own (before Ctrl+Z) are left out.
            if (key.key() != Qt::Key_Control && key.key() != Qt::Key_Shift)
                reached.emplace_back(key.key(), key.modifiers());
        });
        box.installEventFilter(&recorder);
        // The move waits for the workspace's turn, held here, so the keys come while it saves.
        std::optional<WorkspaceMutationTurn> held;
        ASSERT_TRUE(
            typeAndStartSaving(workspace, box, inspector.window.windowHandle(), section, held));
        reached.clear();
        EXPECT_FALSE(responder.canPerform(MirelWorkspaceMenuAction::togglePlayback));
        EXPECT_FALSE(responder.canUndo());
        for (const Key& key : keys)
            QTest::keyClick(inspector.window.windowHandle(), key.key, key.modifiers);
        QApplication::processEvents();
        EXPECT_TRUE(reached.empty()) << "the field takes no key while it saves";
        if (refused) {
            // Another program moves the device the same way meanwhile: its move stands, the
            // person's is refused and told.
            writeDocumentOutside(workspace.library, kProjectID, [&](scene::SceneDocument document) {
                auto devices = scene::SceneDeviceProjection::devices(document);
                for (auto& placed : devices)
                    if (placed.id == selected)
                        placed.transform.position.y = 0.9;
                return scene::SceneDeviceProjection::applying(devices, document);
            });
            adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        }
        held->release();
        ASSERT_TRUE(workspace.settle());
        const auto named = [](const std::vector<std::pair<int, Qt::KeyboardModifiers>>& list) {
            std::string names;
            for (const auto& [key, modifiers] : list)
                names += QKeySequence(key | modifiers).toString().toStdString() + " ";
            return names;
        };
        std::vector<std::pair<int, Qt::KeyboardModifiers>> pressed;
        for (const Key& key : keys)
            pressed.emplace_back(key.key, key.modifiers);
        EXPECT_TRUE(waitUntil([&] { return reached.size() >= keys.size(); }));
        EXPECT_EQ(named(reached), named(pressed)) << "each key reached the field, in order";
        EXPECT_EQ(QApplication::focusWidget(), &box);
        ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(playback.playing) << "Space started no playback";
        EXPECT_EQ(onDisk().first, 0.3) << "no project undo";
        EXPECT_EQ(onDisk().second, refused ? 0.9 : -0.2);
        if (refused) {
            EXPECT_TRUE(workspace.model().failure().has_value()) << "the refusal is told";
        }
    }
}

// Keys pressed for a typed position whose device another program removes before the move has
// saved go nowhere: the focus goes back to Add, which Space does not press, and no playback starts.
TEST(WorkspaceDeviceViewsTest, KeysKeptForAFieldThatGoesWhileItSavesWorkNoOtherControl) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    ScrolledInspectorWindow inspector(*workspace.devices, true, true);
    ASSERT_TRUE(inspector.isActive());
    WorkspaceDeviceInspectorSection* section = inspector.section;
    WindowShortcuts shortcuts(inspector.window, nullptr);
    const DevicePlayback& playback = shortcuts.playback;
    QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(workspace.settle());
    const std::string selected = *workspace.model().selection().selectedInstanceID();
    WorkspaceDeviceValueField* y =
        section->selectedControls().positionField(WorkspaceDeviceTransformAxis::y);
    ASSERT_NE(y, nullptr);
    QLineEdit& box = y->box().textBox();
    ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));
    box.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    std::optional<WorkspaceMutationTurn> held;
    ASSERT_TRUE(typeAndStartSaving(workspace, box, inspector.window.windowHandle(), section, held));
    QTest::keyClick(inspector.window.windowHandle(), Qt::Key_Space);
    QApplication::processEvents();
    writeDocumentOutside(workspace.library, kProjectID, [&](scene::SceneDocument document) {
        auto devices = scene::SceneDeviceProjection::devices(document);
        std::erase_if(devices, [&](const auto& placed) { return placed.id == selected; });
        return scene::SceneDeviceProjection::applying(devices, document);
    });
    adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
    held->release();
    ASSERT_TRUE(workspace.settle());
    QWidget& add = section->primaryActions().addButton();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &add; }));
    QApplication::processEvents();
    EXPECT_FALSE(section->libraryIntent().has_value()) << "Space pressed no Add";
    EXPECT_FALSE(playback.playing) << "Space started no playback";
    EXPECT_EQ(workspace.devicesOnDisk().size(), 1u) << "their removal stands";
}

// Keys pressed after the field a typed position saves from went (another device selected
// meanwhile, or its device removed by another program) are still that field's, which is gone:
// they press nothing (Space opens no library from Add, where the focus goes back), start no
// playback and step no project history (Ctrl+Z is a field's key), and reach no other control.
TEST(WorkspaceDeviceViewsTest, KeysPressedAfterTheSavingFieldWentWorkNoOtherControl) {
    widgets::installKeyboardActivation(*qApp);
    enum class Goes { anotherDeviceSelected, deviceRemoved };
    for (const Goes goes : {Goes::anotherDeviceSelected, Goes::deviceRemoved}) {
        SCOPED_TRACE(goes == Goes::deviceRemoved ? "device removed" : "another device selected");
        DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard"),
                                        device("device_b", "mirel.phone.standard")});
        ScrolledInspectorWindow inspector(*workspace.devices, true, true);
        ASSERT_TRUE(inspector.isActive());
        WorkspaceDeviceInspectorSection* section = inspector.section;
        WorkspaceHistoryModel& history = workspace.session->historyModel();
        WindowShortcuts shortcuts(inspector.window, &history);
        const DevicePlayback& playback = shortcuts.playback;

        QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
        ASSERT_TRUE(workspace.settle());
        const std::string selected = *workspace.model().selection().selectedInstanceID();
        const std::string other = selected == "device_a" ? "device_b" : "device_a";
        const auto onDisk = [&](const std::string& id) {
            for (const auto& placed : workspace.devicesOnDisk())
                if (placed.id == id)
                    return std::tuple(placed.transform.position.x, placed.transform.position.y,
                                      placed.transform.position.z);
            return std::tuple(0.0, 0.0, 0.0);
        };
        const auto otherBefore = onDisk(other);
        WorkspaceSelectedDeviceControls& controls = section->selectedControls();
        typeAnUndoableStep(controls, inspector.window.windowHandle());
        ASSERT_TRUE(workspace.settle());
        ASSERT_TRUE(
            waitUntil([&] { return std::get<0>(onDisk(selected)) == 0.3 && history.canUndo(); }));

        QLineEdit& box = controls.positionField(WorkspaceDeviceTransformAxis::y)->box().textBox();
        ASSERT_TRUE(waitUntil([&] { return box.isEnabled(); }));
        box.setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        std::optional<WorkspaceMutationTurn> held;
        ASSERT_TRUE(
            typeAndStartSaving(workspace, box, inspector.window.windowHandle(), section, held));
        const QPointer<QLineEdit> typedIn(&box);
        if (goes == Goes::anotherDeviceSelected) {
            workspace.model().select(other);
        } else {
            writeDocumentOutside(workspace.library, kProjectID, [&](scene::SceneDocument document) {
                auto devices = scene::SceneDeviceProjection::devices(document);
                std::erase_if(devices, [&](const auto& placed) { return placed.id == selected; });
                return scene::SceneDeviceProjection::applying(devices, document);
            });
            adoptFromDisk(*workspace.session, workspace.library, kProjectID)();
        }
        QApplication::processEvents();
        ASSERT_TRUE(typedIn.isNull()) << "the field typed in went with its device's controls";
        int otherKeys = 0;
        KeyPressRecorder recorder([&](const QKeyEvent&) { ++otherKeys; });
        for (QWidget* control : section->findChildren<QWidget*>())
            control->installEventFilter(&recorder);
        for (const QKeyCombination key :
             {QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::ControlModifier, Qt::Key_Z),
              QKeyCombination(Qt::Key_7)})
            QTest::keyClick(inspector.window.windowHandle(), key.key(), key.keyboardModifiers());
        QApplication::processEvents();
        EXPECT_FALSE(playback.playing) << "Space started no playback";
        EXPECT_EQ(shortcuts.undos, 0) << "Ctrl+Z ran no project undo";
        held->release();
        ASSERT_TRUE(workspace.settle());
        QWidget& add = section->primaryActions().addButton();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &add; }));
        QApplication::processEvents();
        ASSERT_TRUE(waitUntil([&] { return !history.isProcessing(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_EQ(otherKeys, 0) << "no control of the section took a kept key";
        EXPECT_FALSE(section->libraryIntent().has_value()) << "Space pressed no Add";
        EXPECT_FALSE(playback.playing) << "Space started no playback";
        EXPECT_EQ(onDisk(other), otherBefore) << "the other device is as it was";
        if (goes == Goes::anotherDeviceSelected) {
            EXPECT_EQ(std::get<0>(onDisk(selected)), 0.3) << "no project undo";
            EXPECT_DOUBLE_EQ(std::get<1>(onDisk(selected)), -0.2) << "the typed position saved";
        } else {
            EXPECT_EQ(workspace.devicesOnDisk().size(), 1u) << "their removal stands";
        }
    }
}

// Escape in the device library, scrolled down to its last card, closes it with the focus in it:
// the focus goes on to Add and the view moves up only as far as it must to show Add, never first
// to the middle of the inspector (a scroll the person did not ask for).
TEST(WorkspaceDeviceViewsTest, ALibraryClosedWithTheFocusInItScrollsOnlyToAdd) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    ScrolledInspectorWindow inspector(*workspace.devices, false, false);
    ASSERT_TRUE(inspector.isActive());
    QScrollArea& scroll = *inspector.scroll;
    WorkspaceDeviceInspectorSection* section = inspector.section;
    QWidget* page = inspector.page;
    QAbstractButton& add = section->primaryActions().addButton();
    add.setFocus(Qt::TabFocusReason);
    QTest::keyClick(scroll.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return section->libraryPanel() != nullptr; }));
    WorkspaceDeviceLibraryPanel& panel = *section->libraryPanel();
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && !panel.deviceCards().empty(); }));
    QWidget& card = *panel.deviceCards().back();
    QScrollBar& bar = *scroll.verticalScrollBar();
    const auto addBottom = [&] {
        return add.mapTo(scroll.viewport(), QPoint(0, add.height())).y();
    };
    // Scrolled by the person to the last card, Add out of view above it.
    ASSERT_TRUE(waitUntil([&] {
        bar.setValue(card.mapTo(page, QPoint(0, 0)).y() - 8);
        QApplication::processEvents();
        return bar.value() > 0 && addBottom() < 0;
    }));
    card.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    std::vector<int> positions;
    QObject::connect(&bar, &QScrollBar::valueChanged, &bar,
                     [&positions](int value) { positions.push_back(value); });

    QTest::keyClick(scroll.windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return section->libraryPanel() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == &add; }));
    QApplication::processEvents();  // the queued scrolls of a focus change
    // Up towards Add only, and no further than shows it at the view's top edge (the margin a
    // focused control keeps).
    for (const int value : positions)
        EXPECT_GE(value, bar.value());
    const int addTop = add.mapTo(scroll.viewport(), QPoint(0, 0)).y();
    EXPECT_GE(addTop, 0);
    EXPECT_LE(addTop, 8) << bar.value();
}

namespace {

// Names the widgets Tab (or Shift+Tab) reaches from `start` until the focus comes round to it,
// sending the keys through the window as the system does. Names, as the grid releases cards
// that scroll out of view.
std::vector<std::string> tabChain(QWidget& start, bool forward) {
    const auto name = [](const QWidget* widget) {
        return std::string(widget->metaObject()->className()) + " '" +
               widget->accessibleName().toStdString() + "'";
    };
    start.setFocus(Qt::TabFocusReason);
    std::vector<std::string> chain{name(&start)};
    for (int step = 0; step < 400; ++step) {
        QTest::keyClick(start.window()->windowHandle(), Qt::Key_Tab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || focused == &start)
            break;
        chain.push_back(name(focused));
    }
    return chain;
}

std::string describe(const std::vector<std::string>& chain) {
    std::string text;
    for (const std::string& name : chain)
        text += name + "\n";
    return text;
}

}  // namespace

// Once Add opens the library, Tab goes through the library's controls where the panel shows, and
// Shift+Tab walks the whole chain exactly backwards, cards the grid builds as it scrolls
// included.
TEST(WorkspaceDeviceViewsTest, TabGoesFromAddThroughTheLibraryAndShiftTabGoesBack) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 2400);
    section.show();
    section.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&section));
    QTest::mouseClick(&section.rows().front()->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isMutating(); }));

    QAbstractButton& add = section.primaryActions().addButton();
    add.setFocus(Qt::TabFocusReason);
    QTest::keyClick(section.windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return section.libraryPanel() != nullptr; }));
    WorkspaceDeviceLibraryPanel& panel = *section.libraryPanel();
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && !panel.deviceCards().empty(); }));

    // The panel shows between the two rows of actions: Add, Replace, then the library's search
    // field, its filters and cards, then Duplicate.
    add.setFocus(Qt::TabFocusReason);
    const auto tab = [&] {
        QTest::keyClick(section.windowHandle(), Qt::Key_Tab);
        return QApplication::focusWidget();
    };
    EXPECT_EQ(tab(), &section.primaryActions().replaceButton());
    EXPECT_EQ(tab(), &panel.searchField().lineEdit());
    QWidget* focused = nullptr;
    for (int step = 0; step < 40; ++step) {
        focused = tab();
        if (focused == nullptr || !panel.isAncestorOf(focused))
            break;
    }
    EXPECT_EQ(focused, &section.maintenanceActions().duplicateButton());

    // The walks start with the grid scrolled to where the last one left it.
    const std::vector<std::string> forward = tabChain(add, true);
    // Above Add show the shadow styles, the weight field and slider, then Glass reflections:
    // Shift+Tab from Add meets them in the reverse order.
    ASSERT_GE(forward.size(), 4u);
    const auto named = [](const std::string& entry, const char* key) {
        return entry.ends_with("'" + widgets::localized(key).toStdString() + "'");
    };
    const auto tail = forward.end() - 4;
    EXPECT_TRUE(named(tail[0], "workspace.device.appearance.shadow.standing")) << describe(forward);
    EXPECT_TRUE(named(tail[1], "workspace.device.appearance.shadowWeight"));
    EXPECT_TRUE(named(tail[2], "workspace.device.appearance.shadowWeight"));
    EXPECT_TRUE(named(tail[3], "workspace.device.appearance.glassReflections"));
    std::vector<std::string> backward = tabChain(add, false);
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(describe(backward), describe(forward));
}

// A new failure stays in view while the controls above it settle: here the device library
// panel opens above the status line after the warning was first scrolled in.
TEST(WorkspaceDeviceViewsTest, ANewFailureStaysInViewWhileTheControlsAboveItGrow) {
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* section = new WorkspaceDeviceInspectorSection(*workspace.devices, false);
    scroll.setWidget(section);
    scroll.resize(380, 420);
    scroll.show();
    const auto statusInView = [&] {
        if (!section->status().isVisibleTo(section))
            return false;
        const QRect shown(section->status().mapTo(scroll.viewport(), QPoint(0, 0)),
                          section->status().size());
        return scroll.viewport()->rect().contains(shown);
    };
    workspace.model().setFailure(WorkspaceDeviceSelection::deviceNotFoundFailure());
    ASSERT_TRUE(waitUntil(statusInView));
    const int revealedAt = scroll.verticalScrollBar()->value();
    section->setLibraryIntent(WorkspaceDeviceLibraryIntent::add);
    ASSERT_TRUE(waitUntil([&] { return scroll.verticalScrollBar()->value() > revealedAt; }));
    EXPECT_TRUE(waitUntil(statusInView)) << scroll.verticalScrollBar()->value();
}

// The layout mode picker's accessible name is re-read when the interface language changes.
TEST(WorkspaceDeviceViewsTest, LayoutModePickerNameFollowsTheInterfaceLanguage) {
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    WorkspaceDeviceLayoutControls controls(workspace.model());
    const auto modePickerName = [&controls] {
        for (auto* picker : controls.findChildren<widgets::WorkspaceInspectorChoicePicker*>())
            if (!picker->accessibleName().isEmpty())
                return picker->accessibleName();
        return QString();
    };
    widgets::Localization& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chinese = widgets::localized("workspace.device.layout.title");
    EXPECT_EQ(modePickerName(), chinese);
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(modePickerName(), widgets::localized("workspace.device.layout.title"));
    EXPECT_NE(modePickerName(), chinese);
}

namespace {

double relativeLuminance(QColor colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The contrast of a message text drawn over the inspector's panel colour: the fill is the
// commonest pixel of the text's rectangle, the text the pixel farthest from it in luminance.
double renderedTextContrast(QWidget& surface, QWidget& text) {
    surface.setAutoFillBackground(true);
    QPalette palette = surface.palette();
    palette.setColor(QPalette::Window, widgets::Palette::panel());
    surface.setPalette(palette);
    const QImage image = surface.grab(QRect(text.mapTo(&surface, QPoint(0, 0)), text.size()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    const QColor fill(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                          return a.second < b.second;
                      })->first);
    const double fillLuminance = relativeLuminance(fill);
    double best = 1;
    for (const auto& [pixel, count] : counts) {
        const double l = relativeLuminance(QColor(pixel));
        best = std::max(best,
                        (std::max(l, fillLuminance) + 0.05) / (std::min(l, fillLuminance) + 0.05));
    }
    return best;
}

}  // namespace

TEST(WorkspaceDeviceViewsTest, FailureRowIsReadableAndKeepsItsPlaceWhenDismissed) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    auto* row = section.findChild<QWidget*>(QStringLiteral("deviceInspectorStatus"));
    ASSERT_NE(row, nullptr);
    // The section's height stays put, so a scrolled inspector does not move under the pointer.
    const int height = section.sizeHint().height();
    workspace.model().setFailure(WorkspaceDeviceFailurePresentation::internalFailure());
    QApplication::processEvents();
    ASSERT_TRUE(row->isVisible());
    QLabel* message = nullptr;
    for (auto* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty())
            message = label;
    ASSERT_NE(message, nullptr);
    EXPECT_GE(renderedTextContrast(section, *message), 4.5);
    EXPECT_EQ(section.sizeHint().height(), height);
    QTest::mouseClick(&section.dismissButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(row->isVisible());
    EXPECT_FALSE(workspace.model().failure());
    EXPECT_EQ(section.sizeHint().height(), height);
}

// The banner says what went wrong where one code stands for several causes: a project that
// cannot be written, an empty clipboard, a file of a kind the screen cannot show.
TEST(WorkspaceDeviceViewsTest, TheFailureBannerNamesTheCause) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    auto* row = section.findChild<QWidget*>(QStringLiteral("deviceInspectorStatus"));
    ASSERT_NE(row, nullptr);
    const scene::ProjectOperationFailure unsupported(
        scene::ProjectOperationFailure::Code::unsupportedFormat, "The file is not supported.", true,
        true, std::nullopt, std::nullopt);
    const std::pair<scene::ProjectOperationFailure, const char*> cases[] = {
        {repository::RepositoryFailures::projectReadOnly(), "workspace.device.error.readOnly"},
        {WorkspaceScreenMediaFile::missingClipboardImageFailure(),
         "workspace.device.error.clipboardEmpty"},
        {unsupported, "workspace.device.error.screenMedia"},
    };
    for (const auto& [failure, key] : cases) {
        workspace.model().setFailure(failure);
        QApplication::processEvents();
        ASSERT_TRUE(row->isVisible());
        QStringList texts;
        for (auto* label : row->findChildren<QLabel*>())
            texts << label->text();
        EXPECT_TRUE(texts.contains(widgets::localized(key))) << key;
    }
}

// A video on the clipboard is not pasted: the banner says that only a picture can be pasted
// there, never that the clipboard holds no video.
TEST(WorkspaceDeviceViewsTest, PastingAVideoSaysOnlyPicturesArePasted) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("clip.mp4"));
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\0'));
    }
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(movie)});
    QGuiApplication::clipboard()->setMimeData(data);
    auto* controls = section.findChild<WorkspaceDeviceScreenMediaControls*>();
    ASSERT_NE(controls, nullptr);
    controls->pasteButton().click();
    ASSERT_TRUE(waitUntil([&] { return workspace.model().failure().has_value(); }));
    const QString shown = WorkspaceDeviceFailurePresentation::message(*workspace.model().failure());
    EXPECT_TRUE(shown.contains("not a video")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("no picture or video")) << shown.toStdString();
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    const QString chinese =
        WorkspaceDeviceFailurePresentation::message(*workspace.model().failure());
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_TRUE(chinese.contains(QString::fromUtf8("不能粘贴视频"))) << chinese.toStdString();
}

// A media button's help shows while the pointer rests on it and no device change runs: it
// hides for the change and comes back under the pointer that stayed, but not once it left.
TEST(WorkspaceDeviceViewsTest, AMediaButtonsHelpComesBackAfterAChangeUnderTheRestingPointer) {
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    WorkspaceDeviceInspectorSection section(*workspace.devices, false);
    section.resize(380, 1400);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    auto* controls = section.findChild<WorkspaceDeviceScreenMediaControls*>();
    ASSERT_NE(controls, nullptr);
    std::vector<bool> shownWhileMutating;
    QObject::connect(&workspace.model(), &WorkspaceDeviceModel::mutatingChanged, &section, [&] {
        if (workspace.model().isMutating())
            shownWhileMutating.push_back(controls->addHelp().isPresented());
    });
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&controls->addButton(), &enter);
    ASSERT_TRUE(controls->addHelp().isPresented());
    EXPECT_FALSE(controls->pasteHelp().isPresented());

    mirel::testing::TemporaryDirectory temporary;
    const auto png = temporary.path() / "screen.png";
    mirel::testing::media::writeBytes(png, mirel::testing::media::encodeImage(90, 160, "PNG"));
    const auto changeAScreen = [&] {
        const auto changes = shownWhileMutating.size();
        ASSERT_TRUE(workspace.model().importScreenMedia(png, "device_b", false));
        ASSERT_TRUE(waitUntil([&] {
            return shownWhileMutating.size() > changes && !workspace.model().isMutating();
        }));
    };
    changeAScreen();
    EXPECT_EQ(shownWhileMutating, std::vector<bool>{false});
    EXPECT_TRUE(controls->addHelp().isPresented());

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&controls->addButton(), &leave);
    changeAScreen();
    EXPECT_FALSE(controls->addHelp().isPresented());
}

TEST(WorkspaceDeviceViewsTest, LibraryPanelListsTheShippedCatalogAndFilters) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceLibraryPanel panel(workspace.model(), WorkspaceDeviceLibraryIntent::add);
    panel.resize(360, 540);
    panel.show();
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().resources().empty() && !workspace.model().isLoadingCatalog();
    }));
    EXPECT_EQ(panel.contentState(), WorkspaceDeviceLibraryPanel::ContentState::grid);
    const auto all = panel.deviceCards().size();
    EXPECT_GE(all, 5u);
    EXPECT_TRUE(panel.deviceCards().front()->isEnabled());

    panel.searchField().setText(QStringLiteral("tablet"));
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isLoadingCatalog(); }));
    ASSERT_FALSE(panel.deviceCards().empty());
    EXPECT_LT(panel.deviceCards().size(), all);
    for (auto* card : panel.deviceCards())
        EXPECT_TRUE(card->title().contains(QStringLiteral("Tablet"), Qt::CaseInsensitive) ||
                    card->detail().contains(QStringLiteral("tablet"), Qt::CaseInsensitive));

    panel.setCategory(WorkspaceDeviceLibraryCategory::composition);
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isLoadingCatalog(); }));
    EXPECT_FALSE(panel.familyPicker().isVisibleTo(&panel));
    panel.setQuery({});
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().isLoadingCatalog() && !panel.compositionCards().empty();
    }));

    QSignalSpy chosen(&panel, &WorkspaceDeviceLibraryPanel::selectionMade);
    panel.setCategory(WorkspaceDeviceLibraryCategory::device);
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && !panel.deviceCards().empty(); }));
    QTest::mouseClick(panel.deviceCards().front(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return chosen.count() == 1; }));
    EXPECT_EQ(workspace.devicesOnDisk().size(), 2u);

    EXPECT_EQ(WorkspaceDeviceLibraryPanel::progressFraction(30, 120), 0.25);
    EXPECT_EQ(WorkspaceDeviceLibraryPanel::progressFraction(5, 0), 0.0);
    EXPECT_EQ(WorkspaceDeviceLibraryPanel::progressFraction(200, 120), 1.0);
    catalog::DeviceResourceSummary noFamily;
    noFamily.manufacturer = "Mirel";
    EXPECT_EQ(WorkspaceDeviceResourceCard::detailText(noFamily), QStringLiteral("Mirel \u00b7 "));
}

// Our shipped devices are named in the interface language on the library cards, in their
// accessible names and wherever the workspace names a placed device.
TEST(WorkspaceDeviceViewsTest, ShippedDevicesAreNamedInTheInterfaceLanguage) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")});
    widgets::Localization& localization = widgets::Localization::shared();
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    WorkspaceDeviceLibraryPanel panel(workspace.model(), WorkspaceDeviceLibraryIntent::add);
    panel.resize(360, 540);
    panel.show();
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && !panel.deviceCards().empty(); }));
    const auto cardTitled = [&panel](const QString& title) -> WorkspaceDeviceResourceCard* {
        for (auto* card : panel.deviceCards())
            if (card->title() == title)
                return card;
        return nullptr;
    };
    auto* card = cardTitled(QStringLiteral("标准手机"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->accessibleName().contains(QStringLiteral("标准手机")));
    EXPECT_EQ(cardTitled(QStringLiteral("Standard Phone")), nullptr);
    const auto placed = workspace.model().devices();
    ASSERT_EQ(placed.size(), 1u);
    // The inspector asks for the placed devices' catalog summaries.
    workspace.model().refreshCurrentResourceSummaries({"mirel.phone.standard"});
    ASSERT_TRUE(waitUntil(
        [&] { return workspace.model().displayName(placed.front()) != "mirel.phone.standard"; }));
    EXPECT_EQ(workspace.model().displayName(placed.front()), "标准手机");
    localization.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(workspace.model().displayName(placed.front()), "Standard Phone");
    // The open panel's cards follow a language switch.
    EXPECT_NE(cardTitled(QStringLiteral("Standard Phone")), nullptr);

    // A search typed in Chinese finds the card by its Chinese title; the same search after a
    // switch to English lists again and finds nothing, as no English title holds it.
    localization.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    panel.searchField().setText(QStringLiteral("标准手机"));
    ASSERT_TRUE(waitUntil(
        [&] { return !workspace.model().isLoadingCatalog() && panel.deviceCards().size() == 1; }));
    EXPECT_EQ(panel.deviceCards().front()->title(), QStringLiteral("标准手机"));
    localization.setLanguage(widgets::InterfaceLanguage::english);
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().isLoadingCatalog() &&
               panel.contentState() == WorkspaceDeviceLibraryPanel::ContentState::empty;
    }));
}

TEST(WorkspaceDeviceViewsTest, ValueFieldClampsTypedValuesAndCommitsAfterAPreview) {
    std::vector<std::pair<char, double>> calls;
    WorkspaceDeviceValueField::Options options;
    options.labelKey = "workspace.device.transform.scale";
    options.lower = 0.0001;
    options.upper = 1000;
    WorkspaceDeviceValueField field(
        options, [&](double v) { calls.emplace_back('p', v); },
        [&](double v) { calls.emplace_back('c', v); });
    field.setValue(1);
    field.show();
    QApplication::setActiveWindow(&field);
    auto& box = field.box().textBox();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("5000"));
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair('p', 1000.0));
    EXPECT_EQ(calls[1], std::make_pair('c', 1000.0));
    calls.clear();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("abc"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(calls.empty());
}

TEST(WorkspaceDeviceViewsTest, ValueFieldCommitsUnchangedEditsStepsOnceAndCancelsCaptionDrags) {
    std::vector<std::pair<char, double>> calls;
    int cancels = 0;
    WorkspaceDeviceValueField::Options options;
    options.labelKey = "workspace.device.transform.scale";
    options.lower = 0;
    options.upper = 2;
    options.dragSensitivity = 0.01;
    WorkspaceDeviceValueField field(
        options, [&](double v) { calls.emplace_back('p', v); },
        [&](double v) { calls.emplace_back('c', v); });
    field.setOnCancel([&] { ++cancels; });
    field.setValue(1);
    field.show();
    QApplication::setActiveWindow(&field);

    // Typing the value it already has is still an edit: previewed and committed.
    auto& box = field.box().textBox();
    box.setFocus();
    QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&box, QStringLiteral("1.0"));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(calls, (std::vector<std::pair<char, double>>{{'p', 1.0}, {'c', 1.0}}));

    // One accessibility step is one drag sensitivity; at the bound both callbacks still run.
    calls.clear();
    field.box().accessibleAdjust(1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_DOUBLE_EQ(calls[0].second, 1.01);
    EXPECT_EQ(calls[1], std::make_pair('c', calls[0].second));
    field.setValue(2);
    calls.clear();
    field.box().accessibleAdjust(1);
    EXPECT_EQ(calls, (std::vector<std::pair<char, double>>{{'p', 2.0}, {'c', 2.0}}));

    // Escape during a caption drag previews the start value; releasing commits nothing.
    field.setValue(1);
    calls.clear();
    QLabel& caption = field.caption();
    QTest::mousePress(&caption, Qt::LeftButton, {}, QPoint(2, 2));
    QMouseEvent move(QEvent::MouseMove, QPointF(52, 2), caption.mapToGlobal(QPointF(52, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&caption, &move);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NEAR(calls[0].second, 1.5, 1e-9);
    EXPECT_TRUE(caption.hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::mouseRelease(&caption, Qt::LeftButton, {}, QPoint(52, 2));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], std::make_pair('p', 1.0));
    EXPECT_EQ(cancels, 1);
}

TEST(WorkspaceDeviceViewsTest, ValueFieldSettlesTypedTextAndStripDragsWhenDestroyed) {
    WorkspaceDeviceValueField::Options options;
    options.labelKey = "workspace.device.transform.scale";
    options.lower = 0;
    options.upper = 10;
    options.dragSensitivity = 0.01;
    std::vector<std::pair<char, double>> calls;
    const auto record = [&](char kind) {
        return [&calls, kind](double v) { calls.emplace_back(kind, v); };
    };

    // Typed text, not yet submitted: previewed and committed once.
    {
        auto field = std::make_unique<WorkspaceDeviceValueField>(options, record('p'), record('c'));
        field->setValue(1);
        field->show();
        QApplication::setActiveWindow(field.get());
        auto& box = field->box().textBox();
        EXPECT_EQ(box.height(), 28);
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&box, QStringLiteral("4.5"));
        ASSERT_TRUE(calls.empty());
        field.reset();
        EXPECT_EQ(calls, (std::vector<std::pair<char, double>>{{'p', 4.5}, {'c', 4.5}}));
    }

    // A strip drag in progress: its last preview is committed, with no further preview.
    calls.clear();
    {
        auto field = std::make_unique<WorkspaceDeviceValueField>(options, record('p'), record('c'));
        field->setValue(1);
        Q_EMIT field->box().scrubber().dragChanged(QSizeF(100, 0));
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NEAR(calls[0].second, 1.88, 1e-9);
        field.reset();
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[1], std::make_pair('c', calls[0].second));
    }

    // Nothing pending: nothing fires.
    calls.clear();
    WorkspaceDeviceValueField(options, record('p'), record('c')).setValue(3);
    EXPECT_TRUE(calls.empty());
}

TEST(WorkspaceDeviceViewsTest, SearchFieldEasesFocusAndHoverUnlessMotionIsReduced) {
    using Look = WorkspaceSearchField::Look;
    EXPECT_EQ(WorkspaceSearchField::blended(1, 1), WorkspaceSearchField::look(true, true));
    EXPECT_EQ(WorkspaceSearchField::blended(0, 1), WorkspaceSearchField::look(false, true));
    const Look halfway = WorkspaceSearchField::blended(0.5, 0);
    EXPECT_GT(halfway.borderWidth, 0.5);
    EXPECT_LT(halfway.borderWidth, 2);

    widgets::Motion::setReducedOverride(false);
    WorkspaceSearchField field("workspace.device.library.search");
    field.show();
    QApplication::setActiveWindow(&field);
    field.lineEdit().setFocus();
    ASSERT_TRUE(field.isFocused());
    EXPECT_TRUE(field.isAnimating());
    EXPECT_TRUE(waitUntil([&] { return !field.isAnimating(); }));
    EXPECT_EQ(field.presentedLook(), field.currentLook());

    widgets::Motion::setReducedOverride(true);
    field.lineEdit().clearFocus();
    EXPECT_FALSE(field.isAnimating());
    EXPECT_EQ(field.presentedLook(), WorkspaceSearchField::look(false, field.isHovering()));
    widgets::Motion::setReducedOverride(std::nullopt);
}

TEST(WorkspaceDeviceViewsTest, ActionButtonsEaseHoverAndPressUnlessMotionIsReduced) {
    using Button = WorkspaceDeviceActionButton;
    widgets::Motion::setReducedOverride(false);
    Button remove("workspace.device.delete", "trash", "workspace.inspector.help.deleteDevice",
                  true);
    remove.resize(160, 40);
    remove.show();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(&remove, &enter);
    ASSERT_TRUE(remove.isHovering());
    // The hovered look is the target; the drawn one starts at the plain look and eases there.
    EXPECT_EQ(remove.currentLook(), Button::look(true, true, false, true));
    EXPECT_EQ(remove.paintedLook(), Button::look(true, true, false, false));
    EXPECT_TRUE(waitUntil([&] { return remove.paintedLook() == remove.currentLook(); }));

    remove.setDown(true);
    Q_EMIT remove.pressed();
    EXPECT_LT(remove.pressProgress(), 1);
    EXPECT_TRUE(waitUntil([&] { return remove.pressProgress() == 1; }));
    remove.setDown(false);
    Q_EMIT remove.released();
    EXPECT_TRUE(waitUntil([&] { return remove.pressProgress() == 0; }));

    // Reduced motion: every change lands at once.
    widgets::Motion::setReducedOverride(true);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&remove, &leave);
    EXPECT_EQ(remove.paintedLook(), Button::look(true, true, false, false));
    widgets::Motion::setReducedOverride(std::nullopt);
}

TEST(WorkspaceDeviceViewsTest, ScreenMediaDialogOffersAllSupportedMediaFirst) {
    const QStringList filters = WorkspaceDeviceScreenMediaControls::screenMediaDialogNameFilters();
    ASSERT_GT(filters.size(), 1);
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.mp4", "*.mov"})
        EXPECT_TRUE(filters.front().contains(QLatin1String(pattern))) << pattern;
}

TEST(WorkspaceDeviceViewsTest, AppearanceControlsClampWeightsAndShowTheColourReset) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceAppearanceControls controls(workspace.devices->appearance(), workspace.model());
    controls.show();
    EXPECT_EQ(WorkspaceDeviceAppearanceControls::clampedWeight(2), 1.5);
    EXPECT_EQ(WorkspaceDeviceAppearanceControls::clampedWeight(-1), 0);
    EXPECT_EQ(WorkspaceDeviceAppearanceControls::clampedWeight(std::nan("")), 1.0);
    EXPECT_TRUE(WorkspaceDeviceAppearanceControls::isWeightResetDisabled(1.0000005));
    EXPECT_FALSE(WorkspaceDeviceAppearanceControls::isWeightResetDisabled(1.00001));
    EXPECT_FALSE(controls.showsColorReset());
    controls.beginColorInteraction();
    controls.previewColor(QColor(200, 30, 30));
    EXPECT_TRUE(controls.showsColorReset());
    controls.endColorInteraction();
    controls.setShadowStyle(QStringLiteral("none"));
    EXPECT_FALSE(controls.showsWeightControls());
    ASSERT_TRUE(waitUntil([&] { return !workspace.devices->appearance().isSaving(); }));
    controls.resetCustomColor();
    EXPECT_FALSE(controls.showsColorReset());
}

// A weight drag is previewed only; hiding the section mid-drag (the inspector closing) saves it
// once, as releasing would.
TEST(WorkspaceDeviceViewsTest, AShadowWeightDragCutShortByHidingIsSaved) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
    controls.show();
    controls.setShadowStyle(QStringLiteral("flat"));
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    const auto revision = workspace.documentOnDisk().revision;
    controls.sliderEditingChanged(true);
    controls.sliderMoved(0.7);
    controls.sliderMoved(0.4);
    EXPECT_FALSE(appearance.isSaving());
    EXPECT_EQ(appearance.settings().shadowWeight, 0.4);
    EXPECT_EQ(workspace.documentOnDisk().revision, revision);

    controls.hide();
    EXPECT_TRUE(appearance.isSaving());
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    EXPECT_EQ(workspace.documentOnDisk().revision, revision + 1);
    EXPECT_EQ(
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk()).shadowWeight,
        0.4);
}

// A typed weight committed while the field keeps focus, which another program's weight
// overtakes: the field shows the weight the project holds, not the one typed.
// The appearance controls with a flat shadow, whose weight field shows; the field showing the
// stored weight.
QLineEdit* shownShadowWeightField(WorkspaceDeviceAppearanceControls& controls,
                                  WorkspaceDeviceAppearanceModel& appearance) {
    controls.show();
    controls.setShadowStyle(QStringLiteral("flat"));
    EXPECT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    for (QLineEdit* candidate : controls.findChildren<QLineEdit*>()) {
        bool number = false;
        const double shown = QLocale().toDouble(candidate->text(), &number);
        if (number && shown == appearance.settings().shadowWeight)
            return candidate;
    }
    return nullptr;
}

// Gives the field the keyboard focus in its window, as the person's click does.
bool focusField(QWidget& window, QLineEdit* field) {
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    return waitUntil([&] { return field->hasFocus(); });
}

// Another program writes the device appearance, changed by `change`, and the workspace adopts it
// as the synchronisation does; returns what was written.
template <typename Change>
auto adoptOutsideAppearance(DevicesTestWorkspace& workspace,
                            WorkspaceDeviceAppearanceModel& appearance, Change change) {
    auto document = workspace.documentOnDisk();
    auto theirs = scene::SceneDeviceAppearanceProjection::settings(document);
    change(theirs);
    document = scene::SceneDeviceAppearanceProjection::applying(theirs, document);
    document.revision += 1;
    workspace.library.addPackage(document);
    workspace.session->documentStore().synchronizeCanonical(workspace.documentOnDisk());
    appearance.reloadAfterOutsideWrite();
    return theirs;
}

// The person's pointer rests on a control of the appearance section (or on what lies below it)
// when another writer's appearance is adopted or a save's failure comes or goes: the control
// stays under the pointer, so a click there reaches it, and a block the change hides is gone from
// view at once. The block shown or hidden takes its place once the pointer has moved above it.
// The person's own edit lays out at once.
TEST(WorkspaceDeviceViewsTest, AnOutsideAppearanceChangeNeverMovesTheControlUnderThePointer) {
    using Settings = scene::SceneDeviceAppearanceSettings;
    enum class Aim { weightField, glass, below, picker };
    const scene::ProjectOperationFailure failure(
        scene::ProjectOperationFailure::Code::internalError,
        "The device appearance could not be saved.", true, true, std::nullopt, std::nullopt);
    const auto adopt = [](std::function<void(Settings&)> change) {
        return [change](DevicesTestWorkspace& workspace, WorkspaceDeviceAppearanceControls&) {
            adoptOutsideAppearance(workspace, workspace.devices->appearance(), change);
        };
    };
    const auto flat = [](Settings& settings) {
        settings.shadowStyle = scene::SceneDeviceShadowStyle::flat;
    };
    const auto noShadow = [](Settings& settings) {
        settings.shadowStyle = scene::SceneDeviceShadowStyle::none;
    };
    const auto colour = [](Settings& settings) {
        settings.shadowStyle = scene::SceneDeviceShadowStyle::flat;
        settings.colorOverrideEnabled = true;
        settings.clayColor = {0.8, 0.1, 0.1, 1};
    };
    struct Case {
        const char* name;
        std::function<void(Settings&)> start;
        bool startsFailed;
        Aim aim;
        std::function<void(DevicesTestWorkspace&, WorkspaceDeviceAppearanceControls&)> change;
        bool movesOnceLeft;
        bool ownEdit;
        // In a scroll area scrolled to its end, where giving space back scrolls what is above.
        bool scrolledToEnd = false;
    };
    const Case cases[] = {
        {"colour override turned on", flat, false, Aim::weightField, adopt(colour), false, false},
        {"colour override turned off", colour, false, Aim::weightField,
         adopt([](Settings& settings) { settings.colorOverrideEnabled = false; }), false, false},
        {"shadow turned on", noShadow, false, Aim::glass, adopt(flat), true, false},
        {"shadow turned off", flat, false, Aim::glass, adopt([](Settings& settings) {
             settings.shadowStyle = scene::SceneDeviceShadowStyle::none;
         }),
         true, false},
        {"failure shown", flat, false, Aim::below,
         [&](DevicesTestWorkspace& workspace, WorkspaceDeviceAppearanceControls&) {
             workspace.devices->appearance().setFailure(failure);
         },
         true, false},
        {"failure cleared", flat, true, Aim::below,
         [](DevicesTestWorkspace& workspace, WorkspaceDeviceAppearanceControls&) {
             workspace.devices->appearance().setFailure(std::nullopt);
         },
         true, false},
        {"shadow turned off, scrolled to the end", flat, false, Aim::picker,
         adopt([](Settings& settings) {
             settings.shadowStyle = scene::SceneDeviceShadowStyle::none;
         }),
         true, false, true},
        {"the person's own style", noShadow, false, Aim::glass,
         [](DevicesTestWorkspace&, WorkspaceDeviceAppearanceControls& controls) {
             controls.setShadowStyle(QStringLiteral("flat"));
         },
         true, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DevicesTestWorkspace workspace;
        auto& appearance = workspace.devices->appearance();
        // A label above the column, and the column in a scroll area: the section and a label.
        QWidget window;
        auto* outer = new QVBoxLayout(&window);
        auto* above = new QLabel(QStringLiteral("above"), &window);
        auto* scroll = new QScrollArea(&window);
        scroll->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        auto* controls = new WorkspaceDeviceAppearanceControls(appearance, workspace.model());
        auto* below = new QLabel(QStringLiteral("below"), content);
        column->addWidget(controls);
        column->addWidget(below);
        column->addStretch(1);
        scroll->setWidget(content);
        outer->addWidget(above);
        outer->addWidget(scroll, 1);
        window.setGeometry(40, 40, 360, testCase.scrolledToEnd ? 420 : 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Each nested layout asks its parent in turn.
        const auto settle = [&] {
            for (int pass = 0; pass < 8; ++pass)
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        };
        adoptOutsideAppearance(workspace, appearance, testCase.start);
        if (testCase.startsFailed)
            appearance.setFailure(failure);
        settle();
        if (testCase.scrolledToEnd) {
            ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0);
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }

        QWidget* aimed = below;
        if (testCase.aim == Aim::weightField)
            aimed = &controls->weightField();
        else if (testCase.aim == Aim::glass)
            aimed = &controls->glassSwitch();
        else if (testCase.aim == Aim::picker)
            aimed = &controls->stylePicker();
        const auto centre = [](QWidget* widget) {
            return widget->mapToGlobal(widget->rect().center());
        };
        const QPoint pointer = centre(aimed);
        QTest::mouseMove(&window, window.mapFromGlobal(pointer));
        ASSERT_EQ(QCursor::pos(), pointer);

        testCase.change(workspace, *controls);
        settle();
        if (testCase.ownEdit) {
            EXPECT_NE(centre(aimed), pointer);
            EXPECT_TRUE(controls->showsWeightControls());
            EXPECT_TRUE(controls->weightField().isVisible());
            continue;
        }
        EXPECT_EQ(centre(aimed), pointer);
        QWidget* underPointer = QApplication::widgetAt(pointer);
        EXPECT_TRUE(underPointer == aimed || aimed->isAncestorOf(underPointer));
        // What the change hides is gone from view, focus and clicks at once.
        if (!controls->showsWeightControls()) {
            EXPECT_FALSE(controls->weightField().isVisible());
        }
        if (!controls->showsFailure()) {
            EXPECT_FALSE(controls->dismissButton().isVisible());
        }

        // The pointer moves above the section: the layout follows the appearance.
        QTest::mouseMove(&window, window.mapFromGlobal(centre(above)));
        ASSERT_TRUE(waitUntil([&] { return !controls->holdsLayoutChange(); }));
        settle();
        EXPECT_EQ(centre(aimed) != pointer, testCase.movesOnceLeft);
        EXPECT_EQ(controls->weightField().isVisible(), controls->showsWeightControls());
        EXPECT_EQ(controls->dismissButton().isVisible(), controls->showsFailure());
    }
}

// Weight controls an adopted style shows wait while the pointer rests over the section; the
// person then works by keyboard alone, the pointer never moving: Tab from the style picker reaches
// the weight field the picker says is there, before the glass switch below it.
TEST(WorkspaceDeviceViewsTest, ControlsHeldForARestingPointerStayReachableByKeyboard) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    adoptOutsideAppearance(workspace, appearance, [](auto& settings) {
        settings.shadowStyle = scene::SceneDeviceShadowStyle::none;
    });
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* controls = new WorkspaceDeviceAppearanceControls(appearance, workspace.model());
    column->addWidget(controls);
    column->addStretch(1);
    window.setGeometry(40, 40, 360, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint pointer =
        controls->glassSwitch().mapToGlobal(controls->glassSwitch().rect().center());
    QTest::mouseMove(&window, window.mapFromGlobal(pointer));
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    controls->stylePicker().setFocus();
    ASSERT_TRUE(waitUntil([&] { return controls->stylePicker().hasFocus(); }));

    adoptOutsideAppearance(workspace, appearance, [](auto& settings) {
        settings.shadowStyle = scene::SceneDeviceShadowStyle::flat;
    });
    ASSERT_TRUE(controls->holdsLayoutChange());
    // Tab through the picker's choices (they follow it in the chain).
    for (int press = 0;
         press < 8 && !controls->weightField().hasFocus() && !controls->glassSwitch().hasFocus();
         ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(controls->weightField().hasFocus());
    EXPECT_TRUE(controls->weightField().isVisible());
    EXPECT_FALSE(controls->holdsLayoutChange());
}

// The appearance section over a label, in a window, the pointer resting on that label.
struct AppearanceOverLabel {
    explicit AppearanceOverLabel(DevicesTestWorkspace& workspace) {
        auto* column = new QVBoxLayout(&window);
        controls = new WorkspaceDeviceAppearanceControls(workspace.devices->appearance(),
                                                         workspace.model());
        below = new QLabel(QStringLiteral("below"), &window);
        column->addWidget(controls);
        column->addWidget(below);
        column->addStretch(1);
        window.setGeometry(40, 40, 360, 900);
        window.show();
    }
    // Each nested layout asks its parent in turn.
    static void settle() {
        for (int pass = 0; pass < 8; ++pass)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    static QPoint centre(const QWidget& widget) {
        return widget.mapToGlobal(widget.rect().center());
    }
    void rest(const QWidget& on) {
        QTest::mouseMove(&window, window.mapFromGlobal(centre(on)));
        settle();
    }
    // The message wraps onto as many lines as it needs: none is cut off.
    bool showsWholeMessage() const {
        const QLabel& text = controls->failureText();
        return text.height() >= text.heightForWidth(text.width());
    }

    QWidget window;
    WorkspaceDeviceAppearanceControls* controls = nullptr;
    QLabel* below = nullptr;
};

scene::ProjectOperationFailure appearanceConflict(const std::string& message) {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::revisionConflict,
                                          message, true, true, std::nullopt, std::nullopt);
}

const std::string kShortConflict = "Changed.";
const std::string kLongConflict =
    "The project changed while this appearance was being saved, so it was kept as the other "
    "writer left it; choose the appearance again to save yours over it.";

// The shown failure banner re-worded by a later save's outcome while the pointer rests below it:
// a shorter message shows at once and the banner keeps its height, a longer one waits (it would
// push the rows below, and is never cut off); both take their room once the pointer moves above.
// The same for the message re-wrapped onto fewer lines by a wider window.
TEST(WorkspaceDeviceViewsTest, TheFailureBannersNewMessageNeverMovesTheRowUnderThePointer) {
    struct Case {
        const char* name;
        std::string from;
        std::string to;
        bool shownAtOnce;
        bool widens = false;
    };
    const Case cases[] = {
        {"shorter", kLongConflict, kShortConflict, true},
        {"longer", kShortConflict, kLongConflict, false},
        {"wider window", kLongConflict, kLongConflict, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DevicesTestWorkspace workspace;
        auto& appearance = workspace.devices->appearance();
        AppearanceOverLabel view(workspace);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.window));
        appearance.setFailure(appearanceConflict(test.from));
        AppearanceOverLabel::settle();
        view.rest(*view.below);
        const QPoint pointer = AppearanceOverLabel::centre(*view.below);
        ASSERT_EQ(QCursor::pos(), pointer);
        const auto belowTop = [&] { return view.below->mapToGlobal(QPoint(0, 0)).y(); };
        const auto glassTop = [&] {
            return view.controls->glassSwitch().mapToGlobal(QPoint(0, 0)).y();
        };
        const int top = belowTop();
        const int glassTopBefore = glassTop();

        if (test.widens) {
            view.window.resize(720, view.window.height());
        } else {
            appearance.setFailure(appearanceConflict(test.to));
        }
        AppearanceOverLabel::settle();
        // A wider window re-wraps the descriptions above the banner too; the banner itself keeps
        // what follows it where it was.
        EXPECT_EQ(belowTop() - glassTop(), top - glassTopBefore);
        if (!test.widens) {
            EXPECT_EQ(belowTop(), top);
        }
        EXPECT_EQ(view.controls->failureText().text(),
                  QString::fromStdString(test.shownAtOnce ? test.to : test.from));
        EXPECT_TRUE(view.showsWholeMessage());
        EXPECT_TRUE(view.controls->holdsLayoutChange());

        view.rest(view.controls->stylePicker());
        ASSERT_TRUE(waitUntil([&] { return !view.controls->holdsLayoutChange(); }));
        AppearanceOverLabel::settle();
        EXPECT_EQ(view.controls->failureText().text(), QString::fromStdString(test.to));
        EXPECT_TRUE(view.showsWholeMessage());
        EXPECT_NE(belowTop() - glassTop(), top - glassTopBefore);
    }
}

// A screen reader that navigates without keys reaching the application sees what the section
// says: while an assistive technology is active nothing waits for the pointer (weight controls an
// adopted style shows, a longer failure message), and what waited when one turns active takes its
// place at once, without any pointer move or key press.
TEST(WorkspaceDeviceViewsTest, NothingWaitsForThePointerWhileAnAssistiveTechnologyIsActive) {
    struct AccessibilityOn {
        ~AccessibilityOn() { QAccessible::setActive(false); }
    };
    for (const bool activeBefore : {true, false}) {
        SCOPED_TRACE(activeBefore ? "active before the change" : "turned active while held");
        DevicesTestWorkspace workspace;
        auto& appearance = workspace.devices->appearance();
        adoptOutsideAppearance(workspace, appearance, [](auto& settings) {
            settings.shadowStyle = scene::SceneDeviceShadowStyle::none;
        });
        appearance.setFailure(appearanceConflict(kShortConflict));
        AppearanceOverLabel view(workspace);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.window));
        AppearanceOverLabel::settle();
        view.rest(*view.below);
        const AccessibilityOn restores;
        if (activeBefore) {
            QAccessible::setActive(true);
            // What the announcement set going has run: from here only the change lays out.
            QCoreApplication::sendPostedEvents(view.controls);
        }

        adoptOutsideAppearance(workspace, appearance, [](auto& settings) {
            settings.shadowStyle = scene::SceneDeviceShadowStyle::flat;
        });
        appearance.setFailure(appearanceConflict(kLongConflict));
        if (!activeBefore) {
            ASSERT_TRUE(view.controls->holdsLayoutChange());
            EXPECT_FALSE(view.controls->weightField().isVisibleTo(&view.window));
            QAccessible::setActive(true);
        } else {
            EXPECT_FALSE(view.controls->holdsLayoutChange());
        }
        ASSERT_TRUE(waitUntil([&] { return !view.controls->holdsLayoutChange(); }));
        AppearanceOverLabel::settle();
        EXPECT_TRUE(view.controls->weightField().isVisible());
        EXPECT_EQ(view.controls->failureText().text(), QString::fromStdString(kLongConflict));
        EXPECT_TRUE(view.showsWholeMessage());
    }
}

// A longer message waiting while the pointer rests below the banner is outdated by the banner
// going (the failure cleared, its space kept) and coming back with another message: the newest
// message shows, also once the pointer has moved and nothing waits any more.
TEST(WorkspaceDeviceViewsTest, AMessageHeldBackNeverReplacesANewerOne) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    AppearanceOverLabel view(workspace);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.window));
    appearance.setFailure(appearanceConflict(kShortConflict));
    AppearanceOverLabel::settle();
    view.rest(*view.below);
    appearance.setFailure(appearanceConflict(kLongConflict));
    AppearanceOverLabel::settle();
    ASSERT_EQ(view.controls->failureText().text(), QString::fromStdString(kShortConflict));

    appearance.setFailure(std::nullopt);
    AppearanceOverLabel::settle();
    const QString newest = QStringLiteral("Refused.");
    appearance.setFailure(appearanceConflict(newest.toStdString()));
    AppearanceOverLabel::settle();
    EXPECT_EQ(view.controls->failureText().text(), newest);

    view.rest(view.controls->stylePicker());
    ASSERT_TRUE(waitUntil([&] { return !view.controls->holdsLayoutChange(); }));
    AppearanceOverLabel::settle();
    EXPECT_EQ(view.controls->failureText().text(), newest);
}

TEST(WorkspaceDeviceViewsTest, ATypedShadowWeightTheProjectKeptShowsTheProjectsValue) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
    QLineEdit* field = shownShadowWeightField(controls, appearance);
    ASSERT_NE(field, nullptr);
    // The turn is held while the person types and the other program's weight is adopted.
    auto& queue = workspace.session->mutationQueue();
    std::optional<WorkspaceMutationTurn> heldTurn;
    queue.acquireTurn(
        [&](WorkspaceMutationTurn turn, std::exception_ptr) { heldTurn = std::move(turn); });
    ASSERT_TRUE(waitUntil([&] { return heldTurn.has_value(); }));
    ASSERT_TRUE(focusField(controls, field));
    field->selectAll();
    QTest::keyClicks(field, QLocale().toString(0.201));
    QTest::keyClick(field, Qt::Key_Return);
    adoptOutsideAppearance(workspace, appearance,
                           [&](auto& written) { written.shadowWeight = 0.181; });
    heldTurn->release();
    ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
    EXPECT_EQ(
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk()).shadowWeight,
        0.181);
    EXPECT_EQ(appearance.settings().shadowWeight, 0.181);
    EXPECT_TRUE(appearance.failure());
    // Still in the field, which shows the project's weight.
    EXPECT_TRUE(field->hasFocus());
    EXPECT_DOUBLE_EQ(QLocale().toDouble(field->text()), 0.18);
}

// The person selects the whole weight to type over it; another program's weight is adopted and
// shown before the first key. What the person types replaces the shown weight: the typed value is
// saved, never the digits joined to the adopted text.
TEST(WorkspaceDeviceViewsTest, AWeightTypedOverTheSelectedFieldIsSavedAcrossAnAdoptedWrite) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
    QLineEdit* field = shownShadowWeightField(controls, appearance);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(focusField(controls, field));
    field->selectAll();
    adoptOutsideAppearance(workspace, appearance, [&](auto& written) { written.shadowWeight = 1; });
    ASSERT_TRUE(waitUntil([&] { return QLocale().toDouble(field->text()) == 1; }));
    QTest::keyClicks(field, QLocale().toString(0.4));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
    EXPECT_EQ(
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk()).shadowWeight,
        0.4);
    EXPECT_EQ(QLocale().toDouble(field->text()), 0.4);
}

// The person types a weight (no Return yet) while another program's write of the weight (the same
// field) or of clay (another field) is adopted, then presses Return or Escape. The typing is an
// interaction from its first key, based on the weight the person saw: Return keeps the other
// program's weight and says so, or saves the typed weight beside its clay switch; Escape saves
// nothing, ends the interaction and shows the project's weight.
TEST(WorkspaceDeviceViewsTest, AWeightTypedAcrossAnAdoptedWriteKeepsItsBaseUntilReturnOrEscape) {
    struct Case {
        const char* name;
        bool sameField;
        bool escape;
    };
    for (const Case& c : {Case{"the weight written, Return", true, false},
                          Case{"clay written, Return", false, false},
                          Case{"the weight written, Escape", true, true},
                          Case{"clay written, Escape", false, true}}) {
        SCOPED_TRACE(c.name);
        DevicesTestWorkspace workspace;
        auto& appearance = workspace.devices->appearance();
        WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
        QLineEdit* field = shownShadowWeightField(controls, appearance);
        ASSERT_NE(field, nullptr);
        const auto onDisk = [&] {
            return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
        };
        const auto before = onDisk();
        ASSERT_TRUE(focusField(controls, field));
        field->selectAll();
        QTest::keyClicks(field, QLocale().toString(0.4));
        EXPECT_TRUE(appearance.hasLiveInteraction())
            << "typing is an interaction from its first key";

        const auto theirs = adoptOutsideAppearance(workspace, appearance, [&](auto& written) {
            if (c.sameField)
                written.shadowWeight = 0.181;
            else
                written.clayEnabled = !written.clayEnabled;
        });
        ASSERT_TRUE(
            waitUntil([&] { return appearance.settings().clayEnabled == theirs.clayEnabled; }));
        EXPECT_DOUBLE_EQ(QLocale().toDouble(field->text()), 0.4) << "the typed text stays";

        const std::int64_t adopted = workspace.documentOnDisk().revision;
        QTest::keyClick(field, c.escape ? Qt::Key_Escape : Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(appearance.hasLiveInteraction());
        EXPECT_EQ(onDisk().clayEnabled, theirs.clayEnabled) << "the other program's clay stands";
        if (c.escape) {
            EXPECT_EQ(workspace.documentOnDisk().revision, adopted) << "Escape saves nothing";
            EXPECT_EQ(onDisk().shadowWeight, c.sameField ? 0.181 : before.shadowWeight);
            EXPECT_FALSE(appearance.failure());
        } else if (c.sameField) {
            EXPECT_EQ(onDisk().shadowWeight, 0.181) << "the other program's weight is kept";
            EXPECT_TRUE(appearance.failure()) << "the typed weight was dropped without a word";
        } else {
            EXPECT_EQ(onDisk().shadowWeight, 0.4);
            EXPECT_FALSE(appearance.failure());
        }
        EXPECT_EQ(appearance.settings(), onDisk());
        EXPECT_TRUE(field->hasFocus());
        EXPECT_DOUBLE_EQ(QLocale().toDouble(field->text()),
                         std::round(onDisk().shadowWeight * 100) / 100)
            << "the field shows the project's weight";
    }
}

// The person types a weight (no Return) and, the field keeping the focus, flips clay (as an
// assistive press of the switch does, moving no focus) or drags the weight slider. That edit ends
// the typing first: the typed weight is saved from the weight the person saw, and the typing holds
// no interaction of its own any more. A write of the weight adopted afterwards shows in the field,
// and Return then saves nothing over it.
TEST(WorkspaceDeviceViewsTest, AnotherAppearanceEditWhileAWeightIsTypedSavesTheTypedWeightFirst) {
    struct Case {
        const char* name;
        std::function<void(WorkspaceDeviceAppearanceControls&, WorkspaceDeviceAppearanceModel&)>
            edit;
        double savedWeight;
    };
    const std::vector<Case> cases{
        {"clay flipped",
         [](auto& controls, auto& appearance) {
             controls.setClayEnabled(!appearance.settings().clayEnabled);
         },
         0.4},
        {"the slider dragged",
         [](auto& controls, auto&) {
             controls.sliderEditingChanged(true);
             controls.sliderMoved(0.7);
             controls.sliderEditingChanged(false);
         },
         0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicesTestWorkspace workspace;
        auto& appearance = workspace.devices->appearance();
        WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
        QLineEdit* field = shownShadowWeightField(controls, appearance);
        ASSERT_NE(field, nullptr);
        const auto onDisk = [&] {
            return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
        };
        const bool clayBefore = onDisk().clayEnabled;
        ASSERT_TRUE(focusField(controls, field));
        field->selectAll();
        QTest::keyClicks(field, QLocale().toString(0.4));
        c.edit(controls, appearance);
        ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(appearance.hasLiveInteraction());
        EXPECT_EQ(onDisk().shadowWeight, c.savedWeight);
        EXPECT_EQ(onDisk().clayEnabled, appearance.settings().clayEnabled);
        ASSERT_TRUE(field->hasFocus());

        adoptOutsideAppearance(workspace, appearance,
                               [&](auto& written) { written.shadowWeight = 0.181; });
        ASSERT_TRUE(waitUntil([&] { return appearance.settings().shadowWeight == 0.181; }));
        EXPECT_DOUBLE_EQ(QLocale().toDouble(field->text()), 0.18)
            << "the field shows the adopted weight";
        const std::int64_t adopted = workspace.documentOnDisk().revision;
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_EQ(workspace.documentOnDisk().revision, adopted) << "Return saved a weight again";
        EXPECT_EQ(onDisk().shadowWeight, 0.181) << "the other program's weight was overwritten";
        EXPECT_FALSE(appearance.failure());
        if (std::string(c.name) == "clay flipped") {
            EXPECT_NE(onDisk().clayEnabled, clayBefore);
        }
    }
}

// A weight typed across another program's write of the weight: Escape, then the weight typed
// again, is a new interaction based on the adopted weight (saved, nothing told); typing cut short
// by the section hiding or going is saved once, from the weight the person saw (the other program's
// kept and told).
TEST(WorkspaceDeviceViewsTest, ATypedWeightAfterEscapeOrCutShortSavesFromWhatWasSeen) {
    enum class End { escapeAndRetype, hidden, destroyed };
    for (const End end : {End::escapeAndRetype, End::hidden, End::destroyed}) {
        const bool escapeAndRetype = end == End::escapeAndRetype;
        SCOPED_TRACE(escapeAndRetype      ? "Escape, typed again, Return"
                     : end == End::hidden ? "hidden while typing"
                                          : "destroyed while typing");
        DevicesTestWorkspace workspace;
        auto& appearance = workspace.devices->appearance();
        auto owned =
            std::make_unique<WorkspaceDeviceAppearanceControls>(appearance, workspace.model());
        WorkspaceDeviceAppearanceControls& controls = *owned;
        QLineEdit* field = shownShadowWeightField(controls, appearance);
        ASSERT_NE(field, nullptr);
        const auto onDisk = [&] {
            return scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk());
        };
        ASSERT_TRUE(focusField(controls, field));
        field->selectAll();
        QTest::keyClicks(field, QLocale().toString(0.4));
        adoptOutsideAppearance(workspace, appearance,
                               [&](auto& written) { written.shadowWeight = 0.181; });
        const std::int64_t adopted = workspace.documentOnDisk().revision;
        ASSERT_TRUE(waitUntil([&] {
            return appearance.interactionBaseline().has_value() &&
                   workspace.session->documentStore().revision() == adopted;
        }));
        if (escapeAndRetype) {
            QTest::keyClick(field, Qt::Key_Escape);
            EXPECT_FALSE(appearance.hasLiveInteraction());
            EXPECT_DOUBLE_EQ(QLocale().toDouble(field->text()), 0.18);
            field->selectAll();
            QTest::keyClicks(field, QLocale().toString(0.6));
            EXPECT_TRUE(appearance.hasLiveInteraction());
            QTest::keyClick(field, Qt::Key_Return);
        } else if (end == End::hidden) {
            controls.hide();
        } else {
            owned.reset();
        }
        ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_FALSE(appearance.hasLiveInteraction());
        if (escapeAndRetype) {
            EXPECT_EQ(workspace.documentOnDisk().revision, adopted + 1) << "saved once";
            EXPECT_EQ(onDisk().shadowWeight, 0.6);
            EXPECT_FALSE(appearance.failure()) << "the second typing was based on the adopted";
        } else {
            EXPECT_EQ(onDisk().shadowWeight, 0.181) << "the other program's weight is kept";
            EXPECT_TRUE(appearance.failure()) << "the typed weight was dropped without a word";
            EXPECT_LE(workspace.documentOnDisk().revision, adopted + 1);
        }
        EXPECT_EQ(appearance.settings(), onDisk());
    }
}

// An input method composes digits at the end of the focused weight field (no text changed yet)
// when another program's weight is adopted: the field keeps the text the composition began on,
// and what it commits is the weight the person typed, saved or told.
TEST(WorkspaceDeviceViewsTest, AnAdoptedWeightLeavesAWeightBeingComposedAlone) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
    QLineEdit* field = shownShadowWeightField(controls, appearance);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(focusField(controls, field));
    field->end(false);
    const QString seen = field->text();
    const QString decimals = QString(QLocale().decimalPoint()) + QStringLiteral("2");
    const double typed = QLocale().toDouble(seen + decimals);
    ASSERT_TRUE(typed > 0.181 && typed <= 1.5) << typed;
    QInputMethodEvent composing(decimals, {});
    QApplication::sendEvent(field, &composing);

    adoptOutsideAppearance(workspace, appearance,
                           [&](auto& written) { written.shadowWeight = 0.181; });
    ASSERT_TRUE(waitUntil([&] { return appearance.settings().shadowWeight == 0.181; }));
    EXPECT_EQ(field->text(), seen) << "the adoption replaced the text being composed on";

    QInputMethodEvent committed;
    committed.setCommitString(decimals);
    QApplication::sendEvent(field, &committed);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !appearance.hasUnsavedEdits(); }));
    ASSERT_TRUE(workspace.settle());
    const double saved =
        scene::SceneDeviceAppearanceProjection::settings(workspace.documentOnDisk()).shadowWeight;
    EXPECT_TRUE(saved == typed || (saved == 0.181 && appearance.failure())) << saved;
}

TEST(WorkspaceDeviceViewsTest, TheColourWellShowsTheOverrideAndATypedColourSavesOnce) {
    DevicesTestWorkspace workspace;
    auto& appearance = workspace.devices->appearance();
    WorkspaceDeviceAppearanceControls controls(appearance, workspace.model());
    controls.show();
    // No override: the well shows the no-colour pattern and there is nothing to reset.
    EXPECT_FALSE(controls.colorWell().color());
    EXPECT_FALSE(controls.colorWell().supportsAlpha());
    EXPECT_FALSE(controls.colorResetButton().isVisibleTo(&controls));

    // A typed colour is one complete edit: previewed, then saved once.
    controls.colorWell().setColor(QColor(Qt::white));
    controls.colorWell().hexField().setText(QStringLiteral("#3366CC"));
    controls.colorWell().commitHexValue();
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    EXPECT_TRUE(appearance.settings().colorOverrideEnabled);
    EXPECT_NEAR(appearance.settings().clayColor.blue, 0.8, 1e-3);
    ASSERT_TRUE(controls.colorWell().color());
    EXPECT_EQ(controls.colorWell().color()->name(), QStringLiteral("#3366cc"));
    EXPECT_TRUE(controls.colorResetButton().isVisibleTo(&controls));

    // Reset: the pattern returns.
    QTest::mouseClick(&controls.colorResetButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !appearance.isSaving(); }));
    EXPECT_FALSE(appearance.settings().colorOverrideEnabled);
    EXPECT_FALSE(controls.colorWell().color());
}

TEST(WorkspaceDeviceViewsTest, TheScreenMediaDropZoneShowsImportsAndClearsTheScreen) {
    DevicesTestWorkspace workspace;
    const auto picture = workspace.library.outside() / "screen.png";
    std::filesystem::create_directories(picture.parent_path());
    QImage image(90, 160, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string())));
    auto& model = workspace.model();
    model.select("device_a");
    ASSERT_TRUE(model.importScreenMedia(picture, "device_a", false));
    ASSERT_TRUE(workspace.settle());

    // The inspector section refreshes the controls whenever the model changes.
    WorkspaceSelectedDeviceControls controls(model, nullptr);
    QObject::connect(&model, &WorkspaceDeviceModel::changed, &controls,
                     [&controls] { controls.refresh(); });
    controls.refresh();
    controls.resize(380, 900);
    controls.show();
    ASSERT_TRUE(controls.showsScreenMedia());
    auto& drop = *controls.dropZone();
    EXPECT_EQ(drop.zone().accessibleDescription(),
              widgets::localized("workspace.device.screen.media.image"));
    EXPECT_FALSE(drop.zone().isImporting());
    // The preview is decoded off the main thread.
    ASSERT_TRUE(waitUntil([&] { return drop.zone().hasPreview(); }));
    // It takes images and videos; anything else is refused without a change.
    const auto text = workspace.library.outside() / "notes.txt";
    std::ofstream(text) << "not media";
    EXPECT_FALSE(drop.zone().importFirstSupported({text}));
    EXPECT_FALSE(model.isMutating());
    EXPECT_TRUE(drop.zone().supports(picture));
    // The screen's copy gone (as after an undo back to a copy that is missing), the zone shows
    // no picture rather than the last one it decoded; the copy back, it shows it again.
    const auto copy = model.selectedScreenMediaURL();
    ASSERT_TRUE(copy);
    const auto kept = workspace.library.outside() / "kept.png";
    std::filesystem::rename(*copy, kept);
    controls.refresh();
    EXPECT_FALSE(drop.zone().hasPreview());
    std::filesystem::rename(kept, *copy);
    controls.refresh();
    ASSERT_TRUE(waitUntil([&] { return drop.zone().hasPreview(); }));

    // The clear button sits in the zone's top trailing corner, named in the interface language,
    // and is disabled while an import runs.
    QAbstractButton& clear = drop.clearButton();
    EXPECT_EQ(clear.parentWidget(), &drop.zone());
    EXPECT_TRUE(clear.isVisible());
    EXPECT_EQ(clear.geometry().right() + 1, drop.zone().width() - 8);
    EXPECT_EQ(clear.geometry().top(), 8);
    auto& strings = widgets::Localization::shared();
    strings.setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(clear.accessibleName(), QString::fromUtf8("移除屏幕媒体"));
    strings.setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(clear.accessibleName(), "Remove the screen media");
    drop.zone().setImporting(true);
    EXPECT_FALSE(clear.isEnabled());
    drop.zone().setImporting(false);
    ASSERT_TRUE(clear.isEnabled());
    QTest::mouseClick(&clear, Qt::LeftButton);
    ASSERT_TRUE(workspace.settle());
    const auto devices = workspace.devicesOnDisk();
    ASSERT_EQ(devices.size(), 1u);
    const auto primary = devices.front().screenPresentations.find("primary");
    EXPECT_TRUE(primary == devices.front().screenPresentations.end() || !primary->second.media);
    EXPECT_FALSE(controls.showsScreenMedia());
}

TEST(WorkspaceDeviceViewsTest, TheLibraryGridBuildsCardsOnlyForTheRowsInView) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceLibraryPanel panel(workspace.model(), WorkspaceDeviceLibraryIntent::add);
    // One column: few rows fit.
    panel.resize(180, 540);
    panel.show();
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().resources().empty() && !workspace.model().isLoadingCatalog();
    }));
    const auto& resources = workspace.model().resources();
    ASSERT_GE(resources.size(), 5u);
    EXPECT_EQ(panel.listedCount(), resources.size());
    auto built = panel.deviceCards();
    ASSERT_FALSE(built.empty());
    EXPECT_LT(built.size(), resources.size());
    EXPECT_EQ(built.front()->resource().id, resources.front().id);

    // Scrolled to the end: the last entries are built and those above them are gone, but for
    // the first row, where Tab enters the grid.
    auto* bar = panel.scrollArea().verticalScrollBar();
    bar->setValue(bar->maximum());
    built = panel.deviceCards();
    ASSERT_GE(built.size(), 2u);
    EXPECT_EQ(built.back()->resource().id, resources.back().id);
    EXPECT_EQ(built.front()->resource().id, resources.front().id);
    EXPECT_NE(built[1]->resource().id, resources[1].id);
    EXPECT_LT(built.size(), resources.size());
    // Every other built card sits where its row is and in view or next to it.
    for (auto* card : std::vector(built.begin() + 1, built.end())) {
        const QRect shown = card->geometry().translated(0, -bar->value());
        EXPECT_GT(shown.bottom(), -card->height() * 2);
        EXPECT_LT(shown.top(), panel.scrollArea().viewport()->height() + card->height() * 2);
    }
}

// The value beside the articulation slider is the angle from the default pose: the shipped
// laptop's lid at its default (1.8326 rad, 105°) reads 0°, closed -105°, fully open 15°.
TEST(WorkspaceDeviceViewsTest, TheLidReadsItsAngleFromTheDefaultPose) {
    catalog::DeviceArticulationSummary lid;
    lid.id = "lid";
    lid.kind = scene::DeviceArticulationKind::rotationRadians;
    lid.minimum = 0;
    lid.maximum = 2.0944;
    lid.defaultValue = 1.8326;
    struct Case {
        double value;
        QString text;
    };
    for (const Case& c :
         {Case{1.8326, QStringLiteral("0°")}, Case{0, QStringLiteral("-105°")},
          Case{2.0944, QStringLiteral("15°")}, Case{1.8326 - 0.5, QStringLiteral("-29°")},
          Case{1.8326 + 0.5, QStringLiteral("29°")},
          Case{1.8326 + 0.0000001, QStringLiteral("0°")}}) {
        EXPECT_EQ(WorkspaceDeviceArticulationControl::formattedValue(lid, c.value), c.text)
            << c.value;
    }
}

// Keys pressed while a typed position saves stay the field's when another window takes the
// focus meanwhile: one of the application's (a field focused in it) or another program's (none
// focused). Whether the person comes back before the save lands or after, the focus goes back to
// the field and each kept key reaches it, none reaches the other window's field or the next field;
// a kept Return saves again, in the window not active too, and the key after it waits for that.
TEST(WorkspaceDeviceViewsTest, KeysKeptWhileAnotherWindowIsActiveReachTheFieldAfterTheSave) {
    widgets::installKeyboardActivation(*qApp);
    enum class Other { none, applicationWindow, otherProgram };
    struct Case {
        const char* name;
        Other other;
        bool backBeforeTheSaveLands;
    };
    for (const Case& c : {Case{"no_other_window", Other::none, true},
                          Case{"application_window_back_before", Other::applicationWindow, true},
                          Case{"application_window_back_after", Other::applicationWindow, false},
                          Case{"other_program_back_after", Other::otherProgram, false}}) {
        SCOPED_TRACE(c.name);
        DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard"),
                                        device("device_b", "mirel.phone.standard")});
        ScrolledInspectorWindow inspector(*workspace.devices, true, true);
        ASSERT_TRUE(inspector.isActive());
        WorkspaceDeviceInspectorSection* section = inspector.section;
        QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
        ASSERT_TRUE(workspace.settle());
        const std::string selected = *workspace.model().selection().selectedInstanceID();
        const auto yOnDisk = [&] {
            for (const auto& placed : workspace.devicesOnDisk())
                if (placed.id == selected)
                    return placed.transform.position.y;
            return 0.0;
        };
        WorkspaceSelectedDeviceControls& controls = section->selectedControls();
        QLineEdit& box = controls.positionField(WorkspaceDeviceTransformAxis::y)->box().textBox();
        QLineEdit& nextBox =
            controls.positionField(WorkspaceDeviceTransformAxis::z)->box().textBox();
        ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));
        const QString nextText = nextBox.text();
        box.setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        std::vector<int> reached;
        KeyPressRecorder recorder([&](const QKeyEvent& key) { reached.push_back(key.key()); });
        std::optional<WorkspaceMutationTurn> held;
        ASSERT_TRUE(
            typeAndStartSaving(workspace, box, inspector.window.windowHandle(), section, held));
        box.installEventFilter(&recorder);
        for (const Qt::Key key : {Qt::Key_End, Qt::Key_7, Qt::Key_Return, Qt::Key_5})
            QTest::keyClick(inspector.window.windowHandle(), key);
        QApplication::processEvents();
        ASSERT_TRUE(reached.empty()) << "the field takes no key while it saves";

        QWidget other;
        auto* otherBox = new QLineEdit(&other);
        if (c.other != Other::none) {
            // Another program's window takes the focus from every widget of the application.
            otherBox->setFocusPolicy(c.other == Other::applicationWindow ? Qt::StrongFocus
                                                                         : Qt::NoFocus);
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            if (c.other == Other::applicationWindow) {
                otherBox->setFocus(Qt::MouseFocusReason);
                ASSERT_EQ(QApplication::focusWidget(), otherBox);
            } else {
                ASSERT_EQ(QApplication::focusWidget(), nullptr);
            }
        }
        const auto comeBack = [&] {
            inspector.window.activateWindow();
            return QTest::qWaitForWindowActive(&inspector.window);
        };
        if (c.backBeforeTheSaveLands) {
            ASSERT_TRUE(comeBack());
        }
        held->release();
        ASSERT_TRUE(workspace.settle());
        if (!c.backBeforeTheSaveLands) {
            // A field takes typing only with the focus: the keys wait for the person.
            QApplication::processEvents();
            EXPECT_TRUE(reached.empty()) << "no key reached the field with the window not active";
            EXPECT_EQ(yOnDisk(), -0.2);
            ASSERT_TRUE(comeBack());
        }
        EXPECT_TRUE(waitUntil([&] { return reached.size() >= 4; }));
        ASSERT_TRUE(waitUntil([&] { return box.isEnabled() && !workspace.model().isMutating(); }));
        ASSERT_TRUE(workspace.settle());
        EXPECT_EQ(reached, (std::vector<int>{Qt::Key_End, Qt::Key_7, Qt::Key_Return, Qt::Key_5}))
            << "each kept key reached the field, in order";
        EXPECT_NEAR(yOnDisk(), -2.7, 1e-9)
            << "the kept Return saved what was typed before it, not what came after";
        EXPECT_EQ(box.text(), QStringLiteral("5")) << "the key after the Return is typed";
        EXPECT_TRUE(otherBox->text().isEmpty()) << "no key reached the other window";
        EXPECT_EQ(nextBox.text(), nextText) << "no key reached the next field";
        EXPECT_EQ(QApplication::focusWidget(), &box) << "the focus is back in the field";
    }
}

// Keys kept while a typed position saves, a Tab among them, go on with the Tab: those typed after
// it are the next field's, also when a Return there saves that field again before them (they wait
// for its save, and then reach it: none is dropped as the first field's).
TEST(WorkspaceDeviceViewsTest, KeysKeptAfterAKeptTabReachTheFieldItReachedAcrossItsSave) {
    widgets::installKeyboardActivation(*qApp);
    DevicesTestWorkspace workspace(
        {device("device_a", "mirel.phone.standard"), device("device_b", "mirel.phone.standard")});
    ScrolledInspectorWindow inspector(*workspace.devices, true, true);
    ASSERT_TRUE(inspector.isActive());
    WorkspaceDeviceInspectorSection* section = inspector.section;
    QTest::mouseClick(&section->rows().front()->selectButton(), Qt::LeftButton);
    ASSERT_TRUE(workspace.settle());
    WorkspaceSelectedDeviceControls& controls = section->selectedControls();
    QLineEdit& box = controls.positionField(WorkspaceDeviceTransformAxis::y)->box().textBox();
    QLineEdit& zBox = controls.positionField(WorkspaceDeviceTransformAxis::z)->box().textBox();
    ASSERT_TRUE(waitUntil([&] { return box.isVisible(); }));
    box.setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    std::optional<WorkspaceMutationTurn> held;
    QWindow* window = inspector.window.windowHandle();
    ASSERT_TRUE(typeAndStartSaving(workspace, box, window, section, held));
    // A second turn after the y move's: the z move the kept Return asks for waits for it.
    std::optional<WorkspaceMutationTurn> second;
    workspace.session->mutationQueue().acquireTurn(
        [&second](WorkspaceMutationTurn turn, std::exception_ptr) { second = std::move(turn); });
    std::vector<int> reached;
    KeyPressRecorder recorder([&](const QKeyEvent& key) { reached.push_back(key.key()); });
    zBox.installEventFilter(&recorder);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_5, Qt::Key_Return, Qt::Key_6})
        QTest::keyClick(window, key);
    QApplication::processEvents();
    held->release();
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
    QApplication::processEvents();
    EXPECT_EQ(reached, (std::vector<int>{Qt::Key_5, Qt::Key_Return})) << "6 waits for the z move";
    EXPECT_EQ(QApplication::focusWidget(), section);
    second->release();
    ASSERT_TRUE(workspace.settle());
    QApplication::processEvents();
    EXPECT_EQ(reached, (std::vector<int>{Qt::Key_5, Qt::Key_Return, Qt::Key_6}));
    EXPECT_EQ(QApplication::focusWidget(), &zBox);
    EXPECT_TRUE(zBox.text().contains(QLatin1Char('6'))) << zBox.text().toStdString();
    for (const auto& onDisk : workspace.devicesOnDisk()) {
        if (onDisk.id == workspace.model().selection().selectedInstanceID()) {
            EXPECT_DOUBLE_EQ(onDisk.transform.position.z, 0.5);
        }
    }
}

// Nothing a reader meets in the device library is nameless or English in Chinese: its devices
// and its compositions.
TEST(WorkspaceDeviceViewsTest, EveryElementOfTheLibraryIsNamedInBothLanguages) {
    DevicesTestWorkspace workspace;
    WorkspaceDeviceLibraryPanel panel(workspace.model(), WorkspaceDeviceLibraryIntent::add);
    panel.resize(360, 540);
    panel.show();
    ASSERT_TRUE(waitUntil([&] {
        return !workspace.model().resources().empty() && !workspace.model().isLoadingCatalog();
    }));
    const auto expectNamed = [&](const char* state) {
        SCOPED_TRACE(state);
        for (const std::string& fault : mirel::testing::accessibleNameFaults(panel, 10))
            ADD_FAILURE() << fault;
    };
    expectNamed("devices");
    panel.setCategory(WorkspaceDeviceLibraryCategory::composition);
    ASSERT_TRUE(waitUntil([&] { return !workspace.model().isLoadingCatalog(); }));
    expectNamed("compositions");
}

}  // namespace
}  // namespace mirel::workspace::testing
