#include "Mirel/Canvas/Live/Playback/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Mirel/Canvas/Audio/AudioPlayer.h"
#include "Mirel/Canvas/Audio/PlaybackThreads.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::canvas {

namespace {

constexpr double kSlack = 1.0 / 600.0;
// The decoding thread stays this far ahead of the clock, in time and in frames.
constexpr double kLookAheadSeconds = 0.25;
constexpr std::size_t kMaximumQueuedFrames = 8;
constexpr auto kIdlePoll = std::chrono::milliseconds(4);

}  // namespace

struct VideoPlayer::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    std::stop_source stop;
    bool quit = false;

    // Set by the player.
    std::optional<Configuration> configuration;
    AudioPlaybackClock clock;
    std::uint64_t generation = 0;  // bumped by start, seek, pause and configuration
    std::optional<double> seekTarget;
    std::uint64_t seekSequence = 0;

    // Set by the decoding thread. A frame's `u` is its place on the clock's unwrapped timeline:
    // its time plus the range duration for every loop since the start.
    struct Queued {
        double u = 0;
        VideoDecodedFrame frame;
    };
    std::deque<Queued> queue;
    std::optional<VideoDecodedFrame> shown;  // kept across restarts, so a picture stays up
    bool failed = false;

    double rawTime(double now) const {
        return clock.isRunning ? clock.anchorSourceTime + std::max(0.0, now - clock.anchorHostTime)
                               : clock.anchorSourceTime;
    }
};

VideoPlayer::VideoPlayer(WorkspaceSceneProjectFile file, WorkspaceSceneWorkScheduling& scheduler,
                         AudioOutputFactory audioOutput)
    : file_(std::move(file)),
      scheduler_(scheduler),
      audioOutput_(std::move(audioOutput)),
      shared_(std::make_shared<Shared>()),
      self_(std::make_shared<VideoPlayer*>(this)) {}

VideoPlayer::~VideoPlayer() {
    *self_ = nullptr;
    std::lock_guard lock(shared_->mutex);
    shared_->quit = true;
    shared_->stop.request_stop();
    shared_->wake.notify_all();
}

void VideoPlayer::loadMetadata(std::function<void(std::optional<Metadata>)> done) {
    // The decoding thread hands the answer over without the scheduler, which may be gone by then;
    // the weak reference is read on the main thread only.
    std::weak_ptr<VideoPlayer*> weak = self_;
    auto deliver = [weak, done = std::move(done)](std::optional<Metadata> metadata) {
        support::postToMainThread([weak, done, metadata] {
            const auto self = weak.lock();
            if (self && *self != nullptr) {
                done(metadata);
            }
        });
    };
    startPlaybackThread([shared = shared_, file = file_, deliver = std::move(deliver)] {
        std::unique_ptr<VideoFrameDecoder> decoder;
        try {
            decoder = std::make_unique<VideoFrameDecoder>(file.path, file.packageRoot,
                                                          shared->stop.get_token());
        } catch (const std::exception&) {
            deliver(std::nullopt);
            return;
        }
        deliver(Metadata{decoder->sourceRange(), decoder->sourceTransform()});
        std::uint64_t handled = ~std::uint64_t{0};
        std::uint64_t cycle = 0;
        bool ended = false;
        std::unique_lock lock(shared->mutex);
        while (!shared->quit) {
            if (!shared->configuration || shared->failed) {
                shared->wake.wait(lock);
                continue;
            }
            const Configuration configuration = *shared->configuration;
            const double start = configuration.range.startSeconds;
            const double duration = configuration.range.durationSeconds;
            const double end = start + duration;
            if (handled != shared->generation) {
                handled = shared->generation;
                const double target =
                    shared->seekTarget ? *shared->seekTarget : shared->clock.anchorSourceTime;
                const bool isSeek = shared->seekTarget.has_value();
                const std::uint64_t sequence = shared->seekSequence;
                // Keep reading on when the shown picture is the one at the target and the
                // decoder stands right after it.
                const bool readOn =
                    !isSeek && !shared->queue.empty() &&
                    shared->queue.front().frame.time <= target + kSlack &&
                    (shared->queue.size() < 2 || shared->queue[1].frame.time > target + kSlack) &&
                    cycle == 0;
                cycle = 0;
                ended = false;
                if (readOn) {
                    for (auto& queued : shared->queue) {
                        queued.u = queued.frame.time;
                    }
                    continue;
                }
                shared->queue.clear();
                lock.unlock();
                std::optional<VideoDecodedFrame> frame;
                bool broken = false;
                try {
                    decoder->seek(target);
                    frame = decoder->next();
                } catch (const std::exception&) {
                    broken = true;
                }
                lock.lock();
                if (broken) {
                    shared->failed = true;
                    continue;
                }
                if (handled != shared->generation) {
                    continue;  // superseded while decoding
                }
                if (frame) {
                    shared->queue.push_back({frame->time, *frame});
                    shared->shown = *frame;
                } else {
                    ended = true;
                }
                if (isSeek && shared->seekSequence == sequence) {
                    shared->seekTarget.reset();
                }
                continue;
            }
            if (!shared->clock.isRunning || ended) {
                shared->wake.wait_for(lock, kIdlePoll * 4);
                continue;
            }
            const double raw = shared->rawTime(audioHostTimeNow());
            while (shared->queue.size() >= 2 && shared->queue[1].u <= raw + kSlack) {
                shared->queue.pop_front();
            }
            if (!shared->queue.empty()) {
                shared->shown = shared->queue.front().frame;
            }
            const bool wantsMore =
                shared->queue.size() < kMaximumQueuedFrames &&
                (shared->queue.empty() || shared->queue.back().u < raw + kLookAheadSeconds);
            if (!wantsMore) {
                shared->wake.wait_for(lock, kIdlePoll);
                continue;
            }
            const std::uint64_t generation = shared->generation;
            lock.unlock();
            std::optional<VideoDecodedFrame> frame;
            bool broken = false;
            bool wrapped = false;
            try {
                frame = decoder->next();
                if (!frame || frame->time >= end - kSlack) {
                    if (configuration.loops && duration > 0) {
                        decoder->seek(start);
                        wrapped = true;
                        frame.reset();
                    } else {
                        frame.reset();
                    }
                }
            } catch (const std::exception&) {
                broken = true;
            }
            lock.lock();
            if (broken) {
                shared->failed = true;
                continue;
            }
            if (generation != shared->generation) {
                continue;
            }
            if (wrapped) {
                ++cycle;
                continue;
            }
            if (!frame) {
                ended = true;
                continue;
            }
            if (frame->time < start - kSlack) {
                continue;  // before the range
            }
            shared->queue.push_back(
                {frame->time + static_cast<double>(cycle) * duration, std::move(*frame)});
        }
    });
}

void VideoPlayer::publishClock() {
    std::lock_guard lock(shared_->mutex);
    shared_->clock = clock_;
    ++shared_->generation;
    shared_->wake.notify_all();
}

void VideoPlayer::configure(std::optional<Configuration> configuration) {
    if (configuration_ == configuration) {
        return;
    }
    configuration_ = configuration;
    clock_.isRunning = false;
    if (configuration) {
        clock_.rangeStart = configuration->range.startSeconds;
        clock_.rangeDuration = configuration->range.durationSeconds;
        clock_.loops = configuration->loops;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->configuration = configuration;
        shared_->seekTarget.reset();
        shared_->queue.clear();
    }
    publishClock();
    if (audio_) {
        audio_->pause();
        if (configuration) {
            audio_->setRange(configuration->range.startSeconds,
                             configuration->range.durationSeconds, configuration->loops);
        }
    }
}

void VideoPlayer::start(double sourceTime, std::optional<double> hostTime) {
    clock_.isRunning = true;
    clock_.anchorSourceTime = clock_.wrapped(std::isfinite(sourceTime) ? sourceTime : 0);
    clock_.anchorHostTime = hostTime && std::isfinite(*hostTime) ? *hostTime : audioHostTimeNow();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->seekTarget.reset();
    }
    publishClock();
    if (!audio_ && !muted_ && configuration_) {
        audio_ = std::make_unique<AudioPlayer>(audioOutput_ ? audioOutput_() : nullptr);
        audio_->setSource(AudioPlayer::Source{file_.path, file_.packageRoot});
        audio_->setRange(configuration_->range.startSeconds, configuration_->range.durationSeconds,
                         configuration_->loops);
        audio_->setVolume(volume_);
    }
    if (audio_) {
        audio_->setMuted(muted_);
        audio_->play(clock_.anchorSourceTime, clock_.anchorHostTime);
    }
}

void VideoPlayer::pause() {
    if (!clock_.isRunning) {
        return;
    }
    clock_.anchorSourceTime = clock_.sourceTime(audioHostTimeNow());
    clock_.isRunning = false;
    publishClock();
    if (audio_) {
        audio_->pause();
    }
}

void VideoPlayer::seek(double target, std::function<void(bool finished)> completion) {
    clock_.isRunning = false;
    clock_.anchorSourceTime = std::isfinite(target) ? target : 0;
    std::uint64_t sequence = 0;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->seekTarget = clock_.anchorSourceTime;
        sequence = ++shared_->seekSequence;
        shared_->clock = clock_;
        ++shared_->generation;
        shared_->wake.notify_all();
    }
    if (audio_) {
        audio_->pause();
        audio_->seek(clock_.anchorSourceTime);
    }
    // The completion is reported from the main thread once the decoding thread has the picture
    // (never inside this call).
    std::weak_ptr<VideoPlayer*> weak = self_;
    scheduler_.performOnMainThreadAfter(std::chrono::milliseconds(1),
                                        [weak, sequence, completion = std::move(completion)] {
                                            const auto self = weak.lock();
                                            if (self && *self != nullptr) {
                                                (*self)->pollSeek(sequence, completion);
                                            }
                                        });
}

void VideoPlayer::pollSeek(std::uint64_t sequence, std::function<void(bool)> completion) {
    bool pending = false;
    bool current = false;
    bool failed = false;
    {
        std::lock_guard lock(shared_->mutex);
        current = shared_->seekSequence == sequence;
        pending = current && shared_->seekTarget.has_value();
        failed = shared_->failed;
    }
    if (!pending || failed) {
        if (completion) {
            completion(current && !failed);
        }
        return;
    }
    std::weak_ptr<VideoPlayer*> weak = self_;
    scheduler_.performOnMainThreadAfter(std::chrono::milliseconds(2),
                                        [weak, sequence, completion = std::move(completion)] {
                                            const auto self = weak.lock();
                                            if (self && *self != nullptr) {
                                                (*self)->pollSeek(sequence, completion);
                                            }
                                        });
}

void VideoPlayer::cancelPendingSeeks() {
    std::lock_guard lock(shared_->mutex);
    if (shared_->seekTarget) {
        shared_->seekTarget.reset();
        ++shared_->seekSequence;
    }
}

double VideoPlayer::currentTime() const {
    return clock_.sourceTime(audioHostTimeNow());
}

double VideoPlayer::rate() const {
    if (!clock_.isRunning || !configuration_) {
        return 0;
    }
    return clock_.hasReachedEnd(audioHostTimeNow()) ? 0 : 1;
}

bool VideoPlayer::hasFailed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->failed;
}

std::optional<VideoDecodedFrame> VideoPlayer::currentFrame() const {
    std::lock_guard lock(shared_->mutex);
    const double raw = shared_->rawTime(audioHostTimeNow());
    const Shared::Queued* best = nullptr;
    for (const auto& queued : shared_->queue) {
        if (queued.u <= raw + kSlack || best == nullptr) {
            best = &queued;
        } else {
            break;
        }
    }
    if (best != nullptr) {
        return best->frame;
    }
    return shared_->shown;
}

void VideoPlayer::setMuted(bool muted) {
    muted_ = muted;
    if (audio_) {
        audio_->setMuted(muted);
    }
}

void VideoPlayer::setVolume(float volume) {
    volume_ = volume;
    if (audio_) {
        audio_->setVolume(volume);
    }
}

}  // namespace mirel::canvas
