/*
 * Gives each registered main window a menu bar built from a shared layout, keeps the state of its
 * items current, and carries out what is chosen from them. An installation ties a window to its
 * responder provider and to its actions and item descriptions by identifier; a rebuild replaces
 * the bar and refills both maps. A menu item's trigger goes through perform, which validates again
 * and then hands the command to the bridge, the workspace responder or the focused text editor.
 * Validation also runs on focus changes, bridge signals and menu opening. Quitting gathers
 * possible losses through optional callbacks, asks when needed, and records the named losses
 * before termination starts.
 */
#include "Mirel/App/Menus/MirelApplicationDelegate.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Windows/AlertStyle.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WindowKeyRouting.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryCommandResponder.h"

namespace mirel::app {

namespace {

// Shared by the whole process, so the static isTerminating can answer without a delegate. It is
// set once a quit goes ahead and cleared when launching finishes.
bool gIsTerminating = false;

// One paragraph of the quit prompt about `names`: the project named when there is one, else their
// count.
QString quitPromptNamedOrCounted(const std::vector<QString>& names, const char* oneKey,
                                 const char* manyKey) {
    // The names {"Atlas"} pick `oneKey` with the name "Atlas"; three names pick `manyKey` with the
    // count "3". An empty list would read as a count of 0, so callers test for that first.
    return names.size() == 1
               ? widgets::localized(oneKey, {{"name", names.front()}})
               : widgets::localized(manyKey, {{"count", QString::number(names.size())}});
}

// Opens a window's menu bar from the keyboard: F10, or Alt pressed and let go with nothing
// between, open its first menu, whose neighbours the arrows then reach. The platform style
// offers neither.
class MenuBarKeyboardOpener final : public QObject {
public:
    // Being a child of the bar, the opener goes when a rebuild replaces that bar. The filter sits
    // on the application because keys are delivered to the focused widget, not to the menu bar.
    explicit MenuBarKeyboardOpener(QMenuBar& bar) : QObject(&bar), bar_(bar) {
        qApp->installEventFilter(this);
    }

    // Just F10 is consumed, by returning true. Alt presses and releases are only watched and still
    // reach the widget they were meant for.
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // The filter sees the events of every object in the application's main thread, so the
        // cheap test on the type comes before any cast or window lookup.
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride && type != QEvent::MouseButtonPress &&
            type != QEvent::Wheel && type != QEvent::WindowDeactivate) {
            return false;
        }
        // Key events also pass through objects that are not widgets, such as the native window
        // object; the cast leaves those out. Each bar has its own opener, so events of another
        // window, a separate dialog included, are ignored here.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget->window() != bar_.window() || !bar_.isVisible()) {
            return false;
        }
        // A sheet or popover over the window owns its keys: no menu opens under it.
        if (widgets::OverlayModality::coversWindow(*bar_.window())) {
            altAlone_ = false;
            return false;
        }
        // A click or a turn of the wheel with Alt held, or Alt+Tab to another window, makes the
        // Alt no press of its own.
        if (type == QEvent::MouseButtonPress || type == QEvent::Wheel ||
            type == QEvent::WindowDeactivate) {
            altAlone_ = false;
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the override tells Qt not to match the key against shortcuts but to deliver it
        // as a plain key press, which the F10 branch below then handles.
        if (type == QEvent::ShortcutOverride) {
            // F10 is the menu bar's before any shortcut of the window.
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
                event->accept();
                return true;
            }
            return false;
        }
        if (type == QEvent::KeyPress) {
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
                openFirstMenu();
                return true;
            }
            // Assigned on every other key press, so any second key cancels a pending Alt: Alt down
            // gives true, F down gives false, and the release of Alt then opens nothing. With Ctrl
            // already held the modifiers are Ctrl+Alt, which fails the exact comparison.
            altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat() &&
                        key->modifiers() == Qt::AltModifier;
            return false;
        }
        if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
            // Cleared before the menu opens: Qt offers an unhandled release to the parent widgets
            // in turn, passing this filter each time, and only the first pass may open the menu.
            altAlone_ = false;
            openFirstMenu();
        }
        return false;
    }

private:
    // Skips hidden and disabled entries and those without a menu; when none qualifies, nothing
    // opens. Making an entry the active action is what pops up its menu.
    void openFirstMenu() {
        for (QAction* action : bar_.actions()) {
            if (action->isVisible() && action->isEnabled() && action->menu() != nullptr) {
                bar_.setActiveAction(action);
                return;
            }
        }
    }

    QMenuBar& bar_;
    // True from an Alt press with no other modifier until its release, or until another key, a
    // click, the wheel, the window losing activation or an overlay ends it.
    bool altAlone_ = false;
};

// The text editor that has the keyboard focus, for the editing items and undo outside a
// workspace: a line edit (also inside a spin box or an editable combo box) or a text edit.
QWidget* focusedTextEditor() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return nullptr;
    }
    // A spin box holds the focus itself on behalf of its inner line edit, so the edit has to be
    // looked up among its children.
    if (auto* spinBox = qobject_cast<QAbstractSpinBox*>(focus)) {
        return spinBox->findChild<QLineEdit*>();
    }
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
        qobject_cast<QPlainTextEdit*>(focus)) {
        return focus;
    }
    return nullptr;
}

// The three editor classes offer selection through different calls, and QPlainTextEdit is not a
// QTextEdit, so each is tried in turn. A null or unknown widget counts as having no selection.
bool hasSelection(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        return line->hasSelectedText();
    }
    if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        return text->textCursor().hasSelection();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        return plain->textCursor().hasSelection();
    }
    return false;
}

// A null or unknown widget counts as read-only, so that cut and paste stay disabled for it.
bool isReadOnly(QWidget* editor) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        return line->isReadOnly();
    }
    if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        return text->isReadOnly();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        return plain->isReadOnly();
    }
    return true;
}

// Copy works in a read-only editor, while cut and paste do not. Paste looks for text on the
// clipboard, so a clipboard holding only an image leaves it disabled. Kinds other than the four
// editing commands give false.
bool canEdit(MirelMenuActionKind kind, QWidget* editor) {
    if (editor == nullptr) {
        return false;
    }
    switch (kind) {
        case MirelMenuActionKind::cut:
            return hasSelection(editor) && !isReadOnly(editor);
        case MirelMenuActionKind::copy:
            return hasSelection(editor);
        case MirelMenuActionKind::paste:
            return !isReadOnly(editor) && QApplication::clipboard() != nullptr &&
                   !QApplication::clipboard()->text().isEmpty();
        case MirelMenuActionKind::selectAll:
            return true;
        default:
            return false;
    }
}

// QLineEdit takes its read-only state into account when it reports undo and redo. A text document
// knows nothing of its editor being read-only, so the two text edits test that here.
bool editorCanUndo(QWidget* editor, bool redo) {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        return redo ? line->isRedoAvailable() : line->isUndoAvailable();
    }
    if (auto* text = qobject_cast<QTextEdit*>(editor)) {
        return !text->isReadOnly() &&
               (redo ? text->document()->isRedoAvailable() : text->document()->isUndoAvailable());
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        return !plain->isReadOnly() &&
               (redo ? plain->document()->isRedoAvailable() : plain->document()->isUndoAvailable());
    }
    return false;
}

// Runs one of the text editor's own slots ("cut", "copy", "paste", "selectAll", "undo", "redo").
void invokeOnEditor(QWidget* editor, const char* slot) {
    // Callers pass on the result of focusedTextEditor without testing it, so null simply does
    // nothing.
    if (editor != nullptr) {
        // The slot is called by name because the editor classes share no base class that declares
        // these slots. A wrong name is not caught when compiling; Qt only warns about it at run
        // time.
        QMetaObject::invokeMethod(editor, slot);
    }
}

}  // namespace

MirelApplicationDelegate::MirelApplicationDelegate(MirelMenuCommandBridge& bridge, QObject* parent)
    : QObject(parent), bridge_(bridge) {
    connect(&bridge_, &MirelMenuCommandBridge::validationChanged, this,
            &MirelApplicationDelegate::refreshValidation);
    // Focus changes are reported only by a QApplication. With a plain core application, or none
    // yet, this connection is left out and validation relies on its other triggers.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        connect(application, &QApplication::focusChanged, this,
                &MirelApplicationDelegate::refreshValidation);
    }
}

MirelApplicationDelegate::~MirelApplicationDelegate() = default;

bool MirelApplicationDelegate::isTerminating() {
    return gIsTerminating;
}

// The flag belongs to the process, so a value set here stays for later callers until something
// resets it.
void MirelApplicationDelegate::setTerminatingForTesting(bool terminating) {
    gIsTerminating = terminating;
}

void MirelApplicationDelegate::applicationDidFinishLaunching() {
    gIsTerminating = false;
    // The unique connection keeps a repeated call from rebuilding the menus twice for each
    // language change.
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            &MirelApplicationDelegate::installMenus, Qt::UniqueConnection);
    QPointer<MirelApplicationDelegate> guard(this);
    // Runs when control is back in the event loop, so windows registered between this call and
    // then are covered as well.
    QTimer::singleShot(0, this, [guard] {
        if (guard) {
            guard->installMenus();
        }
    });
}

// ---- Menus ----

void MirelApplicationDelegate::installMenuBar(QMainWindow& window, ResponderProvider responder) {
    pruneClosedWindows();
    // Allocated separately because the action handlers made in buildMenuBar keep a raw pointer to
    // the installation. Its address must not change when the vector grows.
    auto installation = std::make_unique<Installation>();
    installation->window = &window;
    installation->responder = std::move(responder);
    const bool isEnglish =
        widgets::Localization::shared().language() == widgets::InterfaceLanguage::english;
    buildMenuBar(*installation, MirelMenuLayout::build(isEnglish, shortcutOverrides_));
    installations_.push_back(std::move(installation));
}

// Titles and shortcuts are fixed when a bar is built, so a change of language or overrides needs
// new bars. The layout is built once and shared by all windows; menusInstalled is emitted after
// the last bar is in place.
void MirelApplicationDelegate::installMenus() {
    pruneClosedWindows();
    const bool isEnglish =
        widgets::Localization::shared().language() == widgets::InterfaceLanguage::english;
    const std::vector<MirelMenu> menus = MirelMenuLayout::build(isEnglish, shortcutOverrides_);
    for (auto& installation : installations_) {
        buildMenuBar(*installation, menus);
    }
    Q_EMIT menusInstalled();
}

void MirelApplicationDelegate::setShortcutOverrides(
    dashboard::InstallationKeyboardShortcuts overrides) {
    // Kept in a member so that later rebuilds, such as after a language change, and windows
    // registered afterwards use the same overrides.
    shortcutOverrides_ = std::move(overrides);
    installMenus();
}

void MirelApplicationDelegate::pruneClosedWindows() {
    // The window pointer turns null when its window is destroyed. Erasing the entry invalidates
    // the raw pointer held by its action handlers, but those actions descend from the window and
    // go with it.
    std::erase_if(installations_, [](const auto& installation) { return !installation->window; });
}

void MirelApplicationDelegate::buildMenuBar(Installation& installation,
                                            const std::vector<MirelMenu>& menus) {
    auto* window = qobject_cast<QMainWindow*>(installation.window.data());
    if (window == nullptr) {
        return;
    }
    // The colour is worked out once per build from the window's appearance at that moment and used
    // for all icons of this bar.
    const QColor tint = widgets::Palette::textSecondary(widgets::appearanceOf(window));
    auto* bar = new QMenuBar(window);
    bar->setObjectName(QStringLiteral("mirel.menuBar"));
    bar->setAccessibleName(widgets::localized("common.menuBarAccessibilityLabel"));
    // Both maps are emptied together and filled in pairs below. validate looks up an item for each
    // action with at(), which throws if an action has no matching item.
    installation.actions.clear();
    installation.items.clear();
    Installation* target = &installation;
    for (const MirelMenu& description : menus) {
        QMenu* menu = bar->addMenu(description.title);
        menu->setObjectName(QString::fromStdString(description.identifier));
        // Not every change that matters sends a signal here: text arriving on the clipboard, for
        // one, does not. Checking again as a menu opens keeps Paste and its neighbours up to date.
        connect(menu, &QMenu::aboutToShow, this, &MirelApplicationDelegate::refreshValidation);
        for (const MirelMenuItem& item : description.items) {
            if (item.isSeparator) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(item.title);
            if (item.identifier.empty()) {
                continue;  // a command missing from the catalog: an empty item
            }
            action->setObjectName(QString::fromStdString(item.identifier));
            action->setShortcut(item.shortcut);
            // Every main window carries the same shortcuts. Limiting each to its own window keeps
            // two open windows from making a key ambiguous.
            action->setShortcutContext(Qt::WindowShortcut);
            if (!item.systemImage.empty()) {
                action->setIcon(widgets::Icons::icon(item.systemImage, tint));
                action->setIconVisibleInMenu(true);
            }
            if (item.action == MirelMenuActionKind::quit) {
                // On macOS the role moves the item into the application menu, where users expect
                // it.
                action->setMenuRole(QAction::QuitRole);
                // Quitting asks first when anything would be lost, so a sheet or popover over
                // the window does not keep its key.
                widgets::passOverlays(*action);
            } else if (item.action == MirelMenuActionKind::showAbout) {
                action->setMenuRole(QAction::AboutRole);
            } else {
                // Without an explicit role Qt guesses one from the item's text on macOS and could
                // move an item such as settings out of the menu it was placed in.
                action->setMenuRole(QAction::NoRole);
            }
            // The handler owns a copy because `item` refers into the layout, which may be a
            // temporary that is gone once the bar has been built.
            const MirelMenuItem copy = item;
            connect(action, &QAction::triggered, this,
                    [this, target, copy] { perform(*target, copy); });
            installation.actions[item.identifier] = action;
            installation.items[item.identifier] = item;
        }
    }
    // Ctrl+W closes the window as its close button does (the catalog keeps the key for it).
    widgets::installCloseWindowShortcut(*window, bar);
    // Owned by the bar through its parent, so no pointer is kept here.
    new MenuBarKeyboardOpener(*bar);
    window->setMenuBar(bar);  // the window deletes its previous menu bar with its actions
    // Has to come before lending Quit, which copies the enabled state that validation sets.
    validate(installation);
    lendQuitToOwnedWindows(installation);
}

// Gives null for a window that was never registered, for an unknown identifier and for an action
// that has already been destroyed. The pointer should not be kept, since the next rebuild replaces
// all actions.
QAction* MirelApplicationDelegate::action(const QMainWindow& window,
                                          const std::string& identifier) const {
    for (const auto& installation : installations_) {
        if (installation->window.data() == static_cast<const QWidget*>(&window)) {
            const auto entry = installation->actions.find(identifier);
            return entry == installation->actions.end() ? nullptr : entry->second.data();
        }
    }
    return nullptr;
}

// ---- Validation ----

void MirelApplicationDelegate::refreshValidation() {
    pruneClosedWindows();
    for (auto& installation : installations_) {
        validate(*installation);
        lendQuitToOwnedWindows(*installation);
    }
}

void MirelApplicationDelegate::lendQuitToOwnedWindows(Installation& installation) {
    QAction* quit = nullptr;
    for (const auto& [identifier, item] : installation.items) {
        if (item.action == MirelMenuActionKind::quit) {
            quit = installation.actions[identifier].data();
        }
    }
    // Without a live window or a Quit action there is nothing to copy from, and windows that
    // already have their own Quit keep it as it is.
    if (!installation.window || quit == nullptr) {
        return;
    }
    // Each owned window gets a Quit action of its own, parented to it, never the menu bar's:
    // this runs on focus changes, which a window also makes from its destructor after it has let
    // go of its actions, and an action tied to it then would outlive it in the menu bar's teardown.
    // An action the window owns goes with the window whenever it was added.
    const QString name = QStringLiteral("mirel.app.quit.owned-window");
    // Owned windows are direct children that are windows themselves, such as dialogs opened over
    // the main window. Ordinary child widgets are skipped, and windows parented to a deeper widget
    // are not reached.
    for (QWidget* child :
         installation.window->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) {
            continue;
        }
        // Found by name because this runs on each focus change; creating an action every time
        // would leave several with the same shortcut in one window.
        QAction* own = child->findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
        if (own == nullptr) {
            own = new QAction(child);
            own->setObjectName(name);
            own->setShortcutContext(Qt::WindowShortcut);
            connect(own, &QAction::triggered, this, &MirelApplicationDelegate::requestQuit);
            widgets::passOverlays(*own);
            child->addAction(own);
        }
        // Copied on every pass, not only on creation, so a changed shortcut reaches windows that
        // are already open.
        own->setShortcut(quit->shortcut());
        own->setEnabled(quit->isEnabled());
    }
}

void MirelApplicationDelegate::validate(Installation& installation) {
    // Fetched through the provider each time rather than stored. Having no provider, or getting
    // null from it, means the window has no workspace history to act on.
    workspace::WorkspaceHistoryCommandResponder* responder =
        installation.responder ? installation.responder() : nullptr;
    QWidget* editor = focusedTextEditor();
    // The focus may be in another main window or in a dialog. Its editor must not enable this
    // window's editing items.
    if (editor != nullptr && editor->window() != installation.window.data()) {
        editor = nullptr;
    }
    for (const auto& [identifier, action] : installation.actions) {
        if (action.isNull()) {
            continue;  // its menu bar is going with its window
        }
        const MirelMenuItem& item = installation.items.at(identifier);
        bool enabled = true;
        bool checked = false;
        QString title = item.title;
        switch (item.action) {
            case MirelMenuActionKind::showAbout:
            case MirelMenuActionKind::hideApplication:
            case MirelMenuActionKind::showAllWindows:
            case MirelMenuActionKind::quit:
                break;
            case MirelMenuActionKind::showSettings:
            case MirelMenuActionKind::showKeyboardShortcuts:
                enabled = bridge_.canPresentSettings();
                break;
            case MirelMenuActionKind::checkForUpdates:
                enabled = bridge_.canCheckForUpdates();
                break;
            case MirelMenuActionKind::requestNewProject:
            case MirelMenuActionKind::requestOpenProject:
            case MirelMenuActionKind::requestProjectSearch:
                enabled = bridge_.canPerformProjectAction();
                break;
            // A responder takes precedence even while a text field has the focus; the editor's own
            // history counts only in windows without one. perform makes the same choice, so the
            // two must stay in step.
            case MirelMenuActionKind::undo:
                enabled =
                    responder != nullptr ? responder->canUndo() : editorCanUndo(editor, false);
                break;
            case MirelMenuActionKind::redo:
                enabled = responder != nullptr ? responder->canRedo() : editorCanUndo(editor, true);
                break;
            // Unlike undo, these depend on the focused editor alone, with or without a responder.
            case MirelMenuActionKind::cut:
            case MirelMenuActionKind::copy:
            case MirelMenuActionKind::paste:
            case MirelMenuActionKind::selectAll:
                enabled = canEdit(item.action, editor);
                break;
            case MirelMenuActionKind::workspace: {
                // This `break` leaves the switch, so the item ends up disabled with its default
                // title and no check mark.
                if (responder == nullptr || !item.workspaceAction) {
                    enabled = false;
                    break;
                }
                const workspace::WorkspaceMenuItemValidation validation =
                    responder->validate(*item.workspaceAction);
                enabled = validation.isEnabled;
                checked = validation.isChecked;
                // The title starts from the item's own on every pass, so it returns to that as
                // soon as the responder stops supplying another.
                if (validation.titleKey) {
                    title = widgets::localized(*validation.titleKey);
                }
                break;
            }
        }
        action->setEnabled(enabled);
        // Only a checked item shows a check box: Fusion draws an empty box for unchecked ones.
        action->setCheckable(checked);
        // Must follow setCheckable, because Qt ignores a checked state on an action that is not
        // checkable.
        action->setChecked(checked);
        if (action->text() != title) {
            action->setText(title);
        }
    }
}

// ---- Actions ----

void MirelApplicationDelegate::perform(Installation& installation, const MirelMenuItem& item) {
    // Shortcuts of a disabled item do not fire, but a stale enabled state might: check again.
    validate(installation);
    // Looked up by identifier, so the test uses the action that validate has just updated.
    const auto entry = installation.actions.find(item.identifier);
    if (entry == installation.actions.end() || entry->second.isNull() ||
        !entry->second->isEnabled()) {
        return;
    }
    workspace::WorkspaceHistoryCommandResponder* responder =
        installation.responder ? installation.responder() : nullptr;
    // The window is not compared here because validate has already done so: an editing item gets
    // this far only if the focused editor belongs to this installation's window.
    QWidget* editor = focusedTextEditor();
    switch (item.action) {
        case MirelMenuActionKind::showAbout:
            showAbout();
            break;
        case MirelMenuActionKind::checkForUpdates:
            bridge_.requestUpdateCheck();
            break;
        // Both settings items send the same request and differ only in the page they name. As with
        // the project commands below, the dashboard is presented before the request is posted.
        case MirelMenuActionKind::showSettings:
            bridge_.presentDashboard();
            bridge_.postDashboardRequest(QString::fromLatin1(MirelMenuCommandBridge::kOpenSettings),
                                         QStringLiteral("preferences"));
            break;
        case MirelMenuActionKind::showKeyboardShortcuts:
            bridge_.presentDashboard();
            bridge_.postDashboardRequest(QString::fromLatin1(MirelMenuCommandBridge::kOpenSettings),
                                         QStringLiteral("shortcuts"));
            break;
        case MirelMenuActionKind::hideApplication:
            hideApplication();
            break;
        case MirelMenuActionKind::showAllWindows:
            showAllWindows();
            break;
        case MirelMenuActionKind::quit:
            requestQuit();
            break;
        case MirelMenuActionKind::requestNewProject:
            bridge_.presentDashboard();
            bridge_.postDashboardRequest(
                QString::fromLatin1(MirelMenuCommandBridge::kRequestNewProject));
            break;
        case MirelMenuActionKind::requestOpenProject:
            bridge_.presentDashboard();
            bridge_.postDashboardRequest(
                QString::fromLatin1(MirelMenuCommandBridge::kRequestOpenProject));
            break;
        case MirelMenuActionKind::requestProjectSearch:
            bridge_.presentDashboard();
            bridge_.postDashboardRequest(QString::fromLatin1(MirelMenuCommandBridge::kFocusSearch));
            break;
        case MirelMenuActionKind::undo:
            if (responder != nullptr) {
                responder->undo();
            } else {
                invokeOnEditor(editor, "undo");
            }
            break;
        case MirelMenuActionKind::redo:
            if (responder != nullptr) {
                responder->redo();
            } else {
                invokeOnEditor(editor, "redo");
            }
            break;
        case MirelMenuActionKind::cut:
            invokeOnEditor(editor, "cut");
            break;
        case MirelMenuActionKind::copy:
            invokeOnEditor(editor, "copy");
            break;
        case MirelMenuActionKind::paste:
            invokeOnEditor(editor, "paste");
            break;
        case MirelMenuActionKind::selectAll:
            invokeOnEditor(editor, "selectAll");
            break;
        case MirelMenuActionKind::workspace:
            if (responder != nullptr && item.workspaceAction) {
                responder->perform(*item.workspaceAction);
            }
            break;
    }
    // A command can change what other windows allow, so all of them are checked. `installation` is
    // not used after the switch: a command may run an event loop in which its window closes and
    // the entry is pruned.
    refreshValidation();
}

void MirelApplicationDelegate::showAbout() {
    QWidget* parent = QApplication::activeWindow();
    // The text is shown as rich text, so inserted values are escaped and a "<" in a translation
    // stays a character. Passing all three to one arg() call fills the places in a single pass, so
    // a "%2" inside a value is not replaced.
    const QString text =
        QStringLiteral("<p><b>%1</b></p><p>%2</p><p>%3</p>")
            .arg(widgets::localized("app.name").toHtmlEscaped(),
                 widgets::localized("app.about.version",
                                    {{"version", QCoreApplication::applicationVersion()}})
                     .toHtmlEscaped(),
                 widgets::localized("app.about.summary").toHtmlEscaped());
    QMessageBox::about(parent, widgets::localized("app.menu.about"), text);
}

void MirelApplicationDelegate::hideApplication() {
    hiddenWindows_.clear();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Windows that are already minimized are not recorded, and dialogs are left alone because
        // only main windows pass the cast.
        if (window->isVisible() && !window->isMinimized() && window->isWindow() &&
            qobject_cast<QMainWindow*>(window) != nullptr) {
            hiddenWindows_.emplace_back(window);
            // Minimized, not hidden: Qt still reports a minimized window as visible, which the
            // test in showAllWindows depends on.
            window->showMinimized();
        }
    }
}

// Restores every minimized main window, whether hideApplication or the person minimized it.
void MirelApplicationDelegate::showAllWindows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isMinimized() &&
            qobject_cast<QMainWindow*>(window) != nullptr) {
            window->showNormal();
        }
    }
    hiddenWindows_.clear();
}

// ---- Open files and quit ----

bool MirelApplicationDelegate::openFiles(const std::vector<std::filesystem::path>& paths) {
    std::vector<std::filesystem::path> packages;
    packages.reserve(paths.size());
    for (const std::filesystem::path& path : paths) {
        // An empty path (a launcher's empty file field) or one that names no path is left out.
        if (path.empty()) {
            support::log(support::LogLevel::warning, "app", "an empty path to open is ignored");
            continue;
        }
        // A failure concerns one path only; it is logged and the remaining paths are still opened.
        try {
            // Relative paths are resolved against the current directory, then tidied as text:
            // "/data/a/../b" becomes "/data/b". The disk is not consulted for the second step, so
            // symbolic links are not followed.
            packages.push_back(std::filesystem::absolute(path).lexically_normal());
        } catch (const std::exception& failure) {
            support::log(
                support::LogLevel::warning, "app",
                "the path \"" + path.string() + "\" to open is ignored: " + failure.what());
        }
    }
    // Called even when every path was left out, so the result is the bridge's own answer. False
    // can therefore be returned without an alert.
    const bool accepted = bridge_.requestOpenProjectPackages(packages);
    // Paths that were all ignored (logged above) refuse nothing the person asked for.
    if (!accepted && !packages.empty()) {
        auto* alert =
            new QMessageBox(QMessageBox::Warning, widgets::localized("app.openFiles.refusedTitle"),
                            widgets::localized("app.openFiles.refusedTitle"), QMessageBox::Ok,
                            QApplication::activeWindow());
        alert->setObjectName(QStringLiteral("mirel.alert.openFilesRefused"));
        alert->setInformativeText(widgets::localized("app.openFiles.refusedMessage"));
        prepareAlert(*alert, AlertKind::warning);
        // The alert lives on the heap and frees itself when closed, so it can outlast this call.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        openAlert(*alert);
    }
    return accepted;
}

// Says what quitting ends: the exports that run, the agent's task when one runs, and the
// workspaces that are open.
QString MirelApplicationDelegate::quitDetail() const {
    // Each callback is optional. An unset one counts as nothing to report, here and in
    // requestQuit.
    const bool working = agentWorking_ && agentWorking_();
    const std::size_t workspaces = bridge_.visibleWorkspaceCount();
    QString detail;
    // Two workspaces with a working agent give the agent text with the count "2". One workspace
    // with an agent gives "app.quit.detailAgentWorking", none with an agent gives the agent-only
    // text, and none or one without an agent gives "app.quit.detail".
    if (workspaces >= 2) {
        detail = widgets::localized(
            working ? "app.quit.detailAgentWorkingWorkspaces" : "app.quit.detailWorkspaces",
            {{"count", QString::number(workspaces)}});
    } else if (working && workspaces == 0) {
        detail = widgets::localized("app.quit.detailAgentWorkingOnly");
    } else {
        detail = widgets::localized(working ? "app.quit.detailAgentWorking" : "app.quit.detail");
    }
    const std::vector<QString> exports =
        runningExports_ ? runningExports_() : std::vector<QString>();
    // From here each block puts its paragraph in front of the text so far, so the one added last
    // is read first: unsaved labels, unsaved moves, waiting changes, running exports, then what
    // closes.
    if (!exports.empty()) {
        const QString stopping =
            quitPromptNamedOrCounted(exports, "app.quit.exportRunning", "app.quit.exportsRunning");
        // Two paragraphs: the exports that stop, then what closes.
        detail = stopping + QStringLiteral("\n\n") + detail;
    }
    // What is not saved yet comes first, what would be lost before it.
    const std::vector<QString> waiting =
        waitingChanges_ ? waitingChanges_() : std::vector<QString>();
    if (!waiting.empty()) {
        const QString saving = quitPromptNamedOrCounted(waiting, "app.quit.waitingEdit",
                                                        "app.quit.waitingEditProjects");
        detail = saving + QStringLiteral("\n\n") + detail;
    }
    const std::vector<QString> moves = unsavedMoves_ ? unsavedMoves_() : std::vector<QString>();
    if (!moves.empty()) {
        const QString lost =
            quitPromptNamedOrCounted(moves, "app.quit.unsavedMove", "app.quit.unsavedMoveProjects");
        detail = lost + QStringLiteral("\n\n") + detail;
    }
    const std::vector<QString> unsaved =
        unsavedChanges_ ? unsavedChanges_() : std::vector<QString>();
    if (unsaved.empty()) {
        return detail;
    }
    const QString lost = quitPromptNamedOrCounted(unsaved, "app.quit.unsavedLabels",
                                                  "app.quit.unsavedLabelsProjects");
    return lost + QStringLiteral("\n\n") + detail;
}

// True only when the Quit button itself was clicked; Cancel, Escape and closing the prompt all
// count as no.
bool MirelApplicationDelegate::confirmQuit() {
    // When set, this answer replaces the prompt entirely and no message box is created.
    if (confirmQuitForTesting_) {
        return confirmQuitForTesting_();
    }
    // Over the window the Quit key went to (which may not be the active one), else the active.
    QWidget* over = widgets::routedKeyWindow();
    // On the heap and watched: a window it is shown over may go while it is open (a termination
    // signal closes every workspace window from within its event loop), taking it along.
    QPointer<QMessageBox> alert =
        new QMessageBox(QMessageBox::Information, widgets::localized("app.menu.quit"),
                        widgets::localized("app.quit.message"), QMessageBox::NoButton,
                        over != nullptr ? over : QApplication::activeWindow());
    alert->setObjectName(QStringLiteral("mirel.alert.quit"));
    // Composed once, before the prompt opens. Work that finishes or starts while it is shown does
    // not change the text.
    alert->setInformativeText(quitDetail());
    prepareAlert(*alert, AlertKind::information);
    QPushButton* quit =
        alert->addButton(widgets::localized("app.menu.quit"), QMessageBox::AcceptRole);
    alert->addButton(widgets::localized("app.quit.cancel"), QMessageBox::RejectRole);
    alert->setDefaultButton(quit);
    // Runs a nested event loop, so timers, signals and further quit requests are handled before it
    // returns.
    alert->exec();
    // Gone with its window: the application is ending already, and nothing was confirmed.
    if (!alert) {
        return false;
    }
    // Read before the delete below, since the button belongs to the alert.
    const bool confirmed = alert->clickedButton() == quit;
    // The guarded pointer only watches the alert and does not own it. Without this the alert would
    // stay until its parent window goes, or for good if it has none.
    delete alert.data();
    return confirmed;
}

// `move` chooses between the two recorded lists, and the name must match exactly, case included.
// The lists are filled only when a quit goes ahead, so the answer is false for every name before
// that.
bool MirelApplicationDelegate::quitPromptNamedAsLost(const QString& name, bool move) const {
    const std::vector<QString>& named = move ? quitNamedMoves_ : quitNamedLabels_;
    return std::find(named.begin(), named.end(), name) != named.end();
}

// Gathers the possible losses, asks if there are any reasons to, records what was named, then
// starts termination. A cancelled quit returns before the recorded lists or the terminating flag
// change.
void MirelApplicationDelegate::requestQuit() {
    // A quit asked for while the question is open (the Quit key again, from the question's own
    // event loop) is answered by that question.
    if (gIsTerminating || isAskingToQuit_) {
        return;
    }
    const bool agentWorking = agentWorking_ && agentWorking_();
    const bool exporting = runningExports_ && !runningExports_().empty();
    // What the prompt names as lost; what a full disk refuses only while the quit closes the
    // windows is told then.
    std::vector<QString> labels = unsavedChanges_ ? unsavedChanges_() : std::vector<QString>();
    std::vector<QString> moves = unsavedMoves_ ? unsavedMoves_() : std::vector<QString>();
    // Changes still waiting to be saved are reason enough to ask, but they are not recorded below
    // as losses.
    const bool unsaved =
        !labels.empty() || !moves.empty() || (waitingChanges_ && !waitingChanges_().empty());
    // With no visible workspace, agent task, running export or pending change the application
    // quits without a question. Any one of them is enough to ask.
    const bool asks = bridge_.hasVisibleWorkspace() || agentWorking || exporting || unsaved;
    if (asks) {
        // Set only while the prompt's own event loop runs and cleared whatever the answer, so a
        // later request can ask again after a cancel.
        isAskingToQuit_ = true;
        const bool confirmed = confirmQuit();
        isAskingToQuit_ = false;
        if (!confirmed) {
            return;  // cancelled: everything stays as it was
        }
    }
    // Recorded before termination starts, so code that runs while windows close can learn what the
    // person was already told. A quit without a prompt empties both lists.
    quitNamedLabels_ = asks ? std::move(labels) : std::vector<QString>();
    quitNamedMoves_ = asks ? std::move(moves) : std::vector<QString>();
    // Set before the terminate call so that isTerminating already answers true to anything that
    // call sets off, and so that a second request returns at once.
    gIsTerminating = true;
    // A supplied callback takes the place of the ordinary quit; it is not called in addition to
    // it.
    if (terminate_) {
        terminate_();
    } else {
        QCoreApplication::quit();
    }
}

}  // namespace mirel::app
