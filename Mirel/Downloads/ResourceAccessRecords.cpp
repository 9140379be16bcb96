#include "Mirel/Downloads/ResourceAccessRecords.h"

#include "Mirel/Catalog/Devices/Records/DeviceResourceSummaryJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::downloads {

namespace {

using scene::JSONArray;
using scene::JSONDecodingFailure;
using scene::JSONObject;
using scene::JSONRecordReader;
using scene::JSONValue;

[[noreturn]] void corrupted(const JSONRecordReader& reader, std::string_view key) {
    throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
                              "Unknown or malformed value.");
}

ResourceTime readTime(const JSONRecordReader& reader, std::string_view key) {
    const std::optional<ResourceTime> time = support::parseISO8601(reader.string(key));
    if (!time) {
        corrupted(reader, key);
    }
    return *time;
}

std::optional<ResourceTime> readOptionalTime(const JSONRecordReader& reader, std::string_view key) {
    if (!reader.optionalString(key)) {
        return std::nullopt;
    }
    return readTime(reader, key);
}

template <typename Enum, typename Reader>
Enum readEnum(const JSONRecordReader& reader, std::string_view key, Reader fromText) {
    const std::optional<Enum> value = fromText(reader.string(key));
    if (!value) {
        corrupted(reader, key);
    }
    return *value;
}

template <typename Enum, typename Reader>
std::optional<Enum> readOptionalEnum(const JSONRecordReader& reader, std::string_view key,
                                     Reader fromText) {
    if (!reader.optionalString(key)) {
        return std::nullopt;
    }
    return readEnum<Enum>(reader, key, fromText);
}

void setOptional(JSONObject& object, std::string key, const std::optional<std::string>& text) {
    if (text) {
        object.set(std::move(key), JSONValue(*text));
    }
}

void setOptional(JSONObject& object, std::string key, const std::optional<std::int64_t>& value) {
    if (value) {
        object.set(std::move(key), JSONValue::integer(*value));
    }
}

void setOptional(JSONObject& object, std::string key, const std::optional<ResourceTime>& time) {
    if (time) {
        object.set(std::move(key), JSONValue(support::formatISO8601(*time)));
    }
}

JSONArray stringArray(const std::vector<std::string>& texts) {
    JSONArray array;
    for (const std::string& text : texts) {
        array.push_back(JSONValue(text));
    }
    return array;
}

std::vector<std::string> readStrings(const JSONRecordReader& reader, std::string_view key) {
    std::vector<std::string> texts;
    const JSONArray& array = reader.array(key);
    for (std::size_t index = 0; index < array.size(); ++index) {
        texts.push_back(scene::decodeJSONString(array[index], reader.pathFor(key)));
    }
    return texts;
}

}  // namespace

JSONValue toJSON(const ResourceCatalogMetadata& metadata) {
    JSONArray descriptors;
    for (const auto& descriptor : metadata.deviceDescriptors) {
        descriptors.push_back(catalog::DeviceResourceSummaryJSON::toJSON(descriptor));
    }
    JSONObject object{{"schemaVersion", JSONValue::integer(metadata.schemaVersion)},
                      {"deviceDescriptors", JSONValue(std::move(descriptors))}};
    if (metadata.sceneResource) {
        object.set("sceneResource", *metadata.sceneResource);
    }
    if (const auto& templateMetadata = metadata.templateMetadata) {
        JSONObject templ{{"id", JSONValue(templateMetadata->id)},
                         {"name", JSONValue(templateMetadata->name)}};
        setOptional(templ, "localizedName", templateMetadata->localizedName);
        templ.set("source", JSONValue(templateMetadata->source));
        templ.set("packID", JSONValue(templateMetadata->packID));
        templ.set("packVersion", JSONValue(templateMetadata->packVersion));
        templ.set("licenseReference", JSONValue(templateMetadata->licenseReference));
        templ.set("templateChecksum", JSONValue(templateMetadata->templateChecksum));
        object.set("template", JSONValue(std::move(templ)));
    }
    return JSONValue(std::move(object));
}

ResourceCatalogMetadata resourceCatalogMetadataFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceCatalogMetadata metadata;
    metadata.schemaVersion = reader.int64("schemaVersion");
    for (const JSONValue& descriptor : reader.array("deviceDescriptors")) {
        metadata.deviceDescriptors.push_back(
            catalog::DeviceResourceSummaryJSON::summaryFromJSON(descriptor));
    }
    if (const JSONValue* sceneResource = reader.optionalValue("sceneResource")) {
        metadata.sceneResource = *sceneResource;
    }
    if (const std::optional<JSONRecordReader> templ = reader.optionalObject("template")) {
        metadata.templateMetadata =
            ResourceCatalogTemplateMetadata{templ->string("id"),
                                            templ->string("name"),
                                            templ->optionalString("localizedName"),
                                            templ->string("source"),
                                            templ->string("packID"),
                                            templ->string("packVersion"),
                                            templ->string("licenseReference"),
                                            templ->string("templateChecksum")};
    }
    return metadata;
}

std::string_view wireText(ResourceAccessRole role) {
    switch (role) {
        case ResourceAccessRole::standaloneDevice:
            return "STANDALONE_DEVICE";
        case ResourceAccessRole::composition:
            return "COMPOSITION";
        case ResourceAccessRole::templateResource:
            return "TEMPLATE";
    }
    return "STANDALONE_DEVICE";
}

std::optional<ResourceAccessRole> resourceAccessRoleFromWire(std::string_view text) {
    for (auto role : {ResourceAccessRole::standaloneDevice, ResourceAccessRole::composition,
                      ResourceAccessRole::templateResource}) {
        if (wireText(role) == text) {
            return role;
        }
    }
    return std::nullopt;
}

std::string_view toString(ResourceAvailability availability) {
    switch (availability) {
        case ResourceAvailability::published:
            return "PUBLISHED";
        case ResourceAvailability::unlisted:
            return "UNLISTED";
        case ResourceAvailability::disabled:
            return "DISABLED";
    }
    return "DISABLED";
}

std::optional<ResourceAvailability> resourceAvailabilityFromString(std::string_view text) {
    for (auto availability : {ResourceAvailability::published, ResourceAvailability::unlisted,
                              ResourceAvailability::disabled}) {
        if (toString(availability) == text) {
            return availability;
        }
    }
    return std::nullopt;
}

std::size_t ResourceAccessCatalogItem::hash() const {
    return toJSON().hash();
}

ResourceAccessCatalogItem ResourceAccessCatalogItem::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceAccessCatalogItem item;
    item.resourceCode = reader.string("resourceCode");
    item.kind = readEnum<ResourceAccessKind>(reader, "kind", scene::resourceAccessKindFromString);
    item.role = readEnum<ResourceAccessRole>(reader, "role", resourceAccessRoleFromWire);
    item.displayName = reader.string("displayName");
    item.localizedName = reader.optionalString("localizedName");
    item.scope = reader.string("scope");
    item.availability =
        readEnum<ResourceAvailability>(reader, "availability", resourceAvailabilityFromString);
    item.releaseVersion = reader.string("releaseVersion");
    item.checksum = reader.optionalString("checksum");
    item.byteCount = reader.optionalInt64("byteCount");
    item.previewPath = reader.optionalString("previewPath");
    item.downloadByteCount = reader.optionalInt64("downloadByteCount");
    item.previewURL = reader.optionalString("previewURL");
    item.catalogMetadata = resourceCatalogMetadataFromJSON(reader.value("catalogMetadata"));
    item.dependencies = readStrings(reader, "dependencies");
    return item;
}

JSONValue ResourceAccessCatalogItem::toJSON() const {
    JSONObject object{{"resourceCode", JSONValue(resourceCode)},
                      {"kind", JSONValue(scene::toString(kind))},
                      {"role", JSONValue(wireText(role))},
                      {"displayName", JSONValue(displayName)}};
    setOptional(object, "localizedName", localizedName);
    object.set("scope", JSONValue(scope));
    object.set("availability", JSONValue(toString(availability)));
    object.set("releaseVersion", JSONValue(releaseVersion));
    setOptional(object, "checksum", checksum);
    setOptional(object, "byteCount", byteCount);
    setOptional(object, "previewPath", previewPath);
    setOptional(object, "downloadByteCount", downloadByteCount);
    setOptional(object, "previewURL", previewURL);
    object.set("catalogMetadata", downloads::toJSON(catalogMetadata));
    object.set("dependencies", JSONValue(stringArray(dependencies)));
    return JSONValue(std::move(object));
}

ResourceAccessCatalogSnapshot ResourceAccessCatalogSnapshot::fromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceAccessCatalogSnapshot snapshot;
    snapshot.catalogRevision = reader.int64("catalogRevision");
    snapshot.serverTime = readTime(reader, "serverTime");
    for (const JSONValue& item : reader.array("items")) {
        snapshot.items.push_back(ResourceAccessCatalogItem::fromJSON(item));
    }
    return snapshot;
}

JSONValue ResourceAccessCatalogSnapshot::toJSON() const {
    JSONArray array;
    for (const auto& item : items) {
        array.push_back(item.toJSON());
    }
    return JSONValue(JSONObject{{"catalogRevision", JSONValue::integer(catalogRevision)},
                                {"serverTime", JSONValue(support::formatISO8601(serverTime))},
                                {"items", JSONValue(std::move(array))}});
}

scene::ResourceAccessCatalogSnapshot ResourceAccessCatalogSnapshot::projectView() const {
    scene::ResourceAccessCatalogSnapshot view;
    view.catalogRevision = catalogRevision;
    view.serverTime = serverTime;
    for (const auto& item : items) {
        view.items.push_back({item.resourceCode, item.kind, item.dependencies});
    }
    return view;
}

catalog::ResourceCatalogSnapshot ResourceAccessCatalogSnapshot::catalogView() const {
    catalog::ResourceCatalogSnapshot view;
    view.catalogRevision = catalogRevision;
    view.serverTime = serverTime;
    for (const auto& item : items) {
        view.items.push_back({item.resourceCode, item.role, item.releaseVersion, item.previewURL,
                              item.catalogMetadata});
    }
    return view;
}

ResourceAccessServiceAuthorizationDecision ResourceAccessServiceAuthorizationDecision::fromJSON(
    const JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceAccessServiceAuthorizationDecision decision;
    decision.resourceCode = reader.string("resourceCode");
    decision.releaseVersion = reader.optionalString("releaseVersion");
    decision.operation = readEnum<ResourceAccessOperation>(
        reader, "operation", scene::resourceAccessOperationFromString);
    decision.availability = readOptionalEnum<ResourceAvailability>(reader, "availability",
                                                                   resourceAvailabilityFromString);
    decision.catalogRevision = reader.int64("catalogRevision");
    decision.serverTime = readTime(reader, "serverTime");
    decision.errorCode = reader.optionalString("errorCode");
    decision.downloadCredential = reader.optionalString("downloadCredential");
    decision.downloadCredentialExpiresAt = readOptionalTime(reader, "downloadCredentialExpiresAt");
    return decision;
}

JSONValue ResourceAccessServiceAuthorizationDecision::toJSON() const {
    JSONObject object{{"resourceCode", JSONValue(resourceCode)}};
    setOptional(object, "releaseVersion", releaseVersion);
    object.set("operation", JSONValue(scene::toString(operation)));
    if (availability) {
        object.set("availability", JSONValue(toString(*availability)));
    }
    object.set("catalogRevision", JSONValue::integer(catalogRevision));
    object.set("serverTime", JSONValue(support::formatISO8601(serverTime)));
    setOptional(object, "errorCode", errorCode);
    setOptional(object, "downloadCredential", downloadCredential);
    setOptional(object, "downloadCredentialExpiresAt", downloadCredentialExpiresAt);
    return JSONValue(std::move(object));
}

ResourceAccessAuthorizationResult ResourceAccessAuthorizationResult::fromJSON(
    const JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceAccessAuthorizationResult result;
    result.resourceCode = reader.string("resourceCode");
    result.releaseVersion = reader.string("releaseVersion");
    result.operation = readEnum<ResourceAccessOperation>(reader, "operation",
                                                         scene::resourceAccessOperationFromString);
    result.catalogRevision = reader.int64("catalogRevision");
    result.serverTime = readTime(reader, "serverTime");
    result.downloadCredential = reader.optionalString("downloadCredential");
    result.downloadCredentialExpiresAt = readOptionalTime(reader, "downloadCredentialExpiresAt");
    return result;
}

JSONValue ResourceAccessAuthorizationResult::toJSON() const {
    JSONObject object{{"resourceCode", JSONValue(resourceCode)},
                      {"releaseVersion", JSONValue(releaseVersion)},
                      {"operation", JSONValue(scene::toString(operation))},
                      {"catalogRevision", JSONValue::integer(catalogRevision)},
                      {"serverTime", JSONValue(support::formatISO8601(serverTime))}};
    setOptional(object, "downloadCredential", downloadCredential);
    setOptional(object, "downloadCredentialExpiresAt", downloadCredentialExpiresAt);
    return JSONValue(std::move(object));
}

JSONValue toJSON(const ResourceDownloadObject& object) {
    return JSONValue(JSONObject{{"resourceCode", JSONValue(object.resourceCode)},
                                {"releaseVersion", JSONValue(object.releaseVersion)},
                                {"downloadURL", JSONValue(object.downloadURL)},
                                {"mediaType", JSONValue(object.mediaType)},
                                {"checksum", JSONValue(object.checksum)},
                                {"byteCount", JSONValue::integer(object.byteCount)},
                                {"manifestChecksum", JSONValue(object.manifestChecksum)}});
}

ResourceDownloadObject resourceDownloadObjectFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    return ResourceDownloadObject{reader.string("resourceCode"),    reader.string("releaseVersion"),
                                  reader.string("downloadURL"),     reader.string("mediaType"),
                                  reader.string("checksum"),        reader.int64("byteCount"),
                                  reader.string("manifestChecksum")};
}

JSONValue toJSON(const ResourceDownloadGrant& grant) {
    JSONArray objects;
    for (const auto& object : grant.objects) {
        objects.push_back(toJSON(object));
    }
    return JSONValue(JSONObject{{"resourceCode", JSONValue(grant.resourceCode)},
                                {"releaseVersion", JSONValue(grant.releaseVersion)},
                                {"catalogRevision", JSONValue::integer(grant.catalogRevision)},
                                {"expiresAt", JSONValue(support::formatISO8601(grant.expiresAt))},
                                {"objects", JSONValue(std::move(objects))}});
}

ResourceDownloadGrant resourceDownloadGrantFromJSON(const JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceDownloadGrant grant;
    grant.resourceCode = reader.string("resourceCode");
    grant.releaseVersion = reader.string("releaseVersion");
    grant.catalogRevision = reader.int64("catalogRevision");
    grant.expiresAt = readTime(reader, "expiresAt");
    for (const JSONValue& object : reader.array("objects")) {
        grant.objects.push_back(resourceDownloadObjectFromJSON(object));
    }
    return grant;
}

}  // namespace mirel::downloads
