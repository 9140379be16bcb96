#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "Mirel/Render/Media/MediaTime.h"
#include "Mirel/Support/FileDescriptor.h"

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;

namespace mirel::render {

struct AVCodecContextDeleter {
    void operator()(AVCodecContext* context) const;
};
using AVCodecContextPointer = std::unique_ptr<AVCodecContext, AVCodecContextDeleter>;

// One media file of a project opened for reading with FFmpeg's libraries. The file is opened
// below `root` one folder at a time without following any symbolic link, must be a regular file,
// and is read only through that descriptor: a link planted in the package cannot make a render
// read a file outside it. Only a fixed set of demuxers and decoders may be used, and nothing in
// the file may open another file or URL.
class FFmpegMediaInput {
public:
    // Throws support::SafeFileReadFailure when the file is refused, FFmpegError or
    // std::system_error when it cannot be read as media, support::OperationCancelled on a stop.
    FFmpegMediaInput(const std::filesystem::path& file, const std::filesystem::path& root,
                     std::stop_token stop = {});
    ~FFmpegMediaInput();
    FFmpegMediaInput(const FFmpegMediaInput&) = delete;
    FFmpegMediaInput& operator=(const FFmpegMediaInput&) = delete;

    AVFormatContext* format() const { return format_; }
    // The status of the opened file (device, inode, size, modification time).
    const struct stat& fileStatus() const { return status_; }
    // Video tracks (cover pictures left out) and audio tracks, in file order.
    const std::vector<int>& videoStreams() const { return videoStreams_; }
    const std::vector<int>& audioStreams() const { return audioStreams_; }
    // The file's duration, when the container gives one.
    std::optional<double> durationSeconds() const;
    // The whole time range of a track as its stream describes it; nothing when the stream gives
    // no usable duration.
    std::optional<MediaTimeRange> streamTimeRange(int streamIndex) const;
    // An opened decoder of the track, or a thrown FFmpegError when the codec is not among the
    // accepted ones. With more than one thread it decodes several frames (and slices) at once,
    // holding a frame more for each thread.
    AVCodecContextPointer openDecoder(int streamIndex, int threads = 1) const;
    // Whether the track's codec is among the accepted decoders.
    bool hasAcceptedDecoder(int streamIndex) const;
    const std::stop_token& stopToken() const { return stop_; }
    // Has the reads from now on answer to `stop` in place of the token given so far: an input kept
    // across operations (a cached decoder's) answers to each operation's own stop, never to that
    // of the one that opened it.
    void answerTo(std::stop_token stop) { stop_ = std::move(stop); }

private:
    static int readPacket(void* opaque, unsigned char* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    static int interrupted(void* opaque);

    support::FileDescriptor descriptor_;
    struct stat status_ {};
    std::stop_token stop_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    std::vector<int> videoStreams_;
    std::vector<int> audioStreams_;
};

// Opens the regular file `file` (absolute, or relative to `root`) strictly below `root`, never
// following a symbolic link below the root. Throws support::SafeFileReadFailure.
support::FileDescriptor openRegularFileInside(const std::filesystem::path& file,
                                              const std::filesystem::path& root);

}  // namespace mirel::render
