#pragma once

#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

namespace mirel::scene {

// Limits of a screen video's in and out points. Failures are SceneDomainFailure "invalid_device".
class SceneVideoTrimRangeValidator {
public:
    static constexpr double kMaximumSeconds = 86'400;
    // The grid the in and out points snap to, and the shortest range.
    static constexpr double kGridSeconds = 1.0 / 600;

    // Both ends finite within 0...86,400 s and at least one grid step apart.
    static SceneVideoTrimRange validated(const SceneVideoTrimRange& range);
    // As above, and the out point within a finite source duration in (0, 86,400] s.
    static SceneVideoTrimRange validated(const SceneVideoTrimRange& range,
                                         double sourceDurationSeconds);
    // Snaps both ends to the 1/600 s grid (halves away from zero) and clamps the out point to the
    // duration; an out point up to half a grid step past the duration is accepted.
    static SceneVideoTrimRange normalized(const SceneVideoTrimRange& range,
                                          double sourceDurationSeconds);
};

}  // namespace mirel::scene
