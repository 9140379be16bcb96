/*
 * Gives the clip checks one shared set of user-facing texts as inline constexpr views, so many
 * source files can include them without duplicate definitions.
 */
#pragma once

#include <string_view>

namespace mirel::scene {

// The failure sentences that the animation clip validators and reducers share, each written once.
inline constexpr std::string_view kAnimationClipCameraChangedMessage =
    "An animation clip cannot change its target camera.";
inline constexpr std::string_view kAnimationClipMissingMessage =
    "The animation clip no longer exists.";
inline constexpr std::string_view kAnimationClipIdentityInUseMessage =
    "An animation clip already uses this identity.";
inline constexpr std::string_view kAnimationClipNameInvalidMessage =
    "The animation clip name is invalid.";
// Raised when a document has animation tracks or opaque clips, before its typed clips are checked.
inline constexpr std::string_view kAnimationClipNotEditableMessage =
    "This project contains animation data Mirel cannot edit safely.";
inline constexpr std::string_view kAnimationClipWrongCameraMessage =
    "The animation clip does not target the requested camera.";
// Passed as the suggested action beside the missing-clip message, not as a message itself.
inline constexpr std::string_view kReloadTimelineAction = "Reload the project timeline.";

}  // namespace mirel::scene
