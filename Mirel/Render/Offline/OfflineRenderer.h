#pragma once

#include <memory>

namespace mirel::render {

class FinalFrameRendering;
class FinalOutputPipeline;
class RenderOutputEngine;

// The whole offline renderer made from its real parts: FFmpeg's movie encoder and audio muxer,
// the raster encoder, the web animation writer and the output validators behind one animated
// output pipeline, and the render output engine the job coordinator drives. Only the frame
// renderer (the render sessions) comes from outside; it must outlive this object.
class OfflineRenderer {
public:
    explicit OfflineRenderer(FinalFrameRendering& frameRenderer);
    ~OfflineRenderer();
    OfflineRenderer(const OfflineRenderer&) = delete;
    OfflineRenderer& operator=(const OfflineRenderer&) = delete;

    RenderOutputEngine& engine();
    FinalOutputPipeline& pipeline();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

}  // namespace mirel::render
