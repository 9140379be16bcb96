#pragma once

#include <optional>
#include <variant>
#include <vector>

#include "Mirel/Scene/Background/SceneGradientPresetDefinition.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"

namespace mirel::scene {
struct SceneBackgroundSettings;
}

namespace mirel::canvas {

// The parts of a gradient, named inside `WorkspaceSceneBackgroundGradient` below.
struct WorkspaceSceneBackgroundGradientColor {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;

    friend bool operator==(const WorkspaceSceneBackgroundGradientColor&,
                           const WorkspaceSceneBackgroundGradientColor&) = default;

    // Simple alpha compositing with the separable blend functions of W3C Compositing and
    // Blending Level 1; colours are clamped to 0...1 where the formulas need it.
    static WorkspaceSceneBackgroundGradientColor compositing(
        const WorkspaceSceneBackgroundGradientColor& source,
        const WorkspaceSceneBackgroundGradientColor& over,
        scene::SceneGradientPresetBlendMode blendMode);
};

struct WorkspaceSceneBackgroundGradientPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const WorkspaceSceneBackgroundGradientPoint&,
                           const WorkspaceSceneBackgroundGradientPoint&) = default;
};

struct WorkspaceSceneBackgroundGradientStop {
    float location = 0;
    WorkspaceSceneBackgroundGradientColor color;
    friend bool operator==(const WorkspaceSceneBackgroundGradientStop&,
                           const WorkspaceSceneBackgroundGradientStop&) = default;
};

// Axial runs along start -> end; radial is a circle (in pixels) centred on start whose radius is
// the pixel distance to end.
struct WorkspaceSceneBackgroundGradientAxial {
    WorkspaceSceneBackgroundGradientPoint start;
    WorkspaceSceneBackgroundGradientPoint end;
    friend bool operator==(const WorkspaceSceneBackgroundGradientAxial&,
                           const WorkspaceSceneBackgroundGradientAxial&) = default;
};
struct WorkspaceSceneBackgroundGradientRadial {
    WorkspaceSceneBackgroundGradientPoint start;
    WorkspaceSceneBackgroundGradientPoint end;
    friend bool operator==(const WorkspaceSceneBackgroundGradientRadial&,
                           const WorkspaceSceneBackgroundGradientRadial&) = default;
};

struct WorkspaceSceneBackgroundGradientLayer {
    std::variant<WorkspaceSceneBackgroundGradientAxial, WorkspaceSceneBackgroundGradientRadial>
        kind;
    std::vector<WorkspaceSceneBackgroundGradientStop> stops;  // in the given order, never sorted
    WorkspaceSceneBackgroundGradientColor backgroundColor;
    scene::SceneBackgroundGradientEasing easing = scene::SceneBackgroundGradientEasing::linear;
    scene::SceneGradientPresetBlendMode blendMode = scene::SceneGradientPresetBlendMode::normal;
    friend bool operator==(const WorkspaceSceneBackgroundGradientLayer&,
                           const WorkspaceSceneBackgroundGradientLayer&) = default;
};

// A gradient background as layers of colour stops, evaluated per pixel in single precision on
// sRGB-encoded, straight-alpha colours. Unit coordinates run from the left (x 0) to the right
// (x 1) and from the bottom (y 0) to the top (y 1) of the raster.
struct WorkspaceSceneBackgroundGradient {
    using Color = WorkspaceSceneBackgroundGradientColor;
    using Point = WorkspaceSceneBackgroundGradientPoint;
    using Stop = WorkspaceSceneBackgroundGradientStop;
    using Axial = WorkspaceSceneBackgroundGradientAxial;
    using Radial = WorkspaceSceneBackgroundGradientRadial;
    using Kind = std::variant<Axial, Radial>;
    using Layer = WorkspaceSceneBackgroundGradientLayer;

    Color backgroundColor;
    std::vector<Layer> layers;
    // The image is an equirectangular environment panorama (rendered 2:1, never with noise).
    bool isThreeDimensional = false;
    bool noiseEnabled = false;

    friend bool operator==(const WorkspaceSceneBackgroundGradient&,
                           const WorkspaceSceneBackgroundGradient&) = default;

    // The gradient of a linear, radial or gradient preset background; nothing for other modes.
    // An unknown preset gives a plain gradient of the settings' colour without noise.
    static std::optional<WorkspaceSceneBackgroundGradient> make(
        const scene::SceneBackgroundSettings& settings);

    // The colour of the pixel whose centre is `pixelCentre` (unit coordinates) in a raster of
    // `rasterSize` pixels (width in x, height in y). Straight alpha.
    Color color(Point pixelCentre, Point rasterSize) const;
};

}  // namespace mirel::canvas
