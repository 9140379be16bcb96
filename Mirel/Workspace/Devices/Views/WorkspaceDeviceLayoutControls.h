#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutSettings.h"

class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorChoicePicker;
}

namespace mirel::workspace {

class WorkspaceDeviceModel;
class WorkspaceDeviceValueField;

// A captioned row of three numeric fields editing one x/y/z vector of the layout settings; one
// field's edit replaces that component and keeps the other two.
class WorkspaceDeviceLayoutVectorFields final : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(const scene::SceneDeviceLayoutVector&)>;
    WorkspaceDeviceLayoutVectorFields(const std::string& titleKey, double lower, double upper,
                                      double dragSensitivity, Handler onPreview, Handler onCommit,
                                      QWidget* parent = nullptr);
    void setValue(const scene::SceneDeviceLayoutVector& value);
    WorkspaceDeviceValueField& field(int axis) const { return *fields_[axis]; }

private:
    scene::SceneDeviceLayoutVector value_;
    WorkspaceDeviceValueField* fields_[3] = {};
};

// The layout block of the device inspector, shown from two devices on: the mode (across, down,
// grid, radial) and the grid's or ring's parameters, previewed while edited and committed as one
// layout of every device; a reset keeps the mode. Disabled while a device change runs.
class WorkspaceDeviceLayoutControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceDeviceLayoutControls(WorkspaceDeviceModel& model, QWidget* parent = nullptr);
    void refresh();
    widgets::WorkspaceInspectorChoicePicker& modePicker() const { return *mode_; }
    QWidget* gridDetails() const { return grid_; }
    QWidget* radialDetails() const { return radial_; }
    WorkspaceDeviceValueField& spacingField() const { return *spacing_; }
    WorkspaceDeviceValueField& fullnessField() const { return *fullness_; }
    WorkspaceDeviceLayoutVectorFields& radialRotationFields() const { return *radialRotation_; }

private:
    void edit(const std::function<void(scene::SceneDeviceLayoutSettings&)>& change, bool commit);

    WorkspaceDeviceModel& model_;
    QWidget* content_;
    widgets::WorkspaceInspectorChoicePicker* mode_;
    QWidget* grid_;
    QWidget* radial_;
    widgets::WorkspaceInspectorChoicePicker* flow_;
    WorkspaceDeviceValueField* spacing_;
    WorkspaceDeviceLayoutVectorFields* gridRotation_;
    WorkspaceDeviceLayoutVectorFields* rotationOffset_;
    WorkspaceDeviceLayoutVectorFields* gridOffset_;
    WorkspaceDeviceValueField* radius_;
    WorkspaceDeviceValueField* fullness_;
    WorkspaceDeviceLayoutVectorFields* radialRotation_;
    WorkspaceDeviceLayoutVectorFields* radialOffset_;
};

}  // namespace mirel::workspace
