#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Mirel/Dashboard/Templates/BundledDashboardTemplateCatalogIndex.h"

namespace mirel::dashboard::BundledDashboardTemplateCatalogScanner {

inline constexpr std::uint64_t kMaximumManifestBytes = 1048576;   // 1 MiB
inline constexpr std::uint64_t kMaximumPreviewBytes = 33554432;   // 32 MiB
inline constexpr std::uint64_t kMaximumTemplateBytes = 67108864;  // 64 MiB
inline constexpr std::size_t kMaximumEntries = 500;

// Reads the "DashboardTemplates" folder, which must lie directly in `resourceRoot`, and verifies
// its manifest "catalog.json" and every template it lists (preview, package, document, background
// media) against the manifest's sizes and SHA-256 digests. An entry that fails is left out with a
// warning; a folder or manifest that fails throws BundledDashboardTemplateCatalogFailure. A stop
// request throws support::OperationCancelled.
BundledDashboardTemplateCatalogIndex scan(const std::optional<std::filesystem::path>& resourceRoot,
                                          const std::filesystem::path& catalogDirectory,
                                          std::stop_token stop = {});

// A bounded text of at most 180 characters, neither "." nor "..", without "..", made of letters,
// marks, digits, "-", "_" and ".".
bool isSafeID(std::string_view text);
// Not empty, neither "." nor "..", at most 240 characters, no "/", "\" or ":" and no control or
// format character.
bool isSafeComponent(std::string_view text);
// Not empty, no leading or trailing white space or line breaks, at most `maximum` characters.
bool bounded(std::string_view text, std::size_t maximum);
// The pieces of a manifest path split at every "/"; nothing when a piece is not a safe component.
std::optional<std::vector<std::string>> pathComponents(std::string_view path);

// The folder checks shared with the catalog and the asset validator: unavailable when the item
// cannot be read, integrity when it is not a real directory (or regular file of the allowed size)
// reached without symbolic links.
void validateDirectory(const std::filesystem::path& folder);
std::uint64_t validateRegularFile(const std::filesystem::path& file,
                                  std::optional<std::uint64_t> expectedBytes,
                                  std::uint64_t maximumBytes);
// `name` as a direct child of `folder`; integrity when it is not a safe component.
std::filesystem::path directChild(std::string_view name, const std::filesystem::path& folder);
// "sha256:" and 64 lower-case hexadecimal digits, hashed in 1 MiB chunks with `stop` checked
// before each; a file that cannot be opened is unavailable.
std::string sha256(const std::filesystem::path& file, std::stop_token stop);
// The standardised absolute form of a path (no "." or ".." pieces, no trailing "/").
std::filesystem::path standardized(const std::filesystem::path& path);
// Whether the path's symlink-resolved form equals its standardised form.
bool resolvesToItself(const std::filesystem::path& path);

}  // namespace mirel::dashboard::BundledDashboardTemplateCatalogScanner
