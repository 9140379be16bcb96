#pragma once

#include <QAbstractButton>
#include <functional>

#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Views/DashboardCards.h"

class QLabel;

namespace mirel::dashboard {

class DashboardThumbnailView;

// A recent project on the home page: a card button with the project's thumbnail beside its name
// and its last edit; activating it opens the project.
class DashboardRecentProjectRow final : public QAbstractButton {
    Q_OBJECT
public:
    DashboardRecentProjectRow(const DashboardProjectSummary& project,
                              const DashboardCardContext& context, std::function<void()> action,
                              QWidget* parent = nullptr);

    DashboardThumbnailView& thumbnail() const { return *thumbnail_; }
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 92;
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DashboardThumbnailView* thumbnail_;
};

}  // namespace mirel::dashboard
