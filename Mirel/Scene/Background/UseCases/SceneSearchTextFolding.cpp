/*
 * Reduces text to a comparable form by decomposing it, dropping non-spacing marks, folding case
 * and composing the rest again. The substring search folds only its haystack, so callers must fold
 * the needle beforehand with the same width.
 */
#include "Mirel/Scene/Background/UseCases/SceneSearchTextFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace mirel::scene::SceneSearchTextFolding {

std::string folded(std::string_view text, Width width) {
    UErrorCode status = U_ZERO_ERROR;
    // Compatibility decomposition maps full-width and half-width forms onto their plain letters;
    // canonical decomposition alone keeps them apart.
    const icu::Normalizer2* decomposer = width == Width::folded
                                             ? icu::Normalizer2::getNFKDInstance(status)
                                             : icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* composer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return {};
    }
    const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString decomposed = decomposer->normalize(source, status);
    if (U_FAILURE(status)) {
        return {};
    }
    icu::UnicodeString withoutMarks;
    // Steps by the UTF-16 length of each code point, so a surrogate pair is read once and never
    // split.
    for (std::int32_t index = 0; index < decomposed.length();) {
        const UChar32 scalar = decomposed.char32At(index);
        if (u_charType(scalar) != U_NON_SPACING_MARK) {
            withoutMarks.append(scalar);
        }
        index += U16_LENGTH(scalar);
    }
    // Marks are already gone here: "É" became "E" plus U+0301, then "E", and now folds to "e".
    // Composing afterwards rejoins what is still decomposed, such as Hangul syllables.
    withoutMarks.foldCase(U_FOLD_CASE_DEFAULT);
    const icu::UnicodeString composed = composer->normalize(withoutMarks, status);
    if (U_FAILURE(status)) {
        return {};
    }
    std::string result;
    composed.toUTF8String(result);
    return result;
}

bool containsFolded(std::string_view haystack, std::string_view foldedNeedle, Width width) {
    return folded(haystack, width).find(foldedNeedle) != std::string::npos;
}

}  // namespace mirel::scene::SceneSearchTextFolding
