/*
 * Connects the function fields of the dependencies to the render use cases. Each lambda passes its
 * request, with the stop token where the field takes one, straight to execute() on the calling
 * thread, then returns the result or lets an exception through to the caller.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderDependencies.h"

#include "Mirel/Render/Jobs/RenderOutputUseCases.h"
#include "Mirel/Render/Preview/RenderMirelPreviewUseCase.h"

namespace mirel::workspace {

// Fills in the five operations and the registration function; the delivery catalog and the preset
// resolver stay as their default construction leaves them.
WorkspaceRenderDependencies WorkspaceRenderDependencies::make(
    render::RenderOutputUseCases& useCases, render::RenderMirelPreviewUseCase& preview,
    std::function<std::string(const std::filesystem::path&)> registerDestination) {
    // The lambdas copy these pointers, so every copy of the result reaches the same use case
    // objects and owns none of them.
    render::RenderOutputUseCases* cases = &useCases;
    render::RenderMirelPreviewUseCase* previews = &preview;
    WorkspaceRenderDependencies dependencies;
    dependencies.capability = [cases](const render::CheckRenderOutputCapabilityRequest& request,
                                      std::stop_token stop) {
        return cases->capability.execute(request, stop);
    };
    dependencies.submit = [cases](const render::SubmitRenderOutputRequest& request,
                                  std::stop_token stop) {
        return cases->submit.execute(request, stop);
    };
    dependencies.status = [cases](const render::GetRenderOutputJobStatusRequest& request,
                                  std::stop_token stop) {
        return cases->status.execute(request, stop);
    };
    dependencies.cancel = [cases](const render::CancelRenderOutputJobRequest& request) {
        return cases->cancel.execute(request);
    };
    dependencies.renderPreview = [previews](const render::RenderMirelPreviewRequest& request,
                                            std::stop_token stop) {
        return previews->execute(request, stop);
    };
    dependencies.registerDestination = std::move(registerDestination);
    return dependencies;
}

}  // namespace mirel::workspace
