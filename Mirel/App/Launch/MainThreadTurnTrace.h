#pragma once

namespace mirel::app {

// With the performance trace on, records every turn of the main thread's event loop (the work
// between two of its polls) that takes at least 4 ms as "turn <start> <duration>", so a
// benchmark can find the longest turn of any stretch of a run. The first turn runs from the
// start of the process (as the kernel dates it) to the first poll, so the work before the event
// loop runs (loading libraries, making the Qt application, composing the windows) is counted as
// what it is: a turn the window system waits through. Call once, first thing in `main`, before
// the Qt application exists (Qt's GLib event loop polls GLib's default context on the main
// thread); it writes "turns.watched" once it is in place and does nothing when the trace is off.
void watchMainThreadTurns();

}  // namespace mirel::app
