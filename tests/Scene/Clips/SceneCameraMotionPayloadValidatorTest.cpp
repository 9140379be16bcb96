/*
 * Checks the motion payload of a camera clip: which fields a schema version accepts, how keyframe
 * times are bounded and ordered, and whether the last keyframe lands on the clip's end. The tests
 * start from a valid clip, change one property and compare the failure message, with an empty
 * string standing for success. Failures raised by the camera, label and timing rules for single
 * keyframes are caught directly, because they need not share the code and suggested action that
 * the message helper expects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ClipTestDocuments.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraMotionPayloadValidator.h"

namespace mirel::scene {
namespace {

using namespace cliptest;
namespace PayloadValidator = SceneCameraMotionPayloadValidator;

// Also the answer to an unsupported keyframe count and to a missing rotation interpolation.
constexpr const char* kSchema = "The animation motion schema is unsupported.";
// Also reported when a keyframe's settings name another camera, not just for bad times.
constexpr const char* kRange = "The camera motion keyframe range is invalid.";
// Covers the last keyframe's time, camera settings and label position alike.
constexpr const char* kFinal = "The final camera motion keyframe must match the clip endpoint.";
constexpr const char* kEasing = "The named camera easing does not match its motion curve.";

// A schema 3 clip with keyframes at the given times: the last keyframe holds the end state and end
// label position, the others an intermediate pose.
SceneCameraAnimationClip keyframedClip(const std::vector<double>& times) {
    SceneCameraAnimationClip clip = cameraClip("clip", 0, 2);
    // z stays unset here, so a row below can make the last keyframe differ just by giving it a z.
    clip.endLabelsPosition = {0.25, -0.5, std::nullopt};
    clip.motionPayload.schemaVersion = 3;
    // Schema 3 is refused without a rotation interpolation, so the base clip has to set one.
    clip.motionPayload.rotationInterpolation = SceneCameraRotationInterpolation::shortestQuaternion;
    std::vector<SceneCameraMotionKeyframe> keyframes;
    for (std::size_t index = 0; index < times.size(); ++index) {
        // The final keyframe has to repeat the clip's end, while the earlier ones may hold other
        // supported values.
        const bool last = index + 1 == times.size();
        SceneCameraMotionKeyframe keyframe;
        keyframe.relativeTime = times[index];
        keyframe.settings = last ? clip.endState : cameraState(50);
        keyframe.labelsPosition = last ? clip.endLabelsPosition : SceneDirectionalLabelPosition{};
        keyframe.timing = SceneMotionTiming::linear();
        keyframes.push_back(keyframe);
    }
    clip.motionPayload.keyframes = std::move(keyframes);
    return clip;
}

// The failure message, or "" when the clip passes.
std::string validationMessage(const SceneCameraAnimationClip& clip) {
    // Other exception types are not caught and fail the running test, so an empty string really
    // means that validate returned normally.
    try {
        PayloadValidator::validate(clip);
    } catch (const SceneDomainFailure& failure) {
        // These properties are checked here for each refused clip that passes through the helper.
        // EXPECT does not stop the function, so the message is still returned and compared when
        // one of them is wrong.
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidAnimationClip);
        EXPECT_TRUE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_EQ(failure.suggestedAction, "Choose supported animation motion values.");
        return failure.message;
    }
    return "";
}

TEST(SceneCameraMotionPayloadValidator, KeyframeTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        std::vector<double> times;
        // Runs on the finished clip just before validation, so it can break what keyframedClip set
        // up correctly.
        std::function<void(SceneCameraAnimationClip&)> change;
        std::string expected;
    };
    const auto none = [](SceneCameraAnimationClip&) {};
    // Times have a tolerance of 1e-6. The first must lie above it, so 1e-6 itself is refused, and
    // neighbours must be further apart than it, so 0.5 and 0.5000005 fail. The last may be
    // 1.0000005 or 0.9999995. Beyond the upper bound it is a range failure, as with 1.000002,
    // while 0.9 is in range but does not reach the end and gets the final-keyframe message.
    const Case cases[] = {
        {"three keyframes", {0.25, 0.5, 1}, none, ""},
        {"last a hair past 1", {0.5, 1.0000005}, none, ""},
        {"last within the tolerance below 1", {0.5, 0.9999995}, none, ""},
        {"last past the upper bound", {0.5, 1.000002}, none, kRange},
        {"first at 0", {0, 1}, none, kRange},
        {"first at the tolerance", {1e-6, 1}, none, kRange},
        {"two within the tolerance", {0.5, 0.5000005, 1}, none, kRange},
        {"out of order", {0.5, 0.25, 1}, none, kRange},
        {"not finite", {nan, 1}, none, kRange},
        {"last short of 1", {0.5, 0.9}, none, kFinal},
        {"65 keyframes",
         {},
         [](SceneCameraAnimationClip& clip) {
             // The 65 copies share the time 1 and so break the ordering rule as well. The schema
             // message shows that the count is checked before the times.
             clip.motionPayload.keyframes->resize(65, clip.motionPayload.keyframes->back());
         },
         kSchema},
        {"no keyframes",
         {},
         [](SceneCameraAnimationClip& clip) { clip.motionPayload.keyframes->clear(); },
         kSchema},
        {"schema 3 without interpolation",
         {0.5, 1},
         [](SceneCameraAnimationClip& clip) { clip.motionPayload.rotationInterpolation.reset(); },
         kSchema},
        {"keyframe on another camera",
         {0.5, 1},
         [](SceneCameraAnimationClip& clip) {
             clip.motionPayload.keyframes->front().settings.id = "other-camera";
         },
         kRange},
        {"last keyframe away from the end state",
         {0.5, 1},
         [](SceneCameraAnimationClip& clip) {
             // The time is still 1, so the camera settings alone decide this row.
             clip.motionPayload.keyframes->back().settings.fieldOfViewDegrees = 45;
         },
         kFinal},
        {"last keyframe away from the end label position",
         {0.5, 1},
         [](SceneCameraAnimationClip& clip) {
             clip.motionPayload.keyframes->back().labelsPosition.z = 3;
         },
         kFinal},
        {"easing matched within 1e-6",
         {0.5, 1},
         [](SceneCameraAnimationClip& clip) {
             // A named easing has to agree with the curve stored in the keyframes. A last control
             // value of 1.0000005 is 5e-7 from 1 and counts as equal; 0.99 in the next row is 0.01
             // away and does not.
             clip.motionPayload.easingPreset = SceneCameraAnimationEasingPreset::easeIn;
             for (auto& keyframe : *clip.motionPayload.keyframes)
                 keyframe.timing = SceneMotionTiming::cubicBezier(0.42, 0, 1, 1.0000005);
         },
         ""},
        {"easing off its curve",
         {0.5, 1},
         [](SceneCameraAnimationClip& clip) {
             clip.motionPayload.easingPreset = SceneCameraAnimationEasingPreset::easeIn;
             for (auto& keyframe : *clip.motionPayload.keyframes)
                 keyframe.timing = SceneMotionTiming::cubicBezier(0.42, 0, 1, 0.99);
         },
         kEasing},
    };
    for (const Case& testCase : cases) {
        // Empty times stand for a single keyframe at 1. The two rows about the count therefore
        // start from a valid clip and change its list afterwards.
        SceneCameraAnimationClip clip =
            keyframedClip(testCase.times.empty() ? std::vector<double>{1} : testCase.times);
        testCase.change(clip);
        EXPECT_EQ(validationMessage(clip), testCase.expected) << testCase.label;
    }
}

TEST(SceneCameraMotionPayloadValidator, KeyframeValuesPassTheirOwnValidators) {
    // A keyframe camera out of range fails with the camera's own failure, a label position out of
    // range and a broken timing with theirs.
    SceneCameraAnimationClip badCamera = keyframedClip({0.5, 1});
    badCamera.motionPayload.keyframes->front().settings.fieldOfViewDegrees = -5;
    // Caught directly because validationMessage expects the code invalidAnimationClip, and a bad
    // camera keeps its own code.
    EXPECT_EQ(domainFailure([&] { PayloadValidator::validate(badCamera); }).code,
              SceneDomainFailure::Code::invalidCamera);

    SceneCameraAnimationClip badLabels = keyframedClip({0.5, 1});
    badLabels.motionPayload.keyframes->front().labelsPosition.x = 1e9;
    EXPECT_EQ(domainFailure([&] { PayloadValidator::validate(badLabels); }).suggestedAction,
              "Choose supported label X, Y, and levitation values.");

    SceneCameraAnimationClip badTiming = keyframedClip({0.5, 1});
    badTiming.motionPayload.keyframes->front().timing =
        SceneMotionTiming::cubicBezier(std::numeric_limits<double>::infinity(), 0, 1, 1);
    const SceneDomainFailure timing = domainFailure([&] { PayloadValidator::validate(badTiming); });
    // Pins down only that the failure is neither of the payload's two keyframe messages; the
    // wording of the timing rule is left open.
    EXPECT_NE(timing.message, kRange);
    EXPECT_NE(timing.message, kFinal);
}

TEST(SceneCameraMotionPayloadValidator, SchemaShapes) {
    // One clip is changed step by step, so the order of these statements matters. Without
    // keyframes it passes as built, fails once a rotation interpolation is added, passes again
    // when the version becomes 2, and fails at 4 because that version is not supported.
    SceneCameraAnimationClip clip = cameraClip("clip", 0, 2);
    EXPECT_EQ(validationMessage(clip), "");
    clip.motionPayload.rotationInterpolation = SceneCameraRotationInterpolation::authoredEulerTurns;
    EXPECT_EQ(validationMessage(clip), kSchema);
    clip.motionPayload.schemaVersion = 2;
    EXPECT_EQ(validationMessage(clip), "");
    clip.motionPayload.schemaVersion = 4;
    EXPECT_EQ(validationMessage(clip), kSchema);
}

}  // namespace
}  // namespace mirel::scene
