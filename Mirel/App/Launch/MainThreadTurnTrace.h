#pragma once

namespace mirel::app {

// With the performance trace on, records every turn of the main thread's event loop (the work
// between two of its polls) that takes at least 4 ms as "turn <start> <duration>", so a
// benchmark can find the longest turn of any stretch of a run. Call once on the main thread
// after the Qt application exists; it writes "turns.watched" once it is in place and does
// nothing when the trace is off or the event loop is not GLib's.
void watchMainThreadTurns();

}  // namespace mirel::app
