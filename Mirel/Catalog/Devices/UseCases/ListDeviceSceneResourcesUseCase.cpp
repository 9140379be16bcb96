/*
 * Lists the scene resources that match a query and a kind, together with counts over the whole
 * catalog. The scene resources and the published device listing are loaded in parallel and checked
 * against each other, then every device placed in a scene is described, and only then is anything
 * filtered. The descriptions let a resource be found by the model, manufacturer or family of a
 * device in it. Any disagreement between the three sources fails the call, so a partial list is
 * not returned.
 */
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <thread>

#include "Mirel/Catalog/Devices/BundledCatalogCensus.h"
#include "Mirel/Catalog/Devices/CatalogTextFolding.h"
#include "Mirel/Catalog/Devices/Manifests/DeviceCatalogValueValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"
#include "Mirel/Catalog/Devices/UseCases/DeviceCatalogUseCaseFailures.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {
namespace {

// The published listing is fetched as one page of this size; the catalog check demands all of
// the device resources on it, so the page must hold them.
constexpr std::int64_t kListingPageSize = 100;
static_assert(BundledCatalogCensus::kDeviceSceneResources <= kListingPageSize);

// Keeps the order of first appearance, which is the order in which the devices are then described.
// A device placed in several scenes is listed once.
std::vector<std::string> uniqueDeviceIDs(const std::vector<DeviceSceneResource>& resources) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const auto& resource : resources) {
        for (const auto& instance : resource.instances) {
            if (seen.insert(instance.deviceID).second)
                ids.push_back(instance.deviceID);
        }
    }
    return ids;
}

// Requires the published devices to be exactly those placed by resources of the device kind. Both
// the match count and the page size are compared with the census: the count covers matches beyond
// the page, the size covers what was really handed over.
void validateCatalog(const std::vector<DeviceSceneResource>& resources,
                     const ListDeviceResourcesResult& published) {
    if (!DeviceSceneResourceContractValidator::isComplete(resources) ||
        published.matchingResourceCount !=
            static_cast<std::int64_t>(BundledCatalogCensus::kDeviceSceneResources) ||
        published.resources.size() != BundledCatalogCensus::kDeviceSceneResources) {
        throw DeviceCatalogUseCaseFailures::sceneResourceIntegrity();
    }
    std::set<std::string> listed;
    for (const auto& summary : published.resources)
        listed.insert(summary.id);
    std::set<std::string> placed;
    for (const auto& resource : resources) {
        // Compositions are left out, so a device that appears only in a composition does not count
        // as placed here.
        if (resource.kind != DeviceSceneResourceKind::device)
            continue;
        for (const auto& instance : resource.instances)
            placed.insert(instance.deviceID);
    }
    if (listed != placed)
        throw DeviceCatalogUseCaseFailures::sceneResourceIntegrity();
}

// Tries the stored texts of the resource and its devices first, then the displayed texts of the
// resource, then those of its devices; the callbacks are not called once a match is found. The
// candidate pointers refer into the resource and the descriptions, which the caller keeps alive
// during the call.
bool matches(const DeviceSceneResource& resource, const std::optional<std::string>& foldedQuery,
             const std::map<std::string, DeviceResourceSummary>& descriptions,
             const ListDeviceSceneResourcesRequest& request) {
    if (!foldedQuery)
        return true;
    const auto found = [&](const std::string& text) {
        return foldedContains(foldedCatalogText(text), *foldedQuery);
    };
    std::vector<const std::string*> candidates{&resource.id, &resource.name, &resource.source};
    std::vector<const DeviceResourceSummary*> described;
    for (const auto& instance : resource.instances) {
        candidates.push_back(&instance.deviceID);
        if (const auto entry = descriptions.find(instance.deviceID); entry != descriptions.end()) {
            candidates.push_back(&entry->second.model);
            candidates.push_back(&entry->second.manufacturer);
            candidates.push_back(&entry->second.family);
            described.push_back(&entry->second);
        }
    }
    if (std::any_of(candidates.begin(), candidates.end(),
                    [&](const std::string* text) { return found(*text); })) {
        return true;
    }
    if (request.displayedTexts && std::ranges::any_of(request.displayedTexts(resource), found))
        return true;
    return request.deviceDisplayedTexts &&
           std::ranges::any_of(described, [&](const DeviceResourceSummary* summary) {
               return std::ranges::any_of(request.deviceDisplayedTexts(*summary), found);
           });
}

}  // namespace

ListDeviceSceneResourcesUseCase::ListDeviceSceneResourcesUseCase(
    DeviceSceneResourceCatalogProviding& provider, const ListDeviceResourcesUseCase& listDevices,
    const DeviceResourceDescribing& describeDevices)
    : provider_(provider), listDevices_(listDevices), describeDevices_(describeDevices) {}

ListDeviceSceneResourcesResult ListDeviceSceneResourcesUseCase::execute(
    const ListDeviceSceneResourcesRequest& request, std::stop_token stop) const {
    try {
        std::optional<std::string> query;
        if (request.query) {
            auto trimmed = support::trimmingWhitespaceAndNewlines(*request.query);
            if (!trimmed.empty()) {
                if (!DeviceCatalogValueValidator::isBoundedText(trimmed, 120)) {
                    throw DeviceCatalogUseCaseFailures::sceneResourceInvalidRequest();
                }
                query = std::move(trimmed);
            }
        }
        if (request.limit < 1 || request.limit > 100) {
            throw DeviceCatalogUseCaseFailures::sceneResourceInvalidRequest();
        }
        support::throwIfCancelled(stop);

        // The published device listing runs beside the scene-resource load; leaving early stops
        // it and waits for it.
        std::stop_source listingStop;
        // The listing has its own stop source because it must also be stoppable when the load
        // fails without the caller having asked to stop. If the caller's stop was already
        // requested, the callback runs at once during construction.
        std::stop_callback forwardStop(stop, [&] { listingStop.request_stop(); });
        // Asks for an unfiltered page, since the catalog check needs all devices whatever the
        // request filters by. The future is declared after the stop source and the callback, so it
        // is destroyed before them.
        auto listing = std::async(std::launch::async, [&, token = listingStop.get_token()] {
            return listDevices_.execute({std::nullopt, std::nullopt, kListingPageSize}, token);
        });
        DeviceSceneResourceCatalogSnapshot catalog;
        try {
            catalog = provider_.loadDeviceSceneResources(stop);
        } catch (...) {
            listingStop.request_stop();
            listing.wait();
            // The load's own exception is the one reported. The listing's outcome is never read
            // here, so a failure it may have had is dropped.
            throw;
        }
        // Waits for the listing and rethrows its exception, if any. That is already a
        // ProjectOperationFailure, so it reaches the caller with the device listing's message and
        // not the scene resource one.
        const auto published = listing.get();
        const auto& resources = catalog.resources;
        validateCatalog(resources, published);
        support::throwIfCancelled(stop);

        const auto ids = uniqueDeviceIDs(resources);
        const auto described = describeDevices_.execute({ids}, stop);
        std::set<std::string> describedIDs;
        for (const auto& summary : described.resources)
            describedIDs.insert(summary.id);
        // The described devices must be exactly the requested ones, and their number must also
        // equal the census. The later lookups by device identifier therefore find an entry for
        // each instance.
        if (!described.missingDeviceIDs.empty() ||
            described.resources.size() != BundledCatalogCensus::kSceneResourceDistinctDevices ||
            describedIDs != std::set<std::string>(ids.begin(), ids.end())) {
            throw DeviceCatalogUseCaseFailures::sceneResourceIntegrity();
        }
        support::throwIfCancelled(stop);

        std::map<std::string, DeviceResourceSummary> descriptions;
        for (const auto& summary : described.resources)
            descriptions.emplace(summary.id, summary);
        const auto foldedQuery = query ? std::optional(foldedCatalogText(*query)) : std::nullopt;

        ListDeviceSceneResourcesResult result;
        // The kind counts and the instance total are taken before the filters apply, so they
        // describe the whole catalog and stay the same for any query.
        for (const auto& resource : resources) {
            (resource.kind == DeviceSceneResourceKind::device ? result.deviceResourceCount
                                                              : result.compositionResourceCount) +=
                1;
            result.totalInstanceCount += static_cast<std::int64_t>(resource.instances.size());
            if ((request.kind && resource.kind != *request.kind) ||
                !matches(resource, foldedQuery, descriptions, request)) {
                continue;
            }
            // Up to the limit, the match count equals the number of resources kept, so it serves
            // as the page counter too. With a limit of 2 and 3 matches, two summaries are kept and
            // the count ends at 3.
            if (result.matchingResourceCount < request.limit) {
                result.resources.push_back(resource.summary());
            }
            ++result.matchingResourceCount;
        }
        result.referencedDeviceCount = static_cast<std::int64_t>(ids.size());
        result.warnings = published.warnings;
        result.omittedWarningCount = published.omittedWarningCount;
        return result;
    } catch (...) {
        throw DeviceCatalogUseCaseFailures::reported(
            std::current_exception(), DeviceCatalogUseCaseFailures::sceneResourceIntegrity);
    }
}

}  // namespace mirel::catalog
