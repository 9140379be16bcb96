#pragma once

#include <optional>

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::engine {
class Node;
struct CameraEffects;
}  // namespace mirel::engine

namespace mirel::canvas {

// Turns the authored camera into the pose of the camera node and the settings of its camera,
// the same way for the live canvas and for offline rendering. Positions and the focus distance
// are multiplied by the document unit scale (scene units per document unit); the clipping planes
// and angles are not.
namespace CameraConfigurator {

// Does nothing at all when the node carries no camera.
void configure(const scene::SceneCameraSettings& settings,
               const std::optional<scene::SceneCameraOrientation>& orientationOverride,
               float documentUnitScale, engine::Node& cameraNode);

// Writes every lens effect whatever its enabled flag says: depth of field, motion blur (0 when
// off), HDR with exposure adaptation (fixed speeds and exposure bounds) and colour fringe.
void applyLensEffects(const scene::SceneCameraSettings::LensEffects& lensEffects,
                      float documentUnitScale, engine::CameraEffects& effects);

}  // namespace CameraConfigurator

}  // namespace mirel::canvas
