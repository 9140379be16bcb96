/*
 * Converts a media recovery record to and from JSON and hashes it. Both directions share the five
 * key constants, and the members a reader does not know travel along in extensionFields, so they
 * survive being read and written again. The hash takes in the same six fields that the defaulted
 * equality compares, so equal records hash alike.
 */
#include "Mirel/Repository/MediaImport/SceneMutationMediaRecoveryDescriptor.h"

#include <functional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::repository {

namespace {

constexpr std::string_view kStagingRelativePathKey = "stagingRelativePath";
constexpr std::string_view kFinalRelativePathKey = "finalRelativePath";
constexpr std::string_view kByteCountKey = "byteCount";
constexpr std::string_view kSHA256Key = "sha256";
constexpr std::string_view kContentTypeIdentifierKey = "contentTypeIdentifier";

// Mixes one field's hash into the running seed, and the order of calls counts. A plain XOR would
// cancel two equal field hashes; the shifted seed prevents that. The added constant makes even a
// zero count: seed 0 and value 0 give the constant, not 0.
void combine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

std::size_t SceneMutationMediaRecoveryDescriptor::hash() const {
    std::size_t seed = std::hash<std::string>{}(stagingRelativePath);
    combine(seed, std::hash<std::string>{}(finalRelativePath));
    combine(seed, std::hash<std::int64_t>{}(byteCount));
    combine(seed, std::hash<std::string>{}(sha256));
    combine(seed, std::hash<std::string>{}(contentTypeIdentifier));
    combine(seed, scene::JSONValue(extensionFields).hash());
    return seed;
}

SceneMutationMediaRecoveryDescriptor SceneMutationMediaRecoveryDescriptor::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    scene::JSONRecordReader reader(value, path);
    SceneMutationMediaRecoveryDescriptor descriptor;
    descriptor.stagingRelativePath = reader.string(kStagingRelativePathKey);
    descriptor.finalRelativePath = reader.string(kFinalRelativePathKey);
    descriptor.byteCount = reader.int64(kByteCountKey);
    descriptor.sha256 = reader.string(kSHA256Key);
    descriptor.contentTypeIdentifier = reader.string(kContentTypeIdentifierKey);
    // These are the keys read above. A new member has to join both this list and the one in
    // toJSON, or it would also be treated as an extension field.
    descriptor.extensionFields =
        reader.extensionFields({kStagingRelativePathKey, kFinalRelativePathKey, kByteCountKey,
                                kSHA256Key, kContentTypeIdentifierKey});
    return descriptor;
}

scene::JSONValue SceneMutationMediaRecoveryDescriptor::toJSON() const {
    scene::JSONObject object = scene::jsonObjectWithExtensionFields(
        extensionFields, {kStagingRelativePathKey, kFinalRelativePathKey, kByteCountKey, kSHA256Key,
                          kContentTypeIdentifierKey});
    object.set(std::string(kStagingRelativePathKey), stagingRelativePath);
    object.set(std::string(kFinalRelativePathKey), finalRelativePath);
    object.set(std::string(kByteCountKey), scene::jsonInteger(byteCount));
    object.set(std::string(kSHA256Key), sha256);
    object.set(std::string(kContentTypeIdentifierKey), contentTypeIdentifier);
    return object;
}

}  // namespace mirel::repository
