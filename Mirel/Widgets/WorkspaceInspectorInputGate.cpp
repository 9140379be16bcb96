#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstddef>
#include <utility>

#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"

namespace mirel::widgets {

namespace {

// Takes every click and drag over the gated block and does nothing with it. The wheel passes on
// to the gate's parents, so the inspector still scrolls past a closed block.
class InputShield final : public QWidget {
public:
    explicit InputShield(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

}  // namespace

WorkspaceInspectorInputGate::WorkspaceInspectorInputGate(QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), shield_(new InputShield(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
    shield_->hide();
    // The person taking the focus elsewhere in the window (a click on another control) ends the
    // hold: the kept keys go nowhere else. Another window taking it (a menu, a dialog, another
    // project's window; another program's takes it to none) leaves the hold for the person's
    // return: the gate stays the window's focus.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (!holding_)
                return;
            if (old == this && now != nullptr && now->window() == window()) {
                endHold();
                return;
            }
            // The person back from the other window: a gate opened meanwhile gives the keys now.
            if (now == this && acceptsInput_)
                QMetaObject::invokeMethod(
                    this, [this] { giveBackFocus(); }, Qt::QueuedConnection);
        });
}

WorkspaceInspectorInputGate::~WorkspaceInspectorInputGate() {
    // The focus handed on while the gate's children go must not reach a half-destroyed gate.
    disconnect(focusWatch_);
}

void WorkspaceInspectorInputGate::setAcceptsInput(bool accepts) {
    if (accepts == acceptsInput_)
        return;
    acceptsInput_ = accepts;
    shield_->setVisible(!accepts);
    if (accepts) {
        giveBackFocus();
        return;
    }
    shield_->setGeometry(rect());
    shield_->raise();
    // A focused control of the block cannot take keys now: the gate holds the focus for it.
    if (QWidget* focused = window()->focusWidget();
        focused != nullptr && content_->isAncestorOf(focused))
        holdFocusFor(*focused);
}

void WorkspaceInspectorInputGate::holdFocusFor(QWidget& control) {
    holding_ = true;
    heldEditsText_ = controlEditsText(control);
    heldControl_ = &control;
    // Named before the focus moves: the window's commands are validated on the focus change.
    setHoldsKeyboardFor(*this, &control);
    // A reason that scrolls nothing: the inspector stays where the person had it.
    setFocus(Qt::NoFocusReason);
}

bool WorkspaceInspectorInputGate::holdsKeys() const {
    return holding_ && !replaying_ && window()->focusWidget() == this;
}

void WorkspaceInspectorInputGate::endHold() {
    holding_ = false;
    heldControl_ = nullptr;
    heldKeys_.clear();
    setHoldsKeyboardFor(*this, nullptr);
}

void WorkspaceInspectorInputGate::giveBackFocus() {
    if (!holding_)
        return;
    const bool focusWaits = window()->focusWidget() == this;
    if (focusWaits && !window()->isActiveWindow())
        return;  // a field takes typing only in the active window: the keys wait for the person
    const QPointer<QWidget> control = heldControl_;
    std::vector<HeldKey> keys = std::exchange(heldKeys_, {});
    endHold();
    if (!focusWaits)
        return;  // the person took the focus elsewhere
    if (!control || !content_->isAncestorOf(control) || !control->isEnabled() ||
        !control->isVisible()) {
        // The control went meanwhile, or cannot take the keys: they work no other control.
        clearFocus();
        return;
    }
    control->setFocus(Qt::OtherFocusReason);
    replayHeldKeys(std::move(keys));
}

void WorkspaceInspectorInputGate::replayHeldKeys(std::vector<HeldKey> keys) {
    const QPointer<WorkspaceInspectorInputGate> self(this);
    for (std::size_t index = 0; index < keys.size(); ++index) {
        if (!self)
            return;
        if (holding_) {
            // A kept key closed the gate on a control again: the rest waits for it to open.
            heldKeys_.insert(heldKeys_.begin(), keys.begin() + static_cast<std::ptrdiff_t>(index),
                             keys.end());
            return;
        }
        const HeldKey& held = keys[index];
        const QPointer<QWidget> target = QApplication::focusWidget();
        if (!target || target->window() != window())
            return;  // the window lost the keyboard meanwhile
        QKeyEvent press(QEvent::KeyPress, held.key, held.modifiers, held.text, held.autoRepeat);
        // The press the control leaves unaccepted (a Return) climbs to the gate, which does not
        // keep it again when the press closed it.
        replaying_ = true;
        QCoreApplication::sendEvent(target, &press);
        if (!self)
            return;
        replaying_ = false;
        if (!target)
            continue;
        QKeyEvent release(QEvent::KeyRelease, held.key, held.modifiers, held.text, held.autoRepeat);
        QCoreApplication::sendEvent(target, &release);
    }
}

bool WorkspaceInspectorInputGate::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if ((type == QEvent::ShortcutOverride || type == QEvent::KeyPress) && holdsKeys()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (type == QEvent::KeyPress) {
            heldKeys_.push_back(
                HeldKey{key->key(), key->modifiers(), key->text(), key->isAutoRepeat()});
            event->accept();
            return true;
        }
        if (keyTakenBeforeShortcuts(heldEditsText_, *key)) {
            event->accept();
            return true;
        }
    }
    if ((type == QEvent::KeyRelease) && holdsKeys()) {
        event->accept();  // its press is kept, and given with its own release
        return true;
    }
    return QWidget::event(event);
}

void WorkspaceInspectorInputGate::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && holding_)
        endHold();
}

void WorkspaceInspectorInputGate::setContentEnabled(bool enabled) {
    content_->setEnabled(enabled);
}

void WorkspaceInspectorInputGate::setHint(std::optional<QString> hint) {
    if (hint == hint_)
        return;
    hint_ = std::move(hint);
    if (!hint_) {
        delete help_;
        help_ = nullptr;
        return;
    }
    if (help_)
        help_->setHelpText(*hint_);
    else
        help_ = WorkspaceImmediateHelp::whileHovered(this, *hint_);
    // A pointer already over the block sees the new hint at once.
    if (underMouse())
        help_->setPresented(true);
}

void WorkspaceInspectorInputGate::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    shield_->setGeometry(rect());
}

}  // namespace mirel::widgets
