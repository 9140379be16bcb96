#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "Mirel/App/Session/WorkspaceWindowID.h"
#include "Mirel/App/Windows/DashboardAccountGate.h"
#include "Mirel/Widgets/Palette.h"

class QLabel;
class QMessageBox;

namespace mirel::dashboard {
class DashboardSettingsPresenting;
class DashboardThumbnailLoader;
class DashboardView;
class DashboardViewModel;
}  // namespace mirel::dashboard

namespace mirel::notifications {
class DashboardOpeningProjectStatus;
}  // namespace mirel::notifications

namespace mirel::app {

class AppSessionModel;

// The dashboard window's content, and the one place where a pending request to open a project
// becomes a workspace window: it watches the dashboard model's pending workspace request and the
// queue of project packages the system asked to open, puts sign-in first when nobody is signed
// in, hands open requests to the session model one at a time, imports queued packages one at a
// time and shows the failure of an open.
//
// It shows the dashboard (DashboardView) above a status line, and the opening capsule over its
// bottom centre while a project opens. A failed project action (a
// creation, an import or a move to the Trash) is shown as an alert whose dismissal lets the next
// queued package go.
//
// Main thread only.
class MirelRootView final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        AppSessionModel& appModel;
        dashboard::DashboardViewModel& dashboardModel;
        DashboardAccountGate& accountModel;
        // Opens (or brings forward) the workspace window of a project.
        std::function<void(const WorkspaceWindowID&)> openWorkspaceWindow;
        // The dashboard's card images; none draws placeholders.
        dashboard::DashboardThumbnailLoader* thumbnailLoader;
        // Opens the settings window; none leaves the settings button inert.
        dashboard::DashboardSettingsPresenting* settings;
        // Shows the notification popover; none: the bell only dismisses the search.
        std::function<void()> openNotifications = {};
    };

    explicit MirelRootView(Environment environment, QWidget* parent = nullptr);
    ~MirelRootView() override;

    // The waiting flags: a request that waits for the sign-in sheet to close.
    bool pendingWorkspaceNeedsAuthentication() const {
        return pendingWorkspaceNeedsAuthentication_;
    }
    bool pendingProjectPackageNeedsAuthentication() const {
        return pendingProjectPackageNeedsAuthentication_;
    }

    // The alert showing the open failure, while it is shown.
    QMessageBox* openFailureAlert() const;
    // The alert showing a failed project action, while it is shown.
    QMessageBox* projectActionFailureAlert() const;
    // The alert that tells the person the account service ended their session, while shown.
    QMessageBox* sessionEndedAlert() const;
    dashboard::DashboardView& dashboardView() const { return *dashboardView_; }
    // The capsule shown at the bottom centre while a project opens.
    notifications::DashboardOpeningProjectStatus& openingStatus() const { return *openingStatus_; }

    // Runs the triggers that also act when the view is first shown (done on the first show).
    void start();

    // Light by default; the dashboard follows the desktop's appearance.
    void setAppearance(widgets::Appearance appearance);

    struct Colors;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void openPendingWorkspace();
    void openPendingProjectPackage();
    void finishPendingAuthenticationIfNeeded(std::optional<DashboardAccountPresentation> sheet);
    void presentOpenFailureIfNeeded();
    void presentActionFailureIfNeeded();
    void presentSessionEndedIfNeeded();
    void showWindowForAlert();
    void updateStatus();
    void placeOpeningStatus();
    void retranslate();

    Environment environment_;
    bool pendingWorkspaceNeedsAuthentication_ = false;
    bool pendingProjectPackageNeedsAuthentication_ = false;
    bool hasStarted_ = false;
    std::optional<std::filesystem::path> lastFirstPackage_;

    dashboard::DashboardView* dashboardView_ = nullptr;
    QLabel* status_ = nullptr;
    notifications::DashboardOpeningProjectStatus* openingStatus_ = nullptr;
    std::unique_ptr<Colors> colors_;
    QPointer<QMessageBox> openFailureAlert_;
    QPointer<QMessageBox> actionFailureAlert_;
    QPointer<QMessageBox> sessionEndedAlert_;
};

}  // namespace mirel::app
