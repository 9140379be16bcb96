/*
 * Parses the resource catalog's JSON into a snapshot, with fromJSON reading the top level and
 * readItem each entry. Decoding is all or nothing: one bad item throws, and no partial snapshot is
 * returned.
 */
#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"

#include "Mirel/Catalog/Devices/Records/DeviceResourceSummaryJSON.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::catalog {
namespace {

using scene::JSONRecordReader;

// Reports a value that has the right JSON type but unusable content, with the path of the key so
// that the failure can be located.
[[noreturn]] void corrupted(const JSONRecordReader& reader, std::string_view key) {
    throw scene::JSONDecodingFailure(scene::JSONDecodingFailure::Kind::dataCorrupted,
                                     reader.pathFor(key), "Unknown or malformed value.");
}

ResourceCatalogItem readItem(const scene::JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceCatalogItem item;
    item.resourceCode = reader.string("resourceCode");
    const auto role = reader.string("role");
    // Roles are matched exactly, including case, and an unknown one fails the whole catalog rather
    // than being skipped.
    if (role == "standaloneDevice") {
        item.role = ResourceAccessRole::standaloneDevice;
    } else if (role == "composition") {
        item.role = ResourceAccessRole::composition;
    } else if (role == "template") {
        item.role = ResourceAccessRole::templateResource;
    } else {
        corrupted(reader, "role");
    }
    item.releaseVersion = reader.string("releaseVersion");
    item.previewURL = reader.optionalString("previewURL");
    const auto metadata = reader.object("catalogMetadata");
    item.catalogMetadata.schemaVersion = metadata.int64("schemaVersion");
    for (const auto& descriptor : metadata.array("deviceDescriptors")) {
        item.catalogMetadata.deviceDescriptors.push_back(
            DeviceResourceSummaryJSON::summaryFromJSON(descriptor));
    }
    // Copied as raw JSON, so a malformed scene resource is not noticed at this point.
    if (const auto* scene = metadata.optionalValue("sceneResource")) {
        item.catalogMetadata.sceneResource = *scene;
    }
    // Without a "template" key the metadata stays absent; with one, every text but localizedName
    // is read as required.
    if (const auto object = metadata.optionalObject("template")) {
        // Filled by position, so these reads must follow the order in which the struct declares
        // its fields. Most are strings, and a swap would compile unnoticed.
        item.catalogMetadata.templateMetadata =
            ResourceCatalogTemplateMetadata{object->string("id"),
                                            object->string("name"),
                                            object->optionalString("localizedName"),
                                            object->string("source"),
                                            object->string("packID"),
                                            object->string("packVersion"),
                                            object->string("licenseReference"),
                                            object->string("templateChecksum")};
    }
    return item;
}

}  // namespace

ResourceCatalogSnapshot ResourceCatalogSnapshot::fromJSON(const scene::JSONValue& value) {
    const JSONRecordReader reader(value);
    ResourceCatalogSnapshot snapshot;
    snapshot.catalogRevision = reader.int64("catalogRevision");
    // The text is read first and parsed second: a missing key fails in the reader, while text that
    // is not a valid time fails through corrupted().
    const auto serverTime = support::parseISO8601(reader.string("serverTime"));
    if (!serverTime)
        corrupted(reader, "serverTime");
    snapshot.serverTime = *serverTime;
    for (const auto& item : reader.array("items"))
        snapshot.items.push_back(readItem(item));
    // isShippedFallback is still false here; a caller that substitutes this snapshot for the
    // served one has to set it.
    return snapshot;
}

}  // namespace mirel::catalog
