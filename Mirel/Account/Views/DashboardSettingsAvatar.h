#pragma once

#include <QWidget>

namespace mirel::account {

class DashboardSettingsAccountModel;

// The account's avatar: its image in a circle, else the first letter of the shown name on the
// dashboard blue. It repaints from the model, which outlives it.
class DashboardSettingsAvatar final : public QWidget {
public:
    DashboardSettingsAvatar(const DashboardSettingsAccountModel& model, int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DashboardSettingsAccountModel& model_;
};

}  // namespace mirel::account
