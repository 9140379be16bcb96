#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirel::scene {

// Text rules shared by the clip validators and the articulation definitions.
namespace SceneClipText {

// The text without leading and trailing white space and line breaks (Unicode Z* categories,
// U+0009...U+000D and U+0085). Ill-formed UTF-8 comes back unchanged.
std::string trimmedWhitespaceAndNewlines(std::string_view text);

// Non-empty, at most `maximumCharacters` characters (grapheme clusters), at most 1024 UTF-8 bytes
// and no scalar of category Cc or Cf.
bool isBoundedText(std::string_view text, std::size_t maximumCharacters);

// Non-empty, at most 180 characters, no "..", and only letters, marks and digits of any script,
// "-", "_" and ".".
bool isSafeIdentifier(std::string_view text);

}  // namespace SceneClipText

}  // namespace mirel::scene
