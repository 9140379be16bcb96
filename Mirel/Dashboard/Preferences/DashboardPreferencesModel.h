#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Dashboard/Preferences/InstallationPreferencesFailure.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferencesUseCases.h"
#include "Mirel/Dashboard/Preferences/MirelCommandID.h"

namespace mirel::dashboard {

// The appearance choice of the settings overview (no dark: a stored dark shows as light).
enum class DashboardSettingsAppearance { light, system };
// The interface language choice of the settings overview.
enum class DashboardSettingsLanguage { english, simplifiedChinese };

// What a save or a shortcut replacement ended in: `changed` on success, else the failure.
struct DashboardPreferencesOutcome {
    std::optional<bool> changed;
    std::optional<InstallationPreferencesFailure> failure;
    bool succeeded() const { return changed.has_value(); }
};

// The one object through which the interface reads and changes the installation preferences:
// the committed preferences with their revision, and a draft of the two values the settings
// overview edits (appearance, language). Saving sends the committed preferences with the draft
// laid over them; shortcut changes always start from the committed overrides. Every applied
// snapshot switches the interface language and emits both preference notifications. Main thread;
// the use cases run on worker threads and their results are dropped when the model is gone.
class DashboardPreferencesModel final : public QObject {
    Q_OBJECT
public:
    struct Phase {
        enum class Kind { idle, loading, saving, failed };
        Kind kind = Kind::idle;
        std::string message;  // failed only
        friend bool operator==(const Phase&, const Phase&) = default;
    };
    using Completion = std::function<void(const DashboardPreferencesOutcome&)>;

    // `keepAlive` holds what the use cases point at (the store) for as long as any of their work
    // may still run.
    DashboardPreferencesModel(LoadInstallationPreferencesUseCase load,
                              UpdateInstallationPreferencesUseCase update,
                              ReplaceInstallationKeyboardShortcutsUseCase replaceShortcuts,
                              std::shared_ptr<void> keepAlive = nullptr, QObject* parent = nullptr);
    ~DashboardPreferencesModel() override;

    const Phase& phase() const { return phase_; }
    std::int64_t revision() const { return revision_; }
    bool hasLoaded() const { return hasLoaded_; }
    const InstallationPreferences& committed() const { return committed_; }
    std::optional<MirelCommandID> shortcutSavingCommandID() const {
        return shortcutSavingCommandID_;
    }
    bool isReplacingKeyboardShortcuts() const { return isReplacingKeyboardShortcuts_; }
    const std::optional<std::string>& shortcutFailureMessage() const {
        return shortcutFailureMessage_;
    }
    DashboardSettingsAppearance appearance() const { return appearance_; }
    DashboardSettingsLanguage language() const { return language_; }
    bool isEnglish() const { return language_ == DashboardSettingsLanguage::english; }
    bool canEdit() const;

    // The interface language in force while no preferences were ever stored: the desktop's, so
    // that a first start speaks the user's language until a choice is saved. The caller passes it
    // only when the preferences were never written; the first successful write ends it, and
    // writes the language in force with it, so a later run keeps what this one showed. Without it
    // the stored default (English) applies.
    void setUnstoredLanguage(std::optional<InstallationLanguage> language);

    // Loads once (again after a failed load); `done` runs when that load has finished.
    void loadIfNeeded(std::function<void()> done = nullptr);
    // Commits the draft; nothing happens (and no completion) when editing is not possible or the
    // draft equals the committed preferences while no unstored language is in force.
    void save(Completion completion = nullptr);
    void setAppearance(DashboardSettingsAppearance appearance);
    // Switches the interface language at once and saves it.
    void selectLanguage(DashboardSettingsLanguage language, Completion completion = nullptr);
    // Back to the committed values; a failed phase becomes idle. Not while loading or saving.
    void discardChanges();

    bool shortcutIsDefault(MirelCommandID id) const;
    // Stores one override (or removes it when the shortcut is the command's default). Only for
    // customizable commands; nothing at all happens while editing is not possible.
    void setShortcut(const InstallationKeyboardShortcut& shortcut, MirelCommandID id,
                     Completion completion = nullptr);
    void resetShortcut(MirelCommandID id, Completion completion = nullptr);
    void restoreDefaultShortcuts(Completion completion = nullptr);
    // Replaces the whole override map, marking `id` as the row being written.
    void replaceShortcutOverrides(const InstallationKeyboardShortcuts& overrides,
                                  std::optional<MirelCommandID> id,
                                  Completion completion = nullptr);

Q_SIGNALS:
    void changed();

private:
    InstallationPreferences draft() const;
    InstallationPreferences inForce(const InstallationPreferences& preferences) const;
    void apply(const InstallationPreferencesSnapshot& snapshot, bool replacingDraft,
               bool keepingUnstoredLanguage = false);
    void applyDraft(const InstallationPreferences& preferences);
    void setPhase(Phase phase);
    void reconcileAfterConflict(std::string message, std::function<void()> done);
    void reloadShortcutsAfterConflict(std::function<void()> done);
    void notify();
    bool unstoredLanguageInForce() const;
    void endUnstoredLanguage();

    LoadInstallationPreferencesUseCase load_;
    UpdateInstallationPreferencesUseCase update_;
    ReplaceInstallationKeyboardShortcutsUseCase replaceShortcuts_;
    std::shared_ptr<void> keepAlive_;

    Phase phase_;
    std::int64_t revision_ = 0;
    bool hasLoaded_ = false;
    InstallationPreferences committed_ = InstallationPreferences::defaults();
    std::optional<MirelCommandID> shortcutSavingCommandID_;
    bool isReplacingKeyboardShortcuts_ = false;
    std::optional<std::string> shortcutFailureMessage_;
    DashboardSettingsAppearance appearance_ = DashboardSettingsAppearance::system;
    DashboardSettingsLanguage language_ = DashboardSettingsLanguage::english;
    std::optional<InstallationLanguage> unstoredLanguage_;
    std::stop_source loadStop_;
    std::stop_source saveStop_;
    std::stop_source shortcutStop_;
    std::uint64_t saveGeneration_ = 0;
    std::uint64_t shortcutGeneration_ = 0;
};

}  // namespace mirel::dashboard
