#pragma once

namespace mirel::workspace {

// Makes sure a Qt application object exists, so that work posted to the main thread has an event
// loop to run on (the test thread is the main thread).
void ensureWorkspaceTestApplication();
// Runs the event loop until no posted work is left.
void pumpEvents();

}  // namespace mirel::workspace
