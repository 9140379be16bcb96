#pragma once

#include <cstdint>
#include <string>

#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"

namespace mirel::dashboard {

// The request and result records that travel between the preferences model, its use cases and
// the store. JSON keys are the field names, all required on reading; decoding throws
// scene::JSONDecodingFailure.

// The load reads nothing from its request.
struct LoadInstallationPreferencesRequest {
    friend bool operator==(const LoadInstallationPreferencesRequest&,
                           const LoadInstallationPreferencesRequest&) = default;
    static LoadInstallationPreferencesRequest fromJSON(const scene::JSONValue& value,
                                                       const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

struct LoadInstallationPreferencesResult {
    InstallationPreferencesSnapshot snapshot;

    friend bool operator==(const LoadInstallationPreferencesResult&,
                           const LoadInstallationPreferencesResult&) = default;
    static LoadInstallationPreferencesResult fromJSON(const scene::JSONValue& value,
                                                      const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// Replaces the complete preferences when the stored revision is `expectedRevision`.
struct UpdateInstallationPreferencesRequest {
    std::int64_t expectedRevision = 0;
    InstallationPreferences preferences;
    std::string requestID;

    friend bool operator==(const UpdateInstallationPreferencesRequest&,
                           const UpdateInstallationPreferencesRequest&) = default;
    static UpdateInstallationPreferencesRequest fromJSON(const scene::JSONValue& value,
                                                         const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

struct UpdateInstallationPreferencesResult {
    InstallationPreferencesSnapshot snapshot;
    // The stored preferences differ from before.
    bool changed = false;

    friend bool operator==(const UpdateInstallationPreferencesResult&,
                           const UpdateInstallationPreferencesResult&) = default;
    static UpdateInstallationPreferencesResult fromJSON(const scene::JSONValue& value,
                                                        const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// Replaces only the shortcut overrides, keeping every other preference as stored. Never stored.
struct ReplaceInstallationKeyboardShortcutsRequest {
    std::int64_t expectedRevision = 0;
    // The complete override map.
    InstallationKeyboardShortcuts shortcuts;
    std::string requestID;

    friend bool operator==(const ReplaceInstallationKeyboardShortcutsRequest&,
                           const ReplaceInstallationKeyboardShortcutsRequest&) = default;
};

struct ReplaceInstallationKeyboardShortcutsResult {
    InstallationPreferencesSnapshot snapshot;
    bool changed = false;

    friend bool operator==(const ReplaceInstallationKeyboardShortcutsResult&,
                           const ReplaceInstallationKeyboardShortcutsResult&) = default;
    static ReplaceInstallationKeyboardShortcutsResult fromJSON(
        const scene::JSONValue& value, const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The appearance-only change of the supported-subset interface.
struct SupportedInstallationPreferencesUpdate {
    InstallationAppearance appearance = InstallationAppearance::system;

    friend bool operator==(const SupportedInstallationPreferencesUpdate&,
                           const SupportedInstallationPreferencesUpdate&) = default;
    static SupportedInstallationPreferencesUpdate fromJSON(const scene::JSONValue& value,
                                                           const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

struct UpdateSupportedInstallationPreferencesResult {
    InstallationPreferencesSnapshot snapshot;
    bool changed = false;

    friend bool operator==(const UpdateSupportedInstallationPreferencesResult&,
                           const UpdateSupportedInstallationPreferencesResult&) = default;
    static UpdateSupportedInstallationPreferencesResult fromJSON(
        const scene::JSONValue& value, const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::dashboard
