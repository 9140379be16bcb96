#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Mirel/App/Launch/ShippedResourceAccessCatalog.h"
#include "Mirel/App/Session/AppSessionModel.h"
#include "Mirel/App/Session/OpenProjectRegistry.h"
#include "Mirel/App/Session/WorkspaceSessionFactory.h"
#include "Mirel/App/Windows/DashboardAccountGate.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Catalog/Devices/UseCases/DescribeDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceResourcesUseCase.h"
#include "Mirel/Catalog/Devices/UseCases/ListDeviceSceneResourcesUseCase.h"
#include "Mirel/Dashboard/Content/ServerResourceTemplateCatalog.h"
#include "Mirel/Dashboard/DashboardViewModel.h"
#include "Mirel/Dashboard/Devices/DashboardDeviceCatalogModel.h"
#include "Mirel/Dashboard/Projects/FileDashboardProjectCatalog.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/LibraryProjectOpening.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::app::testing {

// Opens through the repository, recording each request, or fails with a chosen error.
class RecordingOpener final : public scene::LibraryProjectOpening {
public:
    explicit RecordingOpener(scene::LibraryProjectOpening& repository) : repository_(repository) {}

    scene::OpenLibraryProjectResult openLibraryProject(
        const scene::OpenLibraryProjectRequest& request, std::stop_token stop) override;
    std::vector<scene::OpenLibraryProjectRequest> requests() const;
    void failWith(std::exception_ptr failure);

private:
    scene::LibraryProjectOpening& repository_;
    mutable std::mutex mutex_;
    std::vector<scene::OpenLibraryProjectRequest> requests_;
    std::exception_ptr failure_;
};

// The application's session factory, with closes that can be held and construction failures.
class ControlledSessions final : public WorkspaceSessionProviding {
public:
    explicit ControlledSessions(WorkspaceSessionFactory& factory) : factory_(factory) {}

    std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) override;
    void closeSession(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done) override;

    // Holds every close until `releaseCloses`.
    bool holdsCloses = false;
    void releaseCloses();
    // Thrown by the next construction.
    std::exception_ptr constructionFailure;
    int made = 0;
    int closed = 0;

private:
    WorkspaceSessionFactory& factory_;
    std::vector<std::pair<workspace::WorkspaceSession*, std::function<void(std::int64_t)>>> held_;
};

// A session model over a real repository on a temporary library.
struct AppSessionTestGraph {
    AppSessionTestGraph();
    // Lets running opens end and closes every open session the way its last window would, so
    // that no work of a session is still under way when it goes.
    ~AppSessionTestGraph();

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    RecordingOpener opener{repository};
    OpenProjectRegistry registry;
    scene::RefreshOpenProjectUseCase refresh{repository};
    WorkspaceSessionFactory factory;
    ControlledSessions sessions{factory};
    scene::OpenLibraryProjectUseCase openProject{opener};
    AppSessionModel model;
};

// The sign-in state as a test sets it.
class FakeAccountGate final : public DashboardAccountGate {
public:
    bool isAuthenticated() const override { return authenticated; }
    std::optional<DashboardAccountPresentation> presentedSheet() const override { return sheet; }
    void setPresentedSheet(std::optional<DashboardAccountPresentation> presented) override;
    void setPresentationAfterLogin(DashboardAccountPresentation presentation) override {
        afterLogin = presentation;
    }
    bool sessionEndedByService() const override { return sessionEnded; }
    void acknowledgeSessionEnded() override {
        sessionEnded = false;
        Q_EMIT sessionEndedByServiceChanged();
    }
    // The service ends the signed-in session, as the account model reports it.
    void endSessionByService() {
        authenticated = false;
        sessionEnded = true;
        Q_EMIT authenticationChanged();
        Q_EMIT sessionEndedByServiceChanged();
    }

    bool authenticated = true;
    bool sessionEnded = false;
    std::optional<DashboardAccountPresentation> sheet;
    std::optional<DashboardAccountPresentation> afterLogin;
};

// The session model with the dashboard model over the same library, as the application builds
// them (the shipped resource catalog serves templates and imports).
struct AppTestGraph : AppSessionTestGraph {
    AppTestGraph();
    // Lets the dashboard's loads and project actions end first: their results come back to it.
    ~AppTestGraph();

    mirel::testing::TemporaryDirectory thumbnails;
    dashboard::FileDashboardProjectCatalog projectCatalog;
    catalog::BundledResourceCatalogLoader shippedCatalog;
    catalog::ServerResourceCatalogProvider resourceCatalog;
    dashboard::ServerResourceTemplateCatalog templateCatalog{resourceCatalog};
    ShippedResourceAccessCatalog resourceAccess{shippedCatalog};
    catalog::ListDeviceResourcesUseCase listDevices{resourceCatalog};
    catalog::DescribeDeviceResourcesUseCase describeDevices{resourceCatalog};
    catalog::ListDeviceSceneResourcesUseCase listCompositions{resourceCatalog, listDevices,
                                                              describeDevices};
    dashboard::DescribeDeviceProjectCreationUseCase describeCreation{resourceCatalog,
                                                                     resourceCatalog};
    dashboard::DashboardDeviceCatalogModel deviceCatalog{
        dashboard::DashboardDeviceCatalogModel::Services{listDevices, describeDevices,
                                                         listCompositions, describeCreation}};
    dashboard::DashboardViewModel dashboardModel;
    FakeAccountGate accountGate;
};

// A project package outside the library, as a user opens one from the file manager: a copy of a
// shipped template under its own identifier and name. Returns "<folder>/<projectID>.mirel".
std::filesystem::path writeProjectPackage(const std::filesystem::path& folder,
                                          const std::string& projectID, const std::string& name);

}  // namespace mirel::app::testing
