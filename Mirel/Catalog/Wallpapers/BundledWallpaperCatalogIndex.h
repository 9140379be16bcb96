#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <variant>

#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalog.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {

// Scans the wallpaper folders at most once and keeps the outcome, failure included, for its
// lifetime (the application holds one for the whole process). The scan runs on its own thread;
// each caller waits with its own stop token, so cancelling one caller never cancels the load.
class BundledWallpaperCatalogIndex {
public:
    explicit BundledWallpaperCatalogIndex(std::filesystem::path resourcesRoot);

    // Throws the cached or fresh ProjectOperationFailure, or support::OperationCancelled.
    std::shared_ptr<const BundledWallpaperCatalog> catalog(std::stop_token stop);

private:
    using Outcome = std::variant<std::shared_ptr<const BundledWallpaperCatalog>,
                                 scene::ProjectOperationFailure>;

    std::filesystem::path resourcesRoot_;
    std::mutex mutex_;
    std::optional<Outcome> cached_;
    std::shared_future<Outcome> loading_;
};

}  // namespace mirel::catalog
