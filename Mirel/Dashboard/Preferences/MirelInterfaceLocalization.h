#pragma once

#include <QObject>
#include <functional>

#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"
#include "Mirel/Dashboard/Preferences/InstallationPreferences.h"

namespace mirel::dashboard {

// The process-wide interface language switch: "en" for English, "zh-Hans" for Simplified
// Chinese, kept by Support under one lock and read by every text lookup. It posts nothing; the
// preferences model posts the language notification below.
namespace MirelInterfaceLocalization {
void update(InstallationLanguage language);
InstallationLanguage current();
// Routes `update` through the application's interface texts, which set the process-wide language
// themselves and tell every view to re-read its texts (the application installs it once, on the
// main thread, before any preference is applied). Without it only the process-wide language
// changes.
void setSwitch(std::function<void(InstallationLanguage)> languageSwitch);
}  // namespace MirelInterfaceLocalization

// The application's two preference notifications ("mirel.keyboard-shortcuts.did-change" and
// "mirel.interface-language.did-change"): the preferences model emits them on the main thread
// after every applied snapshot and language choice; the menus and the interface texts follow.
class InstallationPreferencesNotifications final : public QObject {
    Q_OBJECT
public:
    static InstallationPreferencesNotifications& shared();

    void postKeyboardShortcutsDidChange(const InstallationKeyboardShortcuts& overrides);
    void postInterfaceLanguageDidChange(InstallationLanguage language);

Q_SIGNALS:
    void keyboardShortcutsDidChange(
        const mirel::dashboard::InstallationKeyboardShortcuts& overrides);
    void interfaceLanguageDidChange(mirel::dashboard::InstallationLanguage language);
};

}  // namespace mirel::dashboard
