#pragma once

#include <QAbstractButton>
#include <functional>

#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Views/DashboardCards.h"

class QLabel;

namespace mirel::dashboard {

class DashboardAnimatedValue;
class DashboardThumbnailView;

// A recent project on the home page: a card button with the project's thumbnail beside its name
// and its last edit; activating it opens the project. As a compact card it lifts by 2 points with a
// soft shadow while hovered (without growing), shrinks to 98.5 % and dims to 92 % while held, and
// shows a 2-point blue ring while focused; with reduced motion it neither lifts nor shrinks and
// nothing animates. The lift and shadow are drawn past the row's own rectangle.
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

    // How the row is drawn now, from its hover, press and focus states.
    struct Feedback {
        qreal lift = 0;  // points up
        qreal scale = 1;
        qreal opacity = 1;
        qreal shadowOpacity = 0;
        qreal shadowRadius = 0;
        qreal shadowOffset = 0;  // points down
        bool focusRing = false;
    };
    Feedback feedback() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    DashboardThumbnailView* thumbnail_;
    DashboardAnimatedValue* hover_;
    DashboardAnimatedValue* press_;
};

}  // namespace mirel::dashboard
