#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"

class QLabel;

namespace mirel::widgets {
class WorkspaceInspectorInputGate;
class WorkspaceInspectorSlider;
class WorkspaceInspectorValueField;
}  // namespace mirel::widgets

namespace mirel::workspace {

class CameraSwitchRow;
class WorkspaceCameraEasingPresetDescription;
class WorkspaceCameraEasingPresetPicker;
class WorkspaceCameraTimelineEditing;

// The timing of the camera clip selected on the timeline: its easing (30 presets), whether it is
// a jump cut, and its duration. Every change names the clip it was made on and goes to the
// timeline, which queues one timing change for that clip, behind a change still being saved. The
// jump cut switched or the easing picked under the typing commits the typed duration first. While
// the duration slider is dragged only the slider moves; the release queues the new duration, and
// the slider keeps showing it until that change has been saved (or the focused clip changes), so it
// does not jump back meanwhile. Each drag of the slider and each typing in the seconds box is one
// timing edit of the timeline from its first move or key: saved from the clip as the person saw it
// then; ended without a value (Escape), nothing is saved. Without a selected clip it shows a short
// note. Disabled while the document holds animation data it cannot edit; ignores the pointer while
// timeline edits are pending.
class WorkspaceCameraAnimationAdjustmentControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceCameraAnimationAdjustmentControls(WorkspaceCameraTimelineEditing* timeline,
                                                        QWidget* parent = nullptr);
    // A timing edit still open (the controls closed under the person's typing) ends unsaved: no
    // interaction is left to hold the history back.
    ~WorkspaceCameraAnimationAdjustmentControls() override;

    // Shown duration of `clip`: the preview while it belongs to that clip, else its own.
    double displayedDuration(const scene::SceneCameraAnimationClip& clip) const;
    const std::optional<double>& durationPreview() const { return durationPreview_; }
    // The slider's write, editing flag and reset, as the slider reports them.
    void durationWritten(double value);
    void durationEditingChanged(bool editing);
    void resetDuration();
    // The reset target of a range: one second, clamped into it.
    static double resetTarget(std::pair<double, double> range);

    bool showsNoSelection() const;
    WorkspaceCameraEasingPresetPicker& picker() const { return *picker_; }
    WorkspaceCameraEasingPresetDescription& description() const { return *description_; }
    CameraSwitchRow& jumpCutRow() const { return *jumpCut_; }
    widgets::WorkspaceInspectorSlider& durationSlider() const { return *duration_; }
    // The seconds beside the slider, shown and typed.
    widgets::WorkspaceInspectorValueField& durationField() const { return *durationField_; }
    widgets::WorkspaceInspectorInputGate& gate() const { return *gate_; }

private:
    void refresh();
    void clearPreview();
    // Ends the duration's timing edit with nothing saved; the project's duration shows again.
    void endDurationEditUnsaved();
    // Ends the open timing edit with its written value committed onto the clip it began on
    // (nothing written: ended with nothing saved).
    void commitOpenTimingEdit();
    // The easing picked or the jump cut switched on the clip shown.
    void changeTiming(std::optional<scene::SceneCameraAnimationEasingPreset> easing,
                      std::optional<bool> jumpCut);
    static bool jumpCutValue(const scene::SceneCameraAnimationClip& clip);

    WorkspaceCameraTimelineEditing* timeline_;
    std::optional<double> durationPreview_;
    std::optional<std::string> durationEditClipID_;
    // The clip of the timing edit these controls opened on the timeline that has not ended yet.
    std::optional<std::string> timingEditClipID_;
    // The last duration written in that edit, kept for its commit even when another clip is
    // selected before it.
    std::optional<double> timingEditValue_;
    // The durations that clip allowed when the edit began.
    std::pair<double, double> timingEditRange_{0, 0};
    std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
    std::optional<std::string> lastFocusedClipID_;
    bool lastPending_ = false;
    QLabel* noSelection_ = nullptr;
    widgets::WorkspaceInspectorInputGate* gate_ = nullptr;
    WorkspaceCameraEasingPresetPicker* picker_ = nullptr;
    WorkspaceCameraEasingPresetDescription* description_ = nullptr;
    CameraSwitchRow* jumpCut_ = nullptr;
    widgets::WorkspaceInspectorSlider* duration_ = nullptr;
    widgets::WorkspaceInspectorValueField* durationField_ = nullptr;
};

}  // namespace mirel::workspace
