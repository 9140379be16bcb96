#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QScrollArea;
class QVariantAnimation;

namespace mirel::dashboard {

// A titled row of cards: a header (title, optional detail and subtitle, and an optional "View
// All" navigation button), then the cards in one horizontally scrolling row or in a responsive
// grid. The row shows no scroll bar: the mouse wheel (either axis) moves it one card at a time, to
// rest with a card at its leading edge, and a touchpad's horizontal swipe moves it freely.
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
        QFont::Weight titleWeight = QFont::Normal;
        // Space between the header and the cards.
        int spacing = 12;
        // How the navigation button sits against the titles: on their bottom edge, or centred
        // (the home page's recent section).
        Qt::Alignment navigationAlignment = Qt::AlignBottom;
    };

    DashboardRail(Header header, bool scrollsHorizontally, QWidget* parent = nullptr);

    // Takes ownership; the cards keep their order.
    void addItem(QWidget* item);
    QPushButton* navigationButton() const { return navigation_; }
    QScrollArea* scrollArea() const { return scroll_; }
    bool scrollsHorizontally() const { return scroll_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Scrolls the row by `cards` card steps from where the last step was headed.
    void stepCards(int cards);

    QPushButton* navigation_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* row_ = nullptr;
    class DashboardResponsiveGrid* grid_ = nullptr;
    QVariantAnimation* scrollAnimation_ = nullptr;
    int wheelRemainder_ = 0;
};

// The small "View All ›" button of a section header.
QPushButton* makeSectionNavigationButton(const QString& title, std::function<void()> action,
                                         QWidget* parent);

}  // namespace mirel::dashboard
