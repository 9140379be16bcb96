#pragma once

#include "Mirel/Render/Offline/WebAnimationWriting.h"

namespace mirel::render {

// The pipeline's web animation writers: LottieStreamWriter.
class WebAnimationWriters final : public WebAnimationWriterMaking {
public:
    // Throws the web encoding failure for a size or frame count beyond what a Lottie file holds.
    std::unique_ptr<WebAnimationWriting> makeWriter(const std::filesystem::path& file,
                                                    std::int64_t width, std::int64_t height,
                                                    double frameRate, std::int64_t frameCount,
                                                    std::int64_t maximumByteCount) override;
};

}  // namespace mirel::render
