/*
 * Keeps decoded images in a hash map beside a list of their keys in order of use. Each map entry
 * holds its place in that list, so a hit can move its key to the back without a search, and
 * eviction takes keys from the front. The map, the list and the byte total describe the same
 * entries and have to change together under the mutex.
 */
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailMemoryCache.h"

#include <functional>
#include <vector>

namespace mirel::dashboard {

namespace {

// Ends with the colon so that only the whole scheme matches, not a longer one that begins alike.
constexpr std::string_view kResourcePreviewURLPrefix = "mirel-resource-preview:";

// The order of calls matters, so swapping two fields generally gives another hash.
std::size_t combine(std::size_t seed, std::size_t value) {
    return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

// A 720x405 image at 4 bytes per pixel costs 2880 * 405 = 1,166,400 bytes, so the default budget
// holds 57 of them.
std::size_t costOf(const QImage& image) {
    return static_cast<std::size_t>(image.bytesPerLine()) *
           static_cast<std::size_t>(std::max(0, image.height()));
}

}  // namespace

std::size_t DashboardThumbnailCacheKey::Hash::operator()(
    const DashboardThumbnailCacheKey& key) const {
    std::hash<std::string> text;
    std::size_t seed = static_cast<std::size_t>(key.kind);
    seed = combine(seed, static_cast<std::size_t>(key.maximumPixelSize));
    // Hashes only the fields that its kind uses. Equality compares all fields, so equal keys still
    // get equal hashes.
    if (key.kind == Kind::preview) {
        seed = combine(seed, static_cast<std::size_t>(key.reference.source));
        seed = combine(seed, text(key.reference.identifier));
        seed = combine(seed, text(key.reference.relativePath));
    } else {
        seed = combine(seed, text(key.url));
    }
    return seed;
}

DashboardThumbnailMemoryCache::DashboardThumbnailMemoryCache(std::size_t byteBudget)
    : byteBudget_(byteBudget) {}

void DashboardThumbnailMemoryCache::touch(Entry& entry) {
    // Splicing moves the node without invalidating iterators, so entry.position stays correct. The
    // caller must already hold the mutex, which cannot be locked twice.
    order_.splice(order_.end(), order_, entry.position);
}

std::optional<QImage> DashboardThumbnailMemoryCache::image(const DashboardThumbnailCacheKey& key) {
    std::lock_guard lock(mutex_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) {
        return std::nullopt;
    }
    touch(found->second);
    // The returned QImage shares its pixels with the entry, so little is copied under the lock.
    return found->second.image;
}

void DashboardThumbnailMemoryCache::insert(const QImage& image,
                                           const DashboardThumbnailCacheKey& key) {
    const std::size_t cost = costOf(image);
    std::lock_guard lock(mutex_);
    if (const auto found = cache_.find(key); found != cache_.end()) {
        // Takes the old cost out before adding the new one: replacing 300 bytes with 500 raises
        // the total by 200.
        cachedByteCount_ -= found->second.byteCount;
        found->second.image = image;
        found->second.byteCount = cost;
        cachedByteCount_ += cost;
        touch(found->second);
    } else {
        order_.push_back(key);
        // The key was pushed just above, so the last node is the one this entry must point to.
        cache_.emplace(key, Entry{image, cost, std::prev(order_.end())});
        cachedByteCount_ += cost;
    }
    // With a budget of 100 and entries of 60 and 30, adding 50 makes 140; dropping the 60 leaves
    // 80 and the loop ends. The minimum of two spares the newest entry.
    while (cachedByteCount_ > byteBudget_ && order_.size() >= 2) {
        // A copy, because pop_front destroys the key in the list before the map is searched.
        const DashboardThumbnailCacheKey oldest = order_.front();
        order_.pop_front();
        if (const auto evicted = cache_.find(oldest); evicted != cache_.end()) {
            cachedByteCount_ -= evicted->second.byteCount;
            cache_.erase(evicted);
        }
    }
}

void DashboardThumbnailMemoryCache::invalidatePreviewCache() {
    std::lock_guard lock(mutex_);
    for (auto entry = cache_.begin(); entry != cache_.end();) {
        const DashboardThumbnailCacheKey& key = entry->first;
        const bool drops = key.kind == DashboardThumbnailCacheKey::Kind::device
                               ? key.url.rfind(kResourcePreviewURLPrefix, 0) == 0
                               : key.reference.source != DashboardPreviewSource::bundledTemplate;
        if (drops) {
            // The minimum keeps the unsigned total from wrapping below zero.
            cachedByteCount_ -= std::min(cachedByteCount_, entry->second.byteCount);
            // The list node goes first, since its position is stored in the map entry erased next.
            order_.erase(entry->second.position);
            entry = cache_.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::size_t DashboardThumbnailMemoryCache::cachedByteCount() const {
    std::lock_guard lock(mutex_);
    return cachedByteCount_;
}

std::size_t DashboardThumbnailMemoryCache::count() const {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

}  // namespace mirel::dashboard
