#include "Mirel/Canvas/Devices/BundledDeviceSceneCache.h"

#include <filesystem>
#include <new>
#include <unordered_map>
#include <utility>

#include "Mirel/Canvas/Devices/BundledDeviceSceneFactory.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::canvas {

BundledDeviceSceneCache& BundledDeviceSceneCache::shared() {
    static BundledDeviceSceneCache cache;
    return cache;
}

BundledDeviceSceneCache::BundledDeviceSceneCache(PrototypeMaker maker) : maker_(std::move(maker)) {
    if (!maker_) {
        maker_ = [](const catalog::ValidatedBundledDeviceModelDescriptor& descriptor) {
            return BundledDeviceSceneFactory::makePrototype(descriptor);
        };
    }
}

namespace {

using OwnImages = std::unordered_map<const engine::Image*, std::shared_ptr<engine::Image>>;

// The instance's own image of a prototype's picture, sharing its pixels, so that it lets them go
// once uploaded without emptying the picture other instances show. One per picture.
std::shared_ptr<engine::Image> ownReleasingImage(const std::shared_ptr<engine::Image>& shared,
                                                 OwnImages& own) {
    auto& slot = own[shared.get()];
    if (!slot) {
        slot = shared->sharingPixels();
        if (slot) {
            slot->setReleasesPixelsOnceUploaded(true);
        } else {
            slot = shared;
        }
    }
    return slot;
}

// Lets every mesh and material picture of the tree go from the CPU once it is on the GPU.
void releaseDeviceDataOnceUploaded(engine::Node& node, OwnImages& own) {
    if (node.geometry) {
        node.geometry->setReleasesMeshOnceUploaded(true);
        for (const auto& material : node.geometry->materials) {
            if (!material) {
                continue;
            }
            for (engine::MaterialProperty* property :
                 {&material->baseColor, &material->metalness, &material->roughness,
                  &material->ambientOcclusion, &material->normal, &material->emission}) {
                if (property->image) {
                    property->image = ownReleasingImage(property->image, own);
                }
            }
        }
    }
    for (const auto& child : node.children()) {
        releaseDeviceDataOnceUploaded(*child, own);
    }
}

}  // namespace

std::unique_ptr<engine::Node> BundledDeviceSceneCache::instance(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop,
    InstanceUse use) {
    const auto source = prototype(descriptor, stop, use == InstanceUse::drawnAndRead);
    support::throwIfCancelled(stop);
    std::unique_ptr<engine::Node> result;
    {
        std::lock_guard lock(mutex_);
        // Geometry objects and materials become the instance's own; vertex data stays shared.
        result = source->clone({.copyGeometries = true, .copyMaterials = true});
    }
    if (use == InstanceUse::drawnOnly) {
        OwnImages own;
        releaseDeviceDataOnceUploaded(*result, own);
    }
    return result;
}

void BundledDeviceSceneCache::load(const catalog::ValidatedBundledDeviceModelDescriptor& descriptor,
                                   std::stop_token stop) {
    prototype(descriptor, std::move(stop), true);
}

std::shared_ptr<const engine::Node> BundledDeviceSceneCache::prototype(
    const catalog::ValidatedBundledDeviceModelDescriptor& descriptor, std::stop_token stop,
    bool keep) {
    support::throwIfCancelled(stop);
    const Key key{descriptor.deviceID,
                  std::filesystem::absolute(descriptor.modelURL).lexically_normal().string()};
    std::shared_ptr<catalog::SharedTask<Result>> task;
    {
        std::lock_guard lock(mutex_);
        if (const auto cached = cachedResults_.find(key); cached != cachedResults_.end()) {
            if (cached->second.failure) {
                throw *cached->second.failure;
            }
            return cached->second.prototype;
        }
        auto& slot = loadingTasks_[key];
        if (!slot) {
            slot = catalog::SharedTask<Result>::start([maker = maker_, descriptor] {
                Result result;
                try {
                    result.prototype = maker(descriptor);
                } catch (const BundledDeviceAssetLoadFailure& failure) {
                    result.failure = failure;
                } catch (const std::bad_alloc&) {
                    result.failure = BundledDeviceAssetLoadFailure(
                        BundledDeviceAssetLoadFailure::Kind::sceneUnreadable, true);
                } catch (...) {
                    result.failure = BundledDeviceAssetLoadFailure(
                        BundledDeviceAssetLoadFailure::Kind::sceneUnreadable);
                }
                return result;
            });
        }
        task = slot;
    }
    // A cancelled caller stops waiting here; the task goes on and stays registered, so the next
    // request for the key takes its result.
    Result result = catalog::CancellationAwareSharedTaskWaiter<Result>::value(*task, stop);
    {
        std::lock_guard lock(mutex_);
        // A drawn-only caller keeps no prototype: its instances let go of the vertex data.
        const bool cached = result.failure ? !result.failure->isRetryable() : keep;
        if (cached) {
            cachedResults_.emplace(key, result);
        }
        // Only the task this caller waited for is taken off: a retry may already run.
        if (const auto loading = loadingTasks_.find(key);
            loading != loadingTasks_.end() && loading->second == task) {
            loadingTasks_.erase(loading);
        }
    }
    support::throwIfCancelled(stop);
    if (result.failure) {
        throw *result.failure;
    }
    return result.prototype;
}

}  // namespace mirel::canvas
