#pragma once

#include "Mirel/Render/Session/SceneKitFinalVideoFrameSourcing.h"

namespace mirel::render {

class SceneKitFinalRenderResources;

// The sessions' video sources from the shared offline render resources: each file decoded by one
// cached FFmpeg source, opened below its content root without following links.
class SceneKitFinalResourcesVideoSourcing final : public SceneKitFinalVideoFrameSourcing {
public:
    explicit SceneKitFinalResourcesVideoSourcing(SceneKitFinalRenderResources& resources)
        : resources_(resources) {}
    std::shared_ptr<SceneKitFinalVideoSource> backgroundVideoSource(
        const SceneKitFinalMediaLocation& file, std::stop_token stop) override;

private:
    SceneKitFinalRenderResources& resources_;
};

}  // namespace mirel::render
