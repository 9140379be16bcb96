#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog {

// What a published resource is: a device of its own, a composition, or a project template.
enum class ResourceAccessRole { standaloneDevice, composition, templateResource };

struct ResourceCatalogTemplateMetadata {
    std::string id;
    std::string name;
    std::optional<std::string> localizedName;
    std::string source;
    std::string packID;
    std::string packVersion;
    std::string licenseReference;
    // "sha256:" and 64 hexadecimal digits, or the digits alone.
    std::string templateChecksum;

    friend bool operator==(const ResourceCatalogTemplateMetadata&,
                           const ResourceCatalogTemplateMetadata&) = default;
};

struct ResourceCatalogMetadata {
    std::int64_t schemaVersion = 1;
    std::vector<DeviceResourceSummary> deviceDescriptors;
    // A scene-resource entry in its creation form.
    std::optional<scene::JSONValue> sceneResource;
    std::optional<ResourceCatalogTemplateMetadata> templateMetadata;

    friend bool operator==(const ResourceCatalogMetadata&,
                           const ResourceCatalogMetadata&) = default;
};

struct ResourceCatalogItem {
    std::string resourceCode;
    ResourceAccessRole role = ResourceAccessRole::standaloneDevice;
    std::string releaseVersion;
    std::optional<std::string> previewURL;
    ResourceCatalogMetadata catalogMetadata;

    friend bool operator==(const ResourceCatalogItem&, const ResourceCatalogItem&) = default;
};

// The downloadable-resource catalog as last fetched (or as the build bundles it).
struct ResourceCatalogSnapshot {
    std::int64_t catalogRevision = 0;
    std::chrono::system_clock::time_point serverTime;
    std::vector<ResourceCatalogItem> items;
    // The service could not list its catalog, so this is the one shipped with the application
    // standing in for it (never part of the JSON form).
    bool isShippedFallback = false;

    friend bool operator==(const ResourceCatalogSnapshot&,
                           const ResourceCatalogSnapshot&) = default;

    // The JSON form ("catalogRevision", "serverTime" as ISO 8601, "items" with "role"
    // "standaloneDevice", "composition" or "template"). Throws scene::JSONDecodingFailure.
    static ResourceCatalogSnapshot fromJSON(const scene::JSONValue& value);
};

// Fetches the resource catalog. Throws the fetch's failure or support::OperationCancelled.
class ResourceCatalogRefreshing {
public:
    virtual ~ResourceCatalogRefreshing() = default;
    virtual ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) = 0;
};

}  // namespace mirel::catalog
