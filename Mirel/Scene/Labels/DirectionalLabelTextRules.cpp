#include "Mirel/Scene/Labels/DirectionalLabelTextRules.h"

#include <cmath>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene {

namespace {

using Category = support::UnicodeGeneralCategory;

bool isControlOrFormat(char32_t scalar) {
    const Category category = support::generalCategory(scalar);
    return category == Category::control || category == Category::format;
}

// The white space and line breaks trimmed from font names: the separators (Zs, Zl, Zp), tab, the
// line breaks U+000A to U+000D and NEXT LINE.
bool isWhitespaceOrNewline(char32_t scalar) {
    if (scalar == U'\t' || (scalar >= U'\n' && scalar <= U'\r') || scalar == U'\u0085') {
        return true;
    }
    const Category category = support::generalCategory(scalar);
    return category == Category::spaceSeparator || category == Category::lineSeparator ||
           category == Category::paragraphSeparator;
}

}  // namespace

std::optional<std::size_t> DirectionalLabelTextRules::characterCount(std::string_view text) {
    if (!support::isValidUTF8(text)) {
        return std::nullopt;
    }
    return support::graphemeClusterCount(text);
}

bool DirectionalLabelTextRules::containsControlCharacter(std::string_view text,
                                                         bool allowsTabsAndLineBreaks) {
    const auto scalars = support::decodeUTF8(text);
    if (!scalars) {
        return true;
    }
    for (const char32_t scalar : *scalars) {
        const bool allowed =
            allowsTabsAndLineBreaks && (scalar == U'\t' || scalar == U'\n' || scalar == U'\r');
        if (!allowed && isControlOrFormat(scalar)) {
            return true;
        }
    }
    return false;
}

std::string DirectionalLabelTextRules::trimmingWhitespaceAndNewlines(std::string_view text) {
    const auto scalars = support::decodeUTF8(text);
    if (!scalars) {
        return std::string(text);
    }
    std::size_t begin = 0;
    std::size_t end = scalars->size();
    while (begin < end && isWhitespaceOrNewline((*scalars)[begin])) {
        ++begin;
    }
    while (end > begin && isWhitespaceOrNewline((*scalars)[end - 1])) {
        --end;
    }
    return support::encodeUTF8(std::u32string_view(*scalars).substr(begin, end - begin));
}

bool DirectionalLabelTextRules::isSafeFieldName(std::string_view name) {
    const auto characters = characterCount(name);
    return !name.empty() && characters && *characters <= kMaximumFieldNameCharacters &&
           name.size() <= kMaximumFieldNameBytes && !containsControlCharacter(name);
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
    if (depth > kMaximumExtensionDepth) {
        return false;
    }
    switch (value.kind()) {
        case JSONValue::Kind::object: {
            const JSONObject& object = *value.object();
            if (object.size() > kMaximumExtensionMembers) {
                return false;
            }
            for (const auto& [key, member] : object) {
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
            return std::isfinite(*value.number());
        case JSONValue::Kind::rawNumber: {
            const std::string& token = *value.rawNumberToken();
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
