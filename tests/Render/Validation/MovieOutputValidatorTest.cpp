/*
 * Checks movie validation at two levels. The first tests give `accepts` hand-made measurements, so
 * a tolerance can be probed just inside and just outside its limit without any file. The
 * `MovieFilesTest` cases then encode short movies with ffmpeg and run `validateArtifact` on them,
 * which covers reading the values back from a real container. There, `passes` turns the
 * validator's exception into a bool and also checks its failure code, so a rejection for another
 * reason does not count as the expected one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Render/Validation/MovieOutputValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Validation/ValidationTestFiles.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace Movie = MovieOutputValidator;
using scene::ProjectOperationFailure;
using AudioRange = std::optional<MovieTimeRange>;

// A measured 300-frame 1920 × 1080 H.264 movie at 30 frames per second, no sound.
MovieMeasurements goodMovie() {
    // This is the baseline that the tests below bend one value at a time; it agrees with a plan of
    // 300 frames at 30 per second, 300 / 30 = 10 s.
    MovieMeasurements movie;
    movie.videoTrackCount = 1;
    movie.displayWidth = 1920;
    movie.displayHeight = 1080;
    movie.durationSeconds = 10;
    movie.nominalFrameRate = 30;
    // The four characters are packed with the first in the lowest byte, so the tag reads "avc1" in
    // memory order on a little-endian machine.
    movie.codecTag = 'a' | ('v' << 8) | ('c' << 16) | ('1' << 24);
    movie.firstFrameDecoded = true;
    return movie;
}

TEST(MovieOutputValidatorTest, TolerancesFollowTheFrameRate) {
    const AnimationFramePlan plan{{1920, 1080}, 30, 300, 10};
    // Each case edits the measurements, the plan or both, and says whether the pair must still be
    // accepted.
    struct Case {
        const char* what;
        std::function<void(MovieMeasurements&, AnimationFramePlan&)> change;
        bool accepted;
    };
    // The duration may be off by two frames. At 30 frames per second that is 2 / 30 = 0.0667 s, so
    // 10.05 s passes and 10.1 s does not.
    const std::vector<Case> cases{
        {"as planned", [](auto&, auto&) {}, true},
        {"10.05 s of 10", [](auto& m, auto&) { m.durationSeconds = 10.05; }, true},
        {"10.1 s of 10", [](auto& m, auto&) { m.durationSeconds = 10.1; }, false},
        {"24 fps allows 0.0833 s",
         [](auto& m, auto& p) {
             // Two frames at 24 per second are 0.0833 s, so the 0.08 s excess passes here, though
             // it would be too much at 30. The frame count becomes 240 to keep the planned length
             // at 10 s.
             p.frameRate = 24;
             p.frameCount = 240;
             m.nominalFrameRate = 24;
             m.durationSeconds = 10.08;
         },
         true},
        {"two frames reported at 31.4 fps",
         [](auto& m, auto& p) {
             // The plan still asks for 30 frames per second. With two frames, a reported rate 1.4
             // too high is accepted and one 1.6 too high is not, so these two cases enclose the
             // limit.
             p.frameCount = 2;
             m.durationSeconds = 2 / 30.0;
             m.nominalFrameRate = 31.4;
         },
         true},
        {"two frames reported at 31.6 fps",
         [](auto& m, auto& p) {
             p.frameCount = 2;
             m.durationSeconds = 2 / 30.0;
             m.nominalFrameRate = 31.6;
         },
         false},
        {"one frame at any rate",
         [](auto& m, auto& p) {
             // A single frame has no interval to measure a rate from, so even 5 against a planned
             // 30 must pass.
             p.frameCount = 1;
             m.durationSeconds = 1 / 30.0;
             m.nominalFrameRate = 5;
         },
         true},
        {"one pixel narrower", [](auto& m, auto&) { m.displayWidth = 1919; }, false},
        {"half a pixel narrower", [](auto& m, auto&) { m.displayWidth = 1919.5; }, true},
        {"no duration", [](auto& m, auto&) { m.durationSeconds = 0; }, false},
        {"two video tracks", [](auto& m, auto&) { m.videoTrackCount = 2; }, false},
        {"another codec", [](auto& m, auto&) { m.codecTag = 0; }, false},
        {"no decodable frame", [](auto& m, auto&) { m.firstFrameDecoded = false; }, false},
        {"an unexpected audio track", [](auto& m, auto&) { m.audioTrackCount = 1; }, false},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Movie and plan are copied afresh for each case, so one case's edits cannot reach the
        // next.
        MovieMeasurements movie = goodMovie();
        AnimationFramePlan changedPlan = plan;
        testCase.change(movie, changedPlan);
        // No transparency is asked for and no soundtrack is expected, which is why one audio track
        // is enough to fail the last case.
        EXPECT_EQ(Movie::accepts(movie, changedPlan, RenderMovieCodec::h264, false, std::nullopt),
                  testCase.accepted);
    }
}

TEST(MovieOutputValidatorTest, SoundtrackMustSitAtItsRange) {
    MovieMeasurements movie = goodMovie();
    movie.audioTrackCount = 1;
    movie.audioDurationSeconds = 5;
    movie.firstAudioDecoded = true;
    const AnimationFramePlan plan{{1920, 1080}, 30, 300, 10};
    // Range values count 60000 to the second: the sound should start at 1 s and last 5 s, as the
    // measurements above say.
    const AudioRange expected = MovieTimeRange{60000, 300000};
    // An offset of 0.09 s passes and one of 0.15 s fails, on either side of 1 s. The limit at 30
    // frames per second is therefore wider than two frames, which would be 0.0667 s.
    for (const auto& [start, accepted] :
         {std::pair{1.09, true}, {1.15, false}, {0.91, true}, {0.85, false}}) {
        movie.audioStartSeconds = start;
        EXPECT_EQ(Movie::accepts(movie, plan, RenderMovieCodec::h264, false, expected), accepted)
            << start;
    }
    // At 10 frames per second the tolerance is two frames, 0.2 s.
    movie.audioStartSeconds = 1.15;
    // The measured rate has to change together with the plan, or the rate would disagree. 100
    // frames at 10 per second keep the length at 10 s.
    movie.nominalFrameRate = 10;
    EXPECT_TRUE(
        Movie::accepts(movie, {1920, 1080, 10, 100}, RenderMovieCodec::h264, false, expected));
    movie.nominalFrameRate = 30;
    // The start goes back to exactly 1 s, so the undecodable audio is the only thing left to
    // refuse.
    movie.audioStartSeconds = 1;
    movie.firstAudioDecoded = false;
    EXPECT_FALSE(Movie::accepts(movie, plan, RenderMovieCodec::h264, false, expected));
    movie.firstAudioDecoded = true;
    // An expected range of zero length is refused even though a decodable audio track is present.
    EXPECT_FALSE(
        Movie::accepts(movie, plan, RenderMovieCodec::h264, false, MovieTimeRange{60000, 0}));
    movie.audioTrackCount = 0;
    // A soundtrack that was expected but is absent fails as well.
    EXPECT_FALSE(Movie::accepts(movie, plan, RenderMovieCodec::h264, false, expected));
}

// Gives each test its own temporary folder, a way to encode a movie into it and a bool form of the
// validator.
class MovieFilesTest : public ::testing::Test {
protected:
    // A 64 × 48 test pattern of `seconds` at 30 frames per second, with extra ffmpeg arguments.
    std::filesystem::path makeMovie(const std::string& name, double seconds,
                                    std::vector<std::string> audio,
                                    std::vector<std::string> video) {
        const auto file = folder.path() / name;
        std::vector<std::string> arguments{
            "-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=" + std::to_string(seconds)};
        // ffmpeg ties options to the file that follows them. The audio arguments may bring a
        // second `-i`, so they come before the encoder options, and the output name comes last.
        arguments.insert(arguments.end(), audio.begin(), audio.end());
        arguments.insert(arguments.end(), video.begin(), video.end());
        arguments.push_back(file.string());
        // EXPECT is used because the fatal ASSERT form cannot return from a function that has a
        // result.
        EXPECT_TRUE(testing::runFFmpeg(arguments)) << name;
        return file;
    }

    bool passes(const std::filesystem::path& file, RenderMovieCodec codec, std::int64_t frames,
                bool transparent = false, AudioRange audio = std::nullopt, double width = 64,
                double height = 48) {
        RenderSceneOutputSettings settings;
        settings.movieCodec = codec;
        try {
            // The planned duration follows from the frame count, so 33 frames mean 1.1 s. Another
            // type of exception, such as a cancellation, is not caught and fails the test.
            Movie::validateArtifact(file,
                                    {{width, height}, 30, frames, static_cast<double>(frames) / 30},
                                    settings, transparent, audio, {});
            return true;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceIntegrityFailed);
            return false;
        }
    }

    ::mirel::testing::TemporaryDirectory folder;
};

TEST_F(MovieFilesTest, ReadsCodecSizeTimingAndAlphaBack) {
    const auto h264 = makeMovie("h264.mp4", 1, {},
                                {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"});
    EXPECT_TRUE(passes(h264, RenderMovieCodec::h264, 30));
    // The file lasts 1 s and 33 frames need 1.1 s; the 0.1 s gap exceeds the two-frame tolerance
    // of 0.0667 s.
    EXPECT_FALSE(passes(h264, RenderMovieCodec::h264, 33));
    EXPECT_FALSE(passes(h264, RenderMovieCodec::hevc, 30));
    // H.264 in yuv420p has no alpha channel, so a request for transparency must fail.
    EXPECT_FALSE(passes(h264, RenderMovieCodec::h264, 30, true));

    const auto prores = makeMovie("prores.mov", 0.5, {},
                                  {"-vf", "format=yuva444p10le", "-c:v", "prores_ks", "-profile:v",
                                   "4444", "-pix_fmt", "yuva444p10le"});
    // Half a second at 30 frames per second gives 15 frames, and the yuva pixel format carries the
    // alpha that is asked for here.
    EXPECT_TRUE(passes(prores, RenderMovieCodec::proRes4444, 15, true));

    const auto hevc = makeMovie("hevc.mov", 0.5, {},
                                {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                                 "log-level=error", "-tag:v", "hvc1"});
    EXPECT_TRUE(passes(hevc, RenderMovieCodec::hevc, 15));

    // A portrait movie stored turned by 90 degrees is measured by its displayed size.
    const auto turned = folder.path() / "turned.mp4";
    // ASSERT stops the test here if the remux fails, because `measure` needs the file.
    ASSERT_TRUE(testing::remuxWithRotation(h264, turned, 90));
    const MovieMeasurements measured = Movie::measure(turned);
    EXPECT_DOUBLE_EQ(measured.displayWidth, 48);
    EXPECT_DOUBLE_EQ(measured.displayHeight, 64);
    // The stored picture is still 64 × 48, yet that size must now fail and 48 × 64 must pass.
    EXPECT_FALSE(passes(turned, RenderMovieCodec::h264, 30));
    EXPECT_TRUE(passes(turned, RenderMovieCodec::h264, 30, false, std::nullopt, 48, 64));

    // A truncated file, a file that is not a movie and a symbolic link fail.
    const std::string bytes = testing::readFile(h264);
    // ffmpeg normally writes an MP4's index after the media data, so the first third of the file
    // lacks it.
    testing::writeFile(folder.path() / "cut.mp4", bytes.substr(0, bytes.size() / 3));
    EXPECT_FALSE(passes(folder.path() / "cut.mp4", RenderMovieCodec::h264, 30));
    testing::writeFile(folder.path() / "text.mp4", "not a movie");
    EXPECT_FALSE(passes(folder.path() / "text.mp4", RenderMovieCodec::h264, 30));
    // The link points to the movie that passed above, so the link itself is what gets refused.
    std::filesystem::create_symlink(h264, folder.path() / "link.mp4");
    EXPECT_FALSE(passes(folder.path() / "link.mp4", RenderMovieCodec::h264, 30));
}

TEST_F(MovieFilesTest, FindsTheSoundtrackWhereItWasPlaced) {
    // `-itsoffset` delays the input after it, so the half-second tone starts at 0.3 s. The two
    // `-map` options keep both the picture and the sound.
    const auto movie = makeMovie("sound.mov", 1,
                                 {"-itsoffset", "0.3", "-f", "lavfi", "-i",
                                  "sine=frequency=440:duration=0.5:sample_rate=48000"},
                                 {"-map", "0", "-map", "1", "-c:v", "libx264", "-preset",
                                  "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"});
    // In units of 60000 per second, 0.3 s is 18000 and 0.5 s is 30000. The next check expects a
    // start at 36000, or 0.6 s, which is 0.3 s away from the real one.
    EXPECT_TRUE(passes(movie, RenderMovieCodec::h264, 30, false, MovieTimeRange{18000, 30000}));
    EXPECT_FALSE(passes(movie, RenderMovieCodec::h264, 30, false, MovieTimeRange{36000, 30000}));
    EXPECT_FALSE(passes(movie, RenderMovieCodec::h264, 30));

    const auto silent = makeMovie(
        "silent.mp4", 1, {}, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    EXPECT_FALSE(passes(silent, RenderMovieCodec::h264, 30, false, MovieTimeRange{0, 60000}));
}

TEST_F(MovieFilesTest, CancellationIsReportedAsCancellation) {
    std::stop_source source;
    source.request_stop();
    // The file does not exist, so this also fixes the precedence: a stop already requested is
    // reported as a cancellation, not as a broken movie.
    EXPECT_THROW(Movie::validateArtifact(folder.path() / "none.mp4", {64, 48, 30, 1}, {}, false,
                                         std::nullopt, source.get_token()),
                 support::OperationCancelled);
}

}  // namespace
}  // namespace mirel::render
