/*
 * Sends the output of an FFmpeg muxer to a file descriptor that this class opened itself, through
 * a custom AVIOContext whose callbacks are writePacket and seek. The order of use is constructor,
 * adding streams through format(), start, write for each packet, then finish. The callbacks get
 * the object as their opaque pointer, so it must stay at one address while the muxer lives. The
 * cancel flag is read in writePacket, so a cancelled movie fails as an FFmpeg write error.
 */
#include "Mirel/Render/Movie/FFmpegMovieOutput.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Mirel/Render/Media/FFmpegError.h"

namespace mirel::render {

namespace {
constexpr int kWriteBufferSize = 1 << 16;
}

const char* FFmpegMovieOutput::muxerName(RenderMovieContainer container) {
    return container == RenderMovieContainer::mov ? "mov" : "mp4";
}

FFmpegMovieOutput::FFmpegMovieOutput(const std::filesystem::path& destination,
                                     RenderMovieContainer container) {
    int descriptor;
    do {
        descriptor =
            ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "creating the movie " + destination.string());
    }
    descriptor_.reset(descriptor);
    checkFFmpeg(avformat_alloc_output_context2(&format_, nullptr, muxerName(container), nullptr),
                "creating the movie muxer");
    auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBufferSize));
    io_ = avio_alloc_context(buffer, kWriteBufferSize, 1, this, nullptr,
                             &FFmpegMovieOutput::writePacket, &FFmpegMovieOutput::seek);
    if (io_ == nullptr) {
        av_free(buffer);
        throwFFmpegError(AVERROR(ENOMEM), "allocating the movie writer");
    }
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
}

FFmpegMovieOutput::~FFmpegMovieOutput() {
    avformat_free_context(format_);
    if (io_ != nullptr) {
        // The buffer is freed through io_ because FFmpeg may have replaced the one allocated in
        // the constructor. Freeing the format context does not free a custom io_.
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
}

void FFmpegMovieOutput::start() {
    AVDictionary* options = nullptr;
    // The colour atom carries the tracks' colour tags in both containers.
    av_dict_set(&options, "movflags", "+write_colr", 0);
    const int result = avformat_write_header(format_, &options);
    av_dict_free(&options);
    checkFFmpeg(result, "writing the movie header");
    started_ = true;
}

void FFmpegMovieOutput::write(AVPacket* packet) {
    checkFFmpeg(av_interleaved_write_frame(format_, packet), "writing the movie");
}

// The order matters: the trailer may still seek back and patch earlier parts, the flush hands over
// what is left in the buffer, and only then can io_->error, fsync and the close report a failed
// write.
void FFmpegMovieOutput::finish() {
    checkFFmpeg(av_write_trailer(format_), "finishing the movie");
    avio_flush(io_);
    checkFFmpeg(io_->error, "writing the movie");
    if (::fsync(descriptor_.get()) != 0) {
        throwFFmpegError(AVERROR(errno), "flushing the movie to disk");
    }
    if (const int error = descriptor_.closeChecked(); error != 0) {
        throwFFmpegError(AVERROR(error), "closing the movie");
    }
}

int FFmpegMovieOutput::writePacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* output = static_cast<FFmpegMovieOutput*>(opaque);
    if (output->cancelled_.load()) {
        return AVERROR_EXIT;
    }
    // A single write may accept fewer bytes than asked, so the loop goes on from where the last
    // one stopped.
    int written = 0;
    while (written < size) {
        const ssize_t count = ::write(output->descriptor_.get(), buffer + written,
                                      static_cast<size_t>(size - written));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return AVERROR(errno);
        }
        written += static_cast<int>(count);
    }
    return written;
}

std::int64_t FFmpegMovieOutput::seek(void* opaque, std::int64_t offset, int whence) {
    auto* output = static_cast<FFmpegMovieOutput*>(opaque);
    // With AVSEEK_SIZE FFmpeg asks for the file's size, and the position must stay where it is.
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat status {};
        return ::fstat(output->descriptor_.get(), &status) == 0 ? status.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of FFmpeg's own that lseek does not know, so it is masked out.
    const off_t position = ::lseek(output->descriptor_.get(), offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

}  // namespace mirel::render
