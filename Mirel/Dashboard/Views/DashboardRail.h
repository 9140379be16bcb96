#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QScrollArea;

namespace mirel::dashboard {

// A titled row of cards: a header (title, optional detail and subtitle, and an optional "View
// All" navigation button), then the cards in one horizontally scrolling row or in a responsive
// grid.
class DashboardRail final : public QWidget {
    Q_OBJECT
public:
    struct Header {
        QString title;
        std::optional<QString> detail;
        std::optional<QString> subtitle;
        QString actionTitle;
        std::function<void()> action;
        int titleSize = 18;
    };

    DashboardRail(Header header, bool scrollsHorizontally, QWidget* parent = nullptr);

    // Takes ownership; the cards keep their order.
    void addItem(QWidget* item);
    QPushButton* navigationButton() const { return navigation_; }
    QScrollArea* scrollArea() const { return scroll_; }
    bool scrollsHorizontally() const { return scroll_ != nullptr; }

private:
    QPushButton* navigation_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    class DashboardResponsiveGrid* grid_ = nullptr;
};

// The small "View All ›" button of a section header.
QPushButton* makeSectionNavigationButton(const QString& title, std::function<void()> action,
                                         QWidget* parent);

}  // namespace mirel::dashboard
