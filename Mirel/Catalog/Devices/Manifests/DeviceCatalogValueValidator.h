#pragma once

#include <cstddef>
#include <string_view>

namespace mirel::catalog::DeviceCatalogValueValidator {

inline constexpr std::size_t kMaximumTextBytes = 1024;

// Throws scene::BundledDeviceCatalogValidationError when `condition` is false: every broken rule
// of the bundled device catalog ends the same way.
void require(bool condition);
// Not empty, at most `maximumCharacters` grapheme clusters and 1024 UTF-8 bytes, and no
// scalar of category Cc or Cf. Surrounding blanks count and are allowed.
bool isBoundedText(std::string_view text, std::size_t maximumCharacters);
// Equal to itself with white space and newlines trimmed from both ends.
bool isTrimmed(std::string_view text);
// One path component a catalog may name: not empty, not "." or "..", no "/" or "\", at most
// 1024 UTF-8 bytes and no scalar of category Cc or Cf.
bool isSafeComponent(std::string_view text);
// "sha256:" followed by exactly 64 characters of "0123456789abcdef".
bool isChecksum(std::string_view text);

}  // namespace mirel::catalog::DeviceCatalogValueValidator
