/*
 * Answers the offline session's backdrop requests with the canvas's renderers, sky factory and
 * environment code, converting types and errors at the border. Gradients and composed media come
 * back as pixels from the canvas's renderers, while sky and environment images come from two
 * shared objects held by reference. Environment images leave wrapped as FinalEnvironmentContents,
 * and synchronizeProbeEnvironment() turns such contents back into a lighting environment for the
 * scene's probe.
 */
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentError.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentContentResolver.h"
#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentInstaller.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTexture.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyTextureKey.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/LightingEnvironment.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"

namespace mirel::render {
namespace {

// Wraps an image as contents with no colour and the cube map flag off; a null image becomes none,
// so callers need to test only the optional.
std::optional<FinalEnvironmentContents> equirectangular(std::shared_ptr<engine::Image> image) {
    if (!image) {
        return std::nullopt;
    }
    return FinalEnvironmentContents{std::nullopt, std::move(image), false};
}

}  // namespace

FinalCanvasBackdrop::FinalCanvasBackdrop(FinalRenderResources& resources)
    : environment_(resources.environmentContentResolver()), sky_(resources.skyFactory()) {}

std::optional<engine::ImageData> FinalCanvasBackdrop::gradientImage(
    const scene::SceneBackgroundSettings& settings, int width, int height, std::stop_token stop) {
    return canvas::WorkspaceSceneBackgroundGradientRenderer::image(
        settings, {static_cast<double>(width), static_cast<double>(height)}, stop);
}

std::optional<engine::ImageData> FinalCanvasBackdrop::composeMedia(
    const engine::ImageData& source, const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, int width, int height,
    std::optional<double> verticalScrollProgress, std::stop_token stop) {
    // Composed from the frame's own pixels, converted only as far as the composition needs.
    return canvas::WorkspaceSceneBackgroundMediaRenderer::image(
        source, presentation, backgroundColor,
        {static_cast<double>(width), static_cast<double>(height)}, verticalScrollProgress, stop);
}

std::shared_ptr<engine::Image> FinalCanvasBackdrop::skyTexture(
    const scene::SceneSkyBackgroundSettings& sky, std::stop_token stop) {
    // The factory looks textures up by a key made from the sky's settings, so settings with equal
    // keys ask for the same texture. A lookup that gives nothing turns into a null image.
    const auto texture = sky_.texture(canvas::WorkspaceSceneSkyTextureKey::make(sky), stop);
    return texture ? texture->value : nullptr;
}

std::optional<FinalEnvironmentContents> FinalCanvasBackdrop::environmentImage(
    const scene::SceneEnvironmentSettings& settings,
    const std::optional<FinalMediaLocation>& imageFile, std::stop_token stop) {
    std::optional<canvas::WorkspaceSceneProjectFile> file;
    if (imageFile) {
        // The canvas takes the root and the full path: a root of "/p" with "media/a.hdr" gives
        // "/p/media/a.hdr". Without an image file the resolver gets none.
        file = canvas::WorkspaceSceneProjectFile{imageFile->contentRoot,
                                                 imageFile->contentRoot / imageFile->relativePath};
    }
    // Only the canvas's content error is restated as the session's; other exceptions pass through
    // as they are. The message is copied into the new error, so it outlives the caught one.
    try {
        return equirectangular(environment_.image(settings, file, stop));
    } catch (const canvas::WorkspaceSceneEnvironmentContentError& error) {
        throw FinalEnvironmentContentError(error.what());
    }
}

std::optional<FinalEnvironmentContents> FinalCanvasBackdrop::reflectionProbeImage(
    const scene::SceneEnvironmentSettings& settings, std::stop_token stop) {
    try {
        return equirectangular(environment_.reflectionProbeImage(settings, stop));
    } catch (const canvas::WorkspaceSceneEnvironmentContentError& error) {
        throw FinalEnvironmentContentError(error.what());
    }
}

std::optional<engine::Color> FinalCanvasBackdrop::solidColorContents(
    const scene::SceneEnvironmentSettings& settings) {
    const auto contents = canvas::WorkspaceSceneEnvironmentInstaller::solidColorContents(settings);
    // The installer may describe another kind of source than a colour; that counts as none here,
    // so the colour field is read only when the source is a colour.
    if (!contents || contents->source != engine::EnvironmentSource::color) {
        return std::nullopt;
    }
    return contents->color;
}

void FinalCanvasBackdrop::synchronizeReflectionProbe(
    const scene::SceneEnvironmentSettings& settings, engine::Scene& scene) {
    canvas::WorkspaceSceneEnvironmentInstaller::synchronizeReflectionProbe(settings, scene);
}

void FinalCanvasBackdrop::synchronizeProbeEnvironment(const FinalEnvironmentContents& contents,
                                                      engine::Scene& scene) {
    // Stays at its default when the contents hold neither image nor colour, and is handed on even
    // then.
    engine::LightingEnvironment environment;
    // An image wins over a colour when both are set.
    if (contents.image) {
        environment = contents.isCubeMap
                          ? engine::LightingEnvironment::ofCubeMap(contents.image)
                          : engine::LightingEnvironment::ofEquirectangular(contents.image);
    } else if (contents.color) {
        environment = engine::LightingEnvironment::ofColor(*contents.color);
    }
    canvas::WorkspaceSceneEnvironmentInstaller::synchronizeProbeEnvironment(environment, scene);
}

}  // namespace mirel::render
