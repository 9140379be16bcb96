/*
 * Exercises trimming of a video shown on the phone's screen, from request to stored range. The
 * fixture imports a two-second movie first, and requests then name that movie's asset ID together
 * with the project's current revision. A trim is either fitted and stored in one call, or fitted
 * beforehand and passed to execute along with the request. Refusals are mostly checked by
 * comparing the document's bytes before and after, which would reveal even a small write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Mirel/Repository/MediaImport/InspectSceneDeviceScreenVideoUseCase.h"
#include "Mirel/Repository/MediaImport/UpdateSceneDeviceScreenVideoTrimUseCase.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Repository/MediaTestFiles.h"
#include "SceneEditing/ScreenMediaTestSupport.h"

namespace mirel::editing::testing {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using repository::InspectSceneDeviceScreenVideoUseCase;
using repository::UpdateSceneDeviceScreenVideoTrimUseCase;
using Code = scene::ProjectOperationFailure::Code;
using Range = scene::SceneVideoTrimRange;

class ScreenVideoTrimTest : public ScreenMediaTestProject {
protected:
    // The base constructor has already created the project and importer, so importing here is
    // possible. Two seconds at 10 frames per second makes 20 frames.
    ScreenVideoTrimTest() { imported = importMovie("two-seconds.mp4", 2.0); }

    // The asset ID is that of the fixture's import even after the screen changes, while the
    // revision is current. A request built after a replacement is therefore stale because of its
    // video, not its revision.
    scene::UpdateSceneDeviceScreenVideoTrimRequest trimRequest(const std::string& requestID,
                                                               std::optional<Range> trim) const {
        scene::UpdateSceneDeviceScreenVideoTrimRequest request;
        request.projectID = kProjectID;
        request.expectedRevision = project->revision();
        request.requestID = requestID;
        request.instanceID = "a";
        request.expectedDeviceID = "mirel.phone";
        request.screenSlotID = kScreenSlot;
        request.expectedMediaAssetID = assetID();
        request.trim = trim;
        return request;
    }
    std::string assetID() const { return imported.target.presentation.media->reference.assetID; }
    // The duration the inspector reports for the imported copy.
    double sourceDuration() const {
        // Looks the asset up in the document on disk and measures the package's copy. Tests near
        // the limit thus use the duration the inspector reports, which need not be exactly 2.0.
        const auto record =
            scene::SceneBackgroundAssetProjection::record(assetID(), project->documentOnDisk());
        return *inspector
                    .inspectSceneDeviceScreenMedia(project->package() / record->relativePath,
                                                   scene::SceneBackgroundMediaKind::video, {})
                    .durationSeconds;
    }
    // Builds a new use case for each call, so a replayed result cannot come from state kept in the
    // object; it has to come from the project.
    UpdateSceneDeviceScreenVideoTrimUseCase trim() {
        return UpdateSceneDeviceScreenVideoTrimUseCase{project->repository(), project->repository(),
                                                       inspector};
    }

    scene::ImportSceneDeviceScreenMediaResult imported;
};

TEST_F(ScreenVideoTrimTest, StoresTheRoundedRangeAndRemovesItAgain) {
    // The start of 0.5004 is stored as 0.5, while 1.2 stays as it is. The result and the document
    // must agree on the rounded range.
    const auto request = trimRequest("trim-1", Range{0.5004, 1.2});
    const auto result = trim().execute(request, {});
    const Range expected{0.5, 1.2};
    EXPECT_EQ(result.trim, expected);
    EXPECT_EQ(result.mediaAssetID, assetID());
    EXPECT_EQ(result.mutation.changedDeviceIDs, std::vector<std::string>{"a"});
    EXPECT_EQ(screenOnDisk().videoTrim, expected);

    // The receipt holds the request as it came, so a retry with the same values replays.
    EXPECT_EQ(trim().execute(request, {}), result);
    // A replay returns the first result without adding a revision.
    EXPECT_EQ(project->revision(), result.mutation.revision);

    // A request without a range is valid and removes the stored trim.
    const auto cleared = trim().execute(trimRequest("trim-2", std::nullopt), {});
    EXPECT_FALSE(cleared.trim);
    EXPECT_FALSE(screenOnDisk().videoTrim);
}

TEST_F(ScreenVideoTrimTest, ClampsASmallExcessAndRefusesALargeOne) {
    const double duration = sourceDuration();
    // An end 0.0005 seconds past the source is accepted and brought back to about its duration.
    // The comparison allows 1/1200 of a second because the stored end may be rounded. An end a
    // full second past is refused, not clamped.
    const auto clamped = trim().execute(trimRequest("near", Range{0, duration + 0.0005}), {});
    ASSERT_TRUE(clamped.trim);
    EXPECT_NEAR(clamped.trim->sourceEndSeconds, duration, 1.0 / 1200);
    EXPECT_EQ(screenOnDisk().videoTrim, clamped.trim);

    const std::string before = project->documentBytes();
    EXPECT_EQ(failureOf([&] {
                  trim().execute(trimRequest("past", Range{0, duration + 1}), {});
              }).message,
              "The device screen video trim exceeds the source duration.");
    // Ends that round to less than one step apart fail before any file is read.
    CountingInspector counting{inspector};
    // Same repository, but with the counting wrapper as inspector, so the zero count below covers
    // this one request only.
    UpdateSceneDeviceScreenVideoTrimUseCase counted{project->repository(), project->repository(),
                                                    counting};
    EXPECT_EQ(failureOf([&] {
                  counted.execute(trimRequest("short", Range{1.0, 1.0004}), {});
              }).message,
              "The device screen video trim range is invalid.");
    EXPECT_EQ(counting.calls.load(), 0);
    EXPECT_EQ(project->documentBytes(), before);
}

// A range fitted beforehand on the project the caller holds is stored as fitted; one fitted to a
// record of the video that the project no longer holds is stale and writes nothing.
TEST_F(ScreenVideoTrimTest, ARangeFittedBeforehandHoldsOnlyForTheVideoRecordItWasFittedTo) {
    const auto request = trimRequest("fitted", Range{0.5004, 1.2});
    // Fitting returns the rounded range and the video record it was measured on. It gets the
    // document and package path as arguments.
    const auto fitted =
        trim().fit(request, project->documentOnDisk(), project->package().string(), {});
    ASSERT_FALSE(fitted.failure);
    const Range expected{0.5, 1.2};
    EXPECT_EQ(fitted.trim, expected);
    ASSERT_TRUE(fitted.video);

    auto elsewhere = fitted;
    // Only the hash in the copied fit is altered. The asset ID, range and revision still match, so
    // the refusal comes from comparing the video record.
    elsewhere.video->sha256 = "sha256:" + std::string(64, '0');
    const std::string before = project->documentBytes();
    EXPECT_EQ(failureOf([&] {
                  trim().execute(trimRequest("elsewhere", Range{0.5004, 1.2}), elsewhere, {});
              }),
              UpdateSceneDeviceScreenVideoTrimUseCase::staleTrimFailure());
    EXPECT_EQ(project->documentBytes(), before);

    // The earlier request is still usable, because the refused attempt changed neither the
    // document nor its revision.
    const auto result = trim().execute(request, fitted, {});
    EXPECT_EQ(result.trim, expected);
    EXPECT_EQ(screenOnDisk().videoTrim, expected);
}

TEST_F(ScreenVideoTrimTest, AChangedScreenIsStaleButARepeatedRequestStillReplays) {
    const auto request = trimRequest("trim-once", Range{0.2, 0.8});
    const auto first = trim().execute(request, {});
    // Replaces the video in the same slot and moves the revision on. The old request now has an
    // outdated revision and asset, yet it returns its first result, so the replay is decided
    // before those checks.
    importMovie("replacement.mp4", 1.0);
    EXPECT_EQ(trim().execute(request, {}), first);

    // The slot now shows another video: a new request for the old one is stale, with or without
    // a range.
    for (const auto& range : {std::optional<Range>(Range{0.2, 0.8}), std::optional<Range>()}) {
        const std::string before = project->documentBytes();
        // Both rounds can use the ID "stale", since a refused request leaves no receipt in the
        // unchanged document.
        EXPECT_EQ(failureOf([&] { trim().execute(trimRequest("stale", range), {}); }),
                  UpdateSceneDeviceScreenVideoTrimUseCase::staleTrimFailure());
        EXPECT_EQ(project->documentBytes(), before);
    }
}

TEST_F(ScreenVideoTrimTest, AnImageOnTheScreenIsStale) {
    const fs::path photo = sources() / "photo.png";
    media::writeBytes(photo, media::encodeImage(120, 80, "PNG"));
    const auto shown = importer().execute(
        importRequest(photo, scene::SceneBackgroundMediaKind::image, "photo"), {});
    auto request = trimRequest("image", Range{0, 0.5});
    // The expected asset is exactly the one on screen, so the ID matches and the refusal is due to
    // the asset being an image.
    request.expectedMediaAssetID = shown.target.presentation.media->reference.assetID;
    EXPECT_EQ(failureOf([&] { trim().execute(request, {}); }),
              UpdateSceneDeviceScreenVideoTrimUseCase::staleTrimFailure());
}

TEST_F(ScreenVideoTrimTest, ALinkPlantedInThePackageIsNotFollowed) {
    const auto record =
        scene::SceneBackgroundAssetProjection::record(assetID(), project->documentOnDisk());
    ASSERT_TRUE(record);
    const fs::path copy = project->package() / record->relativePath;
    const fs::path elsewhere = sources() / "elsewhere.mp4";
    // The movie is moved out and a link with its old name put in its place. Reading through the
    // link would give the same bytes, so a check of content alone would not notice; the failure
    // has to come from the link itself.
    fs::rename(copy, elsewhere);
    fs::create_symlink(elsewhere, copy);
    const std::string before = project->documentBytes();
    const auto failure = failureOf([&] {
        trim().execute(trimRequest("linked", Range{0, 0.5}), {});
    });
    EXPECT_EQ(failure.code, Code::resourceIntegrityFailed) << failure.message;
    EXPECT_EQ(project->documentBytes(), before);
}

TEST_F(ScreenVideoTrimTest, RequestChecksComeFirst) {
    // Each request has a single thing wrong with it: a negative revision, a malformed asset ID, or
    // a stop requested before the call. Each must give its own code, although the screen and range
    // are otherwise valid.
    auto request = trimRequest("checks", Range{0, 0.5});
    request.expectedRevision = -1;
    EXPECT_EQ(failureOf([&] { trim().execute(request, {}); }).code, Code::revisionConflict);
    request = trimRequest("checks", Range{0, 0.5});
    request.expectedMediaAssetID = "not an asset";
    EXPECT_EQ(failureOf([&] { trim().execute(request, {}); }).code, Code::invalidBackground);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_EQ(failureOf([&] {
                  trim().execute(trimRequest("cancelled", Range{0, 0.5}), stopped.get_token());
              }).code,
              Code::cancelled);
}

}  // namespace
}  // namespace mirel::editing::testing
