#pragma once

#include <functional>

namespace mirel::canvas {

// Starts the decoding thread of a player. The player does not wait for it when it goes away (it
// tells it to stop, and the thread ends on its own soon after), so the main thread never blocks;
// threads still running when the process ends are waited for then, before anything they use
// is torn down.
void startPlaybackThread(std::function<void()> work);

}  // namespace mirel::canvas
