#include "Mirel/Widgets/WindowKeyRouting.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <array>
#include <cstdint>
#include <vector>

#include "Mirel/Widgets/OverlayModality.h"

namespace mirel::widgets {

namespace {

QPointer<QWidget> gRoutedWindow;
// The shown main windows and dialogs, the one active last first.
std::vector<QPointer<QWidget>> gActivationOrder;

// Qt's X11 platform hands every key to the window holding the focus, also a key the window
// system delivered to another of our windows (sent there by automation or remote input); the
// X event still names the window it was sent to. The last few key events' windows are kept, to
// be matched to the key events Qt makes of them by key code and time.
class KeySourceRecorder final : public QAbstractNativeEventFilter {
public:
    struct Source {
        quint32 scanCode = 0;
        quint64 timestamp = 0;
        bool press = false;
        WId window = 0;
    };

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || message == nullptr) {
            return false;
        }
        const auto* generic = static_cast<const xcb_generic_event_t*>(message);
        const auto kind = static_cast<std::uint8_t>(generic->response_type & ~0x80);
        if (kind != XCB_KEY_PRESS && kind != XCB_KEY_RELEASE) {
            return false;
        }
        // A release has the press's layout.
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        sources_[next_] = {key->detail, key->time, kind == XCB_KEY_PRESS, key->event};
        next_ = (next_ + 1) % sources_.size();
        return false;
    }

    // The window the key event Qt made of an X event was sent to; none when no X event matches.
    WId windowOf(const QKeyEvent& key) const {
        if (key.nativeScanCode() == 0) {
            return 0;
        }
        const bool press = key.type() != QEvent::KeyRelease;
        for (std::size_t step = 1; step <= sources_.size(); ++step) {
            const Source& source = sources_[(next_ + sources_.size() - step) % sources_.size()];
            if (source.window != 0 && source.press == press &&
                source.scanCode == key.nativeScanCode() &&
                (key.timestamp() == 0 || source.timestamp == key.timestamp())) {
                return source.window;
            }
        }
        return 0;
    }

private:
    std::array<Source, 16> sources_{};
    std::size_t next_ = 0;
};

KeySourceRecorder* gKeySources = nullptr;

// Our main window or dialog whose platform window (or a window inside it) is `id`.
QWidget* windowWithID(WId id) {
    if (id == 0) {
        return nullptr;
    }
    for (QWindow* window : QGuiApplication::allWindows()) {
        // Only windows that already have a platform window: asking another for its id would
        // make one.
        if (window->handle() == nullptr || window->winId() != id) {
            continue;
        }
        QWindow* top = window;
        while (top->parent() != nullptr) {
            top = top->parent();
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowHandle() == top) {
                return widget;
            }
        }
        return nullptr;
    }
    return nullptr;
}

// The window a key was sent to when that is another of our windows than the one Qt delivers it
// to; none otherwise.
QWidget* addressedWindow(const QKeyEvent& key, const QWidget& delivered) {
    if (gKeySources == nullptr) {
        return nullptr;
    }
    QWidget* addressed = windowWithID(gKeySources->windowOf(key));
    if (addressed == nullptr || addressed == &delivered) {
        return nullptr;
    }
    const Qt::WindowType kind = addressed->windowType();
    return kind == Qt::Window || kind == Qt::Dialog ? addressed : nullptr;
}

// The window's own enabled action whose shortcut is the key, searched among the actions added to
// the window and those its menus and menu bar hold.
QAction* windowActionFor(QWidget& window, const QKeySequence& key) {
    // A sheet or popover over the window owns its keys: the window's own actions wait.
    const auto matches = [&key, &window](const QAction* action) {
        return action->isEnabled() && action->shortcutContext() != Qt::WidgetShortcut &&
               action->shortcutContext() != Qt::WidgetWithChildrenShortcut &&
               action->shortcuts().contains(key) &&
               !OverlayModality::keepsShortcutFrom(window, *action);
    };
    for (QAction* action : window.actions()) {
        if (matches(action)) {
            return action;
        }
    }
    for (QAction* action : window.findChildren<QAction*>()) {
        if (matches(action)) {
            return action;
        }
    }
    return nullptr;
}

// Whether a modal window shows over `window` (Qt then delivers it no keys of its own).
bool isBlockedByModalWindow(const QWindow* window) {
    if (window == nullptr) {
        return true;
    }
    for (const QWindow* other : QGuiApplication::topLevelWindows()) {
        if (other == window || !other->isVisible() || other->modality() == Qt::NonModal) {
            continue;
        }
        if (other->modality() == Qt::ApplicationModal) {
            return true;
        }
        for (const QWindow* owner = other->transientParent(); owner != nullptr;
             owner = owner->transientParent()) {
            if (owner == window) {
                return true;
            }
        }
    }
    return false;
}

// After `closed` (the window taking keys) has gone: unless the window system gave the keys to
// another window, the shown window that was active last takes them.
void handKeysOnFrom(const QPointer<QWidget>& closed) {
    QWidget* active = QApplication::activeWindow();
    if (active != nullptr && active != closed && active->isVisible()) {
        return;  // the window system gave the keys to a window already
    }
    for (const QPointer<QWidget>& window : gActivationOrder) {
        if (window && window != closed && window->isVisible() && !window->isMinimized()) {
            window->activateWindow();
            return;
        }
    }
}

constexpr QLatin1StringView kClosedWindowHideWatcherName("mirel.closedWindowHideWatcher");

// Watches a window whose close was deferred: when it hides while it takes the keys, they move
// on as for a window that closed at once. Once only; it goes with the window.
class ClosedWindowHideWatcher final : public QObject {
public:
    explicit ClosedWindowHideWatcher(QWidget* window) : QObject(window) {
        setObjectName(kClosedWindowHideWatcherName);
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Hide || watched != parent()) {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        // By its hide event the window is no longer the active one, but the platform has not
        // yet moved the focus away from it.
        const bool hadKeys = QApplication::activeWindow() == window ||
                             (window->windowHandle() != nullptr &&
                              QGuiApplication::focusWindow() == window->windowHandle());
        if (hadKeys) {
            QTimer::singleShot(0, qApp,
                               [closed = QPointer<QWidget>(window)] { handKeysOnFrom(closed); });
        }
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }
};

class WindowKeyRouter final : public QObject {
public:
    using QObject::QObject;

    // Whether a key delivered to `window` needs routing: it is a main window or dialog that is
    // not the active window (nor the owner of an active tool window), and no popup or modal
    // window takes the keys.
    static bool routes(QWidget& window) {
        const Qt::WindowType kind = window.windowType();
        if ((kind != Qt::Window && kind != Qt::Dialog) || !window.isVisible() ||
            QApplication::activePopupWidget() != nullptr) {
            return false;
        }
        if (isBlockedByModalWindow(window.windowHandle())) {
            return false;
        }
        QWidget* active = QApplication::activeWindow();
        if (active == &window) {
            return false;
        }
        if (active != nullptr && active->windowType() == Qt::Tool &&
            active->parentWidget() != nullptr && active->parentWidget()->window() == &window) {
            return false;
        }
        return true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowActivate && watched->isWidgetType()) {
            noteActivation(static_cast<QWidget*>(watched));
            return false;
        }
        if (type == QEvent::Close && !event->spontaneous() && watched->isWidgetType()) {
            // The app closes the window taking the keys (on a key, a button of its own): the
            // keys move on as it goes. The window system does so itself for its own closes.
            auto* closing = static_cast<QWidget*>(watched);
            const Qt::WindowType kind = closing->windowType();
            if (closing->isWindow() && (kind == Qt::Window || kind == Qt::Dialog) &&
                QApplication::activeWindow() == closing) {
                activateNextWindowAfterClosing(closing);
            }
            return false;
        }
        if (type == QEvent::KeyRelease) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            lastRelease_ = {key->nativeScanCode(), key->timestamp()};
            return false;
        }
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) ||
            !watched->isWidgetType()) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // A key sent to another of our windows than the focused one is that window's key.
        QObject* receiver = watched;
        bool addressedElsewhere = false;
        if (QWidget* addressed = addressedWindow(*key, *window)) {
            addressedElsewhere = true;
            window = addressed;
            receiver = addressed->focusWidget() != nullptr ? addressed->focusWidget() : addressed;
        }
        if (!asking_ && isMissedRepeat(*key)) {
            // A repeat of a held key that the platform reported as a fresh press: an action that
            // takes no repeats (Close Window) must not run for it, in the active window either.
            QAction* action = windowActionFor(*window, QKeySequence(key->keyCombination()));
            if (action != nullptr && !action->autoRepeat()) {
                pendingWindow_.clear();
                pendingAction_.clear();
                event->accept();
                return true;
            }
        }
        if (type == QEvent::KeyPress) {
            // The key press that follows an override taken here runs the addressed window's
            // action, once.
            QPointer<QAction> action;
            if (pendingWindow_ && pendingWindow_ == window &&
                key->keyCombination() == pendingKey_) {
                action = pendingAction_;
                pendingWindow_.clear();
                pendingAction_.clear();
            }
            if (action && action->isEnabled()) {
                if (key->isAutoRepeat() && !action->autoRepeat()) {
                    event->accept();
                    return true;  // a held key repeats only actions that take repeats
                }
                gRoutedWindow = window;
                action->trigger();
                gRoutedWindow.clear();
                event->accept();
                return true;
            }
            // A key sent to another window works no control of the focused one: Return or
            // Space would press its focused button (a card's Allow), a letter would type into
            // its field.
            if (addressedElsewhere && routes(*window)) {
                event->accept();
                return true;
            }
            return false;
        }
        if (asking_) {
            return false;
        }
        pendingWindow_.clear();
        pendingAction_.clear();
        if (!routes(*window)) {
            return false;
        }
        // A control of the window that takes the key for itself (a field, a sheet that closes on
        // it) keeps it, as it would in the active window.
        QKeyEvent question(QEvent::ShortcutOverride, key->key(), key->modifiers(), key->text(),
                           key->isAutoRepeat(), static_cast<quint16>(key->count()));
        question.ignore();
        asking_ = true;
        QCoreApplication::sendEvent(receiver, &question);
        asking_ = false;
        if (question.isAccepted()) {
            return false;
        }
        // Taken from Qt's shortcut matching, which would act for the active window: the key goes
        // on to the addressed window as a key press.
        if (QAction* action = windowActionFor(*window, QKeySequence(key->keyCombination()))) {
            pendingWindow_ = window;
            pendingKey_ = key->keyCombination();
            pendingAction_ = action;
        }
        event->accept();
        return true;
    }

private:
    static void noteActivation(QWidget* widget) {
        const Qt::WindowType kind = widget->windowType();
        if (!widget->isWindow() || (kind != Qt::Window && kind != Qt::Dialog)) {
            return;
        }
        std::erase_if(gActivationOrder, [widget](const QPointer<QWidget>& known) {
            return known.isNull() || known == widget;
        });
        gActivationOrder.insert(gActivationOrder.begin(), widget);
    }

    // The key repeats of the window system come as a release and a press of the same key at the
    // same time; the platform tells such a press from a fresh one only when it has already read
    // the press as it handles the release, which a busy window thread sometimes has not.
    bool isMissedRepeat(const QKeyEvent& key) const {
        return !key.isAutoRepeat() && key.nativeScanCode() != 0 && key.timestamp() != 0 &&
               key.nativeScanCode() == lastRelease_.scanCode &&
               key.timestamp() == lastRelease_.timestamp;
    }

    struct KeyRelease {
        quint32 scanCode = 0;
        quint64 timestamp = 0;
    };
    KeyRelease lastRelease_;
    bool asking_ = false;
    QPointer<QWidget> pendingWindow_;
    QPointer<QAction> pendingAction_;
    QKeyCombination pendingKey_;
};

}  // namespace

void installWindowKeyRouting(QApplication& application) {
    static QPointer<WindowKeyRouter> router;
    if (router) {
        return;
    }
    router = new WindowKeyRouter(&application);
    application.installEventFilter(router);
    static KeySourceRecorder sources;
    gKeySources = &sources;
    application.installNativeEventFilter(&sources);
}

bool isKeyForAnotherWindow(const QKeyEvent& key, const QWidget& delivered) {
    QWidget* addressed = addressedWindow(key, *delivered.window());
    return addressed != nullptr && WindowKeyRouter::routes(*addressed);
}

void activateNextWindowAfterClosing(QWidget* closed) {
    QTimer::singleShot(0, qApp, [closed = QPointer<QWidget>(closed)] {
        if (closed && closed->isVisible()) {
            // The close was deferred (a fade-out runs first) or refused: the keys move on when
            // the window hides while it still has them.
            if (closed->findChild<QObject*>(kClosedWindowHideWatcherName,
                                            Qt::FindDirectChildrenOnly) == nullptr) {
                new ClosedWindowHideWatcher(closed);
            }
            return;
        }
        handKeysOnFrom(closed);
    });
}

QWidget* routedKeyWindow() {
    return gRoutedWindow.data();
}

}  // namespace mirel::widgets
