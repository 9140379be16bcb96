/*
 * Runs the real inspector over files written on the spot and checks what it reports or refuses.
 * The fixture writes each file into its own temporary directory and passes the path to the
 * inspector together with the kind the caller claims it to be. Accepted media is compared by shown
 * size, duration, start and audio flag, while refusals must all arrive as the same
 * ProjectOperationFailure. Cancellation is checked apart from these, because it has an exception
 * type of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Repository/MediaTestFiles.h"
#include "TestSupport/TestSupport.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::ProjectOperationFailure;
using scene::SceneBackgroundMediaKind;

class SystemSceneDeviceScreenMediaInspectorTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) const {
        media::writeBytes(temporary_.path() / name, bytes);
        return temporary_.path() / name;
    }
    fs::path movie(const std::string& name, const media::MovieOptions& options = {}) const {
        media::writeMovie(temporary_.path() / name, options);
        return temporary_.path() / name;
    }
    // The default stop token has no stop state, so calls that leave it out can never be cancelled.
    scene::SceneDeviceScreenMediaMetadata inspect(const fs::path& file,
                                                  SceneBackgroundMediaKind kind,
                                                  std::stop_token stop = {}) const {
        return inspector_.inspectSceneDeviceScreenMedia(file, kind, stop);
    }
    // Every refusal must look the same to the user, whatever the cause. The explicit failure after
    // the call catches an inspection that returns normally, and an exception of another type
    // leaves this helper and fails the test.
    void expectUndecodable(const fs::path& file, SceneBackgroundMediaKind kind) const {
        try {
            inspect(file, kind);
            ADD_FAILURE() << "inspected " << file;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::unsupportedFormat);
            EXPECT_EQ(failure.message, "The screen media could not be decoded.");
            EXPECT_EQ(failure.suggestedAction, "Choose a supported image or video file.");
            EXPECT_FALSE(failure.retryable);
            EXPECT_TRUE(failure.projectUnchanged);
        }
    }

    mirel::testing::TemporaryDirectory temporary_;
    SystemSceneDeviceScreenMediaInspector inspector_;
};

TEST_F(SystemSceneDeviceScreenMediaInspectorTest, ImagesReportTheirSizeAsShown) {
    struct Case {
        const char* name;
        std::string bytes;
        int width;
        int height;
    };
    // Orientations 5 to 8 turn the picture by a quarter, so 40 x 30 stored pixels are shown as 30
    // x 40. Orientation 3 is a half turn and keeps the size. The last case has only a small body
    // behind its header, so it passes only if the size is read without decoding the pixels.
    const std::vector<Case> cases{
        {"plain.png", media::encodeImage(40, 30, "PNG"), 40, 30},
        {"plain.jpg", media::encodeImage(40, 30, "JPEG"), 40, 30},
        {"rotated6.jpeg", media::jpegWithOrientation(40, 30, 6), 30, 40},
        {"rotated8.jpeg", media::jpegWithOrientation(40, 30, 8), 30, 40},
        {"mirrored5.jpeg", media::jpegWithOrientation(40, 30, 5), 30, 40},
        {"upside3.jpeg", media::jpegWithOrientation(40, 30, 3), 40, 30},
        {"largest.png", media::pngClaimingSize(16384, 16384), 16384, 16384},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const scene::SceneDeviceScreenMediaMetadata metadata =
            inspect(write(testCase.name, testCase.bytes), SceneBackgroundMediaKind::image);
        // Comparing the whole struct also proves that an image has no duration, no start time and
        // no audio.
        EXPECT_EQ(metadata,
                  (scene::SceneDeviceScreenMediaMetadata{testCase.width, testCase.height,
                                                         std::nullopt, std::nullopt, false}));
    }
}

TEST_F(SystemSceneDeviceScreenMediaInspectorTest, VideosReportShownSizeRangeAndAudio) {
    const scene::SceneDeviceScreenMediaMetadata plain =
        inspect(movie("plain.mp4"), SceneBackgroundMediaKind::video);
    EXPECT_EQ(plain.pixelWidth, 64);
    EXPECT_EQ(plain.pixelHeight, 48);
    // Stops the test here if either optional is empty, since both are dereferenced below.
    ASSERT_TRUE(plain.durationSeconds && plain.sourceStartSeconds);
    // Five frames at 10 frames per second last 0.5 s, which holds only when the last frame's own
    // duration is counted.
    EXPECT_NEAR(*plain.durationSeconds, 0.5, 1e-6);
    EXPECT_EQ(*plain.sourceStartSeconds, 0);
    EXPECT_FALSE(plain.hasAudioTrack);

    // The stored frames are still 64 x 48. Only the display matrix turns them, so the reported
    // sides swap.
    const scene::SceneDeviceScreenMediaMetadata sideways =
        inspect(movie("sideways.mp4", {.rotationDegrees = 90}), SceneBackgroundMediaKind::video);
    EXPECT_EQ(sideways.pixelWidth, 48);
    EXPECT_EQ(sideways.pixelHeight, 64);

    EXPECT_TRUE(inspect(movie("voiced.mp4", {.hasAudio = true}), SceneBackgroundMediaKind::video)
                    .hasAudioTrack);
    // The video covers 0 to 0.5 s and the sound starts at 3 s. An audio track that lies wholly
    // outside the video's range counts as no audio.
    EXPECT_FALSE(inspect(movie("late.mp4", {.hasAudio = true, .audioStartSeconds = 3}),
                         SceneBackgroundMediaKind::video)
                     .hasAudioTrack);
}

TEST_F(SystemSceneDeviceScreenMediaInspectorTest, AcceptsTheMovieContainers) {
    struct Case {
        const char* name;
        const char* container;
    };
    // The file name and the muxer are chosen separately, so .m4v holds plain MP4 and .webm holds
    // general Matroska.
    for (const Case& testCase : std::vector<Case>{{"a.mov", "mov"},
                                                  {"a.m4v", "mp4"},
                                                  {"a.mkv", "matroska"},
                                                  {"a.webm", "matroska"},
                                                  {"a.avi", "avi"}}) {
        SCOPED_TRACE(testCase.name);
        const scene::SceneDeviceScreenMediaMetadata metadata =
            inspect(movie(testCase.name, {.container = testCase.container}),
                    SceneBackgroundMediaKind::video);
        EXPECT_EQ(metadata.pixelWidth, 64);
        EXPECT_EQ(metadata.pixelHeight, 48);
        // A missing duration becomes 0 and fails the comparison as well.
        EXPECT_GT(metadata.durationSeconds.value_or(0), 0);
    }
}

TEST_F(SystemSceneDeviceScreenMediaInspectorTest, RefusesWhatIsNotReadableMediaOfTheKind) {
    const std::string png = media::encodeImage(8, 8, "PNG");
    // The link's target is a valid PNG, so a refusal can only be due to the link itself.
    fs::create_symlink(write("real.png", png), temporary_.path() / "link.png");
    // Opening a pipe for reading normally blocks until a writer appears. No writer ever comes
    // here, so an inspector that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo((temporary_.path() / "pipe.mp4").c_str(), 0600), 0);
    const auto image = SceneBackgroundMediaKind::image;
    const auto video = SceneBackgroundMediaKind::video;

    expectUndecodable(write("notes.mp4", "plain text pretending to be a movie"), video);
    expectUndecodable(write("notes.png", "plain text pretending to be a picture"), image);
    // This case and the next two pair valid content with the wrong name: a PNG called .mov, a
    // movie called .png and a PNG called .txt.
    expectUndecodable(write("picture.mov", png), video);
    expectUndecodable(movie("clip.png"), image);
    expectUndecodable(write("picture.txt", png), image);
    // One pixel above the 16384 that the image test accepts, tried on each side in turn.
    expectUndecodable(write("too-wide.png", media::pngClaimingSize(16385, 10)), image);
    expectUndecodable(write("too-tall.png", media::pngClaimingSize(10, 16385)), image);
    expectUndecodable(movie("sound.mp4", {.hasVideo = false, .hasAudio = true}), video);
    expectUndecodable(temporary_.path() / "link.png", image);
    expectUndecodable(temporary_.path() / "pipe.mp4", video);
    expectUndecodable(temporary_.path() / "missing.png", image);
}

TEST_F(SystemSceneDeviceScreenMediaInspectorTest, CancelledInspectionReportsCancellation) {
    std::stop_source stop;
    // The stop is requested before either call, so the outcome does not depend on timing. The text
    // file would otherwise be refused as undecodable, which shows that cancellation takes
    // precedence over that failure.
    stop.request_stop();
    EXPECT_THROW(inspect(write("notes.mp4", "not a movie"), SceneBackgroundMediaKind::video,
                         stop.get_token()),
                 support::OperationCancelled);
    EXPECT_THROW(inspect(movie("plain.mp4"), SceneBackgroundMediaKind::video, stop.get_token()),
                 support::OperationCancelled);
}

}  // namespace
}  // namespace mirel::repository
