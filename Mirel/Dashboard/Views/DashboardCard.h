#pragma once

#include <QAbstractButton>
#include <QString>

class QLabel;
class QToolButton;

namespace mirel::dashboard {

class DashboardThumbnailLoader;
class DashboardThumbnailView;

// One card of a dashboard page: a picture over a title and a subtitle, on a rounded surface that
// answers hover and press; activating it (click, Return or Space) emits `clicked`. A card may
// carry a trailing action button (the project cards' Move to Trash).
class DashboardCard final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kCornerRadius = 14;

    DashboardCard(DashboardThumbnailLoader* loader, const std::string& placeholderSymbol,
                  QWidget* parent = nullptr);

    DashboardThumbnailView& thumbnail() const { return *thumbnail_; }
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    QString title() const;
    QString subtitle() const;
    // A small symbol button at the top-right corner; emits `trailingActionTriggered`.
    QToolButton* addTrailingAction(const std::string& symbol, const QString& label);
    // A small element at the trailing end of the text rows (a download accessory); taken over.
    void setAccessory(QWidget* accessory);
    // A bar along the card's bottom edge (a download's progress); taken over.
    void setBottomBar(QWidget* bar);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void trailingActionTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    DashboardThumbnailView* thumbnail_;
    QLabel* title_;
    QLabel* subtitle_;
    QToolButton* trailing_ = nullptr;
    QWidget* accessory_ = nullptr;
    QWidget* bottomBar_ = nullptr;
    bool hovered_ = false;
};

}  // namespace mirel::dashboard
