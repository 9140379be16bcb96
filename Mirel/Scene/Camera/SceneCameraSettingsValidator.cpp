#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene::SceneCameraSettingsValidator {

namespace {

constexpr std::size_t kMaximumIDCharacters = 180;
constexpr std::size_t kMaximumNameCharacters = 120;
constexpr std::size_t kMaximumNameBytes = 1024;
constexpr double kRotationStepDegrees = 22.5;
constexpr double kRotationLimit = 1000000;

[[noreturn]] void fail(std::string_view message) {
    throw SceneDomainFailure(SceneDomainFailure::Code::invalidCamera, std::string(message), true,
                             true, std::nullopt, std::string(kSuggestedAction));
}

// The code points of UTF-8 text, or nothing when the text is not valid UTF-8.
std::optional<std::vector<UChar32>> codePoints(std::string_view text) {
    std::vector<UChar32> result;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 codePoint = 0;
        U8_NEXT(bytes, offset, length, codePoint);
        if (codePoint < 0) {
            return std::nullopt;
        }
        result.push_back(codePoint);
    }
    return result;
}

// White space and line breaks: every separator (Zs, Zl, Zp), U+0009...U+000D and U+0085.
bool isWhitespaceOrNewline(UChar32 codePoint) {
    if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85) {
        return true;
    }
    return (U_GET_GC_MASK(codePoint) & U_GC_Z_MASK) != 0;
}

// Control and format characters (Cc, Cf).
bool isControlCharacter(UChar32 codePoint) {
    return (U_GET_GC_MASK(codePoint) & (U_GC_CC_MASK | U_GC_CF_MASK)) != 0;
}

// Letters, marks and digits of any script (L*, M*, N*).
bool isAlphanumeric(UChar32 codePoint) {
    return (U_GET_GC_MASK(codePoint) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The text without leading and trailing white space and line breaks; invalid UTF-8 is kept whole
// (the identity check refuses it afterwards).
std::string trimmed(const std::string& text) {
    const auto bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 codePoint = 0;
        U8_NEXT(bytes, next, length, codePoint);
        if (codePoint < 0 || !isWhitespaceOrNewline(codePoint)) {
            break;
        }
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 codePoint = 0;
        U8_PREV(bytes, start, previous, codePoint);
        if (codePoint < 0 || !isWhitespaceOrNewline(codePoint)) {
            break;
        }
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

// User-perceived characters (extended grapheme clusters), or nothing when ICU fails.
std::optional<std::size_t> graphemeCount(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !iterator) {
        return std::nullopt;
    }
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    iterator->setText(unicode);
    std::size_t count = 0;
    for (auto boundary = iterator->next(); boundary != icu::BreakIterator::DONE;
         boundary = iterator->next()) {
        ++count;
    }
    return count;
}

bool isValidName(const std::string& name) {
    if (name.empty() || name.size() > kMaximumNameBytes) {
        return false;
    }
    const auto scalars = codePoints(name);
    if (!scalars) {
        return false;
    }
    for (const UChar32 codePoint : *scalars) {
        if (isControlCharacter(codePoint)) {
            return false;
        }
    }
    const auto characters = graphemeCount(name);
    return characters && *characters <= kMaximumNameCharacters;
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
double clamped(double value, double lower, double upper) {
    if (value <= lower) {
        return lower;
    }
    return value > upper ? upper : value;
}

double clampedFinite(double value, double lower, double upper) {
    return std::isfinite(value) ? clamped(value, lower, upper) : value;
}

}  // namespace

SceneCameraSettings validated(const SceneCameraSettings& settings) {
    SceneCameraSettings result = settings;
    result.name = trimmed(settings.name);
    if (!isSafeCameraID(result.id) || !isValidName(result.name)) {
        fail(kIdentityInvalidMessage);
    }
    if (!hasSupportedRanges(result)) {
        fail(kOutOfRangeMessage);
    }
    return result;
}

bool isSafeCameraID(std::string_view id) {
    if (id.empty() || id.find("..") != std::string_view::npos) {
        return false;
    }
    const auto scalars = codePoints(id);
    if (!scalars || scalars->size() > kMaximumIDCharacters) {
        return false;
    }
    for (const UChar32 codePoint : *scalars) {
        if (!isAlphanumeric(codePoint) && codePoint != '-' && codePoint != '_' &&
            codePoint != '.') {
            return false;
        }
    }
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
    orbit.x = clamped(orbit.x, -kRotationLimit, kRotationLimit);
    orbit.y = clamped(orbit.y, -kRotationLimit, kRotationLimit);
    orbit.z = clamped(orbit.z, -kRotationLimit, kRotationLimit);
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
