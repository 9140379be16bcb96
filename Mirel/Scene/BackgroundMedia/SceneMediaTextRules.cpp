#include "Mirel/Scene/BackgroundMedia/SceneMediaTextRules.h"

#include <algorithm>
#include <string>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

bool isExtra(char32_t scalar, std::string_view extras) {
    return scalar < 0x80 && extras.find(static_cast<char>(scalar)) != std::string_view::npos;
}

// Whether the text is well-formed UTF-8 and every scalar is accepted.
template <typename Accept>
bool allScalars(std::string_view text, Accept accept) {
    const std::optional<std::u32string> scalars = support::decodeUTF8(text);
    return scalars && std::all_of(scalars->begin(), scalars->end(), accept);
}

}  // namespace

std::optional<std::size_t> SceneMediaTextRules::characterCount(std::string_view text) {
    if (!support::isValidUTF8(text)) {
        return std::nullopt;
    }
    return support::graphemeClusterCount(text);
}

bool SceneMediaTextRules::consistsOfAlphanumericsOr(std::string_view text,
                                                    std::string_view extras) {
    return allScalars(text, [&](char32_t scalar) {
        return support::isAlphanumeric(scalar) || isExtra(scalar, extras);
    });
}

bool SceneMediaTextRules::consistsOfLowercaseLettersDigitsOr(std::string_view text,
                                                             std::string_view extras) {
    return allScalars(text, [&](char32_t scalar) {
        const auto category = support::generalCategory(scalar);
        return category == support::UnicodeGeneralCategory::lowercaseLetter ||
               category == support::UnicodeGeneralCategory::decimalNumber ||
               isExtra(scalar, extras);
    });
}

bool SceneMediaTextRules::containsControlOrFormatCharacter(std::string_view text) {
    return support::containsControlOrFormatCharacter(text);
}

}  // namespace mirel::scene
