#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraRotationCommand.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"

namespace mirel::scene {

// The gate every camera value passes before it is stored, and the rules that change a camera value
// by rule (rotation steps, stored HDR ranges, stored counts).
namespace SceneCameraSettingsValidator {

inline constexpr std::string_view kIdentityInvalidMessage = "The camera identity is invalid.";
inline constexpr std::string_view kOutOfRangeMessage =
    "The camera settings are outside the supported range.";
inline constexpr std::string_view kSuggestedAction =
    "Choose supported camera values and try again.";

// The settings with the name trimmed of white space and line breaks. Throws SceneDomainFailure
// (invalid_camera, retryable, project unchanged) for a bad identity or a value out of range.
SceneCameraSettings validated(const SceneCameraSettings& settings);

// Non-empty, at most 180 characters, no "..", only letters, marks, digits (any script), "-", "_"
// and ".".
bool isSafeCameraID(std::string_view id);

// One 22.5-degree rotation step (or a reset to zero) of the orbit angles, each angle then clamped
// into -1000000...1000000. Nothing else changes.
SceneCameraSettings applying(SceneCameraRotationCommand command,
                             const SceneCameraSettings& settings);

// With legacy ranges, each finite value is clamped: average gray and white point into 0...1,
// exposure offset into 0...3. Otherwise the record comes back unchanged.
SceneCameraSettings::HDR normalizedPersistedHDR(const SceneCameraSettings::HDR& hdr,
                                                bool usesLegacyRanges);

// The value as an integer when it is finite, whole and within 1...1024.
std::optional<std::int64_t> positiveInteger(std::optional<double> value);

}  // namespace SceneCameraSettingsValidator

}  // namespace mirel::scene
