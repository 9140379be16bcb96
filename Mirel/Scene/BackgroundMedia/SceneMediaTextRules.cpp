/*
 * Applies character rules to UTF-8 text, mostly by passing the work to the Unicode support
 * functions. The lower-case rule is worked out here, by decoding the text and looking up the
 * category of each scalar.
 */
#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"

#include <algorithm>
#include <string>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

std::optional<std::size_t> SceneMediaTextRules::characterCount(std::string_view text) {
    return support::wellFormedGraphemeClusterCount(text);
}

bool SceneMediaTextRules::consistsOfAlphanumericsOr(std::string_view text,
                                                    std::string_view extras) {
    return support::consistsOfAlphanumericsOr(text, extras);
}

bool SceneMediaTextRules::consistsOfLowercaseLettersDigitsOr(std::string_view text,
                                                             std::string_view extras) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(text);
    // Text that fails to decode gives false, while an empty sequence of scalars gives true, so a
    // caller that needs content must check for it separately.
    return scalars && std::all_of(scalars->begin(), scalars->end(), [&](char32_t scalar) {
               const auto category = support::generalCategory(scalar);
               // The ASCII test must come before the narrowing cast: U+012D would otherwise shrink
               // to 0x2D and pass as "-".
               return category == support::UnicodeGeneralCategory::lowercaseLetter ||
                      category == support::UnicodeGeneralCategory::decimalNumber ||
                      (scalar < 0x80 &&
                       extras.find(static_cast<char>(scalar)) != std::string_view::npos);
           });
}

bool SceneMediaTextRules::containsControlOrFormatCharacter(std::string_view text) {
    return support::containsControlOrFormatCharacter(text);
}

}  // namespace mirel::scene
