/*
 * Converts between time and content x and derives the scroll width and ruler step from the same
 * scale.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace mirel::timeline {

double WorkspaceTimelineGeometry::contentX(double t) const {
    return kLeadingInset + pointsPerSecond * std::min(std::max(t, 0.0), duration);
}

double WorkspaceTimelineGeometry::time(double x) const {
    double t = (x - kLeadingInset) / (pointsPerSecond > 1 ? pointsPerSecond : 1);
    return std::min(std::max(t, 0.0), duration);
}

double WorkspaceTimelineGeometry::contentWidth() const {
    // The trailing room lets the end scroll to the leading inset: viewport 800 and 1500 pt of time
    // give 2300.
    return std::max(viewportWidth, duration * pointsPerSecond + 2 * kLeadingInset +
                                       std::max(viewportWidth - 2 * kLeadingInset, 0.0));
}

double WorkspaceTimelineGeometry::majorTickInterval() const {
    // At 40 pt/s raw is 3.75, base 1, and the step 5 s.
    double raw = pointsPerSecond <= 1 ? 150 : 150 / pointsPerSecond;
    double base = std::pow(10.0, std::floor(std::log10(std::max(raw, 0.001))));
    for (double factor : {1.0, 2.0, 5.0})
        if (raw <= factor * base)
            return factor * base;
    return 10 * base;
}

}  // namespace mirel::timeline
