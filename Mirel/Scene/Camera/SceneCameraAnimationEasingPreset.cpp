/*
 * Maps camera easing presets to their text names and motion timings, and finds the preset that
 * describes a given set of timings. One static table supplies the names, timings and search order,
 * so lookups in both directions agree. Matching goes by timing kind for jump and linear and by
 * control points, within a small tolerance, for the curves.
 */
#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::scene {

namespace {

using Preset = SceneCameraAnimationEasingPreset;

// Ties a preset to its serialized name and timing. Changing rawValue changes what the JSON
// functions write and accept.
struct PresetEntry {
    Preset preset;
    std::string_view rawValue;
    SceneMotionTiming timing;
};

// Rows must follow the numeric order of the enum, starting at zero, because entry() uses the
// preset's value as an index. A row out of place would give presets the wrong name and timing. Row
// order also decides which preset wins when several share a timing. The count of 30 is repeated in
// allSceneCameraAnimationEasingPresets and must change with it.
const std::array<PresetEntry, 30>& presetTable() {
    // Built on first use and kept for the rest of the program, so references and string views into
    // it stay valid.
    static const std::array<PresetEntry, 30> table{{
        {Preset::jump, "jump", SceneMotionTiming::jump()},
        {Preset::defaultCurve, "default", SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1)},
        {Preset::linear, "linear", SceneMotionTiming::linear()},
        {Preset::easeIn, "in", SceneMotionTiming::cubicBezier(0.42, 0, 1, 1)},
        {Preset::easeOut, "out", SceneMotionTiming::cubicBezier(0, 0, 0.58, 1)},
        {Preset::easeInOut, "in_out", SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1)},
        {Preset::inSine, "in_sine", SceneMotionTiming::cubicBezier(0.47, 0, 0.745, 0.715)},
        {Preset::outSine, "out_sine", SceneMotionTiming::cubicBezier(0.39, 0.575, 0.565, 1)},
        {Preset::inOutSine, "in_out_sine", SceneMotionTiming::cubicBezier(0.445, 0.05, 0.55, 0.95)},
        {Preset::inQuad, "in_quad", SceneMotionTiming::cubicBezier(0.55, 0.085, 0.68, 0.53)},
        {Preset::outQuad, "out_quad", SceneMotionTiming::cubicBezier(0.25, 0.46, 0.45, 0.94)},
        {Preset::inOutQuad, "in_out_quad",
         SceneMotionTiming::cubicBezier(0.455, 0.03, 0.515, 0.955)},
        {Preset::inCubic, "in_cubic", SceneMotionTiming::cubicBezier(0.55, 0.055, 0.675, 0.19)},
        {Preset::outCubic, "out_cubic", SceneMotionTiming::cubicBezier(0.215, 0.61, 0.355, 1)},
        {Preset::inOutCubic, "in_out_cubic",
         SceneMotionTiming::cubicBezier(0.645, 0.045, 0.355, 1)},
        {Preset::inQuart, "in_quart", SceneMotionTiming::cubicBezier(0.895, 0.03, 0.685, 0.22)},
        {Preset::outQuart, "out_quart", SceneMotionTiming::cubicBezier(0.165, 0.84, 0.44, 1)},
        {Preset::inOutQuart, "in_out_quart", SceneMotionTiming::cubicBezier(0.77, 0, 0.175, 1)},
        {Preset::inQuint, "in_quint", SceneMotionTiming::cubicBezier(0.755, 0.05, 0.855, 0.06)},
        {Preset::outQuint, "out_quint", SceneMotionTiming::cubicBezier(0.23, 1, 0.32, 1)},
        {Preset::inOutQuint, "in_out_quint", SceneMotionTiming::cubicBezier(0.86, 0, 0.07, 1)},
        {Preset::inExpo, "in_expo", SceneMotionTiming::cubicBezier(0.95, 0.05, 0.795, 0.035)},
        {Preset::outExpo, "out_expo", SceneMotionTiming::cubicBezier(0.19, 1, 0.22, 1)},
        {Preset::inOutExpo, "in_out_expo", SceneMotionTiming::cubicBezier(1, 0, 0, 1)},
        {Preset::inCirc, "in_circ", SceneMotionTiming::cubicBezier(0.6, 0.04, 0.98, 0.335)},
        {Preset::outCirc, "out_circ", SceneMotionTiming::cubicBezier(0.075, 0.82, 0.165, 1)},
        {Preset::inOutCirc, "in_out_circ",
         SceneMotionTiming::cubicBezier(0.785, 0.135, 0.15, 0.86)},
        {Preset::inBack, "in_back", SceneMotionTiming::cubicBezier(0.6, -0.28, 0.735, 0.045)},
        {Preset::outBack, "out_back", SceneMotionTiming::cubicBezier(0.175, 0.885, 0.32, 1.275)},
        {Preset::inOutBack, "in_out_back",
         SceneMotionTiming::cubicBezier(0.68, -0.55, 0.265, 1.55)},
    }};
    return table;
}

// The index isn't checked, so the preset must be one of the enumerators in the table.
const PresetEntry& entry(Preset preset) {
    return presetTable()[static_cast<std::size_t>(preset)];
}

// Absorbs small rounding differences: 0.4200005 counts as 0.42, but 0.42001 doesn't. NaN never
// matches.
bool isClose(double value, double expected) {
    return std::abs(value - expected) <= 1e-6;
}

// True for an empty list, which resolvedEasingPreset inherits.
bool allMatch(std::span<const SceneMotionTiming> timings, Preset preset) {
    return std::all_of(timings.begin(), timings.end(), [preset](const SceneMotionTiming& timing) {
        return timingMatchesPreset(timing, preset);
    });
}

}  // namespace

std::span<const SceneCameraAnimationEasingPreset> allSceneCameraAnimationEasingPresets() {
    // The presets are copied out of the rows because a span needs them side by side. The array is
    // static so that the returned span doesn't outlive its storage.
    static const auto presets = [] {
        std::array<Preset, 30> result{};
        for (std::size_t index = 0; index < result.size(); ++index) {
            result[index] = presetTable()[index].preset;
        }
        return result;
    }();
    return presets;
}

std::string_view toString(SceneCameraAnimationEasingPreset preset) {
    return entry(preset).rawValue;
}

std::optional<SceneCameraAnimationEasingPreset> sceneCameraAnimationEasingPresetFromString(
    std::string_view text) {
    // The match is exact and case-sensitive, so "Linear" isn't found.
    for (const auto& candidate : presetTable()) {
        if (candidate.rawValue == text) {
            return candidate.preset;
        }
    }
    return std::nullopt;
}

SceneCameraAnimationEasingPreset sceneCameraAnimationEasingPresetFromJSON(
    const JSONValue& value, const JSONCodingPath& path) {
    const std::string text = decodeJSONString(value, path);
    const auto preset = sceneCameraAnimationEasingPresetFromString(text);
    // Unlike the plain text lookup, which returns nothing for an unknown name, decoding throws and
    // reports the JSON path.
    if (!preset) {
        throw JSONDecodingFailure(JSONDecodingFailure::Kind::dataCorrupted, path,
                                  "Unknown camera easing preset \"" + text + "\".");
    }
    return *preset;
}

JSONValue toJSON(SceneCameraAnimationEasingPreset preset) {
    return JSONValue(toString(preset));
}

const SceneMotionTiming& timing(SceneCameraAnimationEasingPreset preset) {
    return entry(preset).timing;
}

bool timingMatchesPreset(const SceneMotionTiming& candidate,
                         SceneCameraAnimationEasingPreset preset) {
    // Jump and linear are settled by kind alone. A Bézier curve that happens to draw a straight
    // line therefore doesn't count as linear, and a jumpCut timing doesn't match the jump preset.
    switch (preset) {
        case Preset::jump:
            return candidate.kind() == SceneMotionTiming::Kind::jump;
        case Preset::linear:
            return candidate.kind() == SceneMotionTiming::Kind::linear;
        default:
            break;
    }
    const auto* curve = candidate.cubicBezierCurve();
    const auto* expected = timing(preset).cubicBezierCurve();
    // The pointers are tested first, so a candidate without a curve gives false instead of being
    // dereferenced. All four control values must agree.
    return curve && expected && isClose(curve->x1, expected->x1) &&
           isClose(curve->y1, expected->y1) && isClose(curve->x2, expected->x2) &&
           isClose(curve->y2, expected->y2);
}

std::optional<SceneCameraAnimationEasingPreset> resolvedEasingPreset(
    std::optional<SceneCameraAnimationEasingPreset> storedPreset,
    std::span<const SceneMotionTiming> timings) {
    // The stored preset is tried first because timings alone can't always identify it: default and
    // in_out both use the curve 0.42, 0, 0.58, 1. A stored in_out stays in_out here, whereas the
    // search below would return default, the earlier row. An empty list keeps any stored preset.
    if (storedPreset && allMatch(timings, *storedPreset)) {
        return storedPreset;
    }
    // Timings of kind jumpCut need their own test, since timingMatchesPreset accepts only kind
    // jump for the jump preset. A list mixing the two kinds passes neither test. An empty list
    // with no stored preset passes this one and resolves to jump.
    const bool allJumpCuts =
        std::all_of(timings.begin(), timings.end(), [](const SceneMotionTiming& timing) {
            return timing.kind() == SceneMotionTiming::Kind::jumpCut;
        });
    if (allJumpCuts) {
        return Preset::jump;
    }
    // The first preset that fits every timing wins. If the timings differ from each other, such as
    // one linear and one in_sine, no preset fits and the result is empty.
    for (const Preset preset : allSceneCameraAnimationEasingPresets()) {
        if (allMatch(timings, preset)) {
            return preset;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::scene
