/*
 * Turns the untyped entries of a document's `assets` into validated background records and checks
 * media references against them. The reference checks and validatedRecords go through
 * sharedValidatedRecords, which gets its list from readValidatedRecords, possibly a remembered
 * one, and then compares revisions with the document at hand. The single-record lookup and
 * `replacing` decode entries directly instead, so they also work on a document whose records would
 * not validate. Decoding itself lies with SceneBackgroundAssetRecord, which in turn calls
 * exactInt64 here for its integers.
 */
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kCompletePackageAction = "Choose a complete Mirel project package.";

enum class ProjectionFault {
    duplicateIdentity,
    malformedRecord,
    inconsistentHistory,
    missingBackgroundAsset,
    missingEnvironmentAsset,
    missingScreenAsset,
};

// Both views point at string literals or constants, so a FaultText can be returned and copied
// freely.
struct FaultText {
    std::string_view message;
    std::string_view suggestedAction;
};

FaultText faultTextOf(ProjectionFault fault) {
    switch (fault) {
        case ProjectionFault::duplicateIdentity:
            return {"The project contains duplicate asset identities.", kCompletePackageAction};
        case ProjectionFault::malformedRecord:
            return {"A stored background asset record is malformed.", kCompletePackageAction};
        case ProjectionFault::inconsistentHistory:
            return {"The stored background asset history is inconsistent.", kCompletePackageAction};
        case ProjectionFault::missingBackgroundAsset:
            return {"The background refers to a missing project asset.", kCompletePackageAction};
        case ProjectionFault::missingEnvironmentAsset:
            return {"The environment refers to a missing project asset.",
                    "Choose the environment image again."};
        case ProjectionFault::missingScreenAsset:
            return {"A device screen refers to a missing project asset.", kCompletePackageAction};
    }
    return {};
}

// Being noreturn, it lets callers go on as if the tested condition held: readValidatedRecords
// dereferences its optional right after the failing branch.
[[noreturn]] void failAssetProjection(ProjectionFault fault) {
    FaultText text = faultTextOf(fault);
    throw SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                             std::string(text.message), false, true, std::nullopt,
                             std::string(text.suggestedAction));
}

// Null both for an entry without a role and for a role that is not a text; isBackgroundEntry
// treats either as some other kind of entry, not as an error.
const std::string* roleOf(const JSONObject& entry) {
    const JSONValue* role = entry.find("role");
    return role == nullptr ? nullptr : role->string();
}

bool isBackgroundEntry(const JSONObject& entry) {
    const std::string* role = roleOf(entry);
    return role != nullptr && *role == SceneBackgroundAssetRecord::kRole;
}

// The first record with the reference's id must exist, serve `destination` and match the
// reference's kind and origin.
void requireRecord(const std::vector<SceneBackgroundAssetRecord>& records,
                   const SceneBackgroundMediaSettings& media,
                   SceneProjectMediaDestination destination, ProjectionFault fault) {
    const SceneBackgroundMediaReference& reference = media.reference;
    auto found = std::find_if(records.begin(), records.end(),
                              [&](const auto& record) { return record.id == reference.assetID; });
    // A missing id and a mismatch give the same fault: a video reference that names an image
    // record fails just like one that names nothing. The iterator is tested first because the
    // other comparisons dereference it.
    if (found == records.end() || found->destination != destination ||
        found->kind != reference.kind || found->origin != reference.origin) {
        failAssetProjection(fault);
    }
}

// Accepts an optional sign and decimal digits only: "+7" gives 7 and "-0" gives 0, while "", "-",
// "1.0" and "1e3" give nothing.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    // Parsed as a magnitude so that the most negative value fits.
    std::uint64_t magnitude = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // The text holds digits only by now, so this catches magnitudes beyond 64 bits, such as
    // 18446744073709551616.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        // The negative side reaches one further than the positive: 9223372036854775808 is allowed
        // here but refused below for a positive number.
        if (magnitude > kMax + 1) {
            return std::nullopt;
        }
        // That largest magnitude does not fit a signed value before it is negated, so the minimum
        // is returned directly.
        return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                                     : -static_cast<std::int64_t>(magnitude);
    }
    if (magnitude > kMax) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

// A replayable record written at a revision the document has not reached.
bool isAheadOfHistory(const SceneBackgroundAssetRecord& record, const SceneDocument& document) {
    // With the document at revision 7, a replayable record of revision 7 is fine and one of
    // revision 8 is ahead. Records that are not replayable are exempt.
    return record.replayableImport && record.revision > document.revision;
}

}  // namespace

std::vector<SceneBackgroundAssetRecord> SceneBackgroundAssetProjection::validatedRecords(
    const SceneDocument& document) {
    return *sharedValidatedRecords(document);
}

std::shared_ptr<const std::vector<SceneBackgroundAssetRecord>>
SceneBackgroundAssetProjection::sharedValidatedRecords(const SceneDocument& document) {
    // The records are a pure function of the assets: a validation scope reads each assets
    // section once. The revision is read only by the history check, the one check that can fail
    // once the records were read without a failure, so it runs on every call.
    auto records = SceneValidationMemo::rememberedResult<std::vector<SceneBackgroundAssetRecord>>(
        SceneValidationMemo::Step::backgroundAssetRecords,
        [&] {
            SceneValidationMemo::Inputs inputs;
            inputs.sections = {document.assets};
            return inputs;
        },
        [&] { return readValidatedRecords(document); });
    // A remembered list may have been read for a document with the same assets but another
    // revision. A record of revision 8 that passed at document revision 9 must still fail when the
    // document stands at 6.
    if (std::any_of(records->begin(), records->end(),
                    [&](const SceneBackgroundAssetRecord& record) {
                        return isAheadOfHistory(record, document);
                    })) {
        failAssetProjection(ProjectionFault::inconsistentHistory);
    }
    return records;
}

// Fails at the first bad entry in `assets` order. Entries that are not objects are passed over,
// and entries of other roles take part only in the identity check.
std::vector<SceneBackgroundAssetRecord> SceneBackgroundAssetProjection::readValidatedRecords(
    const SceneDocument& document) {
    std::vector<SceneBackgroundAssetRecord> records;
    std::unordered_set<std::string> seenIDs;
    for (const JSONValue& entryValue : document.assets) {
        const JSONObject* entry = entryValue.object();
        if (entry == nullptr) {
            continue;
        }
        // Identities are unique across every role, audio entries included.
        if (const JSONValue* idValue = entry->find("id")) {
            // An id that is missing or not a text is not counted here; for a background entry,
            // decoding rejects it below.
            if (const std::string* id = idValue->string()) {
                if (!seenIDs.insert(*id).second) {
                    failAssetProjection(ProjectionFault::duplicateIdentity);
                }
            }
        }
        if (!isBackgroundEntry(*entry)) {
            continue;
        }
        auto record = SceneBackgroundAssetRecord::fromStorageValue(entryValue);
        if (!record) {
            failAssetProjection(ProjectionFault::malformedRecord);
        }
        // Called for the failure it throws; the record is kept as decoded.
        SceneBackgroundAssetValidator::validated(*record);
        // Checked inside the loop as well, so that an early entry ahead of the history is reported
        // before a later malformed one.
        if (isAheadOfHistory(*record, document)) {
            failAssetProjection(ProjectionFault::inconsistentHistory);
        }
        records.push_back(std::move(*record));
    }
    return records;
}

void SceneBackgroundAssetProjection::validateReferences(const SceneBackgroundSettings& background,
                                                        const SceneDocument& document) {
    // Read before any slot is looked at, so bad records fail the call even when the background
    // uses no media.
    const auto records = sharedValidatedRecords(document);
    for (const auto* slot : {&background.image, &background.desktopImage, &background.video}) {
        if (slot->has_value()) {
            requireRecord(*records, **slot, SceneProjectMediaDestination::background,
                          ProjectionFault::missingBackgroundAsset);
        }
    }
}

void SceneBackgroundAssetProjection::validateReferences(const SceneEnvironmentSettings& environment,
                                                        const SceneDocument& document) {
    const auto records = sharedValidatedRecords(document);
    if (environment.image) {
        requireRecord(*records, *environment.image, SceneProjectMediaDestination::environment,
                      ProjectionFault::missingEnvironmentAsset);
    }
}

void SceneBackgroundAssetProjection::validateDeviceScreenReferences(const SceneDocument& document) {
    const auto records = sharedValidatedRecords(document);
    // Comes after the records, so a record failure is reported ahead of a device one. Holding both
    // shared results keeps the lists alive through the loops.
    const auto devices = SceneDeviceProjection::sharedDevices(document);
    for (const auto& device : *devices) {
        for (const auto& [slotID, presentation] : device.screenPresentations) {
            if (presentation.media) {
                requireRecord(*records, *presentation.media, SceneProjectMediaDestination::screen,
                              ProjectionFault::missingScreenAsset);
            }
        }
    }
}

std::optional<SceneBackgroundAssetRecord> SceneBackgroundAssetProjection::record(
    std::string_view assetID, const SceneDocument& document) {
    // Entries of another role do not decode, so an audio entry with the same id is passed over
    // rather than returned.
    for (const JSONValue& entry : document.assets) {
        auto candidate = SceneBackgroundAssetRecord::fromStorageValue(entry);
        if (candidate && candidate->id == assetID) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<SceneBackgroundAssetRecord> SceneBackgroundAssetProjection::record(
    const JSONValue& storageValue) {
    return SceneBackgroundAssetRecord::fromStorageValue(storageValue);
}

// The new entry goes to the end: replacing B in [A, B, C] gives [A, C, B]. It is built from the
// record alone, so members of the old entry that the record does not know are dropped. The
// document's revision is left as it is; a replayable record with a higher one fails
// sharedValidatedRecords until the caller raises it.
SceneDocument SceneBackgroundAssetProjection::replacing(const SceneBackgroundAssetRecord& record,
                                                        const SceneDocument& document) {
    SceneBackgroundAssetValidator::validated(record);
    SceneDocument changed = document;
    // Only entries that decode as background records are removed. An audio entry with the same id
    // stays, and validatedRecords then reports a duplicate identity.
    changed.assets.eraseIf([&](const JSONValue& entry) {
        auto existing = SceneBackgroundAssetRecord::fromStorageValue(entry);
        return existing && existing->id == record.id;
    });
    changed.assets.push_back(record.storageValue());
    return changed;
}

std::optional<std::int64_t> SceneBackgroundAssetProjection::exactInt64(const JSONValue* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    switch (value->kind()) {
        case JSONValue::Kind::number: {
            // The order of the tests below matters: NaN and out-of-range values must be turned
            // away before the cast, which is undefined for them. The round trip then finds
            // fractions: 2.0 gives 2, while 2.5 becomes 2 and no longer matches.
            double number = *value->number();
            // [-2^63, 2^63): both bounds are exact doubles.
            if (number != number || number < -0x1p63 || number >= 0x1p63 ||
                number != static_cast<double>(static_cast<std::int64_t>(number))) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(number);
        }
        case JSONValue::Kind::signedInteger:
            return value->signedIntegerPayload();
        case JSONValue::Kind::unsignedInteger: {
            std::uint64_t number = *value->unsignedIntegerPayload();
            if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(number);
        }
        // Read from its digits and not through a double, which would turn 9007199254740993 into
        // 9007199254740992. A raw "1e3" gives nothing, although the double 1000.0 gives 1000.
        case JSONValue::Kind::rawNumber:
            return parseDecimalInteger(*value->rawNumberToken());
        default:
            return std::nullopt;
    }
}

}  // namespace mirel::scene
