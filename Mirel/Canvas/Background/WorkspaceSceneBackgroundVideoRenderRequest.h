#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"
#include "Mirel/Canvas/Background/WorkspaceSceneSize.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::engine {
struct ImageData;
}

namespace mirel::canvas {

// Where a video frame shown as it is lies: the upright frame's place in the raster, the track's
// transform that turns the frame's stored pixels upright (quarter turns), and the colour it lies
// on when the raster's background would show beside it (bars).
struct WorkspaceSceneVideoFramePlacement {
    WorkspaceSceneMediaPlacement placement;
    WorkspaceSceneAffineTransform uprightTransform;
    std::optional<engine::Color> backing;

    friend bool operator==(const WorkspaceSceneVideoFramePlacement&,
                           const WorkspaceSceneVideoFramePlacement&) = default;
};

// One decoded video frame to compose into a background or screen raster. The frame is 8-bit
// sRGB (or any engine pixel format) in the track's stored orientation; `sourceTransform` is the
// track's preferred transform (origin at the top left), which turns it upright. With
// `placesDirectly`, an opaque frame that composing would only resample and lay on the background
// colour (the transform turning it by quarter turns) is shown as it is, placed by `placement`
// (set in the answer), instead of composed.
struct WorkspaceSceneBackgroundVideoRenderRequest {
    std::shared_ptr<const engine::ImageData> frame;
    bool frameOpaque = false;
    bool placesDirectly = false;
    std::optional<WorkspaceSceneVideoFramePlacement> placement;
    scene::SceneBackgroundMediaPresentation presentation;
    scene::SceneBackgroundColor backgroundColor;
    WorkspaceSceneSize rasterSize;
    WorkspaceSceneAffineTransform sourceTransform;
    std::optional<double> verticalScrollProgress;
    std::uint64_t generation = 0;
    std::uint64_t sequence = 0;
};

}  // namespace mirel::canvas
