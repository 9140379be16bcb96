#pragma once

#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesRequests.h"

namespace mirel::dashboard {

// Where the committed installation preferences live. Blocking calls, made off the main thread;
// every failure is an InstallationPreferencesFailure.
class InstallationPreferencesStoring {
public:
    virtual ~InstallationPreferencesStoring() = default;

    // The committed snapshot; revision 0 with the defaults before anything was committed.
    virtual InstallationPreferencesSnapshot load() = 0;
    // Commits the complete preferences only when the stored revision is `expectedRevision`; a
    // repeated request identifier with the same input answers its recorded result again.
    virtual UpdateInstallationPreferencesResult compareAndSwap(
        const UpdateInstallationPreferencesRequest& request) = 0;
};

// The same promise for the shortcut overrides alone, keeping every other preference as stored.
class InstallationKeyboardShortcutsStoring {
public:
    virtual ~InstallationKeyboardShortcutsStoring() = default;

    virtual ReplaceInstallationKeyboardShortcutsResult compareAndSwapKeyboardShortcuts(
        const ReplaceInstallationKeyboardShortcutsRequest& request) = 0;
};

}  // namespace mirel::dashboard
