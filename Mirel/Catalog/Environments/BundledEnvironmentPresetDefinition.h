#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace mirel::catalog {

// The scanner's one internal error: some rule of the catalog or of the built-in table is broken.
// It never leaves the catalog (the index turns it into the integrity failure).
class BundledEnvironmentPresetCatalogValidationError : public std::runtime_error {
public:
    BundledEnvironmentPresetCatalogValidationError()
        : std::runtime_error("invalid bundled environment preset catalog") {}
};

// Everything one shipped preset folder must contain, file by file. Digests are "sha256:" followed
// by 64 lower-case hexadecimal digits.
struct BundledEnvironmentPresetDefinition {
    std::string id;
    std::string name;
    std::string version;
    std::int64_t displayOrder = 0;
    std::string directoryName;
    std::string manifestFileName;
    std::int64_t manifestByteCount = 0;
    std::string manifestSHA256;
    std::string licenseFileName;
    std::int64_t licenseByteCount = 0;
    std::string licenseSHA256;
    std::string environmentFileName;
    std::int64_t environmentByteCount = 0;
    std::string environmentSHA256;
    std::int64_t environmentPixelWidth = 0;
    std::int64_t environmentPixelHeight = 0;
    std::string previewFileName;
    std::int64_t previewByteCount = 0;
    std::string previewSHA256;
    std::int64_t previewPixelWidth = 0;
    std::int64_t previewPixelHeight = 0;
    std::string licenseStatus;
    std::string licenseSource;
    std::string licenseRightsHolder;
    std::string licenseReference;
    std::vector<std::string> licenseScope;

    static constexpr std::int64_t kMaximumEnvironmentBytes = 33'554'432;
    static constexpr std::int64_t kMaximumPreviewBytes = 262'144;

    // Throws BundledEnvironmentPresetCatalogValidationError at the first broken rule.
    void validate() const;
};

}  // namespace mirel::catalog
