#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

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
}

WorkspaceInspectorInputGate::~WorkspaceInspectorInputGate() = default;

void WorkspaceInspectorInputGate::setAcceptsInput(bool accepts) {
    if (accepts == acceptsInput_)
        return;
    acceptsInput_ = accepts;
    shield_->setVisible(!accepts);
    if (!accepts) {
        shield_->setGeometry(rect());
        shield_->raise();
        // Keyboard input leaves the block too: a focused field inside it gives up its focus.
        if (QWidget* focused = QApplication::focusWidget();
            focused != nullptr && content_->isAncestorOf(focused))
            focused->clearFocus();
    }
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
