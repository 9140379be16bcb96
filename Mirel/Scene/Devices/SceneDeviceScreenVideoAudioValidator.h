#pragma once

namespace mirel::scene {

// The volume of a screen video's own sound, 0 (silent) to 1 (full).
// Failures are SceneDomainFailure "invalid_device".
class SceneDeviceScreenVideoAudioValidator {
public:
    static constexpr double kResolution = 1e-6;

    // Accepts a finite volume within 0...1 (negative zero included).
    static void validate(double volume);
    // The validated volume snapped to 1e-6 (halves away from zero), held within 0...1, with a
    // result at or below 0 given as +0.
    static double normalized(double volume);
};

}  // namespace mirel::scene
