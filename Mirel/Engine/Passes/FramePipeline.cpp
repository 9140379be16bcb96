#include "Mirel/Engine/Passes/FramePipeline.h"

#include <algorithm>
#include <cstring>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/EnvironmentPrefilter.h"
#include "Mirel/Engine/GL/FullscreenTriangle.h"
#include "Mirel/Engine/Passes/BackgroundPass.h"
#include "Mirel/Engine/Passes/CopyPass.h"
#include "Mirel/Engine/Passes/DepthOfFieldPass.h"
#include "Mirel/Engine/Passes/ExposureAdaptationPass.h"
#include "Mirel/Engine/Passes/FrameScene.h"
#include "Mirel/Engine/Passes/MotionBlurPass.h"
#include "Mirel/Engine/Passes/ShadowPass.h"
#include "Mirel/Engine/Passes/SurfacePass.h"
#include "Mirel/Engine/Passes/ToneMappingPass.h"
#include "Mirel/Engine/Passes/ViewMatrices.h"

namespace mirel::engine {

FramePipeline::FramePipeline(DepthMapping preferredDepthMapping)
    : triangle_(std::make_unique<FullscreenTriangle>()),
      prefilter_(std::make_unique<EnvironmentPrefilter>()),
      shadowPass_(std::make_unique<ShadowPass>()),
      backgroundPass_(std::make_unique<BackgroundPass>()),
      surfacePass_(std::make_unique<SurfacePass>()),
      exposurePass_(std::make_unique<ExposureAdaptationPass>()),
      toneMappingPass_(std::make_unique<ToneMappingPass>()),
      depthMapping_(supportedDepthMapping(preferredDepthMapping)) {}

FramePipeline::~FramePipeline() = default;

namespace {

// The pass, built the first time a frame needs it: the driver keeps several megabytes of
// compiled code for each program, so the passes of effects a session never turns on cost nothing.
template <typename Pass>
Pass& built(std::unique_ptr<Pass>& pass) {
    if (!pass) {
        pass = std::make_unique<Pass>();
    }
    return *pass;
}

// A small side that is a power of two exactly when `side` is one: the driver builds its shader
// code per power-of-two-ness of each sampled image's sides, so a rehearsal in small images
// builds the same code as the frame it stands for.
int rehearsalSide(int side) {
    return GLTexture::standInSide(GLTexture::isPowerOfTwoSide(side));
}

}  // namespace

void FramePipeline::rehearse(const FrameScene& scene, FrameRequest request,
                             RehearsedPasses passes) {
    request.width = rehearsalSide(request.width);
    request.height = rehearsalSide(request.height);
    request.targetFramebuffer = 0;
    request.multisampledSceneBudget = 0;
    draw(rehearsalTargets_, scene, request, passes);
}

namespace {

// Rows of the multisampled scene per band: the whole frame, or bands of equal height that keep
// its colour (half floats) and depth (32-bit floats) within `budget` bytes.
int sceneBandRows(int width, int height, int samples, std::size_t budget) {
    if (budget == 0 || samples <= 1) {
        return height;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * samples * (8 + 4);
    const auto fitting = static_cast<int>(std::clamp<std::size_t>(budget / rowBytes, 1, height));
    const int bands = (height + fitting - 1) / fitting;
    return (height + bands - 1) / bands;
}

int normalisedSamples(int samples) {
    return samples >= 4 ? 4 : samples >= 2 ? 2 : 1;
}

// Keeps every pass within a rectangle of the window while it lives (nothing without one), also
// when a pass throws: the next frame may draw whole.
class RedrawnScissor {
public:
    explicit RedrawnScissor(const std::optional<PixelRect>& rect) : active_(rect.has_value()) {
        if (active_) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(rect->x, rect->y, rect->width, rect->height);
        }
    }
    ~RedrawnScissor() {
        if (active_) {
            glDisable(GL_SCISSOR_TEST);
        }
    }
    RedrawnScissor(const RedrawnScissor&) = delete;
    RedrawnScissor& operator=(const RedrawnScissor&) = delete;

private:
    bool active_;
};

// `rect` kept within a frame of `width` x `height` (empty when it lies outside).
PixelRect clampedTo(PixelRect rect, int width, int height) {
    const int left = std::clamp(rect.x, 0, width);
    const int bottom = std::clamp(rect.y, 0, height);
    const int right = std::clamp(rect.x + std::max(rect.width, 0), left, width);
    const int top = std::clamp(rect.y + std::max(rect.height, 0), bottom, height);
    return {left, bottom, right - left, top - bottom};
}

}  // namespace

bool FramePipeline::redrawsInPlace(const FrameScene& scene, const FrameRequest& request) const {
    if (!lastDrawn_) {
        return false;
    }
    const FrameRequest& last = *lastDrawn_;
    const int samples = normalisedSamples(request.samples);
    const CameraEffects& effects = scene.camera.effects;
    // Every pass after the shadow map reads and writes each pixel alone: no exposure measured
    // over the frame, no lens effect reading neighbours, no bands, no copy into another
    // framebuffer (whose contents are the caller's).
    return request.width == last.width && request.height == last.height &&
           samples == normalisedSamples(last.samples) && request.format == last.format &&
           request.targetFramebuffer == 0 && last.targetFramebuffer == 0 &&
           request.multisampledSceneBudget == last.multisampledSceneBudget && !effects.wantsHDR &&
           !effects.wantsDepthOfField && !(effects.motionBlurIntensity > 0) &&
           ToneMappingPass::readsMultisampled(effects) &&
           sceneBandRows(request.width, request.height, samples, request.multisampledSceneBudget) >=
               request.height;
}

void FramePipeline::draw(const FrameScene& scene, const FrameRequest& request) {
    std::optional<PixelRect> redrawn;
    if (request.changedPixels && redrawsInPlace(scene, request)) {
        redrawn = clampedTo(*request.changedPixels, request.width, request.height);
    }
    lastDrawn_.reset();
    lastRedrawn_ = redrawn;
    draw(targets_, scene, request, RehearsedPasses::all, redrawn);
    lastDrawn_ = request;
    lastDrawn_->changedPixels.reset();
}

void FramePipeline::draw(FrameTargets& targets, const FrameScene& scene,
                         const FrameRequest& request, RehearsedPasses passes,
                         const std::optional<PixelRect>& redrawn) {
    const bool surfacesOnly = passes == RehearsedPasses::surfaces;
    const int samples = normalisedSamples(request.samples);
    const CameraEffects& effects = scene.camera.effects;
    const bool motionBlur = effects.motionBlurIntensity > 0;
    // Without further effects on the HDR image the exposure and tone-mapping passes read the
    // multisampled colour themselves, which spares a full-size resolve pass and its image.
    const bool readsMultisampled = samples > 1 && !effects.wantsDepthOfField && !motionBlur &&
                                   ToneMappingPass::readsMultisampled(effects);
    // Tone mapping reads each pixel alone, so without HDR exposure (which measures the whole
    // frame) it can finish the frame band by band.
    const int bandRows =
        readsMultisampled && !effects.wantsHDR
            ? sceneBandRows(request.width, request.height, samples, request.multisampledSceneBudget)
            : request.height;
    targets.ensure(request.width, request.height, samples, request.format,
                   {.motion = motionBlur,
                    .depth = effects.wantsDepthOfField,
                    .display = effects.wantsHDR,
                    .resolvedColour = !readsMultisampled,
                    .postImages = (effects.wantsDepthOfField ? 1 : 0) + (motionBlur ? 1 : 0)},
                   bandRows);
    const bool banded = targets.sceneRows() < request.height;
    const ViewMatrices view =
        ViewMatrices::resolve(scene, request.width, request.height, depthMapping_);

    const ShadowMap shadow = shadowPass_->run(scene);
    // The images outside the redrawn rectangle keep the last frame, which is this frame there;
    // inside it every pass draws as for the whole frame. (The shadow map above is drawn whole.)
    const RedrawnScissor scissor(redrawn);

    // The shadow map keeps OpenGL's default clip range; the camera's passes use the view's.
    const DepthMappingScope clipRange(view.depthMapping);
    const bool surfacesWriteColourWithDepth =
        std::none_of(scene.surfaces.begin(), scene.surfaces.end(), [](const SurfaceDraw& s) {
            const SurfaceMaterial& m = s.material;
            return m.depthWrite && !std::all_of(m.colourWrite.begin(), m.colourWrite.end(),
                                                [](bool channel) { return channel; });
        });
    const bool srgbOutput = request.format == FrameTargets::OutputFormat::srgb8;
    const auto encoding = srgbOutput ? ToneMappingPass::OutputEncoding::srgb
                                     : ToneMappingPass::OutputEncoding::linear;
    for (int firstRow = 0; firstRow < request.height; firstRow += targets.sceneRows()) {
        targets.setSceneOutputs(motionBlur, effects.wantsHDR);
        targets.sceneFramebuffer().bind();
        if (banded) {
            // The whole frame's viewport, moved down so that this band's rows land in the
            // target: every pixel is drawn as in the whole frame.
            glViewport(0, -firstRow, request.width, request.height);
        }
        const int rows = std::min(targets.sceneRows(), request.height - firstRow);
        // A redrawn rectangle draws only the surfaces that may cover a pixel of it.
        const SurfaceRows band = banded    ? SurfaceRows{firstRow, rows}
                                 : redrawn ? SurfaceRows{redrawn->y, std::max(redrawn->height, 1),
                                                         redrawn->x, std::max(redrawn->width, 1)}
                                           : SurfaceRows{};
        backgroundPass_->clear(scene.background, view, surfacesWriteColourWithDepth);
        surfacePass_->run(scene, scene.surfaces, view, shadow, prefilter_->brdfLookup(),
                          SurfacePass::Layer::scene, SurfacePass::Selection::opaque, band);
        if (!surfacesOnly) {
            backgroundPass_->run(scene.background, view, *triangle_);
        }
        surfacePass_->run(scene, scene.surfaces, view, shadow, prefilter_->brdfLookup(),
                          SurfacePass::Layer::scene, SurfacePass::Selection::blended, band);
        if (banded) {
            toneMappingPass_->run(targets.multisampledColour(), exposurePass_->exposure(),
                                  targets.outputFramebuffer(), encoding, effects, *triangle_,
                                  targets.storedSamples(), {firstRow, rows});
        }
    }
    if (banded) {
        finish(targets, scene, request, view);
        return;
    }
    if (surfacesOnly) {
        // The overlays go over the output image, where tone mapping would have left it bound.
        targets.outputFramebuffer().bind();
        finish(targets, scene, request, view);
        return;
    }
    const int hdrSamples = readsMultisampled ? targets.storedSamples() : 1;
    if (!readsMultisampled) {
        targets.resolve({.depth = effects.wantsDepthOfField,
                         .motion = motionBlur,
                         .display = effects.wantsHDR});
    }

    const GLTexture* hdr = readsMultisampled ? &targets.multisampledColour() : &targets.colour();
    if (effects.wantsHDR) {
        // HDR exposes every frame for its own log-average luminance; with adaptation the exposure
        // moves there over time instead.
        const bool adapting = effects.wantsExposureAdaptation;
        const auto start = adapting && adaptationStarted_ && request.elapsed >= 0
                               ? ExposureAdaptationPass::Start::continueFromPrevious
                               : ExposureAdaptationPass::Start::jumpToTarget;
        exposurePass_->run(*hdr, effects, std::max(request.elapsed, 0.0f), start, *triangle_,
                           hdrSamples);
        adaptationStarted_ = adapting;
    }
    if (effects.wantsDepthOfField) {
        const GLTexture& next = targets.spare(*hdr);
        built(depthOfFieldPass_)
            .run(*hdr, targets.depth(), targets.framebufferFor(next), effects, view,
                 scene.camera.verticalFieldOfView, *triangle_);
        hdr = &next;
    }
    if (motionBlur) {
        const GLTexture& next = targets.spare(*hdr);
        built(motionBlurPass_)
            .run(*hdr, targets.motion(), targets.framebufferFor(next), effects.motionBlurIntensity,
                 *triangle_);
        hdr = &next;
    }
    const GLTexture* display = !effects.wantsHDR   ? nullptr
                               : readsMultisampled ? &targets.multisampledDisplay()
                                                   : &targets.display();
    toneMappingPass_->run(*hdr, exposurePass_->exposure(), targets.outputFramebuffer(), encoding,
                          effects, *triangle_, hdrSamples, {}, display);
    finish(targets, scene, request, view);
}

void FramePipeline::finish(const FrameTargets& targets, const FrameScene& scene,
                           const FrameRequest& request, const ViewMatrices& view) {
    const bool srgbOutput = request.format == FrameTargets::OutputFormat::srgb8;
    if (!scene.overlays.empty()) {
        if (srgbOutput) {
            glEnable(GL_FRAMEBUFFER_SRGB);
        }
        surfacePass_->run(scene, scene.overlays, view, ShadowMap{}, prefilter_->brdfLookup(),
                          SurfacePass::Layer::overlay);
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    if (request.targetFramebuffer != 0) {
        built(copyPass_).run(targets.output(),
                             srgbOutput ? CopyPass::Encoding::srgb : CopyPass::Encoding::asStored,
                             request.targetFramebuffer, request.width, request.height, *triangle_);
    }
    const GLenum error = glGetError();
    if (error == GL_OUT_OF_MEMORY) {
        throw EngineFailure("graphics_out_of_memory",
                            "The graphics system ran out of memory while rendering the frame.");
    }
}

std::vector<std::uint8_t> FramePipeline::readBack() const {
    const int width = targets_.width();
    const int height = targets_.height();
    const bool srgb = targets_.format() == FrameTargets::OutputFormat::srgb8;
    const size_t rowBytes = static_cast<size_t>(width) * (srgb ? 4 : 8);
    std::vector<std::uint8_t> pixels(rowBytes * static_cast<size_t>(height));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targets_.outputFramebuffer().name());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, srgb ? GL_UNSIGNED_BYTE : GL_HALF_FLOAT,
                 pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // OpenGL's rows run from the bottom; images run from the top.
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<size_t>(y) * rowBytes;
        std::uint8_t* b = pixels.data() + static_cast<size_t>(height - 1 - y) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
    return pixels;
}

float FramePipeline::adaptedExposure() const {
    return exposurePass_->readExposure();
}

}  // namespace mirel::engine
