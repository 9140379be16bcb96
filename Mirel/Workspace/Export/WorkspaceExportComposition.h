#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "Mirel/Workspace/Views/WorkspaceExportPresenting.h"

namespace mirel::workspace {

class QtExportDestinationDialogs;
class SystemNotificationScheduling;
class WorkspaceExportFileRevealing;
class WorkspaceRenderModel;
class WorkspaceSession;
class WorkspaceView;
struct WorkspaceRenderDependencies;

// The export of one open workspace: its render model over the session's document, revision and
// stability (a playhead source plugs in with `setCurrentTimelineTime`), built by `install`; once a
// window shows the workspace, `attach` puts the export popover over the view, the export button
// in its toolbar, the save and folder panels over its window and the export failure among its
// alerts, and answers the window's export commands.
//
// Owned by the session (a child QObject). Main thread only.
class WorkspaceExportComposition final : public QObject, public WorkspaceExportPresenting {
    Q_OBJECT
public:
    // How long closing a window waits for a cancelled export before it goes on.
    static constexpr std::chrono::milliseconds kCloseWaitBound{3000};

    // Builds the export of `session`; the session owns the result. `notifications` may be null.
    static WorkspaceExportComposition& install(WorkspaceSession& session,
                                               const WorkspaceRenderDependencies& dependencies,
                                               SystemNotificationScheduling* notifications);
    static WorkspaceExportComposition* of(WorkspaceSession& session);
    ~WorkspaceExportComposition() override;

    WorkspaceRenderModel& model() const { return *model_; }
    void setCurrentTimelineTime(std::function<double()> currentTimelineTime);
    // Replaces the file manager used by the success page (tests).
    void setRevealer(std::shared_ptr<WorkspaceExportFileRevealing> revealer);

    void attach(WorkspaceView& view);
    // Cancels a running export and calls `done` once it has ended or the bound has passed.
    void cancelExportAndWait(std::function<void()> done);

    // WorkspaceExportPresenting
    bool isExportPresented() const override;
    bool isRendering() const override;
    bool isWorkspaceStable() const override;
    void presentExport() override;
    void dismissExport() override;
    bool requiresOverwriteConfirmation() const override;
    void confirmOverwrite() override;
    void cancelOverwrite() override;
    void observe(const QObject* context, std::function<void()> onChange) override;

private:
    WorkspaceExportComposition(WorkspaceSession& session,
                               const WorkspaceRenderDependencies& dependencies,
                               SystemNotificationScheduling* notifications);

    WorkspaceSession& session_;
    std::unique_ptr<QtExportDestinationDialogs> dialogs_;
    std::shared_ptr<WorkspaceExportFileRevealing> revealer_;
    std::unique_ptr<WorkspaceRenderModel> model_;
    bool wasRendering_ = false;
};

}  // namespace mirel::workspace
