#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Engine/MaterialProperty.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceScreenSurface.h"

namespace mirel::engine {
class Image;
struct ImageData;
struct Material;
}  // namespace mirel::engine

namespace mirel::canvas {

// The screen materials of one surface of a loaded device model, with their base colour slot as
// the model came, so that an installed image can always be taken back out. Installed images go
// into one image object per binding whose pixels are replaced, so a video screen keeps one
// texture.
class ScreenSurfaceBinding {
public:
    ScreenSurfaceBinding(catalog::ValidatedBundledDeviceScreenSurface surface,
                         std::vector<std::shared_ptr<engine::Material>> materials);
    ~ScreenSurfaceBinding();
    ScreenSurfaceBinding(const ScreenSurfaceBinding&) = delete;
    ScreenSurfaceBinding& operator=(const ScreenSurfaceBinding&) = delete;

    const catalog::ValidatedBundledDeviceScreenSurface& surface() const { return surface_; }
    // True when the model has at least one material for the surface; fixed at creation.
    bool isBound() const { return !snapshots_.empty(); }
    std::size_t materialCount() const { return snapshots_.size(); }

    // Shows the image on every screen material: identity contents transform, clamped wrapping,
    // linear filtering. Nothing happens without materials. Throws EngineFailure "invalid_image"
    // for malformed pixels, changing nothing.
    void install(engine::ImageData image);
    // The same with pixels shared with their producer (a video frame), not copied, sampled
    // through `contentsTransform` (texture coordinates of the surface to the image's); with a
    // `backing`, the image is laid on that colour and the surface shows the colour beyond the
    // image's edges (MaterialProperty::backing).
    void install(std::shared_ptr<const engine::ImageData> image,
                 const engine::Matrix4& contentsTransform = engine::Matrix4(),
                 std::optional<engine::Color> backing = std::nullopt);
    // Puts back what each material showed when the binding was made.
    void restore();

    // The image object installed images go into; null before the first install.
    const std::shared_ptr<engine::Image>& installedImage() const { return image_; }

private:
    struct Snapshot {
        std::shared_ptr<engine::Material> material;
        engine::MaterialProperty baseColor;
    };

    catalog::ValidatedBundledDeviceScreenSurface surface_;
    std::vector<Snapshot> snapshots_;
    std::shared_ptr<engine::Image> image_;
};

}  // namespace mirel::canvas
