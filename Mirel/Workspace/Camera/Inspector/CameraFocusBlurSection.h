#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraFocusTarget.h"

class QLabel;

namespace mirel::widgets {
class WorkspaceInspectorChildGroup;
class WorkspaceInspectorInputGate;
class WorkspaceInspectorSliderValueField;
}  // namespace mirel::widgets

namespace mirel::workspace {

class CameraFocusTargetButton;
class CameraInteractionSurface;
class CameraSwitchRow;
class WorkspaceCameraModel;
class WorkspaceFocusPickingState;

// The focus blur (depth of field) block of the camera inspector: the switch that turns focus blur
// on and off and, only while it is on, a one-time help panel, the centre and custom focus
// targets, the aperture f-number (0.001 … 5.6 on a logarithmic slider) and a hint about the
// canvas shortcut. The switch resets the focus-blur record (centre, f/5.6) and the picking
// control. The custom target starts click-to-focus picking on the canvas; the centre target
// focuses on what lies in the middle of the canvas (when something does) and ends picking.
// While endpoint editing is off, the targets and the f-number are disabled and show the hint.
class CameraFocusBlurSection final : public QWidget {
    Q_OBJECT
public:
    using SurfaceProvider = std::function<CameraInteractionSurface*()>;

    CameraFocusBlurSection(WorkspaceCameraModel& model, WorkspaceFocusPickingState& focusPicking,
                           SurfaceProvider surface, QWidget* parent = nullptr);

    void setEndpointEditing(bool enabled, std::optional<std::string> hintKey);
    bool isEndpointEditingEnabled() const { return isEndpointEditingEnabled_; }

    // The target action of either button (nothing while endpoint editing is off).
    void chooseTarget(scene::SceneCameraFocusTarget target);
    // The switch's write: resets the picking control, then switches focus blur.
    void setFocusBlurEnabled(bool enabled);

    CameraSwitchRow& enabledRow() const { return *enabled_; }
    CameraFocusTargetButton& centerButton() const { return *center_; }
    CameraFocusTargetButton& customButton() const { return *custom_; }
    widgets::WorkspaceInspectorSliderValueField& focusField() const { return *focus_; }
    widgets::WorkspaceInspectorInputGate& controlsGate() const { return *gate_; }
    bool showsDetails() const;
    bool showsHelpPanel() const;
    QWidget& helpPanel() const { return *helpPanel_; }

private:
    void refresh();

    QPointer<WorkspaceCameraModel> model_;
    QPointer<WorkspaceFocusPickingState> focusPicking_;
    SurfaceProvider surface_;
    bool isEndpointEditingEnabled_ = true;
    CameraSwitchRow* enabled_ = nullptr;
    widgets::WorkspaceInspectorChildGroup* details_ = nullptr;
    QWidget* helpPanel_ = nullptr;
    CameraFocusTargetButton* center_ = nullptr;
    CameraFocusTargetButton* custom_ = nullptr;
    widgets::WorkspaceInspectorSliderValueField* focus_ = nullptr;
    widgets::WorkspaceInspectorInputGate* gate_ = nullptr;
};

}  // namespace mirel::workspace
