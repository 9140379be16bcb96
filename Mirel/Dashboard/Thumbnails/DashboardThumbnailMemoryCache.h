#pragma once

#include <QImage>
#include <cstddef>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "Mirel/Dashboard/Content/DashboardPreviewReference.h"

namespace mirel::dashboard {

// What a cached image was made from: a card preview or device artwork, at a pixel size.
struct DashboardThumbnailCacheKey {
    enum class Kind { preview, device };
    Kind kind = Kind::preview;
    // For a preview.
    DashboardPreviewReference reference;
    // For device artwork: the URL text.
    std::string url;
    int maximumPixelSize = 0;

    static DashboardThumbnailCacheKey preview(DashboardPreviewReference reference, int size) {
        return {Kind::preview, std::move(reference), {}, size};
    }
    static DashboardThumbnailCacheKey device(std::string url, int size) {
        return {Kind::device, {}, std::move(url), size};
    }
    friend bool operator==(const DashboardThumbnailCacheKey&,
                           const DashboardThumbnailCacheKey&) = default;
    struct Hash {
        std::size_t operator()(const DashboardThumbnailCacheKey& key) const;
    };
};

// A byte-budgeted, least-recently-used cache of decoded card images shared by every view that
// shows them. Thread-safe: one lock guards all of its state, and nothing is decoded under it.
// An image costs its bytes per line times its height.
class DashboardThumbnailMemoryCache {
public:
    static constexpr std::size_t kDefaultByteBudget = 64u * 1024u * 1024u;

    explicit DashboardThumbnailMemoryCache(std::size_t byteBudget = kDefaultByteBudget);

    // A hit counts as a use.
    std::optional<QImage> image(const DashboardThumbnailCacheKey& key);
    // Replaces an entry under the same key, then evicts least recently used entries while over
    // budget (never the one just inserted, so one image larger than the budget stays alone).
    void insert(const QImage& image, const DashboardThumbnailCacheKey& key);
    // Drops project thumbnails and downloaded resource previews (card and device artwork); keeps
    // bundled template previews and bundled device artwork.
    void invalidatePreviewCache();

    std::size_t cachedByteCount() const;
    std::size_t count() const;

private:
    struct Entry {
        QImage image;
        std::size_t byteCount = 0;
        std::list<DashboardThumbnailCacheKey>::iterator position;
    };

    void touch(Entry& entry);

    mutable std::mutex mutex_;
    std::size_t byteBudget_;
    std::unordered_map<DashboardThumbnailCacheKey, Entry, DashboardThumbnailCacheKey::Hash> cache_;
    // Least recently used first.
    std::list<DashboardThumbnailCacheKey> order_;
    std::size_t cachedByteCount_ = 0;
};

}  // namespace mirel::dashboard
