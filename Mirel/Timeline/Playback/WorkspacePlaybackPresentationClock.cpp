/*
 * Stores the latest presented time and its unwrapped twin; a repeated pair is dropped, and a
 * change in the continuous time alone is stored without emitting timeChanged.
 */
#include "Mirel/Timeline/Playback/WorkspacePlaybackPresentationClock.h"

#include <cmath>

namespace mirel::timeline {

void WorkspacePlaybackPresentationClock::present(double time, std::optional<double> continuous) {
    if (!std::isfinite(time))
        return;
    double c = continuous && std::isfinite(*continuous) ? *continuous : time;
    if (time_ == time && continuousTime_ == c)
        return;
    bool timeDiffers = time_ != time;
    time_ = time;
    continuousTime_ = c;
    if (timeDiffers)
        Q_EMIT timeChanged(time_);
}

}  // namespace mirel::timeline
