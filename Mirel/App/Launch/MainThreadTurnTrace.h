#pragma once

#include <chrono>

namespace mirel::app {

// With the performance trace on, records every turn of the main thread's event loop (the work
// between two of its polls) that takes at least `shortestRecorded` (4 ms unless told; zero
// records every turn) as "turn <start> <duration>", so a
// benchmark can find the longest turn of any stretch of a run. The trace covers the process from
// its start (as the kernel dates it): loading the program up to `main` is the span
// "process.load", and the first turn runs from `main` to the first poll, so the work before the
// event loop runs (making the Qt application, its look) counts as the turn it is. Call once,
// first thing in `main`, before the Qt application exists (Qt's GLib event loop polls GLib's
// default context on the main thread); it writes "turns.watched" once it is in place and does
// nothing when the trace is off.
void watchMainThreadTurns(
    std::chrono::steady_clock::duration shortestRecorded = std::chrono::milliseconds(4));

}  // namespace mirel::app
