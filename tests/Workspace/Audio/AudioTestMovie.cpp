/*
 * Writes a small QuickTime movie through FFmpeg, with encoded grey video and, when an amplitude
 * function is given, uncompressed stereo sound whose level follows that function. Both streams
 * must be set up before the header is written, since the header describes them. All video packets
 * then go to the muxer first and all audio packets after, and the muxer interleaves them by
 * timestamp. One packet object serves both loops, because av_interleaved_write_frame takes over
 * its contents and leaves it blank.
 */
#include "Workspace/Audio/AudioTestMovie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirel::workspace::testing {

namespace {
// FFmpeg reports errors as negative numbers, so zero and positive results both pass.
void check(int result, const char* step) {
    if (result < 0)
        throw std::runtime_error(std::string("test movie: ") + step);
}
}  // namespace

void writeAudioTestMovie(const std::filesystem::path& file, double seconds,
                         const std::function<double(double)>& amplitude) {
    constexpr int kRate = 44100;
    constexpr int kFramesPerSecond = 10;
    AVFormatContext* output = nullptr;
    check(avformat_alloc_output_context2(&output, nullptr, "mov", file.c_str()), "muxer");
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext* video = avcodec_alloc_context3(encoder);
    video->width = 32;
    video->height = 32;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, kFramesPerSecond};
    // Has to be set before the encoder opens: the codec configuration then goes into the
    // extradata, copied to the stream below, instead of into the packets.
    video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    check(avcodec_open2(video, encoder, nullptr), "video encoder");
    AVStream* videoStream = avformat_new_stream(output, nullptr);
    videoStream->time_base = video->time_base;
    check(avcodec_parameters_from_context(videoStream->codecpar, video), "video parameters");
    AVStream* audioStream = nullptr;
    // An empty function gives a movie with no audio stream at all. The samples are raw PCM, so the
    // stream is described by hand and needs no encoder.
    if (amplitude) {
        audioStream = avformat_new_stream(output, nullptr);
        audioStream->time_base = {1, kRate};
        audioStream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audioStream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audioStream->codecpar->sample_rate = kRate;
        av_channel_layout_default(&audioStream->codecpar->ch_layout, 2);
        audioStream->codecpar->bits_per_coded_sample = 16;
        audioStream->codecpar->block_align = 4;
    }
    check(avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE), "open");
    check(avformat_write_header(output, nullptr), "header");

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    frame->width = video->width;
    frame->height = video->height;
    frame->format = video->pix_fmt;
    check(av_frame_get_buffer(frame, 0), "frame");
    // Runs after each frame and again after the flush, until the encoder has no packet ready.
    // Timestamps are rescaled because writing the header may have changed the stream's time base.
    const auto drain = [&] {
        while (avcodec_receive_packet(video, packet) == 0) {
            packet->duration = 1;
            av_packet_rescale_ts(packet, video->time_base, videoStream->time_base);
            packet->stream_index = videoStream->index;
            check(av_interleaved_write_frame(output, packet), "video packet");
        }
    };
    // Rounded up and at least one: 0.25 s gives 3 frames, and 0 s still gives 1.
    const int frames = std::max(1, static_cast<int>(std::ceil(seconds * kFramesPerSecond)));
    for (int index = 0; index < frames; ++index) {
        // The encoder may still hold a reference to the previous picture, so its buffer must not
        // be overwritten in place.
        check(av_frame_make_writable(frame), "writable");
        std::memset(frame->data[0], 40 + index, std::size_t(frame->linesize[0]) * 32);
        std::memset(frame->data[1], 128, std::size_t(frame->linesize[1]) * 16);
        std::memset(frame->data[2], 128, std::size_t(frame->linesize[2]) * 16);
        frame->pts = index;
        check(avcodec_send_frame(video, frame), "encode");
        drain();
    }
    check(avcodec_send_frame(video, nullptr), "flush");
    drain();

    if (audioStream != nullptr) {
        // 0.25 s gives 11025 samples per channel: ten packets of 1024 and a last one of 785.
        const auto count = static_cast<std::int64_t>(std::llround(seconds * kRate));
        constexpr std::int64_t kPerPacket = 1024;
        std::vector<std::int16_t> samples;
        for (std::int64_t first = 0; first < count; first += kPerPacket) {
            const std::int64_t length = std::min(kPerPacket, count - first);
            samples.clear();
            for (std::int64_t index = first; index < first + length; ++index) {
                const double a = amplitude(double(index) / kRate);
                // The sign flips on every sample, so the magnitude is the amplitude at that
                // instant: 0.5 gives 16384, then -16384. An amplitude of 1 gives 32767, the
                // largest 16-bit value.
                const auto value =
                    static_cast<std::int16_t>(std::lround((index % 2 ? -a : a) * 32767));
                samples.push_back(value);
                samples.push_back(value);
            }
            check(av_new_packet(packet, static_cast<int>(samples.size() * 2)), "packet");
            std::memcpy(packet->data, samples.data(), samples.size() * 2);
            packet->pts = packet->dts = first;
            packet->duration = length;
            packet->stream_index = audioStream->index;
            av_packet_rescale_ts(packet, {1, kRate}, audioStream->time_base);
            check(av_interleaved_write_frame(output, packet), "audio packet");
        }
    }
    check(av_write_trailer(output), "trailer");
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avio_closep(&output->pb);
    avformat_free_context(output);
}

}  // namespace mirel::workspace::testing
