#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Workspace/Export/WorkspaceExportPorts.h"
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

// What the export tests share: a workspace stand-in (document, revision, playhead, stability),
// recorded notifications and scripted save and folder panels.
namespace mirel::workspace::testing::exportPanel {

// Makes sure a widgets application runs offscreen (the test thread is the main thread).
void ensureExportTestApplication();

// The open workspace as the render model reads it: values the test changes directly.
struct FakeWorkspace {
    scene::SceneDocument document;
    double playhead = 0;
    bool stable = true;

    // A valid document of "project_export" with a canvas of `width` × `height`, `duration`
    // seconds, an sRGB colour space and an opaque colour background.
    static scene::SceneDocument makeDocument(std::int64_t width = 1920, std::int64_t height = 1080,
                                             double duration = 10,
                                             const std::string& projectID = "project_export");
    void setTransparentBackground(bool transparent);

    WorkspaceRenderModel::WorkspaceAccess access(const std::string& projectName = "Demo");
};

class RecordingNotifications final : public SystemNotificationScheduling {
public:
    void schedule(const ScheduleSystemNotificationRequest& request) override {
        requests.push_back(request);
    }
    std::vector<ScheduleSystemNotificationRequest> requests;
};

// Answers each panel with the next scripted location (none: cancelled); records the requests.
class ScriptedDestinations final : public WorkspaceExportDestinationChoosing {
public:
    void chooseFile(const WorkspaceExportSavePanelRequest& request,
                    std::function<void(std::optional<std::filesystem::path>)> done) override;
    void chooseFolder(const WorkspaceExportFolderPanelRequest& request,
                      std::function<void(std::optional<std::filesystem::path>)> done) override;

    std::vector<std::optional<std::filesystem::path>> answers;
    std::vector<WorkspaceExportSavePanelRequest> fileRequests;
    std::vector<WorkspaceExportFolderPanelRequest> folderRequests;

private:
    std::optional<std::filesystem::path> next();
};

}  // namespace mirel::workspace::testing::exportPanel

namespace mirel::workspace::testing::exportPanel {

// Job operations for the views: every output supported, a submitted job runs until the test
// scripts its end; preview stills are small PNG files written into `previewFolder`.
struct ViewJobs {
    std::filesystem::path previewFolder;
    std::optional<render::RenderOutputJobStatusV2> nextStatus;
    // Stills wholly transparent, as those of a scene with a transparent background.
    bool transparentPreview = false;
    WorkspaceRenderDependencies dependencies();
};

}  // namespace mirel::workspace::testing::exportPanel
