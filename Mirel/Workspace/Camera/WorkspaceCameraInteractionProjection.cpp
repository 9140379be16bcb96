/*
 * Computes a new camera from the camera at the start of a drag and the pointer's offset, without
 * keeping any state. Each kind has its own scale from pixels to degrees or scene units, and input
 * that gives no usable scale returns the settings as they came.
 */
#include "Mirel/Workspace/Camera/WorkspaceCameraInteractionProjection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirel::workspace {

std::string_view toString(CanvasInteractionKind kind) {
    switch (kind) {
        case CanvasInteractionKind::orbit:
            return "orbit";
        case CanvasInteractionKind::pan:
            return "pan";
        case CanvasInteractionKind::dolly:
            return "dolly";
    }
    return "orbit";
}

// Compares with toString(), so both directions share one set of names. The match is exact: "Pan"
// gives no value.
std::optional<CanvasInteractionKind> canvasInteractionKindFromString(std::string_view text) {
    for (CanvasInteractionKind kind :
         {CanvasInteractionKind::orbit, CanvasInteractionKind::pan, CanvasInteractionKind::dolly}) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

namespace WorkspaceCameraInteractionProjection {

namespace {
constexpr double kPanHorizontalRate = 0.7;
// Snap distance in pixels of drag, the same on both axes.
constexpr double kSnapPoints = 6;
constexpr double kPositionLimit = 10000;
constexpr double kDollyRate = -0.002;
}  // namespace

// The offset is the total since the drag began, so pass the camera from that moment; passing the
// previous result would add the movement twice.
scene::SceneCameraSettings applying(CanvasInteractionKind kind, QSizeF translation,
                                    QSizeF viewportSize,
                                    const scene::SceneCameraSettings& settings) {
    scene::SceneCameraSettings result = settings;
    switch (kind) {
        case CanvasInteractionKind::orbit: {
            if (viewportSize.width() <= 1 || viewportSize.height() <= 1)
                return settings;
            // The longer side sets the scale for both axes: on a 1600 by 900 canvas, 800 pixels
            // either way turn the camera by 90 degrees.
            const double m = std::max(viewportSize.width(), viewportSize.height());
            result.rig.orbitRotationDegrees.y -= translation.width() / m * 180;
            result.rig.orbitRotationDegrees.x -= translation.height() / m * 180;
            return result;
        }
        case CanvasInteractionKind::pan: {
            if (viewportSize.height() <= 1)
                return settings;
            const auto& position = settings.rig.cameraLocalPosition;
            // Scene units per pixel at the camera's distance; pi / 360 halves the angle and
            // converts it to radians. With z 5, a 90 degree field of view and 1000 pixels of
            // height, s is 2 * 5 * 1 / 1000 = 0.01. The 0.01 floor keeps the scale above zero at z
            // 0.
            const double s = 2 * std::max(std::abs(position.z), 0.01) *
                             std::tan(settings.fieldOfViewDegrees * std::numbers::pi / 360) /
                             viewportSize.height();
            if (!std::isfinite(s) || !(s > 0))
                return settings;
            double x = std::clamp(position.x + translation.width() * s * -kPanHorizontalRate,
                                  -kPositionLimit, kPositionLimit);
            double y =
                std::clamp(position.y + translation.height() * s, -kPositionLimit, kPositionLimit);
            const auto& home =
                scene::SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition;
            // With s 0.01 the camera snaps to the default x within 0.042 and to the default y
            // within 0.06, each axis on its own.
            if (std::abs(x - home.x) <= s * kPanHorizontalRate * kSnapPoints)
                x = home.x;
            if (std::abs(y - home.y) <= s * kSnapPoints)
                y = home.y;
            result.rig.cameraLocalPosition.x = x;
            result.rig.cameraLocalPosition.y = y;
            return result;
        }
        case CanvasInteractionKind::dolly:
            if (translation.height() == 0)
                return settings;
            // Dragging 100 pixels down lowers z by 0.2; sideways movement has no effect.
            result.rig.cameraLocalPosition.z += translation.height() * kDollyRate;
            return result;
    }
    return result;
}

}  // namespace WorkspaceCameraInteractionProjection

}  // namespace mirel::workspace
