#pragma once

#include <optional>

#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"

#include "Mirel/App/Session/WorkspaceSessionProviding.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"

namespace mirel::app {

// The application's workspace sessions: built over the shared services of the composition root,
// closed by flushing every pending edit and then releasing the history resources.
class WorkspaceSessionFactory final : public WorkspaceSessionProviding {
public:
    explicit WorkspaceSessionFactory(workspace::WorkspaceSessionServices services);

    std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) override;
    void closeSession(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done) override;

    // Every later session gets the agent conversation over these services.
    void setConversationServices(conversation::WorkspaceConversationServices services);

private:
    void closeEditors(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done);

    workspace::WorkspaceSessionServices services_;
    std::optional<conversation::WorkspaceConversationServices> conversation_;
};

}  // namespace mirel::app
