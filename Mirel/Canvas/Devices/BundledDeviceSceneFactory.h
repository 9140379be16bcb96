#pragma once

#include <memory>
#include <stop_token>

namespace mirel::engine {
class Node;
}

namespace mirel::catalog {
struct ValidatedBundledDeviceModelDescriptor;
}

namespace mirel::canvas {

// Reads one built-in device model (a glTF binary), checks it against the device's descriptor and
// builds the prototype every instance of the device is cloned from: a container node named with
// the device identifier whose only child is a copy of the model's asset root. Every node of the
// prototype has category mask 1, the authored shadows ("Shadows" and everything below) mask 2
// with the descriptor's intrinsic shadow opacity.
class BundledDeviceSceneFactory {
public:
    // Category masks of device nodes and of their authored shadow subtrees.
    static constexpr unsigned kDeviceCategory = 1;
    static constexpr unsigned kShadowCategory = 2;

    // Slow: reads and parses the file. Throws BundledDeviceAssetLoadFailure (retryable when the
    // file could not be read for a reason a retry may cure) or support::OperationCancelled.
    static std::unique_ptr<engine::Node> makePrototype(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
        std::stop_token stop = {});

    // The checks and the prototype for a model already read: `sceneRoot` is the unnamed root
    // whose children are the roots of the model's scene. Throws BundledDeviceAssetLoadFailure.
    static std::unique_ptr<engine::Node> makePrototype(
        const engine::Node& sceneRoot,
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor);
};

}  // namespace mirel::canvas
