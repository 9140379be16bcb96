#include "Mirel/Widgets/KeyboardActivation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/WindowKeyRouting.h"

namespace mirel::widgets {
namespace {

constexpr const char* kDefaultButtonProperty = "mirelDefaultButton";
constexpr const char* kDefaultScopeName = "mirelDefaultScope";
constexpr const char* kKeepsEscapeProperty = "mirelKeepsEscape";
constexpr const char* kChoiceProperty = "mirelChoice";

// The part of the window a marked default serves; a child of the button, so it goes with it.
class DefaultScope final : public QObject {
public:
    DefaultScope(QWidget& scope, QAbstractButton& button) : QObject(&button), scope_(&scope) {
        setObjectName(QLatin1String(kDefaultScopeName));
    }
    QWidget* scope() const { return scope_.data(); }

private:
    QPointer<QWidget> scope_;
};

bool hasNoModifier(const QKeyEvent& event) {
    return (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool isReturnKey(const QKeyEvent& event) {
    return hasNoModifier(event) && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
}

// A field that uses Return itself: an editable text of several lines.
bool takesReturn(const QWidget& widget) {
    if (const auto* text = qobject_cast<const QTextEdit*>(&widget))
        return !text->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(&widget))
        return !text->isReadOnly();
    return false;
}

// A check box, a radio button, a pill or a switch: it takes Space only.
bool isChoice(const QAbstractButton& button) {
    return qobject_cast<const QCheckBox*>(&button) != nullptr ||
           qobject_cast<const QRadioButton*>(&button) != nullptr ||
           button.property(kChoiceProperty).toBool();
}

// The focused control as a button that presses on Return: enabled and no choice.
QAbstractButton* pressableButton(QWidget& focus) {
    auto* button = qobject_cast<QAbstractButton*>(&focus);
    return button != nullptr && button->isEnabled() && !isChoice(*button) ? button : nullptr;
}

int depth(const QWidget* widget) {
    int count = 0;
    for (; widget != nullptr; widget = widget->parentWidget())
        ++count;
    return count;
}

// How deep the closest common ancestor of `a` and `b` lies.
int sharedDepth(const QWidget* a, const QWidget* b) {
    int da = depth(a);
    int db = depth(b);
    for (; da > db; --da)
        a = a->parentWidget();
    for (; db > da; --db)
        b = b->parentWidget();
    while (a != b) {
        a = a->parentWidget();
        b = b->parentWidget();
        --da;
    }
    return da;
}

// Where the marked default `button` serves: its scope, or its window; none once the scope is gone.
QWidget* scopeOf(QAbstractButton& button) {
    const auto* mark = dynamic_cast<const DefaultScope*>(
        button.findChild<QObject*>(QLatin1String(kDefaultScopeName), Qt::FindDirectChildrenOnly));
    return mark != nullptr ? mark->scope() : button.window();
}

// The shown, marked default of the window `focus` is in whose scope holds the focus; where there
// are several, the one closest to the focus. Push buttons made the default are never taken.
QAbstractButton* defaultButtonFor(QWidget& focus) {
    QWidget* window = focus.window();
    QAbstractButton* best = nullptr;
    int bestDepth = -1;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->property(kDefaultButtonProperty).toBool())
            continue;
        if (button->window() != window || !button->isVisibleTo(window))
            continue;
        QWidget* scope = scopeOf(*button);
        if (scope == nullptr || (scope != &focus && !scope->isAncestorOf(&focus)))
            continue;
        const int shared = sharedDepth(button, &focus);
        if (shared > bestDepth) {
            best = button;
            bestDepth = shared;
        }
    }
    return best;
}

// A dialog of ours that would press a push button made its default on a Return sent to it. The
// platform's own dialogs (a file dialog's Save, an alert's default) keep their default.
bool pressesPushDefault(QObject& watched) {
    auto* dialog = qobject_cast<QDialog*>(&watched);
    if (dialog == nullptr)
        return false;
    for (const char* own : {"QFileDialog", "QColorDialog", "QFontDialog", "QInputDialog",
                            "QMessageBox", "QProgressDialog", "QErrorMessage", "QWizard"}) {
        if (dialog->inherits(own))
            return false;
    }
    const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    return std::any_of(buttons.begin(), buttons.end(),
                       [](const QPushButton* button) { return button->isDefault(); });
}

}  // namespace

void scrollIntoView(QWidget& widget) {
    constexpr int kMargin = 8;
    for (QWidget* parent = widget.parentWidget(); parent != nullptr && !parent->isWindow();
         parent = parent->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(parent);
        if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(&widget))
            continue;
        const int x =
            std::min(kMargin, std::max(0, (area->viewport()->width() - widget.width()) / 2));
        const int y =
            std::min(kMargin, std::max(0, (area->viewport()->height() - widget.height()) / 2));
        area->ensureWidgetVisible(&widget, x, y);
    }
}

namespace {

// Whether a focus that came this way is one the person follows with their eyes: by key, by a
// shortcut or given by the program (a page's first control), not by a click or a window coming
// back to the front.
bool followsFocus(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason;
}

// The one rule of the keys by the focused control: a button presses on Return and Space, a choice
// takes Space, a field commits on Return; Return that none of them takes runs the window's marked
// default. Escape goes to the window unless a field keeps it for its draft.
class KeyboardActivationFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            bringFocusIntoView(watched, static_cast<QFocusEvent&>(*event));
            return false;
        }
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr)
            return false;
        if (delivering_) {
            // Qt tries a sent key as a shortcut first: the window's shortcuts had their turn.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            return stopsAtDialog(*watched, *focus, *key);
        }
        const bool space = key->key() == Qt::Key_Space && hasNoModifier(*key);
        const bool escape = key->key() == Qt::Key_Escape && hasNoModifier(*key);
        if (!space && !escape && !isReturnKey(*key))
            return false;
        // A key sent to another of our windows is that window's (the routing's), never the
        // focused control's here.
        if (isKeyForAnotherWindow(*key, *focus))
            return false;
        if (escape && keepsEscape(focus))
            return keepEscapeInField(watched, *focus, *key);
        if (watched != focus)
            return isReturnKey(*key) && stopsAtDialog(*watched, *focus, *key);
        if (space)
            return takeSpace(*focus, *key);
        if (isReturnKey(*key))
            return takeReturn(*focus, *key);
        return false;
    }

private:
    // A control that takes the focus is scrolled into view with its ring: now, and once more
    // after the layouts the change set off have run (a page built for the focus).
    static void bringFocusIntoView(QObject* watched, const QFocusEvent& event) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !followsFocus(event.reason()) || widget->isWindow())
            return;
        scrollIntoView(*widget);
        QTimer::singleShot(0, widget, [focused = QPointer<QWidget>(widget)] {
            if (focused && focused->hasFocus())
                scrollIntoView(*focused);
        });
    }

    // A Return the focused control left reaches no dialog that would press its default push
    // button from afar: the dialog does not see it (it is left unaccepted).
    static bool stopsAtDialog(QObject& watched, QWidget& focus, QKeyEvent& key) {
        if (key.type() != QEvent::KeyPress || !isReturnKey(key) || &watched == &focus)
            return false;
        auto* widget = qobject_cast<QWidget*>(&watched);
        if (widget == nullptr || !widget->isAncestorOf(&focus) || !pressesPushDefault(watched))
            return false;
        key.ignore();
        return true;
    }

    // A focused, enabled button or choice presses on Space before a window shortcut (Play) runs.
    static bool takeSpace(QWidget& focus, QKeyEvent& key) {
        auto* button = qobject_cast<QAbstractButton*>(&focus);
        if (button == nullptr || !button->isEnabled())
            return false;
        if (key.type() == QEvent::ShortcutOverride) {
            key.accept();
            return true;
        }
        return false;  // the button presses on Space itself
    }

    bool takeReturn(QWidget& focus, QKeyEvent& key) {
        if (takesReturn(focus))
            return false;
        // A focused button presses itself as on Space (a menu it holds opens), whatever default
        // the window has.
        if (QAbstractButton* button = pressableButton(focus)) {
            if (key.type() == QEvent::KeyPress && !key.isAutoRepeat())
                button->animateClick();
            key.accept();
            return true;
        }
        QAbstractButton* defaultButton = defaultButtonFor(focus);
        if (defaultButton == nullptr)
            return false;  // nothing here for Return: the window's own keys see it
        if (key.type() == QEvent::ShortcutOverride) {
            key.accept();
            return true;
        }
        // The focused control and the widgets round it see the key first (a field commits).
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                       key.isAutoRepeat(), key.count());
        const QPointer<QAbstractButton> pressed = defaultButton;
        delivering_ = true;
        QCoreApplication::sendEvent(&focus, &copy);
        delivering_ = false;
        if (copy.isAccepted() || key.isAutoRepeat())
            return true;
        // A disabled default button takes Return and does nothing.
        if (pressed && pressed->isEnabled())
            pressed->animateClick();
        return true;
    }

    // Escape in a field holding a draft it keeps is the field's: no window shortcut takes it,
    // and what the field leaves goes no further up.
    static bool keepEscapeInField(QObject* watched, QWidget& field, QKeyEvent& key) {
        if (key.type() == QEvent::ShortcutOverride) {
            if (watched != &field)
                return false;
            key.accept();
            return true;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget == &field || !widget->isAncestorOf(&field))
            return false;
        key.accept();
        return true;
    }

    bool delivering_ = false;
};

}  // namespace

void installKeyboardActivation(QApplication& application) {
    constexpr const char* kInstalled = "mirelKeyboardActivation";
    if (application.property(kInstalled).toBool())
        return;
    application.setProperty(kInstalled, true);
    application.installEventFilter(new KeyboardActivationFilter(&application));
}

void markDefaultButton(QAbstractButton& button, QWidget* scope) {
    button.setProperty(kDefaultButtonProperty, true);
    delete button.findChild<QObject*>(QLatin1String(kDefaultScopeName), Qt::FindDirectChildrenOnly);
    if (scope != nullptr && scope->isAncestorOf(&button))
        new DefaultScope(*scope, button);
}

void markChoice(QAbstractButton& button, bool choice) {
    button.setProperty(kChoiceProperty, choice);
}

void keepEscapeWhileModified(QLineEdit& field) {
    field.setProperty(kKeepsEscapeProperty, true);
}

bool keepsEscape(const QWidget* widget) {
    const auto* field = qobject_cast<const QLineEdit*>(widget);
    return field != nullptr && field->property(kKeepsEscapeProperty).toBool() &&
           field->isEnabled() && !field->isReadOnly() && field->isModified();
}

void paintFocusRing(QPainter& painter, const QWidget& widget, const QRectF& rect, double radius) {
    if (!widget.hasFocus())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::workspaceSelectionBorder(), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    painter.restore();
}

}  // namespace mirel::widgets
