#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Canvas/Devices/BundledDeviceAssetLoadFailure.h"
#include "Mirel/Catalog/Common/SharedTask.h"

namespace mirel::engine {
class Node;
}

namespace mirel::catalog {
struct ValidatedBundledDeviceModelDescriptor;
}

namespace mirel::canvas {

// The process-wide cache of device prototypes. Each model is read once per device identifier and
// standardised model path, on a thread of its own shared by every caller that asks meanwhile;
// callers get independent instances whose geometry objects and materials are their own while the
// vertex data stays shared. A failure that belongs to the file is remembered for the life of the
// process; one that a retry may cure (the file could not be read) is not, so the next request
// reads the file again. A prototype loaded for drawn-only callers alone is not kept either.
// Calls are serialised by one mutex, never held while a model loads.
class BundledDeviceSceneCache {
public:
    using PrototypeMaker = std::function<std::unique_ptr<engine::Node>(
        const catalog::ValidatedBundledDeviceModelDescriptor&)>;

    static BundledDeviceSceneCache& shared();

    // A cache that builds prototypes with `maker` (the device scene factory by default).
    explicit BundledDeviceSceneCache(PrototypeMaker maker = {});

    // How a caller uses its instances.
    enum class InstanceUse {
        // Drawn and read on the CPU (the live canvas: hit tests): the prototype stays cached.
        drawnAndRead,
        // Drawn by one renderer alone and never read back (an offline export): the instance's
        // geometries let go of their vertex data once uploaded, its material pictures (its own
        // images sharing the prototype's pixels) of their pixels, and the cache keeps no
        // prototype on such a caller's account, so the data lives only until the instances have
        // it on the GPU. A prototype another caller keeps is still shared.
        drawnOnly,
    };

    // A new independent instance of the device's prototype. Throws BundledDeviceAssetLoadFailure
    // or support::OperationCancelled; a cancelled caller leaves the load running for others.
    std::unique_ptr<engine::Node> instance(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop,
        InstanceUse use = InstanceUse::drawnAndRead);
    // Loads the device's prototype (once per process, as for an instance) without making an
    // instance: the proof that the model is usable. Throws as instance() does.
    void load(const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
              std::stop_token stop);

private:
    struct Key {
        std::string deviceID;
        std::string modelPath;
        auto operator<=>(const Key&) const = default;
    };
    struct Result {
        std::shared_ptr<const engine::Node> prototype;
        std::optional<BundledDeviceAssetLoadFailure> failure;
    };

    std::shared_ptr<const engine::Node> prototype(
        const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop,
        bool keep);

    PrototypeMaker maker_;
    std::mutex mutex_;
    std::map<Key, Result> cachedResults_;
    std::map<Key, std::shared_ptr<catalog::SharedTask<Result>>> loadingTasks_;
};

}  // namespace mirel::canvas
