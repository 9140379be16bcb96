/*
 * Accepts a volume from 0 to 1 and rounds it to six decimal places.
 */
#include "Mirel/Scene/Devices/SceneDeviceScreenVideoAudioValidator.h"

#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

namespace {
SceneDomainFailure invalidVolume() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The device screen video audio volume is invalid.", false, true,
                              std::nullopt, "Choose a volume between silence and full volume.");
}
}  // namespace

void SceneDeviceScreenVideoAudioValidator::validate(double volume) {
    // NaN would slip through both comparisons, so finiteness is tested separately.
    if (!std::isfinite(volume) || volume < 0 || volume > 1) {
        throw invalidVolume();
    }
}

double SceneDeviceScreenVideoAudioValidator::normalized(double volume) {
    validate(volume);
    // For example, 0.1234567 becomes 123456.7, then 123457, then 0.123457.
    double snapped = std::round(volume * 1'000'000) / 1'000'000;
    // Also turns -0.0, which passes validate, into plain 0.0.
    if (snapped <= 0) {
        return 0.0;
    }
    return snapped > 1 ? 1.0 : snapped;
}

}  // namespace mirel::scene
