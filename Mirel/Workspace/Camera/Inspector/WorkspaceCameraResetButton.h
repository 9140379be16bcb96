#pragma once

#include <QPointer>
#include <QWidget>

namespace mirel::widgets {
class WorkspaceInspectorHeaderActionButton;
class WorkspaceInspectorInputGate;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceCameraModel;
class WorkspaceCameraTimelineEditing;
class WorkspaceFocusPickingState;

// The camera reset of the inspector header: ends click-to-focus picking, then resets the camera
// to the workspace default (saved through the camera model). Drawn disabled while the document
// holds animation data the editor cannot edit; looks enabled but ignores clicks while the
// timeline is busy.
class WorkspaceCameraResetButton final : public QWidget {
    Q_OBJECT
public:
    WorkspaceCameraResetButton(WorkspaceCameraModel& model,
                               WorkspaceFocusPickingState& focusPicking,
                               WorkspaceCameraTimelineEditing* timeline, QWidget* parent = nullptr);

    widgets::WorkspaceInspectorHeaderActionButton& button() const { return *button_; }
    widgets::WorkspaceInspectorInputGate& gate() const { return *gate_; }
    void reset();

private:
    void updateAvailability();

    QPointer<WorkspaceCameraModel> model_;
    QPointer<WorkspaceFocusPickingState> focusPicking_;
    WorkspaceCameraTimelineEditing* timeline_;
    widgets::WorkspaceInspectorHeaderActionButton* button_;
    widgets::WorkspaceInspectorInputGate* gate_;
};

}  // namespace mirel::workspace
