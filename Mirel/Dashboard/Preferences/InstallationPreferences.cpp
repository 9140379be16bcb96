/*
 * Converts installation preferences and their revisioned snapshot to and from JSON, and four
 * enumerations to and from their stored texts. Decoding descends from the snapshot through the
 * preferences to the single members, each level passing on a coding path extended by its key, so a
 * failure deep inside still names its place. Encoding mirrors this with the same key constants.
 * Decoding checks shape and enumeration texts only; the revision's sign and the shortcut overrides
 * are left to InstallationPreferencesContract::validate.
 */
#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"

#include <array>
#include <string>

#include "Mirel/Dashboard/DashboardJSONKeys.h"
#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::dashboard {

namespace {

// In these four text tables the position is the enumerator's numeric value: `dark` is 2 and
// kAppearanceTexts[2] is "dark". Reordering or inserting an enumerator without the same change
// here makes a text stand for another case, and altering a text makes data stored with the old one
// fail to decode.
constexpr std::array<std::string_view, 3> kAppearanceTexts = {"light", "system", "dark"};
constexpr std::array<std::string_view, 2> kLanguageTexts = {"simplified_chinese", "english"};
constexpr std::array<std::string_view, 3> kStartModeTexts = {"last_selection", "device_catalog",
                                                             "template_catalog"};
constexpr std::array<std::string_view, 3> kPreviewQualityTexts = {"performance", "balanced",
                                                                  "quality"};

// Backing storage for the spans returned by the allInstallation... functions; it lives for the
// whole program, so those spans never dangle. The sizes are deduced from the initializers, so an
// enumerator left out here still compiles and is merely absent from the list.
constexpr std::array kAppearances = {InstallationAppearance::light, InstallationAppearance::system,
                                     InstallationAppearance::dark};
constexpr std::array kLanguages = {InstallationLanguage::simplifiedChinese,
                                   InstallationLanguage::english};
constexpr std::array kStartModes = {InstallationDefaultStartMode::lastSelection,
                                    InstallationDefaultStartMode::deviceCatalog,
                                    InstallationDefaultStartMode::templateCatalog};
constexpr std::array kPreviewQualities = {InstallationPreviewQuality::performance,
                                          InstallationPreviewQuality::balanced,
                                          InstallationPreviewQuality::quality};

// Reading and writing share these constants, which keeps both directions on the same key. Changing
// one makes already stored preferences lose that member on reading.
constexpr std::string_view kLanguageKey = "language";
constexpr std::string_view kDefaultStartModeKey = "defaultStartMode";
constexpr std::string_view kPreviewQualityKey = "previewQuality";
constexpr std::string_view kRestoresLastViewKey = "restoresLastView";
constexpr std::string_view kAutoPlaysTemplatesKey = "autoPlaysTemplates";
constexpr std::string_view kKeyboardShortcutsKey = "keyboardShortcuts";

// A linear search whose matching index is cast straight to the enumeration: "system" is found at
// index 1 and becomes InstallationAppearance::system. "System" matches nothing and gives nullopt,
// with no fallback case. Enum appears only in the return type, so callers must spell it out, while
// Count is deduced from the table.
template <typename Enum, std::size_t Count>
std::optional<Enum> fromText(const std::array<std::string_view, Count>& texts,
                             std::string_view text) {
    for (std::size_t index = 0; index < Count; ++index) {
        if (texts[index] == text) {
            return static_cast<Enum>(index);
        }
    }
    return std::nullopt;
}

// An enumeration member read by its stored text; any other text is corrupted data.
template <typename Enum>
Enum readEnumeration(const scene::JSONRecordReader& reader, std::string_view key,
                     std::optional<Enum> (*parse)(std::string_view)) {
    const std::string text = reader.string(key);
    const auto value = parse(text);
    if (!value) {
        // The path is extended by the key, so the failure points at the member and not at the
        // enclosing object. With key "language" and text "french" the message is: Cannot read
        // language from "french".
        throw scene::JSONDecodingFailure(
            scene::JSONDecodingFailure::Kind::dataCorrupted, reader.pathFor(key),
            "Cannot read " + std::string(key) + " from \"" + text + "\".");
    }
    return *value;
}

}  // namespace

// The index is not range-checked in this and the next three overloads, so `value` must be a
// declared enumerator. The returned view refers to a string literal and stays valid for the whole
// program.
std::string_view toString(InstallationAppearance value) {
    return kAppearanceTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(InstallationLanguage value) {
    return kLanguageTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(InstallationDefaultStartMode value) {
    return kStartModeTexts[static_cast<std::size_t>(value)];
}
std::string_view toString(InstallationPreviewQuality value) {
    return kPreviewQualityTexts[static_cast<std::size_t>(value)];
}

// These four parsers are plain functions, not templates, so fromJSON can hand their addresses to
// readEnumeration, which deduces its enumeration from the pointer's type.
std::optional<InstallationAppearance> installationAppearanceFromString(std::string_view text) {
    return fromText<InstallationAppearance>(kAppearanceTexts, text);
}
std::optional<InstallationLanguage> installationLanguageFromString(std::string_view text) {
    return fromText<InstallationLanguage>(kLanguageTexts, text);
}
std::optional<InstallationDefaultStartMode> installationDefaultStartModeFromString(
    std::string_view text) {
    return fromText<InstallationDefaultStartMode>(kStartModeTexts, text);
}
std::optional<InstallationPreviewQuality> installationPreviewQualityFromString(
    std::string_view text) {
    return fromText<InstallationPreviewQuality>(kPreviewQualityTexts, text);
}

std::span<const InstallationAppearance> allInstallationAppearances() {
    return kAppearances;
}
std::span<const InstallationLanguage> allInstallationLanguages() {
    return kLanguages;
}
std::span<const InstallationDefaultStartMode> allInstallationDefaultStartModes() {
    return kStartModes;
}
std::span<const InstallationPreviewQuality> allInstallationPreviewQualities() {
    return kPreviewQualities;
}

const InstallationPreferences& InstallationPreferences::defaults() {
    // Built on the first call, with thread-safe initialization, and shared by reference
    // afterwards. The values come from the member initializers in the struct, so a default is
    // changed there and not here.
    static const InstallationPreferences preferences;
    return preferences;
}

InstallationPreferences InstallationPreferences::fromJSON(const scene::JSONValue& value,
                                                          const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    InstallationPreferences preferences;
    // Members are read in this order and the first failure throws, so only the earliest bad member
    // is reported and a half-filled object never reaches the caller.
    preferences.appearance =
        readEnumeration(reader, kAppearanceKey, &installationAppearanceFromString);
    preferences.language = readEnumeration(reader, kLanguageKey, &installationLanguageFromString);
    preferences.defaultStartMode =
        readEnumeration(reader, kDefaultStartModeKey, &installationDefaultStartModeFromString);
    preferences.previewQuality =
        readEnumeration(reader, kPreviewQualityKey, &installationPreviewQualityFromString);
    preferences.restoresLastView = reader.boolean(kRestoresLastViewKey);
    preferences.autoPlaysTemplates = reader.boolean(kAutoPlaysTemplatesKey);
    // The only member that may be absent; `preferences` then keeps its default-constructed
    // overrides. A present value that does not decode still fails the whole read.
    if (const scene::JSONValue* shortcuts = reader.optionalValue(kKeyboardShortcutsKey)) {
        preferences.keyboardShortcuts = installationKeyboardShortcutsFromJSON(
            *shortcuts, reader.pathFor(kKeyboardShortcutsKey));
    }
    return preferences;
}

scene::JSONValue InstallationPreferences::toJSON() const {
    // Values equal to the defaults are written too, so a later change of a default does not alter
    // preferences that were already stored.
    return scene::JSONObject{
        {std::string(kAppearanceKey), toString(appearance)},
        {std::string(kLanguageKey), toString(language)},
        {std::string(kDefaultStartModeKey), toString(defaultStartMode)},
        {std::string(kPreviewQualityKey), toString(previewQuality)},
        {std::string(kRestoresLastViewKey), restoresLastView},
        {std::string(kAutoPlaysTemplatesKey), autoPlaysTemplates},
        {std::string(kKeyboardShortcutsKey),
         installationKeyboardShortcutsToJSON(keyboardShortcuts)},
    };
}

const InstallationPreferencesSnapshot& InstallationPreferencesSnapshot::defaults() {
    static const InstallationPreferencesSnapshot snapshot;
    return snapshot;
}

InstallationPreferencesSnapshot InstallationPreferencesSnapshot::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    const scene::JSONRecordReader reader(value, path);
    // Braced initialization fills the fields in declaration order and evaluates left to right, so
    // a bad revision is reported before anything wrong in the preferences.
    return {reader.int64(kRevisionKey),
            InstallationPreferences::fromJSON(reader.value(kPreferencesKey),
                                              reader.pathFor(kPreferencesKey))};
}

scene::JSONValue InstallationPreferencesSnapshot::toJSON() const {
    return scene::JSONObject{{std::string(kRevisionKey), scene::jsonInteger(revision)},
                             {std::string(kPreferencesKey), preferences.toJSON()}};
}

}  // namespace mirel::dashboard
