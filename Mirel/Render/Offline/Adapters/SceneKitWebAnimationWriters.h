#pragma once

#include "Mirel/Render/Offline/SceneKitWebAnimationWriting.h"

namespace mirel::render {

// The pipeline's web animation writers: SceneKitLottieStreamWriter.
class SceneKitWebAnimationWriters final : public SceneKitWebAnimationWriterMaking {
public:
    // Throws the web encoding failure for a size or frame count beyond what a Lottie file holds.
    std::unique_ptr<SceneKitWebAnimationWriting> makeWriter(const std::filesystem::path& file,
                                                            std::int64_t width, std::int64_t height,
                                                            double frameRate,
                                                            std::int64_t frameCount,
                                                            std::int64_t maximumByteCount) override;
};

}  // namespace mirel::render
