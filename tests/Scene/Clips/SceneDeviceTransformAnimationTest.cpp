/*
 * Follows device transform clips from validation through storage to the transform shown at a given
 * time. The validator returns a canonical clip, the projection stores it, and the evaluator gives
 * one transform per device, falling back to the stored transform when no clip applies. The
 * interpolation helpers are also called directly, to reach opposite signs, zero rotations and
 * progress beyond 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ClipTestDocuments.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformTimelineEvaluator.h"

namespace mirel::scene {
namespace {

using namespace cliptest;
namespace TransformValidator = SceneDeviceTransformAnimationClipValidator;
namespace TransformEvaluator = SceneDeviceTransformTimelineEvaluator;

// Takes the numbers as they are, without scaling to unit length, so the tests can pass rotations
// that are slightly or far from unit.
SceneDeviceQuaternion rotation(double x, double y, double z, double w) {
    SceneDeviceQuaternion quaternion;
    quaternion.x = x;
    quaternion.y = y;
    quaternion.z = z;
    quaternion.w = w;
    return quaternion;
}

// A clip authored with ordinary, not exactly unit rotations is stored canonical: validating the
// stored clip again changes no bit, so the document check passes and later edits are allowed.
TEST(SceneDeviceTransformAnimation, CanonicalClipValidatesToItselfAgain) {
    SceneDeviceTransformAnimationClip clip = transformClip("t", 0, 2);
    clip.name = "  Turn  ";
    clip.startTransform.rotation = rotation(0, 0.3826834, 0, 0.9238795);
    // The length of this rotation is about 0.79, so canonical form needs a real rescaling, while
    // the start rotation is off only by rounding.
    clip.endTransform.rotation = rotation(0.1, 0.7, -0.2, 0.3);
    SceneDocument document = cliptest::document();
    const auto first = TransformValidator::validatedForCreation(clip, document);
    // The name is trimmed here, unlike that of a camera clip.
    EXPECT_EQ(first.name, "Turn");
    const auto second = TransformValidator::validated(first, document, first.id);
    EXPECT_EQ(second, first);
    EXPECT_EQ(TransformValidator::validated(second, document, first.id), first);

    document = SceneDeviceTransformAnimationProjection::upserting(first, document);
    EXPECT_NO_THROW(SceneAnimationClipValidator::validateDocumentAnimations(document));
    // A new clip can be added only if the stored one is accepted as canonical, so this would fail
    // if "t" changed on a second validation.
    EXPECT_NO_THROW(TransformValidator::validatedForCreation(transformClip("u", 2, 3), document));

    // The same clip stored as authored, with its padded name and unscaled rotations, is refused by
    // the document check.
    SceneDocument untrimmed = cliptest::document();
    untrimmed.animationClips.emplace_back(clip.toJSON());
    EXPECT_EQ(domainFailure([&] {
                  SceneAnimationClipValidator::validateDocumentAnimations(untrimmed);
              }).message,
              "Persisted device transform animation is not canonical.");
}

TEST(SceneDeviceTransformAnimation, RefusesBadClipsWithTheirOwnFailures) {
    SceneDocument document = cliptest::document();
    document =
        SceneDeviceTransformAnimationProjection::upserting(transformClip("a", 0, 2), document);
    // The camera clip shares the time 0 to 1 with "a" without conflict, and its id is used below
    // to test uniqueness across clip kinds.
    document = SceneCameraAnimationProjection::upserting(cameraClip("cam", 0, 1), document);
    auto badScale = transformClip("b", 4, 5);
    badScale.endTransform.scale.x = 0;
    struct Case {
        SceneDeviceTransformAnimationClip clip;
        SceneDomainFailure::Code code;
        std::string message;
    };
    using Code = SceneDomainFailure::Code;
    // The second row also overlaps "a", so its message shows that the time range is checked before
    // overlap. The later rows use the free range 4 to 5. An empty message means that only the code
    // is compared.
    const Case cases[] = {
        {transformClip("b", 1, 3), Code::animationClipOverlap,
         "Device transform animation clips cannot overlap."},
        {transformClip("b", 0, 10.000002), Code::invalidAnimationClip,
         "The animation identity or time range is invalid."},
        {transformClip("b", 4, 5, "ghost"), Code::deviceNotFound,
         "The animation target device no longer exists."},
        {transformClip("cam", 4, 5), Code::invalidAnimationClip,
         "An animation clip already uses this identity."},
        {badScale, Code::invalidDeviceTransform, ""},
    };
    for (const Case& testCase : cases) {
        const auto failure = domainFailure(
            [&] { TransformValidator::validatedForCreation(testCase.clip, document); });
        EXPECT_EQ(failure.code, testCase.code) << testCase.message;
        if (!testCase.message.empty()) {
            EXPECT_EQ(failure.message, testCase.message);
        }
    }
    EXPECT_NO_THROW(TransformValidator::validatedForCreation(transformClip("b", 2, 4), document));
    // Overlap is judged per device, so the laptop may move during the same 0 to 2 as the phone.
    EXPECT_NO_THROW(
        TransformValidator::validatedForCreation(transformClip("b", 0, 2, "laptop"), document));
    EXPECT_EQ(
        domainFailure([&] { TransformValidator::requireClip("a", "laptop", document); }).message,
        "The animation clip does not target that device.");
    // The laptop exists and is free at that time, so the changed target is what gets refused.
    EXPECT_EQ(domainFailure([&] {
                  TransformValidator::validatedReplacement(transformClip("a", 0, 2, "laptop"),
                                                           document);
              }).message,
              "An animation clip cannot change its target device.");
    EXPECT_EQ(
        domainFailure([&] { TransformValidator::requireClip("zz", "phone", document); }).message,
        "The device transform animation clip no longer exists.");
}

// The reference points into result. When a temporary vector is passed, it may be used only within
// the same full expression, as the calls below do.
const SceneDeviceTransform& transformOf(const std::vector<SceneDeviceTransformEvaluation>& result,
                                        const std::string& id) {
    for (const auto& evaluation : result) {
        if (evaluation.targetInstanceID == id) {
            return evaluation.transform;
        }
    }
    // Static, so the returned reference stays valid after a miss. ADD_FAILURE marks the test as
    // failed but lets it run on.
    static const SceneDeviceTransform none;
    ADD_FAILURE() << "no evaluation for " << id;
    return none;
}

TEST(SceneDeviceTransformAnimation, EvaluatesAtBoundaryTimes) {
    SceneDocument document = cliptest::document();
    auto first = transformClip("a", 1, 3);
    first.startTransform.position.x = 10;
    first.endTransform.position.x = 20;
    auto second = transformClip("b", 5, 7);
    second.startTransform.position.x = 30;
    second.endTransform.position.x = 40;
    document = SceneDeviceTransformAnimationProjection::upserting(first, document);
    document = SceneDeviceTransformAnimationProjection::upserting(second, document);
    // Inside a clip the position is linear: time 2 is half way from 1 to 3 and gives 15. In the
    // gap at 4 the first clip's end value 20 holds, and after 7 the second clip's 40 does. NaN and
    // infinity are treated like a time before the first clip, so infinity gives 10 and not 40.
    const std::pair<double, double> cases[] = {
        {0.5, 10},
        {1, 10},
        {2, 15},
        {3, 20},
        {4, 20},
        {6, 35},
        {7, 40},
        {100, 40},
        {-5, 10},
        {std::nan(""), 10},
        {std::numeric_limits<double>::infinity(), 10},
    };
    for (const auto& [time, x] : cases) {
        EXPECT_DOUBLE_EQ(
            transformOf(TransformEvaluator::evaluate(document, time), "phone").position.x, x)
            << time;
    }
    EXPECT_EQ(transformOf(TransformEvaluator::evaluate(document, 2), "laptop"),
              SceneDeviceInstance::workspaceDefault().transform);

    // A single entry in animationTracks switches evaluation off, so the phone shows its stored
    // transform although its clips are still in the document.
    document.animationTracks.push_back(json("{}"));
    EXPECT_EQ(transformOf(TransformEvaluator::evaluate(document, 2), "phone"),
              SceneDeviceInstance::workspaceDefault().transform);
}

TEST(SceneDeviceTransformAnimation, TimingCurvesAndRotationPaths) {
    SceneDocument document = cliptest::document();
    // Both clips move x from 0 to 2 but differ in when they switch. The jump shows the end value
    // right after the start, at 0.001, while the jump cut still holds the start value at 1.999.
    auto jump = transformClip("j", 0, 2);
    jump.timing = SceneMotionTiming::jump();
    auto cut = transformClip("c", 0, 2, "laptop");
    cut.timing = SceneMotionTiming::jumpCut();
    document = SceneDeviceTransformAnimationProjection::upserting(jump, document);
    document = SceneDeviceTransformAnimationProjection::upserting(cut, document);
    const auto early = TransformEvaluator::evaluate(document, 0.001);
    EXPECT_EQ(transformOf(early, "phone").position.x, 2);
    EXPECT_EQ(transformOf(early, "laptop").position.x, 0);
    EXPECT_EQ(transformOf(TransformEvaluator::evaluate(document, 1.999), "laptop").position.x, 0);

    // A quaternion and its negation describe the same rotation. Their dot product is -1, and
    // blending them half way without flipping one sign would cancel to zero, so the result must
    // stay at the shared rotation.
    const auto q = rotation(0, 0.6, 0, 0.8);
    const auto negated = rotation(0, -0.6, 0, -0.8);
    const auto halfway = TransformEvaluator::interpolatedQuaternion(q, negated, 0.5);
    EXPECT_NEAR(halfway.y, 0.6, 1e-12);
    EXPECT_NEAR(halfway.w, 0.8, 1e-12);
    // Zero quaternions have no direction to normalise, so the identity rotation is returned
    // instead.
    const auto identity =
        TransformEvaluator::interpolatedQuaternion(rotation(0, 0, 0, 0), rotation(0, 0, 0, 0), 0.3);
    EXPECT_EQ(identity.w, 1);

    // A quarter turn about y, extrapolated to p = 1.5, keeps turning along the same circle.
    const auto quarter = rotation(0, std::sin(M_PI / 4), 0, std::cos(M_PI / 4));
    const auto beyond =
        TransformEvaluator::interpolatedQuaternion(rotation(0, 0, 0, 1), quarter, 1.5);
    // A quarter turn has a half angle of 45 degrees. At 1.5 the half angle is 67.5 degrees, a turn
    // of 135 degrees, so y is about 0.924.
    EXPECT_NEAR(beyond.y, std::sin(1.5 * M_PI / 4), 1e-12);
    EXPECT_NEAR(beyond.w, std::cos(1.5 * M_PI / 4), 1e-12);

    SceneDeviceTransform from;
    from.scale.x = 0.0002;
    from.position.x = -99999;
    SceneDeviceTransform to;
    to.scale.x = 0.0001;
    to.position.x = -100000;
    // A progress of 2 overshoots: the scale would be 0.0002 - 2 * 0.0001 = 0 and the position
    // -99999 - 2 = -100001. Both are held at their limits, 0.0001 and -100000, so the result keeps
    // a usable scale.
    const auto clamped = TransformEvaluator::interpolated(from, to, 2);
    EXPECT_EQ(clamped.scale.x, 0.0001);
    EXPECT_EQ(clamped.position.x, -100000);
}

}  // namespace
}  // namespace mirel::scene
