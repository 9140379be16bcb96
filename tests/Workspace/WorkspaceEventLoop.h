#pragma once

#include <chrono>
#include <functional>

namespace mirel::workspace::testing {

// The bound of a wait for work that ends on any machine, however slowly (a model loading, a first
// frame drawing, a video decoding): only a hang outlasts it. Such work slows with whatever else the
// machine runs beside it (a cold start with the driver compiling every shader took 20 s beside four
// other runs on two cores), so a bound near its usual time fails on a busy machine.
inline constexpr std::chrono::seconds kHangTimeout{180};

// Spins the main thread's event loop until `condition` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Spins the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

}  // namespace mirel::workspace::testing
