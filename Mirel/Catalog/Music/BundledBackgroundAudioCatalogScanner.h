#pragma once

#include <exception>
#include <filesystem>

namespace mirel::catalog {

class ValidatedBundledBackgroundAudioIndex;

// The scanner's own refusal; it carries no reason (callers report the catalog integrity failure).
class BundledBackgroundAudioCatalogValidationError : public std::exception {
public:
    const char* what() const noexcept override;
};

// Reads "<resources>/BackgroundAudio" ("catalog.json", "license.json", "provenance.json" and the
// MP3 files under "Tracks/<category>/"), checks every file against the others and every track's
// size and SHA-256 digest, and builds the validated index. All or nothing: the first failed
// check throws BundledBackgroundAudioCatalogValidationError; JSON decoding and read errors
// propagate as they are.
namespace BundledBackgroundAudioCatalogScanner {

inline constexpr const char* kFolderName = "BackgroundAudio";

ValidatedBundledBackgroundAudioIndex scan(const std::filesystem::path& resourcesRoot);

}  // namespace BundledBackgroundAudioCatalogScanner

}  // namespace mirel::catalog
