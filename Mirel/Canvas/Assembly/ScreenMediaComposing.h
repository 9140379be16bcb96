#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Assembly/DeviceScreenRasterizer.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas {

// Composes a decoded picture into a raster of a given size as a media presentation asks (fit,
// fill or stretch, scale, blur, saturation, vertical scroll) over a background colour. The
// background media renderer implements it; device screens compose their media through it.
class ScreenMediaComposing {
public:
    virtual ~ScreenMediaComposing() = default;

    // Nothing when the picture cannot be composed or `stop` has fired.
    virtual std::optional<engine::ImageData> compose(
        const engine::ImageData& source,
        const scene::SceneBackgroundMediaPresentation& presentation,
        const scene::SceneBackgroundColor& backgroundColor, ScreenRasterSize rasterSize,
        std::optional<double> verticalScrollProgress, std::stop_token stop) = 0;
};

}  // namespace mirel::canvas
