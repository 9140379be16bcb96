#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace mirel::app {

// What a workspace window shows when its project has no open session: a warning symbol, "The
// project could not be opened", why, and a button back to the dashboard.
class UnavailableWorkspaceView final : public QWidget {
    Q_OBJECT
public:
    explicit UnavailableWorkspaceView(std::function<void()> returnToDashboard,
                                      QWidget* parent = nullptr);

    QPushButton* returnButton() const { return button_; }

private:
    void retranslate();

    QLabel* symbol_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QPushButton* button_ = nullptr;
};

}  // namespace mirel::app
