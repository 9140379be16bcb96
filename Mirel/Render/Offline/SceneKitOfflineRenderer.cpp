/*
 * Assembles the concrete encoders, validators, pipeline and engine in one private struct, which
 * keeps their types out of the header. Everything is built at once in the constructor, and the
 * accessors return references into the struct that last as long as the renderer. The struct stays
 * at one heap address for its whole life, so the references its members hold to each other remain
 * valid.
 */
#include "Mirel/Render/Offline/SceneKitOfflineRenderer.h"

#include "Mirel/Render/Offline/Adapters/SceneKitMovieAudio.h"
#include "Mirel/Render/Offline/Adapters/SceneKitMovieFrameEncoders.h"
#include "Mirel/Render/Offline/Adapters/SceneKitOutputValidators.h"
#include "Mirel/Render/Offline/Adapters/SceneKitRasterFrameEncoders.h"
#include "Mirel/Render/Offline/Adapters/SceneKitWebAnimationWriters.h"
#include "Mirel/Render/Offline/SceneKitFinalOutputPipeline.h"
#include "Mirel/Render/Offline/SceneKitRenderOutputEngine.h"

namespace mirel::render {

// Members are built in order: the pipeline holds references to the collaborators above it and
// the engine one to the pipeline.
struct SceneKitOfflineRenderer::Parts {
    explicit Parts(SceneKitFinalFrameRendering& frameRenderer)
        : pipeline(
              {frameRenderer, movieEncoders, movieAudio, rasterEncoders, webWriters, validators}),
          engine(pipeline) {}

    SceneKitMovieFrameEncoders movieEncoders;
    SceneKitMovieAudio movieAudio;
    SceneKitRasterFrameEncoders rasterEncoders;
    SceneKitWebAnimationWriters webWriters;
    SceneKitOutputValidators validators;
    // Destruction runs in reverse, engine first and then pipeline, so neither outlives the members
    // it refers to.
    SceneKitFinalOutputPipeline pipeline;
    SceneKitRenderOutputEngine engine;
};

SceneKitOfflineRenderer::SceneKitOfflineRenderer(SceneKitFinalFrameRendering& frameRenderer)
    : parts_(std::make_unique<Parts>(frameRenderer)) {}

// Defined here because deleting the parts needs their complete type, which the header only
// declares.
SceneKitOfflineRenderer::~SceneKitOfflineRenderer() = default;

SceneKitRenderOutputEngine& SceneKitOfflineRenderer::engine() {
    return parts_->engine;
}

SceneKitFinalOutputPipeline& SceneKitOfflineRenderer::pipeline() {
    return parts_->pipeline;
}

}  // namespace mirel::render
