/*
 * Creates a new session on each call, passing the arguments through along with the renderer's
 * stored building blocks. The caller owns the result, and the renderer keeps no reference to it.
 */
#include "Mirel/Render/Session/SceneKitFinalFrameRenderer.h"

#include "Mirel/Render/Session/SceneKitFinalRenderSession.h"

namespace mirel::render {

std::unique_ptr<SceneKitFinalRenderSessionRendering> SceneKitFinalFrameRenderer::makeSession(
    const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
    std::optional<SceneKitOutputSize> outputSize, std::stop_token stop) {
    return std::make_unique<SceneKitFinalRenderSession>(document, contentRoot, resources_,
                                                        outputSize, stop);
}

}  // namespace mirel::render
