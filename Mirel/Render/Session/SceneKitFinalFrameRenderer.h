#pragma once

#include "Mirel/Render/Offline/SceneKitFinalFrameRendering.h"
#include "Mirel/Render/Session/SceneKitFinalSceneBuildingBlocks.h"

namespace mirel::render {

// The frame renderer: builds one offline render session per export on the shared resources.
// Sessions may be built and used from several threads at once, each its own.
class SceneKitFinalFrameRenderer final : public SceneKitFinalFrameRendering {
public:
    explicit SceneKitFinalFrameRenderer(SceneKitFinalSceneBuildingBlocks resources)
        : resources_(resources) {}

    std::unique_ptr<SceneKitFinalRenderSessionRendering> makeSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<SceneKitOutputSize> outputSize, std::stop_token stop) override;

private:
    SceneKitFinalSceneBuildingBlocks resources_;
};

}  // namespace mirel::render
