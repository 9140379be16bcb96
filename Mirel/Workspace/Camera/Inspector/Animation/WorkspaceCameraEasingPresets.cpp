/*
 * Turns an easing preset into localization keys and into points for drawing its curve. The three
 * key functions put `kPrefix` before fragments from the single table in `textsOf`, while
 * `iconPoints` samples `progress` over the unit interval. Nothing here keeps state, and the keys
 * are returned untranslated for the caller to look up.
 */
#include "Mirel/Workspace/Camera/Inspector/Animation/WorkspaceCameraEasingPresets.h"

#include <algorithm>
#include <variant>

#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"

namespace mirel::workspace::WorkspaceCameraEasingPresets {

using scene::SceneCameraAnimationEasingPreset;
using Preset = SceneCameraAnimationEasingPreset;

namespace {

constexpr const char* kPrefix = "workspace.camera.easingPreset.";

// The key fragments of one preset. Name and direction differ for the family presets, because all
// families share the same direction texts.
struct PresetTexts {
    const char* name;       // after the prefix
    const char* direction;  // description key after "description."
    const char* family;     // after "family.", or null
};

// Maps `inOutBack` to "inOutBack", "inOut" and "back", so its description is the one `easeInOut`
// uses and only the family line sets them apart. The switch has no default, which lets a compiler
// warn when a new enumerator lacks a case.
PresetTexts textsOf(Preset preset) {
    switch (preset) {
        case Preset::jump:
            return {"jump", "jump", nullptr};
        case Preset::defaultCurve:
            return {"default", "default", nullptr};
        case Preset::linear:
            return {"linear", "linear", nullptr};
        case Preset::easeIn:
            return {"in", "in", nullptr};
        case Preset::easeOut:
            return {"out", "out", nullptr};
        case Preset::easeInOut:
            return {"inOut", "inOut", nullptr};
        case Preset::inSine:
            return {"inSine", "in", "sine"};
        case Preset::outSine:
            return {"outSine", "out", "sine"};
        case Preset::inOutSine:
            return {"inOutSine", "inOut", "sine"};
        case Preset::inQuad:
            return {"inQuad", "in", "quad"};
        case Preset::outQuad:
            return {"outQuad", "out", "quad"};
        case Preset::inOutQuad:
            return {"inOutQuad", "inOut", "quad"};
        case Preset::inCubic:
            return {"inCubic", "in", "cubic"};
        case Preset::outCubic:
            return {"outCubic", "out", "cubic"};
        case Preset::inOutCubic:
            return {"inOutCubic", "inOut", "cubic"};
        case Preset::inQuart:
            return {"inQuart", "in", "quart"};
        case Preset::outQuart:
            return {"outQuart", "out", "quart"};
        case Preset::inOutQuart:
            return {"inOutQuart", "inOut", "quart"};
        case Preset::inQuint:
            return {"inQuint", "in", "quint"};
        case Preset::outQuint:
            return {"outQuint", "out", "quint"};
        case Preset::inOutQuint:
            return {"inOutQuint", "inOut", "quint"};
        case Preset::inExpo:
            return {"inExpo", "in", "expo"};
        case Preset::outExpo:
            return {"outExpo", "out", "expo"};
        case Preset::inOutExpo:
            return {"inOutExpo", "inOut", "expo"};
        case Preset::inCirc:
            return {"inCirc", "in", "circ"};
        case Preset::outCirc:
            return {"outCirc", "out", "circ"};
        case Preset::inOutCirc:
            return {"inOutCirc", "inOut", "circ"};
        case Preset::inBack:
            return {"inBack", "in", "back"};
        case Preset::outBack:
            return {"outBack", "out", "back"};
        case Preset::inOutBack:
            return {"inOutBack", "inOut", "back"};
    }
    // Reached only by a value that matches no enumerator; it then reads as the custom curve.
    return {"custom", "custom", nullptr};
}

}  // namespace

std::string displayNameKey(std::optional<Preset> preset) {
    return std::string(kPrefix) + (preset ? textsOf(*preset).name : "custom");
}

std::string descriptionKey(std::optional<Preset> preset) {
    return std::string(kPrefix) + "description." + (preset ? textsOf(*preset).direction : "custom");
}

// Callers must expect an empty result, both without a preset and for presets whose table entry has
// a null family.
std::optional<std::string> familyDescriptionKey(std::optional<Preset> preset) {
    if (!preset)
        return std::nullopt;
    const char* family = textsOf(*preset).family;
    if (family == nullptr)
        return std::nullopt;
    return std::string(kPrefix) + "family." + family;
}

// Jump and linear are answered before the timing is looked up, so neither depends on what
// `scene::timing` holds for them. A timing that is not a cubic Bézier falls through to the last
// line and is treated as linear.
double progress(Preset preset, double t) {
    if (preset == Preset::jump)
        return t > 0 ? 1 : 0;
    if (preset == Preset::linear)
        return t;
    const scene::SceneMotionTiming& curve = scene::timing(preset);
    if (const auto* bezier = std::get_if<scene::SceneCubicBezierTiming>(&curve.value))
        return scene::SceneCameraTimelineEvaluator::cubicBezierProgress(t, *bezier);
    return t;
}

std::vector<QPointF> iconPoints(Preset preset, QSizeF size) {
    std::vector<QPointF> points;
    points.reserve(25);
    // Both ends are included: 24 steps give 25 points, from t = 0 to exactly t = 1. Jump therefore
    // draws as a steep line across the first step, then a flat one.
    for (int i = 0; i <= 24; ++i) {
        const double t = i / 24.0;
        // Progress 0 maps to 0.2 / 1.4 ≈ 0.14 and progress 1 to 1.2 / 1.4 ≈ 0.86, which leaves a
        // margin of about a seventh of the height below and above for overshoot. Values beyond
        // -0.2 or 1.2 are flattened at the edge.
        const double mapped = std::clamp((progress(preset, t) + 0.2) / 1.4, 0.0, 1.0);
        // The height is inverted because y grows downwards when painting, while progress should
        // rise.
        points.emplace_back(size.width() * t, size.height() * (1 - mapped));
    }
    return points;
}

}  // namespace mirel::workspace::WorkspaceCameraEasingPresets
