#pragma once

#include <filesystem>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>

#include "Mirel/Catalog/Devices/Records/DeviceResourceCatalogSnapshot.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptor.h"

namespace mirel::catalog {

// The whole shipped catalog after one scan: the summaries in stable order with the warnings,
// and every admitted descriptor by device identifier.
struct ValidatedBundledDeviceIndex {
    DeviceResourceCatalogSnapshot snapshot;
    std::map<std::string, ValidatedBundledDeviceDescriptor> descriptors;
};

// Reads and checks device folders of the catalog root ("DeviceAssets"): manifest, rights record,
// model digest and preview. Stateless. Every broken rule throws
// scene::BundledDeviceCatalogValidationError; file and JSON errors pass through; a stop throws
// support::OperationCancelled.
namespace BundledDeviceCatalogScanner {

inline constexpr std::uint64_t kManifestLimit = 2'097'152;
inline constexpr std::uint64_t kLicenseLimit = 262'144;
inline constexpr std::uint64_t kModelLimit = 2'147'483'648;
inline constexpr std::uint64_t kPreviewLimit = 67'108'864;
inline constexpr std::string_view kInvalidFolderName = "invalid-device-resource";

struct Candidate {
    std::string folderName;
    ValidatedBundledDeviceDescriptor descriptor;
};

// "glb" in any letter case.
bool isModelExtension(const std::filesystem::path& file);
// "png", "jpg" or "jpeg" in any letter case (HEIC and HEIF have no reader here).
bool isPreviewExtension(const std::filesystem::path& file);
// "sha256:" and the file's digest in lower-case hexadecimal, read in 1 MiB blocks.
std::string sha256(const std::filesystem::path& file, std::stop_token stop);
// A scene-resource preview path "Resources/<folder>/<image>" resolved below the root.
std::filesystem::path validatedPreviewURL(const std::filesystem::path& root, std::string_view path);

// One device folder of `root` into a validated descriptor; the manifest's `model` must equal
// `sourceInternalName`, and the summary shows `displayName`.
Candidate loadCandidate(const std::filesystem::path& folder, const std::filesystem::path& root,
                        BundledDeviceRoutingScope scope, const std::string& displayName,
                        const std::string& sourceInternalName, std::stop_token stop);
// A device folder the user installed from a downloaded package.
ValidatedBundledDeviceDescriptor validatedInstalledDescriptor(
    const std::string& deviceID, const std::filesystem::path& directory, std::stop_token stop);
// Every published device of the catalog; failing devices become warnings. Only a broken root
// (missing, not a directory, or a symbolic link) or routing index, and a stop, fail the scan.
ValidatedBundledDeviceIndex scan(const std::filesystem::path& root, std::stop_token stop);

}  // namespace BundledDeviceCatalogScanner

}  // namespace mirel::catalog
