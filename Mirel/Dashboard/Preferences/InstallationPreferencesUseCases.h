#pragma once

#include <stop_token>

#include "Mirel/Dashboard/Preferences/InstallationPreferencesStoring.h"

namespace mirel::dashboard {

// The three use cases between the preferences model and the store. Each checks its request
// against the contract and the command catalog, calls the store, checks the snapshot it answers
// and returns the store's result. Blocking, made off the main thread; every failure is an
// InstallationPreferencesFailure (a requested stop becomes "cancelled", any other error
// "store_unavailable").

class LoadInstallationPreferencesUseCase {
public:
    explicit LoadInstallationPreferencesUseCase(InstallationPreferencesStoring& store)
        : store_(&store) {}
    LoadInstallationPreferencesResult execute(const LoadInstallationPreferencesRequest& request,
                                              std::stop_token stop = {}) const;

private:
    InstallationPreferencesStoring* store_;
};

class UpdateInstallationPreferencesUseCase {
public:
    explicit UpdateInstallationPreferencesUseCase(InstallationPreferencesStoring& store)
        : store_(&store) {}
    // The preferences themselves are validated by the store before it commits.
    UpdateInstallationPreferencesResult execute(const UpdateInstallationPreferencesRequest& request,
                                                std::stop_token stop = {}) const;

private:
    InstallationPreferencesStoring* store_;
};

class ReplaceInstallationKeyboardShortcutsUseCase {
public:
    explicit ReplaceInstallationKeyboardShortcutsUseCase(
        InstallationKeyboardShortcutsStoring& store)
        : store_(&store) {}
    ReplaceInstallationKeyboardShortcutsResult execute(
        const ReplaceInstallationKeyboardShortcutsRequest& request,
        std::stop_token stop = {}) const;

private:
    InstallationKeyboardShortcutsStoring* store_;
};

}  // namespace mirel::dashboard
