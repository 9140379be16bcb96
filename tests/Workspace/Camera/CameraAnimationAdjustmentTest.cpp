#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraAnimationAdjustmentControls.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresetDescription.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresetPicker.h"
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresets.h"
#include "Mirel/Workspace/Camera/Inspector/CameraSwitchRow.h"
#include "Workspace/Camera/CameraTestWorkspace.h"

namespace mirel::workspace {
namespace {

using Preset = scene::SceneCameraAnimationEasingPreset;
using testing::FakeCameraTimeline;

class CameraAnimationAdjustmentTest : public ::testing::Test {
protected:
    CameraAnimationAdjustmentTest() {
        timeline.clip = testing::cameraClip("clip_a", 1, 3);
        timeline.focused = "clip_a";
    }
    FakeCameraTimeline timeline;
};

TEST_F(CameraAnimationAdjustmentTest, DurationDragQueuesOnceAndHoldsItsPreviewUntilSaved) {
    FakeCameraTimeline empty;
    WorkspaceCameraAnimationAdjustmentControls none(&empty);
    EXPECT_TRUE(none.showsNoSelection());

    WorkspaceCameraAnimationAdjustmentControls controls(&timeline);
    EXPECT_FALSE(controls.showsNoSelection());
    EXPECT_DOUBLE_EQ(controls.durationSlider().value(), 2);
    EXPECT_EQ(controls.durationSlider().formattedValue(), QStringLiteral("2.0"));

    controls.durationEditingChanged(true);
    controls.durationWritten(2.8);
    controls.durationWritten(3.47);
    EXPECT_TRUE(timeline.timings.empty()) << "a drag moves only the slider";
    EXPECT_DOUBLE_EQ(controls.durationSlider().value(), 3.47);
    controls.durationEditingChanged(false);
    ASSERT_EQ(timeline.timings.size(), 1u);
    EXPECT_EQ(timeline.timings[0].duration, 3.47);
    EXPECT_FALSE(timeline.timings[0].easing);
    EXPECT_FALSE(timeline.timings[0].jumpCut);

    // The preview stays while the change is pending, then yields to the stored duration.
    timeline.pending = true;
    timeline.notify();
    EXPECT_DOUBLE_EQ(controls.durationSlider().value(), 3.47);
    EXPECT_FALSE(controls.gate().acceptsInput());
    timeline.clip->endTime = 4.47;
    timeline.pending = false;
    timeline.notify();
    EXPECT_FALSE(controls.durationPreview());
    EXPECT_DOUBLE_EQ(controls.durationSlider().value(), 3.47);

    // Releasing at the start value queues nothing; a focus change mid-drag drops the preview.
    controls.durationEditingChanged(true);
    controls.durationWritten(3.4700000001);
    controls.durationEditingChanged(false);
    EXPECT_EQ(timeline.timings.size(), 1u);
    controls.durationEditingChanged(true);
    controls.durationWritten(5);
    timeline.focused = "clip_b";
    timeline.notify();
    controls.durationEditingChanged(false);
    EXPECT_EQ(timeline.timings.size(), 1u);
}

// Typing in the seconds box is one timing edit of the timeline from its first key. Escape ends
// it with nothing saved (also once another writer's duration was adopted meanwhile: the value the
// person began from is not written back) and the box shows the project's duration; Return
// commits once; the controls closed under the typing end it unsaved.
TEST_F(CameraAnimationAdjustmentTest, TypedDurationIsOneEditAndEscapeSavesNothing) {
    auto controls = std::make_unique<WorkspaceCameraAnimationAdjustmentControls>(&timeline);
    controls->resize(320, 600);
    controls->show();
    controls->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(controls.get()));
    QLineEdit& box = controls->durationField().textBox();
    const auto type = [&](const QString& text) {
        box.setFocus(Qt::TabFocusReason);
        box.selectAll();
        QTest::keyClicks(&box, text);
    };

    type(QStringLiteral("5"));
    EXPECT_TRUE(timeline.editOpen);
    EXPECT_EQ(timeline.editsBegun, 1);
    EXPECT_TRUE(timeline.timings.empty());
    // Another writer's duration adopted while the person types.
    timeline.clip->endTime = 4;
    timeline.notify();
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_TRUE(timeline.timings.empty()) << "nothing saved";
    EXPECT_FALSE(timeline.editOpen);
    EXPECT_FALSE(controls->durationPreview());
    EXPECT_EQ(box.text(), QStringLiteral("3.0"));
    EXPECT_DOUBLE_EQ(controls->durationSlider().value(), 3);

    type(QStringLiteral("5"));
    EXPECT_EQ(timeline.editsBegun, 2);
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_EQ(timeline.timings.size(), 1u);
    EXPECT_EQ(timeline.timings[0].duration, 5);
    EXPECT_FALSE(timeline.editOpen);

    timeline.pending = false;
    timeline.notify();
    type(QStringLiteral("7"));
    EXPECT_TRUE(timeline.editOpen);
    controls.reset();
    EXPECT_FALSE(timeline.editOpen);
    EXPECT_EQ(timeline.timings.size(), 1u);
}

// A timing edit is saved onto the clip it began on, by its id, whichever clip is selected when it
// commits (another, by the person or by an adopted write that took the first clip away, or none):
// never onto the clip selected next, never dropped, and no timing edit is left open to hold the
// history back. Whether the first clip still exists is the timeline's to tell.
TEST_F(CameraAnimationAdjustmentTest, ATimingEditIsNeverSavedOntoTheClipSelectedNext) {
    enum class Gesture { typed, dragged };
    enum class Next { otherClip, noClip };
    for (const Gesture gesture : {Gesture::typed, Gesture::dragged}) {
        for (const Next next : {Next::otherClip, Next::noClip}) {
            SCOPED_TRACE(::testing::Message() << "gesture " << static_cast<int>(gesture)
                                              << ", next " << static_cast<int>(next));
            FakeCameraTimeline fake;
            fake.clip = testing::cameraClip("clip_a", 1, 3);
            fake.focused = "clip_a";
            WorkspaceCameraAnimationAdjustmentControls controls(&fake);
            controls.resize(320, 600);
            controls.show();
            controls.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&controls));
            QLineEdit& box = controls.durationField().textBox();
            if (gesture == Gesture::typed) {
                box.setFocus(Qt::TabFocusReason);
                box.selectAll();
                QTest::keyClicks(&box, QStringLiteral("5"));
            } else {
                controls.durationEditingChanged(true);
                controls.durationWritten(5);
            }
            ASSERT_TRUE(fake.editOpen);

            if (next == Next::otherClip) {
                fake.clip = testing::cameraClip("clip_b", 4, 5);
                fake.focused = "clip_b";
            } else {
                fake.clip.reset();
                fake.focused.reset();
            }
            fake.notify();
            if (gesture == Gesture::typed) {
                if (box.hasFocus())
                    QTest::keyClick(&box, Qt::Key_Return);
            } else {
                controls.durationWritten(6);
                controls.durationEditingChanged(false);
            }
            ASSERT_EQ(fake.timings.size(), 1u) << "the typed duration is saved, once";
            EXPECT_EQ(fake.timings[0].clipID, "clip_a") << "never onto the clip selected next";
            // The last value of the interaction: the typed one, or where the drag ended.
            EXPECT_EQ(fake.timings[0].duration, gesture == Gesture::typed ? 5 : 6);
            EXPECT_FALSE(fake.editOpen);
            EXPECT_FALSE(controls.durationPreview());
            if (next == Next::otherClip) {
                EXPECT_DOUBLE_EQ(controls.durationSlider().value(), 1);
                EXPECT_DOUBLE_EQ(controls.durationField().value(), 1);
            }
        }
    }
}

// Seconds typed and not confirmed while the person is in another window stay in the box; back in
// the window, Return saves them onto the clip they were typed for, and, where another clip was
// selected meanwhile (an adopted write), saves nothing rather than write them into that clip.
TEST_F(CameraAnimationAdjustmentTest, AKeptDurationIsNeverSavedOntoAnotherClip) {
    for (const bool selectionMoves : {false, true}) {
        SCOPED_TRACE(selectionMoves ? "another clip selected" : "the same clip");
        FakeCameraTimeline fake;
        fake.clip = testing::cameraClip("clip_a", 1, 3);
        fake.focused = "clip_a";
        WorkspaceCameraAnimationAdjustmentControls controls(&fake);
        controls.resize(320, 600);
        controls.show();
        controls.activateWindow();
        QApplication::setActiveWindow(&controls);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controls));
        QLineEdit& box = controls.durationField().textBox();
        box.setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("5"));

        QWidget other;
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        EXPECT_FALSE(fake.editOpen);
        if (selectionMoves) {
            fake.clip = testing::cameraClip("clip_b", 4, 6);
            fake.focused = "clip_b";
        }
        fake.notify();
        EXPECT_EQ(box.text(), QStringLiteral("5"));

        controls.activateWindow();
        QApplication::setActiveWindow(&controls);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controls));
        if (!box.hasFocus())
            box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        QTest::keyClick(&box, Qt::Key_Return);
        EXPECT_FALSE(fake.editOpen);
        if (selectionMoves) {
            EXPECT_TRUE(fake.timings.empty()) << "the seconds typed for one clip went into another";
            EXPECT_EQ(box.text(), QStringLiteral("2.0"));
        } else {
            ASSERT_EQ(fake.timings.size(), 1u);
            EXPECT_EQ(fake.timings[0].clipID, "clip_a");
            EXPECT_EQ(fake.timings[0].duration, 5);
        }
    }
}

// The jump cut switched or the easing picked while the seconds box is typed in names the clip it
// was made on and is made outside the box's timing edit: a duration already typed is committed
// first, once, onto the clip the edit began on, and the box keeps showing it while it is saved.
// An edit with nothing written yet stays open and commits its own value later.
TEST_F(CameraAnimationAdjustmentTest, ASwitchOrPickUnderTheTypingCommitsTheTypedValueFirst) {
    enum class Control { jumpCut, easing };
    for (const Control control : {Control::jumpCut, Control::easing}) {
        for (const bool typedFirst : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "control " << static_cast<int>(control)
                                              << ", typed first " << typedFirst);
            FakeCameraTimeline fake;
            fake.clip = testing::cameraClip("clip_a", 1, 3);
            fake.focused = "clip_a";
            WorkspaceCameraAnimationAdjustmentControls controls(&fake);
            controls.resize(320, 600);
            controls.show();
            controls.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&controls));
            QLineEdit& box = controls.durationField().textBox();
            if (typedFirst) {
                box.setFocus(Qt::TabFocusReason);
                box.selectAll();
                QTest::keyClicks(&box, QStringLiteral("5"));
            } else {
                // A drag of the slider pressed and not moved yet.
                controls.durationEditingChanged(true);
            }
            ASSERT_TRUE(fake.editOpen);

            if (control == Control::jumpCut)
                controls.jumpCutRow().toggle().click();
            else
                controls.picker().buttons()[29]->click();
            std::size_t next = 0;
            if (typedFirst) {
                ASSERT_GE(fake.timings.size(), 1u);
                EXPECT_TRUE(fake.timings[0].commitsEdit) << "the typed value committed first";
                EXPECT_EQ(fake.timings[0].clipID, "clip_a");
                EXPECT_EQ(fake.timings[0].duration, 5);
                next = 1;
            }
            ASSERT_EQ(fake.timings.size(), next + 1) << "nothing sent twice";
            const FakeCameraTimeline::Timing& made = fake.timings[next];
            EXPECT_FALSE(made.commitsEdit) << "made outside the box's edit";
            EXPECT_EQ(made.clipID, "clip_a") << "names the clip it was made on";
            EXPECT_FALSE(made.duration);
            if (control == Control::jumpCut) {
                EXPECT_TRUE(made.jumpCut.has_value());
            } else {
                EXPECT_EQ(made.easing, Preset::inOutBack);
            }
            EXPECT_DOUBLE_EQ(controls.durationField().value(), typedFirst ? 5 : 2);
            if (typedFirst) {
                EXPECT_FALSE(box.hasFocus());
                EXPECT_FALSE(fake.editOpen);
                continue;
            }
            EXPECT_TRUE(fake.editOpen) << "neither taken nor ended";
            controls.durationWritten(2.5);
            controls.durationEditingChanged(false);
            ASSERT_EQ(fake.timings.size(), 2u);
            EXPECT_TRUE(fake.timings[1].commitsEdit);
            EXPECT_EQ(fake.timings[1].clipID, "clip_a");
            EXPECT_EQ(fake.timings[1].duration, 2.5);
            EXPECT_FALSE(fake.editOpen);
        }
    }
}

// A timing edit still open on one clip when a new one begins on another (the selection moved on
// under a drag, and the seconds box is typed in next) is committed onto its own clip, not lost;
// the new edit is saved onto the clip it began on.
TEST_F(CameraAnimationAdjustmentTest, AnEditOpenOnAnotherClipIsCommittedWhenANewOneBegins) {
    WorkspaceCameraAnimationAdjustmentControls controls(&timeline);
    {
        controls.durationEditingChanged(true);
        controls.durationWritten(2.5);
        timeline.clip = testing::cameraClip("clip_b", 4, 5);
        timeline.focused = "clip_b";
        timeline.notify();
        controls.durationEditingChanged(true);
        ASSERT_EQ(timeline.timings.size(), 1u) << "the first edit's value is committed";
        EXPECT_EQ(timeline.timings[0].clipID, "clip_a");
        EXPECT_EQ(timeline.timings[0].duration, 2.5);
        EXPECT_TRUE(timeline.editOpen) << "the new edit is open";
        controls.durationWritten(2);
        controls.durationEditingChanged(false);
        ASSERT_EQ(timeline.timings.size(), 2u);
        EXPECT_EQ(timeline.timings[1].clipID, "clip_b");
        EXPECT_EQ(timeline.timings[1].duration, 2);
        EXPECT_FALSE(timeline.editOpen);
    }
}

TEST_F(CameraAnimationAdjustmentTest, ResetTargetsOneSecondWithinTheAllowedRange) {
    EXPECT_DOUBLE_EQ(WorkspaceCameraAnimationAdjustmentControls::resetTarget({0.1, 0.6}), 0.6);
    EXPECT_DOUBLE_EQ(WorkspaceCameraAnimationAdjustmentControls::resetTarget({0.1, 10}), 1);
    timeline.range = {0.1, 0.6};
    WorkspaceCameraAnimationAdjustmentControls controls(&timeline);
    controls.resetDuration();
    ASSERT_EQ(timeline.timings.size(), 1u);
    EXPECT_EQ(timeline.timings[0].duration, 0.6);

    // The jump cut follows the authored timings when the clip states none.
    timeline.clip->motionPayload.timing = scene::SceneMotionTiming::jumpCut();
    timeline.notify();
    EXPECT_TRUE(controls.jumpCutRow().isOn());
    controls.jumpCutRow().toggle().click();
    ASSERT_EQ(timeline.timings.size(), 2u);
    EXPECT_EQ(timeline.timings[1].jumpCut, false);

    // Unsupported data draws the controls disabled.
    timeline.unsupported = true;
    timeline.notify();
    EXPECT_FALSE(controls.gate().content()->isEnabled());
}

TEST_F(CameraAnimationAdjustmentTest, EasingPickerReportsClicksAndTheCardExplainsThePreset) {
    WorkspaceCameraAnimationAdjustmentControls controls(&timeline);
    EXPECT_EQ(controls.picker().selectedPreset(), Preset::easeOut);
    EXPECT_EQ(controls.picker().buttons().size(), 30u);
    controls.picker().buttons()[29]->click();
    ASSERT_EQ(timeline.timings.size(), 1u);
    EXPECT_EQ(timeline.timings[0].easing, Preset::inOutBack);
    EXPECT_EQ(controls.picker().selectedPreset(), Preset::easeOut) << "selection follows the clip";
    controls.picker().buttons()[4]->click();
    EXPECT_EQ(timeline.timings.size(), 2u) << "the selected preset reports again";

    timeline.clip->applyEasingPreset(Preset::inOutBack);
    timeline.notify();
    WorkspaceCameraEasingPresetDescription& card = controls.description();
    EXPECT_EQ(card.nameText(), widgets::localized("workspace.camera.easingPreset.inOutBack"));
    EXPECT_EQ(card.descriptionText(),
              widgets::localized("workspace.camera.easingPreset.description.inOut"));
    EXPECT_EQ(card.familyText(), widgets::localized("workspace.camera.easingPreset.family.back"));

    timeline.clip->motionPayload.easingPreset.reset();
    timeline.clip->motionPayload.timing = scene::SceneMotionTiming::cubicBezier(0.1, 0.2, 0.3, 0.4);
    timeline.notify();
    EXPECT_FALSE(controls.picker().selectedPreset());
    EXPECT_TRUE(card.showsCustomSymbol());
    EXPECT_EQ(card.familyText(), QString());
}

// A shown card cross-fades to another preset; reduced motion changes it at once.
TEST(WorkspaceCameraEasingPresetDescriptionTest, AnotherPresetFadesTheOldCardOut) {
    widgets::Motion::setReducedOverride(false);
    WorkspaceCameraEasingPresetDescription card;
    card.setPreset(Preset::easeOut);
    card.resize(280, 90);
    card.show();
    card.setPreset(Preset::inOutBack);
    EXPECT_TRUE(card.isReplacing());
    EXPECT_EQ(card.nameText(), widgets::localized("workspace.camera.easingPreset.inOutBack"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !card.isReplacing(); }, 5000));
    card.setPreset(Preset::inOutBack);
    EXPECT_FALSE(card.isReplacing()) << "the same preset keeps the card";
    widgets::Motion::setReducedOverride(true);
    card.setPreset(Preset::linear);
    EXPECT_FALSE(card.isReplacing());
    widgets::Motion::setReducedOverride(std::nullopt);
}

TEST(WorkspaceCameraEasingPresetsTest, IconCurvesShowJumpsLinesAndOvershoot) {
    namespace E = WorkspaceCameraEasingPresets;
    const QSizeF size(24, 16);
    const auto jump = E::iconPoints(Preset::jump, size);
    ASSERT_EQ(jump.size(), 25u);
    EXPECT_DOUBLE_EQ(jump[0].y(), 16 * (1 - 0.2 / 1.4));
    EXPECT_DOUBLE_EQ(jump[1].y(), 16 * (1 - 1.2 / 1.4));
    const auto linear = E::iconPoints(Preset::linear, size);
    EXPECT_DOUBLE_EQ(linear.front().y(), 16 * 6.0 / 7);
    EXPECT_DOUBLE_EQ(linear.back().y(), 16 * 1.0 / 7);
    EXPECT_EQ(E::iconPoints(Preset::defaultCurve, size), E::iconPoints(Preset::easeInOut, size));
    const auto back = E::iconPoints(Preset::inOutBack, size);
    double lowest = 0;
    double highest = 16;
    for (QPointF point : back) {
        lowest = std::max(lowest, point.y());
        highest = std::min(highest, point.y());
    }
    EXPECT_GT(lowest, back.front().y()) << "dips below its start";
    EXPECT_LT(highest, back.back().y()) << "rises above its end";
    EXPECT_EQ(E::displayNameKey(std::nullopt), "workspace.camera.easingPreset.custom");
    EXPECT_FALSE(E::familyDescriptionKey(Preset::easeIn));
    EXPECT_EQ(E::familyDescriptionKey(Preset::outQuint),
              "workspace.camera.easingPreset.family.quint");
}

}  // namespace
}  // namespace mirel::workspace
