#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"

#include "Mirel/App/Session/WorkspaceSessionProviding.h"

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
    // Told, with the project's name, when a session closes while its labels still show text a
    // full disk refused: the flush of the close could not save it either, and it is lost.
    void setUnsavedAtClose(std::function<void(const std::string& projectName)> tell) {
        unsavedAtClose_ = std::move(tell);
    }
    // Every later session gets the agent conversation over these services.
    void setConversationServices(conversation::WorkspaceConversationServices services);
    // Every later session's audio panel offers the music of these sources (not owned; they
    // must outlive the sessions).
    void setAudioSources(workspace::WorkspaceAudioSources sources) { audioSources_ = sources; }

private:
    void closeEditors(workspace::WorkspaceSession& session,
                      std::function<void(std::int64_t revision)> done);

    workspace::WorkspaceSessionServices services_;
    std::optional<workspace::WorkspaceDeviceServices> devices_;
    const workspace::WorkspaceRenderDependencies* renderDependencies_ = nullptr;
    std::optional<conversation::WorkspaceConversationServices> conversation_;
    workspace::SystemNotificationScheduling* exportNotifications_ = nullptr;
    workspace::WorkspaceAudioSources audioSources_;
    std::function<void(const std::string& projectName)> unsavedAtClose_;
};

}  // namespace mirel::app
