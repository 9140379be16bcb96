#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Audio/BackgroundAudioCatalogSnapshot.h"

namespace mirel::catalog {

// One checked track of the bundled catalog and its file.
struct BundledBackgroundAudioResource {
    scene::BackgroundAudioSummary summary;
    std::filesystem::path sourceURL;
};

// The checked bundled catalog: the snapshot that lists it and each track's file by identifier.
class ValidatedBundledBackgroundAudioIndex {
public:
    // Takes the categories and tracks in their final orders; throws the catalog integrity failure
    // when the snapshot breaks a catalog rule.
    ValidatedBundledBackgroundAudioIndex(
        std::vector<scene::BackgroundAudioCategorySummary> categories,
        std::vector<BundledBackgroundAudioResource> resources);

    const scene::BackgroundAudioCatalogSnapshot& snapshot() const { return snapshot_; }
    std::optional<scene::BackgroundAudioAssetDescriptor> descriptor(std::string_view audioID) const;

private:
    scene::BackgroundAudioCatalogSnapshot snapshot_;
    std::map<std::string, BundledBackgroundAudioResource, std::less<>> resourcesByID_;
};

}  // namespace mirel::catalog
