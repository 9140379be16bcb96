/*
 * Checks how a project's sound is laid out on the movie's timeline and mixed into a finished
 * movie. The placement tests work on times alone: a source range, a trim and a playback mapping go
 * in, and the segments that come out are compared with lists worked out by hand. The muxer tests
 * start from a silent movie written by the frame encoder, add sources to a project on disk,
 * resolve them into a plan, mux both into a new file and read that back. The plan has to be
 * resolved after the sources are added.
 */
#include "Mirel/Render/Movie/MovieAudioMuxer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Mirel/Render/Audio/SceneAudioRenderPlan.h"
#include "Mirel/Render/Movie/MovieAudioPlacement.h"
#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "Render/Movie/MovieReadBack.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using mirel::testing::audio::AudioProject;
using mirel::testing::media::AudioTrackFixture;
using mirel::testing::media::MovieFixture;
using scene::ProjectOperationFailure;
using Segment = MovieAudioSegment;

// Expected times go through the same conversion as the ranges passed in, so segments can be
// compared exactly, as whole ticks, with no tolerance for rounding.
std::int64_t ticks(double seconds) {
    return MediaTime::fromSeconds(seconds).value;
}

// `sourceStart` is a position in the source and `at` one on the movie's timeline: segment(2, 4, 7)
// plays seconds 2 to 6 of the source from second 7 of the movie.
Segment segment(double sourceStart, double duration, double at) {
    return {ticks(sourceStart), ticks(duration), ticks(at)};
}

// The second value is a length, not an end: range(3, 2) covers seconds 3 to 5.
MediaTimeRange range(double start, double duration) {
    return {MediaTime::fromSeconds(start), MediaTime::fromSeconds(duration)};
}

TEST(MovieAudioPlacement, BackgroundMusicPlaysOnceOrLoopsToTheEnd) {
    int count = 0;
    // Two whole passes of 10 s fill 20 of the 25 s, and the third is cut to the 5 s that remain.
    EXPECT_EQ(
        MovieAudioPlacement::background(true, range(0, 10), MediaTime::fromSeconds(25), count),
        (std::vector<Segment>{segment(0, 10, 0), segment(0, 10, 10), segment(0, 5, 20)}));
    EXPECT_EQ(
        MovieAudioPlacement::background(false, range(0, 10), MediaTime::fromSeconds(25), count),
        (std::vector<Segment>{segment(0, 10, 0)}));
    EXPECT_EQ(
        MovieAudioPlacement::background(false, range(0, 30), MediaTime::fromSeconds(25), count),
        (std::vector<Segment>{segment(0, 25, 0)}));
    // `count` is carried from call to call and adds up: 3 segments for the loop, 1 for the single
    // pass and 1 for the shortened one.
    EXPECT_EQ(count, 5);
}

TEST(MovieAudioPlacement, ScreenVideoSoundFollowsTrimOffsetAndLoop) {
    SceneAudioRenderPlan::DeviceScreenMapping mapping;
    // The values are whether the clip loops, the second of the movie at which it starts, and the
    // offset into the trimmed clip.
    mapping.playback = {true, 3, 0};
    // Unlike `range`, the trim is given by its start and end: {2, 6} leaves 4 s, the length of a
    // full pass below.
    mapping.trim = scene::SceneVideoTrimRange{2, 6};
    mapping.sourceRange = {0, 8};
    int count = 0;
    const auto canvas = MediaTime::fromSeconds(12);
    // Passes begin at 3, 7 and 11 s, and the last has 1 s left before the canvas ends at 12 s.
    EXPECT_EQ(MovieAudioPlacement::deviceScreen(mapping, range(0, 8), canvas, count),
              (std::vector<Segment>{segment(2, 4, 3), segment(2, 4, 7), segment(2, 1, 11)}));
    // The offset shortens the first pass alone: it begins at 2 + 1.5 = 3.5 s of the source and
    // lasts 2.5 s. Later passes start from the trim's beginning again, at 3 + 2.5 = 5.5 s and 5.5
    // + 4 = 9.5 s of the movie.
    mapping.playback.sourceTimeOffsetSeconds = 1.5;
    EXPECT_EQ(
        MovieAudioPlacement::deviceScreen(mapping, range(0, 8), canvas, count),
        (std::vector<Segment>{segment(3.5, 2.5, 3), segment(2, 4, 5.5), segment(2, 2.5, 9.5)}));
    // Not looping from an offset at the end of the trimmed range, or starting at the end.
    mapping.playback = {false, 0, 4};
    EXPECT_TRUE(MovieAudioPlacement::deviceScreen(mapping, range(0, 8), canvas, count).empty());
    mapping.playback = {true, 12, 0};
    EXPECT_TRUE(MovieAudioPlacement::deviceScreen(mapping, range(0, 8), canvas, count).empty());
    // Only what the audio track covers is placed.
    mapping.playback = {false, 0, 0};
    // The track has sound from 3 to 5 s of the source, inside the trim from 2 to 6 s. It begins 1
    // s after the trim does, so it is placed at 1 s to stay in step with the picture.
    EXPECT_EQ(MovieAudioPlacement::deviceScreen(mapping, range(3, 2), canvas, count),
              (std::vector<Segment>{segment(3, 2, 1)}));
}

TEST(MovieAudioPlacement, MoreThanTenThousandSegmentsAreRefused) {
    SceneAudioRenderPlan::DeviceScreenMapping mapping;
    mapping.playback = {true, 0, 0};
    // Looping 0.01 s over a canvas of 120 s asks for 120 / 0.01 = 12,000 passes. Placement throws
    // instead of returning a shortened list.
    mapping.trim = scene::SceneVideoTrimRange{0, 0.01};
    mapping.sourceRange = {0, 8};
    int count = 0;
    try {
        MovieAudioPlacement::deviceScreen(mapping, range(0, 8), MediaTime::fromSeconds(120), count);
        FAIL() << "12,000 segments were placed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::operationLimitExceeded);
        EXPECT_EQ(failure.message, "The project audio creates too many playback segments.");
    }
}

// Writes a silent one-second movie of 30 frames.
fs::path writeVideoOnlyMovie(const fs::path& folder,
                             RenderMovieCodec codec = RenderMovieCodec::h264,
                             RenderMovieContainer container = RenderMovieContainer::mp4) {
    // The encoder refuses a file that already exists, so the name depends on the container: a test
    // can write the .mov here while the .mp4 from SetUp lies in the same folder.
    const fs::path file =
        folder / (container == RenderMovieContainer::mp4 ? "video-only.mp4" : "video-only.mov");
    RenderSceneOutputSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.frameRate = 30;
    settings.movieCodec = codec;
    settings.movieContainer = container;
    MovieFrameEncoder encoder(file, 64, 48, 30, FinalOutputColorSpace::sRGB, settings, false);
    for (int index = 0; index < 30; ++index) {
        engine::ImageData frame;
        frame.width = 64;
        frame.height = 48;
        // The fill value differs from frame to frame, from 0 up to 29 * 8 = 232, which still fits
        // a byte, so a dropped or swapped frame shows when decoded movies are compared.
        frame.bytes.assign(64 * 48 * 4, static_cast<std::uint8_t>(index * 8));
        encoder.append({frame}, index, 30);
    }
    encoder.finish();
    return file;
}

// Times (seconds) where the decoded sound first rises above half scale, one per click.
std::vector<double> clickTimes(const mirel::testing::movie::DecodedAudio& audio) {
    std::vector<double> times;
    // Starting at -1 lets a click at time 0 pass the 50 ms test below.
    double lastClick = -1;
    for (std::size_t index = 0; index < audio.samples.size(); ++index) {
        const double time = audio.startSeconds + static_cast<double>(index) / audio.sampleRate;
        // The level is 0.3 of full scale, on either side of zero. Loud samples within 50 ms of the
        // last counted one belong to the same click, so a fixture's 5 ms click gives one time; two
        // clicks closer together than that would merge.
        if (std::fabs(audio.samples[index]) > 0.3f && time - lastClick > 0.05) {
            times.push_back(time);
            lastClick = time;
        }
    }
    return times;
}

class MovieAudioMuxerTest : public ::testing::Test {
protected:
    // `project_` is built from the path of `folder_`, so the folder must be declared before it.
    // The project lasts 1 s, like the silent movie of 30 frames at 30 per second.
    MovieAudioMuxerTest() : project_(folder_.path(), 1.0) {}
    void SetUp() override { videoOnly_ = writeVideoOnlyMovie(folder_.path()); }

    mirel::testing::TemporaryDirectory folder_;
    AudioProject project_;
    fs::path videoOnly_;
};

TEST_F(MovieAudioMuxerTest, MixesMusicAndScreenSoundBesideTheCopiedVideo) {
    // Music of 0.8 s with a click at 0.3 s; a screen clip whose own sound clicks at 0.1 s,
    // shown from 0.25 s into it, so its next click at 0.7 s of the clip is heard at 0.45 s.
    project_.addBackgroundMusic(AudioTrackFixture{0, 0.8, 44100, 2, {0.3}}, 0.9);
    MovieFixture clip;
    clip.audioTracks = {AudioTrackFixture{0, 1.2, 48000, 1, {0.1, 0.7}}};
    project_.addScreenVideo("device_a", "primary", "asset_clip", clip, {false, 0, 0.25});
    const auto plan = SceneAudioRenderPlan::resolve(project_.document(), project_.package());
    ASSERT_TRUE(plan);
    ASSERT_EQ(plan->sources.size(), 2u);

    const fs::path movie = folder_.path() / "final.mp4";
    MovieAudioMuxer muxer;
    const MovieAudioMuxResult result =
        muxer.mux(videoOnly_, *plan, movie, RenderMovieContainer::mp4);
    EXPECT_NEAR(result.audioStartSeconds, 0, 1e-9);
    // The mix is as long as its longest source: 1.2 - 0.25 = 0.95 s of the clip outlasts the 0.8 s
    // of music.
    EXPECT_NEAR(result.audioDurationSeconds, 0.95, 1e-9);

    const mirel::testing::movie::MovieInfo info = mirel::testing::movie::readMovie(movie);
    EXPECT_EQ(info.videoTracks, 1);
    EXPECT_EQ(info.audioTracks, 1);
    EXPECT_EQ(info.video.codecName, "h264");
    EXPECT_EQ(info.video.frameCount, 30);
    EXPECT_NEAR(info.video.durationSeconds, 1.0, 1e-6);
    EXPECT_EQ(info.audio.codecName, "aac");
    EXPECT_EQ(info.audio.sampleRate, 48000);
    EXPECT_EQ(info.audio.channels, 2);
    // AAC codes blocks of 1024 samples, about 21 ms at 48 kHz, so the length read back may be
    // slightly off.
    EXPECT_NEAR(info.audio.durationSeconds, 0.95, 0.03);
    // The video samples are the silent movie's, unchanged.
    EXPECT_EQ(mirel::testing::movie::decodeFrames(movie),
              mirel::testing::movie::decodeFrames(videoOnly_));

    const std::vector<double> clicks = clickTimes(mirel::testing::movie::decodeAudio(movie));
    ASSERT_EQ(clicks.size(), 2u);
    // Clicks may be off by one video frame, 33 ms.
    EXPECT_NEAR(clicks[0], 0.3, 1.0 / 30);
    EXPECT_NEAR(clicks[1], 0.45, 1.0 / 30);
}

TEST_F(MovieAudioMuxerTest, QuickTimeMovieKeepsTheHEVCTagAndColourOfItsVideo) {
    const fs::path hevc =
        writeVideoOnlyMovie(folder_.path(), RenderMovieCodec::hevc, RenderMovieContainer::mov);
    // The 2 s of music are cut to the project's 1 s, and its single channel comes out as two.
    project_.addBackgroundMusic(AudioTrackFixture{0, 2, 22050, 1, {0.5}}, 1, true);
    const auto plan = SceneAudioRenderPlan::resolve(project_.document(), project_.package());
    ASSERT_TRUE(plan);
    const fs::path movie = folder_.path() / "final.mov";
    const auto result = MovieAudioMuxer().mux(hevc, *plan, movie, RenderMovieContainer::mov);
    EXPECT_NEAR(result.audioDurationSeconds, 1.0, 1e-9);
    const mirel::testing::movie::MovieInfo info = mirel::testing::movie::readMovie(movie);
    EXPECT_NE(info.formatName.find("mov"), std::string::npos);
    EXPECT_EQ(info.video.codecName, "hevc");
    // The tag and colour values were set when the video was encoded, so they show that the mux
    // passes on the stream's description as well as its samples.
    EXPECT_EQ(info.video.codecTag, "hvc1");
    EXPECT_EQ(info.video.colorPrimaries, 1);
    EXPECT_EQ(info.video.colorTransfer, 13);
    EXPECT_EQ(info.video.frameCount, 30);
    EXPECT_EQ(info.audio.codecName, "aac");
    EXPECT_EQ(info.audio.channels, 2);
    const std::vector<double> clicks = clickTimes(mirel::testing::movie::decodeAudio(movie));
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_NEAR(clicks[0], 0.5, 1.0 / 30);
}

TEST_F(MovieAudioMuxerTest, ExistingDestinationIsLeftUntouched) {
    project_.addBackgroundMusic(AudioTrackFixture{0, 0.5, 44100, 1, {}});
    const auto plan = SceneAudioRenderPlan::resolve(project_.document(), project_.package());
    const fs::path movie = folder_.path() / "taken.mp4";
    std::ofstream(movie) << "keep";
    try {
        MovieAudioMuxer().mux(videoOnly_, *plan, movie, RenderMovieContainer::mp4);
        FAIL() << "an existing destination was written";
    } catch (const ProjectOperationFailure& failure) {
        // A taken destination is a project failure with its own code here, whereas the frame
        // encoder throws std::system_error for it.
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::destinationConflict);
    }
    EXPECT_EQ(fs::file_size(movie), 4u);
}

TEST_F(MovieAudioMuxerTest, FailuresLeaveNoMovieBehind) {
    const fs::path music = project_.addBackgroundMusic(AudioTrackFixture{0, 0.5, 44100, 1, {}});
    // The plan must be resolved while the music file is still whole, because the last case changes
    // that file afterwards. That case comes last since the change spoils the source for the
    // others.
    const auto plan = SceneAudioRenderPlan::resolve(project_.document(), project_.package());
    const fs::path movie = folder_.path() / "final.mov";

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(MovieAudioMuxer().mux(videoOnly_, *plan, movie, RenderMovieContainer::mov,
                                       stop.get_token()),
                 support::OperationCancelled);
    // Checked after each case because they share one destination: a file left behind by one would
    // make the next fail as a conflict instead.
    EXPECT_FALSE(fs::exists(movie));

    // A plan without sources, or a "video" that is no movie, cannot be decoded.
    SceneAudioRenderPlan empty = *plan;
    empty.sources.clear();
    EXPECT_THROW(MovieAudioMuxer().mux(videoOnly_, empty, movie, RenderMovieContainer::mov),
                 ProjectOperationFailure);
    EXPECT_FALSE(fs::exists(movie));

    // One extra byte is enough for the source to count as changed since the plan was resolved.
    std::ofstream(music, std::ios::app) << 'x';
    try {
        MovieAudioMuxer().mux(videoOnly_, *plan, movie, RenderMovieContainer::mov);
        FAIL() << "a changed source was muxed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The project audio source is missing or changed.");
    }
    EXPECT_FALSE(fs::exists(movie));
}

TEST_F(MovieAudioMuxerTest, SegmentLimitIsReachedBeforeAnythingIsWritten) {
    // The fixture's own project lasts 1 s, room for 100 passes of 0.01 s; this one lasts 120 s and
    // reaches 12,000.
    AudioProject project(folder_.path() / "long", 120);
    MovieFixture clip;
    clip.audioTracks = {AudioTrackFixture{0, 1.2, 48000, 1, {}}};
    project.addScreenVideo("device_a", "primary", "asset_clip", clip, {true, 0, 0},
                           scene::SceneVideoTrimRange{0, 0.01});
    const auto plan = SceneAudioRenderPlan::resolve(project.document(), project.package());
    ASSERT_TRUE(plan);
    const fs::path movie = folder_.path() / "long.mp4";
    try {
        MovieAudioMuxer().mux(videoOnly_, *plan, movie, RenderMovieContainer::mp4);
        FAIL() << "12,000 segments were muxed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::operationLimitExceeded);
    }
    EXPECT_FALSE(fs::exists(movie));
}

}  // namespace
}  // namespace mirel::render
