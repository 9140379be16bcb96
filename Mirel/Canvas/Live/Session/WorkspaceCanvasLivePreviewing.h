#pragma once

#include <filesystem>
#include <optional>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/SceneDirectionalLabelPosition.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

namespace mirel::canvas {

// The camera the camera editor shows: the timeline's camera at its context, or an edit being
// previewed.
struct WorkspaceCanvasCameraPresentation {
    scene::SceneCameraSettings settings;
    std::optional<scene::SceneCameraOrientation> orientation;
    bool isInteracting = false;
};

// A background or environment being edited and not yet saved, with the media file it shows
// (none: the file the settings' asset record names).
template <typename Settings>
struct WorkspaceCanvasSettingsPreview {
    Settings settings;
    std::optional<std::filesystem::path> mediaFile;
};

// What the workspace's editors show before it is saved: the canvas draws these instead of the
// saved document's values while they are present. Each answers none when its editor shows the
// saved state (or is absent). Main thread only.
class WorkspaceCanvasLivePreviewing {
public:
    virtual ~WorkspaceCanvasLivePreviewing() = default;
    virtual std::optional<WorkspaceCanvasCameraPresentation> camera() const = 0;
    virtual std::optional<WorkspaceCanvasSettingsPreview<scene::SceneBackgroundSettings>>
    background() const = 0;
    virtual std::optional<WorkspaceCanvasSettingsPreview<scene::SceneEnvironmentSettings>>
    environment() const = 0;
    // The labels as their editor shows them (every keystroke of a text being typed).
    virtual std::optional<scene::SceneDirectionalLabelSettings> labels() const {
        return std::nullopt;
    }
    // Where the timeline shows the labels now (an edit being dragged, the hovered time, the
    // selected keyframe); none: the position at the presented time. Not asked while playing.
    virtual std::optional<scene::SceneDirectionalLabelPosition> labelsPosition() const {
        return std::nullopt;
    }
};

}  // namespace mirel::canvas
