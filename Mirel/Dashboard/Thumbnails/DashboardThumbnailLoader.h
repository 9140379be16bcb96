#pragma once

#include <QImage>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailMemoryCache.h"
#include "Mirel/Support/BackgroundWorkGroup.h"

namespace mirel::dashboard {

// Fetches the preview of a downloadable resource from the web service.
class ResourcePreviewLoading {
public:
    virtual ~ResourcePreviewLoading() = default;
    // The preview's bytes for a safe service path. Blocking; throws on any failure.
    virtual std::string loadResourcePreview(const std::string& path, std::stop_token stop) = 0;
};

// Turns card preview references and device artwork URLs into decoded, downscaled images kept in
// one shared memory cache: bundled template previews, project thumbnails (only inside their
// folders, never through a symbolic link), bundled device artwork (only inside the resources
// folder) and downloadable resource previews (kept on disk as derived media files before the web
// service is asked again). Nothing fails: every problem is "no image".
//
// The blocking calls run on worker threads; the cached lookups are for the main thread.
class DashboardThumbnailLoader {
public:
    static constexpr int kMinimumPixelSize = 128;
    static constexpr int kMaximumPixelSize = 1200;
    static constexpr int kCardPixelSize = 720;
    static constexpr std::size_t kMaximumDerivedMediaBytes = 20u * 1024u * 1024u;
    static constexpr std::size_t kMaximumIdentityBytes = 2048;

    struct Configuration {
        // The bundled template catalog's folder; none: bundled template previews have no file.
        std::optional<std::filesystem::path> templateCatalogDirectory;
        std::filesystem::path projectThumbnailDirectory;
        // Where fetched resource previews are kept.
        std::filesystem::path derivedMediaCacheDirectory;
        // None: resource previews are never fetched.
        ResourcePreviewLoading* previewService = nullptr;
        // The folder bundled device artwork must lie in; none: no device file is read.
        std::optional<std::filesystem::path> bundleResourceRoot;
        std::size_t byteBudget = DashboardThumbnailMemoryCache::kDefaultByteBudget;
    };

    explicit DashboardThumbnailLoader(Configuration configuration);
    // Cancels the loads still running on workers and waits until they have returned.
    ~DashboardThumbnailLoader();
    DashboardThumbnailLoader(const DashboardThumbnailLoader&) = delete;
    DashboardThumbnailLoader& operator=(const DashboardThumbnailLoader&) = delete;

    // Work that will call this loader from a worker: counted from now until it returns, so the
    // loader outlives it. Pass `stopToken()` to the calls it makes, so that destroying the loader
    // cancels them rather than waiting for a slow fetch.
    template <typename Work>
    auto wrapWork(Work work) {
        return work_.wrap(std::move(work));
    }
    std::stop_token stopToken() const { return stop_.get_token(); }

    // Blocking; call off the main thread.
    std::optional<QImage> image(const DashboardPreviewReference& reference, int maximumPixelSize,
                                std::stop_token stop = {});
    // A "file:" URL inside the bundle's resources, or a "mirel-resource-preview:" URL.
    std::optional<QImage> deviceImage(const std::string& url, int maximumPixelSize,
                                      std::stop_token stop = {});

    // Memory-cache lookups only (a hit counts as a use); callable on any thread.
    std::optional<QImage> cachedImage(const DashboardPreviewReference& reference,
                                      int maximumPixelSize);
    std::optional<QImage> cachedDeviceImage(const std::string& url, int maximumPixelSize);

    // Drops project thumbnails and resource previews from memory (the preview cache was cleared).
    void invalidatePreviewImages();

    DashboardThumbnailMemoryCache& memoryCache() { return memoryCache_; }
    const Configuration& configuration() const { return configuration_; }

    static int clampedSize(int maximumPixelSize);
    // Decoded at most `maximumPixelSize` on the longer side, orientation applied.
    static std::optional<QImage> decodedImage(const std::filesystem::path& file,
                                              int maximumPixelSize);
    static std::optional<QImage> decodedImage(const std::string& bytes, int maximumPixelSize);

private:
    std::optional<std::filesystem::path> resolvedFile(const DashboardPreviewReference& reference);
    std::optional<QImage> resourceCatalogImage(const std::string& identity, const std::string& path,
                                               int maximumPixelSize, const std::stop_token& stop);
    std::optional<std::filesystem::path> derivedMediaFile(const std::string& identity) const;
    std::optional<std::string> cachedDerivedMedia(const std::filesystem::path& file) const;
    void persistDerivedMedia(const std::string& bytes, const std::filesystem::path& file) const;

    Configuration configuration_;
    DashboardThumbnailMemoryCache memoryCache_;
    std::stop_source stop_;
    // Last: destroyed first, it waits for the workers while the members above still exist.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::dashboard
