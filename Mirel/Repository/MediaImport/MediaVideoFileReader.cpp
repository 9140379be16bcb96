/*
 * Opens a movie through FFmpeg with its own read and seek callbacks, then answers questions about
 * its tracks and decodes its first frame. The constructor does all the opening: it picks the
 * demuxer from the file extension, connects the descriptor to FFmpeg and sorts the streams into
 * video and audio lists that the other methods use. The shared State holds the FFmpeg objects and
 * is also the opaque pointer of the callbacks. Duration, track metadata and audio checks read what
 * the demuxer has already found, while decodeFirstFrame pulls packets and so moves the demuxer
 * forward. Failures go through State::fail, which reports a requested stop as a cancellation
 * first.
 */
#include "Mirel/Repository/MediaImport/MediaVideoFileReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Mirel/Repository/MediaImport/MediaDecodingFailure.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaFileWriteProgress.h"
#include "Mirel/Repository/VideoFrames/VideoFrameRGBConverter.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository {

namespace {

// Several content types share a demuxer. A movie type that is missing here is refused by the
// constructor, even if the type table accepts it, because there is no fallback to probing.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kDemuxers{{
    {"com.apple.quicktime-movie", "mov"},
    {"public.mpeg-4", "mov"},
    {"com.apple.m4v-video", "mov"},
    {"public.avi", "avi"},
    {"org.webmproject.webm", "matroska"},
    {"org.matroska.mkv", "matroska"},
}};

// The decoders a movie may need: the usual camera, screen-recording and web codecs.
constexpr const char* kDecoderWhitelist =
    "h264,hevc,mpeg4,mpeg2video,prores,vp8,vp9,av1,libdav1d,mjpeg,"
    "aac,aac_fixed,mp3float,mp3,ac3,eac3,alac,flac,opus,libopus,vorbis,libvorbis,"
    "pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_u8";

// 65536 bytes, the size of the buffer FFmpeg fills through readPacket.
constexpr int kIOBufferSize = 1 << 16;
// The first frame of a movie arrives within a few packets; this bounds a hostile file.
constexpr int kMaximumPacketsForFirstFrame = 4096;

// Accepts null, so the result of avcodec_find_decoder can be passed straight in. The name is that
// of the decoder, not the codec: AV1 may arrive as "libdav1d", which is why both names are listed.
bool isDecoderAccepted(const AVCodec* decoder) {
    return decoder != nullptr && av_match_list(decoder->name, kDecoderWhitelist, ',') > 0;
}

// Converts a count of stream ticks: 180000 at a time base of 1/90000 gives 2.0 seconds.
// AV_NOPTS_VALUE must be ruled out first, as it would turn into a huge negative time.
double seconds(std::int64_t value, AVRational timeBase) {
    return static_cast<double>(value) * av_q2d(timeBase);
}

}  // namespace

// Lives on the heap because FFmpeg keeps its address as the opaque pointer of the callbacks, which
// must stay the same for as long as `io` and `format` exist.
struct MediaVideoFileReader::State {
    std::filesystem::path file;
    std::stop_token stop;
    support::FileDescriptor descriptor;
    std::int64_t fileSize = 0;
    // Set when the file is read while it is written; reads then go through `offset`.
    const MediaFileWriteProgress* progress = nullptr;
    // Used only together with `progress`. Without it, the position is the one the kernel keeps for
    // the descriptor, and this stays 0.
    std::int64_t offset = 0;
    AVIOContext* io = nullptr;
    // Stays null until the movie has been opened, which tells the destructor whether there is
    // anything to close.
    AVFormatContext* format = nullptr;
    std::vector<int> videoStreams;
    std::vector<int> audioStreams;

    // The demuxer goes first because it still refers to `io`, which avformat_close_input leaves
    // alone for a custom reader. The buffer is freed through io->buffer, since FFmpeg may have
    // replaced the one it was given. The descriptor is a member and closes after this body.
    ~State() {
        if (format != nullptr) {
            avformat_close_input(&format);
        }
        if (io != nullptr) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // A stop makes FFmpeg calls return errors too, so the stop is checked first; otherwise a
    // cancelled read would be reported as a broken file.
    [[noreturn]] void fail(const std::string& detail) const {
        support::throwIfCancelled(stop);
        throw MediaDecodingFailure(detail + ": " + file.string());
    }

    void failIfError(int result, const char* step) const {
        // FFmpeg reports errors as negative numbers; zero and positive results pass.
        if (result < 0) {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(result, text, sizeof text);
            fail(std::string(step) + " failed (" + text + ")");
        }
    }

    // "First" follows the order of streams in the file, with cover pictures left out. It throws
    // when there is no video, so callers may use the result without a check.
    AVStream* firstVideoStream() const {
        if (videoStreams.empty()) {
            fail("no video track");
        }
        return format->streams[videoStreams.front()];
    }

    // FFmpeg's read callback. It must not throw through C code, so every outcome is a byte count
    // or an AVERROR code, and a short count is allowed.
    static int readPacket(void* opaque, std::uint8_t* buffer, int size) {
        auto* state = static_cast<State*>(opaque);
        if (state->stop.stop_requested()) {
            return AVERROR_EXIT;
        }
        if (state->progress != nullptr) {
            // A negative answer becomes an I/O error and zero the end of the file, so a failed
            // writer is not mistaken for a movie that simply ends. A positive answer limits the
            // read to bytes already available.
            const std::int64_t readable = state->progress->readable(state->offset, size);
            if (readable <= 0) {
                return readable < 0 ? AVERROR(EIO) : AVERROR_EOF;
            }
            ssize_t count = 0;
            do {
                // pread takes the position as an argument, so `offset` is the only position to
                // keep right in this mode. A read interrupted by a signal is repeated.
                count = ::pread(state->descriptor.get(), buffer, static_cast<size_t>(readable),
                                state->offset);
            } while (count < 0 && errno == EINTR);
            if (count < 0) {
                return AVERROR(errno);
            }
            if (count == 0) {
                return AVERROR_EOF;
            }
            state->offset += count;
            return static_cast<int>(count);
        }
        // Here the kernel's file position advances with each read, and seek moves the same
        // position with lseek.
        while (true) {
            const ssize_t count =
                ::read(state->descriptor.get(), buffer, static_cast<size_t>(size));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0) {
                return AVERROR(errno);
            }
            return count == 0 ? AVERROR_EOF : static_cast<int>(count);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* state = static_cast<State*>(opaque);
        // FFmpeg asks for the size through the same callback; the answer must not move the
        // position.
        if ((whence & AVSEEK_SIZE) != 0) {
            return state->fileSize;
        }
        if (state->progress != nullptr) {
            std::int64_t position = offset;
            // AVSEEK_FORCE is a flag mixed into `whence` and is masked off to leave the plain
            // mode. With a size of 1000, SEEK_END and an offset of -100 give position 900.
            switch (whence & ~AVSEEK_FORCE) {
                case SEEK_SET:
                    break;
                case SEEK_CUR:
                    position += state->offset;
                    break;
                case SEEK_END:
                    // Counts from the expected final size, not from what has been written so far,
                    // so an index at the end of a growing file can be reached; the next read then
                    // asks `progress` for those bytes.
                    position += state->fileSize;
                    break;
                default:
                    return AVERROR(EINVAL);
            }
            if (position < 0) {
                return AVERROR(EINVAL);
            }
            state->offset = position;
            return position;
        }
        const off_t position = ::lseek(state->descriptor.get(), offset, whence & ~AVSEEK_FORCE);
        return position < 0 ? AVERROR(errno) : position;
    }

    // FFmpeg polls this during long operations and gives up when it is not zero, so a stop also
    // takes effect between reads.
    static int interrupted(void* opaque) {
        return static_cast<State*>(opaque)->stop.stop_requested() ? 1 : 0;
    }

    // Nothing inside a movie may make the demuxer open another file or URL.
    static int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
        return AVERROR(EPERM);
    }
};

// Leaves the reader ready to use or throws. `state_` is already built when the body runs, so a
// throw at any step still runs State's destructor and frees what was created up to then.
MediaVideoFileReader::MediaVideoFileReader(const std::filesystem::path& file, std::stop_token stop,
                                           const MediaFileWriteProgress* progress)
    : state_(std::make_unique<State>()) {
    State& state = *state_;
    state.file = file;
    state.stop = stop;
    support::throwIfCancelled(stop);

    const scene::MediaContentTypeTable types;
    const std::optional<std::string> type =
        types.typeForFilenameExtension(MediaFileAccess::lowercasedExtension(file));
    // The extension must map to a type of the movie family; an image or audio extension stops
    // here, before the file is opened.
    if (!type || !types.conforms(*type, scene::MediaContentFamily::movie)) {
        state.fail("not an accepted movie type");
    }
    const std::optional<std::string> demuxer = demuxerForContentType(*type);
    // FFmpeg lists several names for one demuxer, and "mov" is enough to find the one that also
    // reads MP4. Passing the result to the open call skips probing by content.
    const AVInputFormat* inputFormat = demuxer ? av_find_input_format(demuxer->c_str()) : nullptr;
    if (inputFormat == nullptr) {
        state.fail("no demuxer for " + *type);
    }

    std::optional<MediaFileAccess::RegularFile> opened = MediaFileAccess::openRegularFile(file);
    if (!opened) {
        state.fail("not a readable regular file");
    }
    state.descriptor = std::move(opened->descriptor);
    state.fileSize = opened->status.st_size;
    if (progress != nullptr) {
        state.progress = progress;
        // While the file is still being written its size on disk is too small, so the expected
        // final size replaces it for seeking.
        state.fileSize = progress->expectedBytes();
    }

    auto* buffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    // The 0 marks the context as read-only, which is why the write callback is null.
    state.io = avio_alloc_context(buffer, kIOBufferSize, 0, &state, &State::readPacket, nullptr,
                                  &State::seek);
    if (state.io == nullptr) {
        // The context would have taken over the buffer; as it was not created, the buffer still
        // has to be freed here.
        av_free(buffer);
        state.fail("cannot allocate the reader");
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        state.fail("cannot allocate the demuxer");
    }
    // These fields must be set before avformat_open_input, which already reads through `pb`. The
    // custom flag keeps FFmpeg from closing `pb` by itself, so State frees it.
    format->pb = state.io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback.callback = &State::interrupted;
    format->interrupt_callback.opaque = &state;
    format->io_open = &State::refuseNestedOpen;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", demuxer->c_str(), 0);
    av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int openResult = avformat_open_input(&format, "", inputFormat, &options);
    // FFmpeg takes the entries it knows out of the dictionary and leaves the rest, so it is freed
    // whether or not the open succeeded, and before the error check can throw.
    av_dict_free(&options);
    // On failure avformat_open_input frees the context (but not the custom reader).
    state.format = openResult < 0 ? nullptr : format;
    state.failIfError(openResult, "opening the movie");
    // Reads ahead and may decode a little to fill in sizes and durations that the header lacks, so
    // this can already wait for a file still being written.
    state.failIfError(avformat_find_stream_info(state.format, nullptr), "reading the tracks");

    for (unsigned index = 0; index < state.format->nb_streams; ++index) {
        const AVStream* stream = state.format->streams[index];
        const AVMediaType kind = stream->codecpar->codec_type;
        // Cover art is stored as a video stream with this flag. Without the test, a music file
        // with a cover would count as having a video track.
        if (kind == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            state.videoStreams.push_back(static_cast<int>(index));
        } else if (kind == AVMEDIA_TYPE_AUDIO) {
            state.audioStreams.push_back(static_cast<int>(index));
        }
    }
}

MediaVideoFileReader::~MediaVideoFileReader() = default;

std::optional<std::string> MediaVideoFileReader::demuxerForContentType(
    std::string_view contentTypeIdentifier) {
    for (const auto& [type, demuxer] : kDemuxers) {
        if (type == contentTypeIdentifier) {
            return std::string(demuxer);
        }
    }
    return std::nullopt;
}

int MediaVideoFileReader::videoTrackCount() const {
    return static_cast<int>(state_->videoStreams.size());
}

std::optional<double> MediaVideoFileReader::durationSeconds() const {
    // An unknown duration is returned as nothing rather than as a number. Known values count in
    // AV_TIME_BASE units: 2500000 gives 2.5 seconds.
    if (state_->format->duration == AV_NOPTS_VALUE) {
        return std::nullopt;
    }
    return static_cast<double>(state_->format->duration) / AV_TIME_BASE;
}

MediaVideoFrameSize MediaVideoFileReader::describedFrameSize() const {
    // Taken from the stream parameters without decoding, so neither pixel aspect nor rotation is
    // applied.
    const AVCodecParameters* parameters = state_->firstVideoStream()->codecpar;
    return {parameters->width, parameters->height};
}

MediaVideoTrackMetadata MediaVideoFileReader::loadFirstVideoTrackMetadata() const {
    const AVStream* stream = state_->firstVideoStream();
    MediaVideoTrackMetadata metadata;
    const AVCodecParameters* parameters = stream->codecpar;
    metadata.naturalWidth = parameters->width;
    metadata.naturalHeight = parameters->height;
    const AVRational aspect = parameters->sample_aspect_ratio;
    // Pixels may not be square: 1440 wide with an aspect of 4:3 gives a natural width of 1920. An
    // unknown aspect has a zero numerator and leaves the width as it is.
    if (aspect.num > 0 && aspect.den > 0) {
        metadata.naturalWidth *= av_q2d(aspect);
    }

    std::size_t sideDataSize = 0;
    const std::uint8_t* sideData =
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &sideDataSize);
    // A matrix needs nine 32-bit values; shorter data is ignored and the default transform stays.
    // memcpy avoids reading integers from a byte pointer that may not be aligned.
    if (sideData != nullptr && sideDataSize >= 9 * sizeof(std::int32_t)) {
        std::int32_t matrix[9];
        std::memcpy(matrix, sideData, sizeof matrix);
        // 16.16 fixed point for the linear part and the translation.
        constexpr double kOne = 65536.0;
        // Entries 2, 5 and 8 form the projective column and are left out. A quarter turn stored as
        // 0, 65536, -65536, 0 in the linear part becomes 0, 1, -1, 0.
        metadata.preferredTransform = {matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne,
                                       matrix[4] / kOne, matrix[6] / kOne, matrix[7] / kOne};
    }

    const std::optional<double> fileDuration = durationSeconds();
    const double trackStart =
        stream->start_time == AV_NOPTS_VALUE ? 0 : seconds(stream->start_time, stream->time_base);
    double trackDuration = 0;
    // The track's own duration is preferred. Failing that, the track is taken to run to the end of
    // the file; with neither known the duration stays 0 and the check below refuses the track.
    if (stream->duration != AV_NOPTS_VALUE) {
        trackDuration = seconds(stream->duration, stream->time_base);
    } else if (fileDuration) {
        trackDuration = *fileDuration - trackStart;
    }
    const double trackEnd = trackStart + trackDuration;
    // Cuts the track to what lies within the file's timeline. A track from -0.5 lasting 10 seconds
    // ends at 9.5; in a file of 9 seconds it yields start 0 and duration 9.
    const double start = trackStart > 0 ? trackStart : 0;
    double end = trackEnd;
    if (fileDuration && std::isfinite(*fileDuration) && *fileDuration > 0 &&
        *fileDuration < trackEnd) {
        end = *fileDuration;
    }
    metadata.sourceStartSeconds = start;
    metadata.sourceDurationSeconds = end - start;
    // Also catches a track that ends before 0 or starts after the file ends, where the duration
    // comes out negative.
    if (!std::isfinite(trackStart) || !std::isfinite(metadata.sourceDurationSeconds) ||
        metadata.sourceDurationSeconds <= 0) {
        state_->fail("the video track has no usable time range");
    }
    return metadata;
}

// True as soon as one audio track has an accepted decoder and shares some time with the range. It
// judges by stream data alone and decodes nothing.
bool MediaVideoFileReader::hasPlayableAudioTrack(
    const scene::SceneVideoPlaybackSourceRange& range) const {
    const std::optional<double> fileDuration = durationSeconds();
    const double rangeEnd = range.startSeconds + range.durationSeconds;
    for (int index : state_->audioStreams) {
        support::throwIfCancelled(state_->stop);
        const AVStream* stream = state_->format->streams[index];
        if (!isDecoderAccepted(avcodec_find_decoder(stream->codecpar->codec_id))) {
            continue;
        }
        const double start = stream->start_time == AV_NOPTS_VALUE
                                 ? 0
                                 : seconds(stream->start_time, stream->time_base);
        // With neither a track nor a file duration the end stays 0, so the track cannot overlap a
        // range that starts at 0 or later.
        double end = 0;
        if (stream->duration != AV_NOPTS_VALUE) {
            end = start + seconds(stream->duration, stream->time_base);
        } else if (fileDuration) {
            end = *fileDuration;
        }
        if (!std::isfinite(start) || !std::isfinite(end)) {
            continue;
        }
        // The comparison is strict, so touching is not overlapping: audio from 0 to 5 does not
        // serve a range from 5 to 10.
        if (std::max(start, range.startSeconds) < std::min(end, rangeEnd)) {
            return true;
        }
    }
    return false;
}

// Reads on from wherever the demuxer stands and does not seek back. The scaled pixels are freed on
// return; the caller gets the size of the decoded frame before scaling, and learns from the
// absence of an exception that it could be decoded and converted.
MediaVideoFrameSize MediaVideoFileReader::decodeFirstFrame(int maximumSide) {
    State& state = *state_;
    AVStream* stream = state.firstVideoStream();
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!isDecoderAccepted(decoder)) {
        state.fail("no accepted decoder for the video track");
    }

    // Frees everything on each way out, including the exceptions thrown by fail. The FFmpeg free
    // functions accept null, so a partly filled set is fine.
    struct Resources {
        AVCodecContext* codec = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        std::uint8_t* pixels[4] = {};
        ~Resources() {
            // av_image_alloc makes a single block, and its first pointer owns it.
            av_freep(&pixels[0]);
            av_frame_free(&frame);
            av_packet_free(&packet);
            avcodec_free_context(&codec);
        }
    } resources;
    resources.codec = avcodec_alloc_context3(decoder);
    resources.packet = av_packet_alloc();
    resources.frame = av_frame_alloc();
    if (resources.codec == nullptr || resources.packet == nullptr || resources.frame == nullptr) {
        state.fail("cannot allocate the decoder");
    }
    state.failIfError(avcodec_parameters_to_context(resources.codec, stream->codecpar),
                      "configuring the decoder");
    // Decoding frames on several threads holds output back by some frames; with one thread the
    // first frame needs fewer packets.
    resources.codec->thread_count = 1;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
    const int openResult = avcodec_open2(resources.codec, decoder, &options);
    av_dict_free(&options);
    state.failIfError(openResult, "opening the decoder");

    bool haveFrame = false;
    bool flushed = false;
    // Packets of other tracks count towards the limit as well, since `continue` also raises the
    // counter.
    for (int packets = 0; !haveFrame && packets < kMaximumPacketsForFirstFrame; ++packets) {
        support::throwIfCancelled(state.stop);
        const int readResult = av_read_frame(state.format, resources.packet);
        if (readResult == AVERROR_EOF) {
            // A null packet tells the decoder that no more input follows, so a frame it was
            // holding back for reordering can still come out. This lets a movie with a single
            // frame succeed.
            state.failIfError(avcodec_send_packet(resources.codec, nullptr), "flushing");
            flushed = true;
        } else {
            state.failIfError(readResult, "reading a packet");
            if (resources.packet->stream_index != stream->index) {
                av_packet_unref(resources.packet);
                continue;
            }
            const int sendResult = avcodec_send_packet(resources.codec, resources.packet);
            av_packet_unref(resources.packet);
            if (sendResult < 0 && sendResult != AVERROR(EAGAIN)) {
                state.failIfError(sendResult, "decoding");
            }
        }
        // EAGAIN means the decoder needs more input and the loop goes on. After flushing there is
        // nothing more to feed, so a missing frame ends the loop.
        const int receiveResult = avcodec_receive_frame(resources.codec, resources.frame);
        if (receiveResult == 0) {
            haveFrame = true;
        } else if (receiveResult == AVERROR_EOF || flushed) {
            break;
        } else if (receiveResult != AVERROR(EAGAIN)) {
            state.failIfError(receiveResult, "decoding");
        }
    }
    if (!haveFrame) {
        state.fail("the first frame cannot be decoded");
    }

    const AVFrame* frame = resources.frame;
    // A negative format means that the pixel format is unknown, which the converter could not work
    // from.
    if (frame->width < 1 || frame->height < 1 || frame->format < 0) {
        state.fail("the first frame has no pixels");
    }
    const int longerSide = std::max(frame->width, frame->height);
    // Only shrinks: 3840 by 2160 with a limit of 512 becomes 512 by 288, while a smaller frame
    // keeps its size. The lower bound of 1 below matters for extreme shapes, where 4000 by 2 would
    // otherwise round to a height of 0.
    const double scale =
        longerSide > maximumSide ? static_cast<double>(maximumSide) / longerSide : 1;
    const int targetWidth = std::max(1, static_cast<int>(std::lround(frame->width * scale)));
    const int targetHeight = std::max(1, static_cast<int>(std::lround(frame->height * scale)));
    int lineSizes[4] = {};
    // Rows are aligned to 32 bytes and can be longer than their pixels: a width of 300 needs 1200
    // bytes but gets 1216. The converter is therefore given lineSizes[0] instead of working it out
    // from the width.
    state.failIfError(
        av_image_alloc(resources.pixels, lineSizes, targetWidth, targetHeight, AV_PIX_FMT_BGRA, 32),
        "allocating the frame");
    VideoFrameRGBConverter converter(VideoFrameRGBOrder::bgra);
    if (!converter.convert(*frame, targetWidth, targetHeight, resources.pixels[0], lineSizes[0])) {
        state.fail("the first frame cannot be converted");
    }
    return {frame->width, frame->height};
}

}  // namespace mirel::repository
