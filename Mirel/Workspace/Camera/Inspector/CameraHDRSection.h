#pragma once

#include <QPointer>
#include <QWidget>

namespace mirel::widgets {
class WorkspaceInspectorChildGroup;
class WorkspaceInspectorSliderValueField;
}  // namespace mirel::widgets

namespace mirel::workspace {

class CameraSwitchRow;
class WorkspaceCameraModel;

// The high-dynamic-range block of the camera's lens effects: a switch that turns HDR on and,
// only while it is on, an indented automatic-exposure switch and the exposure (0 … 3, step 0.1),
// gray level (0 … 1, reset 0.18) and white point (0 … 1, reset 1) sliders. Switches preview and
// commit at once; each slider drag is one inspector edit session saved when it ends. The
// automatic-exposure switch leaves the sliders editable. It shows what the model presents and
// keeps no state of its own.
class CameraHDRSection final : public QWidget {
    Q_OBJECT
public:
    explicit CameraHDRSection(WorkspaceCameraModel& model, QWidget* parent = nullptr);

    CameraSwitchRow& enabledRow() const { return *enabled_; }
    CameraSwitchRow& automaticExposureRow() const { return *automatic_; }
    widgets::WorkspaceInspectorSliderValueField& exposureField() const { return *exposure_; }
    widgets::WorkspaceInspectorSliderValueField& grayField() const { return *gray_; }
    widgets::WorkspaceInspectorSliderValueField& whiteField() const { return *white_; }
    // Whether the indented rows are shown (HDR on).
    bool showsDetails() const;

private:
    void refresh();

    QPointer<WorkspaceCameraModel> model_;
    CameraSwitchRow* enabled_ = nullptr;
    widgets::WorkspaceInspectorChildGroup* details_ = nullptr;
    CameraSwitchRow* automatic_ = nullptr;
    widgets::WorkspaceInspectorSliderValueField* exposure_ = nullptr;
    widgets::WorkspaceInspectorSliderValueField* gray_ = nullptr;
    widgets::WorkspaceInspectorSliderValueField* white_ = nullptr;
};

}  // namespace mirel::workspace
