#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Repository/Creation/BundledProjectTemplateDescriptor.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::repository {

// What the dashboard's create-from-template use case hands the repository.
struct CreateProjectFromTemplatePersistenceRequest {
    BundledProjectTemplateDescriptor templateDescriptor;
    // Validated again by the repository.
    std::string projectName;
    std::string requestID;

    friend bool operator==(const CreateProjectFromTemplatePersistenceRequest&,
                           const CreateProjectFromTemplatePersistenceRequest&) = default;
};

// Creates a library project from a template package, receipted by the request identifier.
class TemplateProjectCreating {
public:
    virtual ~TemplateProjectCreating() = default;

    // Blocking; throws ProjectOperationFailure.
    virtual scene::ProjectCreationResult createProjectFromTemplate(
        const CreateProjectFromTemplatePersistenceRequest& request, std::stop_token stop) = 0;
};

}  // namespace mirel::repository
