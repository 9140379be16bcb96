/*
 * Resolves a device id to a validated descriptor, preferring an installed copy to the shipped
 * catalog. The shipped path has two stages, each run as a shared task: the routing index, then the
 * one device folder its entry names. Tasks are started and outcomes stored under mutex_, but
 * callers wait outside it, so a slow load does not block other requests. Those outcomes are kept,
 * failures included, while an installed copy is checked against its files on every request.
 */
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"

#include <cstdlib>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceManifest.h"
#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Support/PerformanceTrace.h"

namespace mirel::catalog {
namespace {

// The files whose change invalidates a remembered installed copy.
std::vector<std::optional<support::SafeFileStatus>> fileIdentities(
    const std::filesystem::path& directory) {
    // Compared as a whole, by position and length, so a preview that appears or goes away counts
    // as a change too.
    std::vector<std::optional<support::SafeFileStatus>> identities;
    const auto manifestFile = directory / "DeviceManifest.json";
    identities.push_back(support::statFileSafely(manifestFile, directory));
    identities.push_back(support::statFileSafely(directory / "license.json", directory));
    try {
        const auto manifest = BundledDeviceManifest::fromJSON(CatalogFileReader::readJSON(
            directory, "DeviceManifest.json", BundledDeviceCatalogScanner::kManifestLimit));
        identities.push_back(support::statFileSafely(
            CatalogFileReader::directChild(directory, manifest.modelResource.uri), directory));
        if (manifest.previewURI) {
            identities.push_back(support::statFileSafely(
                CatalogFileReader::directChild(directory, *manifest.previewURI), directory));
        }
    } catch (const std::exception&) {
        // Whatever cannot be read ends the list with an empty entry, so a broken manifest still
        // gives a comparable list.
        identities.push_back(std::nullopt);
    }
    return identities;
}

}  // namespace

BundledDeviceCatalogFastIndex::BundledDeviceCatalogFastIndex(
    std::optional<std::filesystem::path> root,
    std::shared_ptr<const InstalledResourceLocating> installed)
    : root_(std::move(root)), installed_(std::move(installed)) {}

BundledDeviceCatalogFastIndex& BundledDeviceCatalogFastIndex::shared() {
    static BundledDeviceCatalogFastIndex index(BundledCatalogLocation::deviceAssetsRoot(), nullptr);
    return index;
}

void BundledDeviceCatalogFastIndex::setInstalledResources(
    std::shared_ptr<const InstalledResourceLocating> installed) {
    std::lock_guard lock(mutex_);
    installed_ = std::move(installed);
    // These copies came from the previous locator. A call already under way may still add one
    // afterwards; the directory and file comparison then decides whether it is used.
    installedCopies_.clear();
}

std::optional<ValidatedBundledDeviceDescriptor> BundledDeviceCatalogFastIndex::installedDescriptor(
    const std::string& deviceID, const InstalledResourcePayload& payload, std::stop_token stop) {
    try {
        // Read before validation, so that a change made during it shows in the second reading
        // below.
        auto identities = fileIdentities(payload.directory);
        {
            std::lock_guard lock(mutex_);
            const auto found = installedCopies_.find(deviceID);
            if (found != installedCopies_.end() && found->second.directory == payload.directory &&
                found->second.fileIdentities == identities) {
                return *found->second.descriptor;
            }
        }
        auto descriptor = std::make_shared<const ValidatedBundledDeviceDescriptor>(
            BundledDeviceCatalogScanner::validatedInstalledDescriptor(deviceID, payload.directory,
                                                                      stop));
        // Remember the copy only when its files did not change while they were validated.
        if (fileIdentities(payload.directory) == identities) {
            std::lock_guard lock(mutex_);
            installedCopies_[deviceID] = {payload.directory, std::move(identities), descriptor};
        }
        return *descriptor;
    } catch (const support::OperationCancelled&) {
        // Cancellation must pass unchanged; the handler below would report it as an integrity
        // failure.
        throw;
    } catch (...) {
        throw BundledDeviceCatalogFailures::integrity();
    }
}

std::shared_ptr<const BundledDeviceRoutingIndex> BundledDeviceCatalogFastIndex::routingIndex(
    std::stop_token stop) {
    // This reference keeps the task alive after another waiter resets routingTask_, and keeps its
    // joining destructor from running under mutex_.
    std::shared_ptr<SharedTask<RoutingOutcome>> task;
    {
        std::lock_guard lock(mutex_);
        if (cachedRoutingResult_)
            return cachedRoutingResult_->valueOrThrow();
        if (!routingTask_) {
            routingTask_ = SharedTask<RoutingOutcome>::start([root = root_]() -> RoutingOutcome {
                // SharedTask calls this directly on a std::thread, where an escaping exception
                // would end the process, so failures are turned into an outcome.
                try {
                    if (!root)
                        return {BundledDeviceCatalogFailures::integrity()};
                    const support::PerformanceTraceSpan traced("catalog.index");
                    return {std::make_shared<const BundledDeviceRoutingIndex>(
                        BundledDeviceCatalogRoutingIndexLoader::load(*root))};
                } catch (...) {
                    return {BundledDeviceCatalogFailures::integrity()};
                }
            });
        }
        task = routingTask_;
    }
    // A cancelled wait leaves routingTask_ set, so the next caller joins the same load or takes
    // its finished value.
    auto outcome = CancellationAwareSharedTaskWaiter<RoutingOutcome>::value(*task, stop);
    {
        std::lock_guard lock(mutex_);
        // Each waiter that gets here stores the same outcome; no new load can start, since the
        // cached result is found first.
        cachedRoutingResult_ = outcome;
        routingTask_.reset();
    }
    support::throwIfCancelled(stop);
    return outcome.valueOrThrow();
}

std::optional<ValidatedBundledDeviceDescriptor> BundledDeviceCatalogFastIndex::validatedDescriptor(
    const std::string& deviceID, std::stop_token stop) {
    support::throwIfCancelled(stop);
    std::shared_ptr<const InstalledResourceLocating> installed;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the lookup below runs without the lock and a replaced locator lives
        // until it ends.
        installed = installed_;
    }
    if (installed) {
        if (const auto payload = installed->installedDevice(deviceID)) {
            // An installed copy that fails validation throws; the shipped device of the same id is
            // not used instead.
            return installedDescriptor(deviceID, *payload, stop);
        }
    }
    const auto routing = routingIndex(stop);
    const auto entry = routing->entriesByDeviceID.find(deviceID);
    // The one case that returns nothing: an id neither installed nor in the index.
    if (entry == routing->entriesByDeviceID.end())
        return std::nullopt;

    std::shared_ptr<SharedTask<DescriptorOutcome>> task;
    {
        std::lock_guard lock(mutex_);
        if (const auto cached = cachedDescriptors_.find(deviceID);
            cached != cachedDescriptors_.end()) {
            return *cached->second.valueOrThrow();
        }
        auto& slot = descriptorTasks_[deviceID];
        if (!slot) {
            // root_ has a value here, because without one routingIndex has already thrown.
            slot = SharedTask<DescriptorOutcome>::start(
                [root = *root_, routingEntry = entry->second]() -> DescriptorOutcome {
                    try {
                        auto candidate = BundledDeviceCatalogScanner::loadCandidate(
                            CatalogFileReader::directChild(root, routingEntry.folder), root,
                            routingEntry.scope, routingEntry.displayName,
                            routingEntry.sourceInternalName, {});
                        // The descriptor read from the folder must agree with the index; otherwise
                        // one device would be stored under another's id.
                        if (candidate.descriptor.summary.id != routingEntry.deviceID) {
                            return {BundledDeviceCatalogFailures::integrity()};
                        }
                        return {std::make_shared<const ValidatedBundledDeviceDescriptor>(
                            std::move(candidate.descriptor))};
                    } catch (...) {
                        return {BundledDeviceCatalogFailures::integrity()};
                    }
                });
        }
        task = slot;
    }
    auto outcome = CancellationAwareSharedTaskWaiter<DescriptorOutcome>::value(*task, stop);
    {
        std::lock_guard lock(mutex_);
        // A failure is kept like a success, so a folder that failed is not read again.
        cachedDescriptors_.emplace(deviceID, outcome);
        descriptorTasks_.erase(deviceID);
    }
    support::throwIfCancelled(stop);
    return *outcome.valueOrThrow();
}

}  // namespace mirel::catalog
