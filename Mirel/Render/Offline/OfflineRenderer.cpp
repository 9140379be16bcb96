/*
 * Builds the offline renderer as one heap object and hands out its engine and pipeline. A caller's
 * job goes to the engine, which uses the pipeline, which in turn calls the encoders, audio,
 * writers and validators held beside it.
 */
#include "Mirel/Render/Offline/OfflineRenderer.h"

#include "Mirel/Render/Offline/Adapters/MovieAudio.h"
#include "Mirel/Render/Offline/Adapters/MovieFrameEncoders.h"
#include "Mirel/Render/Offline/Adapters/OutputValidators.h"
#include "Mirel/Render/Offline/Adapters/RasterFrameEncoders.h"
#include "Mirel/Render/Offline/Adapters/WebAnimationWriters.h"
#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"

namespace mirel::render {

// Members are built in order: the pipeline holds references to the collaborators above it and
// the engine one to the pipeline.
struct OfflineRenderer::Parts {
    // The braces bind references to members declared above the pipeline, so moving it before them
    // would bind objects not yet built. Destruction runs in reverse, so engine and pipeline go
    // first.
    explicit Parts(FinalFrameRendering& frameRenderer)
        : pipeline(
              {frameRenderer, movieEncoders, movieAudio, rasterEncoders, webWriters, validators}),
          engine(pipeline) {}

    MovieFrameEncoders movieEncoders;
    MovieAudio movieAudio;
    RasterFrameEncoders rasterEncoders;
    WebAnimationWriters webWriters;
    OutputValidators validators;
    FinalOutputPipeline pipeline;
    RenderOutputEngine engine;
};

OfflineRenderer::OfflineRenderer(FinalFrameRendering& frameRenderer)
    : parts_(std::make_unique<Parts>(frameRenderer)) {}

// Defined here because unique_ptr needs the complete Parts to delete it.
OfflineRenderer::~OfflineRenderer() = default;

RenderOutputEngine& OfflineRenderer::engine() {
    return parts_->engine;
}

FinalOutputPipeline& OfflineRenderer::pipeline() {
    return parts_->pipeline;
}

}  // namespace mirel::render
