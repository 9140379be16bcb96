#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformTimelineEvaluator.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

namespace mirel::engine {
class Node;
}

namespace mirel::canvas {

// Places device nodes and paints a device's colour variant into its model.
namespace DeviceNodeConfigurator {

// Position (times the document unit scale), rotation (as stored, not normalised) and scale (not
// multiplied), all in single precision. Extension fields are ignored.
void applyTransform(const scene::SceneDeviceTransform& transform, float documentUnitScale,
                    engine::Node& node);

// Each evaluation's transform onto the node of its target instance, in list order (a later
// evaluation of the same instance wins); evaluations without a node are skipped.
void applyEvaluations(const std::vector<scene::SceneDeviceTransformEvaluation>& evaluations,
                      float documentUnitScale,
                      const std::map<std::string, engine::Node*>& nodesByInstanceID);

// With a colour, sets it (sRGB) at full intensity as the base colour of every material whose
// name contains "_colorable" in any letter case, on every node of the device outside the
// protected screen, glass and shadow subtrees. Materials are changed in place.
void applyColor(const std::optional<catalog::ValidatedBundledDeviceColor>& color,
                engine::Node& node);

}  // namespace DeviceNodeConfigurator

}  // namespace mirel::canvas
