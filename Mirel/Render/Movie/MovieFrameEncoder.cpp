/*
 * Encodes rendered frames into a video-only movie through FFmpeg. The constructor checks the size,
 * creates the output, opens the encoder, describes the stream and prepares the pixel converter.
 * Each append reduces the samples to one RGBA image, converts it to the encoder's pixel format,
 * sends it and writes whatever packets are ready; finish flushes the delayed ones and closes the
 * output. The calls share one State under a mutex, and a failure recorded there makes later
 * appends and finishes fail too. The static capability checks use the same encoder choice without
 * creating a file.
 */
#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Media/FFmpegLogRouting.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

#include "Mirel/Render/Media/FFmpegError.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FFmpegPointers.h"
#include "Mirel/Render/Movie/FFmpegMovieOutput.h"
#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Raster/RasterFrameComposite.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {

namespace {

// The encoder, the stream and presentationTime share this grid. A frame lasts 2500 ticks at 24
// frames per second, 2000 at 30 and 1000 at 60.
constexpr AVRational kTimeBase{1, 60000};

struct EncoderChoice {
    const char* name;
    AVPixelFormat pixelFormat;
};

// Encoders are chosen by library name, so a machine without the named one reports an error instead
// of using a different encoder. The transparency flag matters only for HEVC.
EncoderChoice encoderChoice(RenderMovieCodec codec, bool hasTransparentBackground) {
    switch (codec) {
        case RenderMovieCodec::h264:
            return {"libx264", AV_PIX_FMT_YUV420P};
        case RenderMovieCodec::hevc:
            // HEVC with alpha needs an encoder with an alpha layer; where libx265 has none,
            // opening it fails and the output is unavailable.
            return {"libx265", hasTransparentBackground ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P};
        case RenderMovieCodec::proRes4444:
            return {"prores_ks", AV_PIX_FMT_YUVA444P10LE};
    }
    return {"libx264", AV_PIX_FMT_YUV420P};
}

// Opens the encoder for the settings. Throws FFmpegError when this machine's encoder refuses
// them.
AVCodecContextPointer openEncoder(int width, int height, FinalOutputColorSpace colorSpace,
                                  const RenderSceneOutputSettings& settings,
                                  bool hasTransparentBackground, bool globalHeader) {
    routeFFmpegLogs();
    const EncoderChoice choice = encoderChoice(settings.movieCodec, hasTransparentBackground);
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.name);
    // The constructor turns errors from here on into a writer failure, while supports() answers
    // false.
    if (encoder == nullptr) {
        throw FFmpegError(AVERROR_ENCODER_NOT_FOUND, "finding the video encoder");
    }
    AVCodecContextPointer context(avcodec_alloc_context3(encoder));
    if (!context) {
        throwFFmpegError(AVERROR(ENOMEM), "allocating the video encoder");
    }
    context->width = width;
    context->height = height;
    context->pix_fmt = choice.pixelFormat;
    context->time_base = kTimeBase;
    // A whole-number rate for the encoder, 30 for 29.97; the actual timing comes from each frame's
    // pts.
    context->framerate =
        AVRational{MovieFrameEncoder::expectedSourceFrameRate(settings.frameRate), 1};
    context->sample_aspect_ratio = AVRational{1, 1};
    // The numbers are cast straight to FFmpeg's enums, so the colour properties must use the same
    // code values.
    const VideoColorProperties tags = videoColorProperties(colorSpace);
    context->color_primaries = static_cast<AVColorPrimaries>(tags.colorPrimaries);
    context->color_trc = static_cast<AVColorTransferCharacteristic>(tags.transferCharacteristics);
    context->colorspace = static_cast<AVColorSpace>(tags.matrixCoefficients);
    // Video range must agree with the destination range given to the scaler in the constructor;
    // changing one alone would shift black and white levels.
    context->color_range = AVCOL_RANGE_MPEG;
    // Every core: the encoder runs beside the renderer, not inside a pool of ours.
    context->thread_count = 0;
    // Containers with this flag keep the codec's setup data in their header rather than in the
    // packets. The flag must be set before the encoder is opened, because opening produces that
    // data.
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    AVDictionary* options = nullptr;
    switch (settings.movieCodec) {
        case RenderMovieCodec::h264:
            context->profile = FF_PROFILE_H264_HIGH;
            context->bit_rate = RenderMovieCompressionModel::averageBitRate(settings);
            av_dict_set(&options, "profile", "high", 0);
            break;
        case RenderMovieCodec::hevc:
            context->bit_rate = RenderMovieCompressionModel::averageBitRate(settings);
            context->codec_tag = MKTAG('h', 'v', 'c', '1');
            av_dict_set(&options, "x265-params", "log-level=error", 0);
            break;
        // No bit rate is set for ProRes, so the compression model does not govern its size.
        case RenderMovieCodec::proRes4444:
            context->profile = FF_PROFILE_PRORES_4444;
            av_dict_set(&options, "profile", "4444", 0);
            av_dict_set(&options, "vendor", "apl0", 0);
            break;
    }
    const int opened = avcodec_open2(context.get(), encoder, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary. Freeing it before the
    // check avoids a leak when the check throws.
    av_dict_free(&options);
    checkFFmpeg(opened, "opening the video encoder");
    return context;
}

}  // namespace

namespace {

// Whether `samples` are one or more valid 8-bit sRGB images of one size.
bool compatible(const std::vector<engine::ImageData>& samples) {
    // Rejecting an empty list first makes front() valid below.
    if (samples.empty()) {
        return false;
    }
    const engine::ImageData& first = samples.front();
    return std::all_of(samples.begin(), samples.end(), [&first](const engine::ImageData& sample) {
        return sample.width == first.width && sample.height == first.height &&
               sample.format == engine::PixelFormat::rgba8SRGB && sample.isValid() &&
               sample.faceCount == 1;
    });
}

// The samples' mean in linear light as an 8-bit sRGB image: the samples hold the engine's colour,
// premultiplied before encoding, and so does the result unless `output` asks for straight colour.
std::optional<engine::ImageData> linearMean(const std::vector<engine::ImageData>& samples,
                                            FinalOutputColorSpace colorSpace,
                                            RasterSampleAlpha output) {
    if (!compatible(samples)) {
        return std::nullopt;
    }
    // Averaging in linear light keeps the brightness of blended motion: one black and one white
    // opaque sample give about 188, where a mean of the encoded values would give 128.
    std::optional<RasterFrameImage> mean =
        compositeRasterFrame(samples, RasterSampleAlpha::premultiplied, colorSpace, output);
    if (!mean) {
        return std::nullopt;
    }
    engine::ImageData image;
    image.width = mean->width;
    image.height = mean->height;
    image.format = engine::PixelFormat::rgba8SRGB;
    image.bytes = std::move(mean->rgba);
    return image;
}

}  // namespace

// Everything one export holds between calls. The members are reached under the encoder's mutex
// once construction is over.
struct MovieFrameEncoder::State {
    std::unique_ptr<FFmpegMovieOutput> output;
    AVCodecContextPointer encoder;
    // Owned by the output's format context, so it is not freed here.
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    int width = 0;
    int height = 0;
    bool keepsAlpha = false;
    FinalOutputColorSpace colorSpace = FinalOutputColorSpace::sRGB;
    // Set on the first failure and never cleared. A cancellation noticed on entry to append or
    // finish leaves it unset.
    bool failed = false;
    std::int64_t sessionEndTime = 0;
    // Starts below zero so that frame 0, stamped 0, counts as later than the last frame.
    std::int64_t lastPresentationTime = -1;
    // Each frame's length by its presentation time, given to its packet.
    std::map<std::int64_t, std::int64_t> durations;

    // sws_freeContext accepts null, so a constructor that throws before the scaler exists still
    // cleans up properly.
    ~State() { sws_freeContext(scaler); }

    // Writes every packet the encoder has ready. Called after each frame sent, it leaves room for
    // the next one; the encoder may hold frames back, so a call can write none or several.
    void drain() {
        AVPacketPointer packet(av_packet_alloc());
        if (!packet) {
            throwFFmpegError(AVERROR(ENOMEM), "allocating a packet");
        }
        while (true) {
            const int received = avcodec_receive_packet(encoder.get(), packet.get());
            // EAGAIN means the encoder wants another frame first; end of file means the flush
            // begun by finish is complete.
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
                return;
            }
            checkFFmpeg(received, "encoding the video");
            // Packets can come out later than their frames and in decoding order, so the length is
            // looked up by presentation time. Erasing the entry keeps the map to the frames still
            // inside the encoder.
            if (const auto found = durations.find(packet->pts); found != durations.end()) {
                packet->duration = found->second;
                durations.erase(found);
            }
            packet->stream_index = stream->index;
            // Starting the container may replace the stream's time base, hence the conversion from
            // the encoder's. It also converts the duration, which must therefore be set
            // beforehand.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            output->write(packet.get());
        }
    }
};

MovieFrameEncoder::MovieFrameEncoder(const std::filesystem::path& destination, double width,
                                     double height, double frameRate,
                                     FinalOutputColorSpace colorSpace,
                                     const RenderSceneOutputSettings& settings,
                                     bool hasTransparentBackground)
    : state_(std::make_unique<State>()) {
    (void)frameRate;
    State& state = *state_;
    // Checked before the output is created, so an unsupported size leaves no file behind. It also
    // makes the casts to int below exact.
    if (!dimensionsAreSupported(width, height, settings.movieCodec)) {
        throw MovieWriterFailure::unsupportedSettingsFailure();
    }
    state.width = static_cast<int>(width);
    state.height = static_cast<int>(height);
    // True for ProRes alone; append then asks for straight colour.
    state.keepsAlpha = settings.movieCodec == RenderMovieCodec::proRes4444;
    state.colorSpace = colorSpace;
    // The platform's error of a file that cannot be created passes unchanged.
    state.output = std::make_unique<FFmpegMovieOutput>(destination, settings.movieContainer);
    AVFormatContext* format = state.output->format();
    try {
        // The output has to exist first, because its container format decides whether the encoder
        // needs a global header.
        state.encoder =
            openEncoder(state.width, state.height, colorSpace, settings, hasTransparentBackground,
                        (format->oformat->flags & AVFMT_GLOBALHEADER) != 0);
    } catch (const std::exception&) {
        state.failed = true;
        throw MovieWriterFailure::writerFailure(nullptr);
    }
    try {
        state.stream = avformat_new_stream(format, nullptr);
        if (state.stream == nullptr) {
            throw MovieWriterFailure::writerFailure(nullptr);
        }
        state.stream->time_base = kTimeBase;
        checkFFmpeg(avcodec_parameters_from_context(state.stream->codecpar, state.encoder.get()),
                    "describing the video");
        state.stream->codecpar->codec_tag = state.encoder->codec_tag;
        // Unlike the encoder's rounded rate, this keeps fractions: 29.97 becomes 2997/100.
        state.stream->avg_frame_rate = av_d2q(settings.frameRate, 100000);
        state.output->start();
        // Source and destination sizes are equal, so only the pixel format changes and the picture
        // is not resized.
        state.scaler =
            sws_getContext(state.width, state.height, AV_PIX_FMT_RGBA, state.width, state.height,
                           state.encoder->pix_fmt, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (state.scaler == nullptr) {
            throw MovieWriterFailure::writerFailure(nullptr);
        }
        // RGB in full range to Y'CbCr with the BT.709 matrix in video range, as tagged.
        const int* matrix = sws_getCoefficients(SWS_CS_ITU709);
        // The last three arguments are neutral: brightness 0, and contrast and saturation of 1.0
        // in 16.16 fixed point.
        sws_setColorspaceDetails(state.scaler, matrix, 1, matrix, 0, 0, 1 << 16, 1 << 16);
    } catch (const scene::ProjectOperationFailure&) {
        // A project failure already has the form callers expect and passes unchanged; the handler
        // below wraps other exceptions as the cause of a writer failure.
        state.failed = true;
        throw;
    } catch (const std::exception&) {
        fail(std::current_exception());
    }
}

MovieFrameEncoder::~MovieFrameEncoder() = default;

// Always throws, and callers rely on that to end their own path. It must not lock the mutex:
// append and finish already hold it, and std::mutex is not recursive.
void MovieFrameEncoder::fail(std::exception_ptr error) {
    state_->failed = true;
    throw MovieWriterFailure::writerFailure(error);
}

bool MovieFrameEncoder::dimensionsAreSupported(double width, double height,
                                               RenderMovieCodec codec) {
    // The upper bound keeps the int casts and the row size of four bytes per pixel well within
    // range.
    if (!std::isfinite(width) || !std::isfinite(height) || width != std::floor(width) ||
        height != std::floor(height) || width < 1 || height < 1 || width > 1e5 || height > 1e5) {
        return false;
    }
    if (codec == RenderMovieCodec::proRes4444) {
        return true;
    }
    // 4:2:0 video stores one colour sample per two by two pixels, so both sides must be even: 1921
    // x 1080 is accepted for ProRes only.
    return std::fmod(width, 2) == 0 && std::fmod(height, 2) == 0;
}

int MovieFrameEncoder::expectedSourceFrameRate(double frameRate) {
    const double rounded = std::round(frameRate);
    // 0.4 rounds to 0 and becomes 1, as do infinities and values that are not numbers.
    if (!std::isfinite(rounded) || rounded < 1) {
        return 1;
    }
    return rounded > 1e6 ? 1000000 : static_cast<int>(rounded);
}

std::int64_t MovieFrameEncoder::presentationTime(std::int64_t frameIndex, double frameRate) {
    // Computed from the index rather than by adding up lengths, so rounding errors do not
    // accumulate. At 7 frames per second frames 1 and 2 fall on 8571 and 17143, giving lengths of
    // 8571 and 8572.
    return std::llround(static_cast<double>(frameIndex) / frameRate * kTimeBase.den);
}

std::int64_t MovieFrameEncoder::sessionEndTime() const {
    // Locks because append may be changing the value on another thread; it is 0 until a frame has
    // been appended.
    std::lock_guard lock(mutex_);
    return state_->sessionEndTime;
}

std::optional<engine::ImageData> MovieFrameEncoder::composite(
    const std::vector<engine::ImageData>& samples) {
    // A lone valid sample skips the trip through linear light and keeps its exact bytes.
    if (samples.size() == 1 && compatible(samples)) {
        return samples.front();
    }
    return linearMean(samples, FinalOutputColorSpace::sRGB, RasterSampleAlpha::premultiplied);
}

void MovieFrameEncoder::append(const std::vector<engine::ImageData>& samples,
                               std::int64_t frameIndex, double frameRate, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    // Checked after the lock is taken, so a call that waited for another one still notices a stop
    // requested meanwhile.
    support::throwIfCancelled(stop);
    State& state = *state_;
    if (state.failed) {
        fail(nullptr);
    }
    // A lone sample the encoder need not alter is converted where it lies; a frame of its own is
    // made only to average samples, to change primaries or to give a codec with alpha straight
    // colour, each in linear light.
    std::optional<engine::ImageData> owned;
    // Points into `samples` or `owned`, both of which live until the conversion below is done.
    const engine::ImageData* image = nullptr;
    const bool sameColour = state.colorSpace == FinalOutputColorSpace::sRGB && !state.keepsAlpha;
    if (samples.size() == 1 && sameColour) {
        image = compatible(samples) ? &samples.front() : nullptr;
    } else {
        owned = linearMean(
            samples, state.colorSpace,
            state.keepsAlpha ? RasterSampleAlpha::straight : RasterSampleAlpha::premultiplied);
        image = owned ? &*owned : nullptr;
    }
    // A null image means the samples were missing, invalid or of differing sizes. The size must
    // match because the scaler was made for it and would otherwise read past the pixels.
    if (image == nullptr || image->width != state.width || image->height != state.height) {
        fail(nullptr);
    }
    const std::int64_t time = presentationTime(frameIndex, frameRate);
    const std::int64_t next = presentationTime(frameIndex + 1, frameRate);
    // Times must rise strictly. At very high rates neighbouring frames can round to one tick: at
    // 200000 per second frames 0 and 1 both fall on 0, and the frame is refused for having no
    // length.
    if (frameIndex < 0 || time <= state.lastPresentationTime || next <= time) {
        fail(nullptr);
    }
    try {
        // A new frame each time, since the encoder may keep a reference to the buffer after the
        // call returns.
        AVFramePointer frame(av_frame_alloc());
        if (!frame) {
            throwFFmpegError(AVERROR(ENOMEM), "allocating a frame");
        }
        frame->width = state.width;
        frame->height = state.height;
        frame->format = state.encoder->pix_fmt;
        frame->color_primaries = state.encoder->color_primaries;
        frame->color_trc = state.encoder->color_trc;
        frame->colorspace = state.encoder->colorspace;
        frame->color_range = state.encoder->color_range;
        checkFFmpeg(av_frame_get_buffer(frame.get(), 0), "allocating a frame");
        // RGBA is packed into a single plane, so the other three are empty. Rows follow each other
        // without padding: 7680 bytes at a width of 1920.
        const std::uint8_t* source[4] = {image->bytes.data(), nullptr, nullptr, nullptr};
        const int strides[4] = {state.width * 4, 0, 0, 0};
        sws_scale(state.scaler, source, strides, 0, state.height, frame->data, frame->linesize);
        frame->pts = time;
        // Stored before sending, because the drain right after may already return this frame's
        // packet.
        state.durations[time] = next - time;
        checkFFmpeg(avcodec_send_frame(state.encoder.get(), frame.get()), "encoding the video");
        state.drain();
    } catch (const std::exception&) {
        fail(std::current_exception());
    }
    // Advanced only once the frame has been encoded without error. At 30 frames per second, frame
    // 2 is stamped 4000 and moves the session end to 6000.
    state.lastPresentationTime = time;
    state.sessionEndTime = next;
}

void MovieFrameEncoder::finish(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    State& state = *state_;
    if (state.failed) {
        fail(nullptr);
    }
    FFmpegMovieOutput& output = *state.output;
    // Runs on the thread that requests the stop, or at once if that has already happened, so a
    // long write can be interrupted. Its destructor waits for a callback running on another
    // thread, which keeps `output` valid for it.
    std::stop_callback cancelWriting(stop, [&output] { output.cancel(); });
    try {
        // A null frame starts the flush, so the drain continues to the end of the stream. The
        // encoder takes no further frames afterwards.
        checkFFmpeg(avcodec_send_frame(state.encoder.get(), nullptr), "finishing the video");
        state.drain();
        output.finish();
    } catch (const std::exception&) {
        // Recorded before the cancellation check, which may throw. A write that broke off because
        // of the stop is then reported as cancelled, not as a writer failure.
        state.failed = true;
        support::throwIfCancelled(stop);
        fail(std::current_exception());
    }
    // A stop that came too late to interrupt the writing is still reported as a cancellation.
    support::throwIfCancelled(stop);
}

bool MovieFrameEncoder::keepsAlpha(RenderMovieCodec codec) {
    if (codec == RenderMovieCodec::h264) {
        return false;
    }
    // Asks for the transparent variant, then looks for its pixel format in the list the encoder
    // declares, which ends with AV_PIX_FMT_NONE. No encoder or no list counts as no alpha.
    const EncoderChoice choice = encoderChoice(codec, true);
    const AVCodec* encoder = avcodec_find_encoder_by_name(choice.name);
    if (encoder == nullptr || encoder->pix_fmts == nullptr) {
        return false;
    }
    for (const AVPixelFormat* format = encoder->pix_fmts; *format != AV_PIX_FMT_NONE; ++format) {
        if (*format == choice.pixelFormat) {
            return true;
        }
    }
    return false;
}

bool MovieFrameEncoder::supports(double width, double height, double frameRate,
                                 FinalOutputColorSpace colorSpace,
                                 const RenderSceneOutputSettings& settings,
                                 bool hasTransparentBackground, std::stop_token stop) {
    (void)frameRate;
    if (stop.stop_requested() || !dimensionsAreSupported(width, height, settings.movieCodec)) {
        return false;
    }
    const AVOutputFormat* muxer =
        av_guess_format(FFmpegMovieOutput::muxerName(settings.movieContainer), nullptr, nullptr);
    if (muxer == nullptr) {
        return false;
    }
    // Really opens an encoder, as the constructor does, because some refusals show only then. It
    // is closed again on return.
    try {
        const AVCodecContextPointer encoder =
            openEncoder(static_cast<int>(width), static_cast<int>(height), colorSpace, settings,
                        hasTransparentBackground, (muxer->flags & AVFMT_GLOBALHEADER) != 0);
        // The query answers 1 for yes, 0 for no and a negative value when the container cannot
        // tell, so only a definite yes counts. A stop during the opening also gives false, which
        // callers cannot tell from missing support.
        return avformat_query_codec(muxer, encoder->codec_id, FF_COMPLIANCE_NORMAL) == 1 &&
               !stop.stop_requested();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace mirel::render
