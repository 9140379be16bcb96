#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"

namespace mirel::catalog {

// Serves the resource catalog that ships with the build ("ResourceCatalog.json" of the device
// catalog folder) wherever no web service is configured. Every call reads the file again.
class BundledResourceCatalogLoader final : public ResourceCatalogRefreshing {
public:
    static constexpr std::uint64_t kMaximumBytes = 8'388'608;

    // `root` absent: the catalog folder is missing, which fails like a broken file.
    explicit BundledResourceCatalogLoader(std::optional<std::filesystem::path> root);

    // Throws BundledDeviceCatalogFailures::integrity() for a missing, oversized or malformed
    // file, support::OperationCancelled when `stop` fires.
    ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) override;

private:
    std::optional<std::filesystem::path> root_;
};

}  // namespace mirel::catalog
