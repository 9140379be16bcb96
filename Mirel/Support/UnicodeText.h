#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::support {

// The scalars of well-formed UTF-8; std::nullopt for any ill-formed input (overlong forms,
// encoded surrogates, values above U+10FFFF, truncated or stray bytes).
std::optional<std::u32string> decodeUTF8(std::string_view utf8);
bool isValidUTF8(std::string_view bytes);
// UTF-8 of the scalars; surrogates and values above U+10FFFF become U+FFFD.
std::string encodeUTF8(std::u32string_view scalars);

// The number of Unicode scalars. Ill-formed input counts one replacement character for each
// maximal ill-formed subsequence (as a decoder that substitutes U+FFFD would).
std::size_t unicodeScalarCount(std::string_view utf8);

// The number of user-perceived characters (extended grapheme clusters), by ICU's rules.
// Thread-safe. Ill-formed bytes are treated as U+FFFD.
std::size_t graphemeClusterCount(std::string_view utf8);
// The text cut after `maximum - 1` user-perceived characters with "…" appended, when it holds
// more than `maximum` of them; otherwise the text unchanged. Bytes are bounded too: only the
// first `maximum` × 8 + 128 bytes are read, and a longer text keeps the whole characters that
// fit in them and ends in "…". A character of more than 32 scalars (a letter under a pile of
// combining marks) keeps its first 32, and the text then also ends in "…". So a text of any
// length, however its characters are built, costs what that window does. `maximum` must be at
// least 1.
std::string clippedToGraphemeClusters(std::string_view utf8, std::size_t maximum);
// The same count for well-formed UTF-8; std::nullopt for ill-formed input.
std::optional<std::size_t> wellFormedGraphemeClusterCount(std::string_view utf8);
// The count by ICU's break iterator alone. `graphemeClusterCount` answers pure ASCII text without
// ICU (every byte is one character, except that CR LF is one); this is the reference it must
// agree with.
std::size_t graphemeClusterCountBySegmentation(std::string_view utf8);

enum class UnicodeGeneralCategory {
    uppercaseLetter,       // Lu
    lowercaseLetter,       // Ll
    titlecaseLetter,       // Lt
    modifierLetter,        // Lm
    otherLetter,           // Lo
    nonspacingMark,        // Mn
    spacingMark,           // Mc
    enclosingMark,         // Me
    decimalNumber,         // Nd
    letterNumber,          // Nl
    otherNumber,           // No
    connectorPunctuation,  // Pc
    dashPunctuation,       // Pd
    openPunctuation,       // Ps
    closePunctuation,      // Pe
    initialPunctuation,    // Pi
    finalPunctuation,      // Pf
    otherPunctuation,      // Po
    mathSymbol,            // Sm
    currencySymbol,        // Sc
    modifierSymbol,        // Sk
    otherSymbol,           // So
    spaceSeparator,        // Zs
    lineSeparator,         // Zl
    paragraphSeparator,    // Zp
    control,               // Cc
    format,                // Cf
    surrogate,             // Cs
    privateUse,            // Co
    unassigned,            // Cn
};

// The two-letter abbreviation ("Lu", "Cf", ...).
std::string_view toAbbreviation(UnicodeGeneralCategory category);

// Values above U+10FFFF are unassigned.
UnicodeGeneralCategory generalCategory(char32_t scalar);

// Letters, marks and numbers (general categories L*, M* and N*).
bool isAlphanumeric(char32_t scalar);

// Every scalar is a letter, mark or number, or one of the ASCII characters in `asciiExtras`;
// false for ill-formed UTF-8 (true for empty text).
bool consistsOfAlphanumericsOr(std::string_view utf8, std::string_view asciiExtras);

// White space and line breaks: the separators (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar);
// The text without white space and line breaks at either end; ill-formed UTF-8 comes back
// unchanged.
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);

// True when some scalar is of category Cc or Cf; ill-formed UTF-8 counts as containing one.
bool containsControlOrFormatCharacter(std::string_view utf8);
// True when some scalar is of category Cc; ill-formed UTF-8 counts as containing one.
bool containsControlCharacter(std::string_view utf8);

// Non-empty, at most `maximumBytes` bytes, at most `maximumCharacters` grapheme clusters and no
// scalar of category Cc or Cf (so also well-formed).
bool isBoundedText(std::string_view utf8, std::size_t maximumCharacters, std::size_t maximumBytes);

// The text in Normalization Form C, so that canonically equivalent texts (a precomposed "é" and
// "e" with a combining acute accent) compare equal as bytes. ASCII text comes back unchanged
// without ICU; ill-formed UTF-8 comes back unchanged.
std::string canonicalComposition(std::string_view utf8);
// Whether the two texts are canonically equivalent (equal after `canonicalComposition`).
bool canonicallyEquivalent(std::string_view lhs, std::string_view rhs);

}  // namespace mirel::support
