#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The text and unknown-member bounds shared by the label records and their validator.
// Characters are extended grapheme clusters; control characters are the scalars of general
// categories Cc and Cf. Text that is not valid UTF-8 never passes a check.
class DirectionalLabelTextRules {
public:
    static constexpr int kMaximumExtensionDepth = 32;
    static constexpr std::size_t kMaximumExtensionMembers = 256;
    static constexpr std::size_t kMaximumExtensionStringBytes = 16384;
    static constexpr std::size_t kMaximumNumberTokenBytes = 128;
    static constexpr std::size_t kMaximumFieldNameCharacters = 180;
    static constexpr std::size_t kMaximumFieldNameBytes = 1024;

    // Nothing when the text is not valid UTF-8.
    static std::optional<std::size_t> characterCount(std::string_view text);
    // True when the text holds a control character (or is not valid UTF-8); the line feed is let
    // through when `allowsLineFeed` is set.
    static bool containsControlCharacter(std::string_view text, bool allowsLineFeed = false);
    // A label's text as it is stored and shown: a carriage return (alone or before a line feed)
    // becomes a line feed and a tab a space, so the line feed is the one control a label holds.
    // Text stored or written with them still loads; other controls are left for the check.
    static std::string normalisedLabelText(std::string_view text);
    // The text without white space and line breaks at either end.
    static std::string trimmingWhitespaceAndNewlines(std::string_view text);

    // A key of an unknown member: not empty, at most 180 characters and 1024 UTF-8 bytes, no
    // control character.
    static bool isSafeFieldName(std::string_view name);
    // At most 256 members, safe keys, and every value safe at depth 0.
    static bool isSafeExtensions(const JSONObject& fields, bool examinesNestedKeys);
    // The bounded check of one value; the keys of nested objects are checked only when
    // `examinesNestedKeys` is set.
    static bool isSafeExtensionValue(const JSONValue& value, int depth, bool examinesNestedKeys);
};

}  // namespace mirel::scene
