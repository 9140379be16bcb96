#pragma once

#include <optional>

namespace mirel::scene {

// The time rules every clip kind shares: a minimum length from the canvas frame rate, and the
// snapping that brings times within 1e-6 s of a limit onto it.
struct SceneClipTimeRange {
    static constexpr double kTolerance = 1e-6;

    double start = 0;
    double end = 0;

    // 1 s when the frame rate is at most 1, otherwise one frame but at least 1/240 s.
    static double minimumLength(double frameRate);

    // An end within the tolerance beyond the canvas duration becomes the duration; a length within
    // the tolerance short of the minimum is stretched, forwards when that stays inside the canvas,
    // otherwise by moving the start earlier.
    static SceneClipTimeRange canonical(double start, double end, double canvasDuration,
                                        double minimumLength);

    // Finite, starting at or after 0, ending inside the canvas and at least the minimum long
    // (within the tolerance).
    bool isAcceptable(double canvasDuration, double minimumLength) const;

    // A duration from which on `canonical` and `isAcceptable` give the same answers for these
    // times on every longer canvas too: the end, unless the length is stretched to the minimum
    // (which reads the duration), then nothing.
    static std::optional<double> durationFloor(double start, double end, double minimumLength);

    // Whether two ranges share time; ranges that only touch do not.
    bool overlaps(double otherStart, double otherEnd) const {
        return start < otherEnd && otherStart < end;
    }
};

}  // namespace mirel::scene
