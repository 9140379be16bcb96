#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::dashboard {

// The interface appearance.
enum class InstallationAppearance { light, system, dark };
// The interface language.
enum class InstallationLanguage { simplifiedChinese, english };
// Which dashboard page opens at start.
enum class InstallationDefaultStartMode { lastSelection, deviceCatalog, templateCatalog };
// The quality of live previews.
enum class InstallationPreviewQuality { performance, balanced, quality };

// Stored texts ("simplified_chinese", "last_selection", ...) and back by exact match; every case
// in declaration order.
std::string_view toString(InstallationAppearance value);
std::string_view toString(InstallationLanguage value);
std::string_view toString(InstallationDefaultStartMode value);
std::string_view toString(InstallationPreviewQuality value);
std::optional<InstallationAppearance> installationAppearanceFromString(std::string_view text);
std::optional<InstallationLanguage> installationLanguageFromString(std::string_view text);
std::optional<InstallationDefaultStartMode> installationDefaultStartModeFromString(
    std::string_view text);
std::optional<InstallationPreviewQuality> installationPreviewQualityFromString(
    std::string_view text);
std::span<const InstallationAppearance> allInstallationAppearances();
std::span<const InstallationLanguage> allInstallationLanguages();
std::span<const InstallationDefaultStartMode> allInstallationDefaultStartModes();
std::span<const InstallationPreviewQuality> allInstallationPreviewQualities();

// One user's installation preferences. Reading requires the first six keys, takes a missing
// "keyboardShortcuts" as no overrides and drops any other key; writing always writes all seven.
struct InstallationPreferences {
    InstallationAppearance appearance = InstallationAppearance::system;
    InstallationLanguage language = InstallationLanguage::english;
    InstallationDefaultStartMode defaultStartMode = InstallationDefaultStartMode::lastSelection;
    InstallationPreviewQuality previewQuality = InstallationPreviewQuality::balanced;
    bool restoresLastView = true;
    bool autoPlaysTemplates = true;
    // Overrides only; validated against the command catalog by the contract, not by decoding.
    InstallationKeyboardShortcuts keyboardShortcuts;

    // The defaults of every field.
    static const InstallationPreferences& defaults();

    friend bool operator==(const InstallationPreferences&,
                           const InstallationPreferences&) = default;
    // Throws scene::JSONDecodingFailure (an enumeration text outside its list included).
    static InstallationPreferences fromJSON(const scene::JSONValue& value,
                                            const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The committed preferences with their revision: 0 before anything was written, raised by one by
// every commit that changes them.
struct InstallationPreferencesSnapshot {
    std::int64_t revision = 0;
    InstallationPreferences preferences;

    // Revision 0 with the default preferences.
    static const InstallationPreferencesSnapshot& defaults();

    friend bool operator==(const InstallationPreferencesSnapshot&,
                           const InstallationPreferencesSnapshot&) = default;
    static InstallationPreferencesSnapshot fromJSON(const scene::JSONValue& value,
                                                    const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::dashboard
