#pragma once

#include <QPointF>
#include <QSizeF>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

namespace mirel::workspace {

// The texts and the drawn curve of each camera easing preset, and of the custom curve (a clip
// whose timing follows no preset, shown with the "scribble.variable" symbol).
namespace WorkspaceCameraEasingPresets {

// The preset's name ("workspace.camera.easingPreset.inOutBack"); the custom name without one.
std::string displayNameKey(std::optional<scene::SceneCameraAnimationEasingPreset> preset);
// What its kind or direction does; the custom description without one.
std::string descriptionKey(std::optional<scene::SceneCameraAnimationEasingPreset> preset);
// What its curve family does (sine, quad, … back); none for the six basic presets and custom.
std::optional<std::string> familyDescriptionKey(
    std::optional<scene::SceneCameraAnimationEasingPreset> preset);

// The progress the preset's curve reaches at time fraction t (jump: 0 at 0, 1 after; linear: t;
// the others their cubic Bézier).
double progress(scene::SceneCameraAnimationEasingPreset preset, double t);
// The icon's polyline in a `size` box: 25 samples, progress −0.2 … 1.2 mapped onto the height
// (clamped) so that the overshoot of the Back presets stays visible.
std::vector<QPointF> iconPoints(scene::SceneCameraAnimationEasingPreset preset, QSizeF size);

inline constexpr const char* kCustomSymbol = "scribble.variable";

}  // namespace WorkspaceCameraEasingPresets

}  // namespace mirel::workspace
