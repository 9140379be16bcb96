#pragma once

#include <QWidget>
#include <optional>
#include <string_view>
#include <vector>

#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace mirel::settings {

class DashboardSettingsModel;

// How a shortcut is written for the user, as the menus bind it on Linux: the held modifiers by
// their key names, "Ctrl" (command), "Alt" (option), "Shift" and "Super" (control), in that
// order, then the key ("Space" in the interface language, "←", "→", "⌫", or the key upper-cased),
// joined by "+".
QString shortcutDisplayText(const dashboard::InstallationKeyboardShortcut& shortcut);

// The shortcut a key press records: Space, Backspace/Delete and the two arrows by name, any
// other printable key as its lower-case character; Ctrl is command, Alt option, Meta control.
// None for keys that make no shortcut (Return, Tab, a bare modifier).
std::optional<dashboard::InstallationKeyboardShortcut> shortcutFromKeyEvent(const QKeyEvent& event);

// A refusal of the preferences model in the interface language. A conflict names the two
// commands by their titles in that language; other sentences go through the failure table.
QString shortcutFailureText(std::string_view message);

// The commands the shortcut editor lists for a search text: the whole catalog list when the
// trimmed text is empty, else those whose title or category title in the current language
// contains it (case folded).
std::vector<const dashboard::MirelCommandDefinition*> filteredShortcutDefinitions(
    const QString& query, bool isEnglish);

// The keyboard-shortcut editor: commands grouped by category and narrowed by a search field,
// each with a pill showing its shortcut. Clicking a customizable command's pill records the next
// key chord pressed anywhere in the application as its new shortcut (Esc cancels); a row of a
// customized command can restore its default, and a button restores all defaults. Every change
// goes through the preferences model, whose refusals show in a red banner.
class DashboardKeyboardShortcutsPage final : public QWidget {
public:
    explicit DashboardKeyboardShortcutsPage(DashboardSettingsModel& model,
                                            QWidget* parent = nullptr);
    ~DashboardKeyboardShortcutsPage() override;

    std::optional<dashboard::MirelCommandID> recordingCommand() const { return recording_; }
    void startRecording(dashboard::MirelCommandID id);
    void setSearchQuery(const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void stopRecording();
    void presentResult(bool succeeded, bool changed, bool reset);
    void restoreAll();
    void restoreAllConfirmed();

    DashboardSettingsModel& model_;
    std::optional<dashboard::MirelCommandID> recording_;
    QLineEdit* search_;
    QWidget* bannerBox_;
    QLabel* banner_;
    QVBoxLayout* groups_;
    QPushButton* restoreAll_;
    QWidget* restoreAllSpinner_ = nullptr;
    bool filterInstalled_ = false;
};

}  // namespace mirel::settings
