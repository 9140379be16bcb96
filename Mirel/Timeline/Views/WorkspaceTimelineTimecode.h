#pragma once

#include <string>

namespace mirel::timeline {

// The short, unlocalised texts of times, durations and zoom factors on the timeline (a point as
// the decimal separator, digits not grouped).
namespace WorkspaceTimelineTimecode {
// Minutes and seconds with hundredths, "1:05.25"; non-finite or negative times count as 0. A
// remainder that rounds up to a whole minute carries into the minutes ("1:00.00", never
// "0:60.00").
std::string preciseString(double seconds);
// "0.004s", "0.05s", "2s", "2.3s".
std::string durationString(double seconds);
// "1×", "0.25×", "0.7×".
std::string zoomString(double zoom);
// Whole minutes and seconds, "2:05".
std::string rulerString(double seconds);
// Whole seconds, at least 1 s for a positive duration, "3s".
std::string wholeSecondDurationString(double seconds);
}  // namespace WorkspaceTimelineTimecode

}  // namespace mirel::timeline
