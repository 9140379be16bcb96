#pragma once

namespace mirel::workspace {

// Makes sure a widget application exists on the off-screen platform (the test thread is the main
// thread), with the interface in English.
void ensureViewsTestApplication();
// Runs the event loop until no posted work is left.
void pumpEvents();

}  // namespace mirel::workspace
