#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"

#include <cmath>
#include <limits>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kAudioFolder = "Audio";
constexpr std::size_t kMaximumAudioRelativePathBytes = 512;
constexpr std::size_t kMaximumAudioExtensionCharacters = 16;
constexpr std::size_t kMaximumAudioContentTypeBytes = 256;
constexpr std::size_t kMaximumAudioOperationIDCharacters = 128;
constexpr std::size_t kDigestHexDigits = 64;

std::vector<std::string_view> splitAudioPathKeepingEmptyPieces(std::string_view text,
                                                               char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool isValidExtension(std::string_view extension) {
    const auto characters = support::wellFormedGraphemeClusterCount(extension);
    return characters && *characters >= 1 && *characters <= kMaximumAudioExtensionCharacters &&
           support::consistsOfAlphanumericsOr(extension, "");
}

bool isValidRelativePath(const SceneAudioAssetRecord& record) {
    const std::string_view path = record.relativePath;
    if (path.size() > kMaximumAudioRelativePathBytes || path.starts_with('/') ||
        path.find('\\') != std::string_view::npos) {
        return false;
    }
    const auto pieces = splitAudioPathKeepingEmptyPieces(path, '/');
    if (pieces.size() != 3 || pieces[0] != kAssetsFolder || pieces[1] != kAudioFolder) {
        return false;
    }
    const std::string_view fileName = pieces[2];
    if (fileName == "..") {
        return false;
    }
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.substr(0, dot) != record.id) {
        return false;
    }
    return isValidExtension(fileName.substr(dot + 1));
}

bool isValidOperationID(std::string_view operationID) {
    const auto characters = support::wellFormedGraphemeClusterCount(operationID);
    return !operationID.empty() && characters &&
           *characters <= kMaximumAudioOperationIDCharacters &&
           operationID.find("..") == std::string_view::npos &&
           support::consistsOfAlphanumericsOr(operationID, "-_.");
}

bool isValidRevisionPair(const SceneAudioAssetRecord& record) {
    constexpr std::int64_t kLargestPreviousRevision = std::numeric_limits<std::int64_t>::max() - 1;
    return record.previousRevision >= 0 && record.previousRevision <= kLargestPreviousRevision &&
           record.revision == record.previousRevision + 1;
}

bool hasIntegrity(const SceneAudioAssetRecord& record) {
    const std::string_view contentType = record.contentTypeIdentifier;
    const bool catalogIDMatchesOrigin =
        record.catalogID.has_value() != (record.origin == SceneAudioAssetOrigin::importedFile);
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
