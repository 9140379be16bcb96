#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Workspace/Camera/Inspector/CameraFocusBlurSection.h"

namespace mirel::widgets {
class WorkspaceInspectorChildGroup;
class WorkspaceInspectorInputGate;
class WorkspaceInspectorSliderValueField;
}  // namespace mirel::widgets

namespace mirel::workspace {

class CameraHDRSection;

// The lens effects of the camera inspector: blurs (focus blur, motion blur with its intensity
// while on), general image adjustments (contrast, saturation, perspective, vignette), high
// dynamic range and colour fringe. Sliders edit in inspector edit sessions (one commit per
// drag); the motion blur switch previews and commits at once. The perspective slider changes the
// field of view and rescales the camera distance so that the framing stays. While endpoint
// editing is off every block but focus blur (which decides for itself) is disabled; the hint, when
// given, is their hover help.
class CameraLensEffectsSection final : public QWidget {
    Q_OBJECT
public:
    CameraLensEffectsSection(WorkspaceCameraModel& model, WorkspaceFocusPickingState& focusPicking,
                             CameraFocusBlurSection::SurfaceProvider surface,
                             QWidget* parent = nullptr);

    void setEndpointEditing(bool enabled, std::optional<std::string> hintKey);

    CameraFocusBlurSection& focusBlurSection() const { return *focusBlur_; }
    CameraHDRSection& hdrSection() const { return *hdr_; }
    CameraSwitchRow& motionBlurRow() const { return *motionBlur_; }
    bool showsMotionBlurIntensity() const;
    // The slider rows by label key ("workspace.camera.contrast"), or null.
    widgets::WorkspaceInspectorSliderValueField* field(const std::string& labelKey) const;
    // The gated blocks: motion blur, general, HDR, colour fringe.
    const std::vector<widgets::WorkspaceInspectorInputGate*>& gates() const { return gates_; }

private:
    void refresh();

    QPointer<WorkspaceCameraModel> model_;
    CameraFocusBlurSection* focusBlur_ = nullptr;
    CameraSwitchRow* motionBlur_ = nullptr;
    widgets::WorkspaceInspectorChildGroup* motionBlurDetails_ = nullptr;
    CameraHDRSection* hdr_ = nullptr;
    std::vector<std::pair<std::string, widgets::WorkspaceInspectorSliderValueField*>> fields_;
    std::vector<widgets::WorkspaceInspectorInputGate*> gates_;
};

}  // namespace mirel::workspace
