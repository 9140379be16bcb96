#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Mirel/Canvas/Background/WorkspaceSceneProjectFile.h"
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::scene {
struct SceneEnvironmentSettings;
}

namespace mirel::canvas {

// Which lighting content a set of environment settings asks for, with everything that does not
// change the image left out (simple lighting, probe intensity, the sources of other modes).
struct WorkspaceSceneEnvironmentContentKey {
    struct Linear {
        scene::SceneLinearBackgroundSettings settings;
        friend bool operator==(const Linear&, const Linear&) = default;
    };
    struct GradientPreset {
        scene::SceneGradientPresetBackgroundSettings settings;
        friend bool operator==(const GradientPreset&, const GradientPreset&) = default;
    };
    struct Image {
        std::optional<scene::SceneBackgroundMediaReference> reference;
        std::optional<scene::SceneBackgroundMediaPresentation> presentation;
        std::optional<WorkspaceSceneProjectFile> url;  // standardised
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct EnvironmentPreset {
        std::string presetID;
        friend bool operator==(const EnvironmentPreset&, const EnvironmentPreset&) = default;
    };
    struct Transparent {
        // The preset the reflection probe shows, when the probe is enabled.
        std::optional<std::string> probePresetID;
        friend bool operator==(const Transparent&, const Transparent&) = default;
    };
    using Source = std::variant<Linear, GradientPreset, Image, EnvironmentPreset, Transparent>;

    Source source;

    friend bool operator==(const WorkspaceSceneEnvironmentContentKey&,
                           const WorkspaceSceneEnvironmentContentKey&) = default;

    // The image file is used only in image mode.
    static WorkspaceSceneEnvironmentContentKey make(
        const scene::SceneEnvironmentSettings& settings,
        const std::optional<WorkspaceSceneProjectFile>& imageFile);
};

}  // namespace mirel::canvas
