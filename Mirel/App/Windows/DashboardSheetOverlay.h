#pragma once

#include <QWidget>

namespace mirel::app {

// A sheet over the dashboard window: it covers its host (following the host's size), dims what
// lies below, takes every click and key meant for the dashboard, and shows one card centred.
// Escape and the Close key (Ctrl+W) ask for dismissal; what dismissing means is the presenter's.
// The card becomes a child of the overlay.
class DashboardSheetOverlay final : public QWidget {
    Q_OBJECT
public:
    DashboardSheetOverlay(QWidget* card, QWidget& host);

    QWidget* card() const { return card_; }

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
};

}  // namespace mirel::app
