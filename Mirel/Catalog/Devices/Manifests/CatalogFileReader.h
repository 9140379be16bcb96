#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::catalog::CatalogFileReader {

// The direct child `name` of `folder`, or BundledDeviceCatalogValidationError when `name` is not
// one safe path component.
std::filesystem::path directChild(const std::filesystem::path& folder, std::string_view name);
// Whether the direct child is a real directory (not a symbolic link).
bool isDirectory(const std::filesystem::path& folder, std::string_view name);
// The size of a regular file (not a symbolic link) directly inside `folder`, checked to lie in
// 1...maximumBytes before anything is read; BundledDeviceCatalogValidationError otherwise.
std::uint64_t checkedFileSize(const std::filesystem::path& folder, std::string_view name,
                              std::uint64_t maximumBytes);
// The whole file after the same checks. Read failures throw SafeFileReadFailure.
std::string read(const std::filesystem::path& folder, std::string_view name,
                 std::uint64_t maximumBytes);
// The file decoded as JSON (LosslessJSONValueCodec); a malformed file throws
// scene::JSONDecodingFailure.
scene::JSONValue readJSON(const std::filesystem::path& folder, std::string_view name,
                          std::uint64_t maximumBytes);

}  // namespace mirel::catalog::CatalogFileReader
