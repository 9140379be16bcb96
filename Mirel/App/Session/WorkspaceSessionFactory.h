#pragma once

#include "Mirel/App/Session/WorkspaceSessionProviding.h"
#include <optional>

#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceServices.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"

namespace mirel::app {

// The application's workspace sessions: built over the shared services of the composition root,
// closed by flushing every pending edit and then releasing the history resources.
class WorkspaceSessionFactory final : public WorkspaceSessionProviding {
public:
    // Without device services the sessions have no device editing (tests of other parts).
    explicit WorkspaceSessionFactory(
        workspace::WorkspaceSessionServices services,
        std::optional<workspace::WorkspaceDeviceServices> devices = std::nullopt);

    std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) override;
    void closeSession(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done) override;

private:
    workspace::WorkspaceSessionServices services_;
    std::optional<workspace::WorkspaceDeviceServices> devices_;
};

}  // namespace mirel::app
