#pragma once

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Mirel/App/Menus/MirelMenuLayout.h"
#include "Mirel/Dashboard/Preferences/InstallationKeyboardShortcut.h"

class QAction;
class QMainWindow;
class QMenuBar;
class QWidget;

namespace mirel::workspace {
class WorkspaceHistoryCommandResponder;
}

namespace mirel::app {

class MirelMenuCommandBridge;

// The application object's delegate: owns the menus, which it builds from the command catalog in
// the interface language and rebuilds when the language or the user's shortcuts change; keeps
// their enabled states current; answers open-file requests and the request to quit; and holds the
// process-wide terminating flag every window-closing path reads.
//
// Each window gets its own menu bar (Qt on Linux has no global one): the dashboard's without a
// workspace, a workspace window's with that window's command responder. A window's items act on
// that window, which is the active one whenever its menus or shortcuts are used.
//
// Main thread only.
class MirelApplicationDelegate final : public QObject {
    Q_OBJECT
public:
    using ResponderProvider = std::function<workspace::WorkspaceHistoryCommandResponder*()>;

    explicit MirelApplicationDelegate(MirelMenuCommandBridge& bridge, QObject* parent = nullptr);
    ~MirelApplicationDelegate() override;

    // True once a quit has been approved; never false again.
    static bool isTerminating();

    // The launch sequence: not terminating, the language observer, and the menus of every
    // registered window built on the next turn of the event loop.
    void applicationDidFinishLaunching();

    // Gives `window` its menu bar now and after every rebuild. `responder` answers the window's
    // workspace command responder (none for the dashboard window).
    void installMenuBar(QMainWindow& window, ResponderProvider responder = {});
    // Rebuilds every window's menus in the current interface language.
    void installMenus();
    // The user's shortcut overrides; the menus are rebuilt with them.
    void setShortcutOverrides(dashboard::InstallationKeyboardShortcuts overrides);
    const dashboard::InstallationKeyboardShortcuts& shortcutOverrides() const {
        return shortcutOverrides_;
    }

    // Re-validates every item of every window's menus.
    void refreshValidation();
    // The item of `window`'s menus with the identifier ("mirel.command.edit.undo").
    QAction* action(const QMainWindow& window, const std::string& identifier) const;

    // Open-file requests (paths on a second start's command line): project packages go to the
    // bridge; when none of the paths is one, an alert says so and nothing changes. Answers whether
    // any package was accepted.
    bool openFiles(const std::vector<std::filesystem::path>& paths);

    // The request to quit. With a workspace window visible or the agent working the user confirms
    // first; then the terminating flag is set and `setTerminationHandler`'s handler ends the
    // application.
    void requestQuit();
    // Asked when quitting: whether an agent turn is running, which quitting stops.
    void setAgentWorkingQuery(std::function<bool()> query) { agentWorking_ = std::move(query); }
    // Asked when quitting: the names of the projects whose export runs, which quitting stops.
    void setRunningExportsQuery(std::function<std::vector<QString>()> query) {
        runningExports_ = std::move(query);
    }
    // Asked when quitting: the names of the projects whose label text a full disk refused; what
    // they show is lost unless space is freed before the workspace closes.
    void setUnsavedChangesQuery(std::function<std::vector<QString>()> query) {
        unsavedChanges_ = std::move(query);
    }
    // Asked when quitting: the names of the projects with a device move or rotation a full disk
    // refused; it is lost unless space is freed before the workspace closes.
    void setUnsavedMovesQuery(std::function<std::vector<QString>()> query) {
        unsavedMoves_ = std::move(query);
    }
    // Whether the prompt of the quit under way named the project `name` as losing its label text
    // (or, with `move`, its device move) to a full disk; what it did not name is told at the close.
    bool quitPromptNamedAsLost(const QString& name, bool move) const;
    // Asked when quitting: the names of the projects with an edit that waits for a write from
    // outside to be adopted before it is saved; the close of the quit waits a bounded time.
    void setWaitingChangesQuery(std::function<std::vector<QString>()> query) {
        waitingChanges_ = std::move(query);
    }
    // The quit prompt's explanation: it names the projects whose text is not saved, says so when
    // the agent is working and names the exports that quitting stops.
    QString quitDetail() const;
    void setTerminationHandler(std::function<void()> terminate) {
        terminate_ = std::move(terminate);
    }
    // Answers the quit confirmation instead of showing it (for tests): true quits.
    void setQuitConfirmationForTesting(std::function<bool()> confirm) {
        confirmQuitForTesting_ = std::move(confirm);
    }

    // Sets the terminating flag without a quit (for tests).
    static void setTerminatingForTesting(bool terminating);

Q_SIGNALS:
    void menusInstalled();

private:
    struct Installation {
        // A QMainWindow; held as a widget so that nothing reads it as a main window while it is
        // being destroyed.
        QPointer<QWidget> window;
        ResponderProvider responder;
        // Watched: a window's menu bar, and its actions, go before the window's other children
        // while the window is destroyed, and focus changes during that can still ask for
        // validation.
        std::map<std::string, QPointer<QAction>> actions;
        std::map<std::string, MirelMenuItem> items;
    };

    void buildMenuBar(Installation& installation, const std::vector<MirelMenu>& menus);
    void perform(Installation& installation, const MirelMenuItem& item);
    void validate(Installation& installation);
    // Windows a main window owns (settings, alerts) block it while they show; each carries a Quit
    // action of its own (owned by it), so the application's Quit shortcut works in them.
    void lendQuitToOwnedWindows(Installation& installation);
    bool confirmQuit();
    void hideApplication();
    void showAllWindows();
    void showAbout();
    void pruneClosedWindows();

    MirelMenuCommandBridge& bridge_;
    dashboard::InstallationKeyboardShortcuts shortcutOverrides_;
    std::vector<std::unique_ptr<Installation>> installations_;
    std::function<void()> terminate_;
    std::function<bool()> confirmQuitForTesting_;
    bool isAskingToQuit_ = false;
    std::function<std::vector<QString>()> runningExports_;
    std::function<std::vector<QString>()> unsavedChanges_;
    std::function<std::vector<QString>()> unsavedMoves_;
    std::vector<QString> quitNamedLabels_;
    std::vector<QString> quitNamedMoves_;
    std::function<std::vector<QString>()> waitingChanges_;
    std::function<bool()> agentWorking_;
    std::vector<QPointer<QWidget>> hiddenWindows_;
};

}  // namespace mirel::app
