#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <vector>

#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Views/DashboardCards.h"

class QPushButton;

namespace mirel::widgets {
class InteractionAnimation;
}

namespace mirel::dashboard {

// The trash symbol button of a project row or card: the danger colour while hovered or focused;
// "Move to Trash" as its help, "Delete <name>" as its accessible name.
class DashboardProjectDeleteButton final : public QAbstractButton {
    Q_OBJECT
public:
    DashboardProjectDeleteButton(const DashboardProjectSummary& project,
                                 std::function<void()> onDelete, QWidget* parent = nullptr);

    void setRowFocused(bool focused);
    QSize sizeHint() const override { return {36, 36}; }
    // How far the symbol is from its resting colour to the danger colour (0 to 1): it eases
    // there over 0.12 s as the pointer enters and leaves, and is at 1 while focused.
    qreal activeLevel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool rowFocused_ = false;
    widgets::InteractionAnimation* hover_;
};

// The projects as a table: a header (Project, Device, Last Edited) and one row per project with
// its thumbnail, title and subtitle, device and last edit; each row opens its project and shows
// its trash button while hovered or focused, and offers "Move to Trash" in its context menu.
class DashboardProjectList final : public QWidget {
    Q_OBJECT
public:
    DashboardProjectList(const std::vector<DashboardProjectSummary>& projects,
                         const DashboardCardContext& context,
                         std::function<void(const DashboardProjectSummary&)> onOpen,
                         std::function<void(const DashboardProjectSummary&)> onDelete,
                         QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The projects page when the library holds no project: "No Projects Yet" with the buttons that
// create a project and open a local one.
class DashboardProjectsEmptyState final : public QWidget {
    Q_OBJECT
public:
    DashboardProjectsEmptyState(std::function<void()> createProject,
                                std::function<void()> importProject, QWidget* parent = nullptr);

    QPushButton* createButton() const { return create_; }
    QPushButton* openButton() const { return open_; }

private:
    QPushButton* create_;
    QPushButton* open_;
};

}  // namespace mirel::dashboard
