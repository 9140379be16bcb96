#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceTransform.h"

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace mirel::widgets {
class ElidedLabel;
class WorkspaceInspectorChoicePicker;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceDeviceArticulationControl;
class WorkspaceDeviceModel;
class WorkspaceMediaDropZone;
class WorkspaceDeviceScreenMediaDropZone;
class WorkspaceDeviceTimelineControlling;
class WorkspaceDeviceValueField;

// The component of a three-component value a numeric field edits.
enum class WorkspaceDeviceTransformAxis { x, y, z };

// The controls of the selected device instance, below the device list: its name, the media on
// its screen with how it fits, the screen orientation policy, its articulation sliders and (with
// two devices or more) its transform: position (shown ×10), rotation in degrees, uniform scale
// and a reset. Numeric fields preview while dragged or typed and save on release; pickers and
// buttons save at once. Nothing is shown while nothing is selected.
class WorkspaceSelectedDeviceControls final : public QWidget {
    Q_OBJECT
public:
    WorkspaceSelectedDeviceControls(WorkspaceDeviceModel& model,
                                    WorkspaceDeviceTimelineControlling* timeline,
                                    QWidget* parent = nullptr);

    void refresh();

    // The transform edits of the rows (`commit` false: a preview).
    void updatePosition(WorkspaceDeviceTransformAxis axis, double value, bool commit);
    void updateRotation(WorkspaceDeviceTransformAxis axis, double value, bool commit);
    void updateScale(double value, bool commit);
    // Saves the identity transform; the extension fields of the stored transform stay.
    void resetTransform();
    static scene::SceneDeviceTransform resetTransform(const scene::SceneDeviceTransform& current);

    bool showsTransform() const;
    bool showsScreenMedia() const;
    WorkspaceDeviceValueField* positionField(WorkspaceDeviceTransformAxis axis) const;
    WorkspaceDeviceValueField* rotationField(WorkspaceDeviceTransformAxis axis) const;
    WorkspaceDeviceValueField* scaleField() const { return scale_; }
    widgets::WorkspaceInspectorChoicePicker* orientationPicker() const { return orientation_; }
    widgets::WorkspaceInspectorChoicePicker* contentModePicker() const { return contentMode_; }
    WorkspaceDeviceScreenMediaDropZone* dropZone() const { return dropZone_; }
    const std::vector<WorkspaceDeviceArticulationControl*>& articulationControls() const {
        return articulations_;
    }
    QWidget* resetButton() const { return reset_; }

private:
    void rebuild();
    std::string structureKey() const;

    WorkspaceDeviceModel& model_;
    WorkspaceDeviceTimelineControlling* timeline_;
    std::string builtKey_;
    // The device instance the controls were built for.
    std::string builtInstanceID_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    widgets::ElidedLabel* name_ = nullptr;
    WorkspaceDeviceScreenMediaDropZone* dropZone_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* orientation_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* contentMode_ = nullptr;
    std::vector<WorkspaceDeviceArticulationControl*> articulations_;
    std::vector<WorkspaceDeviceValueField*> position_;
    std::vector<WorkspaceDeviceValueField*> rotation_;
    WorkspaceDeviceValueField* scale_ = nullptr;
    QWidget* reset_ = nullptr;
    // The old controls are being deleted: a refresh asked for meanwhile is left to the rebuild.
    bool rebuilding_ = false;
};

// The selected screen's media: the inspectors' media drop zone (its preview, a click to choose a
// file, a dropped image or video imported onto the selected device's screen, busy while a device
// change runs) whose clear button pauses playback and removes the media.
class WorkspaceDeviceScreenMediaDropZone final : public QWidget {
    Q_OBJECT
public:
    WorkspaceDeviceScreenMediaDropZone(WorkspaceDeviceModel& model,
                                       WorkspaceDeviceTimelineControlling* timeline,
                                       QWidget* parent = nullptr);
    void refresh();
    void clear();
    WorkspaceMediaDropZone& zone() const { return *zone_; }
    // The zone's clear button.
    QAbstractButton& clearButton() const;

private:
    WorkspaceDeviceModel& model_;
    WorkspaceDeviceTimelineControlling* timeline_;
    WorkspaceMediaDropZone* zone_;
    widgets::ElidedLabel* caption_;
};

}  // namespace mirel::workspace
