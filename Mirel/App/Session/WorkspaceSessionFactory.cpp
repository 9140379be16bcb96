#include "Mirel/App/Session/WorkspaceSessionFactory.h"

#include <QPointer>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

WorkspaceSessionFactory::WorkspaceSessionFactory(
    workspace::WorkspaceSessionServices services,
    std::optional<workspace::WorkspaceDeviceServices> devices)
    : services_(services), devices_(devices) {}

std::unique_ptr<workspace::WorkspaceSession> WorkspaceSessionFactory::makeSession(
    const scene::OpenLibraryProjectResult& result) {
    auto session = std::make_unique<workspace::WorkspaceSession>(result, services_);
    workspace::WorkspaceCameraComposition::install(*session);
    timeline::WorkspaceTimelineComposition::install(*session);
    // The background and environment editors read the shipped wallpapers and environment presets.
    workspace::WorkspaceBackgroundComposition::install(
        *session, {catalog::BundledCatalogLocation::resourcesRoot(), {}});
    workspace::WorkspaceAudioComposition::install(*session);
    if (devices_)
        workspace::WorkspaceDeviceComposition::install(*session, *devices_);
    return session;
}

void WorkspaceSessionFactory::closeSession(workspace::WorkspaceSession& session,
                                           std::function<void(std::int64_t revision)> done) {
    // The session stays alive until `done` has run (the caller owns it), so the steps may hold
    // it by reference.
    workspace::WorkspaceSession* closing = &session;
    closing->flushPendingBackgroundChanges([closing, done = std::move(done)]() mutable {
        closing->releaseHistoryResources(
            [closing, done = std::move(done)] { done(closing->documentStore().revision()); });
    });
}

}  // namespace mirel::app
