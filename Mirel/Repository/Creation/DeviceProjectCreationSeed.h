#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClip.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceTransform.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"

namespace mirel::repository {

// The scene a project made from a catalog device starts with.
struct DeviceProjectCreationSeed {
    scene::SceneDocument::Canvas canvas;
    scene::SceneCameraSettings authoredCamera;
    std::vector<scene::SceneCameraAnimationClip> cameraAnimations;
    std::optional<scene::SceneDeviceTransform> primaryDeviceTransform;
    std::optional<scene::SceneBackgroundSettings> background;
    std::optional<scene::SceneEnvironmentSettings> environment;
    std::optional<scene::SceneDeviceAppearanceSettings> deviceAppearance;
    std::map<std::string, double> deviceArticulationValues;
    std::vector<scene::SceneDeviceArticulationAnimationClip> deviceArticulationAnimations;
    std::vector<scene::SceneDeviceScreenScrollAnimationClip> deviceScreenScrollAnimations;

    friend bool operator==(const DeviceProjectCreationSeed&,
                           const DeviceProjectCreationSeed&) = default;
    // Keys are the field names: "canvas" and "authoredCamera" always, the optional sections only
    // when present and the lists and the map only when not empty. Part of creation fingerprints.
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::repository
