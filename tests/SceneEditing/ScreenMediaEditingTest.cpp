/*
 * Runs the screen edits that act on media already placed on a device screen. The fixture's
 * constructor imports a movie, target() fills in the request fields these edits share, and the use
 * cases then work through the project's repository, after which the tests read the screen back
 * from disk. Requests carry the revision found when they are built, so each is built after the
 * edit before it has committed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/ScreenMedia/ClearSceneDeviceScreenMediaUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenVideoAudioVolumeUseCase.h"
#include "SceneEditing/ScreenMediaTestSupport.h"

namespace mirel::editing::testing {
namespace {

namespace fs = std::filesystem;
using Policy = scene::SceneDeviceScreenOrientationPolicy;
using Orientation = scene::SceneDeviceScreenOrientation;

// The screen edits that need media on the screen, run on an imported video.
class ScreenMediaEditingTest : public ScreenMediaTestProject {
protected:
    // The base fixture is constructed before this body runs, and gtest builds a new fixture for
    // each test, so a test that clears the media does not affect the others.
    ScreenMediaEditingTest() { imported = importMovie("clip.mp4", 1.0, true); }

    template <class Request>
    Request target(const std::string& requestID) const {
        Request request;
        request.projectID = kProjectID;
        request.expectedRevision = project->revision();
        request.requestID = requestID;
        request.instanceID = "a";
        request.expectedDeviceID = "mirel.phone";
        request.screenSlotID = kScreenSlot;
        return request;
    }
    // Reads the kept import result, not the project, so it still names the asset after the media
    // has been cleared from the screen. The import must have placed media, as the optional is
    // dereferenced unchecked.
    std::string assetID() const { return imported.target.presentation.media->reference.assetID; }

    scene::ImportSceneDeviceScreenMediaResult imported;
};

TEST_F(ScreenMediaEditingTest, OrientationContentModeAndVolumeKeepTheMedia) {
    scene::UpdateSceneDeviceScreenOrientationUseCase orient{project->repository()};
    auto orientation = target<scene::UpdateSceneDeviceScreenOrientationRequest>("orient");
    orientation.orientation = Policy::portrait;
    orient.execute(orientation, {});
    EXPECT_EQ(screenOnDisk().orientation, Orientation::portrait);
    EXPECT_EQ(screenOnDisk().orientationPolicy, Policy::portrait);
    // The picture's own answer stays recorded under a fixed policy.
    EXPECT_EQ(screenOnDisk().automaticOrientation, Orientation::landscape);

    scene::UpdateSceneDeviceScreenContentModeUseCase fill{project->repository()};
    auto mode = target<scene::UpdateSceneDeviceScreenContentModeRequest>("fit");
    mode.expectedMediaAssetID = assetID();
    mode.contentMode = scene::SceneBackgroundMediaContentMode::fit;
    fill.execute(mode, {});
    // Stops the test here if the edit dropped the media, since the next check dereferences it.
    ASSERT_TRUE(screenOnDisk().media);
    EXPECT_EQ(screenOnDisk().media->presentation.contentMode,
              scene::SceneBackgroundMediaContentMode::fit);

    scene::UpdateSceneDeviceScreenVideoAudioVolumeUseCase loudness{project->repository()};
    auto volume = target<scene::UpdateSceneDeviceScreenVideoAudioVolumeRequest>("quiet");
    volume.expectedMediaAssetID = assetID();
    // 0.25 has an exact binary form, so the value can be compared with plain equality after it has
    // been stored and read back.
    volume.volume = 0.25;
    EXPECT_EQ(loudness.execute(volume, {}).volume, 0.25);
    EXPECT_EQ(screenOnDisk().videoAudioVolume, 0.25);
    EXPECT_EQ(screenOnDisk().media->reference.assetID, assetID());
}

TEST_F(ScreenMediaEditingTest, ClearingRemovesTheMediaAndItsFile) {
    const auto record =
        scene::SceneBackgroundAssetProjection::record(assetID(), project->documentOnDisk());
    ASSERT_TRUE(record);
    // The path has to be worked out before the clear, because the asset record that holds it is
    // gone afterwards.
    const fs::path copy = project->package() / record->relativePath;
    ASSERT_TRUE(fs::exists(copy));

    scene::ClearSceneDeviceScreenMediaUseCase clear{project->repository()};
    auto request = target<scene::ClearSceneDeviceScreenMediaRequest>("clear");
    request.expectedMediaAssetID = assetID();
    const auto result = clear.execute(request, {});
    EXPECT_EQ(result.clearedMediaAssetID, assetID());
    EXPECT_FALSE(screenOnDisk().media);
    EXPECT_FALSE(
        scene::SceneBackgroundAssetProjection::record(assetID(), project->documentOnDisk()));
    EXPECT_FALSE(fs::exists(copy));
    // By now the request's revision and expected asset are out of date, so an equal result shows
    // that a repeat gets the first answer back and is not run as a new edit.
    EXPECT_EQ(clear.execute(request, {}), result);
}

}  // namespace
}  // namespace mirel::editing::testing
