#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::engine {
struct ImageData;
}

namespace mirel::canvas {

// One decoded video frame to compose into a background or screen raster. The frame is 8-bit
// sRGB (or any engine pixel format) in the track's stored orientation; `sourceTransform` is the
// track's preferred transform (origin at the top left), which turns it upright. With
// `placesDirectly`, an opaque upright frame that covers the raster is shown as it is, placed by
// `placement` (set in the answer), instead of composed.
struct WorkspaceSceneBackgroundVideoRenderRequest {
    std::shared_ptr<const engine::ImageData> frame;
    bool frameOpaque = false;
    bool placesDirectly = false;
    std::optional<WorkspaceSceneMediaPlacement> placement;
    scene::SceneBackgroundMediaPresentation presentation;
    scene::SceneBackgroundColor backgroundColor;
    WorkspaceSceneSize rasterSize;
    WorkspaceSceneAffineTransform sourceTransform;
    std::optional<double> verticalScrollProgress;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
};

}  // namespace mirel::canvas
