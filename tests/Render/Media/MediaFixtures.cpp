/*
 * Writes small sound and movie files whose content can be computed in advance, so tests can check
 * what they read back. Sound is silence with short loud clicks at given times, and each movie
 * frame is one flat colour derived from its index. writeWave puts the samples behind a
 * hand-written header, while writeMovie encodes the frames with FFmpeg and muxes the same kind of
 * samples as uncompressed tracks.
 */
#include "Render/Media/MediaFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace mirel::testing::media {

namespace {

// FFmpeg reports errors as negative numbers, while zero and positive results mean success. A
// failure throws with the name of the step, such as "fixture: header".
void check(int result, const char* step) {
    if (result < 0) {
        throw std::runtime_error(std::string("fixture: ") + step);
    }
}

// Samples are interleaved by channel. A stereo track of 0.4 seconds at 44100 Hz has 17640 frames,
// hence 35280 samples; a click at 0.2 seconds starts at frame 8820 and lasts 220 frames, about 5
// ms, in both channels.
std::vector<std::int16_t> clickSamples(const AudioTrackFixture& track) {
    const auto count = static_cast<std::size_t>(std::llround(track.seconds * track.sampleRate));
    std::vector<std::int16_t> samples(count * track.channels, 0);
    for (const double click : track.clickSeconds) {
        const auto first = static_cast<std::int64_t>(std::llround(click * track.sampleRate));
        const std::int64_t length = track.sampleRate / 200;
        for (std::int64_t index = first; index < first + length; ++index) {
            // A click that reaches past either end of the track is cut off instead of writing
            // outside the buffer.
            if (index >= 0 && static_cast<std::size_t>(index) < count) {
                for (int channel = 0; channel < track.channels; ++channel) {
                    samples[index * track.channels + channel] = 30000;
                }
            }
        }
    }
    return samples;
}

}  // namespace

// Neighbouring frames get clearly different colours: frame 0 is (0, 255, 60) and frame 1 is (40,
// 235, 75). The remainders keep each channel within 0 to 255 for indexes from zero up.
std::vector<int> frameColor(int index) {
    return {(index * 40) % 256, 255 - (index * 20) % 256, 60 + (index * 15) % 150};
}

void writeWave(const std::filesystem::path& file, const AudioTrackFixture& track) {
    const std::vector<std::int16_t> samples = clickSamples(track);
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(file, std::ios::binary);
    // Numbers are written in the machine's own byte order, which must be little-endian to suit a
    // RIFF file.
    auto put32 = [&](std::uint32_t value) { out.write(reinterpret_cast<const char*>(&value), 4); };
    auto put16 = [&](std::uint16_t value) { out.write(reinterpret_cast<const char*>(&value), 2); };
    out.write("RIFF", 4);
    // The RIFF size counts everything after itself: 4 bytes for "WAVE", 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    put32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    // Format 1 is plain PCM. The fields after it must agree with each other: 44100 Hz in stereo
    // gives 176400 bytes per second and 4 bytes per frame.
    put16(1);
    put16(static_cast<std::uint16_t>(track.channels));
    put32(static_cast<std::uint32_t>(track.sampleRate));
    put32(static_cast<std::uint32_t>(track.sampleRate * track.channels * 2));
    put16(static_cast<std::uint16_t>(track.channels * 2));
    put16(16);
    out.write("data", 4);
    put32(dataBytes);
    out.write(reinterpret_cast<const char*>(samples.data()), dataBytes);
}

void writeMovie(const std::filesystem::path& file, const MovieFixture& fixture) {
    AVFormatContext* output = nullptr;
    check(avformat_alloc_output_context2(&output, nullptr, "mov", file.c_str()), "muxer");
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    // Without video both pointers stay null, and the encoding part below is skipped.
    if (fixture.hasVideo) {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        video = avcodec_alloc_context3(encoder);
        video->width = fixture.width;
        video->height = fixture.height;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = {1, fixture.framesPerSecond};
        video->gop_size = 4;
        // The MOV container keeps the codec's configuration in its own header, not in the packets,
        // so the flag must be set before the encoder opens.
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(video, encoder, nullptr), "video encoder");
        videoStream = avformat_new_stream(output, nullptr);
        videoStream->time_base = video->time_base;
        check(avcodec_parameters_from_context(videoStream->codecpar, video), "video parameters");
    }
    std::vector<AVStream*> audioStreams;
    for (const AudioTrackFixture& track : fixture.audioTracks) {
        // The samples are already in the stored format, so no encoder is opened and the stream's
        // parameters are filled in by hand.
        AVStream* stream = avformat_new_stream(output, nullptr);
        stream->time_base = {1, track.sampleRate};
        stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        stream->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        stream->codecpar->sample_rate = track.sampleRate;
        av_channel_layout_default(&stream->codecpar->ch_layout, track.channels);
        stream->codecpar->bits_per_coded_sample = 16;
        stream->codecpar->block_align = 2 * track.channels;
        audioStreams.push_back(stream);
    }
    check(avio_open(&output->pb, file.c_str(), AVIO_FLAG_WRITE), "open");
    // All streams must exist by now. The muxer may change their time bases here, which is why
    // every packet below is rescaled to its stream's time base.
    check(avformat_write_header(output, nullptr), "header");

    AVPacket* packet = av_packet_alloc();
    if (video != nullptr) {
        AVFrame* frame = av_frame_alloc();
        frame->width = fixture.width;
        frame->height = fixture.height;
        frame->format = AV_PIX_FMT_YUV420P;
        check(av_frame_get_buffer(frame, 0), "frame");
        SwsContext* scaler = sws_getContext(fixture.width, fixture.height, AV_PIX_FMT_RGB24,
                                            fixture.width, fixture.height, AV_PIX_FMT_YUV420P,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(fixture.width) * fixture.height * 3);
        // Takes out whatever packets the encoder has ready and stops when it wants more input or
        // has finished. One frame sent need not yield one packet at once.
        auto drain = [&] {
            while (avcodec_receive_packet(video, packet) == 0) {
                // One tick of the encoder's time base is one frame, so the duration is set before
                // the rescaling converts it along with the timestamps.
                packet->duration = 1;
                av_packet_rescale_ts(packet, video->time_base, videoStream->time_base);
                packet->stream_index = videoStream->index;
                check(av_interleaved_write_frame(output, packet), "video packet");
            }
        };
        for (int index = 0; index < fixture.frames; ++index) {
            const std::vector<int> color = frameColor(index);
            for (std::size_t pixel = 0; pixel < rgb.size() / 3; ++pixel) {
                for (int channel = 0; channel < 3; ++channel) {
                    rgb[pixel * 3 + channel] = static_cast<std::uint8_t>(color[channel]);
                }
            }
            // The encoder may still hold a reference to the previous picture; this gives the frame
            // a buffer of its own before it is painted over.
            check(av_frame_make_writable(frame), "writable");
            const std::uint8_t* planes[1] = {rgb.data()};
            const int strides[1] = {fixture.width * 3};
            sws_scale(scaler, planes, strides, 0, fixture.height, frame->data, frame->linesize);
            frame->pts = index;
            check(avcodec_send_frame(video, frame), "encode");
            drain();
        }
        // A null frame tells the encoder that no more input comes, so the last drain collects the
        // packets it held back.
        avcodec_send_frame(video, nullptr);
        drain();
        sws_freeContext(scaler);
        av_frame_free(&frame);
    }
    // Audio follows after all the video has been handed over; the interleaving writer sorts
    // packets by time. The streams were added in the order of the fixtures, so one index serves
    // both lists.
    for (std::size_t index = 0; index < fixture.audioTracks.size(); ++index) {
        const AudioTrackFixture& track = fixture.audioTracks[index];
        const std::vector<std::int16_t> samples = clickSamples(track);
        const std::size_t perPacket = 1024;
        const std::size_t frames = samples.size() / track.channels;
        const auto start =
            static_cast<std::int64_t>(std::llround(track.startSeconds * track.sampleRate));
        // Tracks are cut into packets of at most 1024 frames: 2400 frames become 1024, 1024 and
        // 352.
        for (std::size_t first = 0; first < frames; first += perPacket) {
            const std::size_t count = std::min(perPacket, frames - first);
            check(av_new_packet(packet, static_cast<int>(count * track.channels * 2)), "packet");
            std::memcpy(packet->data, &samples[first * track.channels], count * track.channels * 2);
            // The track's start shifts all its timestamps: 0.5 seconds at 48000 Hz makes the first
            // packet begin at 24000.
            packet->pts = packet->dts = start + static_cast<std::int64_t>(first);
            packet->duration = static_cast<std::int64_t>(count);
            packet->stream_index = audioStreams[index]->index;
            av_packet_rescale_ts(packet, {1, track.sampleRate}, audioStreams[index]->time_base);
            check(av_interleaved_write_frame(output, packet), "audio packet");
        }
    }
    // Writes out the packets still queued and the movie's index, so it must come before the file
    // is closed.
    check(av_write_trailer(output), "trailer");
    av_packet_free(&packet);
    avcodec_free_context(&video);
    // Freeing the format context does not close the file, so that is done first.
    avio_closep(&output->pb);
    avformat_free_context(output);
}

}  // namespace mirel::testing::media
