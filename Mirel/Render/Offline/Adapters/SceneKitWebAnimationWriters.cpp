/*
 * Builds the Lottie stream writer behind the pipeline's web writer interface, narrowing the 64-bit
 * sizes to the int the writer takes.
 */
#include "Mirel/Render/Offline/Adapters/SceneKitWebAnimationWriters.h"

#include <limits>

#include "Mirel/Render/Web/SceneKitLottieStreamWriter.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

std::unique_ptr<SceneKitWebAnimationWriting> SceneKitWebAnimationWriters::makeWriter(
    const std::filesystem::path& file, std::int64_t width, std::int64_t height, double frameRate,
    std::int64_t frameCount, std::int64_t maximumByteCount) {
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    // Has to precede the casts below: a width of 2,147,483,648 is refused here, as int could not
    // hold it.
    if (width > kLargest || height > kLargest || frameCount > kLargest) {
        throw SceneKitLottieStreamWriter::webEncodingFailure();
    }
    return std::make_unique<SceneKitLottieStreamWriter>(
        file, static_cast<int>(width), static_cast<int>(height), frameRate,
        static_cast<int>(frameCount), maximumByteCount);
}

}  // namespace mirel::render
