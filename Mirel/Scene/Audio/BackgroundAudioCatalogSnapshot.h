#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mirel::scene {

class JSONValue;

struct BackgroundAudioCategorySummary {
    std::string id;
    std::string title;
    std::int64_t displayOrder = 0;
    std::int64_t audioCount = 0;
    // The string-table key of the category's name in the interface language; empty when the
    // catalog gives none, and `title` (English) is shown instead.
    std::string nameLocalizationKey;

    bool operator==(const BackgroundAudioCategorySummary&) const = default;
};

// One track of the bundled background-music catalog.
struct BackgroundAudioSummary {
    std::string id;
    std::string categoryID;
    std::string title;
    std::int64_t displayOrder = 0;
    double durationSeconds = 0;

    bool operator==(const BackgroundAudioSummary&) const = default;
};

// The catalog as its readers see it; list order carries no meaning, the display orders do.
struct BackgroundAudioCatalogSnapshot {
    std::vector<BackgroundAudioCategorySummary> categories;
    std::vector<BackgroundAudioSummary> audio;

    bool operator==(const BackgroundAudioCatalogSnapshot&) const = default;
};

// A track ready to be installed: its summary and the track file inside the application.
struct BackgroundAudioAssetDescriptor {
    BackgroundAudioSummary summary;
    std::filesystem::path sourceURL;

    bool operator==(const BackgroundAudioAssetDescriptor&) const = default;
};

// JSON forms keyed by the field names; decoding requires every key and checks nothing else.
// Decoding throws JSONDecodingFailure.
JSONValue toJSON(const BackgroundAudioCategorySummary& summary);
JSONValue toJSON(const BackgroundAudioSummary& summary);
BackgroundAudioCategorySummary decodeBackgroundAudioCategorySummary(const JSONValue& value);
BackgroundAudioSummary decodeBackgroundAudioSummary(const JSONValue& value);

}  // namespace mirel::scene
