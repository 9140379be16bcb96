/*
 * Binds named nodes of a device model to articulation definitions and poses them from a map of
 * values. The constructor flattens the node tree, pairs each definition with a node and records
 * that node's current position and orientation as its rest pose. The apply method then writes each
 * bound node from that record plus an offset from the definition's default value, reading nothing
 * back from the node, so repeated calls do not add up.
 */
#include "Mirel/Canvas/Devices/DeviceArticulationState.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Engine/Node.h"

namespace mirel::canvas {

namespace {
constexpr double kFullTurn = 6.283185307179586;
}

DeviceArticulationState::DeviceArticulationState(
    engine::Node& assetNode,
    const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions) {
    std::vector<engine::Node*> nodes;
    assetNode.visit([&](engine::Node& node) {
        nodes.push_back(&node);
        return true;
    });
    for (const auto& definition : definitions) {
        const auto found = std::find_if(nodes.begin(), nodes.end(), [&](const engine::Node* node) {
            // A nameless node is never matched, even by a definition whose node name is empty.
            return !node->name.empty() && node->name == definition.nodeName;
        });
        if (found == nodes.end()) {
            continue;
        }
        const engine::Vector3 axis{static_cast<float>(definition.axisX),
                                   static_cast<float>(definition.axisY),
                                   static_cast<float>(definition.axisZ)};
        // Dividing by the length needs a non-zero axis. With a unit axis, the offset in apply is a
        // true distance or angle whatever length the definition gives.
        bindings_.push_back(
            {*found, definition, (*found)->position, (*found)->orientation, axis / axis.length()});
    }
}

void DeviceArticulationState::apply(const std::map<std::string, double>& values) {
    for (const auto& binding : bindings_) {
        const auto& definition = binding.definition;
        double value = definition.defaultValue;
        if (const auto entry = values.find(definition.id);
            entry != values.end() && std::isfinite(entry->second)) {
            value = entry->second;
            if (definition.kind == scene::DeviceArticulationKind::rotationRadians &&
                (value < definition.minimum || value > definition.maximum)) {
                // With default 0, range -1 to 1 and value 6.5, the quotient rounds to 1, so one
                // turn is taken off and about 0.217 remains. Clamping alone would have given 1.
                value -= std::round((value - definition.defaultValue) / kFullTurn) * kFullTurn;
            }
            value = std::min(definition.maximum, std::max(definition.minimum, value));
        }
        engine::Node& node = *binding.node;
        // Both parts go back to rest first, because the branches below each change only one of
        // them.
        node.position = binding.authoredPosition;
        node.orientation = binding.authoredOrientation;
        const auto delta = static_cast<float>(value - definition.defaultValue);
        if (definition.kind == scene::DeviceArticulationKind::translationMeters) {
            node.position = binding.authoredPosition + binding.normalizedAxis * delta;
        } else {
            // A unit quaternion carries the half angle: a quarter turn gives sine and cosine of
            // about 0.707 each.
            const float half = delta / 2;
            const engine::Vector3 v = binding.normalizedAxis * std::sin(half);
            node.orientation =
                binding.authoredOrientation * engine::Quaternion{v.x, v.y, v.z, std::cos(half)};
        }
    }
}

}  // namespace mirel::canvas
