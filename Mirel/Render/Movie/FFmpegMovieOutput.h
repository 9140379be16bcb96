#pragma once

#include <atomic>
#include <filesystem>
#include <stop_token>

#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Support/FileDescriptor.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace mirel::render {

// A movie file being written with FFmpeg's MPEG-4 or QuickTime muxer. The file is created
// exclusively (nothing may stand at the path, and a link there is not followed) and written
// through its descriptor. `cancel` makes every further write fail at once, from any thread.
class FFmpegMovieOutput {
public:
    // Throws std::system_error with the errno of a file that cannot be created (EEXIST when
    // something stands there), FFmpegError when the muxer cannot be set up.
    FFmpegMovieOutput(const std::filesystem::path& destination, RenderMovieContainer container);
    ~FFmpegMovieOutput();
    FFmpegMovieOutput(const FFmpegMovieOutput&) = delete;
    FFmpegMovieOutput& operator=(const FFmpegMovieOutput&) = delete;

    AVFormatContext* format() const { return format_; }
    // Writes the header once the streams are added; throws the muxer's error.
    void start();
    // Writes one packet (stream index and times in that stream's time base set).
    void write(AVPacket* packet);
    // Writes the trailer, flushes the file to disk and closes it.
    void finish();
    void cancel() { cancelled_.store(true); }
    bool isCancelled() const { return cancelled_.load(); }

    // The muxer names of the containers ("mp4", "mov").
    static const char* muxerName(RenderMovieContainer container);

private:
    static int writePacket(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

    support::FileDescriptor descriptor_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    std::atomic<bool> cancelled_{false};
    bool started_ = false;
};

}  // namespace mirel::render
