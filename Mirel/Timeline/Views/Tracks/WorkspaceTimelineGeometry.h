#pragma once

namespace mirel::timeline {

// What one layout pass of the tracks shows horizontally: equal when all three fields are equal.
// Time t lies at content x 28 + pointsPerSecond × t.
struct WorkspaceTimelineGeometry {
    double duration = 0;
    double pointsPerSecond = 150;
    double viewportWidth = 0;

    friend bool operator==(const WorkspaceTimelineGeometry&,
                           const WorkspaceTimelineGeometry&) = default;
    static constexpr double kLeadingInset = 28;
    // Content x of time t (clamped to the duration).
    double contentX(double time) const;
    // Time at content x, clamped to the duration.
    double time(double contentX) const;
    double contentWidth() const;
    // Seconds between major ruler ticks: 1, 2 or 5 times a power of ten, at least 150 pt apart.
    double majorTickInterval() const;
};

}  // namespace mirel::timeline
