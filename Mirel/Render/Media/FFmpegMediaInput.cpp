/*
 * Feeds FFmpeg's demuxer from a file descriptor through custom read and seek callbacks, then sorts
 * the tracks found and opens decoders for them. The constructor builds the chain in order:
 * descriptor, reader, demuxer, track lists. The callbacks receive the object itself as their
 * opaque pointer and look up its stop token on each call, so a token replaced later takes effect
 * at the next read. Time ranges and decoders are derived on demand from the streams the demuxer
 * describes.
 */
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FFmpegLogRouting.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>

#include "Mirel/Render/Media/FFmpegError.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::render {

namespace {

// The containers of the accepted movie and audio types.
constexpr const char* kDemuxerWhitelist =
    "mov,mp4,m4a,3gp,3g2,mj2,avi,matroska,webm,mp3,wav,aiff,caf,flac,ogg,aac";
// The usual camera, screen-recording, web and audio codecs.
constexpr const char* kDecoderWhitelist =
    "h264,hevc,mpeg4,mpeg2video,prores,vp8,vp9,av1,libdav1d,mjpeg,"
    "aac,aac_fixed,mp3float,mp3,ac3,eac3,alac,flac,opus,libopus,vorbis,libvorbis,"
    "pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_u8";
constexpr int kReadBufferSize = 1 << 16;

// Nothing inside a media file may make the demuxer open another file or URL.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    // FFmpeg calls this hook when a demuxer wants a further file, such as one a movie refers to;
    // the refusal reaches the demuxer as a permission error.
    return AVERROR(EPERM);
}

}  // namespace

void AVCodecContextDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

support::FileDescriptor openRegularFileInside(const std::filesystem::path& file,
                                              const std::filesystem::path& root) {
    return support::openFileSafely(file, root);
}

FFmpegMediaInput::FFmpegMediaInput(const std::filesystem::path& file,
                                   const std::filesystem::path& root, std::stop_token stop)
    : stop_(std::move(stop)) {
    routeFFmpegLogs();
    support::throwIfCancelled(stop_);
    descriptor_ = openRegularFileInside(file, root);
    // The status is taken from the descriptor, not the path, so it describes the file actually
    // opened even if the path is replaced meanwhile.
    if (::fstat(descriptor_.get(), &status_) != 0) {
        throwFFmpegError(AVERROR(errno), "reading the media file status");
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferSize));
    // The 0 makes the reader read-only, hence no write callback. `this` is stored in the reader,
    // so the object must keep its address; the deleted copy operations ensure that.
    io_ = avio_alloc_context(buffer, kReadBufferSize, 0, this, &FFmpegMediaInput::readPacket,
                             nullptr, &FFmpegMediaInput::seek);
    if (io_ == nullptr) {
        av_free(buffer);
        throwFFmpegError(AVERROR(ENOMEM), "allocating the media reader");
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        throwFFmpegError(AVERROR(ENOMEM), "allocating the demuxer");
    }
    // The reader must be attached before avformat_open_input, which then takes its data from it
    // instead of opening a path. The custom-I/O flag leaves ownership of the reader with this
    // class.
    format->pb = io_;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback.callback = &FFmpegMediaInput::interrupted;
    format->interrupt_callback.opaque = this;
    format->io_open = &refuseNestedOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kDemuxerWhitelist, 0);
    av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avformat_open_input(&format, "", nullptr, &options);
    // FFmpeg removes the options it used and leaves the rest in the dictionary, which is freed
    // whether or not opening worked.
    av_dict_free(&options);
    // On failure avformat_open_input frees the context (but not the custom reader).
    format_ = opened < 0 ? nullptr : format;
    // A stop makes the read callback fail, so `opened` may be just an echo of it. Checking the
    // token first reports a cancellation instead of a media error.
    support::throwIfCancelled(stop_);
    checkFFmpeg(opened, "opening the media file");
    checkFFmpeg(avformat_find_stream_info(format_, nullptr), "reading the tracks");
    support::throwIfCancelled(stop_);
    // The lists hold indices into format_->streams, the form the other methods expect. Other kinds
    // of track, such as subtitles, land in neither list.
    for (unsigned index = 0; index < format_->nb_streams; ++index) {
        const AVStream* stream = format_->streams[index];
        const AVMediaType kind = stream->codecpar->codec_type;
        if (kind == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            videoStreams_.push_back(static_cast<int>(index));
        } else if (kind == AVMEDIA_TYPE_AUDIO) {
            audioStreams_.push_back(static_cast<int>(index));
        }
    }
}

FFmpegMediaInput::~FFmpegMediaInput() {
    if (format_ != nullptr) {
        // The demuxer is closed before the reader it reads through. Closing leaves a custom reader
        // alone, so that is freed separately below.
        avformat_close_input(&format_);
    }
    if (io_ != nullptr) {
        // FFmpeg may have replaced the buffer given at allocation, so the one to free is the
        // reader's current one. avio_context_free does not free it.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

std::optional<double> FFmpegMediaInput::durationSeconds() const {
    if (format_->duration == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    // The container counts in units of 1/AV_TIME_BASE, that is microseconds: 2500000 gives 2.5
    // seconds.
    return static_cast<double>(format_->duration) / AV_TIME_BASE;
}

std::optional<MediaTimeRange> FFmpegMediaInput::streamTimeRange(int streamIndex) const {
    const AVStream* stream = format_->streams[streamIndex];
    const AVRational base = stream->time_base;
    if (base.num <= 0 || base.den <= 0) {
        return std::nullopt;
    }
    // A stream without a start time counts as starting at 0.
    const std::int64_t startTicks = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    std::int64_t durationTicks = stream->duration;
    if (durationTicks == AV_NOPTS_VALUE) {
        if (format_->duration == AV_NOPTS_VALUE) {
            return std::nullopt;
        }
        // Without a duration of its own, the track is taken to end where the container's duration
        // does. With a base of 1/600, a 10-second container and a start at tick 60, that is 6000 -
        // 60 = 5940 ticks.
        durationTicks =
            av_rescale_q(format_->duration, AVRational{1, AV_TIME_BASE}, base) - startTicks;
    }
    // Exact when the time base is 1/n with n in range; otherwise on the movie grid.
    if (base.num == 1 && base.den <= INT32_MAX) {
        return MediaTimeRange{{startTicks, base.den}, {durationTicks, base.den}};
    }
    // A base such as 1001/30000 has no whole number of ticks per second, so ticks go through
    // seconds: tick 30 becomes 1.001 s.
    return MediaTimeRange{MediaTime::fromSeconds(startTicks * av_q2d(base)),
                          MediaTime::fromSeconds(durationTicks * av_q2d(base))};
}

bool FFmpegMediaInput::hasAcceptedDecoder(int streamIndex) const {
    // The test is on the name of the decoder FFmpeg picks by default for the codec. Another listed
    // decoder for the same codec is not tried.
    const AVCodec* decoder =
        avcodec_find_decoder(format_->streams[streamIndex]->codecpar->codec_id);
    return decoder != nullptr && av_match_list(decoder->name, kDecoderWhitelist, ',') > 0;
}

AVCodecContextPointer FFmpegMediaInput::openDecoder(int streamIndex, int threads) const {
    const AVStream* stream = format_->streams[streamIndex];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!hasAcceptedDecoder(streamIndex)) {
        throw FFmpegError(AVERROR_DECODER_NOT_FOUND, "finding an accepted decoder");
    }
    AVCodecContextPointer context(avcodec_alloc_context3(decoder));
    if (!context) {
        throwFFmpegError(AVERROR(ENOMEM), "allocating the decoder");
    }
    checkFFmpeg(avcodec_parameters_to_context(context.get(), stream->codecpar),
                "configuring the decoder");
    // Zero would let FFmpeg choose the thread count itself, so values below 1 become 1.
    context->thread_count = std::max(threads, 1);
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // Tells the decoder the unit of the packets' timestamps, which are in the stream's time base.
    context->pkt_timebase = stream->time_base;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
    const int opened = avcodec_open2(context.get(), decoder, &options);
    av_dict_free(&options);
    checkFFmpeg(opened, "opening the decoder");
    return context;
}

int FFmpegMediaInput::readPacket(void* opaque, unsigned char* buffer, int size) {
    auto* input = static_cast<FFmpegMediaInput*>(opaque);
    // AVERROR_EXIT ends the read at once, and FFmpeg passes the failure up to the call in
    // progress.
    if (input->stop_.stop_requested()) {
        return AVERROR_EXIT;
    }
    while (true) {
        const ssize_t count = ::read(input->descriptor_.get(), buffer, static_cast<size_t>(size));
        // A signal can interrupt a read before any byte arrives; that is no failure, so the read
        // is repeated.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return AVERROR(errno);
        }
        // FFmpeg expects end of file as AVERROR_EOF, not as a count of 0. A count below `size` is
        // a valid result.
        return count == 0 ? AVERROR_EOF : static_cast<int>(count);
    }
}

std::int64_t FFmpegMediaInput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* input = static_cast<FFmpegMediaInput*>(opaque);
    // With AVSEEK_SIZE FFmpeg asks for the file's size, and the read position must not move.
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat status {};
        return ::fstat(input->descriptor_.get(), &status) == 0 ? status.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is an FFmpeg hint that lseek does not know, so it is masked out, leaving
    // SEEK_SET, SEEK_CUR or SEEK_END.
    const off_t position = ::lseek(input->descriptor_.get(), offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

int FFmpegMediaInput::interrupted(void* opaque) {
    // FFmpeg polls this during operations that may block; a nonzero result makes it give up.
    return static_cast<FFmpegMediaInput*>(opaque)->stop_.stop_requested() ? 1 : 0;
}

}  // namespace mirel::render
