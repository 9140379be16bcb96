#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "Mirel/Catalog/Common/SharedTask.h"
#include "Mirel/Catalog/Devices/Index/DeviceModelLoading.h"

namespace mirel::catalog {

// Loads each device model (a glTF binary) once per process with the 3D engine's loader, as the
// renderers will, and checks that it carries what the catalog promises: a material for every
// screen surface, a node for every articulation and the "Screen" and "Glass" nodes. Outcomes
// stay, failures included.
class GLTFDeviceModelLoader final : public DeviceModelLoading {
public:
    static GLTFDeviceModelLoader& shared();

    // Throws BundledDeviceCatalogFailures::integrity() for a model that does not load or lacks
    // a promised material or node.
    void loadModel(const ValidatedBundledDeviceModelDescriptor& model,
                   std::stop_token stop) override;

    // The check itself, without the cache: the failure text when the model is unusable.
    static std::optional<std::string> problemWith(
        const ValidatedBundledDeviceModelDescriptor& model);

private:
    std::mutex mutex_;
    // By model path: an empty string means loaded, otherwise the problem found.
    std::map<std::filesystem::path, std::shared_ptr<SharedTask<std::string>>> loads_;
};

}  // namespace mirel::catalog
