/*
 * Creates a LottieStreamWriter for the pipeline, which counts in 64 bits while the writer's
 * constructor is given int values.
 */
#include "Mirel/Render/Offline/Adapters/WebAnimationWriters.h"

#include <limits>

#include "Mirel/Render/Web/LottieStreamWriter.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::render {

std::unique_ptr<WebAnimationWriting> WebAnimationWriters::makeWriter(
    const std::filesystem::path& file, std::int64_t width, std::int64_t height, double frameRate,
    std::int64_t frameCount, std::int64_t maximumByteCount) {
    constexpr std::int64_t kLargest = std::numeric_limits<int>::max();
    // The limit itself still passes: 2,147,483,647 frames reach the writer, one more throws.
    // Without this test the casts below would change the value silently.
    if (width > kLargest || height > kLargest || frameCount > kLargest) {
        throw LottieStreamWriter::webEncodingFailure();
    }
    return std::make_unique<LottieStreamWriter>(file, static_cast<int>(width),
                                                static_cast<int>(height), frameRate,
                                                static_cast<int>(frameCount), maximumByteCount);
}

}  // namespace mirel::render
