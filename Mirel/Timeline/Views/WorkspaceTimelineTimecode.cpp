/*
 * Formats seconds and zoom factors as short texts. Unusable input is first replaced by a plain
 * number, 0 for a time and 1 for a non-finite zoom, and the decimals are then chosen by the kind
 * and size of the value.
 */
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace mirel::timeline::WorkspaceTimelineTimecode {

namespace {
// Fixed-point text with a point for the decimal separator whatever the process locale (the C
// library's printf follows LC_NUMERIC), rounded as printf rounds: the exact value, ties to even.
std::string fixed(double value, int precision) {
    char buffer[512];  // room for the largest double in full
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return std::string(buffer, result.ptr);
}
std::string zeroPadded(std::string text, std::size_t width) {
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}
double positiveOrZero(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}
}  // namespace

std::string preciseString(double value) {
    double t = positiveOrZero(value);
    auto minutes = static_cast<std::int64_t>(t / 60);
    double seconds = t - 60.0 * static_cast<double>(minutes);
    // 59.996 s gives 5999.6, rounds to 6000 and becomes "1:00.00"; the test works in hundredths
    // because that is what is printed.
    if (std::round(seconds * 100) >= 6000) {
        ++minutes;
        seconds = 0;
    }
    // Width 5 is two digits, the point and two decimals: 5.25 becomes "05.25".
    return std::to_string(minutes) + ":" + zeroPadded(fixed(seconds, 2), 5);
}

std::string durationString(double value) {
    double d = std::isfinite(value) && value > 0 ? value : 0;
    // Tested before the whole-number case, which would turn 0.004 into "0s".
    if (d > 0 && d < 0.01)
        return fixed(d, 3) + "s";
    if (d >= 0.01 && d < 0.1)
        return fixed(d, 2) + "s";
    if (std::fabs(d - std::round(d)) < 0.005)
        return fixed(d, 0) + "s";
    return fixed(d, 1) + "s";
}

std::string zoomString(double value) {
    double z = std::isfinite(value) ? value : 1;
    if (z <= 0)
        z = 0;
    // 1.004 reads "1×"; 0.25 keeps two decimals and 0.7 one.
    if (std::fabs(z - std::round(z)) < 0.005)
        return fixed(z, 0) + "\u00d7";
    if (z < 0.5)
        return fixed(z, 2) + "\u00d7";
    return fixed(z, 1) + "\u00d7";
}

std::string rulerString(double value) {
    double t = positiveOrZero(value);
    auto minutes = static_cast<std::int64_t>(t / 60);
    // Cut down, not rounded: 125.9 s reads "2:05".
    auto seconds = static_cast<std::int64_t>(std::floor(t)) % 60;
    return std::to_string(minutes) + ":" + zeroPadded(std::to_string(seconds), 2);
}

std::string wholeSecondDurationString(double value) {
    double seconds = 0;
    // 0.2 rounds to 0 and is lifted to "1s"; 2.6 gives "3s".
    if (std::isfinite(value) && value > 0)
        seconds = std::max(std::round(value), 1.0);
    return fixed(seconds, 0) + "s";
}

}  // namespace mirel::timeline::WorkspaceTimelineTimecode
