#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorDisclosureGroup;
class SwitchToggle;
class WorkspaceInspectorChoicePicker;
class WorkspaceInspectorSlider;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceEnvironmentModel;

// The environment inspector: the light source's mode and its controls (linear gradient, gradient
// preset grid, environment image, environment preset strip, none), simple lighting, and the
// reflection probe with its intensity, all bound to the workspace's environment model. While an
// image import runs the mode picker and the lighting controls are disabled.
class WorkspaceEnvironmentSection final : public QWidget {
    Q_OBJECT
public:
    WorkspaceEnvironmentSection(WorkspaceEnvironmentModel& model, bool showsHeader,
                                QWidget* parent = nullptr);

    widgets::WorkspaceInspectorChoicePicker& modePicker() const { return *picker_; }
    QWidget* sourceControls() const { return controls_; }
    widgets::WorkspaceInspectorSlider& intensitySlider() const { return *intensity_; }
    // The intensity shown beside its title.
    QLabel& intensityValueLabel() const { return *intensityValue_; }
    bool showsProgress() const;
    // The collapsible group of a section standing alone with its own title; null when embedded.
    widgets::WorkspaceInspectorDisclosureGroup* disclosureGroup() const { return group_; }
    // The value the intensity slider writes for `value`: 200 when not finite, else 0 ... 500.
    static double intensityValue(double value);
    static QString formattedIntensity(double value);

private:
    void modelChanged();
    void rebuildControls();

    WorkspaceEnvironmentModel& model_;
    widgets::WorkspaceInspectorChoicePicker* picker_ = nullptr;
    QVBoxLayout* controlsLayout_ = nullptr;
    QWidget* controls_ = nullptr;
    widgets::WorkspaceInspectorDisclosureGroup* group_ = nullptr;
    int controlsMode_ = -1;
    QWidget* lighting_ = nullptr;
    widgets::SwitchToggle* simpleLighting_ = nullptr;
    widgets::SwitchToggle* reflect_ = nullptr;
    QWidget* intensityGroup_ = nullptr;
    widgets::WorkspaceInspectorSlider* intensity_ = nullptr;
    QLabel* intensityValue_ = nullptr;
    QWidget* progress_ = nullptr;
};

// The environment image's controls: the drop zone, the import status or missing-image warning,
// and the image's content mode, blur, saturation and scale.
class WorkspaceEnvironmentImageControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceEnvironmentImageControls(WorkspaceEnvironmentModel& model,
                                               QWidget* parent = nullptr);
    void refresh();

private:
    struct Parts;
    WorkspaceEnvironmentModel& model_;
    Parts* parts_;
};

// The strip of installed environment presets with their preview pictures; a click selects one.
class WorkspaceEnvironmentPresetPicker final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceEnvironmentPresetPicker(WorkspaceEnvironmentModel& model,
                                              QWidget* parent = nullptr);
    void refresh();
    // The card title: the reference preset's localised name, else the preset's own name.
    static QString displayName(const std::string& presetID, const std::string& name);
    // "loading", "strip" or "empty".
    QString state() const;

private:
    WorkspaceEnvironmentModel& model_;
    QWidget* strip_ = nullptr;
    // The presets the shown cards stand for, in order.
    std::vector<std::string> cardPresetIDs_;
    QWidget* loading_ = nullptr;
    QWidget* empty_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

}  // namespace mirel::workspace
