/*
 * Plays the sound of one source along a clock set by the owner: a decoding thread fills a float
 * buffer and the output device's pull empties it. Both sides and the owner's calls meet in one
 * Shared object under its mutex. Changing the source or moving the running clock bumps a
 * generation number, by which the decoding thread recognises and drops outdated work. Frames are
 * numbered from the clock's anchor, so decoder and device agree on which sample belongs to which
 * host time.
 */
#include "Mirel/Canvas/Audio/AudioPlayer.h"

#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Mirel/Canvas/Audio/FFmpegAudioFileDecoder.h"
#include "Mirel/Canvas/Audio/PlaybackThreads.h"
#include "Mirel/Canvas/Audio/QtAudioOutput.h"

namespace mirel::canvas {

namespace {

Q_LOGGING_CATEGORY(audioLog, "mirel.Audio")

// The decoding thread keeps this much sound ready ahead of the device.
constexpr double kBufferAheadSeconds = 0.5;
// At 48000 Hz a chunk is about 43 ms, so filling the half second ahead (24000 frames) takes 12
// chunks.
constexpr std::size_t kDecodeChunkFrames = 2048;
// The device's idea of when a sample is heard may wobble; only a larger gap re-places the
// stream on the clock (skipping or inserting silence).
constexpr double kRealignSeconds = 0.04;

}  // namespace

// Owned jointly by the player and the decoding thread, and held weakly by the output callback, so
// a slow decode or a late pull can outlast the player without touching freed state.
struct AudioPlayer::Shared {
    explicit Shared(AudioPCMFormat format) : format(format) {}

    const AudioPCMFormat format;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;

    // What the owner asks for.
    std::optional<Source> source;
    // Compared with the decoding thread's own copy, so a source changed while that thread works
    // without the lock is still noticed.
    std::uint64_t sourceGeneration = 0;
    AudioPlaybackClock clock;
    std::uint64_t streamGeneration = 0;
    float volume = 1;
    bool muted = false;

    // The stream: frame k is heard at clock.anchorHostTime + k / rate. The buffer holds frames
    // [bufferStart, decodeIndex) of the current stream generation.
    std::deque<float> buffer;
    std::int64_t bufferStart = 0;
    std::int64_t decodeIndex = 0;
    bool decodeFinished = false;
    // The next frame the device will ask for. It is negative while a start is scheduled ahead, and
    // means nothing to the device side until `aligned` is set by the first pull.
    std::int64_t cursor = 0;
    bool aligned = false;

    // Empty while there is no source or it has not been opened yet.
    std::optional<bool> hasAudio;
    bool failed = false;
    // Ends a slow open or read when the player goes away.
    std::stop_source stop;

    // The caller must hold the mutex. Buffered frames were numbered from the old anchor, so they
    // have to go together with the indices; frame 0 is then the sound at the clock's current
    // anchor.
    void restartStream() {
        ++streamGeneration;
        buffer.clear();
        bufferStart = 0;
        decodeIndex = 0;
        decodeFinished = false;
        cursor = 0;
        aligned = false;
        wake.notify_all();
    }

    // Drops whole frames and keeps bufferStart at or below decodeIndex. With frames 0 to 2047
    // buffered and index 3000, all 2048 go and bufferStart stops at 2048, where the next decoded
    // chunk begins.
    void dropBefore(std::int64_t index) {
        const auto channels = static_cast<std::size_t>(format.channels);
        while (bufferStart < index && !buffer.empty()) {
            const auto frames = std::min<std::int64_t>(
                index - bufferStart, static_cast<std::int64_t>(buffer.size() / channels));
            buffer.erase(buffer.begin(),
                         buffer.begin() + static_cast<std::ptrdiff_t>(frames * format.channels));
            bufferStart += frames;
        }
        if (buffer.empty()) {
            bufferStart = std::max(bufferStart, std::min(index, decodeIndex));
        }
    }

    void pull(float* samples, std::size_t frameCount, double heardAt) {
        const auto channels = static_cast<std::size_t>(format.channels);
        // Silence is the default: a paused clock or frames missing from the buffer need no further
        // handling.
        std::fill_n(samples, frameCount * channels, 0.0F);
        std::lock_guard lock(mutex);
        if (!clock.isRunning) {
            return;
        }
        const double rate = format.sampleRate;
        // With the anchor at 10.0 s and a rate of 48000, sound heard at 10.5 s is frame 24000.
        // Sound heard at 9.9 s is frame -4800, which is silent because the stream starts at 0.
        const auto expected =
            static_cast<std::int64_t>(std::llround((heardAt - clock.anchorHostTime) * rate));
        // At 48000 Hz the tolerance is 1920 frames. Within it the cursor simply continues from the
        // last pull, so neighbouring pulls join without a jump.
        if (!aligned ||
            std::abs(expected - cursor) > static_cast<std::int64_t>(kRealignSeconds * rate)) {
            cursor = expected;
            aligned = true;
        }
        const float gain = muted ? 0.0F : volume;
        for (std::size_t frame = 0; frame < frameCount; ++frame) {
            const std::int64_t index = cursor + static_cast<std::int64_t>(frame);
            if (index < bufferStart || index >= decodeIndex) {
                continue;
            }
            const auto offset = static_cast<std::size_t>(index - bufferStart) * channels;
            for (std::size_t channel = 0; channel < channels; ++channel) {
                samples[frame * channels + channel] = buffer[offset + channel] * gain;
            }
        }
        // Advances even over frames that were missing, so after a gap the sound resumes in time
        // with the clock instead of late.
        cursor += static_cast<std::int64_t>(frameCount);
        dropBefore(cursor);
        wake.notify_all();
    }

    // Loop of the decoding thread. It holds the mutex except while opening, seeking and reading,
    // and after each wait or unlocked step it starts again from the top, because the owner may
    // have changed anything meanwhile. The decoder and the local positions belong to this thread
    // alone.
    void run() {
        std::unique_ptr<FFmpegAudioFileDecoder> decoder;
        std::uint64_t openedSource = 0;
        // The stream generation being decoded (none yet: a value no generation takes).
        std::uint64_t decodedStream = ~std::uint64_t{0};
        double decodeSource = 0;
        bool needsSeek = false;
        std::vector<float> chunk(kDecodeChunkFrames * static_cast<std::size_t>(format.channels));
        std::unique_lock lock(mutex);
        while (!quit) {
            if (openedSource != sourceGeneration) {
                openedSource = sourceGeneration;
                const std::optional<Source> wanted = source;
                // Forces a new decoder to be positioned, even if the stream generation has not
                // moved since the last one.
                decodedStream = ~std::uint64_t{0};
                lock.unlock();
                decoder.reset();
                std::optional<bool> audio;
                bool openFailed = false;
                if (wanted) {
                    try {
                        decoder = std::make_unique<FFmpegAudioFileDecoder>(
                            wanted->file, wanted->root, format, stop.get_token());
                        audio = decoder->hasAudio();
                    } catch (const std::exception& failure) {
                        qCWarning(audioLog, "Sound could not be opened: %s", failure.what());
                        decoder.reset();
                        openFailed = true;
                        audio = false;
                    }
                }
                lock.lock();
                // If the source changed during the open, this result is dropped and the next round
                // opens the newer source.
                if (openedSource == sourceGeneration) {
                    hasAudio = audio;
                    failed = openFailed;
                }
                continue;
            }
            if (!decoder || !decoder->hasAudio() || !clock.isRunning) {
                wake.wait(lock);
                continue;
            }
            if (decodedStream != streamGeneration) {
                decodedStream = streamGeneration;
                // Only noted here; the seek itself happens below, without the lock.
                decodeSource = clock.anchorSourceTime;
                needsSeek = true;
            }
            const double rate = format.sampleRate;
            // Counting from bufferStart matters when the cursor is negative. For a start 2 s ahead
            // the cursor is -96000, and counting from it would report 96000 frames ready with
            // nothing decoded, so the thread would wait instead of filling the buffer.
            const std::int64_t ahead = decodeIndex - std::max(cursor, bufferStart);
            if (decodeFinished || ahead >= static_cast<std::int64_t>(kBufferAheadSeconds * rate)) {
                wake.wait(lock);
                continue;
            }
            // Decode one chunk without the lock.
            const AudioPlaybackClock range = clock;
            // Remembered so that a chunk decoded for an older stream can be recognised once the
            // lock is held again.
            const std::uint64_t generation = streamGeneration;
            lock.unlock();
            std::size_t produced = 0;
            bool finished = false;
            bool broken = false;
            try {
                // A zero or infinite duration counts as no bound, as in
                // AudioPlaybackClock::wrapped, and decoding then runs to the end of the file.
                const bool bounded = std::isfinite(range.rangeDuration) && range.rangeDuration > 0;
                const double end = range.rangeStart + range.rangeDuration;
                // Less than a frame is left, so decoding goes back to the start of the range.
                // decodeIndex keeps counting up, so the repeated sound follows the previous round
                // directly.
                if (bounded && range.loops && decodeSource >= end - 1.0 / rate) {
                    decodeSource = range.rangeStart;
                    needsSeek = true;
                }
                if (needsSeek) {
                    decoder->seek(decodeSource);
                    needsSeek = false;
                }
                std::size_t want = kDecodeChunkFrames;
                if (bounded) {
                    // Cuts the last chunk at the end of the range: with 0.01 s left at 48000 Hz,
                    // 480 frames are asked for, not 2048.
                    const double left = (end - decodeSource) * rate;
                    want = static_cast<std::size_t>(
                        std::clamp(std::floor(left + 0.5), 0.0, static_cast<double>(want)));
                }
                produced = want == 0 ? 0 : decoder->read(chunk.data(), want);
                if (produced == 0) {
                    // Nothing came although the range loops. If even the start of the range gives
                    // nothing, the stream is finished; otherwise an empty range would be sought
                    // over and over.
                    if (bounded && range.loops && decodeSource > range.rangeStart) {
                        decodeSource = end;  // wrap on the next round
                    } else {
                        finished = true;
                    }
                }
            } catch (const std::exception& failure) {
                qCWarning(audioLog, "Sound decoding failed: %s", failure.what());
                broken = true;
            }
            lock.lock();
            // Without a decoder the loop waits until setSource brings another source. Frames
            // already buffered can still play.
            if (broken) {
                failed = true;
                decoder.reset();
                continue;
            }
            // The owner restarted the stream during the decode, so the chunk fits neither the new
            // indices nor the new position; the next round seeks again.
            if (generation != streamGeneration) {
                continue;
            }
            decodeFinished = finished;
            if (produced > 0) {
                buffer.insert(
                    buffer.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(
                                        produced * static_cast<std::size_t>(format.channels)));
                decodeIndex += static_cast<std::int64_t>(produced);
                decodeSource += static_cast<double>(produced) / rate;
                // Frames whose time has already passed are dropped at once, so a decoder that is
                // behind catches up without piling up old sound.
                if (aligned) {
                    dropBefore(cursor);
                }
            }
        }
    }
};

AudioPlayer::AudioPlayer(std::unique_ptr<AudioOutputting> output, AudioPCMFormat format)
    : shared_(std::make_shared<Shared>(format)),
      output_(output ? std::move(output) : std::make_unique<QtAudioOutput>()) {
    // Captures the shared state and not `this`, because the thread may run on after the player is
    // gone.
    startPlaybackThread([shared = shared_] { shared->run(); });
}

AudioPlayer::~AudioPlayer() {
    // Stopped before the mutex is taken: a pull still running needs that mutex to finish.
    if (outputStarted_) {
        output_->stop();
    }
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    shared_->stop.request_stop();
    shared_->wake.notify_all();
}

void AudioPlayer::startOutputIfNeeded() {
    if (outputStarted_) {
        return;
    }
    // Set before the attempt, so a device that could not be started is not tried again on later
    // plays.
    outputStarted_ = true;
    // The output's copy of the callback must not keep the state alive; once it is gone, a pull
    // gets plain silence.
    std::weak_ptr<Shared> weak = shared_;
    const auto channels = static_cast<std::size_t>(shared_->format.channels);
    hasOutputDevice_ = output_->start(
        shared_->format, [weak, channels](float* samples, std::size_t frames, double heardAt) {
            if (auto shared = weak.lock()) {
                shared->pull(samples, frames, heardAt);
            } else {
                std::fill_n(samples, frames * channels, 0.0F);
            }
        });
}

// Setting an equal source changes nothing and playback goes on. A different one leaves the clock
// as it is: decoding begins at the anchor again, and frames already past are skipped.
void AudioPlayer::setSource(std::optional<Source> source) {
    std::lock_guard lock(shared_->mutex);
    if (shared_->source == source) {
        return;
    }
    shared_->source = std::move(source);
    ++shared_->sourceGeneration;
    shared_->hasAudio.reset();
    shared_->failed = false;
    shared_->restartStream();
}

// A negative or non-finite start and a negative or NaN duration become 0, while an infinite
// duration is kept as an open end.
void AudioPlayer::setRange(double startSeconds, double durationSeconds, bool loops) {
    std::lock_guard lock(shared_->mutex);
    AudioPlaybackClock& clock = shared_->clock;
    if (!std::isfinite(startSeconds) || startSeconds < 0) {
        startSeconds = 0;
    }
    if (std::isnan(durationSeconds) || durationSeconds < 0) {
        durationSeconds = 0;
    }
    if (clock.rangeStart == startSeconds && clock.rangeDuration == durationSeconds &&
        clock.loops == loops) {
        return;
    }
    const double now = audioHostTimeNow();
    // Read before the range changes, then wrapped into the new one. At 3 s of a loop from 0 to 4
    // s, changing to a loop from 0 to 2 s continues at 1 s.
    const double position = clock.sourceTime(now);
    clock.rangeStart = startSeconds;
    clock.rangeDuration = durationSeconds;
    clock.loops = loops;
    clock.anchorSourceTime = clock.wrapped(position);
    if (clock.isRunning) {
        clock.anchorHostTime = now;
        shared_->restartStream();
    }
}

// A host time in the future schedules the start: the clock stands at the anchor and pulls give
// silence until then.
void AudioPlayer::play(double sourceSeconds, std::optional<double> hostTime) {
    {
        std::lock_guard lock(shared_->mutex);
        AudioPlaybackClock& clock = shared_->clock;
        clock.isRunning = true;
        clock.anchorSourceTime = clock.wrapped(std::isfinite(sourceSeconds) ? sourceSeconds : 0);
        clock.anchorHostTime =
            hostTime && std::isfinite(*hostTime) ? *hostTime : audioHostTimeNow();
        shared_->restartStream();
    }
    // Called without the lock, since a starting device may pull at once and pull takes the same
    // mutex.
    startOutputIfNeeded();
}

void AudioPlayer::pause() {
    std::lock_guard lock(shared_->mutex);
    AudioPlaybackClock& clock = shared_->clock;
    if (!clock.isRunning) {
        return;
    }
    // Must come before isRunning is cleared, because a paused clock just returns its old anchor.
    clock.anchorSourceTime = clock.sourceTime(audioHostTimeNow());
    clock.isRunning = false;
    shared_->restartStream();
}

void AudioPlayer::seek(double sourceSeconds) {
    bool running = false;
    {
        std::lock_guard lock(shared_->mutex);
        running = shared_->clock.isRunning;
        if (!running) {
            shared_->clock.anchorSourceTime =
                shared_->clock.wrapped(std::isfinite(sourceSeconds) ? sourceSeconds : 0);
        }
    }
    // Done after the lock is released: play locks the same mutex, which is not recursive.
    if (running) {
        play(sourceSeconds, std::nullopt);
    }
}

// The gain is applied as samples are pulled, so a change is heard from the next pull and not after
// the buffered half second. A non-finite volume counts as full.
void AudioPlayer::setVolume(double volume) {
    std::lock_guard lock(shared_->mutex);
    shared_->volume =
        std::isfinite(volume) ? static_cast<float>(std::clamp(volume, 0.0, 1.0)) : 1.0F;
}

void AudioPlayer::setMuted(bool muted) {
    std::lock_guard lock(shared_->mutex);
    shared_->muted = muted;
}

// Stored as float, so a volume set to 0.1 reads back as about 0.1000000015.
double AudioPlayer::volume() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->volume;
}

bool AudioPlayer::isMuted() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->muted;
}

bool AudioPlayer::isPlaying() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->clock.isRunning;
}

AudioPlaybackClock AudioPlayer::clock() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->clock;
}

std::optional<bool> AudioPlayer::hasAudio() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->hasAudio;
}

// Covers failures to open and to decode; setting a different source clears it.
bool AudioPlayer::hasFailed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->failed;
}

bool AudioPlayer::hasOutputDevice() const {
    return hasOutputDevice_;
}

}  // namespace mirel::canvas
