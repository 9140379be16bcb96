#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::scene {

// The named easings a user picks for a camera clip; each names exactly one timing. Declaration
// order is the search order of resolvedEasingPreset.
enum class SceneCameraAnimationEasingPreset {
    jump,
    defaultCurve,
    linear,
    easeIn,
    easeOut,
    easeInOut,
    inSine,
    outSine,
    inOutSine,
    inQuad,
    outQuad,
    inOutQuad,
    inCubic,
    outCubic,
    inOutCubic,
    inQuart,
    outQuart,
    inOutQuart,
    inQuint,
    outQuint,
    inOutQuint,
    inExpo,
    outExpo,
    inOutExpo,
    inCirc,
    outCirc,
    inOutCirc,
    inBack,
    outBack,
    inOutBack,
};

// Every preset in declaration order.
std::span<const SceneCameraAnimationEasingPreset> allSceneCameraAnimationEasingPresets();

// The stored text ("default", "in_out_quad", ...), and back; unknown text gives nothing.
std::string_view toString(SceneCameraAnimationEasingPreset preset);
std::optional<SceneCameraAnimationEasingPreset> sceneCameraAnimationEasingPresetFromString(
    std::string_view text);

// The JSON form is the stored text; an unknown text is data corrupted.
SceneCameraAnimationEasingPreset sceneCameraAnimationEasingPresetFromJSON(
    const JSONValue& value, const JSONCodingPath& path = {});
JSONValue toJSON(SceneCameraAnimationEasingPreset preset);

// The timing the preset names.
const SceneMotionTiming& timing(SceneCameraAnimationEasingPreset preset);

// Whether a timing is the preset's: the same case for jump and linear, otherwise a Bezier whose
// four numbers are each within 1e-6 of the preset's.
bool timingMatchesPreset(const SceneMotionTiming& timing, SceneCameraAnimationEasingPreset preset);

// The preset a list of stored timings corresponds to: the stored preset when every timing matches
// it; jump when every timing is a jump cut; else the first preset every timing matches; else
// nothing (a custom curve).
std::optional<SceneCameraAnimationEasingPreset> resolvedEasingPreset(
    std::optional<SceneCameraAnimationEasingPreset> storedPreset,
    std::span<const SceneMotionTiming> timings);

}  // namespace mirel::scene
