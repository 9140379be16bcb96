/*
 * Plays click tracks through `AudioPlayer` without a sound card and checks when the clicks are
 * heard. A test writes a WAV file, sets it as the source, starts playback at a host time slightly
 * ahead, and then pulls blocks through `ManualOutput` with host times of its own choosing.
 * `clickTimes` turns the samples heard into seconds, which are compared with times worked out from
 * the source. The player and the test meet in `ManualOutput::Shared`, whose pull must have been
 * set by `start` before `listen` can use it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <thread>
#include <vector>

#include "Mirel/Canvas/Audio/AudioPlayer.h"
#include "Mirel/Canvas/Audio/FFmpegAudioFileDecoder.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

// Frames per second on the output side. The files are written at 44,100 by default, so playing one
// also exercises resampling.
constexpr int kRate = 48'000;

// A mono 16-bit WAV file of `seconds` of silence with a one-millisecond full-scale click at each
// of `clicks` (seconds).
void writeClickTrack(const std::filesystem::path& file, double seconds,
                     const std::vector<double>& clicks, int rate = 44'100) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::vector<std::int16_t> samples(frames, 0);
    for (const double click : clicks) {
        const auto start = static_cast<std::size_t>(std::llround(click * rate));
        // A click lasts rate / 1000 samples, 44 at the default rate. The second bound cuts it off
        // when it starts close to the end of the track.
        for (std::size_t index = start; index < start + rate / 1000 && index < samples.size();
             ++index) {
            samples[index] = 30'000;
        }
    }
    std::ofstream out(file, std::ios::binary);
    // Writes the low `bytes` bytes of a value with the least significant first, as WAV headers
    // need, whatever the byte order of the host: `word(16, 4)` gives 16, 0, 0, 0.
    auto word = [&](std::uint32_t value, int bytes) {
        for (int index = 0; index < bytes; ++index) {
            out.put(static_cast<char>((value >> (8 * index)) & 0xFF));
        }
    };
    const std::uint32_t dataBytes = frames * 2;
    out.write("RIFF", 4);
    // The size field leaves out the 8 bytes of the "RIFF" tag and of the field itself, so the
    // 44-byte header counts as 36. Three seconds at 44,100 make 132,300 frames and 264,600 data
    // bytes.
    word(36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    word(16, 4);
    word(1, 2);
    word(1, 2);
    word(static_cast<std::uint32_t>(rate), 4);
    word(static_cast<std::uint32_t>(rate) * 2, 4);
    word(2, 2);
    word(16, 2);
    out.write("data", 4);
    word(dataBytes, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

// A device the test drives: it pulls when told, as if the frames were heard at a given time.
class ManualOutput final : public AudioOutputting {
public:
    // The player takes ownership of the output, so the test keeps hold of this shared part to
    // reach the pull function afterwards.
    struct Shared {
        Pull pull;
        bool started = false;
    };
    explicit ManualOutput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    bool start(const AudioPCMFormat&, Pull pull) override {
        shared_->pull = std::move(pull);
        shared_->started = true;
        return true;
    }
    // With the pull gone, `listen` has nothing to call. A test that listens after `pause`
    // therefore relies on pausing not to stop the output.
    void stop() override { shared_->pull = nullptr; }

private:
    std::shared_ptr<Shared> shared_;
};

// Left-channel samples heard from `from` on, pulled in 10 ms blocks. A device pulls in real time;
// the blocks here come at half that pace, so that the decoding thread (which keeps a bounded
// buffer ahead, and must seek again at a loop's end) stays ahead of them on a loaded machine too.
std::vector<float> listen(ManualOutput::Shared& device, double from, double seconds) {
    std::vector<float> heard;
    const std::size_t block = kRate / 100;
    std::vector<float> samples(block * 2);
    // `at` is the host time claimed for a block and is independent of the real time spent
    // sleeping. The small margin keeps rounding in the repeated additions from adding a block: one
    // second is 100 blocks of 480 frames.
    for (double at = from; at < from + seconds - 1e-9; at += 0.01) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        device.pull(samples.data(), block, at);
        for (std::size_t frame = 0; frame < block; ++frame) {
            // Samples are interleaved in stereo, so the left channel is at the even indexes.
            heard.push_back(samples[frame * 2]);
        }
    }
    return heard;
}

// Host times (relative to `from`) at which a click starts.
std::vector<double> clickTimes(const std::vector<float>& heard, float threshold = 0.3F) {
    std::vector<double> times;
    for (std::size_t index = 0; index < heard.size(); ++index) {
        // Counts rising edges, so a click of about 48 loud samples gives one time, that of its
        // first sample: index 14,400 is 0.3 s. Sound that is already loud at index 0 counts as a
        // click too.
        if (std::abs(heard[index]) > threshold &&
            (index == 0 || std::abs(heard[index - 1]) <= threshold)) {
            times.push_back(static_cast<double>(index) / kRate);
        }
    }
    return times;
}

// Members are destroyed in reverse order, so the player goes before the device state and the
// folder whose files it reads. `device` must also be declared before `player`, which is built from
// it.
struct AudioPlayerTest : ::testing::Test {
    mirel::testing::TemporaryDirectory folder;
    std::shared_ptr<ManualOutput::Shared> device = std::make_shared<ManualOutput::Shared>();
    AudioPlayer player{std::make_unique<ManualOutput>(device)};

    std::filesystem::path track(const std::vector<double>& clicks, double seconds = 3) {
        const auto file = folder.path() / "clicks.wav";
        writeClickTrack(file, seconds, clicks);
        return file;
    }

    // Starts playing `sourceTime` a little ahead, so the decoding thread has it ready.
    double playSoon(double sourceTime) {
        // The start lies 250 ms ahead and the sleep takes at least 150 of them, which gives the
        // decoder time to fill its buffer. The result is the host time at which `sourceTime` is
        // heard, the base for the times passed to `listen`.
        const double host = audioHostTimeNow() + 0.25;
        player.play(sourceTime, host);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        return host;
    }
};

TEST_F(AudioPlayerTest, DecoderSeeksToTheExactSampleAndResamples) {
    const auto file = track({1.0});
    FFmpegAudioFileDecoder decoder(file, folder.path());
    ASSERT_TRUE(decoder.hasAudio());
    EXPECT_NEAR(*decoder.durationSeconds(), 3.0, 0.01);
    decoder.seek(0.9);
    std::vector<float> samples(kRate / 5 * 2);
    // Reads 9,600 frames, or 0.2 s, from 0.9 s on: the click at 1.0 s falls 0.1 s in and the
    // position ends at 1.1 s. Frames are counted at the output rate, not the file's.
    ASSERT_EQ(decoder.read(samples.data(), kRate / 5), static_cast<std::size_t>(kRate / 5));
    std::vector<float> left;
    for (std::size_t index = 0; index < samples.size(); index += 2) {
        left.push_back(samples[index]);
    }
    const auto clicks = clickTimes(left);
    ASSERT_FALSE(clicks.empty());
    EXPECT_NEAR(clicks.front(), 0.1, 0.001);
    EXPECT_NEAR(decoder.position(), 1.1, 1e-6);
}

TEST_F(AudioPlayerTest, SoundIsHeardAtTheHostTimeOfItsSourceTime) {
    player.setSource(AudioPlayer::Source{track({1.0, 1.5}), folder.path()});
    const double host = playSoon(0.8);
    const double from = host - 0.1;
    const auto clicks = clickTimes(listen(*device, from, 1.0));
    ASSERT_EQ(clicks.size(), 2U);
    // Source 1.0 s is 0.2 s after the start, and the start is 0.1 s into the listening.
    EXPECT_NEAR(clicks[0], 0.3, 0.002);
    // Source 1.5 s is 0.7 s after the start, plus the 0.1 s of listening before it.
    EXPECT_NEAR(clicks[1], 0.8, 0.002);
    // The clock is plain arithmetic, 0.8 + 0.5, hence the much tighter tolerance than for sound.
    EXPECT_NEAR(player.clock().sourceTime(host + 0.5), 1.3, 1e-9);
    EXPECT_EQ(player.hasAudio(), true);
}

TEST_F(AudioPlayerTest, LoopingRangeRepeatsAndAStoppedPlayerIsSilent) {
    player.setSource(AudioPlayer::Source{track({0.3}), folder.path()});
    // The second argument is a length, not an end: the range runs from 0.2 to 0.6 s. The click at
    // 0.3 s is heard 0.1 s in and then again after each 0.4 s, so a fourth would come at 1.3 s,
    // after the 1.2 s listened to.
    player.setRange(0.2, 0.4, true);
    const double host = playSoon(0.2);
    const auto clicks = clickTimes(listen(*device, host, 1.2));
    ASSERT_EQ(clicks.size(), 3U);
    EXPECT_NEAR(clicks[0], 0.1, 0.002);
    EXPECT_NEAR(clicks[1], 0.5, 0.002);
    EXPECT_NEAR(clicks[2], 0.9, 0.002);
    player.pause();
    EXPECT_FALSE(player.isPlaying());
    // The tiny threshold makes almost any non-zero sample count, so this asks for silence and not
    // just for missing clicks.
    EXPECT_TRUE(clickTimes(listen(*device, host + 2, 0.5), 1e-6F).empty());
}

TEST_F(AudioPlayerTest, NonLoopingRangeEndsAndVolumeAndMuteScaleTheSound) {
    player.setSource(AudioPlayer::Source{track({0.5, 1.5}), folder.path()});
    player.setRange(0.0, 1.0, false);
    auto peak = [](const std::vector<float>& heard) {
        float value = 0;
        for (const float sample : heard) {
            value = std::max(value, std::abs(sample));
        }
        return value;
    };
    const double host = playSoon(0.0);
    const auto heard = listen(*device, host, 2.0);
    ASSERT_EQ(clickTimes(heard, 0.2F).size(), 1U);  // the click at 1.5 s lies past the range
    EXPECT_TRUE(player.clock().hasReachedEnd(host + 1.5));
    const float full = peak(heard);
    // Makes sure there is a real click to measure, since half of silence would also pass the
    // volume check below.
    ASSERT_GT(full, 0.3F);

    player.setVolume(0.5);
    // Playing again from 0 gives a fresh host time, so the end reached by the previous run doesn't
    // matter, and the range set above still applies.
    EXPECT_NEAR(peak(listen(*device, playSoon(0.0), 1.0)), full * 0.5, 0.01);
    // NaN is replaced by full volume instead of leaving the 0.5 set before. The silence checked
    // next is then due to muting alone.
    player.setVolume(std::nan(""));
    EXPECT_EQ(player.volume(), 1.0);
    player.setMuted(true);
    EXPECT_TRUE(clickTimes(listen(*device, playSoon(0.0), 1.0), 1e-6F).empty());
}

TEST_F(AudioPlayerTest, MissingOrBrokenFilesPlaySilenceAndKeepTheClock) {
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // player opens the file. "missing.wav" is never created.
    std::ofstream(folder.path() / "broken.wav") << "not a sound file";
    for (const char* name : {"missing.wav", "broken.wav"}) {
        AudioPlayer silent{std::make_unique<ManualOutput>(device)};
        silent.setSource(AudioPlayer::Source{folder.path() / name, folder.path()});
        const double host = audioHostTimeNow();
        silent.play(1.0, host);
        // Failure is reported from the decoding side some time after `play`, so this waits for it,
        // for about a second at most (200 tries of 5 ms).
        for (int attempt = 0; attempt < 200 && !silent.hasAudio(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(silent.hasAudio(), false) << name;
        EXPECT_TRUE(silent.hasFailed()) << name;
        EXPECT_TRUE(clickTimes(listen(*device, host, 0.3), 1e-6F).empty()) << name;
        // Time goes on without sound: 2 s after starting at source time 1.0 the clock reads 3.0.
        EXPECT_NEAR(silent.clock().sourceTime(host + 2), 3.0, 1e-9) << name;
    }
}

TEST_F(AudioPlayerTest, AFileOutsideTheRootIsRefused) {
    mirel::testing::TemporaryDirectory other;
    const auto outside = other.path() / "clicks.wav";
    // A valid, playable track, so its place outside the root is what makes the constructor throw,
    // not its contents.
    writeClickTrack(outside, 1, {0.5});
    EXPECT_ANY_THROW(FFmpegAudioFileDecoder(outside, folder.path()));
}

}  // namespace
}  // namespace mirel::canvas
