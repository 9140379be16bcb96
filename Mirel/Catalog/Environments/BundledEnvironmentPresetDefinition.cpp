/*
 * Checks one preset's recorded facts against fixed limits before anything relies on them. validate
 * runs its rules in order, from identity and file names through sizes, digests and image
 * dimensions to licence texts, and the first broken rule ends it through the scanner's require. It
 * works on the stored values alone and opens no file.
 */
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetDefinition.h"

#include <initializer_list>
#include <string_view>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogScanner.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {

namespace {

constexpr std::size_t kMaximumTextBytes = 1024;

// The limit counts bytes, not characters: 1024 bytes pass, 1025 do not, and neither does an empty
// text.
bool isProvenanceText(const std::string& text) {
    return !text.empty() && text.size() <= kMaximumTextBytes;
}

bool isDigestForm(const std::string& digest) {
    // The prefix takes 7 characters and a SHA-256 digest in hexadecimal takes 64, which gives 71.
    return digest.size() == 71 && digest.starts_with("sha256:");
}

}  // namespace

void BundledEnvironmentPresetDefinition::validate() const {
    using BundledEnvironmentPresetCatalogScanner::require;
    require(scene::SceneEnvironmentValidator::isSupportedPresetID(id));
    require(support::isBoundedText(name, 160, kMaximumTextBytes));
    require(support::isBoundedText(version, 80, kMaximumTextBytes));
    require(displayOrder >= 0 && displayOrder <= 999);
    require(directoryName == id);
    for (const std::string* component : {&directoryName, &manifestFileName, &licenseFileName,
                                         &environmentFileName, &previewFileName}) {
        require(BundledEnvironmentPresetCatalogScanner::isSafeComponent(*component));
    }
    require(manifestByteCount >= 1 && licenseByteCount >= 1);
    require(environmentByteCount >= 1 && environmentByteCount <= kMaximumEnvironmentBytes);
    require(previewByteCount >= 1 && previewByteCount <= kMaximumPreviewBytes);
    for (const std::string* digest :
         {&manifestSHA256, &licenseSHA256, &environmentSHA256, &previewSHA256}) {
        require(isDigestForm(*digest));
    }
    require(environmentPixelWidth >= 1 && environmentPixelHeight >= 1);
    require(previewPixelWidth == 256 && previewPixelHeight == 128);
    require(licenseStatus == "redistributable");
    require(isProvenanceText(licenseSource) && isProvenanceText(licenseRightsHolder) &&
            isProvenanceText(licenseReference));
    // An empty list would pass the loop below without a single check, so it is refused first.
    require(!licenseScope.empty());
    for (const std::string& use : licenseScope) {
        require(isProvenanceText(use));
    }
}

}  // namespace mirel::catalog
