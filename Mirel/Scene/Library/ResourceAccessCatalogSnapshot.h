#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Mirel/Scene/Library/ResourceAccessKind.h"

namespace mirel::scene {

// One downloadable resource of the catalog: the fields project-level code reads of it.
struct ResourceAccessCatalogItem {
    std::string resourceCode;
    ResourceAccessKind kind = ResourceAccessKind::device;
    // Resource codes of the other resources this one uses.
    std::vector<std::string> dependencies;

    friend bool operator==(const ResourceAccessCatalogItem&,
                           const ResourceAccessCatalogItem&) = default;
};

// The downloadable catalog as last loaded; each resource code occurs once.
struct ResourceAccessCatalogSnapshot {
    std::int64_t catalogRevision = 0;
    std::chrono::system_clock::time_point serverTime;
    std::vector<ResourceAccessCatalogItem> items;

    friend bool operator==(const ResourceAccessCatalogSnapshot&,
                           const ResourceAccessCatalogSnapshot&) = default;
};

}  // namespace mirel::scene
