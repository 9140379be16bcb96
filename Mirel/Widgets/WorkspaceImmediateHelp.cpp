/*
 * Shows a help bubble over a widget's window and keeps it placed against that widget. Requests
 * come from callers or, when hover is followed, from the owner's Enter and Leave events caught by
 * the event filter. Either way `setPresented` makes the bubble if needed, lets `place` work out
 * its geometry and passes the request on to it. The bubble is a child of the window, so the window
 * may destroy it first; `bubble_` then becomes null and deleting it does nothing.
 */
#include "Mirel/Widgets/WorkspaceImmediateHelp.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>

namespace mirel::widgets {

WorkspaceImmediateHelp::WorkspaceImmediateHelp(QWidget* owner, const QString& helpText,
                                               WorkspaceImmediateHelpPlacement placement,
                                               WorkspaceImmediateHelpTextLayout textLayout)
    : QObject(owner),
      owner_(owner),
      helpText_(helpText),
      placement_(placement),
      textLayout_(textLayout) {
    owner_->installEventFilter(this);
}

WorkspaceImmediateHelp::~WorkspaceImmediateHelp() {
    // The bubble lives in the owner's window, not in the owner; it goes with its help.
    delete bubble_.data();
}

WorkspaceImmediateHelp* WorkspaceImmediateHelp::whileHovered(
    QWidget* owner, const QString& helpText, WorkspaceImmediateHelpPlacement placement,
    WorkspaceImmediateHelpTextLayout textLayout) {
    auto* help = new WorkspaceImmediateHelp(owner, helpText, placement, textLayout);
    // Only sets the flag: with the pointer already over the owner, the bubble waits for the next
    // Enter.
    help->setFollowsHover(true);
    return help;
}

void WorkspaceImmediateHelp::setHelpText(const QString& helpText) {
    helpText_ = helpText;
    if (bubble_) {
        bubble_->setHelpText(helpText);
        // The bubble's own resize keeps its top-left corner, so the position has to be worked out
        // again from the new size.
        place();
    }
}

void WorkspaceImmediateHelp::setPlacement(WorkspaceImmediateHelpPlacement placement) {
    placement_ = placement;
    if (bubble_)
        place();
}

void WorkspaceImmediateHelp::setTextLayout(WorkspaceImmediateHelpTextLayout textLayout) {
    textLayout_ = textLayout;
    if (bubble_) {
        bubble_->setTextLayout(textLayout);
        place();
    }
}

void WorkspaceImmediateHelp::setPresented(bool presented) {
    // A request for a hidden owner or an empty text counts as a dismissal, so it also takes down a
    // bubble that is showing.
    if (presented && (!owner_->isVisible() || helpText_.isEmpty()))
        presented = false;
    if (presented == isPresented_)
        return;
    isPresented_ = presented;
    if (presented) {
        QWidget* window = owner_->window();
        // An owner moved to another window needs a new bubble, because `place` maps the owner into
        // the bubble's parent.
        if (!bubble_ || bubble_->parentWidget() != window) {
            delete bubble_.data();
            bubble_ = new WorkspaceImmediateHelpBubble(helpText_, textLayout_, window);
        }
        place();
    }
    // A dismissed bubble is kept: it still has to fade out, and the next presentation reuses it.
    if (bubble_)
        bubble_->setPresented(presented);
}

QRect WorkspaceImmediateHelp::panelGeometryInWindow() const {
    if (!bubble_)
        return {};
    const QMargins margins = bubble_->shadowMargins();
    return bubble_->geometry().marginsRemoved(margins);
}

void WorkspaceImmediateHelp::place() {
    if (!bubble_)
        return;
    QWidget* window = bubble_->parentWidget();
    const QRect owner(owner_->mapTo(window, QPoint(0, 0)), owner_->size());
    const QSize panel = bubble_->panelSize();
    const bool rightToLeft = owner_->layoutDirection() == Qt::RightToLeft;
    // A taller bubble keeps the gap a one-line bubble has to its owner instead of growing over
    // the control it explains.
    const int gap = kOffset - bubble_->oneLinePanelHeight();
    // With a one-line height of 32 the gap is 8. For an owner top of 100, a 32-pixel panel starts
    // at 60 and a 64-pixel one at 28, ending at 92.
    const int aboveTop = std::min(owner.top() - kOffset, owner.top() - gap - panel.height());
    const int belowTop =
        std::max(owner.bottom() + 1 + kOffset - panel.height(), owner.bottom() + 1 + gap);
    QPoint topLeft;
    QPointF anchor;
    switch (placement_) {
        case WorkspaceImmediateHelpPlacement::above:
            // `center()` rounds down from the last pixel inside: left 10 and width 20 give 19, so
            // 1 is added to reach the middle, 20.
            topLeft = QPoint(owner.center().x() + 1 - panel.width() / 2, aboveTop);
            anchor = QPointF(panel.width() / 2.0, panel.height());
            break;
        case WorkspaceImmediateHelpPlacement::aboveTrailing:
            topLeft =
                QPoint(rightToLeft ? owner.left() : owner.right() + 1 - panel.width(), aboveTop);
            anchor = QPointF(rightToLeft ? 0 : panel.width(), panel.height());
            break;
        case WorkspaceImmediateHelpPlacement::below:
            topLeft = QPoint(owner.center().x() + 1 - panel.width() / 2, belowTop);
            anchor = QPointF(panel.width() / 2.0, 0);
            break;
    }
    // Keep the whole panel inside the window when it would otherwise be cut at a side.
    if (topLeft.x() + panel.width() > window->width())
        topLeft.setX(window->width() - panel.width());
    // Checked last so the left side wins: a 300-pixel panel in a 200-pixel window goes to -100,
    // then to 0.
    if (topLeft.x() < 0)
        topLeft.setX(0);
    const QMargins margins = bubble_->shadowMargins();
    bubble_->setAnchor(anchor);
    // Only the panel is kept inside the window; the shadow's margins may reach past its edge.
    bubble_->setGeometry(QRect(topLeft, panel).marginsAdded(margins));
    bubble_->raise();
}

bool WorkspaceImmediateHelp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_) {
        switch (event->type()) {
            case QEvent::Enter:
                if (followsHover_)
                    setPresented(true);
                break;
            case QEvent::Leave:
                if (followsHover_)
                    setPresented(false);
                break;
            // Applies whether or not hover is followed. Showing the owner again does not bring the
            // bubble back.
            case QEvent::Hide:
                setPresented(false);
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (isPresented_)
                    place();
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mirel::widgets
