#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"

class QWidget;

namespace mirel::widgets {

// Attaches a help bubble to a widget (its owner). While presented, the bubble is shown at its
// natural size over the owner's window, drawn above every other control: `above` with its top
// 40 pixels above the owner's top, centred; `aboveTrailing` likewise, aligned to the owner's
// trailing edge; `below` with its bottom 40 pixels below the owner's bottom, centred. A bubble
// taller than one line keeps the gap a one-line bubble leaves to the owner rather than
// covering it. It is moved sideways only as far as needed to stay inside the window. There is no
// delay and no timeout: the bubble shows in the same turn the owner presents it and stays until the
// owner stops presenting it (or is hidden or destroyed). The object is owned by the owner.
class WorkspaceImmediateHelp : public QObject {
    Q_OBJECT

public:
    WorkspaceImmediateHelp(
        QWidget* owner, const QString& helpText,
        WorkspaceImmediateHelpPlacement placement = WorkspaceImmediateHelpPlacement::above,
        WorkspaceImmediateHelpTextLayout textLayout =
            WorkspaceImmediateHelpTextLayout::singleLine());
    ~WorkspaceImmediateHelp() override;

    // Help that the owner's own hover presents: shown while the pointer is over `owner`.
    static WorkspaceImmediateHelp* whileHovered(
        QWidget* owner, const QString& helpText,
        WorkspaceImmediateHelpPlacement placement = WorkspaceImmediateHelpPlacement::above,
        WorkspaceImmediateHelpTextLayout textLayout =
            WorkspaceImmediateHelpTextLayout::singleLine());

    QWidget* owner() const { return owner_; }
    QString helpText() const { return helpText_; }
    void setHelpText(const QString& helpText);
    WorkspaceImmediateHelpPlacement placement() const { return placement_; }
    void setPlacement(WorkspaceImmediateHelpPlacement placement);
    void setTextLayout(WorkspaceImmediateHelpTextLayout textLayout);

    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);
    // Whether the pointer entering and leaving the owner presents and dismisses the bubble.
    void setFollowsHover(bool follows) { followsHover_ = follows; }

    // The bubble while it exists (it is made on first presentation).
    WorkspaceImmediateHelpBubble* bubble() const { return bubble_; }
    // The panel's rectangle in the owner's window, where the bubble is placed now.
    QRect panelGeometryInWindow() const;

    static constexpr int kOffset = 40;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* owner_;
    QPointer<WorkspaceImmediateHelpBubble> bubble_;
    QString helpText_;
    WorkspaceImmediateHelpPlacement placement_;
    WorkspaceImmediateHelpTextLayout textLayout_;
    bool isPresented_ = false;
    bool followsHover_ = false;
};

}  // namespace mirel::widgets
