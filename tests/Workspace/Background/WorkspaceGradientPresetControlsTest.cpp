#include "Mirel/Workspace/Background/WorkspaceGradientPresetControls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QCoreApplication>

#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"

namespace mirel::workspace {
namespace {

using scene::SceneGradientPresetBackgroundSettings;
using scene::SceneGradientPresetID;
using testing::BackgroundTestWorkspace;

// Records the picker's calls in order as "began", "preview <id> <noise>", "ended", "cancelled".
struct PickerRecorder {
    WorkspaceGradientPresetControls::Callbacks callbacks() {
        return {[this] { calls.push_back("began"); },
                [this](const SceneGradientPresetBackgroundSettings& settings) {
                    calls.push_back("preview " + settings.presetID.rawValue +
                                    (settings.noiseEnabled ? " noise" : ""));
                },
                [this] { calls.push_back("ended"); }, [this] { calls.push_back("cancelled"); }};
    }
    std::vector<std::string> take() { return std::exchange(calls, {}); }
    std::vector<std::string> calls;
};

struct PickerFixture {
    PickerFixture()
        : catalog(workspace.background().gradientPresetCatalog()),
          first(catalog.definitions()[0].id),
          second(catalog.definitions()[1].id),
          third(catalog.definitions()[2].id),
          controls(SceneGradientPresetBackgroundSettings{first, false}, catalog,
                   recorder.callbacks()) {}

    QAbstractButton* card(const SceneGradientPresetID& id) const {
        return controls.findChild<QAbstractButton*>(QString::fromStdString(id.rawValue));
    }
    // Whether assistive technologies read the preset's card as the checked one.
    bool readsAsChecked(const SceneGradientPresetID& id) const {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(card(id));
        return accessible != nullptr && accessible->state().checkable &&
               accessible->state().checked;
    }
    // Lets the picker's pending restore run and the cards it dropped go.
    static void runPendingEvents() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    BackgroundTestWorkspace workspace;
    const WorkspaceGradientPresetCatalog& catalog;
    SceneGradientPresetID first, second, third;
    PickerRecorder recorder;
    WorkspaceGradientPresetControls controls;
};

// Moving from card to card previews each without restoring in between; leaving the grid restores
// the preset chosen before once. Meanwhile that preset keeps its selection for assistive
// technologies, and the cards stay the same widgets while the host shows the previews.
TEST(WorkspaceGradientPresetControlsTest, AHoverPreviewRunsAcrossCardsAndEndsWhenTheGridIsLeft) {
    PickerFixture f;
    ASSERT_TRUE(f.readsAsChecked(f.first));
    QAbstractButton* const secondCard = f.card(f.second);

    f.controls.hoverChanged(true, f.second);
    f.controls.setSettings({f.second, false});  // the host shows the hovered preset
    f.controls.hoverChanged(false, f.second);
    f.controls.hoverChanged(true, f.third);
    f.controls.setSettings({f.third, false});
    PickerFixture::runPendingEvents();
    EXPECT_EQ(f.recorder.take(),
              (std::vector<std::string>{"began", "preview " + f.second.rawValue, "began",
                                        "preview " + f.third.rawValue}));
    EXPECT_EQ(f.card(f.second), secondCard);
    EXPECT_TRUE(f.readsAsChecked(f.first));
    EXPECT_FALSE(f.readsAsChecked(f.third));
    EXPECT_EQ(f.controls.hoveredNameText(), WorkspaceGradientPresetControls::displayName(
                                                f.third, f.catalog.definitions()[2].displayName));

    // Leaving and coming back to the same card before the restore runs keeps the preview open.
    f.controls.hoverChanged(false, f.third);
    f.controls.hoverChanged(true, f.third);
    PickerFixture::runPendingEvents();
    EXPECT_EQ(f.recorder.take(),
              (std::vector<std::string>{"began", "preview " + f.third.rawValue}));

    f.controls.hoverChanged(false, f.third);
    PickerFixture::runPendingEvents();
    EXPECT_EQ(f.recorder.take(), std::vector<std::string>{"cancelled"});
    EXPECT_FALSE(f.controls.isPreviewOpen());
    EXPECT_EQ(f.controls.hoveredNameText(), QStringLiteral(" "));
}

TEST(WorkspaceGradientPresetControlsTest, AClickOrTheNoiseSwitchEndsAPreview) {
    PickerFixture f;
    // A click on the previewed card makes it the choice; leaving it afterwards restores nothing.
    f.controls.hoverChanged(true, f.second);
    f.card(f.second)->click();
    f.controls.setSettings({f.second, false});
    EXPECT_TRUE(f.readsAsChecked(f.second));
    EXPECT_FALSE(f.readsAsChecked(f.first));
    f.controls.hoverChanged(false, f.second);
    PickerFixture::runPendingEvents();
    EXPECT_EQ(f.recorder.take(),
              (std::vector<std::string>{"began", "preview " + f.second.rawValue, "began",
                                        "preview " + f.second.rawValue, "ended"}));

    // Noise during a preview applies to the preset chosen before, not to the hovered one.
    f.controls.hoverChanged(true, f.third);
    f.controls.setNoise(true);
    EXPECT_EQ(f.recorder.take(), (std::vector<std::string>{
                                     "began", "preview " + f.third.rawValue, "cancelled", "began",
                                     "preview " + f.second.rawValue + " noise", "ended"}));
}

TEST(WorkspaceGradientPresetControlsTest, SearchingOrHidingAbandonsAPreview) {
    PickerFixture f;
    f.controls.setQuery(QStringLiteral("  \n"));
    EXPECT_EQ(f.controls.filteredPresetIDs().size(), 180u);
    f.controls.setQuery(QStringLiteral("no preset is called this"));
    EXPECT_TRUE(f.controls.filteredPresetIDs().empty());
    PickerFixture::runPendingEvents();
    EXPECT_EQ(f.card(f.first), nullptr);

    f.controls.setQuery({});
    f.controls.hoverChanged(true, f.second);
    f.controls.setQuery(QStringLiteral("a"));
    EXPECT_FALSE(f.controls.isPreviewOpen());
    EXPECT_EQ(f.recorder.take(),
              (std::vector<std::string>{"began", "preview " + f.second.rawValue, "cancelled"}));

    f.controls.setQuery({});
    f.controls.show();
    f.controls.hoverChanged(true, f.second);
    f.controls.hide();
    EXPECT_EQ(f.recorder.take(),
              (std::vector<std::string>{"began", "preview " + f.second.rawValue, "cancelled"}));
}

}  // namespace
}  // namespace mirel::workspace
