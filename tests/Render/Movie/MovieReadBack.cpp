/*
 * Reads a written movie back through FFmpeg as plain values that a test can compare: container and
 * track facts, video pixels, or mono sound. Each public function opens the file anew and keeps
 * nothing between calls. readMovie looks only at the stream parameters, while decodeFrames and
 * decodeAudio choose a stream and hand it to decodeAll, which runs the packet loop and passes each
 * decoded frame to their callback.
 */
#include "Render/Movie/MovieReadBack.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

#include <gtest/gtest.h>

#include <stdexcept>

#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"

namespace mirel::testing::movie {

namespace {

struct Input {
    AVFormatContext* format = nullptr;
    explicit Input(const std::filesystem::path& file) {
        // The second call runs only if the first succeeded, since it needs an open context. It may
        // read packets ahead to fill in parameters that the header leaves out.
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0) {
            throw std::runtime_error("cannot open " + file.string());
        }
    }
    ~Input() { avformat_close_input(&format); }
    // The two -1 arguments ask for no particular stream and no related one. Without a stream of
    // this type the result is negative, so it must be checked before it is used as an index.
    int stream(AVMediaType type) const {
        return av_find_best_stream(format, type, -1, -1, nullptr, 0);
    }
};

struct Decoder {
    AVCodecContext* context = nullptr;
    Decoder(const AVStream* stream) {
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, stream->codecpar);
        // The decoder needs the unit of the packet timestamps to move a frame's time when it skips
        // leading samples. decodeAudio takes its start time from such a frame.
        context->pkt_timebase = stream->time_base;
        if (avcodec_open2(context, codec, nullptr) < 0) {
            throw std::runtime_error("cannot open the decoder");
        }
    }
    ~Decoder() { avcodec_free_context(&context); }
};

// Feeds one stream through its own decoder and calls consume for each frame, in output order.
// Reading moves the input forward to its end, so an Input serves one such pass.
template <typename Consume>
void decodeAll(Input& input, int streamIndex, Consume consume) {
    Decoder decoder(input.format->streams[streamIndex]);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet can yield no frame or several, so this takes frames until the decoder asks for
    // more input or ends. The same AVFrame is refilled each time, so consume must copy or
    // reference what it wants to keep.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.context, frame) == 0) {
            consume(*frame);
        }
    };
    while (av_read_frame(input.format, packet) >= 0) {
        if (packet->stream_index == streamIndex) {
            avcodec_send_packet(decoder.context, packet);
            receive();
        }
        // Packets of other streams are released here too, since every successful read hands over a
        // reference.
        av_packet_unref(packet);
    }
    // A null packet starts draining. Decoders hold frames back for reordering, and without this
    // step the last ones would be lost.
    avcodec_send_packet(decoder.context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
}

}  // namespace

MovieInfo readMovie(const std::filesystem::path& file) {
    Input input(file);
    MovieInfo info;
    info.formatName = input.format->iformat->name;
    for (unsigned index = 0; index < input.format->nb_streams; ++index) {
        const AVMediaType type = input.format->streams[index]->codecpar->codec_type;
        // The counts cover all streams, while the details below describe just the one chosen for
        // each type. A type without a stream keeps its default values.
        info.videoTracks += type == AVMEDIA_TYPE_VIDEO ? 1 : 0;
        info.audioTracks += type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    }
    if (const int index = input.stream(AVMEDIA_TYPE_VIDEO); index >= 0) {
        const AVStream* stream = input.format->streams[index];
        const AVCodecParameters* parameters = stream->codecpar;
        info.video.codecName = avcodec_get_name(parameters->codec_id);
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        // The tag is four characters packed into an integer, and the buffer size is the one FFmpeg
        // defines for its text form.
        av_fourcc_make_string(tag, parameters->codec_tag);
        info.video.codecTag = tag;
        info.video.profile = parameters->profile;
        const char* pixelFormat =
            av_get_pix_fmt_name(static_cast<AVPixelFormat>(parameters->format));
        info.video.pixelFormat = pixelFormat != nullptr ? pixelFormat : "";
        info.video.width = parameters->width;
        info.video.height = parameters->height;
        info.video.colorPrimaries = parameters->color_primaries;
        info.video.colorTransfer = parameters->color_trc;
        info.video.colorMatrix = parameters->color_space;
        info.video.frameCount = stream->nb_frames;
        // Stream times are counted in units of the time base: 90000 ticks of 1/30000 second are 3
        // seconds.
        info.video.durationSeconds = stream->duration * av_q2d(stream->time_base);
        info.video.frameRate = av_q2d(stream->avg_frame_rate);
    }
    if (const int index = input.stream(AVMEDIA_TYPE_AUDIO); index >= 0) {
        const AVStream* stream = input.format->streams[index];
        info.audio.codecName = avcodec_get_name(stream->codecpar->codec_id);
        info.audio.sampleRate = stream->codecpar->sample_rate;
        info.audio.channels = stream->codecpar->ch_layout.nb_channels;
        info.audio.startSeconds = stream->start_time == AV_NOPTS_VALUE
                                      ? 0
                                      : stream->start_time * av_q2d(stream->time_base);
        info.audio.durationSeconds = stream->duration * av_q2d(stream->time_base);
    }
    return info;
}

std::vector<std::vector<std::uint8_t>> decodeFrames(const std::filesystem::path& file) {
    Input input(file);
    const int index = input.stream(AVMEDIA_TYPE_VIDEO);
    std::vector<std::vector<std::uint8_t>> frames;
    repository::VideoFrameRGBConverter converter;
    decodeAll(input, index, [&](const AVFrame& decoded) {
        // The values as stored: a movie tagged with other primaries (Display P3) is read in
        // them, not mapped to BT.709's, so that they compare with what was encoded.
        AVFrame* frame = av_frame_clone(&decoded);
        ASSERT_NE(frame, nullptr);
        frame->color_primaries = AVCOL_PRI_BT709;
        // The cast comes first so that the product is computed in std::size_t. A 64x48 frame takes
        // 12,288 bytes in rows of 256.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(frame->width) * frame->height *
                                         4);
        EXPECT_TRUE(converter.convert(*frame, frame->width, frame->height, pixels.data(),
                                      static_cast<std::ptrdiff_t>(frame->width) * 4));
        av_frame_free(&frame);
        frames.push_back(std::move(pixels));
    });
    return frames;
}

DecodedAudio decodeAudio(const std::filesystem::path& file) {
    Input input(file);
    const int index = input.stream(AVMEDIA_TYPE_AUDIO);
    const AVStream* stream = input.format->streams[index];
    DecodedAudio audio;
    audio.sampleRate = stream->codecpar->sample_rate;
    bool first = true;
    decodeAll(input, index, [&](const AVFrame& frame) {
        if (first) {
            // Only the first frame sets the start; later frames just add samples.
            audio.startSeconds = frame.pts * av_q2d(stream->time_base);
            first = false;
        }
        const int channels = frame.ch_layout.nb_channels;
        for (int sample = 0; sample < frame.nb_samples; ++sample) {
            float sum = 0;
            for (int channel = 0; channel < channels; ++channel) {
                // Planar formats keep one plane for each channel, while interleaved ones keep all
                // channels in plane 0. There, sample 3 of the second stereo channel is at 3 * 2 +
                // 1 = 7. The 16-bit values are divided by 32768, so 16384 becomes 0.5.
                if (frame.format == AV_SAMPLE_FMT_FLTP) {
                    sum += reinterpret_cast<const float*>(frame.extended_data[channel])[sample];
                } else if (frame.format == AV_SAMPLE_FMT_S16P) {
                    sum += reinterpret_cast<const std::int16_t*>(
                               frame.extended_data[channel])[sample] /
                           32768.0f;
                } else if (frame.format == AV_SAMPLE_FMT_S16) {
                    sum += reinterpret_cast<const std::int16_t*>(
                               frame.extended_data[0])[sample * channels + channel] /
                           32768.0f;
                } else if (frame.format == AV_SAMPLE_FMT_FLT) {
                    sum += reinterpret_cast<const float*>(
                        frame.extended_data[0])[sample * channels + channel];
                }
            }
            audio.samples.push_back(sum / static_cast<float>(channels));
        }
    });
    return audio;
}

}  // namespace mirel::testing::movie
