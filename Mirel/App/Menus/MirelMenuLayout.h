#pragma once

#include <QKeySequence>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"
#include "Mirel/Dashboard/Preferences/MirelCommandID.h"
#include "Mirel/Workspace/Views/MirelWorkspaceMenuAction.h"

namespace mirel::app {

// What a menu item does when chosen.
enum class MirelMenuActionKind {
    showAbout,
    checkForUpdates,
    showSettings,
    hideApplication,
    showAllWindows,
    quit,
    requestNewProject,
    requestOpenProject,
    requestProjectSearch,
    undo,
    redo,
    cut,
    copy,
    paste,
    selectAll,
    workspace,  // a MirelWorkspaceMenuAction for the active workspace window's responder
    showKeyboardShortcuts,
};

// One item of the application's menus, as built from the command catalog.
struct MirelMenuItem {
    bool isSeparator = false;
    // "mirel.command.<raw value>" for command items, "mirel.app.<name>" for the fixed items.
    std::string identifier;
    QString title;
    // The symbol name of the item's icon; empty for none.
    std::string systemImage;
    QKeySequence shortcut;
    MirelMenuActionKind action = MirelMenuActionKind::showAbout;
    std::optional<workspace::MirelWorkspaceMenuAction> workspaceAction;
    std::optional<dashboard::MirelCommandID> command;

    static MirelMenuItem separator() {
        MirelMenuItem item;
        item.isSeparator = true;
        return item;
    }
};

struct MirelMenu {
    // "mirel.menu.application", "mirel.menu.file", ...
    std::string identifier;
    QString title;
    std::vector<MirelMenuItem> items;
};

// The application's menu bar, built from the command catalog in the interface language: the
// application menu (About, Settings, Hide, Show All, Quit), File (new, open and search
// projects, move the project to the Trash), Edit (undo and redo, cut, copy, paste and select
// all), Scene (device, playback and timeline commands), Export, View (panels and inspectors) and
// Help. Commands take the user's shortcut override where the command is customizable by menu; undo,
// redo and the editing commands always keep the catalog's default.
namespace MirelMenuLayout {

// The seven menus in order. `isEnglish` picks the titles' language; `overrides` are the user's
// shortcut overrides keyed by command identifier.
std::vector<MirelMenu> build(bool isEnglish,
                             const dashboard::InstallationKeyboardShortcuts& overrides);

// The key sequence of a shortcut on this platform: command is Ctrl, option is Alt, shift is
// Shift and control is Meta; "space", "leftArrow", "rightArrow" and "delete" are the Space, Left,
// Right and Delete keys, any other key its character. Empty for a key that names nothing.
QKeySequence keySequence(const dashboard::InstallationKeyboardShortcut& shortcut);

// "mirel.command." followed by the command's raw value.
std::string commandIdentifier(dashboard::MirelCommandID id);

}  // namespace MirelMenuLayout

}  // namespace mirel::app
