#pragma once

#include <optional>

#include "Mirel/Dashboard/Content/LoadDashboardContentUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromDeviceUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromSceneResourceUseCase.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromTemplateUseCase.h"
#include "Mirel/Scene/Library/ImportMirelProjectCopyUseCase.h"
#include "Mirel/Scene/Library/MoveProjectToTrashUseCase.h"

namespace mirel::repository {
class ProjectLibraryLayout;
}

namespace mirel::dashboard {

class DashboardDeviceCatalogModel;

// The use cases the dashboard view model runs, fixed at construction. They are value objects over
// ports the composition root owns, which must outlive the model and any work it started. A
// creation use case left out makes its creations fail with the internal failure.
struct DashboardViewModelServices {
    LoadDashboardContentUseCase loadContent;
    scene::ImportMirelProjectCopyUseCase importProjectCopy;
    scene::MoveProjectToTrashUseCase moveProjectToTrash;
    std::optional<CreateProjectFromTemplateUseCase> createFromTemplate;
    std::optional<CreateProjectFromDeviceUseCase> createFromDevice;
    std::optional<CreateProjectFromSceneResourceUseCase> createFromSceneResource;
    // The dashboard's one device catalog model (owned by the composition root), or none.
    DashboardDeviceCatalogModel* deviceCatalog = nullptr;
    // The layout of the active project library (owned by the composition root), or none. A
    // package of that library chosen by its path opens as its card opens it.
    const repository::ProjectLibraryLayout* library = nullptr;
};

}  // namespace mirel::dashboard
