/*
 * Decides whether text and unknown members stay within the bounds for label records, and rewrites
 * label text into its stored form. isSafeExtensions checks the top-level members and hands each
 * value to isSafeExtensionValue, which calls itself for nested objects and arrays. Nothing is kept
 * between calls. Normalising is a separate step that the checks do not perform, so a tab or
 * carriage return still in the text counts as a control character.
 */
#include "Mirel/Scene/Labels/DirectionalLabelTextRules.h"

#include <cmath>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

std::optional<std::size_t> DirectionalLabelTextRules::characterCount(std::string_view text) {
    return support::wellFormedGraphemeClusterCount(text);
}

bool DirectionalLabelTextRules::containsControlCharacter(std::string_view text,
                                                         bool allowsLineFeed) {
    if (!allowsLineFeed) {
        return support::containsControlOrFormatCharacter(text);
    }
    const auto scalars = support::decodeUTF8(text);
    // Malformed UTF-8 is answered like a control character, so a caller that rejects on true
    // rejects it too.
    if (!scalars) {
        return true;
    }
    using Category = support::UnicodeGeneralCategory;
    for (const char32_t scalar : *scalars) {
        const Category category = support::generalCategory(scalar);
        if (scalar != U'\n' && (category == Category::control || category == Category::format)) {
            return true;
        }
    }
    return false;
}

std::string DirectionalLabelTextRules::normalisedLabelText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // Working byte by byte is sound in UTF-8, as every byte of a multi-byte character is 0x80 or
    // above. "a\r\nb\tc" becomes "a\nb c", and "\r\r\n" becomes two line feeds.
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char byte = text[index];
        if (byte == '\r') {
            result.push_back('\n');
            // Skips the line feed of a CR LF pair, which would otherwise come out as two line
            // breaks.
            if (index + 1 < text.size() && text[index + 1] == '\n') {
                ++index;
            }
        } else if (byte == '\t') {
            result.push_back(' ');
        } else {
            result.push_back(byte);
        }
    }
    return result;
}

std::string DirectionalLabelTextRules::trimmingWhitespaceAndNewlines(std::string_view text) {
    return support::trimmingWhitespaceAndNewlines(text);
}

bool DirectionalLabelTextRules::isSafeFieldName(std::string_view name) {
    return support::isBoundedText(name, kMaximumFieldNameCharacters, kMaximumFieldNameBytes);
}

bool DirectionalLabelTextRules::isSafeExtensions(const JSONObject& fields,
                                                 bool examinesNestedKeys) {
    if (fields.size() > kMaximumExtensionMembers) {
        return false;
    }
    for (const auto& [key, value] : fields) {
        if (!isSafeFieldName(key) || !isSafeExtensionValue(value, 0, examinesNestedKeys)) {
            return false;
        }
    }
    return true;
}

bool DirectionalLabelTextRules::isSafeExtensionValue(const JSONValue& value, int depth,
                                                     bool examinesNestedKeys) {
    // Members of the extension map start at depth 0 and each container adds one, so a value at
    // depth 32 passes and one at 33 fails. Failing before the children are visited also bounds the
    // recursion.
    if (depth > kMaximumExtensionDepth) {
        return false;
    }
    switch (value.kind()) {
        case JSONValue::Kind::object: {
            const JSONObject& object = *value.object();
            // The limit holds for each container by itself, not for the whole tree.
            if (object.size() > kMaximumExtensionMembers) {
                return false;
            }
            for (const auto& [key, member] : object) {
                // Without `examinesNestedKeys` a nested key of any form passes, but its value is
                // still checked.
                if ((examinesNestedKeys && !isSafeFieldName(key)) ||
                    !isSafeExtensionValue(member, depth + 1, examinesNestedKeys)) {
                    return false;
                }
            }
            return true;
        }
        case JSONValue::Kind::array: {
            const JSONArray& array = *value.array();
            if (array.size() > kMaximumExtensionMembers) {
                return false;
            }
            for (const JSONValue& element : array) {
                if (!isSafeExtensionValue(element, depth + 1, examinesNestedKeys)) {
                    return false;
                }
            }
            return true;
        }
        case JSONValue::Kind::string:
            return value.string()->size() <= kMaximumExtensionStringBytes;
        case JSONValue::Kind::number:
            // NaN and infinity have no JSON number form.
            return std::isfinite(*value.number());
        case JSONValue::Kind::rawNumber: {
            const std::string& token = *value.rawNumberToken();
            // The length is tested first, so an overlong token is never scanned.
            return token.size() <= kMaximumNumberTokenBytes &&
                   LosslessJSONValueCodec::isValidNumberToken(token);
        }
        case JSONValue::Kind::signedInteger:
        case JSONValue::Kind::unsignedInteger:
        case JSONValue::Kind::boolean:
        case JSONValue::Kind::null:
            return true;
    }
    return false;
}

}  // namespace mirel::scene
