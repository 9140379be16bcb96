#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace mirel::scene {

// The kinds of scene operation payload, in declaration order (the order is the payload's case tag).
// The text of a kind is its case name, the one key of the payload's JSON object.
enum class SceneOperationPayloadKind {
    setActiveCamera,
    setCameraFocusBlurEnabled,
    setBackground,
    setEnvironment,
    setDirectionalLabels,
    clearDirectionalLabels,
    resetDirectionalLabelPlacement,
    setDeviceAppearance,
    importBackgroundMedia,
    importEnvironmentImage,
    importDeviceScreenMedia,
    importBackgroundAudio,
    updateBackgroundAudio,
    removeBackgroundAudio,
    addDevice,
    duplicateDevice,
    replaceDevice,
    migrateResourceIdentities,
    removeDevice,
    setDeviceTransform,
    setDeviceArticulation,
    setDeviceColor,
    setDeviceScreenPresentation,
    setDeviceTransforms,
    setCanvas,
    createCameraAnimationClip,
    createCameraAnimationClips,
    updateCameraAnimationEndpoint,
    updateCameraAnimationEndpoints,
    updateDirectionalLabelAnimationEndpoints,
    moveCameraAnimationClip,
    resizeCameraAnimationClip,
    replaceCameraAnimationClip,
    removeCameraAnimationClip,
    createDeviceTransformAnimationClip,
    updateDeviceTransformAnimationClip,
    removeDeviceTransformAnimationClip,
    createDeviceArticulationAnimationClip,
    updateDeviceArticulationAnimationClip,
    updateDeviceArticulationAnimationEndpoints,
    removeDeviceArticulationAnimationClip,
    createDeviceScreenScrollAnimationClip,
    updateDeviceScreenScrollAnimationClip,
    removeDeviceScreenScrollAnimationClip,
    setTimelineDuration,
};

inline constexpr std::size_t kSceneOperationPayloadKindCount = 45;

// Every kind in declaration order.
const std::array<SceneOperationPayloadKind, kSceneOperationPayloadKindCount>&
allSceneOperationPayloadKinds();

// The case name ("setDeviceTransform"), and back by exact, case-sensitive match.
std::string_view toString(SceneOperationPayloadKind kind);
std::optional<SceneOperationPayloadKind> sceneOperationPayloadKindFromString(std::string_view text);

}  // namespace mirel::scene
