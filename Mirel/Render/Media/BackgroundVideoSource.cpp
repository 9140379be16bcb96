#include "Mirel/Render/Media/BackgroundVideoSource.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Mirel/Render/Media/FFmpegError.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FFmpegPointers.h"
#include "Mirel/Render/Media/SystemVideoTrackMetadataLoader.h"
#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

namespace {

// Further ahead than this, a seek is cheaper than decoding every frame in between.
constexpr double kReadOnLimitSeconds = 2.0;
// Frame times are compared with this slack, below any real frame interval.
constexpr double kTimeSlack = 1e-6;

// Turns an upright picture by whole quarter turns (clockwise), the way a player shows a track
// with a display rotation.
engine::ImageData rotatedClockwise(const engine::ImageData& image, int quarterTurns) {
    quarterTurns = ((quarterTurns % 4) + 4) % 4;
    if (quarterTurns == 0) {
        return image;
    }
    engine::ImageData rotated;
    rotated.format = image.format;
    rotated.width = quarterTurns == 2 ? image.width : image.height;
    rotated.height = quarterTurns == 2 ? image.height : image.width;
    rotated.bytes.resize(image.bytes.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int targetX = 0;
            int targetY = 0;
            if (quarterTurns == 1) {
                targetX = image.height - 1 - y;
                targetY = x;
            } else if (quarterTurns == 2) {
                targetX = image.width - 1 - x;
                targetY = image.height - 1 - y;
            } else {
                targetX = y;
                targetY = image.width - 1 - x;
            }
            std::memcpy(
                &rotated.bytes[(static_cast<std::size_t>(targetY) * rotated.width + targetX) * 4],
                &image.bytes[(static_cast<std::size_t>(y) * image.width + x) * 4], 4);
        }
    }
    return rotated;
}

}  // namespace

struct BackgroundVideoSource::State {
    std::unique_ptr<FFmpegMediaInput> input;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    AVCodecContextPointer decoder;
    AVPacket* packet = nullptr;
    repository::VideoFrameRGBConverter converter;
    int quarterTurns = 0;
    bool endOfStream = false;
    // The frame on screen after the last request, and the next decoded one (already past it).
    AVFramePointer current;
    double currentTime = 0;
    AVFramePointer pending;
    double pendingTime = 0;

    ~State() { av_packet_free(&packet); }

    double frameTime(const AVFrame& frame) const {
        const std::int64_t stamp =
            frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        return stamp == AV_NOPTS_VALUE ? 0 : static_cast<double>(stamp) * av_q2d(timeBase);
    }

    void seek(double seconds) {
        const auto target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
        // A failed seek (e.g. before the first key frame) falls back to the start.
        if (av_seek_frame(input->format(), streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
            checkFFmpeg(av_seek_frame(input->format(), streamIndex, 0, AVSEEK_FLAG_BACKWARD),
                        "seeking in the video");
        }
        avcodec_flush_buffers(decoder.get());
        current.reset();
        pending.reset();
        endOfStream = false;
    }

    // The next decoded frame, or null at the end of the stream.
    AVFramePointer nextFrame(const std::stop_token& stop) {
        AVFramePointer frame(av_frame_alloc());
        if (!frame) {
            throwFFmpegError(AVERROR(ENOMEM), "allocating a frame");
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
                throwFFmpegError(received, "decoding the video");
            }
            const int read = av_read_frame(input->format(), packet);
            if (read == AVERROR_EOF) {
                checkFFmpeg(avcodec_send_packet(decoder.get(), nullptr), "flushing the video");
                continue;
            }
            support::throwIfCancelled(stop);
            checkFFmpeg(read, "reading the video");
            if (packet->stream_index == streamIndex) {
                const int sent = avcodec_send_packet(decoder.get(), packet);
                av_packet_unref(packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    throwFFmpegError(sent, "decoding the video");
                }
            } else {
                av_packet_unref(packet);
            }
        }
        return nullptr;
    }

    engine::ImageData convert(const AVFrame& frame) {
        engine::ImageData image;
        image.width = frame.width;
        image.height = frame.height;
        image.format = engine::PixelFormat::rgba8SRGB;
        image.bytes.resize(static_cast<std::size_t>(std::max(frame.width, 0)) *
                           std::max(frame.height, 0) * 4);
        if (!converter.convert(frame, frame.width, frame.height, image.bytes.data(),
                               static_cast<std::ptrdiff_t>(frame.width) * 4)) {
            throw FFmpegError(AVERROR(EINVAL), "converting the video frame");
        }
        return rotatedClockwise(image, quarterTurns);
    }
};

BackgroundVideoSource::BackgroundVideoSource(const std::filesystem::path& file,
                                             const std::filesystem::path& packageRoot,
                                             std::stop_token stop)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.input = std::make_unique<FFmpegMediaInput>(file, packageRoot, stop);
    sourceRange_ = SystemVideoTrackMetadataLoader::load(*state.input).sourceRange;
    state.streamIndex = state.input->videoStreams().front();
    const AVStream* stream = state.input->format()->streams[state.streamIndex];
    state.timeBase = stream->time_base;
    state.decoder = state.input->openDecoder(state.streamIndex);
    state.packet = av_packet_alloc();
    if (state.packet == nullptr) {
        throwFFmpegError(AVERROR(ENOMEM), "allocating a packet");
    }
    std::size_t sideDataSize = 0;
    const std::uint8_t* matrix =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideDataSize);
    if (matrix != nullptr && sideDataSize >= 9 * sizeof(std::int32_t)) {
        const double counterClockwise =
            av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
        if (std::isfinite(counterClockwise)) {
            state.quarterTurns = static_cast<int>(std::lround(-counterClockwise / 90.0));
        }
    }
}

BackgroundVideoSource::~BackgroundVideoSource() = default;

engine::ImageData BackgroundVideoSource::image(double seconds, std::stop_token stop) {
    return frame(seconds, stop).image;
}

BackgroundVideoSource::Frame BackgroundVideoSource::frame(double seconds, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    State& state = *state_;
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    const bool behind = state.current && seconds + kTimeSlack < state.currentTime;
    const bool farAhead = state.current && seconds > state.currentTime + kReadOnLimitSeconds;
    if (!state.current || behind || farAhead) {
        state.seek(seconds);
    }
    while (true) {
        if (!state.pending) {
            state.pending = state.nextFrame(stop);
            if (!state.pending) {
                break;
            }
            state.pendingTime = state.frameTime(*state.pending);
        }
        if (state.current && state.pendingTime > seconds + kTimeSlack) {
            break;
        }
        state.current = std::move(state.pending);
        state.currentTime = state.pendingTime;
    }
    if (!state.current) {
        throw FFmpegError(AVERROR_INVALIDDATA, "decoding a video frame");
    }
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(state.current->format));
    const bool opaque = format != nullptr && (format->flags & AV_PIX_FMT_FLAG_ALPHA) == 0;
    return {state.convert(*state.current), opaque};
}

}  // namespace mirel::render
