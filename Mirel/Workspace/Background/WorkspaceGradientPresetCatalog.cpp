/*
 * Builds the list of preset definitions and renders their thumbnails on demand. The constructor
 * asks the listing for the presets, looks each ID up among the built-in definitions and throws
 * rather than keep a partial list. The thumbnail cache guards its map and counter with one mutex,
 * and an image enters the map only after a complete, valid render.
 */
#include "Mirel/Workspace/Background/WorkspaceGradientPresetCatalog.h"

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundGradientRenderer.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

namespace {

scene::ProjectOperationFailure unresolvedCatalogFailure() {
    return scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::resourceIntegrityFailed,
        "The gradient preset catalog could not be resolved.", /*retryable=*/false,
        /*projectUnchanged=*/true, std::nullopt, "Reinstall Mirel or update the application.");
}

}  // namespace

WorkspaceGradientPresetCatalog::WorkspaceGradientPresetCatalog(
    const scene::ListGradientPresetsUseCase& listPresets)
    : thumbnails_(std::make_shared<WorkspaceGradientPresetThumbnailCache>()) {
    scene::ListGradientPresetsRequest request;
    request.limit = static_cast<std::int64_t>(kPresetCount);
    const scene::ListGradientPresetsResult result = listPresets.execute(request);
    const auto& byID = scene::SceneGradientPresetCatalog::definitionsByID();
    for (const auto& summary : result.presets) {
        const auto found = byID.find(summary.id);
        if (found != byID.end())
            definitions_.push_back(found->second);
    }
    // Both counts are needed: 180 listed presets of which one has no definition leave 179 here,
    // which the first test alone would accept.
    if (result.presets.size() != kPresetCount || definitions_.size() != kPresetCount)
        throw unresolvedCatalogFailure();
}

std::optional<QImage> WorkspaceGradientPresetThumbnailCache::image(
    const scene::SceneGradientPresetID& id, std::stop_token stop) {
    std::lock_guard lock(mutex_);
    if (const auto found = images_.find(id); found != images_.end())
        return found->second;
    // The stop test follows the lookup, so a stopped request still gets a thumbnail that is
    // already cached.
    if (stop.stop_requested())
        return std::nullopt;
    scene::SceneBackgroundSettings settings = scene::SceneBackgroundSettings::workspaceDefault();
    settings.mode = scene::SceneBackgroundMode::gradientPreset;
    settings.gradientPreset.presetID = id;
    // The cache key is the ID alone, so noise is fixed off and one image serves both states of the
    // noise switch.
    settings.gradientPreset.noiseEnabled = false;
    const std::optional<engine::ImageData> raster =
        canvas::WorkspaceSceneBackgroundGradientRenderer::image(settings, {kWidth, kHeight}, stop);
    if (!raster || raster->width <= 0 || raster->height <= 0 || !raster->isValid())
        return std::nullopt;
    if (stop.stop_requested())
        return std::nullopt;
    QImage image(raster->bytes.data(), raster->width, raster->height, raster->width * 4,
                 QImage::Format_RGBA8888);
    // The QImage above only wraps the raster's bytes, which are freed when this function returns;
    // the deep copy gives the cached image its own.
    QImage owned = image.copy();
    images_.emplace(id, owned);
    ++renderCount_;
    return owned;
}

std::optional<QImage> WorkspaceGradientPresetThumbnailCache::cachedImage(
    const scene::SceneGradientPresetID& id) const {
    std::lock_guard lock(mutex_);
    if (const auto found = images_.find(id); found != images_.end())
        return found->second;
    return std::nullopt;
}

std::size_t WorkspaceGradientPresetThumbnailCache::renderCount() const {
    std::lock_guard lock(mutex_);
    return renderCount_;
}

}  // namespace mirel::workspace
