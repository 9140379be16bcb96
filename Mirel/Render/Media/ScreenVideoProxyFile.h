#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

#include "Mirel/Engine/ImageData.h"

namespace mirel::render {

// The bytes a set of proxy files may hold together: each file takes what it writes and gives it
// back when it closes, so their pictures never fill the disk (or, in a folder held in memory, the
// memory).
class ScreenVideoProxySpace {
public:
    // A folder's copies take at most half its free space and never more than this.
    static constexpr std::int64_t kLargestSpace = std::int64_t{32} << 30;

    explicit ScreenVideoProxySpace(std::int64_t bytes) : left_(bytes) {}
    // The space copies may use in `folder` when `reserved` bytes of it must stay free (an
    // export's own output): none in a file system held in memory (tmpfs, ramfs) or one whose
    // free space cannot be measured, otherwise half of what is free beyond `reserved`, at most
    // kLargestSpace.
    static std::int64_t of(const std::filesystem::path& folder, std::int64_t reserved = 0);

    // Whether `bytes` more fit; they are then taken.
    bool take(std::int64_t bytes);
    void give(std::int64_t bytes) { left_ += bytes; }
    std::int64_t left() const { return left_.load(); }

private:
    std::atomic<std::int64_t> left_;
};

// Frames of one video scaled down to a fixed size and kept, each coded on its own as a
// high-quality JPEG picture (full-range 4:4:4), in an unnamed file of `folder` that the system
// deletes once the file is closed (also when the process ends without closing it), so nothing
// made here outlives its owner. Each picture is read back by a small intra-only decoder. Calls are
// serialised.
class ScreenVideoProxyFile {
public:
    // Creates the file, whose pictures take their bytes from `space`. Throws std::system_error
    // when the folder takes no file, FFmpegError when the coder cannot be set up.
    ScreenVideoProxyFile(const std::filesystem::path& folder, int width, int height,
                         std::shared_ptr<ScreenVideoProxySpace> space);
    ~ScreenVideoProxyFile();
    ScreenVideoProxyFile(const ScreenVideoProxyFile&) = delete;
    ScreenVideoProxyFile& operator=(const ScreenVideoProxyFile&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t count() const;

    // Scales the part of `frame` (8-bit sRGB RGBA, opaque) at `left`, `top`, `width` x `height`
    // to the file's size, codes it and appends it; the picture's number (the last one's again
    // when it codes alike). Throws std::invalid_argument for a part outside the frame,
    // std::system_error for a failed write (a full disk) or a picture `space` has no room for
    // (ENOSPC), FFmpegError for a failed coding; the pictures appended before stay readable.
    std::size_t append(const engine::ImageData& frame, int left, int top, int width, int height);
    // Lets the coder and its buffers go once every picture is appended.
    void finishWriting();
    // Picture `index`, 8-bit sRGB RGBA, opaque. Throws std::out_of_range for an index never
    // appended, std::system_error or FFmpegError for a failed read.
    engine::ImageData image(std::size_t index);

private:
    struct Coding;
    mutable std::mutex mutex_;
    int width_;
    int height_;
    int file_ = -1;
    const std::shared_ptr<ScreenVideoProxySpace> space_;
    std::int64_t end_ = 0;
    struct Entry {
        std::int64_t offset;
        std::int64_t size;
    };
    std::vector<Entry> entries_;
    std::vector<std::uint8_t> lastPicture_;
    std::unique_ptr<Coding> coding_;
};

}  // namespace mirel::render
