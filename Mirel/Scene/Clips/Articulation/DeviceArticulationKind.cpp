/*
 * Converts articulation kinds to and from text through one pair of constants, so both directions
 * agree.
 */
#include "Mirel/Scene/Clips/Articulation/DeviceArticulationKind.h"

namespace mirel::scene {

namespace {
constexpr std::string_view kRotationRadians = "rotationRadians";
constexpr std::string_view kTranslationMeters = "translationMeters";
}  // namespace

// Every kind but rotationRadians takes the second branch, so a third enumerator would also come
// out as "translationMeters" until it gets a case here.
std::string_view toString(DeviceArticulationKind kind) {
    return kind == DeviceArticulationKind::rotationRadians ? kRotationRadians : kTranslationMeters;
}

std::optional<DeviceArticulationKind> deviceArticulationKindFromString(std::string_view text) {
    if (text == kRotationRadians) {
        return DeviceArticulationKind::rotationRadians;
    }
    if (text == kTranslationMeters) {
        return DeviceArticulationKind::translationMeters;
    }
    return std::nullopt;
}

}  // namespace mirel::scene
