/*
 * Applies a language choice either through an installed callback or directly to the process-wide
 * locale, and reads the current language back from Support in both cases. The notification object
 * is separate: changing the language emits nothing by itself.
 */
#include "Mirel/Dashboard/Preferences/MirelInterfaceLocalization.h"

#include "Mirel/Support/InterfaceLanguage.h"

namespace mirel::dashboard {

namespace MirelInterfaceLocalization {

namespace {
// The callback is kept without a lock, so it has to be set before other threads may call update.
std::function<void(InstallationLanguage)>& installedSwitch() {
    static std::function<void(InstallationLanguage)> languageSwitch;
    return languageSwitch;
}
}  // namespace

void update(InstallationLanguage language) {
    // An empty function tests false, so passing one to setSwitch brings the direct path back.
    if (const auto& languageSwitch = installedSwitch()) {
        languageSwitch(language);
        return;
    }
    support::InterfaceLanguage::setCurrentLocaleIdentifier(
        language == InstallationLanguage::simplifiedChinese ? "zh-Hans" : "en");
}

void setSwitch(std::function<void(InstallationLanguage)> languageSwitch) {
    installedSwitch() = std::move(languageSwitch);
}

InstallationLanguage current() {
    return support::InterfaceLanguage::isSimplifiedChinese()
               ? InstallationLanguage::simplifiedChinese
               : InstallationLanguage::english;
}

}  // namespace MirelInterfaceLocalization

InstallationPreferencesNotifications& InstallationPreferencesNotifications::shared() {
    // Allocated once and not deleted, so the object still exists while other statics are destroyed
    // at exit.
    static auto* notifications = new InstallationPreferencesNotifications;
    return *notifications;
}

void InstallationPreferencesNotifications::postKeyboardShortcutsDidChange(
    const InstallationKeyboardShortcuts& overrides) {
    Q_EMIT keyboardShortcutsDidChange(overrides);
}

void InstallationPreferencesNotifications::postInterfaceLanguageDidChange(
    InstallationLanguage language) {
    Q_EMIT interfaceLanguageDidChange(language);
}

}  // namespace mirel::dashboard
