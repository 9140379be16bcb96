#include "Mirel/App/Session/WorkspaceSessionFactory.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "Mirel/App/Session/WorkspaceAudioTimelineBridge.h"
#include "Mirel/App/Session/WorkspaceCameraTimelineBridge.h"
#include "Mirel/App/Session/WorkspaceDeviceTimelineBridge.h"
#include "Mirel/App/Session/WorkspaceInitialAudioWaveformLink.h"
#include "Mirel/App/Session/WorkspaceUnsavedChanges.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Devices/WorkspaceDeviceComposition.h"
#include "Mirel/Workspace/Export/WorkspaceExportComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::app {

WorkspaceSessionFactory::WorkspaceSessionFactory(
    workspace::WorkspaceSessionServices services,
    std::optional<workspace::WorkspaceDeviceServices> devices,
    const workspace::WorkspaceRenderDependencies* renderDependencies)
    : services_(services), devices_(devices), renderDependencies_(renderDependencies) {}

std::unique_ptr<workspace::WorkspaceSession> WorkspaceSessionFactory::makeSession(
    const scene::OpenLibraryProjectResult& result) {
    auto session = std::make_unique<workspace::WorkspaceSession>(result, services_);
    auto& camera = workspace::WorkspaceCameraComposition::install(*session);
    auto& timeline = timeline::WorkspaceTimelineComposition::install(*session);
    // Camera edits ask the timeline what they change; the timeline presents its camera.
    WorkspaceCameraTimelineLink::connect(camera, timeline);
    // The background and environment editors read the shipped wallpapers and environment presets.
    workspace::WorkspaceBackgroundComposition::install(
        *session, {catalog::BundledCatalogLocation::resourcesRoot(), {}});
    // The audio panel lists the shipped music and the user's folder; the timeline draws its
    // waveform.
    auto& audio = workspace::WorkspaceAudioComposition::install(
        *session, {std::nullopt, std::nullopt, audioSources_});
    WorkspaceAudioTimelineLink::connect(audio, timeline);
    // The first waveform comes from the window's loading overlay, not from a second decode.
    WorkspaceInitialAudioWaveformLink::install(*session, audio);
    workspace::WorkspaceLabelsComposition::install(*session).setPositionEditing(
        &timeline::WorkspaceTimelineLabelsPositionEditor::install(*session));
    if (devices_) {
        auto& devices = workspace::WorkspaceDeviceComposition::install(*session, *devices_);
        WorkspaceDeviceTimelineLink::connect(devices, timeline,
                                             scene::SceneFileURL::path(session->projectURL()));
    }
    if (renderDependencies_ != nullptr) {
        auto& exporting = workspace::WorkspaceExportComposition::install(
            *session, *renderDependencies_, exportNotifications_);
        // A still is taken at the playhead (never the skimmer's hover time), as its panel says.
        QPointer<timeline::WorkspaceTimelineComposition> playhead(&timeline);
        exporting.setCurrentTimelineTime(
            [playhead] { return playhead ? playhead->model().authoritativeTime() : 0.0; });
    }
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
    auto flushAndRelease = [this, closing, done = std::move(done)]() mutable {
        const auto deadline = std::chrono::steady_clock::now() + outsideWriteWait_;
        flushAwaitingOutsideWrites(
            *closing, deadline, [this, closing, done = std::move(done)]() mutable {
                // The flush saved what it could; what is still not saved is said, not dropped in
                // silence.
                const std::string name = closing->summary().name;
                const auto tell = [this, &name](bool unsaved, const char* what,
                                                WorkspaceUnsavedChange change) {
                    if (!unsaved)
                        return;
                    support::log(
                        support::LogLevel::warning, "workspace",
                        "the project \"" + name + "\" closes with " + what + "; it is not saved");
                    if (unsavedAtClose_)
                        unsavedAtClose_(name, change);
                };
                tell(showsLabelTextTheDiskRefused(*closing), "label text a full disk refused",
                     WorkspaceUnsavedChange::labelTextTheDiskRefused);
                tell(showsDeviceMoveTheDiskRefused(*closing), "a device move a full disk refused",
                     WorkspaceUnsavedChange::deviceMoveTheDiskRefused);
                tell(waitsForAnOutsideWriteToSave(*closing),
                     "an edit waiting for a write from outside that was not adopted",
                     WorkspaceUnsavedChange::editWaitingForOutsideWrite);
                closing->releaseHistoryResources([closing, done = std::move(done)] {
                    done(closing->documentStore().revision());
                });
            });
    };
    // A running export is cancelled first; the wait is bounded, the job settles in the
    // coordinator.
    if (auto* exporting = workspace::WorkspaceExportComposition::of(*closing)) {
        exporting->cancelExportAndWait(std::move(flushAndRelease));
        return;
    }
    flushAndRelease();
}

void WorkspaceSessionFactory::flushAwaitingOutsideWrites(
    workspace::WorkspaceSession& session, std::chrono::steady_clock::time_point deadline,
    std::function<void()> done) {
    QPointer<workspace::WorkspaceSession> alive(&session);
    session.flushPendingBackgroundChanges([alive, deadline, done = std::move(done)]() mutable {
        if (!alive)
            return;
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The edit's save asked for the write's adoption when it met it; the external
        // synchronisation still runs until the history is released.
        if (!waitsForAnOutsideWriteToSave(*alive) || remaining.count() <= 0) {
            done();
            return;
        }
        auto resumed = std::make_shared<bool>(false);
        auto connection = std::make_shared<QMetaObject::Connection>();
        auto resume = [alive, deadline, resumed, connection,
                       done = std::make_shared<std::function<void()>>(std::move(done))] {
            if (std::exchange(*resumed, true))
                return;
            QObject::disconnect(*connection);
            if (alive)
                flushAwaitingOutsideWrites(*alive, deadline, std::move(*done));
        };
        *connection = QObject::connect(&alive->documentStore(),
                                       &workspace::WorkspaceDocumentStore::documentChanged,
                                       alive.data(), resume, Qt::QueuedConnection);
        QTimer::singleShot(remaining, alive.data(), resume);
    });
}

}  // namespace mirel::app
