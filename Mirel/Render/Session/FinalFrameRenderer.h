#pragma once

#include "Mirel/Render/Offline/FinalFrameRendering.h"
#include "Mirel/Render/Session/FinalSceneBuildingBlocks.h"

namespace mirel::render {

// The frame renderer: builds one offline render session per export on the shared resources.
// Sessions may be built and used from several threads at once, each its own.
class FinalFrameRenderer final : public FinalFrameRendering {
public:
    explicit FinalFrameRenderer(FinalSceneBuildingBlocks resources) : resources_(resources) {}

    std::unique_ptr<FinalRenderSessionRendering> makeSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> outputSize, std::stop_token stop) override;
    // A session that first makes scaled copies of its screen recordings (FinalRenderSession).
    std::unique_ptr<FinalRenderSessionRendering> makeExportSession(
        const scene::SceneDocument& document, const std::filesystem::path& contentRoot,
        std::optional<OutputSize> outputSize, const FinalExportPreparation& preparation,
        std::stop_token stop) override;

private:
    FinalSceneBuildingBlocks resources_;
};

}  // namespace mirel::render
