/*
 * Checks and normalises account texts without keeping any state. Lengths are mostly measured in
 * grapheme clusters through hasCharacterCountBetween, while isCanonicalSnowflake can count bytes
 * because it admits nothing but ASCII digits. normalizedEmail judges an address in the form
 * normalizedEmailText gives it.
 */
#include "Mirel/Account/Service/AccountTextRules.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::account::AccountTextRules {

namespace {

bool consistsOf(std::string_view text, std::string_view extras) {
    return support::consistsOfAlphanumericsOr(text, extras);
}

bool hasCharacterCountBetween(std::string_view text, std::size_t minimum, std::size_t maximum) {
    std::optional<std::size_t> count = support::wellFormedGraphemeClusterCount(text);
    // Both bounds are inclusive. Text that yields no count fails even with a minimum of 0.
    return count && *count >= minimum && *count <= maximum;
}

}  // namespace

bool isCanonicalSnowflake(std::string_view text) {
    if (text.empty() || text.size() > 19 || text.front() == '0') {
        return false;
    }
    for (char character : text) {
        if (character < '0' || character > '9') {
            return false;
        }
    }
    // Digit strings of equal length sort like their numbers, so plain text comparison works at 19
    // digits: 9223372036854775808 is refused. Shorter ones are below the limit anyway.
    return text.size() < 19 || text <= std::string_view("9223372036854775807");
}

bool isOpaqueToken(std::string_view text) {
    return hasCharacterCountBetween(text, 32, 128) && consistsOf(text, "_-");
}

bool isValidRequestID(std::string_view text) {
    return hasCharacterCountBetween(text, 8, 96) && consistsOf(text, "._:-");
}

std::string lowercased(std::string_view text) {
    std::string result;
    // The root locale keeps the result independent of the user's language; under Turkish rules "I"
    // would not become "i".
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

std::string uppercased(std::string_view text) {
    std::string result;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(result);
    return result;
}

std::string normalizedEmailText(std::string_view email) {
    return lowercased(support::trimmingWhitespaceAndNewlines(email));
}

std::optional<std::string> normalizedEmail(std::string_view email) {
    std::string normalized = normalizedEmailText(email);
    std::optional<std::u32string> scalars = support::decodeUTF8(normalized);
    if (!scalars || !hasCharacterCountBetween(normalized, 0, 128)) {
        return std::nullopt;
    }
    std::size_t at = scalars->find(U'@');
    if (at == std::u32string::npos || at == 0) {
        return std::nullopt;
    }
    if (scalars->find(U'.', at + 1) == std::u32string::npos) {
        return std::nullopt;
    }
    for (char32_t scalar : *scalars) {
        if (support::isWhitespaceOrNewline(scalar)) {
            return std::nullopt;
        }
    }
    return normalized;
}

bool isVerificationCode(std::string_view code) {
    std::optional<std::u32string> scalars = support::decodeUTF8(code);
    // Counting scalars as well as clusters refuses a digit that carries a combining mark, which is
    // one cluster but two scalars.
    if (!scalars || !hasCharacterCountBetween(code, 6, 6) || scalars->size() != 6) {
        return false;
    }
    for (char32_t scalar : *scalars) {
        if (u_getIntPropertyValue(static_cast<UChar32>(scalar), UCHAR_NUMERIC_TYPE) == U_NT_NONE) {
            return false;
        }
    }
    return true;
}

std::string makeRequestID() {
    // 8 characters plus a 36-character UUID make 44, within what isValidRequestID accepts.
    return "request_" + support::makeLowercaseUUIDString();
}

}  // namespace mirel::account::AccountTextRules
