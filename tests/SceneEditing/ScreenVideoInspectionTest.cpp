/*
 * Checks how a video inside a project package is opened, located and inspected. Files are written
 * into the package's Assets folder, opened through PackageMediaFileHandle by a path relative to
 * the package, and handed to the inspector through the handle's own path. Separate cases cover
 * paths that lead out of the package, files that open but cannot be decoded, and the use case that
 * checks revision, device and screen before inspecting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Mirel/Repository/MediaImport/InspectSceneDeviceScreenVideoUseCase.h"
#include "Mirel/Repository/MediaImport/PackageMediaFileHandle.h"
#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Repository/MediaTestFiles.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using repository::InspectSceneDeviceScreenVideoUseCase;
using repository::PackageMediaFileHandle;
using Kind = scene::SceneBackgroundMediaKind;

class ScreenVideoInspectionTest : public ::testing::Test {
protected:
    SceneEditingTestProject project{{device("a", "mirel.phone")}};
    repository::SystemSceneDeviceScreenMediaInspector inspector;
    // Depends on the project declared above it, because members are initialised in declaration
    // order.
    fs::path assets = project.package() / "Assets";
};

TEST_F(ScreenVideoInspectionTest, ReadsARotatedMovieWithAudioThroughTheOpenedFile) {
    media::MovieOptions options;
    options.width = 64;
    options.height = 48;
    // A quarter turn swaps the sides: the 64 by 48 frames must be reported as 48 by 64, the size
    // as shown and not as encoded.
    options.rotationDegrees = 90;
    options.hasAudio = true;
    media::writeMovie(assets / "rotated.mp4", options);
    const auto handle = PackageMediaFileHandle::open(project.package(), "Assets/rotated.mp4");
    ASSERT_TRUE(handle);
    // The inspector gets the path supplied by the handle, not the one under Assets, so the handle
    // is kept in a local variable for the whole inspection.
    const auto metadata = inspector.inspectSceneDeviceScreenMedia(handle->path(), Kind::video, {});
    EXPECT_EQ(metadata.pixelWidth, 48);
    EXPECT_EQ(metadata.pixelHeight, 64);
    EXPECT_TRUE(metadata.hasAudioTrack);
    ASSERT_TRUE(metadata.durationSeconds);
    EXPECT_GT(*metadata.durationSeconds, 0);

    // Default movie options produce no audio track, which gives the counterpart to the movie
    // above.
    media::writeMovie(assets / "silent.mp4");
    const auto silent = PackageMediaFileHandle::open(project.package(), "Assets/silent.mp4");
    ASSERT_TRUE(silent);
    EXPECT_FALSE(
        inspector.inspectSceneDeviceScreenMedia(silent->path(), Kind::video, {}).hasAudioTrack);
}

TEST_F(ScreenVideoInspectionTest, RefusesLinksFifosAndPathsLeavingThePackage) {
    // A real, readable movie beside the library root, so that links and absolute paths have an
    // existing target to reach.
    const fs::path outside = project.libraryRoot().parent_path() / "outside.mp4";
    media::writeMovie(outside);
    fs::create_symlink(outside, assets / "planted.mp4");
    fs::create_directory_symlink(outside.parent_path(), assets / "linked");
    // Opening a FIFO for reading normally blocks until a writer appears. Nobody writes to this
    // one, so an open that waited would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((assets / "pipe.mp4").c_str(), 0600), 0);

    // The list covers a link as the last component, a link as a folder on the way, a FIFO, two
    // climbing paths, an empty path, a directory and a missing file. All of them give an empty
    // handle and no exception.
    for (const char* path :
         {"Assets/planted.mp4", "Assets/linked/outside.mp4", "Assets/pipe.mp4", "../outside.mp4",
          "Assets/../../outside.mp4", "", "Assets", "Assets/missing.mp4"}) {
        EXPECT_FALSE(PackageMediaFileHandle::open(project.package(), path)) << path;
    }
    // An absolute path is refused even though it names an existing file.
    EXPECT_FALSE(PackageMediaFileHandle::open(project.package(), outside));

    scene::SceneBackgroundAssetRecord record;
    record.relativePath = "Assets/../../outside.mp4";
    // Confirms that the target has content, so the refusals around it cannot be put down to a
    // missing or empty movie.
    EXPECT_EQ(repository::testing::RepositoryTestLibrary::readText(outside).empty(), false);
    // Unlike open, videoAssetURL reports a bad path by throwing, and the whole failure is
    // compared, not just its code.
    try {
        InspectSceneDeviceScreenVideoUseCase::videoAssetURL(record, project.package());
        ADD_FAILURE() << "a path leaving the package was accepted";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure, InspectSceneDeviceScreenVideoUseCase::unavailableFailure());
    }
    // No clip.mp4 is written in this test: the function resolves a path within the package without
    // needing the file to exist.
    record.relativePath = "Assets/clip.mp4";
    EXPECT_EQ(InspectSceneDeviceScreenVideoUseCase::videoAssetURL(record, project.package()),
              project.package() / "Assets/clip.mp4");
}

TEST_F(ScreenVideoInspectionTest, BrokenFilesAreRefusedByTheInspector) {
    media::writeMovie(assets / "whole.mp4");
    const std::string whole = media::readBytes(assets / "whole.mp4");
    // Keeping only the first third of the bytes leaves a file that starts like a movie but is
    // incomplete.
    media::writeBytes(assets / "truncated.mp4", whole.substr(0, whole.size() / 3));
    media::writeBytes(assets / "empty.mp4", "");
    media::writeBytes(assets / "text.png", "not an image at all");
    const std::pair<const char*, Kind> cases[] = {{"Assets/truncated.mp4", Kind::video},
                                                  {"Assets/empty.mp4", Kind::video},
                                                  {"Assets/text.png", Kind::image}};
    for (const auto& [path, kind] : cases) {
        // Opening succeeds for all three files, since the handle does not judge content; the
        // unsupportedFormat failure therefore comes from the inspector.
        const auto handle = PackageMediaFileHandle::open(project.package(), path);
        ASSERT_TRUE(handle) << path;
        EXPECT_EQ(failureOf([&] {
                      inspector.inspectSceneDeviceScreenMedia(handle->path(), kind, {});
                  }).code,
                  scene::ProjectOperationFailure::Code::unsupportedFormat)
            << path;
    }
}

TEST_F(ScreenVideoInspectionTest, UseCaseRefusesANegativeRevisionAndAScreenWithoutThatVideo) {
    InspectSceneDeviceScreenVideoUseCase inspect{project.repository(), inspector};
    scene::InspectSceneDeviceScreenVideoRequest request;
    request.projectID = kProjectID;
    // The screen has no video either, yet the result is revisionConflict, so the negative revision
    // is reported before the screen's state.
    request.expectedRevision = -1;
    request.instanceID = "a";
    request.expectedDeviceID = "mirel.phone";
    request.screenSlotID = "screen";
    request.expectedMediaAssetID = "asset_video";
    EXPECT_EQ(failureOf([&] { inspect.execute(request, {}); }).code,
              scene::ProjectOperationFailure::Code::revisionConflict);

    // With a valid revision the request gets as far as the screen, which does not show
    // "asset_video", and is refused as stale.
    request.expectedRevision = project.revision();
    EXPECT_EQ(failureOf([&] { inspect.execute(request, {}); }),
              InspectSceneDeviceScreenVideoUseCase::staleTargetFailure());
    // A missing instance has its own code and is not folded into the stale target failure.
    request.instanceID = "gone";
    EXPECT_EQ(failureOf([&] { inspect.execute(request, {}); }).code,
              scene::ProjectOperationFailure::Code::deviceNotFound);
}

}  // namespace
}  // namespace mirel::editing::testing
