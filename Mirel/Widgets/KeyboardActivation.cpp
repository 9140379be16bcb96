#include "Mirel/Widgets/KeyboardActivation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

#include "Mirel/Widgets/Palette.h"

namespace mirel::widgets {
namespace {

constexpr const char* kDefaultButtonProperty = "mirelDefaultButton";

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

// A line edit holding text the person typed that nothing has taken yet (a file name typed in a
// file dialog is no draft: Escape cancels the choice there).
bool holdsDraft(const QWidget* widget) {
    const auto* field = qobject_cast<const QLineEdit*>(widget);
    return field != nullptr && field->isEnabled() && !field->isReadOnly() && field->isModified() &&
           !field->window()->inherits("QFileDialog");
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

// The shown default button of the window `focus` is in: a button marked as the default action or
// a push button made the default; where there are several, the one closest to the focus.
QAbstractButton* defaultButtonFor(QWidget& focus) {
    QWidget* window = focus.window();
    QAbstractButton* best = nullptr;
    int bestDepth = -1;
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        const auto* push = qobject_cast<const QPushButton*>(button);
        if (!button->property(kDefaultButtonProperty).toBool() &&
            (push == nullptr || !push->isDefault()))
            continue;
        if (button->window() != window || !button->isVisibleTo(window))
            continue;
        const int shared = sharedDepth(button, &focus);
        if (shared > bestDepth) {
            best = button;
            bestDepth = shared;
        }
    }
    return best;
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

// The one rule of Return: the focused control and what holds it get it first (a field commits
// its text, a dialog presses its default button); what none of them takes runs the window's
// default button; with no default, a focused button presses. Push buttons keep their own.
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
            return false;
        }
        if (key->key() == Qt::Key_Escape && hasNoModifier(*key) && holdsDraft(focus))
            return keepEscapeInField(watched, *focus, *key);
        if (watched != focus)
            return false;
        if (key->key() == Qt::Key_Space && hasNoModifier(*key))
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

    // A focused, enabled button presses on Space before a window shortcut (Play) runs.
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
        // A push button answers Return as its window wants (a dialog's buttons press).
        if (takesReturn(focus) || qobject_cast<QPushButton*>(&focus) != nullptr)
            return false;
        auto* button = qobject_cast<QAbstractButton*>(&focus);
        if (button != nullptr && !button->isEnabled())
            button = nullptr;
        QAbstractButton* defaultButton = defaultButtonFor(focus);
        if (button == nullptr && defaultButton == nullptr)
            return false;  // nothing here for Return: the window's own keys see it
        if (key.type() == QEvent::ShortcutOverride) {
            key.accept();
            return true;
        }
        // The focused control and the widgets round it see the key first.
        QKeyEvent copy(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
                       key.nativeVirtualKey(), key.nativeModifiers(), key.text(),
                       key.isAutoRepeat(), key.count());
        delivering_ = true;
        QCoreApplication::sendEvent(&focus, &copy);
        delivering_ = false;
        if (copy.isAccepted() || key.isAutoRepeat())
            return true;
        QAbstractButton* pressed = defaultButton != nullptr ? defaultButton : button;
        // A disabled default button takes Return and does nothing.
        if (pressed != nullptr && pressed->isEnabled())
            pressed->animateClick();
        return true;
    }

    // Escape in a field holding a draft is the field's: no window shortcut takes it, and what the
    // field leaves (it may revert its text itself) goes no further up.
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

void markDefaultButton(QAbstractButton& button) {
    button.setProperty(kDefaultButtonProperty, true);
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
