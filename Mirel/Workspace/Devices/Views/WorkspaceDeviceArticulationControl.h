#pragma once

#include <QWidget>
#include <optional>

#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditSession.h"

class QLabel;

namespace mirel::widgets {
class WorkspaceInspectorSlider;
}

namespace mirel::workspace {

class WorkspaceDeviceModel;
class WorkspaceDeviceTimelineControlling;

// One articulation slider of the selected device (a laptop lid): a drag previews the pose on the
// canvas and its release saves the value, as the static value or as the clip endpoints nearest to
// the playhead (the session captured when the drag began); the reset saves the default. The value
// reads in degrees relative to the default pose for a hinge, in metres for a slide.
class WorkspaceDeviceArticulationControl final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceArticulationControl(WorkspaceDeviceModel& model,
                                       WorkspaceDeviceTimelineControlling* timeline,
                                       catalog::DeviceArticulationSummary definition,
                                       QWidget* parent = nullptr);

    double draft() const { return draft_; }
    const std::optional<WorkspaceDeviceArticulationEditSession>& editSession() const {
        return editSession_;
    }
    QString displayName() const;
    QString formattedValue() const;
    static QString formattedValue(const catalog::DeviceArticulationSummary& definition,
                                  double value);
    widgets::WorkspaceInspectorSlider& slider() const { return *slider_; }

    // The slider's hooks, public for tests.
    void write(double value);
    void handleEditing(bool editing);
    void reset();
    // Follows the presented value while idle.
    void refresh();

private:
    void commit(double value, const WorkspaceDeviceArticulationEditSession& session);
    void pauseTimeline();

    WorkspaceDeviceModel& model_;
    WorkspaceDeviceTimelineControlling* timeline_;
    catalog::DeviceArticulationSummary definition_;
    double draft_ = 0;
    double presentedValue_ = 0;
    std::optional<WorkspaceDeviceArticulationEditSession> editSession_;
    QLabel* name_;
    QLabel* value_;
    widgets::WorkspaceInspectorSlider* slider_;
};

}  // namespace mirel::workspace
