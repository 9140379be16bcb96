#pragma once

#include <optional>
#include <string_view>

namespace mirel::scene {

// What a camera-animation change did.
enum class CameraAnimationMutationKind {
    create,
    insertPreset,
    updateEndpoint,
    updateEndpoints,
    move,
    resize,
    updateTiming,
    rename,
    replace,
    remove,
    setDuration,
};

// Stored texts ("create", "insert_preset", "update_endpoint", ...); any other text gives nothing.
std::string_view toString(CameraAnimationMutationKind kind);
std::optional<CameraAnimationMutationKind> cameraAnimationMutationKindFromString(
    std::string_view text);

}  // namespace mirel::scene
