/*
 * Validates an exported movie in two stages: measure reads facts from the file through FFmpeg, and
 * accepts compares them with the plan without touching the file. measure opens the movie from a
 * checked descriptor, counts the tracks, reads size, rate, duration and codec tag, and decodes one
 * frame of the video and of a lone audio track. Its calls to decodeFirstFrame share one demuxer,
 * so that function seeks back to the start before it reads. validateArtifact joins the stages and
 * adds the checks for cancellation.
 */
#include "Mirel/Render/Validation/MovieOutputValidator.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "Mirel/Render/Media/FFmpegLogRouting.h"
#include "Mirel/Render/Validation/OutputValidationSupport.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render::MovieOutputValidator {
namespace {

// The four deleters hand FFmpeg the address of their own parameter, since its free functions take
// a pointer to a pointer and null it.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FormatContext = std::unique_ptr<AVFormatContext, FormatCloser>;

// The first character lands in the lowest byte, as in FFmpeg's codec_tag: "avc1" becomes
// 0x31637661. Going through unsigned char keeps a negative char from spreading its sign into the
// higher bytes.
constexpr std::uint32_t fourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24);
}

// The match is exact, so HEVC tagged "hev1" instead of "hvc1" is refused.
std::uint32_t expectedTag(RenderMovieCodec codec) {
    switch (codec) {
        case RenderMovieCodec::h264:
            return fourCC('a', 'v', 'c', '1');
        case RenderMovieCodec::hevc:
            return fourCC('h', 'v', 'c', '1');
        case RenderMovieCodec::proRes4444:
            return fourCC('a', 'p', '4', 'h');
    }
    return 0;
}

// FFmpeg presents cover art as a video stream too; it must not count as a second video track.
bool isVideoTrack(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

std::optional<double> seconds(std::int64_t value, AVRational timeBase) {
    // Tells an unknown time from a time of zero. With a time base of 1/48000, a value of 96000
    // gives 2 seconds.
    if (value == AV_NOPTS_VALUE || timeBase.den == 0) {
        return std::nullopt;
    }
    return static_cast<double>(value) * av_q2d(timeBase);
}

// The coded size turned by the display matrix, as a bounding box of non-negative size.
void displaySize(const AVStream* stream, double& width, double& height) {
    const double w = stream->codecpar->width;
    const double h = stream->codecpar->height;
    width = w;
    height = h;
    std::size_t size = 0;
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size));
    // A full matrix is nine 32-bit values, 36 bytes. Without one the coded size set above stands.
    if (matrix == nullptr || size < 9 * sizeof(std::int32_t)) {
        return;
    }
    // x' = a x + c y, y' = b x + d y, with a, b, c, d in 16.16 fixed point.
    const double a = matrix[0] / 65536.0;
    const double b = matrix[1] / 65536.0;
    const double c = matrix[3] / 65536.0;
    const double d = matrix[4] / 65536.0;
    // The four corners are transformed and their extent measured. A quarter turn of 1920 x 1080
    // with a = 0, b = 1, c = -1, d = 0 gives x from -1080 to 0 and y from 0 to 1920, hence 1080 x
    // 1920. The matrix's translation is left out, as it does not alter the extent.
    const double xs[4] = {0, a * w, c * h, a * w + c * h};
    const double ys[4] = {0, b * w, d * h, b * w + d * h};
    width = *std::max_element(xs, xs + 4) - *std::min_element(xs, xs + 4);
    height = *std::max_element(ys, ys + 4) - *std::min_element(ys, ys + 4);
}

// Decodes packets of `streamIndex` until one frame comes out; answers that frame's pixel or
// sample format, or nothing.
std::optional<int> decodeFirstFrame(AVFormatContext* format, int streamIndex) {
    const AVStream* stream = format->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (decoder == nullptr) {
        return std::nullopt;
    }
    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(decoder));
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
    if (!codec || !packet || !frame ||
        avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0 ||
        avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        return std::nullopt;
    }
    // An earlier call for another stream may have read far into the file. If the plain seek fails,
    // the second form accepts any position up to time 0; its result is not checked, and reading
    // then goes on from wherever the demuxer stands.
    if (av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD) < 0) {
        avformat_seek_file(format, -1, INT64_MIN, 0, 0, 0);
    }
    bool draining = false;
    while (true) {
        // The decoder is asked for a frame before it is fed, because it may need several packets
        // first or hold frames back. AVERROR(EAGAIN) means that it wants more input.
        const int received = avcodec_receive_frame(codec.get(), frame.get());
        if (received == 0) {
            return frame->format;
        }
        // Once draining there is no more input to give, so a further request for it ends the loop.
        if (received != AVERROR(EAGAIN) || draining) {
            return std::nullopt;
        }
        const int read = av_read_frame(format, packet.get());
        // The end of the file and a read error are treated alike. The null packet makes the
        // decoder release frames it has held back, which a very short movie may depend on.
        if (read < 0) {
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            continue;
        }
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(codec.get(), packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet.get());
                return std::nullopt;
            }
        }
        // Packets of other streams are released here as well; av_read_frame hands over a new
        // reference each time.
        av_packet_unref(packet.get());
    }
}

// Opens the movie through the descriptor that passed the file check, so FFmpeg reads that very
// file, and through the file protocol alone, so no name can reach another protocol.
FormatContext openMovie(int descriptor) {
    routeFFmpegLogs();
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:/proc/self/fd/" + std::to_string(descriptor);
    // On failure FFmpeg frees the context itself, so ownership passes to FormatContext only after
    // success.
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    // The call leaves unused options in the dictionary, so it is freed on both outcomes.
    av_dict_free(&options);
    if (opened < 0) {
        throw std::runtime_error("movie cannot be opened");
    }
    FormatContext format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) {
        throw std::runtime_error("movie streams cannot be read");
    }
    return format;
}

bool within(double value, double expected, double tolerance) {
    // NaN and infinity are never within range; a difference equal to the tolerance is.
    return std::isfinite(value) && std::abs(value - expected) <= tolerance;
}

}  // namespace

scene::ProjectOperationFailure failure() {
    return OutputValidationSupport::integrityFailure("workspace.export.movieEncodingFailure");
}

// Throws when the file cannot be opened or its streams cannot be read. Otherwise it answers what
// it found, even for a movie that accepts will refuse.
MovieMeasurements measure(const std::filesystem::path& file) {
    const support::FileDescriptor descriptor =
        OutputValidationSupport::openNonEmptyRegularFile(file);
    if (!descriptor) {
        throw std::runtime_error("movie is not a regular, non-empty file");
    }
    const FormatContext format = openMovie(descriptor.get());
    MovieMeasurements movie;
    // These keep the last track seen of either kind, so they are used only where the count is
    // exactly 1.
    int videoIndex = -1;
    int audioIndex = -1;
    for (unsigned index = 0; index < format->nb_streams; ++index) {
        const AVStream* stream = format->streams[index];
        if (isVideoTrack(stream)) {
            ++movie.videoTrackCount;
            videoIndex = static_cast<int>(index);
        } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++movie.audioTrackCount;
            audioIndex = static_cast<int>(index);
        }
    }
    // With no video track or several, the remaining fields keep their defaults; accepts refuses
    // such a movie by its count.
    if (movie.videoTrackCount != 1) {
        return movie;
    }
    const AVStream* video = format->streams[videoIndex];
    // The container's duration is in units of AV_TIME_BASE, so 2500000 is 2.5 seconds. The video
    // track's own duration stands in when the container gives none, and 0, which accepts refuses,
    // when neither does.
    if (format->duration != AV_NOPTS_VALUE) {
        movie.durationSeconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    } else {
        movie.durationSeconds = seconds(video->duration, video->time_base).value_or(0);
    }
    displaySize(video, movie.displayWidth, movie.displayHeight);
    // The average rate is 0/0 when FFmpeg cannot tell it; its estimate r_frame_rate is then used.
    const AVRational rate = video->avg_frame_rate.num > 0 && video->avg_frame_rate.den > 0
                                ? video->avg_frame_rate
                                : video->r_frame_rate;
    movie.nominalFrameRate = rate.den > 0 ? av_q2d(rate) : 0;
    movie.codecTag = video->codecpar->codec_tag;
    if (const std::optional<int> pixelFormat = decodeFirstFrame(format.get(), videoIndex)) {
        movie.firstFrameDecoded = true;
        const AVPixFmtDescriptor* descriptor =
            av_pix_fmt_desc_get(static_cast<AVPixelFormat>(*pixelFormat));
        // Alpha is judged by the pixel format the decoder actually delivered, not by what the
        // container declares.
        movie.hasAlpha = descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    }
    if (movie.audioTrackCount == 1) {
        const AVStream* audio = format->streams[audioIndex];
        movie.audioStartSeconds = seconds(audio->start_time, audio->time_base);
        movie.audioDurationSeconds = seconds(audio->duration, audio->time_base);
        movie.firstAudioDecoded = decodeFirstFrame(format.get(), audioIndex).has_value();
    }
    return movie;
}

bool accepts(const MovieMeasurements& movie, const AnimationFramePlan& plan, RenderMovieCodec codec,
             bool hasTransparentBackground,
             const std::optional<MovieTimeRange>& expectedAudioTimeRange) {
    // The negated comparison also refuses a NaN rate. Past this point the divisions by the frame
    // rate are well defined.
    if (movie.videoTrackCount != 1 || !(plan.frameRate > 0) || plan.frameCount <= 0) {
        return false;
    }
    // One frame has no interval to measure a rate from. Otherwise the margin is 5 percent but at
    // least 1: 1.2 at 24 frames a second, 1 at 10.
    const bool frameRateAgrees =
        plan.frameCount == 1 ||
        within(movie.nominalFrameRate, plan.frameRate, std::max(plan.frameRate * 0.05, 1.0));
    // 48 frames at 24 a second should last 2 seconds, give or take two frames, about 0.083; at 60
    // a second the floor of 0.05 applies.
    const double expectedDuration = static_cast<double>(plan.frameCount) / plan.frameRate;
    // The size tests are written as negated "less than", so a NaN fails them. Alpha is demanded
    // for a transparent background, but its presence in an opaque movie is no defect.
    if (!std::isfinite(movie.durationSeconds) || movie.durationSeconds <= 0 ||
        !(std::abs(movie.displayWidth - plan.size.width) < 1) ||
        !(std::abs(movie.displayHeight - plan.size.height) < 1) ||
        !within(movie.durationSeconds, expectedDuration, std::max(2 / plan.frameRate, 0.05)) ||
        !frameRateAgrees || movie.codecTag != expectedTag(codec) ||
        (hasTransparentBackground && !movie.hasAlpha) || !movie.firstFrameDecoded) {
        return false;
    }
    // A silent export must have no audio track at all, not even an empty one.
    if (!expectedAudioTimeRange) {
        return movie.audioTrackCount == 0;
    }
    // Looser than for the video duration: two frames or 0.1 seconds, whichever is longer, so 0.2
    // at 10 frames a second.
    const double tolerance = std::max(2 / plan.frameRate, 0.1);
    const double timescale = MovieTimeRange::kTimescale;
    const double audioStart = static_cast<double>(expectedAudioTimeRange->start) / timescale;
    const double audioDuration = static_cast<double>(expectedAudioTimeRange->duration) / timescale;
    // The optional times are tested before they are read, so a track without a known start or
    // duration is refused.
    return movie.audioTrackCount == 1 && audioDuration > 0 && movie.audioStartSeconds &&
           within(*movie.audioStartSeconds, audioStart, tolerance) && movie.audioDurationSeconds &&
           within(*movie.audioDurationSeconds, audioDuration, tolerance) && movie.firstAudioDecoded;
}

void validateArtifact(const std::filesystem::path& file, const AnimationFramePlan& plan,
                      const RenderSceneOutputSettings& settings, bool hasTransparentBackground,
                      const std::optional<MovieTimeRange>& expectedAudioTimeRange,
                      std::stop_token stop) {
    OutputValidationSupport::runValidation(
        [&] {
            support::throwIfCancelled(stop);
            // Measuring is not interrupted by a stop request, which is why one is looked for both
            // before and after it.
            const MovieMeasurements movie = measure(file);
            if (!accepts(movie, plan, settings.movieCodec, hasTransparentBackground,
                         expectedAudioTimeRange)) {
                throw failure();
            }
            support::throwIfCancelled(stop);
        },
        failure);
}

}  // namespace mirel::render::MovieOutputValidator
