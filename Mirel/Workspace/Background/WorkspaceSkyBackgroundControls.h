#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"

class QPushButton;

namespace mirel::widgets {
class SwitchToggle;
}

namespace mirel::workspace {

class WorkspaceNativeColorWell;
class WorkspaceSkyParameterControl;

// The procedural sky's controls: the atmosphere parameters, the ground colour (with the horizon
// while it is on), the tone parameters, the background and lighting switches and a reset to the
// default sky. Holds no model; reports began, previews, ended with complete sky settings.
class WorkspaceSkyBackgroundControls final : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> onInteractionBegan;
        std::function<void(const scene::SceneSkyBackgroundSettings&)> onPreview;
        std::function<void()> onInteractionEnded;
    };
    WorkspaceSkyBackgroundControls(const scene::SceneSkyBackgroundSettings& settings,
                                   Callbacks callbacks, QWidget* parent = nullptr);
    void setSettings(const scene::SceneSkyBackgroundSettings& settings);

    // The sky the reset button restores.
    static scene::SceneSkyBackgroundSettings defaultSky();
    void setGroundColorEnabled(bool enabled);
    void setFlag(bool scene::SceneSkyBackgroundSettings::*flag, bool value);
    void resetSky();
    const std::optional<scene::SceneBackgroundColor>& groundColorSeed() const {
        return groundColorSeed_;
    }

private:
    void oneShot(const scene::SceneSkyBackgroundSettings& changed);
    void update();

    scene::SceneSkyBackgroundSettings settings_;
    Callbacks callbacks_;
    std::optional<scene::SceneBackgroundColor> groundColorSeed_;
    std::vector<
        std::pair<WorkspaceSkyParameterControl*, double scene::SceneSkyBackgroundSettings::*>>
        parameters_;
    WorkspaceSkyParameterControl* horizon_ = nullptr;
    widgets::SwitchToggle* groundToggle_ = nullptr;
    QWidget* groundChild_ = nullptr;
    WorkspaceNativeColorWell* groundWell_ = nullptr;
    widgets::SwitchToggle* useAsBackground_ = nullptr;
    widgets::SwitchToggle* useAsLighting_ = nullptr;
    QPushButton* reset_ = nullptr;
};

}  // namespace mirel::workspace
