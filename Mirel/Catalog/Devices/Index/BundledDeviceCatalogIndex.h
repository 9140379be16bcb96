#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>

#include "Mirel/Catalog/Common/OnceLoadedCatalog.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"

namespace mirel::catalog {

// The full scan of the shipped device catalog, run at most once in the index's lifetime and
// shared by every caller; its outcome, a failure included, stays.
class BundledDeviceCatalogIndex {
public:
    // `root` absent: the catalog folder could not be found, which fails like a broken catalog.
    explicit BundledDeviceCatalogIndex(std::optional<std::filesystem::path> root);
    // The process-wide index of the installed application's catalog.
    static BundledDeviceCatalogIndex& shared();

    // Blocking. Throws BundledDeviceCatalogFailures::integrity() when the scan failed, or
    // support::OperationCancelled when `stop` fires (the scan goes on for other callers).
    ValidatedBundledDeviceIndex validatedIndex(std::stop_token stop);

private:
    OnceLoadedCatalog<ValidatedBundledDeviceIndex> load_;
};

}  // namespace mirel::catalog
