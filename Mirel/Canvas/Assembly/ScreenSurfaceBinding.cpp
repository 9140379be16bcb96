/*
 * Swaps the base colour of a surface's screen materials for an installed image and puts the
 * captured one back on request. The constructor takes one snapshot per non-null material, and
 * install and restore both walk those snapshots. All the materials point at one engine image, so a
 * later install replaces its pixels.
 */
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"

#include <utility>

#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Matrix4.h"

namespace mirel::canvas {

ScreenSurfaceBinding::ScreenSurfaceBinding(catalog::ValidatedBundledDeviceScreenSurface surface,
                                           std::vector<std::shared_ptr<engine::Material>> materials)
    : surface_(std::move(surface)) {
    for (auto& material : materials) {
        if (material) {
            // A screen shows the user's picture as its own light, outside the camera's HDR
            // exposure and tone curve.
            material->isDisplay = true;
            // Copied before any install can change the slot. isDisplay is not part of the snapshot
            // and stays true after restore.
            const engine::MaterialProperty captured = material->baseColor;
            snapshots_.push_back({std::move(material), captured});
        }
    }
}

ScreenSurfaceBinding::~ScreenSurfaceBinding() = default;

void ScreenSurfaceBinding::install(engine::ImageData image) {
    if (snapshots_.empty()) {
        return;
    }
    install(std::make_shared<const engine::ImageData>(std::move(image)));
}

void ScreenSurfaceBinding::install(std::shared_ptr<const engine::ImageData> image,
                                   const engine::Matrix4& contentsTransform,
                                   std::optional<engine::Color> backing) {
    if (snapshots_.empty()) {
        return;
    }
    if (!image_) {
        image_ = std::make_shared<engine::Image>();
    }
    // Replaced before the loop, so malformed pixels throw while the materials still show what they
    // had.
    image_->replace(std::move(image));
    for (const auto& snapshot : snapshots_) {
        auto& property = snapshot.material->baseColor;
        property.image = image_;
        property.color.reset();
        property.number.reset();
        property.contentsTransform = contentsTransform;
        property.backing = backing;
        property.wrapS = engine::WrapMode::clamp;
        property.wrapT = engine::WrapMode::clamp;
        property.minificationFilter = engine::FilterMode::linear;
        property.magnificationFilter = engine::FilterMode::linear;
        property.mipFilter = engine::FilterMode::linear;
    }
}

// Leaves image_ in place, so the next install reuses the same image object.
void ScreenSurfaceBinding::restore() {
    for (const auto& snapshot : snapshots_) {
        snapshot.material->baseColor = snapshot.baseColor;
    }
}

}  // namespace mirel::canvas
