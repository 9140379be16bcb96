/*
 * Delivers the video picture on screen at a requested time as upright RGBA, from a decoder kept
 * open between calls. Calls lock the mutex and work on one shared State: positionAt reads on or
 * seeks until current is the wanted frame, with pending holding a later one already decoded, then
 * frame crops, converts and rotates current. Rising times are the cheap case, since a step back or
 * a jump of more than two seconds costs a seek. Cancellation is checked while decoding, against
 * the stop token of the current call.
 */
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
#include <optional>
#include <utility>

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
    // Brings negative and large counts into 0 to 3: -1 becomes 3, as one turn back equals three
    // forward.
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
            // In a 4x2 image one clockwise turn sends the top right pixel (3, 0) to (1, 3), the
            // bottom right of the 2x4 result.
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

// Everything tied to the decoder's position. Its methods take no lock, so the public methods hold
// mutex_ first. Members are destroyed in reverse order, which releases the decoder before the
// input it was opened from.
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

    // Seconds from the stamp and the stream's time base: 180000 at 1/90000 is 2.0. A frame without
    // any stamp counts as time 0.
    double frameTime(const AVFrame& frame) const {
        const std::int64_t stamp =
            frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        return stamp == AV_NOPTS_VALUE ? 0 : static_cast<double>(stamp) * av_q2d(timeBase);
    }

    // The backward flag asks for a key frame at or before the target, so positionAt still has to
    // decode forward to the exact frame. The target is rounded down: 0.51 s at a time base of 1/25
    // is 12.75 and becomes 12.
    void seek(double seconds) {
        const auto target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
        // A failed seek (e.g. before the first key frame) falls back to the start.
        if (av_seek_frame(input->format(), streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
            checkFFmpeg(av_seek_frame(input->format(), streamIndex, 0, AVSEEK_FLAG_BACKWARD),
                        "seeking in the video");
        }
        // Drops frames the decoder still holds from the old position and lets it accept packets
        // again after draining. current and pending go too, since their times no longer tell where
        // the stream stands.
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
        // Frames are taken out before more packets go in, as one packet may give several frames or
        // none.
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
                // A null packet starts draining: frames the decoder held back still come out, and
                // only then does it report the end.
                checkFFmpeg(avcodec_send_packet(decoder.get(), nullptr), "flushing the video");
                continue;
            }
            // A stop can interrupt the read itself, so it is tested before the read's error;
            // otherwise a cancelled call would surface as a read failure.
            support::throwIfCancelled(stop);
            checkFFmpeg(read, "reading the video");
            if (packet->stream_index == streamIndex) {
                const int sent = avcodec_send_packet(decoder.get(), packet);
                av_packet_unref(packet);
                // A packet with invalid data doesn't end the request; reading goes on with the
                // next one.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    throwFFmpegError(sent, "decoding the video");
                }
            } else {
                av_packet_unref(packet);
            }
        }
        return nullptr;
    }

    // The part of `frame` within `region` as a frame sharing its pixels (the struct copied, no
    // reference taken: valid while `frame` is), and where it starts; the whole frame when the
    // track turns, the format is not planar, the frame is not of whole converter blocks or the
    // region leaves nothing out.
    std::pair<AVFrame, std::pair<int, int>> regionOf(const AVFrame& frame,
                                                     const std::optional<Region>& region) const {
        AVFrame view = frame;
        const AVPixFmtDescriptor* format =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
        if (!region || quarterTurns != 0 || format == nullptr ||
            (format->flags & AV_PIX_FMT_FLAG_PLANAR) == 0 ||
            (format->flags &
             (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) != 0) {
            return {view, {0, 0}};
        }
        // A frame of whole blocks of the fast converter gives parts of whole blocks, converted
        // the same way; at other widths the whole frame takes the exact path, and so does its
        // only part: the whole frame.
        constexpr int kBlock = 16;
        if (frame.width % kBlock != 0) {
            return {view, {0, 0}};
        }
        // Whole blocks from the left too (whole chroma samples with them).
        const int down = 1 << format->log2_chroma_h;
        // For a 1920x1080 4:2:0 frame and a region at (100, 51) of 200x99, left becomes 96, top
        // 50, right 300 and bottom 150. The view is then 208x100 starting at (96, 50), so it
        // covers the region and a little more.
        const int left = std::clamp(region->left, 0, frame.width - 1) / kBlock * kBlock;
        const int top = std::clamp(region->top, 0, frame.height - 1) / down * down;
        // The lower limit keeps at least one column even for an empty region or one outside the
        // frame. A region starting at -10 with width 30 ends at 20.
        const int right =
            std::clamp(region->left + std::max(region->width, 1), left + 1, frame.width);
        const int bottom =
            std::clamp(region->top + std::max(region->height, 1), top + 1, frame.height);
        const int width =
            std::min(frame.width - left, (right - left + kBlock - 1) / kBlock * kBlock);
        // Whole chroma rows too: the scaler places chroma by the ratio of the heights.
        const int height = std::min(frame.height - top, (bottom - top + down - 1) / down * down);
        if (width == frame.width && height == frame.height) {
            return {view, {0, 0}};
        }
        for (int plane = 0; plane < 4 && view.data[plane] != nullptr; ++plane) {
            int step = 0;
            // The step is the byte distance between samples of a component in this plane: 1 for
            // plain 8-bit planes, 2 where two 8-bit chroma components are interleaved.
            for (int component = 0; component < format->nb_components; ++component) {
                if (format->comp[component].plane == plane) {
                    step = format->comp[component].step;
                    break;
                }
            }
            // Only planes 1 and 2 are subsampled; luma and an alpha plane at 3 use full
            // coordinates. linesize stays that of the whole frame, so the rows of the view are
            // still found.
            const bool chroma = plane == 1 || plane == 2;
            const int x = chroma ? left >> format->log2_chroma_w : left;
            const int y = chroma ? top >> format->log2_chroma_h : top;
            view.data[plane] += static_cast<std::ptrdiff_t>(x) * step +
                                static_cast<std::ptrdiff_t>(y) * view.linesize[plane];
        }
        view.width = width;
        view.height = height;
        return {view, {left, top}};
    }

    // Makes `current` the frame on screen at `seconds`, reading on or seeking. Throws when there
    // is none.
    void positionAt(double seconds, const std::stop_token& stop);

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
        // A matrix that gives no usable angle leaves the track upright. The angle is
        // counterclockwise, hence the minus sign below: -90 gives one clockwise turn, and other
        // angles go to the nearest quarter.
        if (std::isfinite(counterClockwise)) {
            state.quarterTurns = static_cast<int>(std::lround(-counterClockwise / 90.0));
        }
    }
    const AVCodecParameters& parameters = *stream->codecpar;
    if (parameters.width > 0 && parameters.height > 0) {
        const AVPixFmtDescriptor* format =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(parameters.format));
        // An odd number of quarter turns swaps the sides: a 1920x1080 track turned once is shown
        // as 1080x1920. The test works for -1 as well.
        const bool sideways = (state.quarterTurns & 1) != 0;
        frameShape_ =
            FinalVideoFrameShape{sideways ? parameters.height : parameters.width,
                                 sideways ? parameters.width : parameters.height,
                                 format != nullptr && (format->flags & AV_PIX_FMT_FLAG_ALPHA) == 0};
    }
}

BackgroundVideoSource::~BackgroundVideoSource() = default;

engine::ImageData BackgroundVideoSource::image(double seconds, std::stop_token stop) {
    return frame(seconds, stop).image;
}

// Tells how far a request would read on, without moving anything: nullopt when it would seek, 0
// when current still holds. With current at 1.00 and pending at 1.04, a request for 1.02 gives 0,
// one for 1.10 gives 0.10, and 0.5 or 4.0 give nullopt.
std::optional<double> BackgroundVideoSource::readOnDistance(double seconds) {
    std::lock_guard lock(mutex_);
    const State& state = *state_;
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    // These limits must match those in positionAt, or the answer would not foretell what it does.
    if (!state.current || seconds + kTimeSlack < state.currentTime ||
        seconds > state.currentTime + kReadOnLimitSeconds) {
        return std::nullopt;
    }
    // Without a pending frame, only the end of the stream proves that nothing later will replace
    // current.
    const bool nextLater =
        state.pending ? state.pendingTime > seconds + kTimeSlack : state.endOfStream;
    return nextLater ? 0 : std::max(seconds - state.currentTime, kTimeSlack);
}

// Moves on without converting, so a following frame call for the same time finds current in place.
void BackgroundVideoSource::advance(double seconds, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    state_->positionAt(seconds, stop);
}

BackgroundVideoSource::Frame BackgroundVideoSource::frame(double seconds, std::stop_token stop,
                                                          std::optional<Region> region) {
    // Held through the conversion, because the view borrows current's pixels and the converter is
    // shared.
    std::lock_guard lock(mutex_);
    State& state = *state_;
    state.positionAt(seconds, stop);
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(state.current->format));
    const bool opaque = format != nullptr && (format->flags & AV_PIX_FMT_FLAG_ALPHA) == 0;
    const AVFrame& current = *state.current;
    const bool sideways = (state.quarterTurns & 1) != 0;
    const auto [view, start] = state.regionOf(current, region);
    // The sizes are those of the whole picture as shown, while start tells where the converted
    // part begins in it. start needs no rotation, as a turned track is never cropped.
    return {state.convert(view),
            opaque,
            sideways ? current.height : current.width,
            sideways ? current.width : current.height,
            start.first,
            start.second};
}

void BackgroundVideoSource::State::positionAt(double seconds, const std::stop_token& stop) {
    support::throwIfCancelled(stop);
    State& state = *this;
    // The source outlives the call (the resources keep it across exports): its reads answer to
    // this call's stop.
    state.input->answerTo(stop);
    if (!std::isfinite(seconds)) {
        seconds = 0;
    }
    const bool behind = state.current && seconds + kTimeSlack < state.currentTime;
    const bool farAhead = state.current && seconds > state.currentTime + kReadOnLimitSeconds;
    if (!state.current || behind || farAhead) {
        state.seek(seconds);
    }
    // Moves pending into current until pending lies past the request. With frames at 0, 0.04 and
    // 0.08, a request for 0.05 ends with current at 0.04 and 0.08 kept in pending for the next
    // call.
    while (true) {
        if (!state.pending) {
            state.pending = state.nextFrame(stop);
            // At the end of the stream the last decoded frame stays current.
            if (!state.pending) {
                break;
            }
            state.pendingTime = state.frameTime(*state.pending);
        }
        // Without a current frame the first decoded one is taken even if it is later than the
        // request, so a time before the first frame still gets a picture.
        if (state.current && state.pendingTime > seconds + kTimeSlack) {
            break;
        }
        state.current = std::move(state.pending);
        state.currentTime = state.pendingTime;
    }
    if (!state.current) {
        throw FFmpegError(AVERROR_INVALIDDATA, "decoding a video frame");
    }
}

}  // namespace mirel::render
