/*
 * Checks the in and out points of a screen video and snaps them to a 1/600 s grid. The
 * one-argument check covers the range alone, the two-argument check runs it first and then
 * compares the out point with the source duration, and normalization ends by passing its snapped
 * range through both. Both checks return the range as given and report a failure by throwing.
 */
#include "Mirel/Scene/Devices/SceneVideoTrimRangeValidator.h"

#include <algorithm>
#include <cmath>

#include "Mirel/Scene/Common/SceneDomainFailure.h"

namespace mirel::scene {

namespace {
SceneDomainFailure invalidRange() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The device screen video trim range is invalid.", false, true,
                              std::nullopt, "Choose an in point before the out point.");
}

SceneDomainFailure exceedsSource() {
    return SceneDomainFailure(SceneDomainFailure::Code::invalidDevice,
                              "The device screen video trim exceeds the source duration.", false,
                              true, std::nullopt, "Choose an out point within the imported video.");
}

bool isWithinDay(double seconds) {
    return std::isfinite(seconds) && seconds >= 0 &&
           seconds <= SceneVideoTrimRangeValidator::kMaximumSeconds;
}

bool isUsableDuration(double seconds) {
    return std::isfinite(seconds) && seconds > 0 &&
           seconds <= SceneVideoTrimRangeValidator::kMaximumSeconds;
}

// Works in grid steps: 1.001 s is 600.6 steps, rounds to 601 and becomes about 1.001667 s.
double snappedToGrid(double seconds) {
    return std::round(seconds * 600) / 600;
}
}  // namespace

SceneVideoTrimRange SceneVideoTrimRangeValidator::validated(const SceneVideoTrimRange& range) {
    if (!isWithinDay(range.sourceStartSeconds) || !isWithinDay(range.sourceEndSeconds) ||
        !(range.sourceEndSeconds - range.sourceStartSeconds >= kGridSeconds)) {
        throw invalidRange();
    }
    return range;
}

SceneVideoTrimRange SceneVideoTrimRangeValidator::validated(const SceneVideoTrimRange& range,
                                                            double sourceDurationSeconds) {
    validated(range);
    if (!isUsableDuration(sourceDurationSeconds) ||
        !(range.sourceEndSeconds <= sourceDurationSeconds)) {
        throw exceedsSource();
    }
    return range;
}

SceneVideoTrimRange SceneVideoTrimRangeValidator::normalized(const SceneVideoTrimRange& range,
                                                             double sourceDurationSeconds) {
    if (!isUsableDuration(sourceDurationSeconds) ||
        !(range.sourceEndSeconds <= sourceDurationSeconds + kGridSeconds / 2)) {
        throw exceedsSource();
    }
    SceneVideoTrimRange snapped{snappedToGrid(range.sourceStartSeconds),
                                snappedToGrid(range.sourceEndSeconds)};
    validated(snapped);
    // Rounding up can carry the out point past the end of the source. With a duration and out
    // point of 10.001 s, 6000.6 steps become 6001, or about 10.001667 s, and the clamp brings that
    // back to 10.001.
    snapped.sourceEndSeconds = std::min(snapped.sourceEndSeconds, sourceDurationSeconds);
    // The clamp can leave less than one step, so the distance is tested again: an in point of 10.0
    // with the out point clamped to 10.001 is refused.
    return validated(snapped, sourceDurationSeconds);
}

}  // namespace mirel::scene
