#pragma once

#include <QSizeF>
#include <optional>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::workspace {

// The three ways of moving the camera directly on the canvas: turning it about its pivot by
// dragging the canvas, sliding it with the move control, and moving it along its axis with the
// depth control. Stored as "orbit", "pan", "dolly".
enum class CanvasInteractionKind { orbit, pan, dolly };

std::string_view toString(CanvasInteractionKind kind);
std::optional<CanvasInteractionKind> canvasInteractionKindFromString(std::string_view text);

// How a drag turns into camera settings. `translation` is the pointer's total offset since the
// drag began, in canvas pixels (width to the right, height downwards); `viewportSize` is the
// canvas size in pixels. Only the fields of the kind change; a degenerate viewport or scale
// returns the settings unchanged.
namespace WorkspaceCameraInteractionProjection {
scene::SceneCameraSettings applying(CanvasInteractionKind kind, QSizeF translation,
                                    QSizeF viewportSize,
                                    const scene::SceneCameraSettings& settings);
}

}  // namespace mirel::workspace
