#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Mirel/Workspace/Articulation/WorkspaceArticulationEditingPorts.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceServices.h"
#include "Mirel/Workspace/Views/WorkspaceDeviceCommanding.h"
#include "Mirel/Workspace/Views/WorkspaceWeakTarget.h"

namespace mirel::workspace {

class WorkspaceArticulationTimelineReading;
class WorkspaceDeviceAppearanceModel;
class WorkspaceDeviceModel;
class WorkspaceSession;
class WorkspaceView;

// The loading state of one instance's 3D model on the canvas, as the device inspector shows it.
struct WorkspaceDeviceRenderStateView {
    enum class Phase { loading, failed };
    Phase phase = Phase::loading;
    std::optional<std::string> messageKey;
    friend bool operator==(const WorkspaceDeviceRenderStateView&,
                           const WorkspaceDeviceRenderStateView&) = default;
};

// The canvas's loading states of the instances' models, for the device list.
class WorkspaceDeviceRenderStatusReading {
public:
    virtual ~WorkspaceDeviceRenderStatusReading() = default;
    // Absent while the instance's model is neither loading nor failed.
    virtual std::optional<WorkspaceDeviceRenderStateView> state(
        const std::string& instanceID) const = 0;
    // Calls `onChange` on the main thread whenever a state may have changed, while `context`
    // lives.
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

// What the device inspector needs of the workspace's timeline: pausing before an edit of what the
// playhead shows, and whether a timeline edit is pending (the section then ignores pointer
// input). Articulation editing reads the rest of it.
class WorkspaceDeviceTimelineControlling : public WorkspaceArticulationTimelineReading {
public:
    virtual void pause() = 0;
    virtual void observe(const QObject* context, std::function<void()> onChange) = 0;
};

// The device editing of one open workspace: the device model (the session's `device` editor) and
// the device appearance model (its `deviceAppearance` editor), both committing through the
// session's coordinator in its commit turn, with the use cases built over the application's
// device services. Once a window shows the workspace, `attach` puts the device inspector section
// on the inspector's device page and gives the window's commands the devices. The canvas and the
// timeline plug in later through `setRenderStatus` and `setTimeline`.
//
// Owned by the session (a child QObject). Main thread only.
class WorkspaceDeviceComposition final : public QObject, public WorkspaceDeviceCommanding {
    Q_OBJECT
public:
    // Builds and registers the device editing of `session`; the session owns the result. Throws
    // the appearance projection's failure when the opened document's appearance cannot be read.
    static WorkspaceDeviceComposition& install(WorkspaceSession& session,
                                               const WorkspaceDeviceServices& services);
    static WorkspaceDeviceComposition* of(WorkspaceSession& session);
    ~WorkspaceDeviceComposition() override;

    WorkspaceDeviceModel& model() const { return *model_; }
    WorkspaceDeviceAppearanceModel& appearance() const { return *appearance_; }
    WorkspaceSession& session() const { return session_; }

    void setRenderStatus(WorkspaceDeviceRenderStatusReading* status, QObject* owner);
    WorkspaceDeviceRenderStatusReading* renderStatus() const { return renderStatus_.get(); }
    void setTimeline(WorkspaceDeviceTimelineControlling* timeline, QObject* owner);
    WorkspaceDeviceTimelineControlling* timeline() const { return timeline_.get(); }

    // Registers the device inspector section of `view` and the window's device commands.
    void attach(WorkspaceView& view);

    // WorkspaceDeviceCommanding.
    bool isMutating() const override;
    bool canDuplicate() const override;
    int deviceCount() const override;
    bool hasValidSelection() const override;
    void duplicateSelected() override;
    void removeSelected() override;
    void resetLayout() override;
    void observe(const QObject* context, std::function<void()> onChange) override;

Q_SIGNALS:
    void renderStatusChanged();
    void timelineChanged();

private:
    WorkspaceDeviceComposition(WorkspaceSession& session, const WorkspaceDeviceServices& services);

    WorkspaceSession& session_;
    // The workspace's own catalog provider (when the services make one); it outlives the models.
    std::unique_ptr<catalog::ServerResourceCatalogProvider> catalogProvider_;
    WorkspaceDeviceServices services_;
    std::unique_ptr<WorkspaceDeviceModel> model_;
    std::unique_ptr<WorkspaceDeviceAppearanceModel> appearance_;
    WorkspaceWeakTarget<WorkspaceDeviceRenderStatusReading> renderStatus_;
    WorkspaceWeakTarget<WorkspaceDeviceTimelineControlling> timeline_;
};

}  // namespace mirel::workspace
