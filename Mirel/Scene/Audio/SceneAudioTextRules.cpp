/*
 * Answers questions about identifier and name text by handing Unicode work to the support library.
 * Counting works on grapheme clusters and the category tests on single scalars, so an "e" followed
 * by a combining accent is one character but two scalars.
 */
#include "Mirel/Scene/Audio/SceneAudioTextRules.h"

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

std::optional<std::size_t> SceneAudioTextRules::characterCount(std::string_view text) {
    // Checked before counting, so malformed text gives no count at all instead of a misleading
    // one.
    if (!support::isValidUTF8(text)) {
        return std::nullopt;
    }
    return support::graphemeClusterCount(text);
}

std::optional<std::u32string> SceneAudioTextRules::scalars(std::string_view text) {
    return support::decodeUTF8(text);
}

bool SceneAudioTextRules::isAlphanumeric(char32_t scalar) {
    return support::isAlphanumeric(scalar);
}

bool SceneAudioTextRules::isLowercaseLetter(char32_t scalar) {
    return support::generalCategory(scalar) == support::UnicodeGeneralCategory::lowercaseLetter;
}

bool SceneAudioTextRules::isDecimalDigit(char32_t scalar) {
    return support::generalCategory(scalar) == support::UnicodeGeneralCategory::decimalNumber;
}

bool SceneAudioTextRules::containsControlOrFormatCharacter(std::string_view text) {
    return support::containsControlOrFormatCharacter(text);
}

bool SceneAudioTextRules::isIdentifierText(std::string_view text) {
    const auto decoded = scalars(text);
    if (!decoded) {
        return false;
    }
    for (const char32_t scalar : *decoded) {
        // An empty decoded text never enters this loop and passes, so a caller that needs a
        // non-empty identifier must check that itself.
        if (!isAlphanumeric(scalar) && scalar != U'-' && scalar != U'_' && scalar != U'.') {
            return false;
        }
    }
    return true;
}

}  // namespace mirel::scene
