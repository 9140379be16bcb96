#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::scene {

// Unicode checks of the audio records' identifiers and names. Characters are extended grapheme
// clusters. Text that is not valid UTF-8 never passes a check.
class SceneAudioTextRules {
public:
    // Nothing when the text is not valid UTF-8.
    static std::optional<std::size_t> characterCount(std::string_view text);
    static std::optional<std::u32string> scalars(std::string_view text);

    // Letter, mark or number (general categories L*, M*, N*).
    static bool isAlphanumeric(char32_t scalar);
    // General category Ll.
    static bool isLowercaseLetter(char32_t scalar);
    // General category Nd.
    static bool isDecimalDigit(char32_t scalar);
    // True when a scalar of category Cc or Cf is present, or the text is not valid UTF-8.
    static bool containsControlOrFormatCharacter(std::string_view text);

    // Every scalar alphanumeric or one of "-", "_", "."; false for invalid UTF-8.
    static bool isIdentifierText(std::string_view text);
};

}  // namespace mirel::scene
