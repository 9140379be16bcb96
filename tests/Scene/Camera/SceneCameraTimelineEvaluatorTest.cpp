/*
 * Evaluates small documents built in code at chosen times and checks the camera settings and
 * orientation that come back. Helpers make camera states and clips, then fold them into a document
 * that already holds the default camera, so the clips have a camera to target. The tests cover
 * times before, between, inside and after clips, easing that runs past its end value, and the two
 * ways of interpolating rotation. Linear timing is the default, which lets most expected values be
 * worked out as plain averages.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {
namespace {

using Settings = SceneCameraSettings;
namespace Evaluator = SceneCameraTimelineEvaluator;

// A state of the default camera with a distinguishing field of view and yaw.
Settings state(double fieldOfView, double yaw = 0) {
    Settings settings = Settings::workspaceDefault();
    settings.fieldOfViewDegrees = fieldOfView;
    settings.rig.orbitRotationDegrees.y = yaw;
    return settings;
}

// The clip targets the default camera, the same one documentWith installs, and the id doubles as
// the name.
SceneCameraAnimationClip clip(const std::string& id, double start, double end, const Settings& from,
                              const Settings& to,
                              SceneMotionTiming timing = SceneMotionTiming::linear()) {
    SceneCameraAnimationClip result;
    result.id = id;
    result.targetCameraID = Settings::workspaceDefault().id;
    result.name = id;
    result.startTime = start;
    result.endTime = end;
    result.startState = from;
    result.endState = to;
    result.motionPayload.timing = timing;
    return result;
}

SceneDocument documentWith(std::initializer_list<SceneCameraAnimationClip> clips) {
    SceneDocument document;
    document.canvas.duration = 10;
    // Each projection returns a new document instead of editing its argument, so the result has to
    // be assigned back at every step.
    document = SceneCameraProjection::applying(Settings::workspaceDefault(), document);
    for (const auto& each : clips) {
        document = SceneCameraAnimationProjection::upserting(each, document);
    }
    return document;
}

double fieldOfViewAt(const SceneDocument& document, double time) {
    return Evaluator::evaluate(document, time).settings.fieldOfViewDegrees;
}

TEST(SceneCameraTimelineEvaluatorTest, StaticCameraWithoutPlayableClips) {
    const SceneDocument empty = documentWith({});
    const SceneCameraEvaluation answer = Evaluator::evaluate(empty, 3);
    EXPECT_EQ(answer.settings, Settings::workspaceDefault());
    EXPECT_EQ(answer.orientation, SceneCameraOrientation::identity());

    // On its own this clip would give 40 at time 2, halfway from 20 to 60. With an entry in
    // animationTracks the clip no longer plays and the static camera's field of view is expected.
    SceneDocument locked = documentWith({clip("a", 0, 4, state(20), state(60))});
    locked.animationTracks.push_back(JSONObject{});
    EXPECT_EQ(fieldOfViewAt(locked, 2), Settings::workspaceDefault().fieldOfViewDegrees);
}

TEST(SceneCameraTimelineEvaluatorTest, HoldsStatesOutsideClipsAndInterpolatesInside) {
    const SceneDocument one = documentWith({clip("a", 2, 4, state(20), state(60))});
    struct Case {
        double time;
        double fieldOfView;
    };
    // Time 3 is halfway through the clip from 2 to 4, so 20 + 0.5 * 40 = 40. Finite times beyond
    // either end hold the nearer state, even at 1000, past the 10-second document. NaN and
    // positive infinity both fall back to the start state, so infinity does not act as a very late
    // time.
    const Case cases[] = {
        {1, 20},
        {2, 20},
        {3, 40},
        {4, 60},
        {9, 60},
        {-5, 20},
        {1000, 60},
        {std::numeric_limits<double>::quiet_NaN(), 20},
        {std::numeric_limits<double>::infinity(), 20},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.time);
        EXPECT_DOUBLE_EQ(fieldOfViewAt(one, testCase.time), testCase.fieldOfView);
    }
    const SceneDocument two = documentWith(
        {clip("a", 0, 1, state(20), state(30)), clip("b", 3, 5, state(40), state(50))});
    // Time 2 lies in the gap between the clips and holds the end of the earlier one, 30, with no
    // blend towards 40. Time 4 is halfway through the second clip: (40 + 50) / 2 = 45.
    EXPECT_EQ(fieldOfViewAt(two, 2), 30);
    EXPECT_EQ(fieldOfViewAt(two, 4), 45);
}

TEST(SceneCameraTimelineEvaluatorTest, FocusBlurSwitchFollowsTheCamera) {
    // Both clip states turn blur on while the document's camera stays the default one. The result
    // is off at the start, in the middle and after the end, so the flag in the clip states does
    // not reach the evaluated settings.
    Settings blurred = state(50);
    blurred.lensEffects.focusBlur.enabled = true;
    const SceneDocument document = documentWith({clip("a", 0, 4, blurred, blurred)});
    for (const double time : {0.0, 2.0, 6.0}) {
        EXPECT_FALSE(Evaluator::evaluate(document, time).settings.lensEffects.focusBlur.enabled);
    }
}

TEST(SceneCameraTimelineEvaluatorTest, OvershootingEasingStaysWithinLimits) {
    Settings from = state(100);
    Settings to = state(150);
    // Focus falls from 16 to 2.8 while the other two values rise, so overshoot is tested against a
    // lower limit as well as upper ones.
    from.lensEffects.focusBlur.focus = 16;
    to.lensEffects.focusBlur.focus = 2.8;
    to.imageAdjustments.saturation = 1;
    from.imageAdjustments.saturation = 0.2;
    const SceneDocument document = documentWith(
        {clip("a", 0, 4, from, to, timing(SceneCameraAnimationEasingPreset::outBack))});
    bool overshot = false;
    // Samples run from 0.1 to 3.9, strictly inside the clip. Reaching exactly 150 there shows that
    // the easing went past its end value and was held at the limit; without that check the bounds
    // would also pass for a curve that never overshoots.
    for (int step = 1; step < 40; ++step) {
        const Settings settings = Evaluator::evaluate(document, step / 10.0).settings;
        EXPECT_LE(settings.fieldOfViewDegrees, 150);
        EXPECT_GE(settings.lensEffects.focusBlur.focus, 2.8 - 1e-12);
        EXPECT_LE(settings.imageAdjustments.saturation, 1);
        overshot = overshot || settings.fieldOfViewDegrees == 150;
    }
    EXPECT_TRUE(overshot);
}

TEST(SceneCameraTimelineEvaluatorTest, RotationTakesTheShortArcUnlessEulerTurnsAreAuthored) {
    SceneCameraAnimationClip shortest = clip("a", 0, 4, state(40, 0), state(40, 270));
    // Copied before the payload is changed, so the first clip keeps the default rotation mode and
    // the two differ only in how they turn.
    SceneCameraAnimationClip turns = shortest;
    turns.motionPayload.schemaVersion = 2;
    turns.motionPayload.rotationInterpolation =
        SceneCameraRotationInterpolation::authoredEulerTurns;

    const SceneCameraEvaluation viaQuaternion = Evaluator::evaluate(documentWith({shortest}), 2);
    // From 0 to 270 degrees the short way is -90, so the midpoint is -45. The authored turn goes
    // the long way round and reaches 270 / 2 = 135.
    EXPECT_NEAR(viaQuaternion.settings.rig.orbitRotationDegrees.y, -45, 1e-9);
    const SceneCameraEvaluation viaEuler = Evaluator::evaluate(documentWith({turns}), 2);
    EXPECT_NEAR(viaEuler.settings.rig.orbitRotationDegrees.y, 135, 1e-9);
    const auto expected = SceneCameraOrientation::fromEulerDegrees({0, 135, 0});
    // A pure yaw has only y and w components in its quaternion, so these two are enough to
    // compare.
    EXPECT_NEAR(viaEuler.orientation.y, expected.y, 1e-12);
    EXPECT_NEAR(viaEuler.orientation.w, expected.w, 1e-12);
}

TEST(SceneCameraTimelineEvaluatorTest, SlerpEndpointsAndExtrapolation) {
    const auto a = SceneCameraOrientation::fromEulerDegrees({0, 0, 0});
    const auto b = SceneCameraOrientation::fromEulerDegrees({0, 90, 0});
    const auto half = Evaluator::slerp(a, b, 0.5);
    EXPECT_NEAR(half.eulerDegrees().y, 45, 1e-9);
    EXPECT_NEAR(Evaluator::slerp(a, b, 1).eulerDegrees().y, 90, 1e-6);
    // A factor below zero continues the arc backwards: half of 90 degrees in the other direction
    // is -45.
    EXPECT_NEAR(Evaluator::slerp(a, b, -0.5).eulerDegrees().y, -45, 1e-9);
    // A quaternion of all zeros has no direction to interpolate, and the expected answer is the
    // identity, not NaN.
    EXPECT_EQ(Evaluator::slerp({0, 0, 0, 0}, {0, 0, 0, 0}, 0.5),
              SceneCameraOrientation::identity());
}

}  // namespace
}  // namespace mirel::scene
