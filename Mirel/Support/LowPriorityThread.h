#pragma once

#include <functional>

namespace mirel::support {

// Runs `work` on a thread of its own whose CPU priority is below that of the calling thread (its
// nice value raised by kLowerPriorityBy, as far as the system allows), waits for it and rethrows
// what it threw. For background work that can take a whole core for long (an offline render of a
// picture nobody waits for): on a busy or single-core machine the window thread then keeps the
// core, where a worker at its own priority took most of it. A thread of its own, because an
// ordinary process can lower its threads' priority but never raise it back, and a shared worker
// would stay slow for the work it runs next. Blocking: call it from a worker, never the window
// thread.
void runAtLowPriority(const std::function<void()>& work);

inline constexpr int kLowerPriorityBy = 10;

}  // namespace mirel::support
