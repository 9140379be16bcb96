/*
 * Checks a background asset record and either hands it back as it came or throws. validated drives
 * the work: it first runs the checks that throw by themselves on the id, the media settings and
 * the catalog identity, then a chain of yes-or-no helpers whose first false becomes recordFailure.
 * The screen-target helper does both, since it answers with a bool but lets device-screen failures
 * pass through. Nothing is stored between calls, so the outcome depends on the record alone.
 */
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string_view>
#include <vector>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"
#include "Mirel/Scene/Common/SceneAssetFilePath.h"
#include "Mirel/Scene/Common/SceneAssetStorage.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenValidator.h"

namespace mirel::scene {

namespace {

// Counted in bytes, unlike the operation id limit below, which counts characters.
constexpr std::size_t kMaximumBackgroundContentTypeBytes = 256;
// 7 characters of "sha256:" plus 64 hexadecimal digits make 71.
constexpr std::size_t kDigestLength = 71;
constexpr std::size_t kMaximumBackgroundOperationIDCharacters = 128;
constexpr std::size_t kMaximumBackgroundCatalogIDCharacters = 200;
constexpr std::size_t kMaximumCatalogIDBytes = 2048;

bool hasValidRelativePath(const SceneBackgroundAssetRecord& record) {
    return isAssetFileRelativePath(record.relativePath, kBackgroundsFolder, record.id);
}

bool hasValidContentType(std::string_view contentType) {
    return !contentType.empty() && contentType.size() <= kMaximumBackgroundContentTypeBytes &&
           !SceneMediaTextRules::containsControlOrFormatCharacter(contentType);
}

bool isLowercaseHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The length test has to come first: it guarantees that stepping over the prefix stays inside the
// text. Upper-case digits fail, so a digest has one accepted spelling.
bool hasValidDigest(std::string_view digest) {
    return digest.size() == kDigestLength && digest.starts_with(kDigestPrefix) &&
           std::all_of(digest.begin() + kDigestPrefix.size(), digest.end(), isLowercaseHexDigit);
}

// A text for which no character count is available is refused before the count is read. Single
// dots are allowed but two in a row are not: "a.b" passes and "a..b" fails.
bool hasValidOperationID(std::string_view operationID) {
    const auto characters = SceneMediaTextRules::characterCount(operationID);
    return characters && *characters >= 1 &&
           *characters <= kMaximumBackgroundOperationIDCharacters &&
           operationID.find("..") == std::string_view::npos &&
           SceneMediaTextRules::consistsOfAlphanumericsOr(operationID, "-_.");
}

// The upper limit follows the record's kind, so 536,870,913 bytes is one too many for an image but
// fine for a video. An empty file, with a count of 0, fails for both.
bool hasValidByteCount(const SceneBackgroundAssetRecord& record) {
    const std::int64_t maximum = record.kind == SceneBackgroundMediaKind::image
                                     ? SceneBackgroundAssetValidator::kMaximumImageByteCount
                                     : SceneBackgroundAssetValidator::kMaximumVideoByteCount;
    return record.byteCount >= 1 && record.byteCount <= maximum;
}

// A record moves the revision on by exactly one: previous 4 needs revision 5, and the defaults 0
// and 1 pass. The comparison with the largest value must stay ahead of the addition, which would
// otherwise overflow a signed integer.
bool hasValidRevisions(const SceneBackgroundAssetRecord& record) {
    return record.previousRevision >= 0 &&
           record.previousRevision < std::numeric_limits<std::int64_t>::max() &&
           record.revision == record.previousRevision + 1;
}

// Id, kind and origin are held twice, in the record and in its settings' reference, and the two
// copies must agree.
bool referenceNamesRecord(const SceneBackgroundAssetRecord& record) {
    const SceneBackgroundMediaReference& reference = record.importedSettings.reference;
    return reference.assetID == record.id && reference.kind == record.kind &&
           reference.origin == record.origin;
}

// For a screen, the target's identifiers and presentation pass the device-screen rules (their
// failures pass through) and the presentation shows exactly the imported settings.
bool screenTargetMatchesDestination(const SceneBackgroundAssetRecord& record) {
    // A target left on a record with another destination is refused, not ignored.
    if (record.destination != SceneProjectMediaDestination::screen) {
        return !record.screenTarget.has_value();
    }
    if (!record.screenTarget) {
        return false;
    }
    const SceneDeviceScreenTarget& target = *record.screenTarget;
    // These validators report by throwing, so their results are not looked at here.
    SceneDeviceScreenValidator::validateIdentifier(target.instanceID);
    SceneDeviceScreenValidator::validateIdentifier(target.expectedDeviceID);
    SceneDeviceScreenValidator::validateIdentifier(target.screenSlotID);
    SceneDeviceScreenValidator::validated(target.presentation);
    // Compares the whole settings, including presentation and playback, so a target that shows the
    // same asset with another blur radius fails.
    return target.presentation.media == record.importedSettings;
}

}  // namespace

SceneDomainFailure SceneBackgroundAssetValidator::recordFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                              "The stored background asset metadata is invalid.", false, true,
                              std::nullopt, "Choose the background media again.");
}

SceneDomainFailure SceneBackgroundAssetValidator::catalogIdentityFailure() {
    return SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                              "The stored catalog resource identity is invalid.", false, true,
                              std::nullopt, "Choose the bundled wallpaper again.");
}

// The order decides which failure a record with several faults reports: a bad catalog identity is
// thrown before a bad digest is looked at. The id is checked before the relative path, which is
// compared against it.
SceneBackgroundAssetRecord SceneBackgroundAssetValidator::validated(
    const SceneBackgroundAssetRecord& record) {
    SceneBackgroundMediaValidator::validateAssetID(record.id);
    SceneBackgroundMediaValidator::validated(record.importedSettings);
    validateCatalogResourceIdentity(record.catalogResourceID, record.destination, record.kind,
                                    record.origin);
    // Every time point a record can hold is a finite instant, so the date needs no check.
    if (!screenTargetMatchesDestination(record) || !hasValidRelativePath(record) ||
        !hasValidContentType(record.contentTypeIdentifier) || !hasValidByteCount(record) ||
        !hasValidDigest(record.sha256) || !hasValidOperationID(record.operationID) ||
        !referenceNamesRecord(record) || !hasValidRevisions(record)) {
        throw recordFailure();
    }
    return record;
}

void SceneBackgroundAssetValidator::validateCatalogResourceIdentity(
    const std::optional<std::string>& catalogResourceID, SceneProjectMediaDestination destination,
    SceneBackgroundMediaKind kind, SceneBackgroundMediaOrigin origin) {
    // An absent id passes for every destination, kind and origin; the rules below apply only once
    // one is given.
    if (!catalogResourceID) {
        return;
    }
    const std::string& id = *catalogResourceID;
    const auto characters = SceneMediaTextRules::characterCount(id);
    const bool valid = destination == SceneProjectMediaDestination::background &&
                       kind == SceneBackgroundMediaKind::image &&
                       origin == SceneBackgroundMediaOrigin::desktopSnapshot && characters &&
                       *characters >= 1 && *characters <= kMaximumBackgroundCatalogIDCharacters &&
                       id.size() <= kMaximumCatalogIDBytes &&
                       SceneMediaTextRules::consistsOfLowercaseLettersDigitsOr(id, "-_.");
    if (!valid) {
        throw catalogIdentityFailure();
    }
}

}  // namespace mirel::scene
