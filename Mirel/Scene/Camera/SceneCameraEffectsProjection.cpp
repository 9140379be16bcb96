/*
 * Translates lens effects between the document's JSON and the settings. Reading falls back value
 * by value, through alternative keys, to a default. Writing compares four groups with the stored
 * effects and patches those that differ. The HDR and fringe groups carry a convention text that
 * the writer sets and the reader checks to decide how to scale the numbers. Aperture and focus
 * distance are read here but not written by patching.
 */
#include "Mirel/Scene/Camera/SceneCameraEffectsProjection.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "Mirel/Scene/Camera/SceneCameraJSONAccess.h"
#include "Mirel/Scene/Camera/SceneCameraJSONPatch.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Common/SceneBitEquality.h"

namespace mirel::scene::SceneCameraEffectsProjection {

namespace {

using namespace SceneCameraJSONAccess;

constexpr std::string_view kDepthOfField = "depthOfField";
constexpr std::string_view kMotionBlur = "motionBlur";
constexpr std::string_view kHDR = "hdr";
constexpr std::string_view kChromaticAberration = "chromaticAberration";
constexpr std::string_view kFringe = "fringe";
constexpr std::string_view kHDRRangeConvention = "mirelCompatibleV1";
constexpr std::string_view kStrengthConvention = "sceneKitNormalized";

// Treats zero, negative numbers and NaN as absent, so the fallback chains move on: an aperture of
// 0 beside a focus of 2.8 reads as 2.8.
std::optional<double> positiveNumber(const JSONObject& object, std::string_view key) {
    const auto value = number(object, key);
    return value && *value > 0 ? value : std::nullopt;
}

SceneCameraSettings::HDR decodedHDR(const JSONObject& hdr) {
    SceneCameraSettings::HDR result;
    // When both keys are present "enabled" wins, even if it is false and "wantsHDR" is true.
    result.enabled = boolean(hdr, "enabled").value_or(boolean(hdr, "wantsHDR").value_or(false));
    result.exposureAdaptationEnabled = boolean(hdr, "wantsExposureAdaptation").value_or(true);
    result.averageGray = number(hdr, "averageGray").value_or(0.18);
    result.exposureOffset = number(hdr, "exposureOffset").value_or(0);
    result.whitePoint = number(hdr, "whitePoint").value_or(1);
    // A missing or different convention text counts as legacy. patching writes the expected text,
    // so its output is not taken for legacy values on the next read.
    const bool usesLegacyRanges = !stringEquals(hdr, "valueRangeConvention", kHDRRangeConvention);
    return SceneCameraSettingsValidator::normalizedPersistedHDR(result, usesLegacyRanges);
}

SceneCameraSettings::ColorFringe decodedColorFringe(const JSONObject& fringe) {
    SceneCameraSettings::ColorFringe result;
    // The presence of "strength" decides what "intensity" means: beside a strength it is the
    // intensity, without one it stands in for the strength. An intensity of 0.4 alone gives
    // strength 0.4 and intensity 1.
    if (const auto strength = number(fringe, "strength")) {
        result.strength = *strength;
        result.intensity = number(fringe, "intensity")
                               .value_or(number(fringe, "colorFringeIntensity").value_or(1));
        // Older data stored the strength on a 0...100 scale.
        if (!stringEquals(fringe, "strengthConvention", kStrengthConvention) &&
            std::isfinite(result.strength)) {
            // Without the convention text 50 becomes 0.5; with it the number stays. patching
            // always writes the text together with the strength, otherwise each save and load
            // would divide it again.
            result.strength /= 100;
        }
    } else {
        // Numbers from these keys are taken as they stand, with no division and no look at the
        // convention text.
        result.strength =
            number(fringe, "colorFringeStrength").value_or(number(fringe, "intensity").value_or(0));
        result.intensity = number(fringe, "colorFringeIntensity").value_or(1);
    }
    return result;
}

}  // namespace

SceneCameraSettings::LensEffects settings(const JSONValue* camera, const JSONValue& renderEffects,
                                          double fallbackFocusDistance) {
    const JSONObject& entry = objectOrEmpty(camera);
    const JSONObject& effects = objectOrEmpty(&renderEffects);
    const JSONObject& depthOfField = memberObject(effects, kDepthOfField);
    const JSONObject& motionBlur = memberObject(effects, kMotionBlur);
    const JSONObject& hdr = memberObject(effects, kHDR);
    // An object under this key hides the "fringe" object completely, even when it is empty; the
    // two are not merged. patching writes to this key, so its values win over a "fringe" object
    // still in the tree.
    const JSONValue* chromaticAberration = effects.find(kChromaticAberration);
    const JSONObject& fringe = chromaticAberration && chromaticAberration->isObject()
                                   ? *chromaticAberration->object()
                                   : memberObject(effects, kFringe);

    SceneCameraSettings::LensEffects result;
    auto& focusBlur = result.focusBlur;
    focusBlur.enabled = boolean(depthOfField, "enabled").value_or(false);
    // Missing or unknown text reads as the centre.
    focusBlur.target = stringEquals(depthOfField, "focusTarget", "custom")
                           ? SceneCameraFocusTarget::custom
                           : SceneCameraFocusTarget::center;
    // The camera entry takes precedence over the depth-of-field object, here and for the distance
    // below.
    focusBlur.focus = positiveNumber(entry, "aperture")
                          .value_or(positiveNumber(depthOfField, "focus").value_or(5.6));
    focusBlur.focusDistance =
        positiveNumber(entry, "focusDistance")
            .value_or(
                positiveNumber(depthOfField, "focusDistance").value_or(fallbackFocusDistance));
    // Both counts are fixed and not looked up in the JSON.
    focusBlur.focalBlurSampleCount = 25;
    focusBlur.apertureBladeCount = 6;

    result.motionBlur.enabled = boolean(motionBlur, "enabled").value_or(false);
    result.motionBlur.intensity = number(motionBlur, "intensity").value_or(0);
    result.hdr = decodedHDR(hdr);
    result.colorFringe = decodedColorFringe(fringe);
    return result;
}

void patching(const SceneCameraSettings::LensEffects& effects,
              const SceneCameraSettings::LensEffects* stored, SceneCameraJSONPatch& renderEffects) {
    // Without stored effects this refers to the new ones, which spares the comparisons below a
    // null check; their outcome is then ignored by changed.
    const SceneCameraSettings::LensEffects& was = stored != nullptr ? *stored : effects;
    // True when there is nothing to compare with or when the group differs.
    const auto changed = [known = stored != nullptr](bool same) { return !known || !same; };
    const auto& focusBlur = effects.focusBlur;
    // The aperture and focus distance are left out of the comparison because this group does not
    // write them; changing only those leaves the depth-of-field object untouched.
    if (changed(focusBlur.enabled == was.focusBlur.enabled &&
                focusBlur.target == was.focusBlur.target)) {
        SceneCameraJSONPatch depthOfField = renderEffects.member(kDepthOfField);
        depthOfField.set("enabled", focusBlur.enabled);
        depthOfField.set("focusTarget", toString(focusBlur.target));
        // These two keys are dropped whenever the group is written, while other keys of the object
        // stay.
        depthOfField.erase("focusPoint");
        depthOfField.erase("maximumBlurRadius");
        renderEffects.setMember(kDepthOfField, std::move(depthOfField));
    }

    const auto& motion = effects.motionBlur;
    // Numbers are compared by bits, so 0.0 and -0.0 count as a change and a NaN equals itself when
    // its bits are the same.
    if (changed(motion.enabled == was.motionBlur.enabled &&
                isSameBits(motion.intensity, was.motionBlur.intensity))) {
        SceneCameraJSONPatch motionBlur = renderEffects.member(kMotionBlur);
        motionBlur.set("enabled", motion.enabled);
        motionBlur.set("intensity", motion.intensity);
        renderEffects.setMember(kMotionBlur, std::move(motionBlur));
    }

    const auto& values = effects.hdr;
    if (changed(values.enabled == was.hdr.enabled &&
                values.exposureAdaptationEnabled == was.hdr.exposureAdaptationEnabled &&
                isSameBits(values.averageGray, was.hdr.averageGray) &&
                isSameBits(values.exposureOffset, was.hdr.exposureOffset) &&
                isSameBits(values.whitePoint, was.hdr.whitePoint))) {
        SceneCameraJSONPatch hdr = renderEffects.member(kHDR);
        // The same flag goes under both keys, so a reader of either one sees the same state.
        hdr.set("enabled", values.enabled);
        hdr.set("wantsHDR", values.enabled);
        hdr.set("wantsExposureAdaptation", values.exposureAdaptationEnabled);
        hdr.set("averageGray", values.averageGray);
        hdr.set("exposureOffset", values.exposureOffset);
        hdr.set("whitePoint", values.whitePoint);
        // Has to accompany the numbers: without it the next read would pass them to the validator
        // as legacy ranges.
        hdr.set("valueRangeConvention", kHDRRangeConvention);
        renderEffects.setMember(kHDR, std::move(hdr));
    }

    const auto& colorFringe = effects.colorFringe;
    if (changed(isSameBits(colorFringe.strength, was.colorFringe.strength) &&
                isSameBits(colorFringe.intensity, was.colorFringe.intensity))) {
        SceneCameraJSONPatch fringe = renderEffects.member(kChromaticAberration);
        fringe.set("strength", colorFringe.strength);
        fringe.set("intensity", colorFringe.intensity);
        fringe.set("strengthConvention", kStrengthConvention);
        renderEffects.setMember(kChromaticAberration, std::move(fringe));
    }
}

}  // namespace mirel::scene::SceneCameraEffectsProjection
