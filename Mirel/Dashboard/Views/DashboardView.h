#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Dashboard/Content/DashboardProjectSummary.h"
#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromDeviceUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromSceneResourceUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromTemplateUseCase.h"
#include "Mirel/Dashboard/Views/DashboardDestination.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/Library/ResourceAccessKind.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

class QLineEdit;
class QMessageBox;
class QPushButton;

namespace mirel::dashboard {

class DashboardAccountPresenting;
class DashboardFloatingSearch;
class DashboardNotificationButton;
class DashboardPageView;
class DashboardProjectCreationOverlay;
class DashboardSettingsPresenting;
class DashboardSidebar;
class DashboardThumbnailLoader;
class DashboardViewModel;

// A project action of the dashboard; one waits while the sign-in sheet is up.
struct PendingDashboardProjectAction {
    struct SelectDevice {
        catalog::DeviceResourceSummary device;
    };
    struct SelectComposition {
        catalog::DeviceSceneResourceSummary composition;
    };
    struct SelectTemplate {
        DashboardTemplateSummary summary;
    };
    struct CreateDevice {
        CreateProjectFromDeviceRequest request;
    };
    struct CreateComposition {
        CreateProjectFromSceneResourceRequest request;
        std::optional<std::string> primaryDeviceID;
    };
    struct CreateTemplate {
        CreateProjectFromTemplateRequest request;
    };
    struct OpenProject {
        DashboardProjectSummary project;
    };
    struct DeleteProject {
        DashboardProjectSummary project;
    };
    struct BrowseDevices {};
    struct ImportProject {};

    std::variant<SelectDevice, SelectComposition, SelectTemplate, CreateDevice, CreateComposition,
                 CreateTemplate, OpenProject, DeleteProject, BrowseDevices, ImportProject>
        value;
};

// The content of the dashboard window: the sidebar beside the destination pages (home, devices,
// templates, projects) with the search field and the header actions, the naming sheet of a new
// project over them, and the deletion and resource alerts. Every project action passes the
// sign-in gate first: with nobody signed in it waits, open naming sheets close and the sign-in
// sheet is asked for; it runs once sign-in completes and is dropped when the sheet is closed
// without signing in. Main thread only.
class DashboardView final : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        DashboardViewModel& model;
        DashboardAccountPresenting& account;
        DashboardThumbnailLoader* thumbnailLoader = nullptr;
        // Opens the settings window; none: the settings button does nothing.
        DashboardSettingsPresenting* settings = nullptr;
        // Chooses a project package to import over the view, handing the second argument the
        // package, none when the user cancelled; never called back once the view is gone.
        // Default: the project file panel, shown without a nested event loop.
        std::function<void(QWidget*, std::function<void(std::optional<std::filesystem::path>)>)>
            chooseProjectFile;
        // Shows the notification popover; none: the bell only dismisses the search.
        std::function<void()> openNotifications;
    };

    explicit DashboardView(Environment environment, QWidget* parent = nullptr);
    ~DashboardView() override;

    DashboardDestination selection() const { return selection_; }
    const QString& searchQuery() const { return searchQuery_; }
    const std::optional<PendingDashboardProjectAction>& pendingAuthenticatedProjectAction() const {
        return pendingAction_;
    }
    const std::optional<CreateProjectFromDeviceRequest>& deviceCreationRequest() const {
        return deviceCreationRequest_;
    }
    const std::optional<CreateProjectFromSceneResourceRequest>& compositionCreationRequest() const {
        return compositionCreationRequest_;
    }
    const std::optional<CreateProjectFromTemplateRequest>& templateCreationRequest() const {
        return templateCreationRequest_;
    }

    DashboardSidebar& sidebar() const { return *sidebar_; }
    DashboardPageView& page() const { return *page_; }
    QLineEdit* searchField() const;
    DashboardFloatingSearch* floatingSearch() const { return search_; }
    DashboardNotificationButton* notificationButton() const { return bell_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* newProjectButton() const { return newProjectButton_; }
    DashboardProjectCreationOverlay* creationOverlay() const;
    QMessageBox* deletionAlert() const;
    QMessageBox* installationFailureAlert() const;

    void selectDestination(DashboardDestination destination);
    void setSearchQuery(const QString& query);
    // The gate every project action passes.
    void requestAuthenticatedProjectAction(PendingDashboardProjectAction action);
    // The callbacks of the pages' cards.
    void selectDevice(const catalog::DeviceResourceSummary& device);
    void selectComposition(const catalog::DeviceSceneResourceSummary& composition);
    void selectTemplate(const DashboardTemplateSummary& summary);
    // The naming sheet's create, by selection; a repeated create with identical input reuses the
    // last request, request identifier included.
    void createDevice(const catalog::DeviceResourceSummary& device, const QString& name);
    void createComposition(const catalog::DeviceSceneResourceSummary& composition,
                           const QString& name);
    void createTemplate(const DashboardTemplateSummary& summary, const QString& name);
    // Whether the application is opening a workspace window: the dashboard is busy meanwhile.
    void setOpeningProject(bool opening);
    bool isOpeningProject() const { return isOpeningProject_; }
    // Closes every naming sheet and forgets their requests.
    void clearProjectCreationPresentation();
    // The sheets' cancel: ignored while a project is being created or opened.
    void cancelProjectCreation();
    // A request from the menus or a notification ("mirel.dashboard.request-new-project",
    // "…request-open-project", "…open-settings", "…focus-search", "…dismiss-search").
    void handleDashboardRequest(const QString& name, const QString& object);

Q_SIGNALS:
    // The full-page route over the destinations (the support page) must close: a project action
    // runs, a destination is chosen, or nobody is signed in any more.
    void pageRouteDismissed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void performAuthenticatedProjectAction(const PendingDashboardProjectAction& action);
    void completeAuthenticatedProjectAction();
    void accountPresentationChanged();
    void authenticatePendingCreationSelectionIfNeeded();
    void prepareResourceSelection(PendingDashboardProjectAction action, const std::string& code,
                                  scene::ResourceAccessKind kind,
                                  scene::ResourceAccessOperation operation);
    void presentInstallationFailure(const scene::ProjectOperationFailure& failure);
    void updateCreationOverlay();
    void presentDeletionIfNeeded();
    void projectActionStateChanged();
    bool isCreatingOrOpening() const;
    // The sidebar and the pages are shown but take no input while a project is being created or
    // opened, or a creation sheet is pending.
    void updateBusy();
    void openSettings(const std::string& tab);
    void updateHeader();
    void openNotificationCenter();
    void retranslate();
    // Imports the package the chooser gave once no other project action or opening runs: one
    // that began while the modal chooser was open (a second launch passing a path) holds it back
    // rather than dropping it.
    void importChosenPackageWhenFree();

    Environment environment_;
    DashboardDestination selection_ = DashboardDestination::home;
    QString searchQuery_;
    std::optional<PendingDashboardProjectAction> pendingAction_;
    std::optional<CreateProjectFromDeviceRequest> deviceCreationRequest_;
    std::optional<CreateProjectFromSceneResourceRequest> compositionCreationRequest_;
    std::optional<CreateProjectFromTemplateRequest> templateCreationRequest_;
    bool wasCreating_ = false;
    bool isOpeningProject_ = false;
    bool hasAppeared_ = false;
    std::optional<std::filesystem::path> chosenPackage_;
    // The project file panel shows: another import asked for meanwhile opens no second one.
    bool choosesPackage_ = false;
    QWidget* detail_ = nullptr;

    DashboardSidebar* sidebar_ = nullptr;
    DashboardPageView* page_ = nullptr;
    DashboardFloatingSearch* search_ = nullptr;
    DashboardNotificationButton* bell_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* newProjectButton_ = nullptr;
    QPointer<DashboardProjectCreationOverlay> overlay_;
    QPointer<QMessageBox> deletionAlert_;
    QPointer<QMessageBox> installationAlert_;
};

}  // namespace mirel::dashboard
