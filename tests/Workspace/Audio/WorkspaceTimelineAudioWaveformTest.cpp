/*
 * Checks the path from an audio track to the waveform on the timeline, first stage by stage and
 * then joined up. A request turns track, record and timeline length into a source path, a window
 * and a cache key; the sampler decodes that window into levels from 0 to 1; the cache runs a
 * decoder on a miss and keeps results by key. Sampler tests decode WAV files written here, while
 * cache tests pass lambdas as decoders so that decodes can be counted. The last two tests put the
 * real sampler behind the cache and drive it from a workspace's audio model.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioTimelineWaveform.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformRequest.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformSampler.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/Audio/AudioTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using testing::littleEndian;

// A 44.1 kHz stereo 16-bit WAV whose amplitude at each second is `amplitude(seconds)`: every
// sample alternates between +a and -a, so each bucket's peak is exactly a (to 16-bit precision).
// The right channel carries the signal, the left stays silent.
fs::path writeEnvelopeWAV(const fs::path& file, double seconds,
                          const std::function<double(double)>& amplitude) {
    // The product is cut to whole frames. Each frame takes 4 bytes, two channels of 2 bytes, so
    // one second gives 44100 frames and 176400 data bytes.
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    const std::uint32_t dataBytes = frames * 4;
    // The size after "RIFF" counts everything behind that field: 4 bytes of "WAVE", 24 of the
    // format chunk and 8 of the data chunk's header make 36, plus the samples. The format fields
    // are PCM, 2 channels, the rate, bytes per second, 4 bytes per frame and 16 bits per sample.
    std::string bytes = "RIFF" + littleEndian(36 + dataBytes, 4) + "WAVEfmt " +
                        littleEndian(16, 4) + littleEndian(1, 2) + littleEndian(2, 2) +
                        littleEndian(44100, 4) + littleEndian(44100 * 4, 4) + littleEndian(4, 2) +
                        littleEndian(16, 2) + "data" + littleEndian(dataBytes, 4);
    bytes.reserve(bytes.size() + dataBytes);
    for (std::uint32_t index = 0; index < frames; ++index) {
        const double a = amplitude(index / 44100.0);
        // Amplitudes must stay within 0 to 1, or the scaled value leaves the 16-bit range. For
        // 0.25 the product 8191.75 rounds to 8192, written as +8192 on even frames and -8192 on
        // odd ones.
        const auto value = static_cast<std::int16_t>(std::lround((index % 2 ? -a : a) * 32767));
        bytes += littleEndian(0, 2);
        // The cast to unsigned keeps the two's complement bits, so negative samples are written
        // correctly.
        bytes += littleEndian(static_cast<std::uint16_t>(value), 2);
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a sampler opens it.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// A track and a record that agree with each other and with a file on disk, so a request can be
// made from them unchanged. Tests alter one field and then call make, which reads the members as
// they stand at that moment.
struct RequestFixture {
    mirel::testing::TemporaryDirectory folder;
    // Initialised from folder, so folder has to be declared first.
    fs::path project = folder.path() / "Project.mirel";
    scene::SceneAudioTrack track;
    scene::SceneAudioAssetRecord record;

    RequestFixture() {
        fs::create_directories(project / "Assets/Audio");
        // Five bytes, matching byteCount below. They are not decodable audio, which is enough here
        // because building a request does not decode the file.
        std::ofstream(project / "Assets/Audio/theme.m4a") << "audio";
        track.assetID = "A1";
        record.id = "A1";
        record.relativePath = "Assets/Audio/theme.m4a";
        record.byteCount = 5;
        record.durationSeconds = 120;
        record.sha256 = "sha256:" + std::string(64, 'a');
    }
    std::optional<WorkspaceTimelineAudioWaveformRequest> make(double timeline) const {
        return WorkspaceTimelineAudioWaveformRequest::make(track, record, project, timeline);
    }
};

// The window is the timeline length rounded up to a multiple of 10 seconds, at least 10, then cut
// to the file's length. The key ends with the byte count and the window in milliseconds: 25 s
// against a 120 s file gives 30 s and ":5:30000", against a 12.5 s file ":5:12500". An exact 30
// stays at 30, while 30.001 moves on to 40.
TEST(WorkspaceTimelineAudioWaveformRequestTest, TheWindowGrowsInTenSecondStepsWithinTheFile) {
    struct Case {
        double timeline;
        double file;
        std::string keyEnd;
    };
    // Neither value can be rounded to a step, so both fall back to the smallest window. Infinity
    // does not select the whole 120 s file.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    for (const Case& c :
         {Case{25, 120, ":5:30000"}, Case{25, 12.5, ":5:12500"}, Case{0, 120, ":5:10000"},
          Case{nan, 120, ":5:10000"}, Case{infinity, 120, ":5:10000"}, Case{0, 4.2, ":5:4200"},
          Case{30, 120, ":5:30000"}, Case{30.001, 120, ":5:40000"}, Case{3, 120, ":5:10000"}}) {
        RequestFixture fixture;
        fixture.record.durationSeconds = c.file;
        const auto request = fixture.make(c.timeline);
        ASSERT_TRUE(request) << c.timeline;
        EXPECT_EQ(request->cacheKey, "waveform-v3:sha256:" + std::string(64, 'a') + c.keyEnd)
            << c.timeline << " / " << c.file;
        // The request holds the resolved path, so the expected one is resolved too; otherwise the
        // comparison would fail where the temporary directory is itself reached through a link.
        EXPECT_EQ(request->sourceURL, fs::canonical(fixture.project / "Assets/Audio/theme.m4a"));
    }
}

// Each case breaks one condition of a fixture that yields a request for the same 25 seconds in the
// test above, so a refusal can only come from that change.
TEST(WorkspaceTimelineAudioWaveformRequestTest, NothingToDrawGivesNoRequest) {
    struct Case {
        const char* name;
        std::function<void(RequestFixture&)> change;
    };
    const std::vector<Case> cases{
        {"other asset", [](RequestFixture& f) { f.track.assetID = "A2"; }},
        {"empty duration", [](RequestFixture& f) { f.record.durationSeconds = 0; }},
        {"missing file", [](RequestFixture& f) { f.record.relativePath = "Assets/Audio/x.m4a"; }},
        {"outside the package",
         [](RequestFixture& f) {
             // The file is really created, so the refusal comes from its place outside the project
             // folder and not from its absence.
             std::ofstream(f.folder.path() / "outside.m4a") << "audio";
             f.record.relativePath = "../outside.m4a";
         }},
        {"link leading out",
         [](RequestFixture& f) {
             std::ofstream(f.folder.path() / "outside.m4a") << "audio";
             // The link's own path lies inside the project and only its target is outside, so
             // comparing unresolved paths would let this one through.
             fs::create_symlink(f.folder.path() / "outside.m4a", f.project / "Assets/link.m4a");
             f.record.relativePath = "Assets/link.m4a";
         }},
        {"folder", [](RequestFixture& f) { f.record.relativePath = "Assets/Audio"; }},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case keeps one change from leaking into the next.
        RequestFixture fixture;
        c.change(fixture);
        EXPECT_FALSE(fixture.make(25)) << c.name;
    }
    RequestFixture fixture;
    EXPECT_FALSE(WorkspaceTimelineAudioWaveformRequest::make(std::nullopt, fixture.record,
                                                             fixture.project, 25));
    EXPECT_FALSE(WorkspaceTimelineAudioWaveformRequest::make(fixture.track, std::nullopt,
                                                             fixture.project, 25));
}

// Levels are peak divided by reference, raised to 1.35. The quiet half gives (0.25 / 0.5)^1.35,
// about 0.392, and the loud half 1. The step at 2.5 of 5 seconds falls at bucket 2048 of 4096, so
// indices 2000 and 2100 check both sides of it closely.
TEST(WorkspaceTimelineAudioWaveformSamplerTest, AKnownEnvelopeGivesItsPeaks) {
    mirel::testing::TemporaryDirectory folder;
    // Quiet first half, twice as loud second half; the reference is the loud level.
    const fs::path file = writeEnvelopeWAV(folder.path() / "envelope.wav", 5,
                                           [](double t) { return t < 2.5 ? 0.25 : 0.5; });
    const std::vector<double> samples = WorkspaceTimelineAudioWaveformSampler::samples(file, 5);
    ASSERT_EQ(samples.size(), 4096u);
    const double quiet = std::pow(0.5, 1.35);
    for (std::size_t index : {std::size_t(10), std::size_t(1000), std::size_t(2000)})
        EXPECT_NEAR(samples[index], quiet, 0.002) << index;
    for (std::size_t index : {std::size_t(2100), std::size_t(3000), std::size_t(4095)})
        EXPECT_NEAR(samples[index], 1.0, 0.002) << index;

    // A shorter window samples only the start; a longer one stops at the end of the file.
    const auto start = WorkspaceTimelineAudioWaveformSampler::samples(file, 2);
    ASSERT_EQ(start.size(), 4096u);
    EXPECT_NEAR(start.back(), 1.0, 0.002);  // only the quiet level: it is its own reference
    // Buckets follow the audio actually present. Counting 40 seconds at 360 per second would give
    // 14400, but the 5-second file stays at the minimum of 4096.
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::samples(file, 40).size(), 4096u);

    const fs::path silent =
        writeEnvelopeWAV(folder.path() / "silent.wav", 1, [](double) { return 0.0; });
    // With no peak above zero there is no reference to divide by; the result is a full row of
    // zeros, neither empty nor NaN.
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::samples(silent, 1),
              std::vector<double>(4096, 0.0));
}

TEST(WorkspaceTimelineAudioWaveformSamplerTest, BucketsAndNormalisation) {
    // The count is 360 buckets per second, held between 4096 and 65536. Five seconds would need
    // only 1800 and is raised to 4096, 60 seconds give 21600, and 200 seconds would need 72000 and
    // are capped.
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::bucketCount(5 * 44100, 44100), 4096u);
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::bucketCount(60 * 44100, 44100), 21600u);
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::bucketCount(200 * 44100, 44100), 65536u);
    // A sample rate of zero gives no length in seconds, so the minimum is returned.
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::bucketCount(1, 0), 4096u);

    // One loud click among quiet music: the 98th percentile is the reference, so the click is
    // cut to 1 and the rest stays visible.
    std::vector<float> peaks;
    for (int value = 1; value <= 100; ++value)
        peaks.push_back(float(value) / 1000);
    peaks.push_back(1.0F);
    // The zero is left out when the reference is chosen. Were it counted, index 98 of the sorted
    // values would be 0.098 and not 0.099, and the check on element 49 would fail.
    peaks.push_back(0.0F);
    const auto normalized = WorkspaceTimelineAudioWaveformSampler::normalized(peaks);
    ASSERT_EQ(normalized.size(), peaks.size());
    const double reference = 0.099;  // index floor(100 * 0.98) = 98 of 101 sorted values
    // Element 49 holds 0.050, which comes to about 0.398. Order and positions of the input are
    // kept; sorting serves only to find the reference.
    EXPECT_NEAR(normalized[49], std::pow(0.050 / reference, 1.35), 1e-6);
    EXPECT_DOUBLE_EQ(normalized[100], 1.0);
    EXPECT_DOUBLE_EQ(normalized[101], 0.0);
    // The second argument decides what silence becomes: true gives an empty vector, the default
    // gives one zero per input peak.
    EXPECT_TRUE(WorkspaceTimelineAudioWaveformSampler::normalized({0, 0}, true).empty());
    EXPECT_EQ(WorkspaceTimelineAudioWaveformSampler::normalized({0, 0}),
              std::vector<double>(2, 0.0));
}

TEST(WorkspaceTimelineAudioWaveformSamplerTest, CancellingStopsDecodingBetweenChunks) {
    mirel::testing::TemporaryDirectory folder;
    const fs::path file =
        writeEnvelopeWAV(folder.path() / "long.wav", 60, [](double) { return 0.5; });
    std::stop_source stopped;
    stopped.request_stop();
    // The token is already stopped on entry, so the call must throw and not return a partial
    // waveform.
    EXPECT_THROW(WorkspaceTimelineAudioWaveformSampler::samples(file, 60, stopped.get_token()),
                 support::OperationCancelled);

    // Stopped while decoding: the next chunk boundary ends it with a cancellation.
    std::stop_source stop;
    std::atomic<bool> cancelled = false;
    std::atomic<bool> finished = false;
    // Only the cancellation is caught. Any other exception would leave the thread function and
    // terminate the whole test program.
    std::thread decoding([&] {
        try {
            WorkspaceTimelineAudioWaveformSampler::samples(file, 60, stop.get_token());
            finished = true;
        } catch (const support::OperationCancelled&) {
            cancelled = true;
        }
    });
    // The stop may arrive before the thread has begun or while it decodes; both must end in the
    // same exception.
    stop.request_stop();
    // The flags are read only after the join, when the thread can no longer change them.
    decoding.join();
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(finished);

    EXPECT_ANY_THROW(WorkspaceTimelineAudioWaveformSampler::samples(folder.path() / "none.wav", 1));
}

// The path leads to no real file, so these requests only suit caches whose decoder is a lambda
// that never opens it.
WorkspaceTimelineAudioWaveformRequest request(const std::string& key) {
    return {key, "/nowhere/" + key + ".m4a", 10};
}

TEST(WorkspaceTimelineAudioWaveformCacheTest, AStoredWaveformReturnsWithoutDecoding) {
    int decodes = 0;
    // The decoder answers with the key's length, so {1} for "a" shows that the value came from
    // this lambda.
    WorkspaceTimelineAudioWaveformCache cache([&](const auto& r, std::stop_token) {
        ++decodes;
        return std::vector<double>{double(r.cacheKey.size())};
    });
    // cachedSamples only looks the key up. The later count of one decode shows that this miss
    // started none.
    EXPECT_FALSE(cache.cachedSamples("a"));
    EXPECT_EQ(cache.samples(request("a")), std::vector<double>{1});
    EXPECT_EQ(cache.samples(request("a")), std::vector<double>{1});
    EXPECT_EQ(cache.cachedSamples("a"), std::vector<double>{1});
    EXPECT_EQ(decodes, 1);
    // The key alone decides: another path with the same key is not decoded again.
    EXPECT_EQ(cache.samples(WorkspaceTimelineAudioWaveformRequest{"a", "/elsewhere.m4a", 20}),
              std::vector<double>{1});
    EXPECT_EQ(decodes, 1);
}

TEST(WorkspaceTimelineAudioWaveformCacheTest, KeepsTheEightMostRecentlyUsed) {
    WorkspaceTimelineAudioWaveformCache cache(
        [](const auto&, std::stop_token) { return std::vector<double>{0.5}; });
    // Fills the cache exactly to its limit, so the ninth key is the first to push one out, namely
    // k1.
    for (int index = 1; index <= 8; ++index)
        cache.samples(request("k" + std::to_string(index)));
    cache.samples(request("k9"));
    // keys() lists the least recently used key first, so the front is the next to be evicted.
    EXPECT_EQ(cache.keys(),
              (std::vector<std::string>{"k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"}));
    // Touching the oldest moves it to the back, so the next store evicts the second instead.
    cache.samples(request("k2"));
    cache.samples(request("k10"));
    EXPECT_EQ(cache.keys(),
              (std::vector<std::string>{"k4", "k5", "k6", "k7", "k8", "k9", "k2", "k10"}));
}

TEST(WorkspaceTimelineAudioWaveformCacheTest, FailuresAndCancellationsAreEmptyAndNotStored) {
    std::vector<std::string> logged;
    // The sink captures a local vector by reference, so the previous sink must be put back before
    // this test returns.
    const auto previous = support::setLogSink(
        [&](support::LogLevel level, std::string_view area, std::string_view message) {
            if (level == support::LogLevel::error)
                logged.push_back(std::string(area) + ": " + std::string(message));
        });
    int decodes = 0;
    std::stop_source late;
    // Three outcomes, chosen by key: an ordinary error, a cancellation thrown by the decoder, and
    // a decode that completes although its caller has stopped meanwhile.
    WorkspaceTimelineAudioWaveformCache cache([&](const auto& r, std::stop_token) {
        ++decodes;
        if (r.cacheKey == "broken")
            throw std::runtime_error("unreadable");
        if (r.cacheKey == "cancelled")
            throw support::OperationCancelled();
        // The caller gives up while this decode runs: its finished result is dropped.
        late.request_stop();
        return std::vector<double>{1};
    });
    EXPECT_TRUE(cache.samples(request("broken")).empty());
    EXPECT_TRUE(cache.samples(request("cancelled")).empty());
    EXPECT_TRUE(cache.samples(request("late"), late.get_token()).empty());
    // Put back before the ASSERT below, which returns from the test at once when it fails.
    support::setLogSink(previous);
    EXPECT_TRUE(cache.keys().empty());
    // Only "broken" is logged as an error. The two cancellations leave the same empty result but
    // no error entry.
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 can match only at the start, so this checks a prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(logged[0].rfind("TimelineWaveform: Timeline audio waveform decoding failed.", 0), 0u)
        << logged[0];
    // Not stored, so the next request decodes again.
    cache.samples(request("broken"));
    // Three first attempts and the repeat of "broken" make four.
    EXPECT_EQ(decodes, 4);
}

TEST(WorkspaceAudioTimelineWaveformTest, TheShownTrackGetsItsWaveformAndMix) {
    testing::AudioTestWorkspace workspace;
    int decodes = 0;
    WorkspaceTimelineAudioWaveformCache cache([&](const auto& r, std::stop_token stop) {
        ++decodes;
        return WorkspaceTimelineAudioWaveformSampler::samples(r.sourceURL, r.sourceDuration, stop);
    });
    // The waveform keeps working with the cache it is given by pointer, so the cache is declared
    // first and outlives it.
    WorkspaceAudioTimelineWaveform waveform(workspace.audio(), &cache);
    waveform.setTimelineDuration(25);
    EXPECT_FALSE(waveform.presentation());

    ASSERT_TRUE(workspace.importTrack());
    // The presentation can exist before its samples do, so the wait asks for both, testing the
    // optional before reading through it.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return waveform.presentation() && !waveform.presentation()->samples.empty(); }));
    EXPECT_EQ(waveform.presentation()->samples.size(), 4096u);
    EXPECT_DOUBLE_EQ(waveform.presentation()->sourceDuration, 1.0);  // the 1-second file
    EXPECT_TRUE(waveform.presentation()->loops);
    EXPECT_FALSE(waveform.presentation()->muted);

    workspace.audio().setMuted(true);
    // Read straight after the change, without running the event loop: muting reaches the
    // presentation during the call.
    EXPECT_TRUE(waveform.presentation()->muted);
    // Another duration within the file's length keeps the key: no second decode.
    waveform.setTimelineDuration(12);
    // 25 seconds round up to 30 and 12 to 20, but both are cut to the 1-second file, which leaves
    // the key unchanged.
    EXPECT_FALSE(waveform.isDecoding());
    EXPECT_EQ(decodes, 1);

    // A second view of the same workspace finds the waveform stored.
    WorkspaceAudioTimelineWaveform second(workspace.audio(), &cache);
    second.setTimelineDuration(25);
    // No wait is needed here, since stored samples are taken while the duration is being set.
    EXPECT_EQ(second.presentation()->samples, waveform.presentation()->samples);
    EXPECT_EQ(decodes, 1);

    workspace.audio().removeAudio();
    ASSERT_TRUE(workspace.settle());
    EXPECT_FALSE(waveform.presentation());
}

// The initial load of a workspace as the timeline sees it: preparing while the overlay is up,
// owning one request, and handing over its samples.
class FakeInitialLoad final : public QObject, public WorkspaceInitialAudioWaveformPreparing {
public:
    bool isPreparingInitialResources() const override { return preparing; }
    bool ownsInitialAudioWaveformRequest(
        const WorkspaceTimelineAudioWaveformRequest& request) const override {
        // An empty optional never equals a request, so nothing is owned until a test sets it.
        return owned == request;
    }
    std::optional<std::vector<double>> preparedAudioWaveformSamples(
        const WorkspaceTimelineAudioWaveformRequest& request) const override {
        // Samples are handed over only for the very request they were made for; another one gets
        // nothing.
        return prepared && prepared->first == request ? std::optional(prepared->second)
                                                      : std::nullopt;
    }
    void observeInitialAudioWaveform(const QObject* context,
                                     std::function<void()> onChange) override {
        // Borrows a signal that QObject already has, so the class needs none of its own. Passing
        // context ties the connection to that object's lifetime, and the callback ends with it.
        QObject::connect(this, &QObject::objectNameChanged, context, std::move(onChange));
    }
    // Qt emits objectNameChanged only when the name differs, so each call appends a dot to make it
    // new.
    void notify() { setObjectName(objectName() + "."); }

    bool preparing = true;
    std::optional<WorkspaceTimelineAudioWaveformRequest> owned;
    std::optional<std::pair<WorkspaceTimelineAudioWaveformRequest, std::vector<double>>> prepared;
};

TEST(WorkspaceAudioTimelineWaveformTest, TheInitialLoadsWaveformIsTakenWithoutASecondDecode) {
    testing::AudioTestWorkspace workspace;
    int decodes = 0;
    WorkspaceTimelineAudioWaveformCache cache([&](const auto& r, std::stop_token stop) {
        ++decodes;
        return WorkspaceTimelineAudioWaveformSampler::samples(r.sourceURL, r.sourceDuration, stop);
    });
    FakeInitialLoad initial;
    WorkspaceAudioTimelineWaveform waveform(workspace.audio(), &cache);
    // Set before the import; otherwise the waveform could start its own decode as soon as the
    // track appears.
    waveform.setInitialWaveform(&initial);
    waveform.setTimelineDuration(25);
    ASSERT_TRUE(workspace.importTrack());
    // The request is known even though nothing is decoded yet, and the lines below dereference it.
    ASSERT_TRUE(waveform.request());
    // While the overlay is up the timeline waits for the prepared waveform.
    testing::spin(std::chrono::milliseconds(100));
    EXPECT_FALSE(waveform.isDecoding());
    EXPECT_EQ(decodes, 0);
    EXPECT_TRUE(waveform.presentation()->samples.empty());

    // The initial load computes it once, through the same cache, and hands it over.
    initial.owned = waveform.request();
    // This call is the single decode counted below, and it also leaves the samples in the cache.
    initial.prepared = {*waveform.request(), cache.samples(*waveform.request())};
    // All three fields must be set before notify, because the waveform reads them while the signal
    // is being delivered.
    initial.preparing = false;
    initial.notify();
    EXPECT_EQ(waveform.presentation()->samples, initial.prepared->second);
    EXPECT_FALSE(waveform.isDecoding());
    EXPECT_EQ(decodes, 1);

    // Without an initial load the timeline decodes for itself (here from the stored samples).
    waveform.setInitialWaveform(nullptr);
    // A new waveform that never had an initial load. It finds the samples under the same key, so
    // the count stays at one.
    WorkspaceAudioTimelineWaveform alone(workspace.audio(), &cache);
    alone.setTimelineDuration(25);
    EXPECT_EQ(alone.presentation()->samples, initial.prepared->second);
    EXPECT_EQ(decodes, 1);
}

}  // namespace
}  // namespace mirel::workspace
