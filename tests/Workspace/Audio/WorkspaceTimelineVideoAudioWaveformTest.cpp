/*
 * Checks the waveform of a screen video's own sound: which records yield a request, what the
 * sampler reads from a stretch of a movie, and how the cache treats its failures. A request
 * carries a start, a length and the expected byte count, and the sampler compares that count with
 * the file before trusting it. Silence and missing sound are normal empty results, while a wrong
 * file is an exception that the cache logs and turns into an empty result. Movies are written into
 * a temporary folder for each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformRequest.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineVideoAudioWaveformSampler.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Audio/AudioTestMovie.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using Request = WorkspaceTimelineVideoAudioWaveformRequest;
using Sampler = WorkspaceTimelineVideoAudioWaveformSampler;

// A record that meets every condition of Request::make for "asset_1". Tests copy it and spoil one
// field at a time.
scene::SceneBackgroundAssetRecord screenVideoRecord(std::int64_t byteCount = 1000) {
    scene::SceneBackgroundAssetRecord record;
    record.id = "asset_1";
    record.kind = scene::SceneBackgroundMediaKind::video;
    record.destination = scene::SceneProjectMediaDestination::screen;
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.byteCount = byteCount;
    return record;
}

TEST(WorkspaceTimelineVideoAudioWaveformRequestTest, KeyAndConditions) {
    // The path need not exist, as no file is looked at here. The key joins hash, byte count, start
    // and length, with times in rounded milliseconds: 1.2345 s becomes 1235, where cutting off
    // would give 1234.
    const auto made =
        Request::make("/p/video.mov", "asset_1", screenVideoRecord(), 1.2345, 10, true);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->cacheKey,
              "waveform-v5:screen-video:sha256:" + std::string(64, 'a') + ":1000:1235:10000");
    EXPECT_EQ(made->sourceURL, fs::path("/p/video.mov"));
    EXPECT_EQ(made->expectedByteCount, 1000);

    struct Case {
        const char* name;
        std::optional<scene::SceneBackgroundAssetRecord> record;
        double start, duration;
        bool hasAudio;
    };
    auto background = screenVideoRecord();
    background.destination = scene::SceneProjectMediaDestination::background;
    auto image = screenVideoRecord();
    image.kind = scene::SceneBackgroundMediaKind::image;
    auto other = screenVideoRecord();
    other.id = "asset_2";
    // The length of 1800.5 lies just above the limit of 1800 seconds. In "past a day" start and
    // length are each acceptable, but their sum of 86500 exceeds the 86400 seconds of a day, so
    // the end of the stretch is checked as well.
    const Case refused[] = {
        {"no sound", screenVideoRecord(), 0, 10, false},
        {"no record", std::nullopt, 0, 10, true},
        {"another asset", other, 0, 10, true},
        {"a background", background, 0, 10, true},
        {"an image", image, 0, 10, true},
        {"empty file", screenVideoRecord(0), 0, 10, true},
        {"too long", screenVideoRecord(), 0, 1800.5, true},
        {"past a day", screenVideoRecord(), 86000, 500, true},
        {"negative start", screenVideoRecord(), -1, 10, true},
        {"no length", screenVideoRecord(), 0, 0, true},
        {"not finite", screenVideoRecord(), 0, std::nan(""), true},
    };
    for (const Case& c : refused)
        EXPECT_FALSE(
            Request::make("/p/video.mov", "asset_1", c.record, c.start, c.duration, c.hasAudio))
            << c.name;
}

// GoogleTest builds this anew for each test, so no movie is shared between them. temporary must
// stay ahead of folder, which refers to its path.
class VideoAudioWaveformSamplerTest : public ::testing::Test {
protected:
    mirel::testing::TemporaryDirectory temporary;
    const fs::path& folder = temporary.path();
};

TEST_F(VideoAudioWaveformSamplerTest, AKnownEnvelopeGivesItsPeaks) {
    // Quiet for two seconds, loud for two.
    const fs::path movie = folder / "steps.mov";
    testing::writeAudioTestMovie(movie, 4, [](double t) { return t < 2 ? 0.2 : 0.8; });
    // The sampler demands the exact byte count, so it is read from the finished movie.
    const auto size = static_cast<std::int64_t>(fs::file_size(movie));

    const std::vector<double> whole = Sampler::samples(movie, 0, 4, size);
    ASSERT_EQ(whole.size(), 4096u);
    // The loud level is the reference, so the quiet part gives 0.25^1.35, about 0.154. Four
    // seconds in 4096 buckets make 1024 per second, which puts the step at bucket 2048, between
    // indices 1900 and 2200.
    const double quiet = std::pow(0.2 / 0.8, 1.35);
    EXPECT_NEAR(whole[100], quiet, 0.01);
    EXPECT_NEAR(whole[1900], quiet, 0.01);
    EXPECT_NEAR(whole[2200], 1.0, 0.01);
    EXPECT_NEAR(whole[4000], 1.0, 0.01);

    // A stretch from 1 s: the step lies a quarter of the way in.
    const std::vector<double> later = Sampler::samples(movie, 1, 4, size);
    ASSERT_EQ(later.size(), 4096u);
    EXPECT_NEAR(later[500], quiet, 0.01);
    EXPECT_NEAR(later[1500], 1.0, 0.01);
    EXPECT_NEAR(later[3500], 0.0, 1e-9);  // past the sound's end

    // Past the end of the sound: nothing to draw.
    EXPECT_TRUE(Sampler::samples(movie, 5, 2, size).empty());
}

TEST_F(VideoAudioWaveformSamplerTest, SilenceAndMissingSoundGiveNoWaveformAndNoError) {
    const fs::path mute = folder / "mute.mov";
    // The empty function in place of an envelope makes the movie for the missing-sound case; the
    // second movie has sound whose samples are all zero.
    testing::writeAudioTestMovie(mute, 1, {});
    const fs::path silent = folder / "silent.mov";
    testing::writeAudioTestMovie(silent, 1, [](double) { return 0.0; });

    std::vector<std::string> logged;
    // The log has to be watched because the cache also answers a failure with an empty result.
    // Only the absence of errors tells silence from a failed decode.
    const auto previous = support::setLogSink(
        [&](support::LogLevel level, std::string_view, std::string_view message) {
            if (level == support::LogLevel::error)
                logged.emplace_back(message);
        });
    WorkspaceTimelineAudioWaveformCache& cache = WorkspaceTimelineAudioWaveformCache::shared();
    for (const fs::path& movie : {mute, silent}) {
        const auto size = static_cast<std::int64_t>(fs::file_size(movie));
        EXPECT_TRUE(Sampler::samples(movie, 0, 1, size).empty()) << movie;
        // The "test:" prefix cannot match a key from Request::make, which begins with
        // "waveform-v5:", so entries in the shared cache do not mix.
        Request request{"test:" + movie.filename().string(), movie, 0, 1, size};
        EXPECT_TRUE(cache.samples(request).empty());
    }
    support::setLogSink(previous);
    EXPECT_TRUE(logged.empty());
}

TEST_F(VideoAudioWaveformSamplerTest, AnotherFileIsRefused) {
    const fs::path movie = folder / "clip.mov";
    testing::writeAudioTestMovie(movie, 1, [](double) { return 0.5; });
    const auto size = static_cast<std::int64_t>(fs::file_size(movie));
    // One byte of difference is enough to take the file for another one.
    EXPECT_THROW(Sampler::samples(movie, 0, 1, size + 1),
                 WorkspaceTimelineVideoAudioWaveformFailure);
    // The length limit applies to the stretch asked for, though the movie itself lasts one second.
    EXPECT_THROW(Sampler::samples(movie, 0, 1801, size),
                 WorkspaceTimelineVideoAudioWaveformFailure);
    // The link leads to the right movie with the right size, and is still refused for being a
    // link.
    fs::create_symlink(movie, folder / "link.mov");
    EXPECT_THROW(Sampler::samples(folder / "link.mov", 0, 1, size),
                 WorkspaceTimelineVideoAudioWaveformFailure);
    EXPECT_THROW(Sampler::samples(folder, 0, 1, size), WorkspaceTimelineVideoAudioWaveformFailure);

    // The cache logs the failure, answers with nothing and stores nothing.
    int errors = 0;
    const auto previous =
        support::setLogSink([&](support::LogLevel level, std::string_view, std::string_view) {
            errors += level == support::LogLevel::error;
        });
    // The cache takes one decoder per kind of request. The first serves audio requests and is not
    // reached here; the second passes the video request's fields to the real sampler.
    WorkspaceTimelineAudioWaveformCache cache(
        [](const auto&, std::stop_token) { return std::vector<double>{}; },
        [](const Request& r, std::stop_token stop) {
            return Sampler::samples(r.sourceURL, r.sourceStartSeconds, r.sourceDuration,
                                    r.expectedByteCount, stop);
        });
    EXPECT_TRUE(cache.samples(Request{"wrong-size", movie, 0, 1, size + 1}).empty());
    support::setLogSink(previous);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(cache.keys().empty());
    // The same movie with its true size succeeds and is stored, so the earlier failure came from
    // the byte count alone.
    EXPECT_FALSE(cache.samples(Request{"right-size", movie, 0, 1, size}).empty());
    EXPECT_EQ(cache.keys(), std::vector<std::string>{"right-size"});
}

TEST_F(VideoAudioWaveformSamplerTest, CancellingStopsBetweenChunks) {
    const fs::path movie = folder / "long.mov";
    testing::writeAudioTestMovie(movie, 2, [](double) { return 0.5; });
    std::stop_source stop;
    // Stopped before the call, so the outcome does not depend on how fast the movie is decoded.
    stop.request_stop();
    EXPECT_THROW(Sampler::samples(movie, 0, 2, static_cast<std::int64_t>(fs::file_size(movie)),
                                  stop.get_token()),
                 support::OperationCancelled);
}

}  // namespace
}  // namespace mirel::workspace
