/*
 * Gives each render operation its own small class with one execute method and bundles the five in
 * one struct. They all hold a reference to the coordinator, which does the work, and carry no
 * other state.
 */
#pragma once

#include <optional>
#include <stop_token>

#include "Mirel/Render/Jobs/RenderOutputJobRequests.h"
#include "Mirel/Render/Jobs/RenderOutputJobStatusV2.h"

namespace mirel::render {

// Declared only, since references need no definition; a caller that builds a
// SubmitRenderOutputRequest must include its header itself.
class RenderOutputJobCoordinator;
struct SubmitRenderOutputRequest;

// The render use cases the export panel holds, each forwarding to the one coordinator.
class CheckRenderOutputCapabilityUseCase {
public:
    explicit CheckRenderOutputCapabilityUseCase(RenderOutputJobCoordinator& coordinator)
        : coordinator_(coordinator) {}
    // A default stop token has no stop source, so a call that leaves it out is never cancelled
    // through it.
    CheckRenderOutputCapabilityResult execute(const CheckRenderOutputCapabilityRequest& request,
                                              std::stop_token stop = {}) const;

private:
    // Not owned: the coordinator has to outlive the use case. A reference member also makes the
    // class copyable but not assignable.
    RenderOutputJobCoordinator& coordinator_;
};

class SubmitRenderOutputUseCase {
public:
    explicit SubmitRenderOutputUseCase(RenderOutputJobCoordinator& coordinator)
        : coordinator_(coordinator) {}
    RenderOutputJobAcceptedV2 execute(const SubmitRenderOutputRequest& request,
                                      std::stop_token stop = {}) const;

private:
    RenderOutputJobCoordinator& coordinator_;
};

class GetRenderOutputJobStatusUseCase {
public:
    explicit GetRenderOutputJobStatusUseCase(RenderOutputJobCoordinator& coordinator)
        : coordinator_(coordinator) {}
    RenderOutputJobStatusV2 execute(const GetRenderOutputJobStatusRequest& request,
                                    std::stop_token stop = {}) const;

private:
    RenderOutputJobCoordinator& coordinator_;
};

class CancelRenderOutputJobUseCase {
public:
    explicit CancelRenderOutputJobUseCase(RenderOutputJobCoordinator& coordinator)
        : coordinator_(coordinator) {}
    CancelRenderOutputJobResult execute(const CancelRenderOutputJobRequest& request) const;

private:
    RenderOutputJobCoordinator& coordinator_;
};

class RetryRenderOutputJobUseCase {
public:
    explicit RetryRenderOutputJobUseCase(RenderOutputJobCoordinator& coordinator)
        : coordinator_(coordinator) {}
    RenderOutputJobAcceptedV2 execute(const RetryRenderOutputJobRequest& request,
                                      std::stop_token stop = {}) const;

private:
    RenderOutputJobCoordinator& coordinator_;
};

struct RenderOutputUseCases {
    // Hands one coordinator to all five, so a job sent through submit reaches the same object that
    // status, cancel and retry ask. Copies of this struct refer to that coordinator too.
    explicit RenderOutputUseCases(RenderOutputJobCoordinator& coordinator)
        : capability(coordinator),
          submit(coordinator),
          status(coordinator),
          cancel(coordinator),
          retry(coordinator) {}
    CheckRenderOutputCapabilityUseCase capability;
    SubmitRenderOutputUseCase submit;
    GetRenderOutputJobStatusUseCase status;
    CancelRenderOutputJobUseCase cancel;
    RetryRenderOutputJobUseCase retry;
};

}  // namespace mirel::render
