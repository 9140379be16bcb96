#pragma once

#include <QAbstractButton>

namespace mirel::dashboard {

// A capsule filter button: black with white text while selected, white with a border otherwise.
class DashboardFilterPill final : public QAbstractButton {
    Q_OBJECT
public:
    DashboardFilterPill(const QString& title, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_;
};

}  // namespace mirel::dashboard
