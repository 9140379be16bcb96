#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"

#include <array>
#include <cmath>
#include <string>

#include "Mirel/Scene/Clips/SceneClipText.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::scene::SceneCameraSettingsValidator {

namespace {

constexpr std::size_t kMaximumCameraNameCharacters = 120;
constexpr std::size_t kMaximumCameraNameBytes = 1024;
constexpr double kRotationStepDegrees = 22.5;
constexpr double kRotationLimit = 1000000;

[[noreturn]] void fail(std::string_view message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidCamera, std::string(message), true,
                             true, std::nullopt, std::string(kSuggestedAction));
}

bool within(double value, double lower, double upper) {
    return value >= lower && value <= upper;
}

bool hasSupportedRanges(const SceneCameraSettings& settings) {
    const auto& rig = settings.rig;
    const auto& adjustments = settings.imageAdjustments;
    const auto& effects = settings.lensEffects;
    const std::array<double, 24> values{
        rig.pivot.x,
        rig.pivot.y,
        rig.pivot.z,
        rig.cameraLocalPosition.x,
        rig.cameraLocalPosition.y,
        rig.cameraLocalPosition.z,
        rig.orbitRotationDegrees.x,
        rig.orbitRotationDegrees.y,
        rig.orbitRotationDegrees.z,
        settings.fieldOfViewDegrees,
        settings.clipping.zNear,
        settings.clipping.zFar,
        adjustments.contrast,
        adjustments.saturation,
        adjustments.vignettePower,
        adjustments.vignetteIntensity,
        effects.focusBlur.focus,
        effects.focusBlur.focusDistance,
        effects.motionBlur.intensity,
        effects.hdr.averageGray,
        effects.hdr.exposureOffset,
        effects.hdr.whitePoint,
        effects.colorFringe.strength,
        effects.colorFringe.intensity,
    };
    for (const double value : values) {
        if (!std::isfinite(value)) {
            return false;
        }
    }
    for (const auto* vector : {&rig.pivot, &rig.cameraLocalPosition}) {
        for (const double component : {vector->x, vector->y, vector->z}) {
            if (std::abs(component) > 10000) {
                return false;
            }
        }
    }
    const auto& orbit = rig.orbitRotationDegrees;
    for (const double angle : {orbit.x, orbit.y, orbit.z}) {
        if (!within(angle, -kRotationLimit, kRotationLimit)) {
            return false;
        }
    }
    const auto& clipping = settings.clipping;
    const auto& focusBlur = effects.focusBlur;
    return within(settings.fieldOfViewDegrees, 5, 150) && clipping.zNear > 0 &&
           clipping.zNear < clipping.zFar && within(adjustments.contrast, 0, 1) &&
           within(adjustments.saturation, 0, 1) && within(adjustments.vignettePower, 0, 1) &&
           within(adjustments.vignetteIntensity, 0, 1) && within(focusBlur.focus, 0.001, 64) &&
           within(focusBlur.focusDistance, 0.01, 10000) && focusBlur.focalBlurSampleCount >= 1 &&
           focusBlur.focalBlurSampleCount <= 1024 && focusBlur.apertureBladeCount >= 1 &&
           focusBlur.apertureBladeCount <= 64 && within(effects.motionBlur.intensity, 0, 1) &&
           within(effects.hdr.averageGray, 0, 1) && within(effects.hdr.exposureOffset, 0, 3) &&
           within(effects.hdr.whitePoint, 0, 1) && within(effects.colorFringe.strength, 0, 1) &&
           within(effects.colorFringe.intensity, 0, 1);
}

// At or below the lower bound gives the lower bound, above the upper bound the upper bound.
double clampedToRange(double value, double lower, double upper) {
    if (value <= lower) {
        return lower;
    }
    return value > upper ? upper : value;
}

double clampedFinite(double value, double lower, double upper) {
    return std::isfinite(value) ? clampedToRange(value, lower, upper) : value;
}

// Whether the trimmed name is within the name bounds. Counting characters segments the text with
// ICU, and a session validates the same few camera names over and over: the last name that passed
// on this thread passes again without being counted (the check is a pure function of the text).
bool isBoundedName(const std::string& name) {
    thread_local std::string lastPassed;
    if (!lastPassed.empty() && name == lastPassed) {
        return true;
    }
    if (!support::isBoundedText(name, kMaximumCameraNameCharacters, kMaximumCameraNameBytes)) {
        return false;
    }
    lastPassed = name;
    return true;
}

// The name trimmed of white space and line breaks. Trimming decodes the text; the name trimmed last
// on this thread is reused for the same text (trimming is a pure function of it).
std::string trimmedName(const std::string& name) {
    thread_local std::string lastName;
    thread_local std::string lastTrimmed;
    if (name.empty() || name != lastName) {
        lastTrimmed = support::trimmingWhitespaceAndNewlines(name);
        lastName = name;
    }
    return lastTrimmed;
}

}  // namespace

SceneCameraSettings validated(const SceneCameraSettings& settings) {
    SceneCameraSettings result = settings;
    result.name = trimmedName(settings.name);
    if (!isSafeCameraID(result.id) || !isBoundedName(result.name)) {
        fail(kIdentityInvalidMessage);
    }
    if (!hasSupportedRanges(result)) {
        fail(kOutOfRangeMessage);
    }
    return result;
}

bool isSafeCameraID(std::string_view id) {
    // Camera and clip identifiers follow one rule. It segments the text with ICU, and a session
    // checks the same few cameras over and over: the identifier that passed last on this thread
    // passes again without being checked (the rule is a pure function of the text).
    thread_local std::string lastPassed;
    if (!lastPassed.empty() && id == lastPassed) {
        return true;
    }
    if (!SceneClipText::isSafeIdentifier(id)) {
        return false;
    }
    lastPassed = id;
    return true;
}

SceneCameraSettings applying(SceneCameraRotationCommand command,
                             const SceneCameraSettings& settings) {
    SceneCameraSettings result = settings;
    auto& orbit = result.rig.orbitRotationDegrees;
    switch (command) {
        case SceneCameraRotationCommand::pitchUp:
            orbit.x += kRotationStepDegrees;
            break;
        case SceneCameraRotationCommand::pitchDown:
            orbit.x -= kRotationStepDegrees;
            break;
        case SceneCameraRotationCommand::yawLeft:
            orbit.y += kRotationStepDegrees;
            break;
        case SceneCameraRotationCommand::yawRight:
            orbit.y -= kRotationStepDegrees;
            break;
        case SceneCameraRotationCommand::rollLeft:
            orbit.z -= kRotationStepDegrees;
            break;
        case SceneCameraRotationCommand::rollRight:
            orbit.z += kRotationStepDegrees;
            break;
        case SceneCameraRotationCommand::reset:
            orbit = {};
            break;
    }
    orbit.x = clampedToRange(orbit.x, -kRotationLimit, kRotationLimit);
    orbit.y = clampedToRange(orbit.y, -kRotationLimit, kRotationLimit);
    orbit.z = clampedToRange(orbit.z, -kRotationLimit, kRotationLimit);
    return result;
}

SceneCameraSettings::HDR normalizedPersistedHDR(const SceneCameraSettings::HDR& hdr,
                                                bool usesLegacyRanges) {
    if (!usesLegacyRanges) {
        return hdr;
    }
    SceneCameraSettings::HDR result = hdr;
    result.averageGray = clampedFinite(hdr.averageGray, 0, 1);
    result.exposureOffset = clampedFinite(hdr.exposureOffset, 0, 3);
    result.whitePoint = clampedFinite(hdr.whitePoint, 0, 1);
    return result;
}

std::optional<std::int64_t> positiveInteger(std::optional<double> value) {
    if (!value || !std::isfinite(*value) || *value < 1 || *value > 1024 ||
        std::trunc(*value) != *value) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*value);
}

}  // namespace mirel::scene::SceneCameraSettingsValidator
