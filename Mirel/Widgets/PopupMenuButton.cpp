#include "Mirel/Widgets/PopupMenuButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

namespace mirel::widgets {

namespace {

constexpr const char* kPopupMenuProperty = "mirelPopupMenu";

// Opens the menu on Down, and remembers whether the click that follows came from the mouse (a
// key opens the menu with its first item under the keyboard, the mouse does not).
class PopupMenuKeys final : public QObject {
public:
    explicit PopupMenuKeys(QAbstractButton* button) : QObject(button), button_(button) {}

    bool byMouse = false;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_)
            return false;
        if (event->type() == QEvent::MouseButtonRelease) {
            byMouse = true;
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            byMouse = false;
            if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
                button_->isEnabled()) {
                openPopupMenu(button_, true);
                return true;
            }
        }
        return false;
    }

private:
    QAbstractButton* button_;
};

}  // namespace

void attachPopupMenu(QAbstractButton* button, QMenu* menu) {
    button->setProperty(kPopupMenuProperty, QVariant::fromValue<QObject*>(menu));
    auto* keys = new PopupMenuKeys(button);
    button->installEventFilter(keys);
    QObject::connect(button, &QAbstractButton::clicked, keys, [button, keys] {
        const bool byMouse = keys->byMouse;
        keys->byMouse = false;
        openPopupMenu(button, !byMouse);
    });
}

QMenu* popupMenu(const QAbstractButton* button) {
    return qobject_cast<QMenu*>(button->property(kPopupMenuProperty).value<QObject*>());
}

void openPopupMenu(QAbstractButton* button, bool focusFirstItem) {
    QMenu* menu = popupMenu(button);
    if (menu == nullptr || menu->isVisible())
        return;
    // Below the button, its leading edge on the button's (the trailing edge right to left).
    QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    if (button->isRightToLeft())
        at.rx() += button->width() - menu->sizeHint().width();
    menu->popup(at);
    if (focusFirstItem) {
        for (QAction* action : menu->actions()) {
            if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
                menu->setActiveAction(action);
                break;
            }
        }
    }
}

}  // namespace mirel::widgets
