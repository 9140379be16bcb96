/*
 * Passes each use case call straight to the coordinator and returns its answer unchanged, adding
 * no checks, state or error handling on the way.
 */
#include "Mirel/Render/Jobs/RenderOutputUseCases.h"

#include "Mirel/Render/Jobs/RenderOutputJobCoordinator.h"

namespace mirel::render {

CheckRenderOutputCapabilityResult CheckRenderOutputCapabilityUseCase::execute(
    const CheckRenderOutputCapabilityRequest& request, std::stop_token stop) const {
    return coordinator_.capability(request, stop);
}

RenderOutputJobAcceptedV2 SubmitRenderOutputUseCase::execute(
    const SubmitRenderOutputRequest& request, std::stop_token stop) const {
    // A submission made here passes nullopt as the second argument; retries go through
    // coordinator_.retry instead.
    return coordinator_.submit(request, std::nullopt, stop);
}

RenderOutputJobStatusV2 GetRenderOutputJobStatusUseCase::execute(
    const GetRenderOutputJobStatusRequest& request, std::stop_token stop) const {
    return coordinator_.status(request, stop);
}

CancelRenderOutputJobResult CancelRenderOutputJobUseCase::execute(
    const CancelRenderOutputJobRequest& request) const {
    // No stop token is taken, so a caller can't abandon a cancel request through one.
    return coordinator_.cancel(request);
}

RenderOutputJobAcceptedV2 RetryRenderOutputJobUseCase::execute(
    const RetryRenderOutputJobRequest& request, std::stop_token stop) const {
    return coordinator_.retry(request, stop);
}

}  // namespace mirel::render
