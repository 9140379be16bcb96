/*
 * Encodes a small movie picture by picture with FFmpeg and reads a frame number back from a
 * decoded picture. write() sets up the container and encoders, writes the header, then alternates
 * pictures with their stretch of sound, handing packets to the muxer as the encoders give them
 * out; flushing the encoders and writing the trailer come last. The bars drawn there and the
 * sampling in frameNumber() share one layout, eight equal columns from the highest bit to the
 * lowest, so both have to change together.
 */
#include "CanvasLive/TestClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <stdexcept>
#include <string>

namespace mirel::canvas::testing {

namespace {

// FFmpeg reports failure as a negative code; zero and positive results pass. The step name ends up
// in the exception's message.
void check(int code, const char* step) {
    if (code < 0) {
        throw std::runtime_error(std::string("making the test clip: ") + step);
    }
}

}  // namespace

void TestClip::write(const std::filesystem::path& file) const {
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, "mov", file.c_str()), "container");

    const AVCodec* videoCodec =
        h264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (videoCodec == nullptr) {
        throw std::runtime_error("making the test clip: no video encoder");
    }
    AVStream* videoStream = avformat_new_stream(format, nullptr);
    AVCodecContext* video = avcodec_alloc_context3(videoCodec);
    video->width = width;
    video->height = height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = AVRational{1, framesPerSecond};
    video->framerate = AVRational{framesPerSecond, 1};
    video->gop_size = 12;
    video->max_b_frames = bFrames;
    if (h264) {
        av_opt_set(video->priv_data, "preset", "ultrafast", 0);
        av_opt_set(video->priv_data, "crf", "20", 0);
    } else {
        // A fixed quantiser instead of a bit rate: global_quality counts in lambda units, so
        // quantiser 2 is scaled by FF_QP2LAMBDA, and the flag makes the encoder heed it.
        video->flags |= AV_CODEC_FLAG_QSCALE;
        video->global_quality = FF_QP2LAMBDA * 2;
    }
    // This must be settled before avcodec_open2, which then puts the codec headers in the
    // context's extradata, from where they are copied to the stream's parameters.
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    check(avcodec_open2(video, videoCodec, nullptr), "video encoder");
    check(avcodec_parameters_from_context(videoStream->codecpar, video), "video parameters");
    videoStream->time_base = video->time_base;

    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    if (withSound) {
        const AVCodec* audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        audioStream = avformat_new_stream(format, nullptr);
        audio = avcodec_alloc_context3(audioCodec);
        audio->sample_rate = 48'000;
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->time_base = AVRational{1, 48'000};
        check(avcodec_open2(audio, audioCodec, nullptr), "audio encoder");
        check(avcodec_parameters_from_context(audioStream->codecpar, audio), "audio parameters");
        audioStream->time_base = audio->time_base;
    }
    check(avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE), "file");
    // The index goes in front of the media data, as streaming files have it, so a file cut short
    // still opens and stops decoding where the cut is.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "faststart", 0);
    const int header = avformat_write_header(format, &options);
    av_dict_free(&options);
    check(header, "header");

    AVPacket* packet = av_packet_alloc();
    auto drain = [&](AVCodecContext* context, AVStream* stream) {
        // One frame sent may yield no packet or several, since an encoder can hold pictures back;
        // the loop ends when it wants more input or is fully flushed.
        while (avcodec_receive_packet(context, packet) == 0) {
            // avformat_write_header may have replaced the stream's time base, so timestamps are
            // converted from the encoder's units to the stream's present ones.
            av_packet_rescale_ts(packet, context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "packet");
        }
    };

    // Rounded, so a product just under a whole number loses no picture: 1.5 s at 30 frames per
    // second gives 45.
    const int frameCount = static_cast<int>(std::lround(seconds * framesPerSecond));
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = width;
    picture->height = height;
    check(av_frame_get_buffer(picture, 0), "picture");
    // 1600 samples at 30 frames per second. Sound keeps step with the pictures at rates that
    // divide 48,000.
    const int samplesPerFrame = 48'000 / framesPerSecond;
    AVFrame* sound = av_frame_alloc();
    if (withSound) {
        sound->format = AV_SAMPLE_FMT_S16;
        sound->nb_samples = samplesPerFrame;
        av_channel_layout_default(&sound->ch_layout, 1);
        sound->sample_rate = 48'000;
        check(av_frame_get_buffer(sound, 0), "sound");
    }
    for (int index = 0; index < frameCount; ++index) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is drawn over.
        check(av_frame_make_writable(picture), "picture");
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // At width 160 a bar is 20 pixels: x 0 to 19 shows bit 7, x 140 to 159 bit 0. The
                // width must be a multiple of 8, or the last columns would ask for a negative bit.
                // Frame 5 (00000101) has its sixth and eighth bars white; numbers repeat after
                // 255.
                const int bit = 7 - x / (width / 8);
                picture->data[0][y * picture->linesize[0] + x] =
                    ((index >> bit) & 1) != 0 ? 235 : 16;
            }
        }
        for (int plane = 1; plane < 3; ++plane) {
            for (int y = 0; y < height / 2; ++y) {
                for (int x = 0; x < width / 2; ++x) {
                    picture->data[plane][y * picture->linesize[plane] + x] = 128;
                }
            }
        }
        picture->pts = index;
        check(avcodec_send_frame(video, picture), "encoding a picture");
        drain(video, videoStream);
        if (withSound) {
            check(av_frame_make_writable(sound), "sound");
            auto* samples = reinterpret_cast<std::int16_t*>(sound->data[0]);
            for (int sample = 0; sample < samplesPerFrame; ++sample) {
                const double time =
                    static_cast<double>(index * samplesPerFrame + sample) / 48'000.0;
                bool click = false;
                for (const double at : clicks) {
                    click = click || (time >= at && time < at + 0.002);
                }
                samples[sample] = click ? 30'000 : 0;
            }
            sound->pts = static_cast<std::int64_t>(index) * samplesPerFrame;
            check(avcodec_send_frame(audio, sound), "encoding sound");
            drain(audio, audioStream);
        }
    }
    // A null frame starts the flush, which releases pictures held back for reordering; they must
    // be written before the trailer.
    avcodec_send_frame(video, nullptr);
    drain(video, videoStream);
    if (withSound) {
        avcodec_send_frame(audio, nullptr);
        drain(audio, audioStream);
    }
    check(av_write_trailer(format), "trailer");
    av_frame_free(&picture);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

int TestClip::frameNumber(const engine::ImageData& image) {
    if (image.width < 8 || image.height < 1 || image.format != engine::PixelFormat::rgba8SRGB) {
        return -1;
    }
    int number = 0;
    const int row = image.height / 2;
    for (int bit = 0; bit < 8; ++bit) {
        // The middle of each bar, away from edges blurred by compression: at width 160, x is 10,
        // 30 and so on to 150.
        const int x = (bit * image.width) / 8 + image.width / 16;
        // Red stands for the brightness because the picture is grey.
        const std::uint8_t luma =
            image.bytes[(static_cast<std::size_t>(row) * image.width + x) * 4];
        number = (number << 1) | (luma > 128 ? 1 : 0);
    }
    return number;
}

}  // namespace mirel::canvas::testing
