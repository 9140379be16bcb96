#pragma once

#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderKey.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::engine {
class Node;
}

namespace mirel::catalog {
class BundledDeviceModelResolver;
}

namespace mirel::canvas {

// A loaded device model for a render key: a node of the caller's own, the requested colour
// (present exactly when the key names one) and the model's catalog description.
struct WorkspaceResolvedDeviceRenderAsset {
    std::unique_ptr<engine::Node> node;
    std::optional<catalog::ValidatedBundledDeviceColor> color;
    catalog::ValidatedBundledDeviceModelDescriptor descriptor;
};

// Loads the model of a render key. Blocking; the canvas calls it off the main thread. Throws
// on any failure (unknown device, an identity the model does not offer, a model that does not
// load) and support::OperationCancelled when stopped.
class WorkspaceDeviceRenderAssetLoading {
public:
    virtual ~WorkspaceDeviceRenderAssetLoading() = default;
    virtual WorkspaceResolvedDeviceRenderAsset load(const WorkspaceDeviceRenderKey& key,
                                                    std::stop_token stop) = 0;
};

// Thrown when a key names a variant, model asset or colour the device's model does not offer.
class BundledDeviceRenderIdentityFailure : public std::exception {
public:
    const char* what() const noexcept override { return "unsupported_identity"; }
};

// The catalog's model resolver and the shared device scene cache.
class WorkspaceDeviceRenderAssetResolver final : public WorkspaceDeviceRenderAssetLoading {
public:
    explicit WorkspaceDeviceRenderAssetResolver(
        const catalog::BundledDeviceModelResolver& resolver);
    WorkspaceResolvedDeviceRenderAsset load(const WorkspaceDeviceRenderKey& key,
                                            std::stop_token stop) override;
    // The identity checks alone: the colour the key names, or a thrown
    // BundledDeviceRenderIdentityFailure.
    static std::optional<catalog::ValidatedBundledDeviceColor> checkIdentity(
        const WorkspaceDeviceRenderKey& key,
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor);

private:
    const catalog::BundledDeviceModelResolver& resolver_;
};

}  // namespace mirel::canvas
