/*
 * Passes a record through unchanged or throws, in two stages. The id, display name and any catalog
 * id go to SceneAudioValidator first; everything else is then judged as a single yes or no, which
 * becomes one integrity failure that does not name the offending member. Only the record is
 * examined: the media file is not opened, so size and digest are checked for range and form, not
 * against the content.
 */
#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Common/SceneAssetFilePath.h"
#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kAudioFolder = "Audio";
constexpr std::size_t kMaximumAudioContentTypeBytes = 256;
// Counted in grapheme clusters, whereas the content type limit above is counted in bytes.
constexpr std::size_t kMaximumAudioOperationIDCharacters = 128;
constexpr std::size_t kDigestHexDigits = 64;

bool isValidRelativePath(const SceneAudioAssetRecord& record) {
    return isAssetFileRelativePath(record.relativePath, kAudioFolder, record.id);
}

// Accepts 1 to 128 characters. A single dot may appear but two in a row may not: "import-1.2"
// passes, "import..2" does not. The count is optional and must be tested before it is
// dereferenced.
bool isValidOperationID(std::string_view operationID) {
    const auto characters = support::wellFormedGraphemeClusterCount(operationID);
    return !operationID.empty() && characters &&
           *characters <= kMaximumAudioOperationIDCharacters &&
           operationID.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(operationID, "-_.");
}

bool isValidRevisionPair(const SceneAudioAssetRecord& record) {
    // Stopping one below the maximum keeps `previousRevision + 1` from overflowing, so this bound
    // has to be tested before the sum. Revisions 4 and 5 form a valid pair; 4 and 6 do not.
    constexpr std::int64_t kLargestPreviousRevision = std::numeric_limits<std::int64_t>::max() - 1;
    return record.previousRevision >= 0 && record.previousRevision <= kLargestPreviousRevision &&
           record.revision == record.previousRevision + 1;
}

bool hasIntegrity(const SceneAudioAssetRecord& record) {
    const std::string_view contentType = record.contentTypeIdentifier;
    // Holds when exactly one of the two is true. An imported file without a catalog id gives false
    // != true and passes; a bundled file without one gives false != false and fails.
    const bool catalogIDMatchesOrigin =
        record.catalogID.has_value() != (record.origin == SceneAudioAssetOrigin::importedFile);
    // The bounds are inclusive: 2147483648 bytes and 86400 seconds still pass, 0 bytes does not.
    return isValidRelativePath(record) && !contentType.empty() &&
           contentType.size() <= kMaximumAudioContentTypeBytes &&
           !support::containsControlOrFormatCharacter(contentType) && record.byteCount >= 1 &&
           record.byteCount <= SceneAudioAssetValidator::kMaximumByteCount &&
           std::isfinite(record.durationSeconds) &&
           record.durationSeconds >= SceneAudioAssetValidator::kMinimumDurationSeconds &&
           record.durationSeconds <= SceneAudioAssetValidator::kMaximumDurationSeconds &&
           SceneAudioAssetValidator::isSHA256Digest(record.sha256) &&
           isValidOperationID(record.operationID) && catalogIDMatchesOrigin &&
           isValidRevisionPair(record);
}

}  // namespace

SceneDomainFailure SceneAudioAssetValidator::integrityFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                              "The stored audio asset metadata is invalid.", /*retryable=*/false,
                              /*projectUnchanged=*/true, std::nullopt,
                              "Choose the background audio again.");
}

bool SceneAudioAssetValidator::isSHA256Digest(std::string_view text) {
    // Fixing the exact length first means the loop below has only the character set left to check.
    // Upper-case digits are refused, so a digest has one spelling and can be compared as text.
    if (text.size() != kDigestPrefix.size() + kDigestHexDigits ||
        !text.starts_with(kDigestPrefix)) {
        return false;
    }
    for (const char digit : text.substr(kDigestPrefix.size())) {
        if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) {
            return false;
        }
    }
    return true;
}

SceneAudioAssetRecord SceneAudioAssetValidator::validated(const SceneAudioAssetRecord& record) {
    // The id is checked before hasIntegrity() uses it to judge the relative path. The order also
    // decides which failure is seen: a record with a bad id and a bad digest reports the id.
    SceneAudioValidator::validateAssetID(record.id);
    SceneAudioValidator::validateDisplayName(record.displayName);
    if (record.catalogID) {
        SceneAudioValidator::validateCatalogID(*record.catalogID);
    }
    if (!hasIntegrity(record)) {
        throw integrityFailure();
    }
    return record;
}

}  // namespace mirel::scene
