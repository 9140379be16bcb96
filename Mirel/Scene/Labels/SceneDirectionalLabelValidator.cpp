/*
 * Checks directional label settings and returns them in a normal form, or throws one and the same
 * failure for any broken rule. The work runs on a copy: its texts are normalised, the whole copy
 * is checked, and only then are the font names trimmed and the entries put in slot order. That
 * sequence matters, since the rebuild relies on the check having found each slot exactly once. The
 * key lists also serve the check that extension fields do not reuse a known name.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"

#include <array>
#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Labels/DirectionalLabelJSON.h"
#include "Mirel/Scene/Labels/DirectionalLabelTextRules.h"

namespace mirel::scene {

namespace {

constexpr std::array<std::string_view, 11> kStorageKeys = {
    "kind",           "schemaVersion", "id",
    "slots",          "anchorMode",    "fontPostScriptName",
    "fontSizePoints", "color",         "typography",
    "levitation",     "angleDegrees"};
constexpr std::array<std::string_view, 3> kSlotKeys = {"slot", "text", "style"};
constexpr std::array<std::string_view, 4> kColorKeys = {"red", "green", "blue", "alpha"};

// Texts have to meet both a character and a byte limit. For label text, 2048 characters of eight
// bytes each reach exactly 16384 bytes; for font names, 255 characters of four bytes take 1020 and
// fit.
constexpr std::size_t kMaximumTextCharacters = 2048;
constexpr std::size_t kMaximumLabelTextBytes = 16384;
constexpr std::size_t kMaximumFontNameCharacters = 255;
constexpr std::size_t kMaximumFontNameBytes = 1024;
constexpr double kMinimumFontSize = 1;
constexpr double kMaximumFontSize = 512;
constexpr double kMaximumLevitation = 200;

bool isSafeExtensions(const JSONObject& fields) {
    return DirectionalLabelTextRules::isSafeExtensions(fields, /*examinesNestedKeys=*/true);
}

bool isSafeMultilineString(std::string_view text) {
    return !DirectionalLabelTextRules::containsControlCharacter(text, true);
}

bool isSafeSingleLineString(std::string_view text) {
    return !DirectionalLabelTextRules::containsControlCharacter(text, false);
}

bool isFiniteWithin(double value, double lower, double upper) {
    return std::isfinite(value) && value >= lower && value <= upper;
}

bool isValidText(const std::string& text) {
    // A count of nothing rejects the text, and that test comes first because the next one
    // dereferences it. No minimum is set, so shortness alone is not a reason for refusal.
    const auto characters = DirectionalLabelTextRules::characterCount(text);
    return characters && *characters <= kMaximumTextCharacters &&
           text.size() <= kMaximumLabelTextBytes && isSafeMultilineString(text);
}

bool validateStyle(const SceneDirectionalLabelStyle& style) {
    // The rules apply to a trimmed copy, so outer whitespace does not count towards the limits and
    // a name of only whitespace fails as empty. The style itself keeps its untrimmed name until
    // validated replaces it.
    const std::string fontName =
        DirectionalLabelTextRules::trimmingWhitespaceAndNewlines(style.fontPostScriptName);
    const auto characters = DirectionalLabelTextRules::characterCount(fontName);
    if (fontName.empty() || !characters || *characters > kMaximumFontNameCharacters ||
        fontName.size() > kMaximumFontNameBytes || !isSafeSingleLineString(fontName)) {
        return false;
    }
    if (!isFiniteWithin(style.fontSizePoints, kMinimumFontSize, kMaximumFontSize)) {
        return false;
    }
    const SceneDirectionalLabelColor& color = style.color;
    for (const double channel : {color.red, color.green, color.blue, color.alpha}) {
        if (!isFiniteWithin(channel, 0, 1)) {
            return false;
        }
    }
    if (!SceneDirectionalLabelTypography::isValid(style.typography)) {
        return false;
    }
    // Extension fields are compared with the keys of their own object: "red" is refused in the
    // colour's fields but not by this test in the style's.
    return !DirectionalLabelJSON::usesKnownKey(style.extensionFields,
                                               SceneDirectionalLabelStyle::knownStorageKeys()) &&
           !DirectionalLabelJSON::usesKnownKey(color.extensionFields, kColorKeys) &&
           isSafeExtensions(style.extensionFields) && isSafeExtensions(color.extensionFields);
}

// Checks every rule; the normalised result is built by the caller once this holds.
bool isValid(const SceneDirectionalLabelSettings& settings) {
    if (settings.id != SceneDirectionalLabelSettings::kSetID) {
        return false;
    }
    const auto allSlots = allSceneDirectionalLabelSlots();
    // Eight entries with no slot repeated can only mean that each slot occurs once, which this
    // test and the loop below establish together. With top given twice, the second one finds
    // named[0] already set.
    if (settings.slots.size() != allSlots.size()) {
        return false;
    }
    std::array<bool, 8> named{};
    for (const SceneDirectionalLabelEntry& entry : settings.slots) {
        bool& seen = named[static_cast<std::size_t>(entry.slot)];
        if (seen) {
            return false;
        }
        seen = true;
    }
    for (const SceneDirectionalLabelEntry& entry : settings.slots) {
        if (!isValidText(entry.text)) {
            return false;
        }
        if (DirectionalLabelJSON::usesKnownKey(entry.extensionFields, kSlotKeys) ||
            !isSafeExtensions(entry.extensionFields)) {
            return false;
        }
        // An entry without a style passes; one that has its own is held to the same rules as the
        // set.
        if (entry.style && !validateStyle(*entry.style)) {
            return false;
        }
    }
    // Wrapping the set-wide values in a style lets validateStyle check them too. Its extension
    // fields stay empty because the set's own are compared with the longer kStorageKeys at the
    // end.
    const SceneDirectionalLabelStyle setStyle{settings.fontPostScriptName,
                                              settings.fontSizePoints,
                                              settings.color,
                                              settings.typography,
                                              {}};
    if (!validateStyle(setStyle)) {
        return false;
    }
    if (!isFiniteWithin(settings.levitation, -kMaximumLevitation, kMaximumLevitation)) {
        return false;
    }
    return !DirectionalLabelJSON::usesKnownKey(settings.extensionFields, kStorageKeys) &&
           isSafeExtensions(settings.extensionFields);
}

}  // namespace

std::span<const std::string_view> SceneDirectionalLabelValidator::knownStorageKeys() {
    return kStorageKeys;
}

std::span<const std::string_view> SceneDirectionalLabelValidator::knownSlotKeys() {
    return kSlotKeys;
}

std::span<const std::string_view> SceneDirectionalLabelValidator::knownColorKeys() {
    return kColorKeys;
}

SceneDomainFailure SceneDirectionalLabelValidator::invalidSettingsFailure() {
    // The failure is returned rather than thrown, so the throw stays visible at each place that
    // refuses a value.
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDirectionalLabels,
                              "The directional label settings are invalid.", /*retryable=*/true,
                              /*projectUnchanged=*/true, std::nullopt,
                              "Choose supported label text and appearance values.");
}

void SceneDirectionalLabelValidator::validate(std::string_view setID) {
    if (setID != SceneDirectionalLabelSettings::kSetID) {
        throw invalidSettingsFailure();
    }
}

SceneDirectionalLabelSettings SceneDirectionalLabelValidator::validated(
    const SceneDirectionalLabelSettings& given) {
    // Every text is checked and kept in its stored form, whoever wrote it (the editor, the agent,
    // a stored project).
    SceneDirectionalLabelSettings settings = given;
    // Normalising precedes isValid, so the length limits measure the text that will be returned.
    for (SceneDirectionalLabelEntry& entry : settings.slots) {
        entry.text = DirectionalLabelTextRules::normalisedLabelText(entry.text);
    }
    if (!isValid(settings)) {
        throw invalidSettingsFailure();
    }
    SceneDirectionalLabelSettings result = settings;
    result.fontPostScriptName =
        DirectionalLabelTextRules::trimmingWhitespaceAndNewlines(settings.fontPostScriptName);
    result.slots.clear();
    // Walking the slots on the outside puts the entries in declaration order whatever order they
    // came in: given bottom before top, top still comes first. The inner loop reads
    // settings.slots, as result.slots has just been emptied.
    for (const SceneDirectionalLabelSlot slot : allSceneDirectionalLabelSlots()) {
        for (const SceneDirectionalLabelEntry& entry : settings.slots) {
            if (entry.slot == slot) {
                SceneDirectionalLabelEntry normalised = entry;
                if (normalised.style) {
                    normalised.style->fontPostScriptName =
                        DirectionalLabelTextRules::trimmingWhitespaceAndNewlines(
                            normalised.style->fontPostScriptName);
                }
                result.slots.push_back(std::move(normalised));
            }
        }
    }
    return result;
}

}  // namespace mirel::scene
