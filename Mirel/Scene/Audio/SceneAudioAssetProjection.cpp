/*
 * Reads, checks and edits the audio records kept among a document's assets, which also hold
 * entries of other roles. The checks go through one shared reading that is remembered while a
 * validation scope is open, so several checks of the same assets cost one pass. The editing
 * functions return a changed copy and leave the given document as it was. Broken stored data is
 * refused with a failure, not repaired.
 */
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kDuplicateIdentityMessage =
    "The project contains duplicate asset identities.";
constexpr std::string_view kMalformedRecordMessage = "A stored audio asset record is malformed.";
constexpr std::string_view kInconsistentHistoryMessage =
    "The stored audio asset history is inconsistent.";
constexpr std::string_view kMissingAssetMessage =
    "The background audio refers to a missing project asset.";
constexpr std::string_view kPackageAction = "Choose a complete Mirel project package.";

SceneDomainFailure packageFailure(std::string_view message) {
    return SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                              std::string(message), /*retryable=*/false,
                              /*projectUnchanged=*/true, std::nullopt, std::string(kPackageAction));
}

// Null both for an absent key and for a member that is not a string. The pointer refers into the
// object and must not outlive it.
const std::string* memberString(const JSONObject& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? nullptr : member->string();
}

// Looks at the role alone, so a damaged audio record still counts as audio and can be refused
// instead of being passed over.
bool hasAudioRole(const JSONValue& entry) {
    const JSONObject* object = entry.object();
    const std::string* role = object == nullptr ? nullptr : memberString(*object, kRoleKey);
    return role != nullptr && *role == SceneAudioAssetRecord::kRole;
}

}  // namespace

std::optional<SceneAudioAssetRecord> SceneAudioAssetProjection::record(
    const JSONValue& storageValue) {
    return SceneAudioAssetRecord::fromStorageValue(storageValue);
}

// Takes the first match and checks nothing else: entries that do not decode are skipped. Returns
// nothing when no record has the identifier.
std::optional<SceneAudioAssetRecord> SceneAudioAssetProjection::record(
    std::string_view assetID, const SceneDocument& document) {
    for (const JSONValue& entry : document.assets) {
        auto decoded = record(entry);
        if (decoded && decoded->id == assetID) {
            return decoded;
        }
    }
    return std::nullopt;
}

namespace {

using Records = std::vector<SceneAudioAssetRecord>;

Records readValidatedRecords(const SceneDocument& document);

// Whether a replayable record is newer than the document: the one check of the records that reads
// the revision.
bool holdsRecordNewerThan(const Records& records, std::int64_t revision) {
    // With the document at revision 7, a replayable record of revision 8 counts and one of
    // revision 7 does not. Records that are not replayable are ignored whatever their revision.
    return std::any_of(records.begin(), records.end(), [&](const SceneAudioAssetRecord& record) {
        return record.replayableImport && revision < record.revision;
    });
}

// The records read within a validation scope, by the assets they were read from (by identity).
struct RecordsReading {
    SceneValidationMemo::Section assets;
    std::shared_ptr<const Records> records;
};
using RecordsReadings = SceneValidationMemo::RecentEntries<RecordsReading, 4>;

// The records are a pure function of the assets and the revision, and the revision is read only to
// refuse a replayable record newer than the document. Assets that passed at one revision hold no
// other fault, so at another the records are the same, or refused with that one failure. A
// validation scope reads each list of assets once.
std::shared_ptr<const Records> sharedValidatedRecords(const SceneDocument& document) {
    // Null means that there is nowhere to remember a reading, so the assets are read afresh.
    auto* readings =
        SceneValidationMemo::slotState<RecordsReadings>(SceneValidationMemo::Slot::audioRecords);
    if (readings == nullptr) {
        return std::make_shared<const Records>(readValidatedRecords(document));
    }
    for (const RecordsReading& reading : readings->entries) {
        if (SceneValidationMemo::isSameSection(reading.assets, document.assets)) {
            // The revision is not part of the match, so it is tested again on every hit. Assets
            // first read at revision 9 with a replayable record of revision 8 pass there, but are
            // refused for a document at revision 7.
            if (holdsRecordNewerThan(*reading.records, document.revision)) {
                throw packageFailure(kInconsistentHistoryMessage);
            }
            return reading.records;
        }
    }
    // A read that throws is not remembered, so faulty assets are read again and fail again on the
    // next call.
    auto records = std::make_shared<const Records>(readValidatedRecords(document));
    readings->remember(RecordsReading{document.assets, records});
    return records;
}

Records readValidatedRecords(const SceneDocument& document) {
    std::unordered_set<std::string> identifiers;
    std::unordered_set<std::string> paths;
    std::vector<SceneAudioAssetRecord> records;
    for (const JSONValue& entry : document.assets) {
        const JSONObject* object = entry.object();
        if (object != nullptr && !object->empty()) {
            if (const std::string* id = memberString(*object, kIDKey)) {
                // Identifiers are compared across all roles: a background asset and an audio asset
                // that are both called "a" clash.
                if (!identifiers.insert(*id).second) {
                    throw packageFailure(kDuplicateIdentityMessage);
                }
            }
        }
        if (!hasAudioRole(entry)) {
            continue;
        }
        auto decoded = SceneAudioAssetProjection::record(entry);
        if (!decoded) {
            throw packageFailure(kMalformedRecordMessage);
        }
        // Called for the failure it throws; its result is not needed.
        SceneAudioAssetValidator::validated(*decoded);
        const bool newerThanDocument =
            decoded->replayableImport && document.revision < decoded->revision;
        // Two audio records may not share a relative path. A shared path and a record newer than
        // the document give the same failure.
        if (!paths.insert(decoded->relativePath).second || newerThanDocument) {
            throw packageFailure(kInconsistentHistoryMessage);
        }
        records.push_back(std::move(*decoded));
    }
    return records;
}

}  // namespace

// Hands out a copy, so a caller may change the list without touching the remembered one.
std::vector<SceneAudioAssetRecord> SceneAudioAssetProjection::validatedRecords(
    const SceneDocument& document) {
    return *sharedValidatedRecords(document);
}

// The new record is checked before anything is copied. Audio records with its identifier are
// removed and the new one goes to the end, so replacing a in a, b, c gives b, c, a. With no such
// record it is simply added.
SceneDocument SceneAudioAssetProjection::replacing(const SceneAudioAssetRecord& record,
                                                   const SceneDocument& document) {
    SceneAudioAssetValidator::validated(record);
    SceneDocument result = document;
    result.assets.eraseIf([&](const JSONValue& entry) {
        const auto decoded = SceneAudioAssetProjection::record(entry);
        return decoded && decoded->id == record.id;
    });
    result.assets.push_back(record.storageValue());
    return result;
}

namespace {

void requireListed(const Records& records, const SceneAudioTrack& track) {
    const bool found = std::any_of(records.begin(), records.end(),
                                   [&](const auto& record) { return record.id == track.assetID; });
    if (!found) {
        throw packageFailure(kMissingAssetMessage);
    }
}

}  // namespace

// The records are checked even when the document stores no track, so damaged audio assets are
// refused either way.
void SceneAudioAssetProjection::validateReferences(const SceneDocument& document) {
    const auto records = sharedValidatedRecords(document);
    const auto stored = SceneAudioProjection::storedTrack(document);
    if (stored) {
        requireListed(*records, *stored->track);
    }
}

// Checks a given track against the document's records, whatever track the document itself stores.
void SceneAudioAssetProjection::validateReferences(const SceneAudioTrack& track,
                                                   const SceneDocument& document) {
    requireListed(*sharedValidatedRecords(document), track);
}

SceneDocument SceneAudioAssetProjection::pruningUnreferencedRecords(const SceneDocument& document) {
    // Run only for its failures: a damaged document is refused before anything is removed from it.
    sharedValidatedRecords(document);
    const auto track = SceneAudioProjection::track(document);
    SceneDocument result = document;
    result.assets.eraseIf([&](const JSONValue& entry) {
        if (!hasAudioRole(entry)) {
            return false;
        }
        const auto decoded = record(entry);
        // Without a track every audio record goes; with a track that uses "a", records a and b
        // shrink to a. Entries of other roles are kept above.
        return decoded && (!track || decoded->id != track->assetID);
    });
    return result;
}

}  // namespace mirel::scene
