#pragma once

#include "Mirel/Dashboard/Content/LoadDashboardContentUseCase.h"
#include "Mirel/Scene/Library/ImportMirelProjectCopyUseCase.h"
#include "Mirel/Scene/Library/MoveProjectToTrashUseCase.h"

namespace mirel::dashboard {

// The use cases the dashboard view model runs, fixed at construction. They are value objects over
// ports the composition root owns, which must outlive the model and any work it started.
struct DashboardViewModelServices {
    LoadDashboardContentUseCase loadContent;
    scene::ImportMirelProjectCopyUseCase importProjectCopy;
    scene::MoveProjectToTrashUseCase moveProjectToTrash;
};

}  // namespace mirel::dashboard
