#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace mirel::scene {
struct OpenLibraryProjectResult;
}
namespace mirel::workspace {
class WorkspaceSession;
}

namespace mirel::app {

// Builds the workspace session of an opened project and closes it again. The application's
// implementation is WorkspaceSessionFactory over the shared services.
class WorkspaceSessionProviding {
public:
    virtual ~WorkspaceSessionProviding() = default;

    // Main thread, synchronous. Throws (usually ProjectOperationFailure) when the session's
    // object graph cannot be built.
    virtual std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) = 0;

    // Main thread. Ends the session's work: commits its pending edits, then releases its history
    // resources; `done` gets the revision of the document the session closed with. Never fails.
    // The session stays alive until `done` has run.
    virtual void closeSession(workspace::WorkspaceSession& session,
                              std::function<void(std::int64_t revision)> done) = 0;
};

}  // namespace mirel::app
