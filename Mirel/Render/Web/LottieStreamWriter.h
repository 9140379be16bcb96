#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Render/Offline/WebAnimationWriting.h"
#include "Mirel/Support/FileDescriptor.h"

namespace mirel::scene {
class ProjectOperationFailure;
}

namespace mirel::render {

// Writes the web animation: one compact Lottie JSON file (format version "5.12.2") in which every
// frame is an embedded image asset shown by one image layer for exactly that frame. The file is
// streamed as frames arrive, never built in memory, and never grows past its byte budget.
// Calls: the constructor, `appendFrame` for indexes 0 to frameCount - 1 in order, then `finish`;
// `cancel` on any failure. One call at a time.
class LottieStreamWriter final : public WebAnimationWriting {
public:
    // The budget the output pipeline gives every web export: 16 MiB.
    static constexpr std::int64_t kMaximumWebOutputByteCount = 16'777'216;

    // Creates or empties the file (a symbolic link there is refused), and writes the header.
    // Throws the web encoding failure, or the mapped failure of a write error.
    LottieStreamWriter(const std::filesystem::path& file, int width, int height, double frameRate,
                       int frameCount, std::int64_t maximumByteCount);
    ~LottieStreamWriter() override;
    LottieStreamWriter(const LottieStreamWriter&) = delete;
    LottieStreamWriter& operator=(const LottieStreamWriter&) = delete;

    // Appends the asset of frame `index` (the encoded image with its MIME type, e.g.
    // "image/jpeg"). Refuses a closed writer, empty data and any index but the next one.
    void appendFrame(std::span<const std::uint8_t> data, std::string_view mimeType,
                     std::int64_t index, std::stop_token stop) override;
    // Writes the layers and the closing, flushes to storage and closes; returns the file's size.
    std::int64_t finish(std::stop_token stop) override;
    // Closes the file if still open; the file stays for the caller to discard. Never throws.
    void cancel() noexcept override;

    // The failure of a web animation that cannot be written ("internal_error", retryable).
    static scene::ProjectOperationFailure webEncodingFailure();

private:
    void write(std::string_view piece);
    void writeUnchecked(std::string_view piece);
    void closeQuietly() noexcept;
    [[noreturn]] void rethrowAsFailure(std::exception_ptr error);
    std::string layer(int index) const;

    std::mutex mutex_;
    support::FileDescriptor handle_;
    int width_;
    int height_;
    int frameCount_;
    std::int64_t maximumByteCount_;
    int nextFrame_ = 0;
    bool closed_ = false;
    std::int64_t byteCount_ = 0;
};

}  // namespace mirel::render
