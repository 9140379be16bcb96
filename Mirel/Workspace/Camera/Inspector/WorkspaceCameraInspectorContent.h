#pragma once

#include <QPointer>
#include <QWidget>

#include "Mirel/Workspace/Camera/Inspector/CameraFocusBlurSection.h"
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorContentParts.h"

class QLabel;
class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorDisclosureGroup;
class WorkspaceInspectorInputGate;
}  // namespace mirel::widgets

namespace mirel::workspace {

class CameraEulerFieldRow;
class CameraLensEffectsSection;
class CameraRotationControl;
class CameraVectorFieldRow;
class WorkspaceCameraAnimationAdjustmentControls;
class WorkspaceCameraTimelineEditing;

// What the inspector shows for the camera: a notice while the document holds animation data the
// editor cannot edit, the transform controls (position shown and edited at ten times the stored
// value, orbit rotation in degrees, the rotation pad), the animation adjustment of the selected
// camera clip and the lens effects, the last two in disclosure groups that start expanded. The
// timeline's camera edit availability gates the transform controls and the lens effects: drawn
// disabled for unsupported animation data, taking no pointer input unless edits are available,
// with the reason as hover help. Without a timeline, edits count as available.
//
// Built `inParts`, the constructor builds the notice and the transform controls, and the
// animation adjustment and the lens effects follow one per `buildNextContentPart`; until then
// their accessors must not be used.
class WorkspaceCameraInspectorContent final : public QWidget,
                                              public WorkspaceInspectorContentParts {
    Q_OBJECT
public:
    enum class Build { atOnce, inParts };

    WorkspaceCameraInspectorContent(WorkspaceCameraModel& model,
                                    WorkspaceFocusPickingState& focusPicking,
                                    WorkspaceCameraTimelineEditing* timeline,
                                    CameraFocusBlurSection::SurfaceProvider surface,
                                    QWidget* parent = nullptr, Build build = Build::atOnce);

    std::size_t contentPartsLeft() const override;
    void buildNextContentPart() override;

    bool showsUnsupportedNotice() const;
    CameraVectorFieldRow& positionRow() const { return *position_; }
    CameraEulerFieldRow& rotationRow() const { return *rotation_; }
    CameraRotationControl& rotationControl() const { return *rotationPad_; }
    widgets::WorkspaceInspectorInputGate& transformGate() const { return *transformGate_; }
    widgets::WorkspaceInspectorInputGate& lensEffectsGate() const { return *lensGate_; }
    CameraLensEffectsSection& lensEffects() const { return *lensEffects_; }
    WorkspaceCameraAnimationAdjustmentControls& animationAdjustment() const { return *animation_; }
    widgets::WorkspaceInspectorDisclosureGroup& animationGroup() const { return *animationGroup_; }
    widgets::WorkspaceInspectorDisclosureGroup& lensEffectsGroup() const { return *lensGroup_; }

    // The position row shows ten times the stored camera position.
    static constexpr double kPositionScale = 10;
    static constexpr double kPositionLimit = 100000;

private:
    void buildAnimationAdjustment();
    void buildLensEffects();
    void refresh();
    void updateAvailability();

    QPointer<WorkspaceCameraModel> model_;
    WorkspaceFocusPickingState& focusPicking_;
    WorkspaceCameraTimelineEditing* timeline_;
    CameraFocusBlurSection::SurfaceProvider surface_;
    QVBoxLayout* column_ = nullptr;
    std::size_t partsBuilt_ = 0;
    QWidget* notice_ = nullptr;
    CameraVectorFieldRow* position_ = nullptr;
    CameraEulerFieldRow* rotation_ = nullptr;
    CameraRotationControl* rotationPad_ = nullptr;
    widgets::WorkspaceInspectorInputGate* transformGate_ = nullptr;
    widgets::WorkspaceInspectorInputGate* lensGate_ = nullptr;
    CameraLensEffectsSection* lensEffects_ = nullptr;
    WorkspaceCameraAnimationAdjustmentControls* animation_ = nullptr;
    widgets::WorkspaceInspectorDisclosureGroup* animationGroup_ = nullptr;
    widgets::WorkspaceInspectorDisclosureGroup* lensGroup_ = nullptr;
};

}  // namespace mirel::workspace
