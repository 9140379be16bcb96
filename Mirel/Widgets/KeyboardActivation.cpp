#include "Mirel/Widgets/KeyboardActivation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include "Mirel/Widgets/Palette.h"

namespace mirel::widgets {
namespace {

bool isActivationKey(const QKeyEvent& event) {
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return ||
           event.key() == Qt::Key_Enter;
}

// A focused, enabled button that the key should work rather than a window shortcut.
QAbstractButton* activatedButton(QObject* watched, const QKeyEvent& event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !button->isEnabled() || !button->hasFocus() || !isActivationKey(event))
        return nullptr;
    // A push button handles Return as its dialog wants (the default button); Space it handles.
    if (event.key() != Qt::Key_Space && qobject_cast<QPushButton*>(button) != nullptr)
        return nullptr;
    return button;
}

class KeyboardActivationFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        QAbstractButton* button = activatedButton(watched, *key);
        if (button == nullptr)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (key->key() != Qt::Key_Space) {
            if (!key->isAutoRepeat())
                button->animateClick();
            return true;
        }
        return false;  // the button presses on Space itself
    }
};

}  // namespace

void installKeyboardActivation(QApplication& application) {
    constexpr const char* kInstalled = "mirelKeyboardActivation";
    if (application.property(kInstalled).toBool())
        return;
    application.setProperty(kInstalled, true);
    application.installEventFilter(new KeyboardActivationFilter(&application));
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
