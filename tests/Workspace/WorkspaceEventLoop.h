#pragma once

#include <chrono>
#include <functional>

namespace mirel::workspace::testing {

// Spins the main thread's event loop until `condition` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Spins the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

}  // namespace mirel::workspace::testing
