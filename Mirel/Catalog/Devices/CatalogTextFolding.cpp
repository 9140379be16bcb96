/*
 * Folds text for comparison in four steps: compatibility decomposition, removal of non-spacing
 * marks, case folding and recomposition; an ICU failure at a checked step returns the input
 * unchanged.
 */
#include "Mirel/Catalog/Devices/CatalogTextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Mirel/Support/UnicodeText.h"

namespace mirel::catalog {

std::string foldedCatalogText(std::string_view text) {
    if (!support::isValidUTF8(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    // Compatibility decomposition folds width (full-width forms) and splits off diacritics.
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFKDInstance(status);
    const icu::Normalizer2* compose = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const auto source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString decomposed = decompose->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    icu::UnicodeString stripped;
    for (std::int32_t index = 0; index < decomposed.length();) {
        const UChar32 scalar = decomposed.char32At(index);
        // É arrives here as E and U+0301; the accent is a non-spacing mark and is dropped, leaving
        // E for the case folding.
        if (u_charType(scalar) != U_NON_SPACING_MARK)
            stripped.append(scalar);
        // A scalar above U+FFFF takes two UTF-16 units, so the index moves by one or two.
        index += U16_LENGTH(scalar);
    }
    stripped.foldCase();
    // Joins again what decomposition split and the filter kept, such as Hangul syllables.
    icu::UnicodeString result = compose->normalize(stripped, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string utf8;
    result.toUTF8String(utf8);
    return utf8;
}

}  // namespace mirel::catalog
