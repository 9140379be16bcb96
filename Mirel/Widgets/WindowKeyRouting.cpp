#include "Mirel/Widgets/WindowKeyRouting.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace mirel::widgets {

namespace {

QPointer<QWidget> gRoutedWindow;

// The window's own enabled action whose shortcut is the key, searched among the actions added to
// the window and those its menus and menu bar hold.
QAction* windowActionFor(QWidget& window, const QKeySequence& key) {
    const auto matches = [&key](const QAction* action) {
        return action->isEnabled() && action->shortcutContext() != Qt::WidgetShortcut &&
               action->shortcutContext() != Qt::WidgetWithChildrenShortcut &&
               action->shortcuts().contains(key);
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

class WindowKeyRouter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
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
            if (!pendingWindow_ || pendingWindow_ != window ||
                key->keyCombination() != pendingKey_) {
                return false;
            }
            QPointer<QAction> action = pendingAction_;
            pendingWindow_.clear();
            pendingAction_.clear();
            if (!action || !action->isEnabled()) {
                return false;
            }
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
        QCoreApplication::sendEvent(watched, &question);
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
    // The key repeats of the window system come as a release and a press of the same key at the
    // same time; the platform tells such a press from a fresh one only when it has already read
    // the press as it handles the release, which a busy window thread sometimes has not.
    bool isMissedRepeat(const QKeyEvent& key) const {
        return !key.isAutoRepeat() && key.nativeScanCode() != 0 && key.timestamp() != 0 &&
               key.nativeScanCode() == lastRelease_.scanCode &&
               key.timestamp() == lastRelease_.timestamp;
    }

    // Whether a key delivered to `window` needs routing: it is a main window or dialog that is not
    // the active window (nor the owner of an active tool window), and no popup or modal window
    // takes the keys.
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
}

QWidget* routedKeyWindow() {
    return gRoutedWindow.data();
}

}  // namespace mirel::widgets
