#include "Mirel/App/Session/WorkspaceSessionFactory.h"

#include <QPointer>

#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

WorkspaceSessionFactory::WorkspaceSessionFactory(workspace::WorkspaceSessionServices services)
    : services_(services) {}

std::unique_ptr<workspace::WorkspaceSession> WorkspaceSessionFactory::makeSession(
    const scene::OpenLibraryProjectResult& result) {
    auto session = std::make_unique<workspace::WorkspaceSession>(result, services_);
    workspace::WorkspaceCameraComposition::install(*session);
    if (conversation_) {
        conversation::WorkspaceConversationComposition::install(*session, *conversation_);
    }
    return session;
}

void WorkspaceSessionFactory::closeSession(workspace::WorkspaceSession& session,
                                           std::function<void(std::int64_t revision)> done) {
    // The session stays alive until `done` has run (the caller owns it), so the steps may hold
    // it by reference.
    workspace::WorkspaceSession* closing = &session;
    // The conversation stops and closes its runtime session first.
    if (auto* conversation = conversation::WorkspaceConversationComposition::of(session)) {
        conversation->close([this, closing, done = std::move(done)]() mutable {
            closeEditors(*closing, std::move(done));
        });
        return;
    }
    closeEditors(session, std::move(done));
}

void WorkspaceSessionFactory::setConversationServices(
    conversation::WorkspaceConversationServices services) {
    conversation_ = std::move(services);
}

void WorkspaceSessionFactory::closeEditors(workspace::WorkspaceSession& session,
                                           std::function<void(std::int64_t revision)> done) {
    workspace::WorkspaceSession* closing = &session;
    closing->flushPendingBackgroundChanges([closing, done = std::move(done)]() mutable {
        closing->releaseHistoryResources(
            [closing, done = std::move(done)] { done(closing->documentStore().revision()); });
    });
}

}  // namespace mirel::app
