#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::scene {

// The text rules of the installed-font list. Characters are extended grapheme clusters.
namespace DirectionalLabelFontCatalogContract {

inline constexpr std::size_t kMaximumNameCharacters = 255;
inline constexpr std::size_t kMaximumBytes = 2048;

// At most `maximumCharacters` characters, 2048 UTF-8 bytes, no control or format character; the
// empty text passes.
bool isSafeOptionalName(std::string_view text, std::size_t maximumCharacters);
// At most 160 characters, 2048 bytes, no control or format character.
bool isSafeQuery(std::string_view text);
// The trimmed name when it is not empty and safe with 255 characters, else none.
std::optional<std::string> safeHumanName(const std::optional<std::string>& name);

}  // namespace DirectionalLabelFontCatalogContract

}  // namespace mirel::scene
