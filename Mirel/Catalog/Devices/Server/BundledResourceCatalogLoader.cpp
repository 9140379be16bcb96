/*
 * Reads the shipped catalog file and parses it into a snapshot, reporting a missing root and any
 * standard exception from reading or parsing as the same integrity failure.
 */
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"

#include "Mirel/Catalog/Devices/Manifests/CatalogFileReader.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::catalog {

BundledResourceCatalogLoader::BundledResourceCatalogLoader(
    std::optional<std::filesystem::path> root)
    : root_(std::move(root)) {}

ResourceCatalogSnapshot BundledResourceCatalogLoader::refreshResourceAccessCatalog(
    std::stop_token stop) {
    // Stands outside the try block, since the handler below could otherwise turn a cancellation
    // into an integrity failure.
    support::throwIfCancelled(stop);
    if (!root_)
        throw BundledDeviceCatalogFailures::integrity();
    try {
        return ResourceCatalogSnapshot::fromJSON(
            CatalogFileReader::readJSON(*root_, "ResourceCatalog.json", kMaximumBytes));
    } catch (const std::exception&) {
        throw BundledDeviceCatalogFailures::integrity();
    }
}

}  // namespace mirel::catalog
