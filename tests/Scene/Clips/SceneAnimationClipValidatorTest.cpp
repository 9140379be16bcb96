/*
 * Checks the rules an animation clip must pass before it enters a document, and the checks that
 * run over clips already stored there. The tests build documents from a shared fixture and add
 * valid clips through the projections, whose upserting returns the changed document. Where stored
 * data has to be refused, the test appends raw JSON to the document instead, which bypasses
 * validation. Results are compared either as the returned canonical values or as the message, code
 * and retry flag of the domain failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ClipTestDocuments.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipTimeRange.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"

namespace mirel::scene {
namespace {

using namespace cliptest;
using Code = SceneDomainFailure::Code;
namespace ClipValidator = SceneAnimationClipValidator;

// One message covers the refused ranges in the time table below: too long, too short, negative,
// NaN and infinite.
constexpr const char* kIdentityOrTime =
    "The animation clip has an unsupported identity or time range.";

TEST(SceneAnimationClipValidator, SafeIdentifiers) {
    // The limit of 180 counts characters, not UTF-8 bytes: 179 letters plus "é" take 181 bytes and
    // pass, while 180 letters plus "é" are 181 characters and fail. A lone byte 0xff is not valid
    // UTF-8 and is refused.
    const std::pair<std::string, bool> cases[] = {
        {"clip-1.a_b", true},
        {"", false},
        {std::string(180, 'a'), true},
        {std::string(181, 'a'), false},
        {"a..b", false},
        {"a.b", true},
        {"a/b", false},
        {"a b", false},
        {"caméra", true},
        {"镜头一", true},
        {"a\tb", false},
        // Texts that leave ASCII part way are read in full.
        {"a.é.b", true},
        {"é..a", false},
        {"a..é", false},
        {"a!é", false},
        {"é!", false},
        {std::string(179, 'a') + "é", true},
        {std::string(180, 'a') + "é", false},
        {"a\xff", false},
    };
    for (const auto& [id, safe] : cases) {
        EXPECT_EQ(ClipValidator::isSafeIdentifier(id), safe) << id;
    }
}

TEST(SceneAnimationClipValidator, MinimumLengthFollowsFrameRate) {
    // The minimum is one frame, held between 1/240 s and 1 s. At 480 frames per second a frame
    // would be 1/480 s, so the result is 1/240. At 0.5 it would be 2 s, so the result is 1.
    const std::pair<double, double> cases[] = {
        {30, 1.0 / 30}, {240, 1.0 / 240}, {480, 1.0 / 240}, {1, 1}, {0.5, 1}};
    for (const auto& [rate, minimum] : cases) {
        EXPECT_EQ(SceneClipTimeRange::minimumLength(rate), minimum) << rate;
    }
}

TEST(SceneAnimationClipValidator, TimesSnapOntoLimitsOrFail) {
    // canonical holds the times after snapping; nullopt means the range must be refused.
    struct Case {
        double start, end;
        std::optional<std::pair<double, double>> canonical;
    };
    // An end 5e-7 past the limit of 10 snaps back to 10, but 2e-6 past is refused. From 2 to
    // 2.0333328 the clip is about 5e-7 short of one frame at 1/30 s, so its end moves out to 2 +
    // 1/30. When the end already sits on 10 it cannot move, so the start moves back to 10 - 1/30
    // instead. A clip of 0.03 s misses the minimum by far more than the tolerance and fails.
    const Case cases[] = {
        {0, 10.0000005, {{0, 10}}},
        {0, 10.000002, std::nullopt},
        {2, 2.0333328, {{2, 2 + 1.0 / 30}}},
        {9.9666672, 10, {{10 - 1.0 / 30, 10}}},
        {2, 2.03, std::nullopt},
        {-0.000001, 1, std::nullopt},
        {std::nan(""), 1, std::nullopt},
        {0, std::numeric_limits<double>::infinity(), std::nullopt},
    };
    const SceneDocument document = cliptest::document();
    for (const Case& testCase : cases) {
        const auto clip = cameraClip("c", testCase.start, testCase.end);
        if (testCase.canonical) {
            const auto result = ClipValidator::validatedForCreation(clip, document);
            // Compared without a tolerance, because stored clips must already hold the exact
            // snapped doubles to count as canonical.
            EXPECT_EQ(result.startTime, testCase.canonical->first) << testCase.start;
            EXPECT_EQ(result.endTime, testCase.canonical->second) << testCase.end;
        } else {
            const auto failure =
                domainFailure([&] { ClipValidator::validatedForCreation(clip, document); });
            EXPECT_EQ(failure.message, kIdentityOrTime) << testCase.start << " " << testCase.end;
            EXPECT_EQ(failure.code, Code::invalidAnimationClip);
            EXPECT_EQ(failure.suggestedAction, "Choose a supported animation range and try again.");
            EXPECT_TRUE(failure.retryable);
        }
    }
}

TEST(SceneAnimationClipValidator, RefusesBadNamesCamerasAndEndpoints) {
    SceneDocument twoCameras = cliptest::document();
    // Two cameras with the same id are reported as a missing target, although the id does match.
    twoCameras.cameras.push_back(twoCameras.cameras.front());
    SceneCameraAnimationClip wrongEndpoint = cameraClip("c", 0, 1);
    // The endpoint states carry a camera id of their own, which has to agree with the clip's
    // target.
    wrongEndpoint.startState.id = "other";
    SceneCameraAnimationClip badLabels = cameraClip("c", 0, 1);
    badLabels.endLabelsPosition.z = 201;
    struct Case {
        std::string name;
        SceneDocument document;
        SceneCameraAnimationClip clip;
        std::string message;
    };
    auto named = [](std::string name) {
        auto clip = cameraClip("c", 0, 1);
        clip.name = std::move(name);
        return clip;
    };
    // The bad values sit in otherwise valid clips, so one rule decides each row. A blank name, a
    // control character and 121 characters share one message.
    const Case cases[] = {
        {"space", cliptest::document(), named(" "), "The animation clip name is invalid."},
        {"tab", cliptest::document(), named("a\tb"), "The animation clip name is invalid."},
        {"long", cliptest::document(), named(std::string(121, 'n')),
         "The animation clip name is invalid."},
        {"cameras", twoCameras, cameraClip("c", 0, 1), "The target camera does not exist."},
        {"endpoint", cliptest::document(), wrongEndpoint,
         "The animation endpoints do not match the target camera."},
        {"labels", cliptest::document(), badLabels,
         "The directional-label keyframe position is unsupported."},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(domainFailure([&] {
                      ClipValidator::validatedForCreation(testCase.clip, testCase.document);
                  }).message,
                  testCase.message)
            << testCase.name;
    }
    // Surrounding spaces do not make a name invalid, and the camera clip keeps them as typed.
    // Device transform clips differ here: their validator trims the name.
    EXPECT_EQ(ClipValidator::validatedForCreation(named("  Pan  "), cliptest::document()).name,
              "  Pan  ");
}

TEST(SceneAnimationClipValidator, OverlapsAndIdentities) {
    SceneDocument document = cliptest::document();
    document = SceneCameraAnimationProjection::upserting(cameraClip("a", 0, 2), document);
    document =
        SceneDeviceTransformAnimationProjection::upserting(transformClip("t", 0, 2), document);

    // Ranges that only touch do not overlap: "a" ends at 2 and "b" may start at 2, while a start
    // of 1.999 is refused.
    EXPECT_NO_THROW(ClipValidator::validatedForCreation(cameraClip("b", 2, 4), document));
    const auto overlap = domainFailure(
        [&] { ClipValidator::validatedForCreation(cameraClip("b", 1.999, 4), document); });
    EXPECT_EQ(overlap.code, Code::animationClipOverlap);
    EXPECT_EQ(overlap.message, "Camera animation clips cannot overlap.");
    EXPECT_EQ(overlap.suggestedAction, "Move or resize the clip into an empty range.");
    // A replacement is not tested against its own stored range. The new 1 to 3 crosses the old 0
    // to 2 of the same clip and still passes.
    EXPECT_EQ(ClipValidator::validatedReplacement(cameraClip("a", 1, 3), document).startTime, 1);
    // Identities are shared by the clip kinds: "t" belongs to a transform clip, so a camera clip
    // cannot take it even in the free range 4 to 5.
    EXPECT_EQ(domainFailure([&] {
                  ClipValidator::validatedForCreation(cameraClip("t", 4, 5), document);
              }).message,
              "An animation clip already uses this identity.");

    // Trying again cannot bring back a missing clip, so this failure is not retryable, unlike a
    // bad time range.
    const auto missing =
        domainFailure([&] { ClipValidator::requireClip("zz", cameraID(), document); });
    EXPECT_EQ(missing.code, Code::animationClipNotFound);
    EXPECT_FALSE(missing.retryable);
    EXPECT_EQ(domainFailure([&] { ClipValidator::requireClip("a", "other", document); }).message,
              "The animation clip does not target the requested camera.");
    // Changing the target alone also leaves the endpoint states on the old camera. The expected
    // message shows that the comparison with the stored clip comes before the endpoint check.
    SceneCameraAnimationClip moved = cameraClip("a", 0, 2);
    moved.targetCameraID = "other";
    EXPECT_EQ(domainFailure([&] { ClipValidator::validatedReplacement(moved, document); }).message,
              "An animation clip cannot change its target camera.");

    // Appended directly, since creation would already refuse the reused identity. The range 6 to 7
    // is free, so the duplicate is what the document check reports.
    SceneDocument duplicate = document;
    duplicate.animationClips.emplace_back(cameraClip("t", 6, 7).toJSON());
    EXPECT_EQ(domainFailure([&] { ClipValidator::validateDocumentAnimations(duplicate); }).message,
              "Animation clip identities must be unique across all tracks.");
}

TEST(SceneAnimationClipValidator, LockedAndNonCanonicalDocumentsRefuseEdits) {
    // Either an entry in animationTracks or a clip of an unknown kind locks the document. The new
    // clip is valid in itself, yet it is refused because of what is stored beside it.
    SceneDocument tracks = cliptest::document();
    tracks.animationTracks.push_back(json(R"({"legacy": true})"));
    SceneDocument opaque = cliptest::document();
    opaque.animationClips.emplace_back(json(R"({"kind": "light", "schemaVersion": 1})"));
    for (const SceneDocument& locked : {tracks, opaque}) {
        EXPECT_EQ(domainFailure([&] {
                      ClipValidator::validatedForCreation(cameraClip("c", 0, 1), locked);
                  }).message,
                  "This project contains animation data Mirel cannot edit safely.");
    }
    // 10.0000005 would snap to 10 on creation. A stored clip gets no such allowance and must hold
    // the snapped value already.
    SceneDocument stale = cliptest::document();
    stale.animationClips.emplace_back(cameraClip("c", 9, 10.0000005).toJSON());
    EXPECT_EQ(domainFailure([&] { ClipValidator::validateDocumentAnimations(stale); }).message,
              "Persisted animation clip times are not canonical.");
}

TEST(SceneAnimationClipValidator, TimelineDurationMustContainEveryClip) {
    SceneDocument document = cliptest::document();
    document =
        SceneDeviceTransformAnimationProjection::upserting(transformClip("t", 0, 8), document);
    // The last clip ends at 8. A duration 5e-7 short of that is raised to 8, whereas 7.99 below is
    // too far off and fails.
    EXPECT_EQ(ClipValidator::validatedTimelineDuration(7.9999995, document), 8);
    EXPECT_EQ(ClipValidator::validatedTimelineDuration(20, document), 20);
    // 86400.5 and infinity would contain the clip but lie above the upper limit; they get the same
    // message as a duration that is too short.
    for (double duration :
         {7.99, 0.0, 86400.5, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_EQ(domainFailure([&] {
                      ClipValidator::validatedTimelineDuration(duration, document);
                  }).message,
                  "The timeline duration must contain every animation clip.")
            << duration;
    }
    // The upper limit itself is still accepted.
    EXPECT_EQ(ClipValidator::validatedTimelineDuration(86400, cliptest::document()), 86400);
}

}  // namespace
}  // namespace mirel::scene
