/*
 * Streams a Lottie document to disk in document order: the constructor writes the header up to the
 * opening of "assets", appendFrame adds one embedded image at a time, and finish writes the layers
 * that refer to those images and closes the file. After the header, text passes through one
 * budget-checked write that also keeps the running byte count. The public calls share a mutex and
 * the closed flag, so a cancel from another thread waits for the current call. Errors caught while
 * writing go through one mapping step before they reach the caller.
 */
#include "Mirel/Render/Web/LottieStreamWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/RenderOutputDisplayTexts.h"
#include "Mirel/Render/Output/RenderOutputFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceipt.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::render {
namespace {

using scene::ProjectOperationFailure;

// A multiple of 3, so every slice but the last encodes to 65,536 characters with no padding
// and the slices join into the base64 text of the whole image.
constexpr std::size_t kBase64SliceByteCount = 49'152;

// printf's "%.6g" in the POSIX locale: at most six significant digits, no trailing zeros.
std::string shortNumber(double value) {
    // to_chars ignores the locale, so the decimal separator stays a point as JSON requires, and it
    // adds no terminating zero, hence the end pointer below. 23.976023976 becomes "23.976".
    char buffer[32];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return std::string(buffer, result.ptr);
}

// An addition that would overflow counts as over budget. With a budget of 100 and 90 bytes
// written, a piece of 10 fits and one of 11 does not.
bool exceedsBudget(std::int64_t byteCount, std::size_t pieceLength, std::int64_t budget) {
    if (pieceLength > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return true;
    }
    std::int64_t total = 0;
    return __builtin_add_overflow(byteCount, static_cast<std::int64_t>(pieceLength), &total) ||
           total > budget;
}

// The MIME type goes into the document verbatim: only the characters of a plain type name may,
// so that no caller can break out of the JSON string.
bool isPlainMimeType(std::string_view mimeType) {
    if (mimeType.empty()) {
        return false;
    }
    for (char character : mimeType) {
        // A semicolon is not allowed, so a type with parameters is refused; appendFrame adds
        // ";base64," itself.
        const bool allowed = (character >= 'a' && character <= 'z') ||
                             (character >= 'A' && character <= 'Z') ||
                             (character >= '0' && character <= '9') || character == '/' ||
                             character == '+' || character == '-' || character == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// A write may accept part of the piece, so the accepted bytes are dropped from the front until
// nothing is left.
void writeAll(int descriptor, std::string_view piece) {
    while (!piece.empty()) {
        const ssize_t written = ::write(descriptor, piece.data(), piece.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            // A write that returns 0 sets no errno, so EIO stands in for it.
            throw std::system_error(written < 0 ? errno : EIO, std::generic_category(),
                                    "web animation write");
        }
        piece.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

// The code matters beyond the caller: rethrowAsFailure takes internalError from the mapper as "not
// recognised" and throws this failure instead.
ProjectOperationFailure LottieStreamWriter::webEncodingFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        RenderOutputDisplayTexts::text("workspace.export.webEncodingFailure"), true, true,
        std::nullopt, RenderOutputDisplayTexts::text("workspace.export.retryAction"));
}

LottieStreamWriter::LottieStreamWriter(const std::filesystem::path& file, int width, int height,
                                       double frameRate, int frameCount,
                                       std::int64_t maximumByteCount)
    : width_(width), height_(height), frameCount_(frameCount), maximumByteCount_(maximumByteCount) {
    // Values that would not make valid JSON (a frame rate of "inf") or a playable document.
    if (width <= 0 || height <= 0 || frameCount < 0 || !std::isfinite(frameRate) ||
        frameRate <= 0) {
        // A frame count of 0 is accepted; finish then writes empty "assets" and "layers" arrays.
        throw webEncodingFailure();
    }
    handle_.reset(
        ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!handle_) {
        throw webEncodingFailure();
    }
    const std::string header =
        "{\"v\":\"5.12.2\",\"fr\":" + shortNumber(frameRate) +
        ",\"ip\":0,\"op\":" + std::to_string(frameCount) + ",\"w\":" + std::to_string(width) +
        ",\"h\":" + std::to_string(height) + ",\"nm\":\"Mirel Web Export\",\"ddd\":0,\"assets\":[";
    try {
        writeAll(handle_.get(), header);
    } catch (...) {
        closeQuietly();
        rethrowAsFailure(std::current_exception());
    }
    // The header counts towards the budget of the pieces that follow and towards the size finish
    // returns.
    byteCount_ = static_cast<std::int64_t>(header.size());
}

LottieStreamWriter::~LottieStreamWriter() {
    cancel();
}

// Writes one asset whose id "frame_<index>" is the name the matching layer refers to. A throw can
// leave half an asset in the file while the writer is still open, so the caller must cancel and
// not append again.
void LottieStreamWriter::appendFrame(std::span<const std::uint8_t> data, std::string_view mimeType,
                                     std::int64_t index, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    support::throwIfCancelled(stop);
    if (closed_ || data.empty() || index != nextFrame_ || index >= frameCount_ ||
        !isPlainMimeType(mimeType)) {
        throw webEncodingFailure();
    }
    try {
        std::string opening = index > 0 ? "," : "";
        opening += "{\"id\":\"frame_" + std::to_string(index) +
                   "\",\"w\":" + std::to_string(width_) + ",\"h\":" + std::to_string(height_) +
                   ",\"u\":\"\",\"p\":\"data:" + std::string(mimeType) + ";base64,";
        write(opening);
        // Encoding slice by slice keeps one slice of text in memory, not the whole image. 100,000
        // bytes go out as slices of 49,152, 49,152 and 1,696 bytes, giving 65,536, 65,536 and
        // 2,264 characters.
        for (std::size_t offset = 0; offset < data.size(); offset += kBase64SliceByteCount) {
            support::throwIfCancelled(stop);
            const std::size_t length = std::min(kBase64SliceByteCount, data.size() - offset);
            const std::string encoded = repository::encodeBase64(
                std::string_view(reinterpret_cast<const char*>(data.data() + offset), length));
            write(encoded);
        }
        write("\",\"e\":1}");
    } catch (...) {
        rethrowAsFailure(std::current_exception());
    }
    // Advances only once the asset is complete, so finish cannot take a half-written frame for a
    // whole one.
    ++nextFrame_;
}

// Refuses to run until all frames are appended, and leaves the writer open in that case. An error
// or cancellation after that point closes it, so finish cannot be retried.
std::int64_t LottieStreamWriter::finish(std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (closed_ || nextFrame_ != frameCount_) {
        throw webEncodingFailure();
    }
    try {
        write("],\"layers\":[");
        for (int index = 0; index < frameCount_; ++index) {
            support::throwIfCancelled(stop);
            write((index > 0 ? "," : "") + layer(index));
        }
        write("],\"markers\":[]}");
        // Errors the system deferred while buffering can surface here or at the close, so both
        // results are checked before success is reported.
        if (::fsync(handle_.get()) != 0) {
            throw std::system_error(errno, std::generic_category(), "web animation flush");
        }
        const int closeError = handle_.closeChecked();
        // Set before the close error is examined, so closeQuietly in the handler below does not
        // touch the handle again.
        closed_ = true;
        if (closeError != 0) {
            throw std::system_error(closeError, std::generic_category(), "web animation close");
        }
    } catch (...) {
        closeQuietly();
        rethrowAsFailure(std::current_exception());
    }
    return byteCount_;
}

// Does nothing after finish has closed the file or after an earlier cancel, which is why the
// destructor can call it unconditionally.
void LottieStreamWriter::cancel() noexcept {
    std::lock_guard lock(mutex_);
    closeQuietly();
}

// Takes no lock itself: callers hold the mutex, except the constructor, whose object no other
// thread can reach yet.
void LottieStreamWriter::closeQuietly() noexcept {
    if (!closed_) {
        handle_.reset();
        closed_ = true;
    }
}

// Every piece is checked against the budget before it is written, so the file can reach the
// budget exactly but never pass it.
void LottieStreamWriter::write(std::string_view piece) {
    if (exceedsBudget(byteCount_, piece.size(), maximumByteCount_)) {
        throw RenderOutputFailures::webPayloadTooLarge();
    }
    writeAll(handle_.get(), piece);
    // Counted only after the piece is fully written.
    byteCount_ += static_cast<std::int64_t>(piece.size());
}

// A cancellation passes unchanged; a failure of the render path and a file-system condition the
// render failure mapper recognises (a full disk, a refused permission) keep their own failure;
// anything else becomes the web encoding failure.
void LottieStreamWriter::rethrowAsFailure(std::exception_ptr error) {
    // Rethrowing is the way to learn the type behind an exception_ptr; the mapper still receives
    // the original error.
    try {
        std::rethrow_exception(error);
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (...) {
        // Every other error is mapped below.
    }
    const ProjectOperationFailure mapped = RenderSceneOutputFailureMapper::map(error);
    if (mapped.code != ProjectOperationFailure::Code::internalError) {
        throw mapped;
    }
    throw webEncodingFailure();
}

// Anchor and position are both the centre, so at 100 % scale the image fills the canvas unshifted.
// At 1080 × 1920, index 0 gives centre "540,960,0", "ind" 1, "refId" "frame_0", "ip" 0 and "op" 1.
// "op" is exclusive, so the next layer takes over at frame 1, and the last layer ends at the
// document's own "op".
std::string LottieStreamWriter::layer(int index) const {
    const std::string centre = shortNumber(width_ * 0.5) + "," + shortNumber(height_ * 0.5) + ",0";
    return "{\"ddd\":0,\"ind\":" + std::to_string(index + 1) + ",\"ty\":2,\"nm\":\"Frame " +
           std::to_string(index + 1) + "\",\"refId\":\"frame_" + std::to_string(index) +
           "\",\"sr\":1,\"ks\":{\"o\":{\"a\":0,\"k\":100},\"r\":{\"a\":0,\"k\":0},\"p\":{\"a\":0,"
           "\"k\":[" +
           centre + "]},\"a\":{\"a\":0,\"k\":[" + centre +
           "]},\"s\":{\"a\":0,\"k\":[100,100,100]}},\"ao\":0,\"ip\":" + std::to_string(index) +
           ",\"op\":" + std::to_string(index + 1) + ",\"st\":0,\"bm\":0}";
}

}  // namespace mirel::render
