#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stop_token>
#include <string_view>

namespace mirel::render {

// The streaming web animation writer of one file: one embedded image asset per frame, appended
// in order, then the layers and the closing written by `finish`.
class WebAnimationWriting {
public:
    virtual ~WebAnimationWriting() = default;
    // Throws ProjectOperationFailure (over the byte budget, write errors) or
    // support::OperationCancelled.
    virtual void appendFrame(std::span<const std::uint8_t> image, std::string_view mimeType,
                             std::int64_t index, std::stop_token stop) = 0;
    // Completes and closes the file; returns its size in bytes.
    virtual std::int64_t finish(std::stop_token stop) = 0;
    // Closes the file if still open; never fails.
    virtual void cancel() noexcept = 0;
};

// Opens a web animation writer on a file (created or emptied) and writes its header.
class WebAnimationWriterMaking {
public:
    virtual ~WebAnimationWriterMaking() = default;
    virtual std::unique_ptr<WebAnimationWriting> makeWriter(const std::filesystem::path& file,
                                                            std::int64_t width, std::int64_t height,
                                                            double frameRate,
                                                            std::int64_t frameCount,
                                                            std::int64_t maximumByteCount) = 0;
};

}  // namespace mirel::render
