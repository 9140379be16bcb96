#pragma once

#include <stop_token>

#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesRequests.h"

namespace mirel::dashboard {

// Where the committed installation preferences live. Blocking calls, made off the main thread;
// every failure is an InstallationPreferencesFailure (a requested stop is its "cancelled").
class InstallationPreferencesStoring {
public:
    virtual ~InstallationPreferencesStoring() = default;

    // The committed snapshot; revision 0 with the defaults before anything was committed.
    virtual InstallationPreferencesSnapshot load(std::stop_token stop) = 0;
    // Commits the complete preferences only when the stored revision is `expectedRevision`; a
    // repeated request identifier with the same input answers its recorded result again.
    virtual UpdateInstallationPreferencesResult compareAndSwap(
        const UpdateInstallationPreferencesRequest& request, std::stop_token stop) = 0;
};

// The same promise for the shortcut overrides alone, keeping every other preference as stored.
class InstallationKeyboardShortcutsStoring {
public:
    virtual ~InstallationKeyboardShortcutsStoring() = default;

    virtual ReplaceInstallationKeyboardShortcutsResult compareAndSwapKeyboardShortcuts(
        const ReplaceInstallationKeyboardShortcutsRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::dashboard
