/*
 * Converts a background asset record to and from two JSON forms. storageValue and fromStorageValue
 * serve the entries of a document's `assets`, which carry a role; toJSON and fromJSON serve a form
 * without one. The storage reader answers unfit input with nothing, while the other throws a
 * decoding failure that carries the path. A new field has to be added to all four methods, or it
 * is lost on one of the ways. Reading fromStorageValue checks shape, not sense: a negative byte
 * count still decodes and is left to the validator.
 */
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"

#include <utility>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/JSON/JSONEnumDecoding.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kDestinationKey = "destination";
constexpr std::string_view kCatalogResourceIDKey = "catalogResourceID";
constexpr std::string_view kImportedSettingsKey = "importedSettings";

// Null for a missing member and for one that is not a text, so callers can treat both as
// unreadable with one test.
const std::string* assetRecordStringMember(const JSONObject& object, std::string_view key) {
    const JSONValue* value = object.find(key);
    return value == nullptr ? nullptr : value->string();
}

// Text that does not parse fails with the path of the date member itself, so the error names the
// exact place.
std::chrono::system_clock::time_point decodeDate(const JSONRecordReader& reader,
                                                 std::string_view key) {
    std::string text = reader.string(key);
    if (auto date = support::parseISO8601(text)) {
        return *date;
    }
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                              "Expected an ISO 8601 date.");
}

}  // namespace

JSONValue SceneBackgroundAssetRecord::storageValue(const JSONValue* preserving) const {
    JSONObject entry;
    // Starting from a copy of the old entry keeps members this class does not know. Its own
    // members are all set again below, so none of them survives with an old value.
    if (preserving != nullptr && preserving->object() != nullptr) {
        entry = *preserving->object();
    }
    entry.set(std::string(kRoleKey), kRole);
    entry.set(std::string(kIDKey), id);
    entry.set(std::string(kKindKey), toString(kind));
    entry.set(std::string(kOriginKey), toString(origin));
    entry.set(std::string(kRelativePathKey), relativePath);
    entry.set(std::string(kContentTypeIdentifierKey), contentTypeIdentifier);
    entry.set(std::string(kByteCountKey), JSONValue::integer(byteCount));
    entry.set(std::string(kSHA256Key), sha256);
    entry.set(std::string(kOperationIDKey), operationID);
    entry.set(std::string(kDestinationKey), toString(destination));
    if (screenTarget) {
        entry.set(std::string(kScreenTargetKey), screenTarget->storageValue());
    } else {
        // Written as null rather than skipped: with a preserved entry, skipping would leave the
        // old target in place. fromStorageValue reads null as no target.
        entry.set(std::string(kScreenTargetKey), nullptr);
    }
    if (catalogResourceID) {
        entry.set(std::string(kCatalogResourceIDKey), *catalogResourceID);
    } else {
        entry.set(std::string(kCatalogResourceIDKey), nullptr);
    }
    entry.set(std::string(kReplayableImportKey), replayableImport);
    // The settings are handed their own old value from the copied entry. The lookup is done before
    // `set` changes the entry; on a fresh entry it finds nothing and a null pointer is passed.
    entry.set(std::string(kImportedSettingsKey),
              importedSettings.storageValue(entry.find(kImportedSettingsKey)));
    entry.set(std::string(kPreviousRevisionKey), JSONValue::integer(previousRevision));
    entry.set(std::string(kRevisionKey), JSONValue::integer(revision));
    entry.set(std::string(kImportedAtKey), support::formatISO8601(importedAt));
    return entry;
}

// Nothing is returned both for an entry of another role and for a damaged background entry. A
// caller that must tell them apart looks at the role first, as
// SceneBackgroundAssetProjection::readValidatedRecords does.
std::optional<SceneBackgroundAssetRecord> SceneBackgroundAssetRecord::fromStorageValue(
    const JSONValue& value) {
    const JSONObject* entry = value.object();
    if (entry == nullptr) {
        return std::nullopt;
    }
    const std::string* role = assetRecordStringMember(*entry, kRoleKey);
    if (role == nullptr || *role != kRole) {
        return std::nullopt;
    }

    SceneBackgroundAssetRecord record;
    const std::string* identifier = assetRecordStringMember(*entry, kIDKey);
    if (identifier == nullptr) {
        return std::nullopt;
    }
    record.id = *identifier;

    const std::string* kindText = assetRecordStringMember(*entry, kKindKey);
    // A missing kind, one that is not a text and an unknown name all end up as no value here; the
    // origin below is read the same way.
    auto kindValue = kindText ? sceneBackgroundMediaKindFromString(*kindText) : std::nullopt;
    if (!kindValue) {
        return std::nullopt;
    }
    record.kind = *kindValue;

    const std::string* originText = assetRecordStringMember(*entry, kOriginKey);
    auto originValue =
        originText ? sceneBackgroundMediaOriginFromString(*originText) : std::nullopt;
    if (!originValue) {
        return std::nullopt;
    }
    record.origin = *originValue;

    const std::string* path = assetRecordStringMember(*entry, kRelativePathKey);
    const std::string* contentType = assetRecordStringMember(*entry, kContentTypeIdentifierKey);
    if (path == nullptr || contentType == nullptr) {
        return std::nullopt;
    }
    record.relativePath = *path;
    record.contentTypeIdentifier = *contentType;

    // exactInt64 accepts the null pointer of a missing member. A stored 2048.0 reads as 2048,
    // while 2048.5 makes the record unreadable.
    auto bytes = SceneBackgroundAssetProjection::exactInt64(entry->find(kByteCountKey));
    if (!bytes) {
        return std::nullopt;
    }
    record.byteCount = *bytes;

    const std::string* digest = assetRecordStringMember(*entry, kSHA256Key);
    const std::string* operation = assetRecordStringMember(*entry, kOperationIDKey);
    if (digest == nullptr || operation == nullptr) {
        return std::nullopt;
    }
    record.sha256 = *digest;
    record.operationID = *operation;

    // A missing destination means the background; a present one must be a destination text.
    if (const JSONValue* destinationValue = entry->find(kDestinationKey)) {
        // Null is not a text, so an explicit null destination makes the record unreadable, unlike
        // a null screen target or catalogue id.
        const std::string* text = destinationValue->string();
        auto destinationCase = text ? sceneProjectMediaDestinationFromString(*text) : std::nullopt;
        if (!destinationCase) {
            return std::nullopt;
        }
        record.destination = *destinationCase;
    }

    // Missing or null is none; anything else only belongs to a screen and must read as a target.
    if (const JSONValue* targetValue = entry->find(kScreenTargetKey);
        targetValue != nullptr && !targetValue->isNull()) {
        // Relies on the destination having been read above. A missing one counts as the
        // background, so a target beside it is refused.
        if (record.destination != SceneProjectMediaDestination::screen) {
            return std::nullopt;
        }
        record.screenTarget = SceneDeviceScreenTarget::fromStorageValue(targetValue);
        if (!record.screenTarget) {
            return std::nullopt;
        }
    }

    if (const JSONValue* catalogValue = entry->find(kCatalogResourceIDKey);
        catalogValue != nullptr && !catalogValue->isNull()) {
        const std::string* text = catalogValue->string();
        // Only a missing member or null means no catalogue id; a number, for instance, rejects the
        // whole record.
        if (text == nullptr) {
            return std::nullopt;
        }
        record.catalogResourceID = *text;
    }

    // When the member is absent the flag keeps its default; when present it must be a boolean, and
    // null is not one.
    if (const JSONValue* replayableValue = entry->find(kReplayableImportKey)) {
        auto flag = replayableValue->boolean();
        if (!flag) {
            return std::nullopt;
        }
        record.replayableImport = *flag;
    }

    // A missing member is passed on as a null pointer, and whether that is acceptable is decided
    // there. If no settings come back, the whole record is unreadable.
    auto settings =
        SceneBackgroundMediaSettings::fromStorageValue(entry->find(kImportedSettingsKey));
    if (!settings) {
        return std::nullopt;
    }
    record.importedSettings = std::move(*settings);

    auto previous = SceneBackgroundAssetProjection::exactInt64(entry->find(kPreviousRevisionKey));
    auto current = SceneBackgroundAssetProjection::exactInt64(entry->find(kRevisionKey));
    // Both revisions are required, but their order is not compared here.
    if (!previous || !current) {
        return std::nullopt;
    }
    record.previousRevision = *previous;
    record.revision = *current;

    const std::string* dateText = assetRecordStringMember(*entry, kImportedAtKey);
    auto date = dateText ? support::parseISO8601(*dateText) : std::nullopt;
    if (!date) {
        return std::nullopt;
    }
    record.importedAt = *date;
    return record;
}

// Stricter about presence than fromStorageValue: destination and the replayable flag are read as
// required members here, while a stored entry may leave them out.
SceneBackgroundAssetRecord SceneBackgroundAssetRecord::fromJSON(const JSONValue& value,
                                                                const JSONCodingPath& path) {
    JSONRecordReader reader(value, path);
    SceneBackgroundAssetRecord record;
    record.id = reader.string(kIDKey);
    record.kind = decodeJSONEnum(reader, kKindKey, &sceneBackgroundMediaKindFromString);
    record.origin = decodeJSONEnum(reader, kOriginKey, &sceneBackgroundMediaOriginFromString);
    record.relativePath = reader.string(kRelativePathKey);
    record.contentTypeIdentifier = reader.string(kContentTypeIdentifierKey);
    record.byteCount = reader.int64(kByteCountKey);
    record.sha256 = reader.string(kSHA256Key);
    record.operationID = reader.string(kOperationIDKey);
    record.destination =
        decodeJSONEnum(reader, kDestinationKey, &sceneProjectMediaDestinationFromString);
    // Missing and null both mean no target. Unlike fromStorageValue, this reader does not compare
    // the target with the destination.
    if (const JSONValue* target = reader.optionalValue(kScreenTargetKey);
        target != nullptr && !target->isNull()) {
        record.screenTarget =
            SceneDeviceScreenTarget::fromJSON(*target, reader.pathFor(kScreenTargetKey));
    }
    record.catalogResourceID = reader.optionalString(kCatalogResourceIDKey);
    record.replayableImport = reader.boolean(kReplayableImportKey);
    // The nested path is passed along so that a failure inside the settings is reported from the
    // root of the input, not from the settings object.
    record.importedSettings = SceneBackgroundMediaSettings::fromJSON(
        reader.value(kImportedSettingsKey), reader.pathFor(kImportedSettingsKey));
    record.previousRevision = reader.int64(kPreviousRevisionKey);
    record.revision = reader.int64(kRevisionKey);
    record.importedAt = decodeDate(reader, kImportedAtKey);
    return record;
}

// Builds a new object each time, so there are no old members to keep or clear. The role is left
// out, which means fromStorageValue does not accept the result.
JSONValue SceneBackgroundAssetRecord::toJSON() const {
    JSONObject object;
    object.set(std::string(kIDKey), id);
    object.set(std::string(kKindKey), toString(kind));
    object.set(std::string(kOriginKey), toString(origin));
    object.set(std::string(kRelativePathKey), relativePath);
    object.set(std::string(kContentTypeIdentifierKey), contentTypeIdentifier);
    object.set(std::string(kByteCountKey), JSONValue::integer(byteCount));
    object.set(std::string(kSHA256Key), sha256);
    object.set(std::string(kOperationIDKey), operationID);
    object.set(std::string(kDestinationKey), toString(destination));
    // Absent optionals are omitted here, where storageValue writes null; fromJSON reads a missing
    // target as none.
    if (screenTarget) {
        object.set(std::string(kScreenTargetKey), screenTarget->toJSON());
    }
    if (catalogResourceID) {
        object.set(std::string(kCatalogResourceIDKey), *catalogResourceID);
    }
    object.set(std::string(kReplayableImportKey), replayableImport);
    object.set(std::string(kImportedSettingsKey), importedSettings.toJSON());
    object.set(std::string(kPreviousRevisionKey), JSONValue::integer(previousRevision));
    object.set(std::string(kRevisionKey), JSONValue::integer(revision));
    object.set(std::string(kImportedAtKey), support::formatISO8601(importedAt));
    return object;
}

}  // namespace mirel::scene
