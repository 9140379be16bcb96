#pragma once

#include <map>
#include <string>
#include <vector>

#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Vector3.h"
#include "Mirel/Scene/Clips/Articulation/ValidatedBundledDeviceArticulation.h"

namespace mirel::engine {
class Node;
}

namespace mirel::canvas {

// The articulated parts (hinges, sliders) of one loaded device model and their rest poses. Built
// once when the model is loaded; `apply` moves every bound part to the given values, always
// starting from the rest pose, so the same values give the same pose and an empty map shows
// every part at its default. The state refers to nodes of the model it was built for and must
// not outlive that model; it is used from one thread, its owner's.
class DeviceArticulationState {
public:
    // Binds each definition to the first node, the asset node first and then its descendants
    // depth first, named exactly like the definition's node name; definitions without such a node
    // are skipped. Changes no node.
    DeviceArticulationState(
        engine::Node& assetNode,
        const std::vector<scene::ValidatedBundledDeviceArticulation>& definitions);

    // Articulation id to value. A missing or non-finite value shows the default; a rotation
    // outside its range is first wrapped by whole turns towards the default, then every value is
    // clamped into the range.
    void apply(const std::map<std::string, double>& values);

    std::size_t bindingCount() const { return bindings_.size(); }

private:
    struct Binding {
        engine::Node* node = nullptr;
        scene::ValidatedBundledDeviceArticulation definition;
        engine::Vector3 authoredPosition;
        engine::Quaternion authoredOrientation;
        engine::Vector3 normalizedAxis;
    };

    std::vector<Binding> bindings_;
};

}  // namespace mirel::canvas
