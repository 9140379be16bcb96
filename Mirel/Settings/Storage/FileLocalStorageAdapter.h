#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Mirel/Settings/Storage/LocalStorage.h"

namespace mirel::settings {

// Measures the project library and the preview caches and clears the preview caches. Walks go
// through open directory descriptors only, never follow a symbolic link, never leave the device
// they started on, remove nothing but the contents of the preview cache folders, and visit at
// most 2,000,000 entries each. Calls are serialised and block (made off the main thread).
class FileLocalStorageAdapter final : public LocalStorageSummaryLoading,
                                      public PreviewCacheClearing {
public:
    // Called once after every clearing that was not cancelled before it began, so that preview
    // images removed from disk are not shown again from memory. Any thread.
    using PreviewCacheInvalidator = std::function<void()>;

    // Opens, creates and changes nothing; only resolves symbolic links in the candidate paths.
    FileLocalStorageAdapter(const std::filesystem::path& projectsRoot,
                            const std::filesystem::path& cachesRoot,
                            const std::optional<std::filesystem::path>& additionalThumbnailsRoot,
                            bool allowsUnsafeTestingCacheRoot, PreviewCacheInvalidator invalidator);

    LoadLocalStorageSummaryResult loadLocalStorageSummary(std::stop_token stop) override;
    ClearPreviewCacheResult clearPreviewCache(const std::string& requestID,
                                              std::stop_token stop) override;

    // The configured preview cache folders (before per-library discovery).
    const std::vector<std::filesystem::path>& previewCacheRoots() const {
        return previewCacheRoots_;
    }

private:
    std::vector<std::filesystem::path> resolvedPreviewCacheRoots() const;
    void validateRootPlan() const;
    std::vector<std::filesystem::path> discoverLibraryThumbnailRoots() const;

    std::filesystem::path projectsRoot_;
    std::filesystem::path cachesRoot_;
    std::vector<std::filesystem::path> previewCacheRoots_;
    bool allowsUnsafeTestingCacheRoot_;
    PreviewCacheInvalidator invalidator_;
    std::mutex mutex_;
};

}  // namespace mirel::settings
