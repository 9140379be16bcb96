#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace mirel::timeline::WorkspaceTimelineTimecode {

namespace {
template <typename... Args>
std::string format(const char* pattern, Args... args) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}
double positiveOrZero(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}
}  // namespace

std::string preciseString(double value) {
    double t = positiveOrZero(value);
    auto minutes = static_cast<std::int64_t>(t / 60);
    double seconds = t - 60.0 * static_cast<double>(minutes);
    if (std::round(seconds * 100) >= 6000) {
        ++minutes;
        seconds = 0;
    }
    return format("%lld:%05.2f", static_cast<long long>(minutes), seconds);
}

std::string durationString(double value) {
    double d = std::isfinite(value) && value > 0 ? value : 0;
    if (d > 0 && d < 0.01)
        return format("%.3fs", d);
    if (d >= 0.01 && d < 0.1)
        return format("%.2fs", d);
    if (std::fabs(d - std::round(d)) < 0.005)
        return format("%.0fs", d);
    return format("%.1fs", d);
}

std::string zoomString(double value) {
    double z = std::isfinite(value) ? value : 1;
    if (z <= 0)
        z = 0;
    if (std::fabs(z - std::round(z)) < 0.005)
        return format("%.0f\u00d7", z);
    if (z < 0.5)
        return format("%.2f\u00d7", z);
    return format("%.1f\u00d7", z);
}

std::string rulerString(double value) {
    double t = positiveOrZero(value);
    auto minutes = static_cast<std::int64_t>(t / 60);
    auto seconds = static_cast<std::int64_t>(std::floor(t)) % 60;
    return format("%lld:%02lld", static_cast<long long>(minutes), static_cast<long long>(seconds));
}

std::string wholeSecondDurationString(double value) {
    double seconds = 0;
    if (std::isfinite(value) && value > 0)
        seconds = std::max(std::round(value), 1.0);
    return format("%.0fs", seconds);
}

}  // namespace mirel::timeline::WorkspaceTimelineTimecode
