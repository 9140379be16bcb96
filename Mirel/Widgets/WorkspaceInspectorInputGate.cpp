#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <utility>

#include "Mirel/Widgets/WorkspaceImmediateHelp.h"
#include "Mirel/Widgets/WorkspaceKeyKeeper.h"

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
    : QWidget(parent),
      content_(content),
      shield_(new InputShield(this)),
      keeper_(std::make_unique<WorkspaceKeyKeeper>(*this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content_);
    shield_->hide();
    // The person back from another window: a gate opened meanwhile gives the keys now.
    keeper_->setOnReturn([this] {
        if (acceptsInput_)
            QMetaObject::invokeMethod(
                this, [this] { giveBackFocus(); }, Qt::QueuedConnection);
    });
}

WorkspaceInspectorInputGate::~WorkspaceInspectorInputGate() {
    // The focus handed on while the gate's children go must not reach a half-destroyed gate.
    keeper_.reset();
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
        keeper_->hold(*focused);
}

void WorkspaceInspectorInputGate::giveBackFocus() {
    if (!keeper_->holds())
        return;
    const bool focusWaits = window()->focusWidget() == this;
    if (focusWaits && !window()->isActiveWindow())
        return;  // a field takes typing only in the active window: the keys wait for the person
    QWidget* control = keeper_->control();
    if (!focusWaits) {
        keeper_->end();
        return;  // the person took the focus elsewhere
    }
    if (control == nullptr || !content_->isAncestorOf(control) || !control->isEnabled() ||
        !control->isVisible()) {
        // The control went meanwhile, or cannot take the keys: they work no other control.
        keeper_->end();
        clearFocus();
        return;
    }
    keeper_->giveTo(*control);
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
