#include "Mirel/Canvas/Live/Playback/VideoFrameDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Mirel/Render/Media/FFmpegError.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FFmpegPointers.h"
#include "Mirel/Render/Media/SystemVideoTrackMetadataLoader.h"
#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::canvas {

namespace {

constexpr double kTimeSlack = 1e-6;
// How far behind its due time (in frames) a decoder skips the frames no other refers to.
constexpr double kFarBehindFrames = 8;
// The decoder's threads: one for each core the process may run on (its affinity, which a
// container or `taskset` narrows), up to what the clip needs. Each frame thread holds a frame of
// its own (about 12 MB more of the process's peak for a phone's 10-bit 1080p recording) and adds
// a frame of delay: two keep such a clip at its rate on four cores shared with two busy loops, as
// three and four do. A clip of well over 1080p's pixels at 30 frames a second (4K, 60 frames) may
// take up to four, which two decode barely in real time; the bound lies between 30 and 60 frames
// so that a 30-frame recording whose average rate reads a little high stays below it.
constexpr double kLargeClipPixelsPerSecond = 1920.0 * 1088.0 * 45.0;

unsigned usableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) == 0) {
        if (const int count = CPU_COUNT(&cores); count > 0) {
            return static_cast<unsigned>(count);
        }
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace

// The pixel buffers of converted frames, kept for the frames after them. A frame of a mebibyte
// or more is a block the heap maps on its own: mapping and first touching one for each frame
// (17-22 ms for a 4K frame against about 4 ms reused), and unmapping it on whichever thread lets
// the frame go (the window thread, often), would cost more than converting it. No more buffers
// exist than frames were ever alive at once, so the peak memory stays that of the frames; a
// buffer of another size (the picture box changed) is dropped when met.
class VideoFrameDecoderPixelPool {
public:
    static constexpr std::size_t kSmallestPooledBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMostKept = 6;

    std::vector<std::uint8_t> take(std::size_t size) {
        std::vector<std::vector<std::uint8_t>> dropped;
        std::vector<std::uint8_t> found;
        {
            const std::lock_guard lock(mutex_);
            while (!kept_.empty()) {
                std::vector<std::uint8_t> buffer = std::move(kept_.back());
                kept_.pop_back();
                if (buffer.size() == size) {
                    found = std::move(buffer);
                    break;
                }
                dropped.push_back(std::move(buffer));
            }
        }
        if (found.empty()) {
            found.resize(size);
        }
        return found;
    }

    void give(std::vector<std::uint8_t>&& bytes) noexcept {
        const std::lock_guard lock(mutex_);
        if (kept_.size() < kMostKept) {
            try {
                kept_.push_back(std::move(bytes));
            } catch (...) {
                // Not kept: freed by the caller.
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<std::uint8_t>> kept_;
};

struct VideoFrameDecoder::State {
    std::unique_ptr<render::FFmpegMediaInput> input;
    std::stop_token stop;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    render::AVCodecContextPointer decoder;
    AVPacket* packet = nullptr;
    repository::VideoFrameRGBConverter converter;
    // Held by each frame given out as well, which gives its buffer back when let go.
    std::shared_ptr<VideoFrameDecoderPixelPool> pixelPool =
        std::make_shared<VideoFrameDecoderPixelPool>();
    // The box pictures are converted to cover, in the file's stored orientation; none: whole.
    std::optional<WorkspaceSceneSize> storedBox;
    bool endOfStream = false;
    // After a seek: frames before the target are decoded and held back until the one on screen
    // at the target is known.
    std::optional<double> seekTarget;
    render::AVFramePointer held;
    double heldTime = 0;
    // The first packet after a seek, read to look at its time and not yet given to the decoder.
    AVPacket* pending = nullptr;
    // Frames up to this time were handed out already (decoded apart from the stream, see
    // keyFrameAtTarget()); the decoder gives them again and they are dropped.
    std::optional<double> handedOutThrough;

    ~State() {
        av_packet_free(&pending);
        av_packet_free(&packet);
    }

    double frameTime(const AVFrame& frame) const {
        const std::int64_t stamp =
            frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        return stamp == AV_NOPTS_VALUE ? 0 : static_cast<double>(stamp) * av_q2d(timeBase);
    }

    // Gives a video packet to the decoder; a packet the decoder refuses as broken is skipped.
    void send(AVPacket* videoPacket) {
        const int sent = avcodec_send_packet(decoder.get(), videoPacket);
        av_packet_unref(videoPacket);
        if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
            render::throwFFmpegError(sent, "decoding the video");
        }
    }

    render::AVFramePointer decodeNext() {
        render::AVFramePointer frame(av_frame_alloc());
        if (!frame) {
            render::throwFFmpegError(AVERROR(ENOMEM), "allocating a frame");
        }
        while (!endOfStream) {
            support::throwIfCancelled(stop);
            const int received = avcodec_receive_frame(decoder.get(), frame.get());
            if (received == 0) {
                return frame;
            }
            if (received == AVERROR_EOF) {
                endOfStream = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                render::throwFFmpegError(received, "decoding the video");
            }
            if (pending != nullptr && pending->data != nullptr) {
                send(pending);
                continue;
            }
            const int read = av_read_frame(input->format(), packet);
            if (read == AVERROR_EOF) {
                render::checkFFmpeg(avcodec_send_packet(decoder.get(), nullptr),
                                    "flushing the video");
                continue;
            }
            support::throwIfCancelled(stop);
            render::checkFFmpeg(read, "reading the video");
            if (packet->stream_index == streamIndex) {
                send(packet);
            } else {
                av_packet_unref(packet);
            }
        }
        return nullptr;
    }

    // The picture on screen at a seek's `target` when the seek lands on a key frame that starts
    // right there (the start of a video, the start of a loop): that frame decoded on its own,
    // without waiting for the frames a decoder with reordering reads before giving out its first
    // (four 4K H.264 frames instead of one). A key frame decodes from its own packet alone, so
    // its pixels are those the stream gives. Nothing otherwise; the packet read to find out is
    // kept for the stream's decoder either way.
    render::AVFramePointer keyFrameAtTarget(double target) {
        if (pending == nullptr) {
            pending = av_packet_alloc();
            if (pending == nullptr) {
                render::throwFFmpegError(AVERROR(ENOMEM), "allocating a packet");
            }
        }
        while (true) {
            support::throwIfCancelled(stop);
            const int read = av_read_frame(input->format(), pending);
            if (read == AVERROR_EOF) {
                return nullptr;
            }
            render::checkFFmpeg(read, "reading the video");
            if (pending->stream_index == streamIndex) {
                break;
            }
            av_packet_unref(pending);
        }
        if ((pending->flags & AV_PKT_FLAG_KEY) == 0 || pending->pts == AV_NOPTS_VALUE ||
            std::abs(static_cast<double>(pending->pts) * av_q2d(timeBase) - target) > kTimeSlack) {
            return nullptr;
        }
        // A second decoder that cannot be had leaves the frame to the stream's own.
        render::AVCodecContextPointer alone;
        try {
            alone = input->openDecoder(streamIndex);
        } catch (const render::FFmpegError&) {
            return nullptr;
        }
        render::AVFramePointer frame(av_frame_alloc());
        if (!frame || avcodec_send_packet(alone.get(), pending) < 0 ||
            avcodec_send_packet(alone.get(), nullptr) < 0 ||
            avcodec_receive_frame(alone.get(), frame.get()) < 0 ||
            std::abs(frameTime(*frame) - target) > kTimeSlack) {
            return nullptr;
        }
        return frame;
    }

    // The size `frame` is converted at: scaled down to just cover the box, keeping its shape.
    std::pair<int, int> convertedSize(const AVFrame& frame) const {
        if (!storedBox || frame.width < 1 || frame.height < 1) {
            return {frame.width, frame.height};
        }
        const double factor = std::min(
            1.0, std::max(storedBox->width / frame.width, storedBox->height / frame.height));
        const auto side = [factor](int decoded) {
            return std::clamp(static_cast<int>(std::ceil(decoded * factor - kTimeSlack)), 1,
                              decoded);
        };
        return {side(frame.width), side(frame.height)};
    }

    std::shared_ptr<const engine::ImageData> convert(const AVFrame& frame) {
        const auto [width, height] = convertedSize(frame);
        const std::size_t size =
            static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 4;
        std::shared_ptr<engine::ImageData> image;
        if (size >= VideoFrameDecoderPixelPool::kSmallestPooledBytes) {
            image = std::shared_ptr<engine::ImageData>(new engine::ImageData(),
                                                       [pool = pixelPool](engine::ImageData* data) {
                                                           pool->give(std::move(data->bytes));
                                                           delete data;
                                                       });
            image->bytes = pixelPool->take(size);
        } else {
            image = std::make_shared<engine::ImageData>();
            image->bytes.resize(size);
        }
        image->width = width;
        image->height = height;
        image->format = engine::PixelFormat::rgba8SRGB;
        if (!converter.convert(frame, width, height, image->bytes.data(),
                               static_cast<std::ptrdiff_t>(width) * 4)) {
            throw render::FFmpegError(AVERROR(EINVAL), "converting the video frame");
        }
        return image;
    }

    VideoDecodedFrame decoded(double time, const AVFrame& frame) {
        const AVPixFmtDescriptor* format =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
        const bool opaque = format != nullptr && (format->flags & AV_PIX_FMT_FLAG_ALPHA) == 0;
        return VideoDecodedFrame{time, convert(frame), opaque};
    }
};

VideoFrameDecoder::VideoFrameDecoder(const std::filesystem::path& file,
                                     const std::filesystem::path& packageRoot, std::stop_token stop)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.stop = stop;
    state.input = std::make_unique<render::FFmpegMediaInput>(file, packageRoot, stop);
    const render::SystemVideoTrackMetadata metadata =
        render::SystemVideoTrackMetadataLoader::load(*state.input);
    sourceRange_ = metadata.sourceRange;
    const auto& matrix = metadata.preferredTransform;
    sourceTransform_ = {matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]};
    state.streamIndex = state.input->videoStreams().front();
    const AVStream* stream = state.input->format()->streams[state.streamIndex];
    state.timeBase = stream->time_base;
    const AVRational rate =
        stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        frameDuration_ = av_q2d(av_inv_q(rate));
    }
    const double pixelsPerSecond = static_cast<double>(stream->codecpar->width) *
                                   static_cast<double>(stream->codecpar->height) /
                                   std::max(frameDuration_, kTimeSlack);
    const unsigned most = pixelsPerSecond > kLargeClipPixelsPerSecond
                              ? VideoFrameDecoder::kMostThreadsForLargeClips
                              : VideoFrameDecoder::kMostThreads;
    state.decoder = state.input->openDecoder(state.streamIndex,
                                             static_cast<int>(std::min(usableCores(), most)));
    state.packet = av_packet_alloc();
    if (state.packet == nullptr) {
        render::throwFFmpegError(AVERROR(ENOMEM), "allocating a packet");
    }
}

VideoFrameDecoder::~VideoFrameDecoder() = default;

int VideoFrameDecoder::decoderThreads() const {
    return state_->decoder->thread_count;
}

void VideoFrameDecoder::setPictureBox(std::optional<WorkspaceSceneSize> box) {
    const WorkspaceSceneAffineTransform& turn = sourceTransform_;
    const bool upright = std::abs(turn.b) < kTimeSlack && std::abs(turn.c) < kTimeSlack;
    const bool quarterTurned = std::abs(turn.a) < kTimeSlack && std::abs(turn.d) < kTimeSlack;
    if (!box || !(box->width > 0) || !(box->height > 0) || !std::isfinite(box->width) ||
        !std::isfinite(box->height) || (!upright && !quarterTurned)) {
        state_->storedBox.reset();
        return;
    }
    state_->storedBox =
        quarterTurned ? WorkspaceSceneSize{box->height, box->width} : WorkspaceSceneSize{*box};
}

void VideoFrameDecoder::seek(double seconds) {
    State& state = *state_;
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    const auto target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(state.timeBase)));
    if (av_seek_frame(state.input->format(), state.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        render::checkFFmpeg(
            av_seek_frame(state.input->format(), state.streamIndex, 0, AVSEEK_FLAG_BACKWARD),
            "seeking in the video");
    }
    avcodec_flush_buffers(state.decoder.get());
    state.endOfStream = false;
    state.seekTarget = seconds;
    state.held.reset();
    if (state.pending != nullptr) {
        av_packet_unref(state.pending);
    }
    state.handedOutThrough.reset();
}

std::optional<VideoDecodedFrame> VideoFrameDecoder::next(std::optional<double> dueBy) {
    State& state = *state_;
    if (state.seekTarget && (state.pending == nullptr || state.pending->data == nullptr)) {
        if (render::AVFramePointer frame = state.keyFrameAtTarget(*state.seekTarget)) {
            const double time = state.frameTime(*frame);
            state.seekTarget.reset();
            state.handedOutThrough = time;
            return state.decoded(time, *frame);
        }
    }
    while (state.seekTarget) {
        render::AVFramePointer frame = state.decodeNext();
        if (!frame) {
            state.seekTarget.reset();
            break;  // the held frame (if any) is the last one
        }
        const double time = state.frameTime(*frame);
        if (time <= *state.seekTarget + kTimeSlack) {
            state.held = std::move(frame);
            state.heldTime = time;
            continue;
        }
        // `frame` starts after the target: the held one is on screen at the target (or, with
        // none, this first one is).
        state.seekTarget.reset();
        if (!state.held) {
            return state.decoded(time, *frame);
        }
        render::AVFramePointer on = std::move(state.held);
        const double onTime = state.heldTime;
        state.held = std::move(frame);
        state.heldTime = time;
        return state.decoded(onTime, *on);
    }
    const auto late = [&](double time) {
        return dueBy && time + frameDuration_ <= *dueBy + kTimeSlack;
    };
    // Only frames no other refers to are skipped, and only while far behind: the packets given to
    // the decoder now come out several frames later (reordering, the decoder's threads), and
    // those frames too must be late.
    const auto decodeNext = [&](std::optional<double> lastTime) {
        const bool farBehind = lastTime && late(*lastTime + kFarBehindFrames * frameDuration_);
        state.decoder->skip_frame = farBehind ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
        return state.decodeNext();
    };
    render::AVFramePointer frame;
    std::optional<double> time;
    if (state.held) {
        frame = std::move(state.held);
        time = state.heldTime;
    } else {
        frame = decodeNext(std::nullopt);
        time = frame ? std::optional(state.frameTime(*frame)) : std::nullopt;
    }
    while (frame && ((state.handedOutThrough && *time <= *state.handedOutThrough + kTimeSlack) ||
                     late(*time))) {
        render::AVFramePointer following = decodeNext(time);
        if (!following) {
            // The track ends: its last frame is given out, late or not, unless handed out already.
            if (state.handedOutThrough && *time <= *state.handedOutThrough + kTimeSlack) {
                frame.reset();
            }
            break;
        }
        frame = std::move(following);
        time = state.frameTime(*frame);
    }
    state.decoder->skip_frame = AVDISCARD_DEFAULT;
    state.handedOutThrough.reset();
    if (!frame) {
        return std::nullopt;
    }
    return state.decoded(*time, *frame);
}

}  // namespace mirel::canvas
