/*
 * Turns a media file into interleaved float PCM that is pulled in blocks. The constructor opens
 * the file, picks a sound stream and sets up decoder and resampler; `seek` moves to a packet near
 * the target and leaves the exact placing to the next `read`, which trims or pads the first
 * decoded frame. FFmpeg reaches the bytes only through the callbacks in `State`, which read one
 * descriptor and watch the stop token. `read` hands out `pending` and decodes another frame only
 * once that is empty, so a call may end in the middle of a decoded frame and the next one
 * continues there.
 */
#include "Mirel/Canvas/Audio/FFmpegAudioFileDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <vector>

#include "Mirel/Support/FileDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::canvas {

namespace {

// Comma-separated FFmpeg demuxer names, given as the `format_whitelist` option: a container whose
// demuxer is not listed fails to open.
constexpr const char* kDemuxerWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm,mp3,wav,aiff,caf,flac,ogg,aac";
// Every track of a movie is probed when it opens, so its video decoders are accepted there too;
// only the sound decoders may decode.
constexpr const char* kProbeWhitelist =
    "h264,hevc,mpeg4,mpeg2video,prores,vp8,vp9,av1,libdav1d,mjpeg,"
    "aac,aac_fixed,mp3float,mp3,ac3,eac3,alac,flac,opus,libopus,vorbis,libvorbis,"
    "pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_u8";
// Used twice: the constructor matches the chosen decoder's name against it, then passes it to that
// decoder as its own `codec_whitelist`.
constexpr const char* kDecoderWhitelist =
    "aac,aac_fixed,mp3float,mp3,ac3,eac3,alac,flac,opus,libopus,vorbis,libvorbis,"
    "pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_u8";
constexpr int kIOBufferSize = 1 << 16;

// Joins the step and FFmpeg's text for the code, as in "opening the media file: Invalid data found
// when processing input".
[[noreturn]] void fail(int code, const char* step) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    throw AudioDecodingFailure(std::string(step) + ": " + text);
}

// FFmpeg reports errors as negative numbers; zero and positive results, which some calls use for
// counts, pass.
void check(int code, const char* step) {
    if (code < 0) {
        fail(code, step);
    }
}

// Installed as the demuxer's `io_open`, which FFmpeg calls when a container refers to a further
// file; the refusal keeps reading on the one descriptor.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

// Owns what FFmpeg allocates. Its address is the `opaque` pointer of the callbacks, so it lives on
// the heap and must not move while `io` or `format` exists. If the constructor throws, this
// destructor still runs and frees what was made so far; fields not reached yet are null, which the
// calls accept or the checks skip.
struct FFmpegAudioFileDecoder::State {
    support::FileDescriptor descriptor;
    std::stop_token stop;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    AVRational timeBase{1, 1};
    // Set when the drained decoder has no frame left; from then on `read` gives only what is
    // pending, until `seek` clears it.
    bool endOfStream = false;
    // Converted frames not handed out yet, and the file time of the first of them.
    std::vector<float> pending;
    // Counts single floats, not frames: 480 stereo frames handed out move it by 960.
    std::size_t pendingOffset = 0;  // in samples
    double position = 0;            // file time of the next frame handed out
    bool positionKnown = false;     // false right after a seek, until the first decoded frame
    double seekTarget = 0;

    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&decoder);
        // The demuxer goes before `io`, which it may still use while closing. With
        // AVFMT_FLAG_CUSTOM_IO it leaves `io` alone, so that is freed separately below.
        if (format != nullptr) {
            avformat_close_input(&format);
        }
        if (io != nullptr) {
            // Freed through `io->buffer` because FFmpeg may have replaced the buffer given at
            // creation; freeing the context does not free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // AVIO read callback: gives up to `size` bytes from the descriptor's current offset. A
    // requested stop ends it with AVERROR_EXIT, and a read interrupted by a signal is tried again.
    static int readPacket(void* opaque, unsigned char* buffer, int size) {
        auto* state = static_cast<State*>(opaque);
        if (state->stop.stop_requested()) {
            return AVERROR_EXIT;
        }
        while (true) {
            const ssize_t count =
                ::read(state->descriptor.get(), buffer, static_cast<std::size_t>(size));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return AVERROR(errno);
            }
            // FFmpeg expects the end of the file as AVERROR_EOF, not as a count of 0.
            return count == 0 ? AVERROR_EOF : static_cast<int>(count);
        }
    }

    static std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
        auto* state = static_cast<State*>(opaque);
        // With AVSEEK_SIZE FFmpeg asks for the file's size and nothing may move. AVSEEK_FORCE is
        // only a hint and is masked out below, since `lseek` does not know it.
        if ((whence & AVSEEK_SIZE) != 0) {
            struct stat status {};
            return ::fstat(state->descriptor.get(), &status) == 0 ? status.st_size : AVERROR(errno);
        }
        const off_t position = ::lseek(state->descriptor.get(), offset, whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : position;
    }

    // Polled by FFmpeg during long operations; a nonzero answer makes it give up, so a stop also
    // takes effect between reads.
    static int interrupted(void* opaque) {
        return static_cast<State*>(opaque)->stop.stop_requested() ? 1 : 0;
    }
};

FFmpegAudioFileDecoder::FFmpegAudioFileDecoder(const std::filesystem::path& file,
                                               const std::filesystem::path& root,
                                               AudioPCMFormat format, std::stop_token stop)
    : state_(std::make_unique<State>()), format_(format) {
    State& state = *state_;
    state.stop = std::move(stop);
    support::throwIfCancelled(state.stop);
    state.descriptor = support::openFileSafely(file, root);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    state.io = avio_alloc_context(buffer, kIOBufferSize, 0, &state, &State::readPacket, nullptr,
                                  &State::seekFile);
    // Without a context nobody has taken over the buffer, so it is freed here; after this point
    // `~State` does it.
    if (state.io == nullptr) {
        av_free(buffer);
        fail(AVERROR(ENOMEM), "allocating the media reader");
    }
    AVFormatContext* context = avformat_alloc_context();
    if (context == nullptr) {
        fail(AVERROR(ENOMEM), "allocating the demuxer");
    }
    context->pb = state.io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->interrupt_callback.callback = &State::interrupted;
    context->interrupt_callback.opaque = &state;
    context->io_open = &refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kDemuxerWhitelist, 0);
    av_dict_set(&options, "codec_whitelist", kProbeWhitelist, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&context, "", nullptr, &options);
    av_dict_free(&options);
    // A failed avformat_open_input has already freed the context, so `format` stays null and the
    // destructor does not close it a second time.
    state.format = opened < 0 ? nullptr : context;
    // Asked before the result is checked: a stop makes the open fail too, and must be reported as
    // a cancellation, not as a broken file.
    support::throwIfCancelled(state.stop);
    check(opened, "opening the media file");
    check(avformat_find_stream_info(state.format, nullptr), "reading the tracks");
    support::throwIfCancelled(state.stop);

    const AVCodec* codec = nullptr;
    // FFmpeg chooses the stream and its decoder together. With no sound stream, or none it can
    // decode, `streamIndex` stays -1: the object is usable but gives no samples.
    const int stream = av_find_best_stream(state.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || codec == nullptr) {
        return;  // no sound track
    }
    if (av_match_list(codec->name, kDecoderWhitelist, ',') <= 0) {
        fail(AVERROR_DECODER_NOT_FOUND, "finding an accepted sound decoder");
    }
    const AVStream* track = state.format->streams[stream];
    state.decoder = avcodec_alloc_context3(codec);
    if (state.decoder == nullptr) {
        fail(AVERROR(ENOMEM), "allocating the sound decoder");
    }
    check(avcodec_parameters_to_context(state.decoder, track->codecpar),
          "configuring the sound decoder");
    // Decodes on the thread that calls `read`, with no worker threads in the decoder.
    state.decoder->thread_count = 1;
    state.decoder->pkt_timebase = track->time_base;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", kDecoderWhitelist, 0);
    const int codecOpened = avcodec_open2(state.decoder, codec, &codecOptions);
    av_dict_free(&codecOptions);
    check(codecOpened, "opening the sound decoder");
    // A stream may leave its channel count unset; the resampler needs a layout, so stereo is
    // assumed.
    if (state.decoder->ch_layout.nb_channels <= 0) {
        av_channel_layout_default(&state.decoder->ch_layout, 2);
    }
    AVChannelLayout outputLayout{};
    av_channel_layout_default(&outputLayout, format_.channels);
    // The output format is packed float: the channels share one interleaved plane, which is why
    // `read` passes a single output pointer.
    check(swr_alloc_set_opts2(&state.resampler, &outputLayout, AV_SAMPLE_FMT_FLT,
                              format_.sampleRate, &state.decoder->ch_layout,
                              state.decoder->sample_fmt, state.decoder->sample_rate, 0, nullptr),
          "configuring the resampler");
    av_channel_layout_uninit(&outputLayout);
    check(swr_init(state.resampler), "starting the resampler");
    state.packet = av_packet_alloc();
    state.frame = av_frame_alloc();
    if (state.packet == nullptr || state.frame == nullptr) {
        fail(AVERROR(ENOMEM), "allocating the sound buffers");
    }
    // Set last, once everything `read` and `seek` use exists: a non-negative index therefore means
    // decoder, resampler, packet and frame are ready.
    state.streamIndex = stream;
    state.timeBase = track->time_base;
    // The first `read` behaves as after `seek(0)`: samples stamped before 0 are dropped, a late
    // start is padded.
    state.positionKnown = false;
    state.seekTarget = 0;
}

FFmpegAudioFileDecoder::~FFmpegAudioFileDecoder() = default;

bool FFmpegAudioFileDecoder::hasAudio() const {
    return state_->streamIndex >= 0;
}

// Track durations count ticks of the track's time base: 441000 ticks of 1/44100 s are 10 s. The
// container's own duration counts in AV_TIME_BASE units instead, hence the different divisor.
std::optional<double> FFmpegAudioFileDecoder::durationSeconds() const {
    const State& state = *state_;
    if (state.streamIndex >= 0) {
        const AVStream* track = state.format->streams[state.streamIndex];
        if (track->duration != AV_NOPTS_VALUE && track->duration > 0) {
            return static_cast<double>(track->duration) * av_q2d(track->time_base);
        }
    }
    if (state.format != nullptr && state.format->duration != AV_NOPTS_VALUE) {
        return static_cast<double>(state.format->duration) / AV_TIME_BASE;
    }
    return std::nullopt;
}

// After a seek this is the requested time, even though nothing has been decoded yet.
double FFmpegAudioFileDecoder::position() const {
    return state_->positionKnown ? state_->position : state_->seekTarget;
}

// Negative and non-finite times count as 0. The target is kept even without a sound stream, so
// `position` still reports it.
void FFmpegAudioFileDecoder::seek(double seconds) {
    State& state = *state_;
    if (!std::isfinite(seconds) || seconds < 0) {
        seconds = 0;
    }
    state.pending.clear();
    state.pendingOffset = 0;
    state.positionKnown = false;
    state.seekTarget = seconds;
    if (state.streamIndex < 0) {
        return;
    }
    // Seconds become ticks, rounded down: 1.5 s with a time base of 1/48000 is tick 72000. Seeking
    // backward lands at or before the target, so `read` can drop the surplus; landing after it
    // would lose sound.
    const auto target = static_cast<std::int64_t>(std::floor(seconds / av_q2d(state.timeBase)));
    if (av_seek_frame(state.format, state.streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        // When the container cannot seek to the target, decoding restarts at the beginning and
        // `read` drops everything up to `seekTarget`: slower, but the same place.
        check(av_seek_frame(state.format, state.streamIndex, 0, AVSEEK_FLAG_BACKWARD),
              "seeking in the sound");
    }
    // Decoder and resampler still hold sound from the old place; without both resets it would be
    // mixed into the first samples at the new one. The flush also lets a drained decoder accept
    // packets again.
    avcodec_flush_buffers(state.decoder);
    swr_init(state.resampler);
    state.endOfStream = false;
}

// Loops over three steps: copy what is pending, else take a frame from the decoder, else feed it a
// packet. `samples` must have room for `frameCount` times the channel count.
std::size_t FFmpegAudioFileDecoder::read(float* samples, std::size_t frameCount) {
    State& state = *state_;
    const auto channels = static_cast<std::size_t>(format_.channels);
    const double rate = format_.sampleRate;
    std::size_t written = 0;
    while (written < frameCount) {
        if (state.pendingOffset < state.pending.size()) {
            const std::size_t available = (state.pending.size() - state.pendingOffset) / channels;
            const std::size_t count = std::min(available, frameCount - written);
            std::copy_n(state.pending.data() + state.pendingOffset, count * channels,
                        samples + written * channels);
            state.pendingOffset += count * channels;
            written += count;
            // The position advances by frames handed out, not by later timestamps: 480 frames at
            // 48000 Hz add 0.01 s.
            state.position += static_cast<double>(count) / rate;
            continue;
        }
        if (state.streamIndex < 0 || state.endOfStream) {
            break;
        }
        // Decode the next frame into `pending`.
        const int received = avcodec_receive_frame(state.decoder, state.frame);
        if (received == AVERROR_EOF) {
            state.endOfStream = true;
            break;
        }
        if (received == AVERROR(EAGAIN)) {
            const int readResult = av_read_frame(state.format, state.packet);
            if (readResult == AVERROR_EOF) {
                // The null packet starts draining: the decoder then returns the frames it still
                // holds and finally AVERROR_EOF, which ends the loop.
                check(avcodec_send_packet(state.decoder, nullptr), "flushing the sound");
                continue;
            }
            // Comes before the check for the same reason as in the constructor: a stop shows up
            // here as a read error.
            support::throwIfCancelled(state.stop);
            check(readResult, "reading the sound");
            if (state.packet->stream_index == state.streamIndex) {
                const int sent = avcodec_send_packet(state.decoder, state.packet);
                // A damaged packet (AVERROR_INVALIDDATA) is skipped and decoding goes on with the
                // next; other errors end the read.
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(state.packet);
                    fail(sent, "decoding the sound");
                }
            }
            av_packet_unref(state.packet);
            continue;
        }
        check(received, "decoding the sound");
        const std::int64_t stamp = state.frame->best_effort_timestamp != AV_NOPTS_VALUE
                                       ? state.frame->best_effort_timestamp
                                       : state.frame->pts;
        // An upper bound that includes samples the resampler holds back; `pending` is cut to the
        // converted count afterwards.
        const int capacity = swr_get_out_samples(state.resampler, state.frame->nb_samples);
        state.pending.assign(static_cast<std::size_t>(std::max(capacity, 0)) * channels, 0.0F);
        auto* output = reinterpret_cast<std::uint8_t*>(state.pending.data());
        const int converted = swr_convert(
            state.resampler, &output, capacity,
            const_cast<const std::uint8_t**>(state.frame->extended_data), state.frame->nb_samples);
        av_frame_unref(state.frame);
        check(converted, "resampling the sound");
        state.pending.resize(static_cast<std::size_t>(converted) * channels);
        state.pendingOffset = 0;
        if (!state.positionKnown) {
            // The first frame after a seek: place it on the file's timeline, drop what lies
            // before the target, and fill a gap before the track's first sample with silence.
            const double frameTime = stamp == AV_NOPTS_VALUE
                                         ? state.seekTarget
                                         : static_cast<double>(stamp) * av_q2d(state.timeBase);
            // In output frames. At 48000 Hz, target 2.0 s and a frame at 1.99 s give 480 to drop,
            // so 1024 converted frames leave 544. Target 0 and a first frame at 0.5 s give -24000:
            // that many silent frames go in front.
            const double skip = (state.seekTarget - frameTime) * rate;
            if (skip >= 0) {
                const auto dropped = std::min(static_cast<std::size_t>(std::llround(skip)),
                                              state.pending.size() / channels);
                state.pendingOffset = dropped * channels;
                if (state.pendingOffset >= state.pending.size()) {
                    state.pending.clear();
                    state.pendingOffset = 0;
                    // `positionKnown` stays false, so the next frame is measured against the
                    // target too.
                    continue;  // still before the target
                }
            } else {
                const auto gap = static_cast<std::size_t>(std::llround(-skip));
                state.pending.insert(state.pending.begin(), gap * channels, 0.0F);
            }
            state.position = state.seekTarget;
            state.positionKnown = true;
        }
    }
    if (!state.positionKnown && written > 0) {
        state.positionKnown = true;
    }
    return written;
}

}  // namespace mirel::canvas
