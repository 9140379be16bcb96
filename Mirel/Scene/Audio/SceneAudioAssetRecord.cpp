#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"

#include <array>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneISO8601Date.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kRoleKey = "role";
constexpr std::string_view kSchemaVersion = "schemaVersion";
constexpr double kSchemaVersionValue = 1;
constexpr std::string_view kID = "id";
constexpr std::string_view kOrigin = "origin";
constexpr std::string_view kDisplayName = "displayName";
constexpr std::string_view kCatalogID = "catalogID";
constexpr std::string_view kRelativePath = "relativePath";
constexpr std::string_view kContentTypeIdentifier = "contentTypeIdentifier";
constexpr std::string_view kByteCount = "byteCount";
constexpr std::string_view kDurationSeconds = "durationSeconds";
constexpr std::string_view kSHA256 = "sha256";
constexpr std::string_view kOperationID = "operationID";
constexpr std::string_view kReplayableImport = "replayableImport";
constexpr std::string_view kPreviousRevision = "previousRevision";
constexpr std::string_view kRevision = "revision";
constexpr std::string_view kImportedAt = "importedAt";

constexpr std::array<std::string_view, 3> kOriginTexts = {"imported_file", "bundled_catalog",
                                                          "user_library"};

const std::string* storedString(const JSONObject& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member == nullptr ? nullptr : member->string();
}

}  // namespace

std::string_view toString(SceneAudioAssetOrigin origin) {
    return kOriginTexts[static_cast<std::size_t>(origin)];
}

std::optional<SceneAudioAssetOrigin> sceneAudioAssetOriginFromString(std::string_view text) {
    for (std::size_t index = 0; index < kOriginTexts.size(); ++index) {
        if (kOriginTexts[index] == text) {
            return static_cast<SceneAudioAssetOrigin>(index);
        }
    }
    return std::nullopt;
}

JSONValue SceneAudioAssetRecord::storageValue(const JSONValue* preserving) const {
    JSONObject object;
    if (preserving != nullptr && preserving->object() != nullptr) {
        object = *preserving->object();
    }
    object.set(std::string(kRoleKey), kRole);
    object.set(std::string(kSchemaVersion), kSchemaVersionValue);
    object.set(std::string(kID), id);
    object.set(std::string(kOrigin), toString(origin));
    object.set(std::string(kDisplayName), displayName);
    object.set(std::string(kCatalogID), catalogID ? JSONValue(*catalogID) : JSONValue(nullptr));
    object.set(std::string(kRelativePath), relativePath);
    object.set(std::string(kContentTypeIdentifier), contentTypeIdentifier);
    object.set(std::string(kByteCount), JSONValue::integer(byteCount));
    object.set(std::string(kDurationSeconds), durationSeconds);
    object.set(std::string(kSHA256), sha256);
    object.set(std::string(kOperationID), operationID);
    object.set(std::string(kReplayableImport), replayableImport);
    object.set(std::string(kPreviousRevision), JSONValue::integer(previousRevision));
    object.set(std::string(kRevision), JSONValue::integer(revision));
    object.set(std::string(kImportedAt), support::formatISO8601(importedAt));
    return object;
}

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
    const JSONValue* schemaVersion = object->find(kSchemaVersion);
    if (schemaVersion == nullptr || schemaVersion->doubleValue() != kSchemaVersionValue) {
        return std::nullopt;
    }
    const std::string* id = storedString(*object, kID);
    const std::string* displayName = storedString(*object, kDisplayName);
    const std::string* relativePath = storedString(*object, kRelativePath);
    const std::string* contentType = storedString(*object, kContentTypeIdentifier);
    const std::string* sha256 = storedString(*object, kSHA256);
    const std::string* operationID = storedString(*object, kOperationID);
    if (id == nullptr || displayName == nullptr || relativePath == nullptr ||
        contentType == nullptr || sha256 == nullptr || operationID == nullptr) {
        return std::nullopt;
    }
    const std::string* originText = storedString(*object, kOrigin);
    const auto origin =
        originText == nullptr ? std::nullopt : sceneAudioAssetOriginFromString(*originText);
    if (!origin) {
        return std::nullopt;
    }
    std::optional<std::string> catalogID;
    if (const JSONValue* member = object->find(kCatalogID);
        member != nullptr && !member->isNull()) {
        if (!member->isString()) {
            return std::nullopt;
        }
        catalogID = *member->string();
    }
    const auto byteCount = SceneBackgroundAssetProjection::exactInt64(object->find(kByteCount));
    const auto previousRevision =
        SceneBackgroundAssetProjection::exactInt64(object->find(kPreviousRevision));
    const auto revision = SceneBackgroundAssetProjection::exactInt64(object->find(kRevision));
    if (!byteCount || !previousRevision || !revision) {
        return std::nullopt;
    }
    const JSONValue* duration = object->find(kDurationSeconds);
    const auto durationSeconds = duration == nullptr ? std::nullopt : duration->doubleValue();
    if (!durationSeconds) {
        return std::nullopt;
    }
    bool replayableImport = true;
    if (const JSONValue* member = object->find(kReplayableImport)) {
        if (!member->boolean()) {
            return std::nullopt;
        }
        replayableImport = *member->boolean();
    }
    const std::string* importedAtText = storedString(*object, kImportedAt);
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

SceneAudioAssetRecord SceneAudioAssetRecord::fromJSON(const JSONValue& value,
                                                      const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneAudioAssetRecord record;
    record.id = reader.string(kID);
    const std::string origin = reader.string(kOrigin);
    const auto parsedOrigin = sceneAudioAssetOriginFromString(origin);
    if (!parsedOrigin) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(kOrigin),
                                  "Cannot initialize SceneAudioAssetOrigin from invalid String "
                                  "value " +
                                      origin);
    }
    record.origin = *parsedOrigin;
    record.displayName = reader.string(kDisplayName);
    record.catalogID = reader.optionalString(kCatalogID);
    record.relativePath = reader.string(kRelativePath);
    record.contentTypeIdentifier = reader.string(kContentTypeIdentifier);
    record.byteCount = reader.int64(kByteCount);
    record.durationSeconds = reader.number(kDurationSeconds);
    record.sha256 = reader.string(kSHA256);
    record.operationID = reader.string(kOperationID);
    record.replayableImport = reader.boolean(kReplayableImport);
    record.previousRevision = reader.int64(kPreviousRevision);
    record.revision = reader.int64(kRevision);
    record.importedAt = readISO8601Date(reader, kImportedAt);
    return record;
}

JSONValue SceneAudioAssetRecord::toJSON() const {
    JSONObject object;
    object.set(std::string(kID), id);
    object.set(std::string(kOrigin), toString(origin));
    object.set(std::string(kDisplayName), displayName);
    if (catalogID) {
        object.set(std::string(kCatalogID), *catalogID);
    }
    object.set(std::string(kRelativePath), relativePath);
    object.set(std::string(kContentTypeIdentifier), contentTypeIdentifier);
    object.set(std::string(kByteCount), JSONValue::integer(byteCount));
    object.set(std::string(kDurationSeconds), durationSeconds);
    object.set(std::string(kSHA256), sha256);
    object.set(std::string(kOperationID), operationID);
    object.set(std::string(kReplayableImport), replayableImport);
    object.set(std::string(kPreviousRevision), JSONValue::integer(previousRevision));
    object.set(std::string(kRevision), JSONValue::integer(revision));
    object.set(std::string(kImportedAt), iso8601DateJSON(importedAt));
    return object;
}

}  // namespace mirel::scene
