#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::catalog {

enum class BundledResourceIdentityRole {
    standaloneDevice,
    composition,
    templateResource,
    compositionDependency,
    templateDependency,
};

// One device of the shipped catalog: where its folder is, whether it is offered, and the
// names its identity gives it.
struct BundledDeviceRoutingEntry {
    std::string deviceID;
    std::string folder;
    bool isPublished = true;
    BundledDeviceRoutingScope scope = BundledDeviceRoutingScope::deviceScene;
    std::string displayName;
    std::string sourceInternalName;
    BundledResourceIdentityRole resourceRole = BundledResourceIdentityRole::standaloneDevice;

    friend bool operator==(const BundledDeviceRoutingEntry&,
                           const BundledDeviceRoutingEntry&) = default;
};

// The routing entries in the order of "CatalogIndex.json", keyed by device identifier too.
struct BundledDeviceRoutingIndex {
    std::vector<BundledDeviceRoutingEntry> entries;
    std::map<std::string, BundledDeviceRoutingEntry> entriesByDeviceID;

    BundledDeviceRoutingIndex() = default;
    // Identifiers must be unique (the loader guarantees it).
    explicit BundledDeviceRoutingIndex(std::vector<BundledDeviceRoutingEntry> routingEntries)
        : entries(std::move(routingEntries)) {
        for (const auto& entry : entries)
            entriesByDeviceID.emplace(entry.deviceID, entry);
    }
};

// Reads "CatalogIndex.json" and "ResourceIdentities.json" of a catalog root, validates every
// field and joins each entry with its identity. Any broken rule rejects the whole catalog
// (scene::BundledDeviceCatalogValidationError); file and JSON errors pass through.
namespace BundledDeviceCatalogRoutingIndexLoader {
BundledDeviceRoutingIndex load(const std::filesystem::path& root);
}

}  // namespace mirel::catalog
