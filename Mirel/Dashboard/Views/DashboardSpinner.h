#pragma once

#include <QWidget>

class QTimer;

namespace mirel::dashboard {

// A small indeterminate progress spinner: an arc turning while the widget is visible (a still
// arc when reduce motion is on).
class DashboardSpinner final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardSpinner(int diameter, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int angle_ = 0;
};

}  // namespace mirel::dashboard
