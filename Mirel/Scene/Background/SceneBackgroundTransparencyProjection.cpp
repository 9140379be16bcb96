/*
 * Decides from the validated background of a document whether output needs an alpha channel. Only
 * the settings of the active mode count, and doubtful cases answer true, since dropping alpha
 * would lose transparency.
 */
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneGradientPresetCatalog.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene {
namespace {

// NaN never counts as translucent: the comparison is false for it.
bool isTranslucent(const SceneBackgroundColor& color) {
    return color.alpha < 1;
}

// An absent color draws nothing of its own and does not count as translucent.
bool isTranslucent(const std::optional<SceneBackgroundColor>& color) {
    return color && isTranslucent(*color);
}

}  // namespace

bool SceneBackgroundTransparencyProjection::requiresAlphaPreservation(
    const SceneDocument& document) {
    const SceneBackgroundSettings settings = SceneBackgroundProjection::settings(document);
    // The media modes are judged by the background color, not by the media: a video over a color
    // with alpha 0.5 answers true.
    switch (settings.mode) {
        case SceneBackgroundMode::color:
        case SceneBackgroundMode::image:
        case SceneBackgroundMode::desktopImage:
        case SceneBackgroundMode::video:
            return isTranslucent(settings.color);
        case SceneBackgroundMode::linear:
            return isTranslucent(settings.linear.startColor) ||
                   isTranslucent(settings.linear.endColor);
        case SceneBackgroundMode::radial:
            return isTranslucent(settings.radial.startColor) ||
                   isTranslucent(settings.radial.endColor);
        case SceneBackgroundMode::gradientPreset:
            return presetMayContainTransparency(settings.gradientPreset.presetID);
        case SceneBackgroundMode::sky:
            return !settings.sky.useAsBackground;
        case SceneBackgroundMode::transparent:
            return true;
    }
    // Reached only for a value outside the enumeration; keeping alpha is the cautious answer.
    return true;
}

bool SceneBackgroundTransparencyProjection::presetMayContainTransparency(
    const SceneGradientPresetID& presetID) {
    const SceneGradientPresetDefinition* definition =
        SceneGradientPresetCatalog::definition(presetID);
    if (definition == nullptr || isTranslucent(definition->backgroundColor)) {
        return true;
    }
    // One translucent color in any layer or stop is enough, even if an opaque layer might cover
    // it, hence "may".
    for (const SceneGradientPresetLayer& layer : definition->layers) {
        if (isTranslucent(layer.backgroundColor)) {
            return true;
        }
        for (const SceneGradientPresetStop& stop : layer.stops) {
            if (isTranslucent(stop.color)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace mirel::scene
