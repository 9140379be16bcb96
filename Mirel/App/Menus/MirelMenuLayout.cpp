/*
 * Turns the command catalog, the string tables and the user's shortcut overrides into the menu bar
 * as plain data. build() appends the menus in display order and makes each item in one of two
 * ways: fixedItem() takes its texts and keys from the call, while commandItem() looks the command
 * up in the catalog. Shortcuts from the catalog or the overrides pass through keySequence() to
 * become Qt key sequences. Nothing is remembered between calls, so a change of language or
 * overrides shows up only in a newly built result.
 */
#include "Mirel/App/Menus/MirelMenuLayout.h"

#include <QCoreApplication>

#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/StringTables.h"

namespace mirel::app::MirelMenuLayout {

namespace {

using dashboard::MirelCommandID;
using workspace::MirelWorkspaceMenuAction;

// Decides where commandItem() reads the shortcut: custom asks the catalog for the effective
// shortcut with the overrides applied, while catalogDefault takes the definition's own and never
// looks at the overrides. The six Edit items use catalogDefault.
enum class ShortcutSource { custom, catalogDefault };

// The text of a fixed item or menu title in the language asked for (not necessarily the one the
// interface shows), from the string tables; the key itself when missing.
QString fixedText(std::string_view key, bool isEnglish) {
    const widgets::StringTables& tables = widgets::Localization::shared().tables();
    const auto& table = tables.table(isEnglish ? widgets::InterfaceLanguage::english
                                               : widgets::InterfaceLanguage::simplifiedChinese);
    if (const auto entry = table.find(key); entry != table.end()) {
        return entry->second;
    }
    // A string_view need not end in a zero byte, so the length is passed along. A missing entry
    // stays visible as its key: the Hide item would read "app.menu.hide".
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Titles the first menu. The name does not come from the string tables, so it is the same in both
// languages.
QString applicationName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Mirel") : name;
}

// Leaves command and workspaceAction unset, because a fixed item has no catalog entry; its action
// kind alone says what to do. Shortcut and icon are optional, and an omitted one stays empty.
MirelMenuItem fixedItem(std::string identifier, QString title, MirelMenuActionKind action,
                        QKeySequence shortcut = {}, std::string systemImage = {}) {
    MirelMenuItem item;
    item.identifier = std::move(identifier);
    item.title = std::move(title);
    item.action = action;
    item.shortcut = std::move(shortcut);
    item.systemImage = std::move(systemImage);
    return item;
}

// Joins what the catalog knows of a command (title, icon, default shortcut) with what the menu
// decides (action kind and shortcut source). workspaceAction stays unset unless the caller passes
// one, which the workspaceCommand lambda in build() does.
MirelMenuItem commandItem(MirelCommandID id, MirelMenuActionKind action, ShortcutSource source,
                          bool isEnglish, const dashboard::InstallationKeyboardShortcuts& overrides,
                          std::optional<MirelWorkspaceMenuAction> workspaceAction = std::nullopt) {
    const auto& definitions = dashboard::MirelCommandCatalog::byID();
    const auto entry = definitions.find(id);
    if (entry == definitions.end()) {
        return MirelMenuItem{};  // an empty item: no title, no action
    }
    const dashboard::MirelCommandDefinition& definition = entry->second;
    const std::optional<dashboard::InstallationKeyboardShortcut> shortcut =
        source == ShortcutSource::custom
            ? dashboard::MirelCommandCatalog::effectiveShortcut(id, overrides)
            : definition.defaultShortcut;
    MirelMenuItem item;
    item.identifier = commandIdentifier(id);
    const std::string_view title = dashboard::title(definition, isEnglish);
    item.title = QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
    item.systemImage = definition.systemImage;
    // A command without a shortcut keeps the default empty key sequence, so it is still listed but
    // has no key.
    if (shortcut) {
        item.shortcut = keySequence(*shortcut);
    }
    item.action = action;
    item.workspaceAction = workspaceAction;
    item.command = id;
    return item;
}

}  // namespace

// The raw value from toString() becomes part of the identifier, so renaming a raw value also
// changes the identifier of the command's menu item.
std::string commandIdentifier(dashboard::MirelCommandID id) {
    return "mirel.command." + std::string(dashboard::toString(id));
}

// Resolves the key first and gives up early if it names nothing, then adds the modifiers. For
// example, key "e" with command and shift becomes 'E' (0x45, which is Qt::Key_E) and yields
// Ctrl+Shift+E.
QKeySequence keySequence(const dashboard::InstallationKeyboardShortcut& shortcut) {
    using Modifiers = dashboard::InstallationShortcutModifiers;
    int key = 0;
    // The named keys are compared before the single-character case, which accepts only characters
    // from 0x21 to 0x7e and so would never match a plain space character.
    if (shortcut.key == dashboard::InstallationKeyboardShortcut::kSpace) {
        key = Qt::Key_Space;
    } else if (shortcut.key == dashboard::InstallationKeyboardShortcut::kLeftArrow) {
        key = Qt::Key_Left;
    } else if (shortcut.key == dashboard::InstallationKeyboardShortcut::kRightArrow) {
        key = Qt::Key_Right;
    } else if (shortcut.key == dashboard::InstallationKeyboardShortcut::kDelete) {
        key = Qt::Key_Delete;
    } else if (shortcut.key.size() == 1 && shortcut.key[0] > ' ' && shortcut.key[0] < 0x7f) {
        // Qt's key codes of printable ASCII are the upper-case characters themselves.
        key = QChar::fromLatin1(shortcut.key[0]).toUpper().unicode();
    } else {
        // An empty key, an unknown longer name, a control character or anything outside ASCII ends
        // here. The size is tested before the first character is read, so an empty key is never
        // indexed. The modifiers are dropped too, as they make no shortcut on their own.
        return {};
    }
    // Starts with no modifiers, and each flag adds its own independently, so a shortcut without
    // flags gives the bare key, and command with option gives Ctrl+Alt.
    Qt::KeyboardModifiers modifiers;
    const Modifiers flags = shortcut.modifiers;
    if (flags.contains(Modifiers::command())) {
        modifiers |= Qt::ControlModifier;
    }
    if (flags.contains(Modifiers::option())) {
        modifiers |= Qt::AltModifier;
    }
    if (flags.contains(Modifiers::shift())) {
        modifiers |= Qt::ShiftModifier;
    }
    // Control cannot also become Ctrl, since command already does: two shortcuts that differ only
    // in command and control would then end up on the same keys.
    if (flags.contains(Modifiers::control())) {
        modifiers |= Qt::MetaModifier;
    }
    // Makes a sequence of one chord: all modifiers held together with the one key, not several
    // strokes in a row.
    return QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(key)));
}

std::vector<MirelMenu> build(bool isEnglish,
                             const dashboard::InstallationKeyboardShortcuts& overrides) {
    using Kind = MirelMenuActionKind;
    using Action = MirelWorkspaceMenuAction;
    // Binds the language and overrides for the calls below. The source defaults to custom, so a
    // newly added item follows the user's overrides unless catalogDefault is passed. Capturing by
    // reference is fine because the lambda is used only while build() runs.
    const auto command = [&](MirelCommandID id, Kind kind,
                             ShortcutSource source = ShortcutSource::custom) {
        return commandItem(id, kind, source, isEnglish, overrides);
    };
    // Sets Kind::workspace and the action together, since that kind alone does not say which
    // workspace command is meant.
    const auto workspaceCommand = [&](MirelCommandID id, Action action) {
        return commandItem(id, Kind::workspace, ShortcutSource::custom, isEnglish, overrides,
                           action);
    };

    std::vector<MirelMenu> menus;

    MirelMenu application{"mirel.menu.application", applicationName(), {}};
    application.items.push_back(fixedItem("mirel.app.about", fixedText("app.menu.about", isEnglish),
                                          Kind::showAbout, {}, "info.circle"));
    application.items.push_back(
        fixedItem("mirel.app.checkForUpdates", fixedText("app.menu.checkForUpdates", isEnglish),
                  Kind::checkForUpdates, {}, "arrow.triangle.2.circlepath"));
    application.items.push_back(MirelMenuItem::separator());
    // The only catalog command in this menu, and so the only item here whose shortcut the user's
    // overrides can change.
    application.items.push_back(command(MirelCommandID::settings, Kind::showSettings));
    application.items.push_back(MirelMenuItem::separator());
    // Hide, like Quit below, has its keys written here instead of in the catalog, so the overrides
    // do not reach Ctrl+H and Ctrl+Q.
    application.items.push_back(fixedItem("mirel.app.hide", fixedText("app.menu.hide", isEnglish),
                                          Kind::hideApplication,
                                          QKeySequence(Qt::CTRL | Qt::Key_H)));
    application.items.push_back(fixedItem(
        "mirel.app.showAll", fixedText("app.menu.showAll", isEnglish), Kind::showAllWindows));
    application.items.push_back(MirelMenuItem::separator());
    application.items.push_back(fixedItem("mirel.app.quit", fixedText("app.menu.quit", isEnglish),
                                          Kind::quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    // The menu is moved into the result and must not be appended to afterwards; the menus below
    // follow the same pattern.
    menus.push_back(std::move(application));

    MirelMenu file{"mirel.menu.file", fixedText("app.menu.file", isEnglish), {}};
    file.items.push_back(command(MirelCommandID::newProject, Kind::requestNewProject));
    file.items.push_back(command(MirelCommandID::openProject, Kind::requestOpenProject));
    file.items.push_back(command(MirelCommandID::searchProjects, Kind::requestProjectSearch));
    file.items.push_back(MirelMenuItem::separator());
    // Unlike the three project requests above, which have action kinds of their own, this one goes
    // to the active workspace.
    file.items.push_back(workspaceCommand(MirelCommandID::removeProject, Action::removeProject));
    menus.push_back(std::move(file));

    // Edit holds what the desktop's own Edit menu would: undo and redo for the key window's
    // workspace or focused text, and the standard editing commands for the focused control.
    MirelMenu edit{"mirel.menu.edit", fixedText("app.menu.edit", isEnglish), {}};
    // catalogDefault has to be spelled out on each Edit item, because the lambda's default would
    // let an override through.
    edit.items.push_back(command(MirelCommandID::undo, Kind::undo, ShortcutSource::catalogDefault));
    edit.items.push_back(command(MirelCommandID::redo, Kind::redo, ShortcutSource::catalogDefault));
    edit.items.push_back(MirelMenuItem::separator());
    edit.items.push_back(command(MirelCommandID::cut, Kind::cut, ShortcutSource::catalogDefault));
    edit.items.push_back(command(MirelCommandID::copy, Kind::copy, ShortcutSource::catalogDefault));
    edit.items.push_back(
        command(MirelCommandID::paste, Kind::paste, ShortcutSource::catalogDefault));
    edit.items.push_back(
        command(MirelCommandID::selectAll, Kind::selectAll, ShortcutSource::catalogDefault));
    menus.push_back(std::move(edit));

    MirelMenu sceneMenu{"mirel.menu.scene", fixedText("app.menu.scene", isEnglish), {}};
    sceneMenu.items.push_back(
        workspaceCommand(MirelCommandID::duplicateDevice, Action::duplicateDevice));
    sceneMenu.items.push_back(workspaceCommand(MirelCommandID::removeDevice, Action::removeDevice));
    sceneMenu.items.push_back(
        workspaceCommand(MirelCommandID::resetDeviceLayout, Action::resetDeviceLayout));
    sceneMenu.items.push_back(MirelMenuItem::separator());
    sceneMenu.items.push_back(
        workspaceCommand(MirelCommandID::togglePlayback, Action::togglePlayback));
    sceneMenu.items.push_back(MirelMenuItem::separator());
    // The timeline steps run from the furthest back to the furthest forward: start, previous
    // keyframe, previous frame, next frame, next keyframe, end.
    sceneMenu.items.push_back(workspaceCommand(MirelCommandID::jumpToStart, Action::jumpToStart));
    sceneMenu.items.push_back(
        workspaceCommand(MirelCommandID::previousKeyframe, Action::previousKeyframe));
    sceneMenu.items.push_back(
        workspaceCommand(MirelCommandID::previousFrame, Action::previousFrame));
    sceneMenu.items.push_back(workspaceCommand(MirelCommandID::nextFrame, Action::nextFrame));
    sceneMenu.items.push_back(workspaceCommand(MirelCommandID::nextKeyframe, Action::nextKeyframe));
    sceneMenu.items.push_back(workspaceCommand(MirelCommandID::jumpToEnd, Action::jumpToEnd));
    menus.push_back(std::move(sceneMenu));

    MirelMenu exportMenu{"mirel.menu.export", fixedText("app.menu.export", isEnglish), {}};
    // The enumerator ends in an underscore because export is a reserved word in C++.
    exportMenu.items.push_back(workspaceCommand(MirelCommandID::export_, Action::presentExport));
    menus.push_back(std::move(exportMenu));

    MirelMenu view{"mirel.menu.view", fixedText("app.menu.view", isEnglish), {}};
    // Three panel toggles come first, then, after the separator, one item for each of the seven
    // inspectors.
    view.items.push_back(
        workspaceCommand(MirelCommandID::toggleInspector, Action::toggleInspector));
    view.items.push_back(workspaceCommand(MirelCommandID::toggleTimeline, Action::toggleTimeline));
    view.items.push_back(workspaceCommand(MirelCommandID::togglePreview, Action::togglePreview));
    view.items.push_back(MirelMenuItem::separator());
    view.items.push_back(
        workspaceCommand(MirelCommandID::inspectorCamera, Action::inspectorCamera));
    view.items.push_back(
        workspaceCommand(MirelCommandID::inspectorBackground, Action::inspectorBackground));
    view.items.push_back(
        workspaceCommand(MirelCommandID::inspectorDevice, Action::inspectorDevice));
    view.items.push_back(
        workspaceCommand(MirelCommandID::inspectorEnvironment, Action::inspectorEnvironment));
    view.items.push_back(
        workspaceCommand(MirelCommandID::inspectorLabels, Action::inspectorLabels));
    view.items.push_back(workspaceCommand(MirelCommandID::inspectorAudio, Action::inspectorAudio));
    view.items.push_back(
        workspaceCommand(MirelCommandID::inspectorHistory, Action::inspectorHistory));
    menus.push_back(std::move(view));

    MirelMenu help{"mirel.menu.help", fixedText("app.menu.help", isEnglish), {}};
    // Has an action kind of its own, not a workspace action, but its shortcut still follows the
    // user's overrides.
    help.items.push_back(
        command(MirelCommandID::showKeyboardShortcuts, Kind::showKeyboardShortcuts));
    menus.push_back(std::move(help));

    return menus;
}

}  // namespace mirel::app::MirelMenuLayout
