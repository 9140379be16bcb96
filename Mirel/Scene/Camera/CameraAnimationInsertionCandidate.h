#pragma once

namespace mirel::scene {

// A proposed time range, in timeline seconds, for a new camera clip.
struct CameraAnimationInsertionCandidate {
    double startTime = 0;
    double endTime = 0;

    friend bool operator==(const CameraAnimationInsertionCandidate&,
                           const CameraAnimationInsertionCandidate&) = default;
};

}  // namespace mirel::scene
