#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"

#include "Mirel/App/Session/WorkspaceSessionProviding.h"
#include "Mirel/App/Session/WorkspaceUnsavedChanges.h"

#include "Mirel/Workspace/Audio/WorkspaceAudioComposition.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceServices.h"
#include "Mirel/Workspace/Session/WorkspaceSessionServices.h"

namespace mirel::workspace {
struct WorkspaceRenderDependencies;
class SystemNotificationScheduling;
}  // namespace mirel::workspace

namespace mirel::app {

// The application's workspace sessions: built over the shared services of the composition root
// (with their export when render dependencies are given), closed by cancelling a running export
// (waiting a bounded time), flushing every pending edit and then releasing the history resources.
class WorkspaceSessionFactory final : public WorkspaceSessionProviding {
public:
    // Without device services the sessions have no device editing, without render dependencies
    // no export (tests of other parts).
    explicit WorkspaceSessionFactory(
        workspace::WorkspaceSessionServices services,
        std::optional<workspace::WorkspaceDeviceServices> devices = std::nullopt,
        const workspace::WorkspaceRenderDependencies* renderDependencies = nullptr);

    std::unique_ptr<workspace::WorkspaceSession> makeSession(
        const scene::OpenLibraryProjectResult& result) override;
    void closeSession(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done) override;

    // Every later session's export posts its desktop notifications here (none: no notifications).
    void setExportNotifications(workspace::SystemNotificationScheduling* notifications) {
        exportNotifications_ = notifications;
    }
    // Told, with the project's name, when a session closes with a change the flush of the close
    // could not save either, which is lost: label text a full disk still refuses, or an edit
    // still waiting for a write from outside that was not adopted within the close's wait.
    using UnsavedAtClose =
        std::function<void(const std::string& projectName, WorkspaceUnsavedChange change)>;
    void setUnsavedAtClose(UnsavedAtClose tell) { unsavedAtClose_ = std::move(tell); }
    // How long a close waits, in all, for writes from outside that edits wait for (5 s).
    void setOutsideWriteWait(std::chrono::milliseconds wait) { outsideWriteWait_ = wait; }
    // Every later session gets the agent conversation over these services.
    void setConversationServices(conversation::WorkspaceConversationServices services);
    // Every later session's audio panel offers the music of these sources (not owned; they
    // must outlive the sessions).
    void setAudioSources(workspace::WorkspaceAudioSources sources) { audioSources_ = sources; }

private:
    void closeEditors(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done);
    // Flushes the session's pending edits; while an edit waits for a write from outside, waits
    // for the store to take a newer document (its adoption saves the edit) and flushes again,
    // until `deadline`.
    static void flushAwaitingOutsideWrites(workspace::WorkspaceSession& session,
                                           std::chrono::steady_clock::time_point deadline,
                                           std::function<void()> done);

    workspace::WorkspaceSessionServices services_;
    std::optional<workspace::WorkspaceDeviceServices> devices_;
    const workspace::WorkspaceRenderDependencies* renderDependencies_ = nullptr;
    std::optional<conversation::WorkspaceConversationServices> conversation_;
    workspace::SystemNotificationScheduling* exportNotifications_ = nullptr;
    workspace::WorkspaceAudioSources audioSources_;
    UnsavedAtClose unsavedAtClose_;
    std::chrono::milliseconds outsideWriteWait_{5000};
};

}  // namespace mirel::app
