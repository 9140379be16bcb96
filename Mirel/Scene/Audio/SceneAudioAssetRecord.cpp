/*
 * Converts audio asset records between memory and two JSON forms: the entry stored in a document's
 * `assets`, and the coding form carried by payloads and results. The stored reader returns nothing
 * for an entry it cannot read, so mixed entries can be scanned without exceptions, while the
 * coding reader throws with the path of the failing key. Both writers share one helper for the
 * file and import members, which keeps those keys alike. Role and schema version belong to the
 * stored form alone. Ranges, path and digest are not checked here; SceneAudioAssetValidator does
 * that.
 */
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"

#include <array>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {

namespace {

constexpr double kAudioAssetSchemaVersion = 1;
constexpr std::string_view kDisplayName = "displayName";
constexpr std::string_view kCatalogID = "catalogID";
constexpr std::string_view kDurationSeconds = "durationSeconds";

// Indexed by the enumerator's value, so the order must match SceneAudioAssetOrigin: importedFile
// is 0 and gives "imported_file", userLibrary is 2 and gives "user_library". A new enumerator
// needs its text at the same position. The texts are written into documents, so changing one makes
// entries that hold the old text unreadable.
constexpr std::array<std::string_view, 3> kAudioOriginTexts = {"imported_file", "bundled_catalog",
                                                               "user_library"};

// A missing member and a member of another type both give null, so callers need a single test. The
// result is a pointer and not a copy; use it while the object is alive and unchanged.
const std::string* storedString(const JSONObject& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? nullptr : member->string();
}

// The members of the copied file and of the import that made it, alike in the stored and the
// JSON form.
void setAudioAssetFileFields(const SceneAudioAssetRecord& record, JSONObject& object) {
    object.set(std::string(kRelativePathKey), record.relativePath);
    object.set(std::string(kContentTypeIdentifierKey), record.contentTypeIdentifier);
    // Counts and revisions go through the integer factory to stay exact; a double cannot represent
    // every integer above 2^53.
    object.set(std::string(kByteCountKey), JSONValue::integer(record.byteCount));
    object.set(std::string(kDurationSeconds), record.durationSeconds);
    object.set(std::string(kSHA256Key), record.sha256);
    object.set(std::string(kOperationIDKey), record.operationID);
    object.set(std::string(kReplayableImportKey), record.replayableImport);
    object.set(std::string(kPreviousRevisionKey), JSONValue::integer(record.previousRevision));
    object.set(std::string(kRevisionKey), JSONValue::integer(record.revision));
}

}  // namespace

// The value is used as an index without a bounds check, so it must be one of the three declared
// enumerators.
std::string_view toString(SceneAudioAssetOrigin origin) {
    return kAudioOriginTexts[static_cast<std::size_t>(origin)];
}

// Inverse of toString(): the position of the matching text is cast back to the enumerator. The
// match is exact and case-sensitive, so "Imported_File" gives nothing.
std::optional<SceneAudioAssetOrigin> sceneAudioAssetOriginFromString(std::string_view text) {
    for (std::size_t index = 0; index < kAudioOriginTexts.size(); ++index) {
        if (kAudioOriginTexts[index] == text) {
            return static_cast<SceneAudioAssetOrigin>(index);
        }
    }
    return std::nullopt;
}

JSONValue SceneAudioAssetRecord::storageValue(const JSONValue* preserving) const {
    JSONObject object;
    // Starting from a copy keeps members this code does not know; the calls below then overwrite
    // the known ones. A null pointer, or a value that is not an object, starts from an empty
    // object.
    if (preserving != nullptr && preserving->object() != nullptr) {
        object = *preserving->object();
    }
    object.set(std::string(kRoleKey), kRole);
    object.set(std::string(kSchemaVersionKey), kAudioAssetSchemaVersion);
    object.set(std::string(kIDKey), id);
    object.set(std::string(kOriginKey), toString(origin));
    object.set(std::string(kDisplayName), displayName);
    // Null is written rather than skipping the key, because a catalog id copied from the preserved
    // object would otherwise survive in a record that has none.
    object.set(std::string(kCatalogID), catalogID ? JSONValue(*catalogID) : JSONValue(nullptr));
    setAudioAssetFileFields(*this, object);
    object.set(std::string(kImportedAtKey), support::formatISO8601(importedAt));
    return object;
}

// The record is built only after every member has been read, so the caller gets a complete record
// or nothing. Nothing covers both a foreign entry and a damaged audio entry; the result does not
// tell them apart.
std::optional<SceneAudioAssetRecord> SceneAudioAssetRecord::fromStorageValue(
    const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr || object->empty()) {
        return std::nullopt;
    }
    const std::string* role = storedString(*object, kRoleKey);
    if (role == nullptr || *role != kRole) {
        return std::nullopt;
    }
    const JSONValue* schemaVersion = object->find(kSchemaVersionKey);
    // The number is optional, so a version that is not numeric compares unequal to 1 and is
    // refused just like a different version.
    if (schemaVersion == nullptr || schemaVersion->doubleValue() != kAudioAssetSchemaVersion) {
        return std::nullopt;
    }
    const std::string* id = storedString(*object, kIDKey);
    const std::string* displayName = storedString(*object, kDisplayName);
    const std::string* relativePath = storedString(*object, kRelativePathKey);
    const std::string* contentType = storedString(*object, kContentTypeIdentifierKey);
    const std::string* sha256 = storedString(*object, kSHA256Key);
    const std::string* operationID = storedString(*object, kOperationIDKey);
    if (id == nullptr || displayName == nullptr || relativePath == nullptr ||
        contentType == nullptr || sha256 == nullptr || operationID == nullptr) {
        return std::nullopt;
    }
    const std::string* originText = storedString(*object, kOriginKey);
    const auto origin =
        originText == nullptr ? std::nullopt : sceneAudioAssetOriginFromString(*originText);
    if (!origin) {
        return std::nullopt;
    }
    std::optional<std::string> catalogID;
    // A missing member and an explicit null both mean no catalog id. Any other type, such as a
    // number, rejects the whole entry instead of being ignored.
    if (const JSONValue* member = object->find(kCatalogID);
        member != nullptr && !member->isNull()) {
        if (!member->isString()) {
            return std::nullopt;
        }
        catalogID = *member->string();
    }
    const auto byteCount = SceneBackgroundAssetProjection::exactInt64(object->find(kByteCountKey));
    const auto previousRevision =
        SceneBackgroundAssetProjection::exactInt64(object->find(kPreviousRevisionKey));
    const auto revision = SceneBackgroundAssetProjection::exactInt64(object->find(kRevisionKey));
    // No default stands in for an unreadable count or revision: one failure among the three
    // rejects the entry.
    if (!byteCount || !previousRevision || !revision) {
        return std::nullopt;
    }
    const JSONValue* duration = object->find(kDurationSeconds);
    const auto durationSeconds = duration == nullptr ? std::nullopt : duration->doubleValue();
    if (!durationSeconds) {
        return std::nullopt;
    }
    // An entry without this member counts as replayable, whereas fromJSON() insists on the key.
    bool replayableImport = true;
    if (const JSONValue* member = object->find(kReplayableImportKey)) {
        // Asks whether the member is a boolean, not whether it is true; a stored false passes and
        // is taken over below.
        if (!member->boolean()) {
            return std::nullopt;
        }
        replayableImport = *member->boolean();
    }
    const std::string* importedAtText = storedString(*object, kImportedAtKey);
    const auto importedAt =
        importedAtText == nullptr ? std::nullopt : support::parseISO8601(*importedAtText);
    if (!importedAt) {
        return std::nullopt;
    }

    SceneAudioAssetRecord record;
    record.id = *id;
    record.origin = *origin;
    record.displayName = *displayName;
    record.catalogID = std::move(catalogID);
    record.relativePath = *relativePath;
    record.contentTypeIdentifier = *contentType;
    record.byteCount = *byteCount;
    record.durationSeconds = *durationSeconds;
    record.sha256 = *sha256;
    record.operationID = *operationID;
    record.replayableImport = replayableImport;
    record.previousRevision = *previousRevision;
    record.revision = *revision;
    record.importedAt = *importedAt;
    return record;
}

// Reads the coding form, which has no role or schema version to test. Keys are read in sequence
// and the first failure ends the reading, so an object with several bad keys reports just one.
SceneAudioAssetRecord SceneAudioAssetRecord::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneAudioAssetRecord record;
    record.id = reader.string(kIDKey);
    const std::string origin = reader.string(kOriginKey);
    const auto parsedOrigin = sceneAudioAssetOriginFromString(origin);
    // The reader has established only that the member is a string; a text outside the three known
    // origins is reported as corrupted data at the origin's own path.
    if (!parsedOrigin) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted,
                                  reader.pathFor(kOriginKey),
                                  "Cannot initialize SceneAudioAssetOrigin from invalid String "
                                  "value " +
                                      origin);
    }
    record.origin = *parsedOrigin;
    record.displayName = reader.string(kDisplayName);
    record.catalogID = reader.optionalString(kCatalogID);
    record.relativePath = reader.string(kRelativePathKey);
    record.contentTypeIdentifier = reader.string(kContentTypeIdentifierKey);
    record.byteCount = reader.int64(kByteCountKey);
    record.durationSeconds = reader.number(kDurationSeconds);
    record.sha256 = reader.string(kSHA256Key);
    record.operationID = reader.string(kOperationIDKey);
    record.replayableImport = reader.boolean(kReplayableImportKey);
    record.previousRevision = reader.int64(kPreviousRevisionKey);
    record.revision = reader.int64(kRevisionKey);
    record.importedAt = readISO8601Date(reader, kImportedAtKey);
    return record;
}

// Builds from an empty object, so unlike storageValue() it carries no foreign members and can
// simply leave out an absent catalog id.
JSONValue SceneAudioAssetRecord::toJSON() const {
    JSONObject object;
    object.set(std::string(kIDKey), id);
    object.set(std::string(kOriginKey), toString(origin));
    object.set(std::string(kDisplayName), displayName);
    if (catalogID) {
        object.set(std::string(kCatalogID), *catalogID);
    }
    setAudioAssetFileFields(*this, object);
    object.set(std::string(kImportedAtKey), iso8601DateJSON(importedAt));
    return object;
}

}  // namespace mirel::scene
