#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace mirel::workspace {

// The file-type filter of a save panel: one content type, named for people, with its extension.
struct WorkspaceExportFileType {
    std::string mimeType;   // "video/mp4"
    std::string extension;  // "mp4"
    friend bool operator==(const WorkspaceExportFileType&,
                           const WorkspaceExportFileType&) = default;
};

// What the export asks the save panel for a single output file.
struct WorkspaceExportSavePanelRequest {
    std::string title;
    std::string prompt;
    std::string defaultFilename;
    WorkspaceExportFileType fileType;
};

// What it asks the folder panel for an image sequence's parent folder.
struct WorkspaceExportFolderPanelRequest {
    std::string title;
    std::string prompt;
};

// The desktop's modal save and folder panels. Each call shows its panel and later calls `done`
// once on the main thread: with the chosen location, or none when the user cancelled.
class WorkspaceExportDestinationChoosing {
public:
    virtual ~WorkspaceExportDestinationChoosing() = default;
    virtual void chooseFile(const WorkspaceExportSavePanelRequest& request,
                            std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    virtual void chooseFolder(const WorkspaceExportFolderPanelRequest& request,
                              std::function<void(std::optional<std::filesystem::path>)> done) = 0;
};

// Where a click on an export notification leads.
struct SystemNotificationDestination {
    enum class Kind { revealFile, workspaceExport };
    Kind kind = Kind::workspaceExport;
    // revealFile: the output's absolute path.
    std::filesystem::path file;
    // workspaceExport: the project, and the job when one was accepted.
    std::string projectID;
    std::optional<std::string> jobID;
    friend bool operator==(const SystemNotificationDestination&,
                           const SystemNotificationDestination&) = default;
};

// One desktop notification of an export's end.
struct ScheduleSystemNotificationRequest {
    std::string notificationID;  // "export-completed-<job>" / "export-failed-<job>"
    std::string kind;            // "export_completed" / "export_failed"
    std::string title;
    std::string body;
    SystemNotificationDestination destination;
    friend bool operator==(const ScheduleSystemNotificationRequest&,
                           const ScheduleSystemNotificationRequest&) = default;
};

// The application's notification coordinator as the export uses it: posts one notification at
// once; permission and delivery failures are the coordinator's concern. Main thread.
class SystemNotificationScheduling {
public:
    virtual ~SystemNotificationScheduling() = default;
    virtual void schedule(const ScheduleSystemNotificationRequest& request) = 0;
};

// Shows a written output in the desktop's file manager. Main thread; never blocks.
class WorkspaceExportFileRevealing {
public:
    virtual ~WorkspaceExportFileRevealing() = default;
    virtual void reveal(const std::filesystem::path& file) = 0;
};

}  // namespace mirel::workspace
