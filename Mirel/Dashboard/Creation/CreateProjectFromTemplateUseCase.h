#pragma once

#include <stop_token>
#include <string>

#include "Mirel/Dashboard/Content/DashboardTemplateSummary.h"
#include "Mirel/Scene/Project/ProjectCreationResult.h"

namespace mirel::repository {
class TemplateProjectCreating;
}

namespace mirel::scene {
class ResourceAccessInstalling;
}

namespace mirel::dashboard {

class BundledProjectTemplateDescriptorProviding;

struct CreateProjectFromTemplateRequest {
    // As listed; trimmed by the use case.
    std::string templateID;
    // As typed; trimmed by the use case.
    std::string name;
    // Made once per user action and reused on retry.
    std::string requestID;

    friend bool operator==(const CreateProjectFromTemplateRequest&,
                           const CreateProjectFromTemplateRequest&) = default;
};

struct CreateProjectFromTemplateResult {
    scene::ProjectCreationResult project;
    // The summary of the descriptor the project was made from.
    DashboardTemplateSummary templateSummary;

    friend bool operator==(const CreateProjectFromTemplateResult&,
                           const CreateProjectFromTemplateResult&) = default;
};

// Creates a library project as a copy of a template: checks the request, installs the template's
// downloadable resource on demand, checks the provider's descriptor once more and hands the
// repository the package to copy. Every failure is a ProjectOperationFailure.
class CreateProjectFromTemplateUseCase {
public:
    CreateProjectFromTemplateUseCase(BundledProjectTemplateDescriptorProviding& templateProvider,
                                     repository::TemplateProjectCreating& projectCreator,
                                     scene::ResourceAccessInstalling* resourceInstaller);

    // Blocking; call off the main thread.
    CreateProjectFromTemplateResult execute(const CreateProjectFromTemplateRequest& request,
                                            std::stop_token stop) const;

private:
    BundledProjectTemplateDescriptorProviding& templateProvider_;
    repository::TemplateProjectCreating& projectCreator_;
    scene::ResourceAccessInstalling* resourceInstaller_;
};

}  // namespace mirel::dashboard
