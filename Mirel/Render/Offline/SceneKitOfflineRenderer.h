#pragma once

#include <memory>

namespace mirel::render {

class SceneKitFinalFrameRendering;
class SceneKitFinalOutputPipeline;
class SceneKitRenderOutputEngine;

// The whole offline renderer made from its real parts: FFmpeg's movie encoder and audio muxer,
// the raster encoder, the web animation writer and the output validators behind one animated
// output pipeline, and the render output engine the job coordinator drives. Only the frame
// renderer (the render sessions) comes from outside; it must outlive this object.
class SceneKitOfflineRenderer {
public:
    explicit SceneKitOfflineRenderer(SceneKitFinalFrameRendering& frameRenderer);
    ~SceneKitOfflineRenderer();
    SceneKitOfflineRenderer(const SceneKitOfflineRenderer&) = delete;
    SceneKitOfflineRenderer& operator=(const SceneKitOfflineRenderer&) = delete;

    SceneKitRenderOutputEngine& engine();
    SceneKitFinalOutputPipeline& pipeline();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirel::render
