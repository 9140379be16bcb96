#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Catalog/Devices/Server/ResourceCatalogSnapshot.h"
#include "Mirel/Downloads/ResourceDownloadRecords.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Library/ResourceAccessAuthorizationRequest.h"
#include "Mirel/Scene/Library/ResourceAccessCatalogSnapshot.h"

namespace mirel::downloads {

using ResourceTime = std::chrono::system_clock::time_point;
using catalog::ResourceAccessRole;
using catalog::ResourceCatalogMetadata;
using catalog::ResourceCatalogTemplateMetadata;
using scene::ResourceAccessAuthorizationRequest;
using scene::ResourceAccessKind;
using scene::ResourceAccessOperation;

// "STANDALONE_DEVICE", "COMPOSITION", "TEMPLATE"; back by exact match.
std::string_view wireText(ResourceAccessRole role);
std::optional<ResourceAccessRole> resourceAccessRoleFromWire(std::string_view text);

enum class ResourceAvailability { published, unlisted, disabled };
// "PUBLISHED", "UNLISTED", "DISABLED"; back by exact match.
std::string_view toString(ResourceAvailability availability);
std::optional<ResourceAvailability> resourceAvailabilityFromString(std::string_view text);

// One downloadable resource as the service's catalog describes it. The wire conversion checks
// every field; the JSON form below does not.
struct ResourceAccessCatalogItem {
    std::string resourceCode;
    ResourceAccessKind kind = ResourceAccessKind::device;
    ResourceAccessRole role = ResourceAccessRole::standaloneDevice;
    std::string displayName;
    std::optional<std::string> localizedName;
    std::string scope;  // "deviceScene", "deviceComposition" or "dashboardTemplate"
    ResourceAvailability availability = ResourceAvailability::published;
    std::string releaseVersion;
    std::optional<std::string> checksum;  // as received, prefix included
    std::optional<std::int64_t> byteCount;
    std::optional<std::string> previewPath;
    std::optional<std::int64_t> downloadByteCount;
    std::optional<std::string> previewURL;
    ResourceCatalogMetadata catalogMetadata;
    std::vector<std::string> dependencies;

    friend bool operator==(const ResourceAccessCatalogItem&,
                           const ResourceAccessCatalogItem&) = default;
    std::size_t hash() const;

    // Keys are the field names; enumerations as raw values ("template" for the template
    // metadata); absent optionals left out. Throws scene::JSONDecodingFailure.
    static ResourceAccessCatalogItem fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// The downloadable catalog as last loaded: service order, unique codes, at most 2000 items.
struct ResourceAccessCatalogSnapshot {
    std::int64_t catalogRevision = 0;
    ResourceTime serverTime;
    std::vector<ResourceAccessCatalogItem> items;

    friend bool operator==(const ResourceAccessCatalogSnapshot&,
                           const ResourceAccessCatalogSnapshot&) = default;

    static ResourceAccessCatalogSnapshot fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;

    // The projections other layers read: the project-level view (codes, kinds, dependencies)
    // and the device and template catalog's view.
    scene::ResourceAccessCatalogSnapshot projectView() const;
    catalog::ResourceCatalogSnapshot catalogView() const;
};

// The service's answer to a credential request: a credential (release, credential and expiry,
// published, no error code) or a refusal (an error code, neither credential nor expiry).
struct ResourceAccessServiceAuthorizationDecision {
    std::string resourceCode;
    std::optional<std::string> releaseVersion;
    ResourceAccessOperation operation = ResourceAccessOperation::createProject;
    std::optional<ResourceAvailability> availability;
    std::int64_t catalogRevision = 0;
    ResourceTime serverTime;
    std::optional<std::string> errorCode;
    std::optional<std::string> downloadCredential;
    std::optional<ResourceTime> downloadCredentialExpiresAt;

    friend bool operator==(const ResourceAccessServiceAuthorizationDecision&,
                           const ResourceAccessServiceAuthorizationDecision&) = default;

    static ResourceAccessServiceAuthorizationDecision fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// A download credential as the rest of the system sees it.
struct ResourceAccessAuthorizationResult {
    std::string resourceCode;
    std::string releaseVersion;
    ResourceAccessOperation operation = ResourceAccessOperation::createProject;
    std::int64_t catalogRevision = 0;
    ResourceTime serverTime;
    std::optional<std::string> downloadCredential;
    std::optional<ResourceTime> downloadCredentialExpiresAt;

    friend bool operator==(const ResourceAccessAuthorizationResult&,
                           const ResourceAccessAuthorizationResult&) = default;

    static ResourceAccessAuthorizationResult fromJSON(const scene::JSONValue& value);
    scene::JSONValue toJSON() const;
};

// The JSON form of the catalog metadata ("schemaVersion", "deviceDescriptors",
// "sceneResource", "template").
scene::JSONValue toJSON(const ResourceCatalogMetadata& metadata);
ResourceCatalogMetadata resourceCatalogMetadataFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const ResourceDownloadObject& object);
ResourceDownloadObject resourceDownloadObjectFromJSON(const scene::JSONValue& value);
scene::JSONValue toJSON(const ResourceDownloadGrant& grant);
ResourceDownloadGrant resourceDownloadGrantFromJSON(const scene::JSONValue& value);

}  // namespace mirel::downloads
