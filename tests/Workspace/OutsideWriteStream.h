#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mirel::workspace::testing {

// Another writer committing at a steady rate on a thread of its own, as the agent's helper writes
// a few times a second while the person edits. `write(count)` commits the count-th write and
// returns whether it was taken; a write refused (the project moved on meanwhile) is tried again
// with the next count at the next tick.
class OutsideWriteStream {
public:
    OutsideWriteStream(std::chrono::milliseconds interval, std::function<bool(int count)> write)
        : write_(std::move(write)), thread_([this, interval](std::stop_token stop) {
              int count = 0;
              while (!stop.stop_requested()) {
                  bool taken = false;
                  try {
                      taken = write_(count);
                  } catch (...) {
                      taken = false;
                  }
                  if (taken) {
                      std::lock_guard lock(mutex_);
                      taken_.push_back(count);
                  }
                  ++count;
                  std::this_thread::sleep_for(interval);
              }
          }) {}
    ~OutsideWriteStream() { stop(); }

    // Ends the stream once the write in progress returned.
    void stop() {
        thread_.request_stop();
        if (thread_.joinable())
            thread_.join();
    }
    // The counts of the writes taken, oldest first.
    std::vector<int> taken() const {
        std::lock_guard lock(mutex_);
        return taken_;
    }

private:
    std::function<bool(int)> write_;
    mutable std::mutex mutex_;
    std::vector<int> taken_;
    std::jthread thread_;
};

}  // namespace mirel::workspace::testing
