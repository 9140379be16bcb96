#pragma once

#include <thread>

namespace mirel::support {

// Joins threads that their owners no longer wait for, on a thread of its own: an owner on the
// window thread hands over its stopping thread and goes at once, while the thread finishes its
// teardown (a graphics context, threads of its own) elsewhere. The process joins every handed
// thread before it exits.
namespace ThreadReaper {

// `thread` is joined on the reaper's thread; nothing if it is not joinable.
void adopt(std::thread thread);

// Blocks until every thread handed over so far has ended (the end of `main`, and tests).
void joinAll();

}  // namespace ThreadReaper

}  // namespace mirel::support
