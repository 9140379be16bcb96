#include "Mirel/Support/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace mirel::support {

namespace {

struct Decoded {
    char32_t scalar;
    std::size_t length;  // bytes consumed; for ill-formed input the maximal ill-formed subpart
    bool valid;
};

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// Decodes the sequence at `position` following the well-formed byte table of UTF-8.
Decoded decodeAt(std::string_view text, std::size_t position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t length;
    char32_t scalar;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
        scalar = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        scalar = lead & 0x0F;
        if (lead == 0xE0) {
            secondLow = 0xA0;  // no overlong forms
        } else if (lead == 0xED) {
            secondHigh = 0x9F;  // no surrogates
        }
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        scalar = lead & 0x07;
        if (lead == 0xF0) {
            secondLow = 0x90;  // no overlong forms
        } else if (lead == 0xF4) {
            secondHigh = 0x8F;  // nothing above U+10FFFF
        }
    } else {
        return {0xFFFD, 1, false};
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (position + index >= text.size()) {
            return {0xFFFD, index, false};
        }
        const auto byte = static_cast<unsigned char>(text[position + index]);
        const bool ok =
            index == 1 ? inRange(byte, secondLow, secondHigh) : inRange(byte, 0x80, 0xBF);
        if (!ok) {
            return {0xFFFD, index, false};
        }
        scalar = (scalar << 6) | (byte & 0x3F);
    }
    return {scalar, length, true};
}

bool isASCII(std::string_view text) {
    unsigned char combined = 0;
    for (const char byte : text) {
        combined |= static_cast<unsigned char>(byte);
    }
    return combined < 0x80;
}

// In ASCII, grapheme clusters are single bytes except CR LF: no ASCII character extends,
// prepends to or joins another cluster.
std::size_t asciiGraphemeClusterCount(std::string_view text) {
    std::size_t count = text.size();
    for (std::size_t index = 1; index < text.size(); ++index) {
        if (text[index] == '\n' && text[index - 1] == '\r') {
            --count;
        }
    }
    return count;
}

// ASCII has no format characters; its controls are U+0000 to U+001F and U+007F.
bool isASCIIControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// The white space and line breaks of ASCII: U+0009 to U+000D and the space.
bool isASCIIWhitespaceOrNewline(char byte) {
    return (byte >= 0x09 && byte <= 0x0D) || byte == ' ';
}

template <typename Visit>
bool forEachScalar(std::string_view utf8, Visit visit) {
    bool wellFormed = true;
    for (std::size_t position = 0; position < utf8.size();) {
        const Decoded decoded = decodeAt(utf8, position);
        wellFormed = wellFormed && decoded.valid;
        if (!visit(decoded)) {
            break;
        }
        position += decoded.length;
    }
    return wellFormed;
}

// One character break iterator per thread, cloned from a shared prototype.
icu::BreakIterator& threadCharacterIterator() {
    static std::once_flag once;
    static std::unique_ptr<icu::BreakIterator> prototype;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        prototype.reset(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            prototype.reset();
        }
    });
    thread_local std::unique_ptr<icu::BreakIterator> iterator;
    if (!iterator) {
        if (!prototype) {
            throw std::runtime_error("ICU character break iterator is unavailable");
        }
        iterator.reset(prototype->clone());
    }
    return *iterator;
}

}  // namespace

std::optional<std::u32string> decodeUTF8(std::string_view utf8) {
    std::u32string scalars;
    scalars.reserve(utf8.size());
    const bool wellFormed = forEachScalar(utf8, [&](const Decoded& decoded) {
        scalars.push_back(decoded.scalar);
        return decoded.valid;
    });
    if (!wellFormed) {
        return std::nullopt;
    }
    return scalars;
}

bool isValidUTF8(std::string_view bytes) {
    return forEachScalar(bytes, [](const Decoded& decoded) { return decoded.valid; });
}

std::string encodeUTF8(std::u32string_view scalars) {
    std::string text;
    text.reserve(scalars.size());
    for (char32_t scalar : scalars) {
        if (scalar > 0x10FFFF || (scalar >= 0xD800 && scalar <= 0xDFFF)) {
            scalar = 0xFFFD;
        }
        if (scalar < 0x80) {
            text.push_back(static_cast<char>(scalar));
        } else if (scalar < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
            text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        } else if (scalar < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
            text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
            text.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
        }
    }
    return text;
}

std::size_t unicodeScalarCount(std::string_view utf8) {
    std::size_t count = 0;
    forEachScalar(utf8, [&](const Decoded&) {
        ++count;
        return true;
    });
    return count;
}

std::size_t graphemeClusterCount(std::string_view utf8) {
    if (isASCII(utf8)) {
        return asciiGraphemeClusterCount(utf8);
    }
    return graphemeClusterCountBySegmentation(utf8);
}

namespace {

// Walks the character boundaries of `utf8` after its start with this thread's iterator, handing
// each byte offset to `visit` until it answers false; then detaches the iterator from the text.
template <typename Visit>
void forEachCharacterBoundary(std::string_view utf8, Visit&& visit) {
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, utf8.data(), static_cast<int64_t>(utf8.size()), &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU could not open the text");
    }
    icu::BreakIterator& iterator = threadCharacterIterator();
    iterator.setText(text, status);
    if (U_SUCCESS(status)) {
        iterator.first();
        for (int32_t boundary = iterator.next(); boundary != icu::BreakIterator::DONE;
             boundary = iterator.next()) {
            if (!visit(static_cast<std::size_t>(boundary))) {
                break;
            }
        }
    }
    // Detach the iterator from the text before closing it.
    UErrorCode resetStatus = U_ZERO_ERROR;
    UText* empty = utext_openUTF8(nullptr, "", 0, &resetStatus);
    iterator.setText(empty, resetStatus);
    utext_close(text);
    utext_close(empty);
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU could not segment the text");
    }
}

}  // namespace

std::size_t graphemeClusterCountBySegmentation(std::string_view utf8) {
    if (utf8.empty()) {
        return 0;
    }
    std::size_t count = 0;
    forEachCharacterBoundary(utf8, [&count](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

namespace {

// No shown character keeps more than this many scalars: a base and the 30 non-starters the
// stream-safe text format allows, plus one. A character of a thousand combining marks would
// otherwise cost a label the time of laying out all of them.
constexpr std::size_t kUnicodeTextMaximumScalarsPerCharacter = 32;
// The bytes a clip reads for each character it may keep: enough for a flag or an emoji with its
// skin tone (8 bytes), so that the characters of most texts fit whole; emoji sequences joined by
// zero-width joiners take more, and fewer of them are kept. Laying out a few hundred of those
// costs a label tens of milliseconds.
constexpr std::size_t kUnicodeTextClipBytesPerCharacter = 8;
// Room on top for one character held to the scalar cap.
constexpr std::size_t kUnicodeTextClipExtraBytes = kUnicodeTextMaximumScalarsPerCharacter * 4;

// The longest prefix of `text` of at most `bytes` bytes that does not end inside a scalar.
std::string_view unicodeTextPrefixAtScalarBoundary(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    std::size_t end = bytes;
    // Step back over at most three continuation bytes to the lead byte of the cut scalar.
    for (std::size_t step = 0;
         step < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++step) {
        --end;
    }
    return text.substr(0, end);
}

// The first `maximum` scalars of `text` (an ill-formed subsequence counts as one).
std::string_view unicodeTextFirstScalars(std::string_view text, std::size_t maximum) {
    std::size_t position = 0;
    for (std::size_t count = 0; count < maximum && position < text.size(); ++count) {
        position += decodeAt(text, position).length;
    }
    return text.substr(0, position);
}

}  // namespace

std::string clippedToGraphemeClusters(std::string_view utf8, std::size_t maximum) {
    // Every character takes at least one byte.
    if (utf8.size() <= maximum || maximum == 0) {
        return std::string(utf8);
    }
    // Only this window is segmented, so no text costs more than the window does, however its
    // characters are built; a text longer than the window is cut somewhere.
    const std::string_view window = unicodeTextPrefixAtScalarBoundary(
        utf8, maximum * kUnicodeTextClipBytesPerCharacter + kUnicodeTextClipExtraBytes);
    const bool windowed = window.size() < utf8.size();
    bool cut = windowed;
    std::string shown;
    std::size_t kept = 0;  // the bytes of `shown` after `maximum - 1` characters
    std::size_t count = 0;
    std::size_t start = 0;
    forEachCharacterBoundary(window, [&](std::size_t boundary) {
        if (++count > maximum) {
            return false;
        }
        const std::string_view character = window.substr(start, boundary - start);
        const std::string_view capped =
            unicodeTextFirstScalars(character, kUnicodeTextMaximumScalarsPerCharacter);
        // The character the window ends in may go on past it: it is kept only as far as the
        // scalar cap, and only when the cap shortens it.
        if (windowed && boundary == window.size() && capped.size() == character.size()) {
            --count;
            return false;
        }
        cut = cut || capped.size() < character.size();
        shown.append(capped);
        if (count == maximum - 1) {
            kept = shown.size();
        }
        start = boundary;
        return true;
    });
    if (count > maximum) {
        cut = true;
    }
    if (!cut) {
        return std::string(utf8);
    }
    // The ellipsis takes the place of the last character when all `maximum` were kept.
    if (count >= maximum) {
        shown.resize(kept);
    }
    return shown + "\u2026";
}

std::optional<std::size_t> wellFormedGraphemeClusterCount(std::string_view utf8) {
    if (!isValidUTF8(utf8)) {
        return std::nullopt;
    }
    return graphemeClusterCount(utf8);
}

UnicodeGeneralCategory generalCategory(char32_t scalar) {
    using Category = UnicodeGeneralCategory;
    if (scalar > 0x10FFFF) {
        return Category::unassigned;
    }
    switch (static_cast<UCharCategory>(u_charType(static_cast<UChar32>(scalar)))) {
        case U_UPPERCASE_LETTER:
            return Category::uppercaseLetter;
        case U_LOWERCASE_LETTER:
            return Category::lowercaseLetter;
        case U_TITLECASE_LETTER:
            return Category::titlecaseLetter;
        case U_MODIFIER_LETTER:
            return Category::modifierLetter;
        case U_OTHER_LETTER:
            return Category::otherLetter;
        case U_NON_SPACING_MARK:
            return Category::nonspacingMark;
        case U_COMBINING_SPACING_MARK:
            return Category::spacingMark;
        case U_ENCLOSING_MARK:
            return Category::enclosingMark;
        case U_DECIMAL_DIGIT_NUMBER:
            return Category::decimalNumber;
        case U_LETTER_NUMBER:
            return Category::letterNumber;
        case U_OTHER_NUMBER:
            return Category::otherNumber;
        case U_CONNECTOR_PUNCTUATION:
            return Category::connectorPunctuation;
        case U_DASH_PUNCTUATION:
            return Category::dashPunctuation;
        case U_START_PUNCTUATION:
            return Category::openPunctuation;
        case U_END_PUNCTUATION:
            return Category::closePunctuation;
        case U_INITIAL_PUNCTUATION:
            return Category::initialPunctuation;
        case U_FINAL_PUNCTUATION:
            return Category::finalPunctuation;
        case U_OTHER_PUNCTUATION:
            return Category::otherPunctuation;
        case U_MATH_SYMBOL:
            return Category::mathSymbol;
        case U_CURRENCY_SYMBOL:
            return Category::currencySymbol;
        case U_MODIFIER_SYMBOL:
            return Category::modifierSymbol;
        case U_OTHER_SYMBOL:
            return Category::otherSymbol;
        case U_SPACE_SEPARATOR:
            return Category::spaceSeparator;
        case U_LINE_SEPARATOR:
            return Category::lineSeparator;
        case U_PARAGRAPH_SEPARATOR:
            return Category::paragraphSeparator;
        case U_CONTROL_CHAR:
            return Category::control;
        case U_FORMAT_CHAR:
            return Category::format;
        case U_SURROGATE:
            return Category::surrogate;
        case U_PRIVATE_USE_CHAR:
            return Category::privateUse;
        default:
            return Category::unassigned;
    }
}

std::string_view toAbbreviation(UnicodeGeneralCategory category) {
    static constexpr std::string_view kAbbreviations[] = {
        "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Mc", "Me", "Nd", "Nl", "No", "Pc", "Pd", "Ps", "Pe",
        "Pi", "Pf", "Po", "Sm", "Sc", "Sk", "So", "Zs", "Zl", "Zp", "Cc", "Cf", "Cs", "Co", "Cn"};
    return kAbbreviations[static_cast<std::size_t>(category)];
}

bool isAlphanumeric(char32_t scalar) {
    using Category = UnicodeGeneralCategory;
    const Category category = generalCategory(scalar);
    return category >= Category::uppercaseLetter && category <= Category::otherNumber;
}

bool consistsOfAlphanumericsOr(std::string_view utf8, std::string_view asciiExtras) {
    if (isASCII(utf8)) {
        // The letters and digits are the only ASCII characters of categories L*, M* and N*.
        return std::all_of(utf8.begin(), utf8.end(), [&](char byte) {
            return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                   (byte >= '0' && byte <= '9') || asciiExtras.find(byte) != std::string_view::npos;
        });
    }
    bool accepted = true;
    const bool wellFormed = forEachScalar(utf8, [&](const Decoded& decoded) {
        accepted = decoded.valid &&
                   (isAlphanumeric(decoded.scalar) ||
                    (decoded.scalar < 0x80 && asciiExtras.find(static_cast<char>(decoded.scalar)) !=
                                                  std::string_view::npos));
        return accepted;
    });
    return wellFormed && accepted;
}

bool isWhitespaceOrNewline(char32_t scalar) {
    if ((scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x85) {
        return true;
    }
    const UnicodeGeneralCategory category = generalCategory(scalar);
    return category == UnicodeGeneralCategory::spaceSeparator ||
           category == UnicodeGeneralCategory::lineSeparator ||
           category == UnicodeGeneralCategory::paragraphSeparator;
}

std::string trimmingWhitespaceAndNewlines(std::string_view utf8) {
    if (isASCII(utf8)) {
        std::size_t begin = 0;
        std::size_t end = utf8.size();
        while (begin < end && isASCIIWhitespaceOrNewline(utf8[begin])) {
            ++begin;
        }
        while (end > begin && isASCIIWhitespaceOrNewline(utf8[end - 1])) {
            --end;
        }
        return std::string(utf8.substr(begin, end - begin));
    }
    const std::optional<std::u32string> scalars = decodeUTF8(utf8);
    if (!scalars) {
        return std::string(utf8);
    }
    std::size_t begin = 0;
    std::size_t end = scalars->size();
    while (begin < end && isWhitespaceOrNewline((*scalars)[begin])) {
        ++begin;
    }
    while (end > begin && isWhitespaceOrNewline((*scalars)[end - 1])) {
        --end;
    }
    return encodeUTF8(std::u32string_view(*scalars).substr(begin, end - begin));
}

namespace {

template <typename Predicate>
bool containsScalarOrIllFormed(std::string_view utf8, Predicate matches) {
    bool found = false;
    const bool wellFormed = forEachScalar(utf8, [&](const Decoded& decoded) {
        found = !decoded.valid || matches(generalCategory(decoded.scalar));
        return !found;
    });
    return found || !wellFormed;
}

}  // namespace

bool containsControlOrFormatCharacter(std::string_view utf8) {
    if (isASCII(utf8)) {
        return std::any_of(utf8.begin(), utf8.end(), [](char byte) {
            return isASCIIControl(static_cast<unsigned char>(byte));
        });
    }
    return containsScalarOrIllFormed(utf8, [](UnicodeGeneralCategory category) {
        return category == UnicodeGeneralCategory::control ||
               category == UnicodeGeneralCategory::format;
    });
}

bool containsControlCharacter(std::string_view utf8) {
    if (isASCII(utf8)) {
        return std::any_of(utf8.begin(), utf8.end(), [](char byte) {
            return isASCIIControl(static_cast<unsigned char>(byte));
        });
    }
    return containsScalarOrIllFormed(utf8, [](UnicodeGeneralCategory category) {
        return category == UnicodeGeneralCategory::control;
    });
}

bool isBoundedText(std::string_view utf8, std::size_t maximumCharacters, std::size_t maximumBytes) {
    // The byte limit goes first: it bounds the cost of the other checks.
    return !utf8.empty() && utf8.size() <= maximumBytes &&
           !containsControlOrFormatCharacter(utf8) &&
           graphemeClusterCount(utf8) <= maximumCharacters;
}

std::string canonicalComposition(std::string_view utf8) {
    if (isASCII(utf8) || !isValidUTF8(utf8)) {
        return std::string(utf8);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr) {
        throw std::runtime_error("Unicode normalization is unavailable");
    }
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    const icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Unicode normalization failed");
    }
    std::string result;
    composed.toUTF8String(result);
    return result;
}

bool canonicallyEquivalent(std::string_view lhs, std::string_view rhs) {
    if (lhs == rhs) {
        return true;
    }
    if (isASCII(lhs) && isASCII(rhs)) {
        return false;
    }
    return canonicalComposition(lhs) == canonicalComposition(rhs);
}

}  // namespace mirel::support
