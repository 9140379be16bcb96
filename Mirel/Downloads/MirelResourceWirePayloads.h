#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Downloads/ResourceAccessRecords.h"

namespace mirel::downloads {

// The wire forms of the resource service's answers and bodies, and their conversion into the
// resource records. Decoding (missing keys, wrong types, a non-canonical integer text, an
// address that does not parse) throws account::MirelWireDecodingFailure, which the service call
// reports as unreadable data; every broken rule of a conversion throws the unrecognised-data
// AccountFailure, and nothing partial is kept.

// A signed 64-bit integer sent as a JSON number or as its canonical decimal text.
struct MirelResourceInteger {
    std::int64_t value = 0;
    static MirelResourceInteger decode(const scene::JSONValue& value);
};

struct MirelResourceCatalogItemPayload {
    std::string resourceCode;
    std::string resourceType;
    std::optional<std::string> resourceRole;
    std::string displayName;
    std::optional<std::string> localizedName;
    std::string scope;
    std::string availability;
    std::string releaseVersion;
    std::optional<std::string> checksum;
    std::optional<std::int64_t> byteCount;
    std::optional<std::string> previewPath;
    std::optional<std::int64_t> downloadByteCount;
    std::optional<std::string> previewURL;
    ResourceCatalogMetadata catalogMetadata;
    std::vector<std::string> dependencies;

    static MirelResourceCatalogItemPayload fromJSON(const scene::JSONValue& value);
    bool catalogMetadataMatches(ResourceAccessRole role) const;
    ResourceAccessCatalogItem item() const;
};

struct MirelResourceCatalogPayload {
    std::int64_t catalogRevision = 0;
    std::string serverTime;
    std::vector<MirelResourceCatalogItemPayload> items;

    static MirelResourceCatalogPayload fromJSON(const scene::JSONValue& value);
    ResourceAccessCatalogSnapshot snapshot() const;
};

// {"operation", "requestId"}
struct MirelResourceAuthorizationBody {
    ResourceAccessOperation operation = ResourceAccessOperation::createProject;
    std::string requestID;
    std::string encoded() const;
};

struct MirelResourceAuthorizationPayload {
    std::string resourceCode;
    std::optional<std::string> releaseVersion;
    std::string operation;
    std::optional<std::string> availability;
    std::int64_t catalogRevision = 0;
    std::string serverTime;
    std::optional<std::string> errorCode;
    std::optional<std::string> downloadCredential;
    std::optional<std::string> downloadCredentialExpiresAt;

    static MirelResourceAuthorizationPayload fromJSON(const scene::JSONValue& value);
    ResourceAccessServiceAuthorizationDecision decision() const;
};

// {"downloadCredential"}
struct MirelResourceDownloadBody {
    std::string downloadCredential;
    std::string encoded() const;
};

struct MirelResourceDownloadObjectPayload {
    std::string resourceCode;
    std::string releaseVersion;
    std::string downloadURL;
    std::string mediaType;
    std::string checksum;
    std::int64_t byteCount = 0;
    std::string manifestChecksum;

    static MirelResourceDownloadObjectPayload fromJSON(const scene::JSONValue& value);
    ResourceDownloadObject object() const;
};

struct MirelResourceDownloadPayload {
    std::string resourceCode;
    std::string releaseVersion;
    std::int64_t catalogRevision = 0;
    std::string expiresAt;
    std::vector<MirelResourceDownloadObjectPayload> objects;

    static MirelResourceDownloadPayload fromJSON(const scene::JSONValue& value);
    ResourceDownloadGrant grant() const;
};

// 64 lower-case hexadecimal digits, optionally after "sha256:".
bool resourceDigestIsWellFormed(std::string_view text);
// Not empty, at most 512 characters and 1024 bytes, no control character, not absolute, no
// backslash, and no empty, "." or ".." component.
bool resourceRelativePathIsSafe(std::string_view path);
// Under "/app/mirel/resources/", ending in "/preview", no "..", at most 300 characters.
bool resourceServicePathIsSafe(std::string_view path);
// A credential passes only when published; a refusal passes.
bool resourceAuthorizationDecisionIsValid(
    const ResourceAccessServiceAuthorizationDecision& decision,
    const ResourceAccessAuthorizationRequest& request);

}  // namespace mirel::downloads
