#pragma once

#include <QWidget>

namespace mirel::widgets {
class OverlayModality;
}

namespace mirel::app {

// A sheet over the dashboard window: it covers its host (following the host's size), dims what
// lies below, takes every click and key meant for the dashboard, and shows one card centred.
// Like every overlay it keeps the keyboard and assistive technologies to itself while it shows
// (see `widgets::OverlayModality`). Escape and the Close key (Ctrl+W) ask for dismissal; what
// dismissing means is the presenter's. The card becomes a child of the overlay.
class DashboardSheetOverlay final : public QWidget {
    Q_OBJECT
public:
    DashboardSheetOverlay(QWidget* card, QWidget& host);

    QWidget* card() const { return card_; }
    // The card's control the focus goes to first, instead of its first one.
    void setInitialFocus(QWidget* widget);

Q_SIGNALS:
    void dismissRequested();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeCard();

    QWidget* card_;
    widgets::OverlayModality* modality_ = nullptr;
};

}  // namespace mirel::app
