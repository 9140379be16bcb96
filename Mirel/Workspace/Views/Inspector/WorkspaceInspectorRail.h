#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

#include "Mirel/Widgets/WorkspaceImmediateHelpBubble.h"

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::workspace {

// One button of the inspector rail: the destination's symbol on a 32-point tile in a 40-point
// cell, accent-tinted while selected, filled while hovered.
class WorkspaceInspectorRailButton final : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceInspectorRailButton(WorkspaceInspectorDestination destination, QWidget* parent);
    ~WorkspaceInspectorRailButton() override;

    WorkspaceInspectorDestination destination() const { return destination_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    // The hover help bubble while it exists.
    widgets::WorkspaceImmediateHelpBubble* helpBubble() const { return help_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTexts();
    void presentHelp(bool presented);

    WorkspaceInspectorDestination destination_;
    bool selected_ = false;
    widgets::InteractionAnimation* hover_ = nullptr;
    QPointer<widgets::WorkspaceImmediateHelpBubble> help_;
};

// The narrow column of icon buttons that chooses the inspector a window shows. It keeps no
// selection of its own: it shows `selectedDestination` and reports clicks.
class WorkspaceInspectorRail final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 56;

    explicit WorkspaceInspectorRail(QWidget* parent = nullptr);

    // Destinations in rail order; history only while `showsHistory`.
    static std::vector<WorkspaceInspectorDestination> visibleSections(bool showsHistory);

    void setShowsHistory(bool showsHistory);
    void setSelectedDestination(WorkspaceInspectorDestination destination);
    const std::vector<WorkspaceInspectorRailButton*>& buttons() const { return buttons_; }

Q_SIGNALS:
    void destinationClicked(WorkspaceInspectorDestination destination);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<WorkspaceInspectorRailButton*> buttons_;
    WorkspaceInspectorDestination selected_ = WorkspaceInspectorDestination::camera;
};

}  // namespace mirel::workspace
