#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "Mirel/Render/Jobs/RenderOutputJobRequests.h"
#include "Mirel/Render/Jobs/RenderOutputJobStatusV2.h"
#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Render/Output/SubmitRenderOutputRequest.h"
#include "Mirel/Render/Preview/RenderMirelPreviewRequest.h"

namespace mirel::render {
struct RenderOutputUseCases;
class RenderMirelPreviewUseCase;
}  // namespace mirel::render

namespace mirel::workspace {

// What every workspace's export model is built from, made once by the application: the render
// job operations of the one job coordinator, the delivery catalog and preset resolver, the
// preview-still renderer and the registration of a destination the user chose.
//
// The job, preview and registration functions block (file locks, reads, a render) and are
// called on worker threads only; each may throw (usually ProjectOperationFailure). A stop token
// that fires ends a call early with a cancellation where the call supports it.
struct WorkspaceRenderDependencies {
    std::function<render::CheckRenderOutputCapabilityResult(
        const render::CheckRenderOutputCapabilityRequest&, std::stop_token)>
        capability;
    std::function<render::RenderOutputJobAcceptedV2(const render::SubmitRenderOutputRequest&,
                                                    std::stop_token)>
        submit;
    std::function<render::RenderOutputJobStatusV2(const render::GetRenderOutputJobStatusRequest&,
                                                  std::stop_token)>
        status;
    std::function<render::CancelRenderOutputJobResult(const render::CancelRenderOutputJobRequest&)>
        cancel;
    render::ListRenderDeliveryTargetsUseCase deliveryCatalog;
    render::ResolveRenderDeliveryPresetUseCase resolveDeliveryPreset;
    std::function<render::RenderMirelPreviewResult(const render::RenderMirelPreviewRequest&,
                                                   std::stop_token)>
        renderPreview;
    // Records the chosen file or folder in the authorised output registry; returns its reference.
    std::function<std::string(const std::filesystem::path&)> registerDestination;

    // The operations of the application's render use cases and preview use case (both must
    // outlive every model built from the result).
    static WorkspaceRenderDependencies make(
        render::RenderOutputUseCases& useCases, render::RenderMirelPreviewUseCase& preview,
        std::function<std::string(const std::filesystem::path&)> registerDestination);
};

}  // namespace mirel::workspace
