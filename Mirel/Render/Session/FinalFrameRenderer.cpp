/*
 * Hands the shared building blocks, a document and a content root to a new FinalRenderSession,
 * whose constructor does all the loading, so both calls throw whatever that constructor throws.
 */
#include "Mirel/Render/Session/FinalFrameRenderer.h"

#include "Mirel/Render/Session/FinalRenderSession.h"

namespace mirel::render {

std::unique_ptr<FinalRenderSessionRendering> FinalFrameRenderer::makeSession(
    const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
    std::optional<OutputSize> outputSize, std::stop_token stop) {
    return std::make_unique<FinalRenderSession>(document, contentRoot, resources_, outputSize,
                                                stop);
}

std::unique_ptr<FinalRenderSessionRendering> FinalFrameRenderer::makeExportSession(
    const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
    std::optional<OutputSize> outputSize, const FinalExportPreparation& preparation,
    std::stop_token stop) {
    // A non-null preparation makes the session create its video proxies and hold back the first
    // screen frames until they are prepared.
    return std::make_unique<FinalRenderSession>(document, contentRoot, resources_, outputSize, stop,
                                                &preparation);
}

}  // namespace mirel::render
