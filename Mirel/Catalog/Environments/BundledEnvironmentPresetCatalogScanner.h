#pragma once

#include <filesystem>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Scene/Library/EnvironmentPresetAssetDescriptor.h"

namespace mirel::catalog {

struct BundledEnvironmentPresetDefinition;

// Proves that the shipped "<resources>/Environments/EnvironmentPresets" folder holds exactly the
// presets of the built-in table, file by file: names, sizes, SHA-256 digests, manifests,
// asset-rights records and image dimensions. All or nothing: any defect throws.
//
// A broken rule throws BundledEnvironmentPresetCatalogValidationError; file-system errors
// (std::filesystem::filesystem_error, FileOperationFailure), JSON decoding failures and
// support::OperationCancelled propagate unchanged.
namespace BundledEnvironmentPresetCatalogScanner {

inline constexpr std::string_view kCatalogFolderName = "EnvironmentPresets";

// The twelve descriptors of the built-in table, sorted by display order, then identifier.
std::vector<scene::EnvironmentPresetAssetDescriptor> scan(
    const std::filesystem::path& resourcesRoot, std::stop_token stop = {});
// The same checks against any table (the built-in one is the application's).
std::vector<scene::EnvironmentPresetAssetDescriptor> scan(
    const std::filesystem::path& resourcesRoot,
    std::span<const BundledEnvironmentPresetDefinition> definitions, std::stop_token stop = {});

// The catalog folder inside the resources root; it must be a real folder.
std::filesystem::path catalogRoot(const std::filesystem::path& resourcesRoot);
// The folder's entries (hidden ones included) must be exactly the definitions' folder names, whose
// display orders must be exactly 0, 1, ..., n - 1.
void validateCatalogRoot(const std::filesystem::path& root,
                         std::span<const BundledEnvironmentPresetDefinition> definitions);
// `name` must be a safe component and the child must stay directly inside `parent`.
std::filesystem::path directChild(std::string_view name, const std::filesystem::path& parent);
// A directory and not a symbolic link.
void validateDirectory(const std::filesystem::path& folder);
void validateCatalogMetadata(const std::filesystem::path& presetFolder,
                             const BundledEnvironmentPresetDefinition& definition,
                             std::stop_token stop = {});
// A regular file (not a symbolic link) of exactly `byteCount` bytes and the digest `checksum`.
void validateMetadataFile(const std::filesystem::path& file, std::int64_t byteCount,
                          std::string_view checksum, std::stop_token stop = {});
// Throws BundledEnvironmentPresetCatalogValidationError when `condition` is false: every broken
// rule of the catalog or of the built-in table ends the same way.
void require(bool condition);
// Not empty, not "." or "..", no "/" or "\", at most 1024 UTF-8 bytes.
bool isSafeComponent(std::string_view component);
// "sha256:" and 64 lower-case hexadecimal digits, read in 1 MiB chunks.
std::string sha256(const std::filesystem::path& file, std::stop_token stop = {});

}  // namespace BundledEnvironmentPresetCatalogScanner

}  // namespace mirel::catalog
