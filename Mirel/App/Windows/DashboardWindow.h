#pragma once

#include <QMainWindow>
#include <functional>

namespace mirel::app {

// The dashboard window: one per application, 1440 × 900 by default and at least 1040 × 680,
// centred when first shown. Its close button hides it instead of closing it (the owner decides,
// through `onRequestClose`) unless the application terminates; it never enters full screen. The
// window manager zooms it on a title-bar double-click, as every X11 window manager does.
//
// Main thread only.
class DashboardWindow final : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1440;
    static constexpr int kDefaultHeight = 900;
    static constexpr int kMinimumWidth = 1040;
    static constexpr int kMinimumHeight = 680;

    struct Callbacks {
        // Each time the window is shown.
        std::function<void()> onShown;
        // The close button was used while the application is not terminating.
        std::function<void()> onRequestClose;
        // Whether the application terminates (then the window closes for real).
        std::function<bool()> isTerminating;
    };

    explicit DashboardWindow(Callbacks callbacks, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Callbacks callbacks_;
};

}  // namespace mirel::app
