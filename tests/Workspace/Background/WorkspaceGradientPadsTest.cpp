/*
 * Tests the gradient pads in two ways: alone, with a recorder counting their callbacks, and inside
 * the linear editor connected to a real background model. Points are in unit coordinates with y
 * growing downwards. Each adjustment or drag is expected to be bracketed by a begin and an end
 * callback, which the model turns into a single save.
 */
#include "Mirel/Workspace/Background/WorkspaceGradientPads.h"

#include <gtest/gtest.h>

#include <QTest>

#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Background/WorkspaceGradientControls.h"
#include "Workspace/Background/BackgroundTestWorkspace.h"

namespace mirel::workspace {
namespace {

using scene::SceneBackgroundPoint;
using testing::BackgroundTestWorkspace;

// The callbacks capture this, so a recorder must outlive its pad and must not be copied or moved
// in between; the tests declare it first.
struct Recorder {
    widgets::WorkspaceInspectorPointPad::Callbacks callbacks() {
        return {[this] { ++began; },
                [this](QPointF a, QPointF b) {
                    last = {a, b};
                },
                [this] { ++ended; }};
    }
    int began = 0;
    int ended = 0;
    std::pair<QPointF, QPointF> last;
};

TEST(WorkspaceGradientPadsTest, TheDirectionStepsInEighthsOfATurnAndWraps) {
    struct Case {
        SceneBackgroundPoint start, end;
        int step;
        const char* value;
        int expectedIndex;
    };
    // Angles grow clockwise because y points down: (0.5, 0) to (0.5, 1) is 90°, index 2, and one
    // step gives 3. From 315°, index 7, a step wraps to 0. The last case lies between directions:
    // atan(0.1 / 0.7) is about 8°, nearest to index 0, so a step gives 1.
    const std::vector<Case> cases{
        {{0.5, 0}, {0.5, 1}, 1, "90\u00B0", 3},
        {{0, 1}, {1, 0}, 1, "315\u00B0", 0},     // wraps forward
        {{0, 0.5}, {1, 0.5}, -1, "0\u00B0", 7},  // wraps backward
        {{0.2, 0.2}, {0.9, 0.3}, 1, "8\u00B0", 1},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        WorkspaceGradientDirectionControl pad(recorder.callbacks());
        pad.setGradient(c.start, c.end, {1, 0, 0, 1}, {0, 0, 1, 1});
        EXPECT_EQ(pad.accessibleValueText(), QString::fromUtf8(c.value));
        pad.accessibleAdjust(c.step);
        const auto& [start, end] =
            WorkspaceGradientDirectionControl::kAccessibleDirections[c.expectedIndex];
        EXPECT_EQ(recorder.last, std::make_pair(QPointF(start.x, start.y), QPointF(end.x, end.y)))
            << c.value;
        EXPECT_EQ(recorder.began, 1);
        EXPECT_EQ(recorder.ended, 2);  // closes any open interaction, then ends its own
    }
}

TEST(WorkspaceGradientPadsTest, TheRadiusStepsAlongItsLineWithinLimits) {
    Recorder recorder;
    WorkspaceRadialGeometryControl pad(recorder.callbacks());
    pad.setGradient({0.5, 0.5}, {0.5, 0.8}, {1, 1, 1, 1}, {0, 0, 0, 1});
    EXPECT_EQ(pad.accessibleValueText(), QString::fromUtf8("0.5, 0.5 \u2192 0.5, 0.8"));
    // The radius is 0.3 straight down, and one step adds 0.05 along that line: 0.8 becomes 0.85
    // while the centre stays.
    pad.accessibleAdjust(1);
    EXPECT_EQ(recorder.last.first, QPointF(0.5, 0.5));
    EXPECT_NEAR(recorder.last.second.y(), 0.85, 1e-9);
    // A centre on its radius point grows straight down; a radius already at the edge stays.
    pad.setGradient({0.5, 0.5}, {0.5, 0.5}, {1, 1, 1, 1}, {0, 0, 0, 1});
    // With both points equal there is no line to follow, so even a downward step yields a radius
    // of 0.05, from 0.5 to 0.55.
    pad.accessibleAdjust(-1);
    EXPECT_NEAR(recorder.last.second.y(), 0.55, 1e-9);
    pad.setGradient({0.5, 0.5}, {0.5, 1}, {1, 1, 1, 1}, {0, 0, 0, 1});
    // At the edge the pad must not even begin an interaction, so the count is compared with its
    // value before the step.
    const int calls = recorder.began;
    pad.accessibleAdjust(1);
    EXPECT_EQ(recorder.began, calls);
}

// A drag on the pads of the gradient editors previews many points and saves once at its end.
TEST(WorkspaceGradientPadsTest, DraggingAPadSavesOnceWhenLetGo) {
    BackgroundTestWorkspace workspace;
    auto& model = workspace.background();
    ASSERT_TRUE(workspace.settle());
    model.setMode(scene::SceneBackgroundMode::linear);
    ASSERT_TRUE(workspace.settle());
    // Read after the mode change has been saved, so the drag alone accounts for the one revision
    // expected below.
    const std::int64_t revision = workspace.revisionOnDisk();

    WorkspaceLinearBackgroundControls controls(
        model.settings().linear,
        {[&] { model.beginInteraction(); },
         [&](const scene::SceneLinearBackgroundSettings& linear) { model.previewLinear(linear); },
         [&] { model.commitInteraction(); }});
    // Previews come back to the editor through this connection, so the pad moves with the model.
    // Using the controls as context ends the connection when they are destroyed.
    QObject::connect(&model, &WorkspaceBackgroundModel::changed, &controls,
                     [&] { controls.setSettings(model.settings().linear); });
    controls.show();
    auto* pad = controls.findChild<WorkspaceGradientDirectionControl*>();
    ASSERT_NE(pad, nullptr);
    ASSERT_EQ(pad->size(), QSize(72, 72));

    // The press must land on the end point's handle, so its unit position is converted to pixels
    // first.
    const QPoint end = pad->displayPoint(pad->secondPoint()).toPoint();
    QTest::mousePress(pad, Qt::LeftButton, {}, end);
    // The pointer climbs in steps of 6 pixels, each a preview, and the release at y = 10 makes the
    // only save.
    for (int y = end.y(); y > 10; y -= 6)
        QTest::mouseMove(pad, QPoint(end.x(), y));
    EXPECT_FALSE(model.isSavingBackground());
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(end.x(), 10));
    ASSERT_TRUE(workspace.settle());
    EXPECT_EQ(workspace.revisionOnDisk(), revision + 1);
    EXPECT_EQ(workspace.backgroundOnDisk().linear.endPoint, model.settings().linear.endPoint);
    EXPECT_EQ(workspace.backgroundOnDisk().linear.startPoint,
              (SceneBackgroundPoint{pad->firstPoint().x(), pad->firstPoint().y()}));
}

}  // namespace
}  // namespace mirel::workspace
