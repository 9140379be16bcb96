// The timeline waveform of a 10-minute 44.1 kHz stereo MP3: decoded cold, and answered from the
// waveform cache. The MP3 is made once with FFmpeg's encoder in a scratch folder.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchmarkProject.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformCache.h"
#include "Mirel/Workspace/Audio/WorkspaceTimelineAudioWaveformSampler.h"

namespace {

namespace fs = std::filesystem;
using mirel::workspace::WorkspaceTimelineAudioWaveformCache;
using mirel::workspace::WorkspaceTimelineAudioWaveformRequest;
using mirel::workspace::WorkspaceTimelineAudioWaveformSampler;

constexpr int kRate = 44'100;
constexpr double kSeconds = 600;

// FFmpeg calls report failure as a negative status. Zero and positive values both count as
// success, so the test is for below zero, not for nonzero.
void check(int status, const char* step) {
    if (status < 0)
        throw std::runtime_error(std::string("MP3 fixture: ") + step + " failed");
}

// A 440 Hz tone whose loudness swells every four seconds, as 192 kbit/s stereo MP3.
void writeMP3(const fs::path& file) {
    AVFormatContext* format = nullptr;
    check(avformat_alloc_output_context2(&format, nullptr, "mp3", file.c_str()), "muxer");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (codec == nullptr)
        throw std::runtime_error("MP3 fixture: no MP3 encoder");
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->sample_rate = kRate;
    // Planar float keeps each channel in its own plane, which is why the sample loop writes
    // data[0] and data[1] separately.
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    encoder->bit_rate = 192'000;
    av_channel_layout_default(&encoder->ch_layout, 2);
    check(avcodec_open2(encoder, codec, nullptr), "encoder");
    AVStream* stream = avformat_new_stream(format, nullptr);
    check(avcodec_parameters_from_context(stream->codecpar, encoder), "stream");
    stream->time_base = AVRational{1, kRate};
    check(avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE), "file");
    check(avformat_write_header(format, nullptr), "header");
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // One frame sent may give no packet or several, so this runs after every send and takes what
    // is ready. Timestamps are rescaled to the stream's time base, read here after the header is
    // written because the muxer may change it there.
    auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            check(av_interleaved_write_frame(format, packet), "write");
        }
    };
    // 26,460,000 samples per channel. MP3 at this rate takes 1152 samples a frame, so the loop
    // sends 22,969 full frames and the last one runs 288 samples past the ten minutes.
    const auto total = static_cast<std::int64_t>(kSeconds * kRate);
    for (std::int64_t position = 0; position < total; position += encoder->frame_size) {
        frame->nb_samples = encoder->frame_size;
        frame->format = encoder->sample_fmt;
        check(av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout), "layout");
        // The buffer is sized from the sample count, format and layout, so those come first. The
        // unref below clears them, hence they are set again for each frame.
        check(av_frame_get_buffer(frame, 0), "frame");
        for (int i = 0; i < frame->nb_samples; ++i) {
            const double t = double(position + i) / kRate;
            // Swings between 0.2 and 0.8: 0.2 at 0 s, 0.8 at 2 s, 0.2 again at 4 s. The peak stays
            // below 1, so nothing clips.
            const double level = 0.2 + 0.6 * std::fabs(std::sin(t * M_PI / 4));
            const auto value = static_cast<float>(level * std::sin(2 * M_PI * 440 * t));
            reinterpret_cast<float*>(frame->data[0])[i] = value;
            reinterpret_cast<float*>(frame->data[1])[i] = value * 0.8F;
        }
        frame->pts = position;
        check(avcodec_send_frame(encoder, frame), "encode");
        av_frame_unref(frame);
        drain();
    }
    // A null frame tells the encoder that input has ended. The packets it still holds must be
    // drained before the trailer is written, or the end of the tone is lost.
    check(avcodec_send_frame(encoder, nullptr), "flush");
    drain();
    check(av_write_trailer(format), "trailer");
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    avio_closep(&format->pb);
    avformat_free_context(format);
}

// Member order matters: the path needs the scratch folder and the request needs the path. The
// constructor body encodes last, once all three exist.
struct Fixture {
    Fixture() { writeMP3(file); }
    mirel::bench::ScratchFolder scratch;
    fs::path file = scratch.path() / "ten-minutes.mp3";
    WorkspaceTimelineAudioWaveformRequest request{"waveform-v3:sha256:bench:1:600000", file,
                                                  kSeconds};
};

// Built on the first call and shared by both benchmarks, which call it before their loops so that
// encoding is not timed.
Fixture& fixture() {
    static Fixture made;
    return made;
}

WorkspaceTimelineAudioWaveformCache makeCache() {
    return WorkspaceTimelineAudioWaveformCache([](const WorkspaceTimelineAudioWaveformRequest& r,
                                                  std::stop_token stop) {
        return WorkspaceTimelineAudioWaveformSampler::samples(r.sourceURL, r.sourceDuration, stop);
    });
}

void BM_TimelineWaveformCold(benchmark::State& state) {
    const Fixture& made = fixture();
    for (auto _ : state) {
        // A new cache each iteration, so no earlier result can answer the request.
        WorkspaceTimelineAudioWaveformCache cache = makeCache();
        auto samples = cache.samples(made.request);
        if (samples.size() != WorkspaceTimelineAudioWaveformSampler::kMaximumBuckets)
            state.SkipWithError("the waveform came back incomplete");
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_TimelineWaveformCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TimelineWaveformCached(benchmark::State& state) {
    const Fixture& made = fixture();
    WorkspaceTimelineAudioWaveformCache cache = makeCache();
    // Fills the cache before timing starts, so the loop measures only repeated requests.
    cache.samples(made.request);
    for (auto _ : state) {
        auto samples = cache.samples(made.request);
        benchmark::DoNotOptimize(samples.data());
    }
}
BENCHMARK(BM_TimelineWaveformCached)->Unit(benchmark::kMicrosecond);

}  // namespace
