#include "Mirel/Canvas/Live/Playback/VideoPlayer.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Mirel/Canvas/Audio/AudioPlayer.h"
#include "Mirel/Canvas/Audio/PlaybackThreads.h"
#include "Mirel/Canvas/Background/WorkspaceSceneWorkScheduling.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::canvas {

namespace {

constexpr double kSlack = 1.0 / 600.0;
// The decoding thread stays this far ahead of the clock, in time and in frames: enough to ride
// out a late frame, each queued picture being a whole converted frame (8 MB at 1080p).
constexpr double kLookAheadSeconds = 0.1;
constexpr std::size_t kMaximumQueuedFrames = 4;
// The queued pictures are bounded in bytes too: four converted 4K frames would hold 133 MB, so
// large ones queue fewer, never fewer than the one on screen and the one after it (which is what
// a 1080p frame of 8.3 MB queues, the frame after those being decoded meanwhile: a third queued
// showed no more frames in time, and held one more whole frame while playing).
constexpr std::size_t kMaximumQueuedBytes = std::size_t{16} << 20;
constexpr std::size_t kFewestQueuedFrames = 2;
constexpr auto kIdlePoll = std::chrono::milliseconds(4);
constexpr auto kPrimeDelay = std::chrono::milliseconds(50);

}  // namespace

struct VideoPlayer::Shared {
    VideoHostClock hostClock;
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
    std::optional<WorkspaceSceneSize> pictureBox;
    std::uint64_t pictureBoxVersion = 0;
    // The version at which the box last grew: pictures a finished run holds are then decoded
    // again, as no later ones come to replace them.
    std::uint64_t grownPictureBoxVersion = 0;

    // Set by the decoding thread. A frame's `u` is its place on the clock's unwrapped timeline:
    // its time plus the range duration for every loop since the start.
    struct Queued {
        double u = 0;
        VideoDecodedFrame frame;
    };
    std::deque<Queued> queue;
    std::optional<VideoDecodedFrame> shown;  // kept across restarts, so a picture stays up
    bool failed = false;

    double now() const { return hostClock ? hostClock() : audioHostTimeNow(); }

    double rawTime(double now) const {
        return clock.isRunning ? clock.anchorSourceTime + std::max(0.0, now - clock.anchorHostTime)
                               : clock.anchorSourceTime;
    }

    // Where the decoding thread stands: the generation it last acted on, the loops read since
    // then, and whether it met the end of a range that does not loop.
    struct Cursor {
        std::uint64_t handled = ~std::uint64_t{0};
        std::uint64_t cycle = 0;
        bool ended = false;
        // Whether the picture after a paused one was read (or found to be past the range), and
        // whether the paused player waited once for a newer request before reading it.
        bool primed = false;
        bool waitedToPrime = false;
    };

    // Decoding thread: decodes what the player asks for until it quits.
    void decode(VideoFrameDecoder& decoder);
    // Decoding thread, `lock` held (released while decoding): acts on a new start, seek, pause
    // or configuration by decoding the picture at its time, unless the one on screen is it.
    void followNewClock(VideoFrameDecoder& decoder, std::unique_lock<std::mutex>& lock,
                        Cursor& cursor);
    // Decoding thread, `lock` held (released while decoding): decodes the queued pictures of a
    // run that met its end again, at the size now asked for.
    void redecodeHeldPictures(VideoFrameDecoder& decoder, std::unique_lock<std::mutex>& lock);
    // Whether the first queued frame is the picture at `target` and the decoder stands right
    // after it, so reading can go on from there.
    bool queueFrontIsPictureAt(double target) const;
    // Decoding thread, lock held: drops the frames the clock has passed and answers whether the
    // queue wants another frame.
    bool advanceToClock(double raw);
    // Lock held: how many pictures of the queue's size may wait in it.
    std::size_t queuedFrameLimit() const;
    // Decoding thread, `lock` held (released while decoding): queues the next frame of the range,
    // wrapping back to its start when it loops.
    void readNextFrame(VideoFrameDecoder& decoder, std::unique_lock<std::mutex>& lock,
                       Cursor& cursor);
};

// Lock held: a seek on its way is given up, so its completion reports it replaced.
void VideoPlayer::dropPendingSeek(Shared& shared) {
    if (shared.seekTarget) {
        shared.seekTarget.reset();
        ++shared.seekSequence;
    }
}

void VideoPlayer::Shared::decode(VideoFrameDecoder& decoder) {
    Cursor cursor;
    std::uint64_t appliedPictureBox = 0;
    std::uint64_t refreshedPictureBox = 0;
    std::unique_lock lock(mutex);
    while (!quit) {
        if (appliedPictureBox != pictureBoxVersion) {
            decoder.setPictureBox(pictureBox);
            appliedPictureBox = pictureBoxVersion;
        }
        if (!configuration || failed) {
            wake.wait(lock);
        } else if (cursor.handled != generation) {
            followNewClock(decoder, lock, cursor);
            refreshedPictureBox = grownPictureBoxVersion;
        } else if (cursor.ended && refreshedPictureBox != grownPictureBoxVersion) {
            refreshedPictureBox = grownPictureBoxVersion;
            redecodeHeldPictures(decoder, lock);
        } else if (!clock.isRunning && !cursor.ended && !cursor.primed && queue.size() == 1 &&
                   !seekTarget) {
            // Paused on a picture: the next one is decoded (one frame more held), so that a start
            // here finds it, and the decoder's threads the ones after it, ready. Not before a
            // moment without a newer request, so that scrubbing decodes only what it shows.
            if (!cursor.waitedToPrime) {
                cursor.waitedToPrime = true;
                wake.wait_for(lock, kPrimeDelay);
            } else {
                cursor.primed = true;
                readNextFrame(decoder, lock, cursor);
            }
        } else if (!clock.isRunning || cursor.ended) {
            wake.wait_for(lock, kIdlePoll * 4);
        } else if (!advanceToClock(rawTime(now()))) {
            wake.wait_for(lock, kIdlePoll);
        } else {
            readNextFrame(decoder, lock, cursor);
        }
    }
}

bool VideoPlayer::Shared::queueFrontIsPictureAt(double target) const {
    return !queue.empty() && queue.front().frame.time <= target + kSlack &&
           (queue.size() < 2 || queue[1].frame.time > target + kSlack);
}

void VideoPlayer::Shared::followNewClock(VideoFrameDecoder& decoder,
                                         std::unique_lock<std::mutex>& lock, Cursor& cursor) {
    cursor.handled = generation;
    const double target = seekTarget ? *seekTarget : clock.anchorSourceTime;
    const bool isSeek = seekTarget.has_value();
    const std::uint64_t sequence = seekSequence;
    // A seek reads on from the queued pictures only when the one on screen at its target is
    // known: a lone one (the last decoded) that starts at the target, or a paused picture and its
    // successor read right after it; after a lone earlier one, a later picture may still start
    // before the target, and a running player's queue may skip late frames.
    const bool pairRead = cursor.primed && queue.size() == 2;
    const bool readOn =
        queueFrontIsPictureAt(target) && cursor.cycle == 0 &&
        (!isSeek || pairRead ||
         (queue.size() == 1 && std::abs(queue.front().frame.time - target) <= kSlack));
    cursor.cycle = 0;
    cursor.ended = false;
    cursor.primed = false;
    cursor.waitedToPrime = false;
    if (readOn) {
        for (auto& queued : queue) {
            queued.u = queued.frame.time;
        }
        if (isSeek) {
            shown = queue.front().frame;
            if (seekSequence == sequence) {
                seekTarget.reset();
            }
        }
        return;
    }
    queue.clear();
    const std::uint64_t box = pictureBoxVersion;
    lock.unlock();
    std::optional<VideoDecodedFrame> frame;
    bool broken = false;
    try {
        const support::PerformanceTraceSpan traced("video.frame.seek");
        decoder.seek(target);
        frame = decoder.next();
    } catch (const std::exception&) {
        broken = true;
    }
    lock.lock();
    if (broken) {
        failed = true;
        return;
    }
    if (cursor.handled != generation) {
        // Superseded while decoding: a picture of the time the new clock asks for, at the size
        // still asked for, is kept, so the next pass reads on from it instead of decoding it
        // again.
        const double wanted = seekTarget ? *seekTarget : clock.anchorSourceTime;
        if (frame && queue.empty() && std::abs(wanted - target) <= kSlack &&
            pictureBoxVersion == box) {
            queue.push_back({frame->time, *frame});
        }
        return;
    }
    if (frame) {
        queue.push_back({frame->time, *frame});
        shown = *frame;
    } else {
        cursor.ended = true;
    }
    if (isSeek && seekSequence == sequence) {
        seekTarget.reset();
    }
}

void VideoPlayer::Shared::redecodeHeldPictures(VideoFrameDecoder& decoder,
                                               std::unique_lock<std::mutex>& lock) {
    const std::uint64_t readGeneration = generation;
    std::vector<double> times;
    for (const auto& queued : queue) {
        times.push_back(queued.frame.time);
    }
    lock.unlock();
    std::vector<VideoDecodedFrame> frames;
    bool broken = false;
    try {
        for (const double time : times) {
            decoder.seek(time);
            std::optional<VideoDecodedFrame> frame = decoder.next();
            if (!frame || std::abs(frame->time - time) > kSlack) {
                break;
            }
            frames.push_back(std::move(*frame));
        }
    } catch (const std::exception&) {
        broken = true;
    }
    lock.lock();
    if (broken) {
        failed = true;
        return;
    }
    // Only pictures still held in the same place are replaced, each by its own time's.
    if (readGeneration != generation || frames.size() != queue.size()) {
        return;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (shown && std::abs(shown->time - queue[i].frame.time) <= kSlack) {
            shown = frames[i];
        }
        queue[i].frame = std::move(frames[i]);
    }
}

std::size_t VideoPlayer::Shared::queuedFrameLimit() const {
    if (queue.empty() || !queue.front().frame.image) {
        return kMaximumQueuedFrames;
    }
    const std::size_t bytes = std::max<std::size_t>(1, queue.front().frame.image->bytes.size());
    return std::clamp(kMaximumQueuedBytes / bytes, kFewestQueuedFrames, kMaximumQueuedFrames);
}

bool VideoPlayer::Shared::advanceToClock(double raw) {
    while (queue.size() >= 2 && queue[1].u <= raw + kSlack) {
        queue.pop_front();
    }
    if (!queue.empty()) {
        shown = queue.front().frame;
    }
    return queue.size() < queuedFrameLimit() &&
           (queue.empty() || queue.back().u < raw + kLookAheadSeconds);
}

void VideoPlayer::Shared::readNextFrame(VideoFrameDecoder& decoder,
                                        std::unique_lock<std::mutex>& lock, Cursor& cursor) {
    const Configuration current = *configuration;
    const double start = current.range.startSeconds;
    const double duration = current.range.durationSeconds;
    const std::uint64_t readGeneration = generation;
    // A running player's frames whose successors' time the clock has passed are late: the
    // decoder skips them. The range's last frame is never late, so a range ends on it.
    std::optional<double> dueBy;
    if (clock.isRunning) {
        dueBy = std::min(rawTime(now()) - static_cast<double>(cursor.cycle) * duration,
                         start + duration - decoder.frameDuration());
    }
    const std::size_t queuedBefore = queue.size();
    const double lastQueued = queue.empty() ? 0.0 : queue.back().frame.time;
    lock.unlock();
    std::optional<VideoDecodedFrame> frame;
    bool broken = false;
    bool wrapped = false;
    try {
        frame = decoder.next(dueBy);
        if (!frame || frame->time >= start + duration - kSlack) {
            if (current.loops && duration > 0) {
                decoder.seek(start);
                wrapped = true;
            }
            frame.reset();
        }
    } catch (const std::exception&) {
        broken = true;
    }
    lock.lock();
    if (broken) {
        failed = true;
    } else if (readGeneration != generation) {
        // A paused picture's successor stays behind it when the queue is still the one it was
        // read after (a start there reads on from both).
        if (!dueBy && frame && queuedBefore > 0 && queue.size() == queuedBefore &&
            queue.back().frame.time == lastQueued && cursor.cycle == 0 &&
            frame->time >= start - kSlack) {
            queue.push_back({frame->time, std::move(*frame)});
        }
        return;
    } else if (wrapped) {
        ++cursor.cycle;
    } else if (!frame) {
        cursor.ended = true;
    } else if (frame->time < start - kSlack) {
        return;  // before the range
    } else {
        queue.push_back(
            {frame->time + static_cast<double>(cursor.cycle) * duration, std::move(*frame)});
    }
}

VideoPlayer::VideoPlayer(WorkspaceSceneProjectFile file, WorkspaceSceneWorkScheduling& scheduler,
                         AudioOutputFactory audioOutput, VideoHostClock hostClock)
    : file_(std::move(file)),
      scheduler_(scheduler),
      audioOutput_(std::move(audioOutput)),
      shared_(std::make_shared<Shared>()),
      self_(std::make_shared<VideoPlayer*>(this)) {
    shared_->hostClock = std::move(hostClock);
}

double VideoPlayer::hostTimeNow() const {
    return shared_->now();
}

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
        shared->decode(*decoder);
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
        dropPendingSeek(*shared_);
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
    // For the benchmarks that count the canvas's frames while a video plays.
    support::PerformanceTrace::markOnce("video.playback.started");
    clock_.isRunning = true;
    clock_.anchorSourceTime = clock_.wrapped(std::isfinite(sourceTime) ? sourceTime : 0);
    clock_.anchorHostTime = hostTime && std::isfinite(*hostTime) ? *hostTime : hostTimeNow();
    {
        std::lock_guard lock(shared_->mutex);
        dropPendingSeek(*shared_);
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
    clock_.anchorSourceTime = clock_.sourceTime(hostTimeNow());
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
    dropPendingSeek(*shared_);
}

double VideoPlayer::currentTime() const {
    return clock_.sourceTime(hostTimeNow());
}

double VideoPlayer::rate() const {
    if (!clock_.isRunning || !configuration_) {
        return 0;
    }
    return clock_.hasReachedEnd(hostTimeNow()) ? 0 : 1;
}

bool VideoPlayer::hasFailed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->failed;
}

std::optional<VideoDecodedFrame> VideoPlayer::currentFrame() const {
    std::lock_guard lock(shared_->mutex);
    const double raw = shared_->rawTime(shared_->now());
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

std::size_t VideoPlayer::queuedFrameCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->queue.size();
}

void VideoPlayer::setPictureBox(std::optional<WorkspaceSceneSize> box) {
    if (pictureBox_ == box) {
        return;
    }
    const bool grows = !box || !pictureBox_ || box->width > pictureBox_->width ||
                       box->height > pictureBox_->height;
    pictureBox_ = box;
    std::lock_guard lock(shared_->mutex);
    shared_->pictureBox = box;
    ++shared_->pictureBoxVersion;
    // A running player's next pictures come at the new size; a paused one's picture, or the
    // last ones of a run that met the end of its range, are decoded again when they may show
    // too few pixels.
    if (grows && !clock_.isRunning) {
        shared_->queue.clear();
        ++shared_->generation;
    } else if (grows) {
        shared_->grownPictureBoxVersion = shared_->pictureBoxVersion;
    }
    shared_->wake.notify_all();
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
