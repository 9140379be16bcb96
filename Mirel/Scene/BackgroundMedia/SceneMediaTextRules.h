#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mirel::scene {

// The character rules shared by the media, asset and environment validators. Text that is not
// valid UTF-8 passes none of the predicates.
class SceneMediaTextRules {
public:
    // The number of user-perceived characters (extended grapheme clusters); nothing for text that
    // is not valid UTF-8.
    static std::optional<std::size_t> characterCount(std::string_view text);
    // Every scalar is a letter, mark or digit of any script (general categories L, M, N) or one of
    // the ASCII characters in `extras`.
    static bool consistsOfAlphanumericsOr(std::string_view text, std::string_view extras);
    // Every scalar is a lower-case letter (Ll), a decimal digit (Nd) or one of `extras`.
    static bool consistsOfLowercaseLettersDigitsOr(std::string_view text, std::string_view extras);
    // Some scalar is a control (Cc) or format (Cf) character; true for invalid UTF-8.
    static bool containsControlOrFormatCharacter(std::string_view text);
};

}  // namespace mirel::scene
