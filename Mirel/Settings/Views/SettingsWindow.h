#pragma once

#include <QWidget>

class QPushButton;
#include <string_view>

#include "Mirel/Settings/Views/DashboardSettingsOverviewPage.h"

namespace mirel::settings {

class DashboardSettingsModel;
class DashboardSettingsToast;

enum class DashboardSettingsTab;

// The settings window: one page at a time (the keyboard-shortcut editor for the `shortcuts` tab,
// the overview for every other), a close button and the toast in the bottom-trailing corner.
// Closing is refused while an account deletion, a profile save, a code request, a binding or an
// unbinding runs; otherwise it resets every unfinished edit, so the window always reopens on the
// overview.
class SettingsWindow final : public QWidget {
public:
    SettingsWindow(DashboardSettingsModel& model, DashboardSettingsOverviewActions actions,
                   QWidget* parent = nullptr);

    QWidget* currentPage() const { return page_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPage();
    void placeToast();

    DashboardSettingsModel& model_;
    DashboardSettingsOverviewActions actions_;
    QWidget* page_ = nullptr;
    bool showsShortcuts_ = false;
    DashboardSettingsToast* toast_;
    QPushButton* closeButton_ = nullptr;
};

// Opens the one settings window of the application, or brings it forward, on a chosen tab.
class SettingsWindowPresenter {
public:
    SettingsWindowPresenter(DashboardSettingsModel& model,
                            DashboardSettingsOverviewActions actions);
    ~SettingsWindowPresenter();

    void present(DashboardSettingsTab tab);
    // The tab named by its raw value ("overview", "shortcuts", "localFiles"…); a missing or
    // unknown name opens `preferences`, as a menu command's request does.
    void present(std::string_view tab);
    SettingsWindow* window() const { return window_; }

private:
    DashboardSettingsModel& model_;
    DashboardSettingsOverviewActions actions_;
    SettingsWindow* window_ = nullptr;
};

}  // namespace mirel::settings
