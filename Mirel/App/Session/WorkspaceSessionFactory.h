#pragma once

#include "Mirel/App/Session/WorkspaceSessionProviding.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"

namespace mirel::workspace {
struct WorkspaceRenderDependencies;
}

namespace mirel::app {

// The application's workspace sessions: built over the shared services of the composition root
// (with their export when render dependencies are given), closed by cancelling a running export
// (waiting a bounded time), flushing every pending edit and then releasing the history resources.
class WorkspaceSessionFactory final : public WorkspaceSessionProviding {
public:
    explicit WorkspaceSessionFactory(
        workspace::WorkspaceSessionServices services,
        const workspace::WorkspaceRenderDependencies* renderDependencies = nullptr);

    std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) override;
    void closeSession(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done) override;

private:
    workspace::WorkspaceSessionServices services_;
    const workspace::WorkspaceRenderDependencies* renderDependencies_ = nullptr;
};

}  // namespace mirel::app
