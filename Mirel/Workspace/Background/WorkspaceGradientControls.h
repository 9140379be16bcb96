#pragma once

#include <QWidget>
#include <functional>

#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"

namespace mirel::widgets {
class SwitchToggle;
class WorkspaceInspectorChoicePicker;
class WorkspaceInspectorChoiceButton;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceNativeColorWell;
class WorkspaceGradientDirectionControl;
class WorkspaceRadialGeometryControl;

// The editor of a two-colour linear gradient: two colour wells with a swap button, the direction
// pad (a drag previews and ends once) with the vertical and horizontal direction buttons, the
// three-dimensional and noise switches and the easing choice. It holds no model: it shows the
// settings it is given and reports a continuous edit as began, previews, ended, and a discrete edit
// (swap, direction, switch, easing) as ended (closing any open interaction), then — only when the
// value changes — began, preview, ended.
class WorkspaceLinearBackgroundControls final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(const scene::SceneLinearBackgroundSettings&)> onPreview;
        std::function<void()> onInteractionEnded;
    };
    WorkspaceLinearBackgroundControls(const scene::SceneLinearBackgroundSettings& settings,
                                      Callbacks callbacks, QWidget* parent = nullptr);
    void setSettings(const scene::SceneLinearBackgroundSettings& settings);
    const scene::SceneLinearBackgroundSettings& settings() const { return settings_; }

    void swapColors();
    void setDirection(scene::SceneBackgroundPoint start, scene::SceneBackgroundPoint end);
    void setEasing(scene::SceneBackgroundGradientEasing easing);
    void setThreeDimensional(bool on);
    void setNoise(bool on);

private:
    void discreteEdit(const scene::SceneLinearBackgroundSettings& changed);
    void update();

    scene::SceneLinearBackgroundSettings settings_;
    Callbacks callbacks_;
    WorkspaceNativeColorWell* startWell_ = nullptr;
    WorkspaceNativeColorWell* endWell_ = nullptr;
    WorkspaceGradientDirectionControl* directionPad_ = nullptr;
    widgets::WorkspaceInspectorChoiceButton* vertical_ = nullptr;
    widgets::WorkspaceInspectorChoiceButton* horizontal_ = nullptr;
    widgets::SwitchToggle* threeDimensional_ = nullptr;
    widgets::SwitchToggle* noise_ = nullptr;
    widgets::WorkspaceInspectorChoicePicker* easing_ = nullptr;
};

// The editor of a radial gradient: two colour wells with a swap button, the pad on which the
// centre and the radius point are dragged, and the three-dimensional and noise switches, with the
// same callback protocol as the linear controls.
class WorkspaceRadialBackgroundControls final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(const scene::SceneRadialBackgroundSettings&)> onPreview;
        std::function<void()> onInteractionEnded;
    };
    WorkspaceRadialBackgroundControls(const scene::SceneRadialBackgroundSettings& settings,
                                      Callbacks callbacks, QWidget* parent = nullptr);
    void setSettings(const scene::SceneRadialBackgroundSettings& settings);
    const scene::SceneRadialBackgroundSettings& settings() const { return settings_; }
    void swapColors();
    void setThreeDimensional(bool on);
    void setNoise(bool on);

private:
    void discreteEdit(const scene::SceneRadialBackgroundSettings& changed);
    void update();

    scene::SceneRadialBackgroundSettings settings_;
    Callbacks callbacks_;
    WorkspaceNativeColorWell* startWell_ = nullptr;
    WorkspaceNativeColorWell* endWell_ = nullptr;
    WorkspaceRadialGeometryControl* geometryPad_ = nullptr;
    widgets::SwitchToggle* threeDimensional_ = nullptr;
    widgets::SwitchToggle* noise_ = nullptr;
};

}  // namespace mirel::workspace
