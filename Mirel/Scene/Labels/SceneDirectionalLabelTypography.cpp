/*
 * Reads, writes and checks paragraph typography together with its nested text shadow. Tables drive
 * the work: text arrays are indexed by enumerator value, and a table of member pointers lets one
 * loop handle the six paragraph numbers in both JSON forms and in validation. The storage readers
 * give nothing at the first member that fails, while fromJSON throws for a text that names no
 * case. Reading does not check ranges, so a decoded value may still fail isValid, which has to be
 * asked for separately.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelTypography.h"

#include <array>
#include <cmath>

#include "Mirel/Scene/JSON/JSONRecordReader.h"
#include "Mirel/Scene/JSON/SceneJSONKeys.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"
#include "Mirel/Scene/Labels/DirectionalLabelTextRules.h"

namespace mirel::scene {

namespace {

constexpr std::string_view kAlignment = "alignment";
constexpr std::string_view kLineHeightMultiple = "lineHeightMultiple";
constexpr std::string_view kMinimumLineHeight = "minimumLineHeight";
constexpr std::string_view kMaximumLineHeight = "maximumLineHeight";
constexpr std::string_view kLineSpacing = "lineSpacing";
constexpr std::string_view kParagraphSpacingBefore = "paragraphSpacingBefore";
constexpr std::string_view kParagraphSpacingAfter = "paragraphSpacingAfter";
constexpr std::string_view kUnderline = "underline";
constexpr std::string_view kStrikethrough = "strikethrough";
constexpr std::string_view kShadow = "shadow";

// This list is handed out by knownStorageKeys, tells unknownMembers what to leave out and tells
// isValid which names extension fields must not use. A member added to the struct needs its key
// here too, or reading would also keep it as an unknown field.
constexpr std::array<std::string_view, 10> kTypographyKeys = {kAlignment,
                                                              kLineHeightMultiple,
                                                              kMinimumLineHeight,
                                                              kMaximumLineHeight,
                                                              kLineSpacing,
                                                              kParagraphSpacingBefore,
                                                              kParagraphSpacingAfter,
                                                              kUnderline,
                                                              kStrikethrough,
                                                              kShadow};
constexpr std::array<std::string_view, 5> kShadowKeys = {kIsEnabledKey, kOpacityKey, kBlurRadiusKey,
                                                         kOffsetKey, kAngleDegreesKey};

// The position is the enumerator's value in both text arrays, and the FromString functions cast
// the index straight back, so order and length must follow the enums. "trailing" at index 2
// becomes SceneDirectionalLabelTextAlignment::trailing.
constexpr std::array<std::string_view, 3> kAlignmentTexts = {"leading", "center", "trailing"};
// The third text is "double" although its enumerator is doubleLine, as double is a C++ keyword.
constexpr std::array<std::string_view, 3> kDecorationTexts = {"none", "single", "double"};

// The paragraph numbers in stored-table order, for reading and writing in one loop.
using NumberMember = double SceneDirectionalLabelTypography::*;
// A number added here is read, written and tested for finiteness by the loops below, but its range
// still needs its own line in isValid.
constexpr std::array<std::pair<std::string_view, NumberMember>, 6> kNumberMembers = {{
    {kLineHeightMultiple, &SceneDirectionalLabelTypography::lineHeightMultiple},
    {kMinimumLineHeight, &SceneDirectionalLabelTypography::minimumLineHeight},
    {kMaximumLineHeight, &SceneDirectionalLabelTypography::maximumLineHeight},
    {kLineSpacing, &SceneDirectionalLabelTypography::lineSpacing},
    {kParagraphSpacingBefore, &SceneDirectionalLabelTypography::paragraphSpacingBefore},
    {kParagraphSpacingAfter, &SceneDirectionalLabelTypography::paragraphSpacingAfter},
}};

// A null pointer stands for a missing shadow member and is treated like a value that is not an
// object. The five known members are all required, even for a disabled shadow.
std::optional<SceneDirectionalLabelShadow> shadowFromStorageValue(const JSONValue* value) {
    const JSONObject* object = value == nullptr ? nullptr : value->object();
    if (object == nullptr) {
        return std::nullopt;
    }
    const JSONValue* isEnabled = object->find(kIsEnabledKey);
    // Tests that a boolean is there, not that it is true: a stored false passes and is read by the
    // dereference below.
    if (isEnabled == nullptr || !isEnabled->boolean()) {
        return std::nullopt;
    }
    const auto opacity = DirectionalLabelJSON::number(*object, kOpacityKey);
    const auto blurRadius = DirectionalLabelJSON::number(*object, kBlurRadiusKey);
    const auto offset = DirectionalLabelJSON::number(*object, kOffsetKey);
    const auto angleDegrees = DirectionalLabelJSON::number(*object, kAngleDegreesKey);
    if (!opacity || !blurRadius || !offset || !angleDegrees) {
        return std::nullopt;
    }
    SceneDirectionalLabelShadow shadow;
    shadow.isEnabled = *isEnabled->boolean();
    shadow.opacity = *opacity;
    shadow.blurRadius = *blurRadius;
    shadow.offset = *offset;
    shadow.angleDegrees = *angleDegrees;
    shadow.extensionFields = DirectionalLabelJSON::unknownMembers(*object, kShadowKeys);
    return shadow;
}

JSONValue shadowStorageValue(const SceneDirectionalLabelShadow& shadow, const JSONValue* stored) {
    // Layering comes first so that the five current values replace what the stored object or the
    // extension fields hold under those keys.
    JSONObject object = DirectionalLabelJSON::layered(stored, shadow.extensionFields);
    object.set(std::string(kIsEnabledKey), shadow.isEnabled);
    object.set(std::string(kOpacityKey), shadow.opacity);
    object.set(std::string(kBlurRadiusKey), shadow.blurRadius);
    object.set(std::string(kOffsetKey), shadow.offset);
    object.set(std::string(kAngleDegreesKey), shadow.angleDegrees);
    return object;
}

bool typographyValueWithin(double value, double lower, double upper) {
    return value >= lower && value <= upper;
}

bool hasSafeExtensions(const JSONObject& fields) {
    // Nested keys are not examined here, unlike in the label validator, which passes true for the
    // fields of the set, its entries, styles and colours.
    return DirectionalLabelTextRules::isSafeExtensions(fields, /*examinesNestedKeys=*/false);
}

}  // namespace

std::string_view toString(SceneDirectionalLabelTextAlignment alignment) {
    return kAlignmentTexts[static_cast<std::size_t>(alignment)];
}

std::optional<SceneDirectionalLabelTextAlignment> sceneDirectionalLabelTextAlignmentFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kAlignmentTexts.size(); ++index) {
        if (kAlignmentTexts[index] == text) {
            return static_cast<SceneDirectionalLabelTextAlignment>(index);
        }
    }
    return std::nullopt;
}

std::string_view toString(SceneDirectionalLabelLineDecoration decoration) {
    return kDecorationTexts[static_cast<std::size_t>(decoration)];
}

std::optional<SceneDirectionalLabelLineDecoration> sceneDirectionalLabelLineDecorationFromString(
    std::string_view text) {
    for (std::size_t index = 0; index < kDecorationTexts.size(); ++index) {
        if (kDecorationTexts[index] == text) {
            return static_cast<SceneDirectionalLabelLineDecoration>(index);
        }
    }
    return std::nullopt;
}

const SceneDirectionalLabelTypography& SceneDirectionalLabelTypography::workspaceDefault() {
    // Built once on the first call, from the default member values, and shared by reference
    // afterwards.
    static const SceneDirectionalLabelTypography typography;
    return typography;
}

std::span<const std::string_view> SceneDirectionalLabelTypography::knownStorageKeys() {
    return kTypographyKeys;
}

std::span<const std::string_view> SceneDirectionalLabelTypography::shadowStorageKeys() {
    return kShadowKeys;
}

std::optional<SceneDirectionalLabelTypography> SceneDirectionalLabelTypography::fromStorageValue(
    const JSONValue& value) {
    const JSONObject* object = value.object();
    if (object == nullptr) {
        return std::nullopt;
    }
    SceneDirectionalLabelTypography typography;
    const std::string* alignmentText = DirectionalLabelJSON::string(*object, kAlignment);
    // A missing or non-text alignment is turned into nothing before the lookup, since the text
    // pointer must not be dereferenced when null.
    const auto alignment = alignmentText == nullptr
                               ? std::nullopt
                               : sceneDirectionalLabelTextAlignmentFromString(*alignmentText);
    if (!alignment) {
        return std::nullopt;
    }
    typography.alignment = *alignment;
    for (const auto& [key, member] : kNumberMembers) {
        const auto number = DirectionalLabelJSON::number(*object, key);
        if (!number) {
            return std::nullopt;
        }
        typography.*member = *number;
    }
    // Both decorations share one type, which lets a list of key and member pairs run them through
    // the same lookup.
    for (const auto& [key, member] :
         {std::pair{kUnderline, &SceneDirectionalLabelTypography::underline},
          std::pair{kStrikethrough, &SceneDirectionalLabelTypography::strikethrough}}) {
        const std::string* text = DirectionalLabelJSON::string(*object, key);
        const auto decoration =
            text == nullptr ? std::nullopt : sceneDirectionalLabelLineDecorationFromString(*text);
        if (!decoration) {
            return std::nullopt;
        }
        typography.*member = *decoration;
    }
    auto shadow = shadowFromStorageValue(object->find(kShadow));
    if (!shadow) {
        return std::nullopt;
    }
    typography.shadow = std::move(*shadow);
    // The filled object leaves the function only from here; each earlier failure drops the partly
    // read one.
    typography.extensionFields = DirectionalLabelJSON::unknownMembers(*object, kTypographyKeys);
    return typography;
}

JSONValue SceneDirectionalLabelTypography::storageValue(const JSONValue* preserving) const {
    JSONObject object = DirectionalLabelJSON::layered(preserving, extensionFields);
    object.set(std::string(kAlignment), toString(alignment));
    for (const auto& [key, member] : kNumberMembers) {
        object.set(std::string(key), this->*member);
    }
    object.set(std::string(kUnderline), toString(underline));
    object.set(std::string(kStrikethrough), toString(strikethrough));
    // Copied out before set replaces the shadow, so that the shadow's own unknown members in the
    // stored object can be carried into the new one.
    const auto storedShadow = DirectionalLabelJSON::memberCopy(object, kShadow);
    object.set(std::string(kShadow),
               shadowStorageValue(shadow, storedShadow ? &*storedShadow : nullptr));
    return object;
}

bool SceneDirectionalLabelTypography::isValid(const SceneDirectionalLabelTypography& typography) {
    // Finiteness is tested first over the table, so infinities and NaN never reach the range
    // checks.
    for (const auto& entry : kNumberMembers) {
        if (!std::isfinite(typography.*entry.second)) {
            return false;
        }
    }
    // The limits are inclusive, so a lineHeightMultiple of 0.5 or 4 passes and 4.1 fails. Line
    // spacing alone may be negative, down to -512.
    if (!typographyValueWithin(typography.lineHeightMultiple, 0.5, 4) ||
        !typographyValueWithin(typography.minimumLineHeight, 0, 512) ||
        !typographyValueWithin(typography.maximumLineHeight, 0, 512) ||
        !typographyValueWithin(typography.lineSpacing, -512, 512) ||
        !typographyValueWithin(typography.paragraphSpacingBefore, 0, 512) ||
        !typographyValueWithin(typography.paragraphSpacingAfter, 0, 512)) {
        return false;
    }
    // A maximum of 0 means no limit, so it must skip the comparison: minimum 40 with maximum 0
    // passes, 40 with 30 fails, and 30 with 30 passes.
    if (typography.maximumLineHeight != 0 &&
        typography.minimumLineHeight > typography.maximumLineHeight) {
        return false;
    }
    const SceneDirectionalLabelShadow& shadow = typography.shadow;
    if (!std::isfinite(shadow.opacity) || !std::isfinite(shadow.blurRadius) ||
        !std::isfinite(shadow.offset) || !std::isfinite(shadow.angleDegrees)) {
        return false;
    }
    // The angle has a half-open range, unlike the others: 0 and 359.5 pass but 360 fails, which
    // leaves each direction a single value.
    if (!typographyValueWithin(shadow.opacity, 0, 1) ||
        !typographyValueWithin(shadow.blurRadius, 0, 100) ||
        !typographyValueWithin(shadow.offset, 0, 100) || shadow.angleDegrees < 0 ||
        shadow.angleDegrees >= 360) {
        return false;
    }
    // An extension field with a known name would compete with the real member once storageValue
    // puts both in one object, so such a name makes the typography invalid.
    if (DirectionalLabelJSON::usesKnownKey(typography.extensionFields, kTypographyKeys) ||
        !hasSafeExtensions(typography.extensionFields)) {
        return false;
    }
    return !DirectionalLabelJSON::usesKnownKey(shadow.extensionFields, kShadowKeys) &&
           hasSafeExtensions(shadow.extensionFields);
}

SceneDirectionalLabelTypography SceneDirectionalLabelTypography::fromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const JSONRecordReader reader(value, path);
    SceneDirectionalLabelTypography typography;
    const std::string alignment = reader.string(kAlignment);
    const auto parsedAlignment = sceneDirectionalLabelTextAlignmentFromString(alignment);
    if (!parsedAlignment) {
        // Unlike storage reading, an unknown name is reported here with its key and text.
        throw DirectionalLabelJSON::unknownCase(reader, kAlignment, alignment);
    }
    typography.alignment = *parsedAlignment;
    for (const auto& [key, member] : kNumberMembers) {
        typography.*member = reader.number(key);
    }
    for (const auto& [key, member] :
         {std::pair{kUnderline, &SceneDirectionalLabelTypography::underline},
          std::pair{kStrikethrough, &SceneDirectionalLabelTypography::strikethrough}}) {
        const std::string text = reader.string(key);
        const auto decoration = sceneDirectionalLabelLineDecorationFromString(text);
        if (!decoration) {
            throw DirectionalLabelJSON::unknownCase(reader, key, text);
        }
        typography.*member = *decoration;
    }
    typography.shadow =
        SceneDirectionalLabelShadow::fromJSON(reader.value(kShadow), reader.pathFor(kShadow));
    typography.extensionFields = DirectionalLabelJSON::extensionFields(reader, true);
    return typography;
}

JSONValue SceneDirectionalLabelTypography::toJSON() const {
    JSONObject object;
    object.set(std::string(kAlignment), toString(alignment));
    for (const auto& [key, member] : kNumberMembers) {
        object.set(std::string(key), this->*member);
    }
    object.set(std::string(kUnderline), toString(underline));
    object.set(std::string(kStrikethrough), toString(strikethrough));
    object.set(std::string(kShadow), shadow.toJSON());
    // Extension fields go under one key here instead of beside the known members, so a name in
    // them cannot collide with a member.
    object.set(std::string(kExtensionFieldsKey), extensionFields);
    return object;
}

}  // namespace mirel::scene
