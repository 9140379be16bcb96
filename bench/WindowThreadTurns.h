#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace mirel::bench {

// Each measured turn of the window thread, reported as the min, median and max in milliseconds
// and the number of turns.
class WindowThreadTurns {
public:
    // Times `turn` and returns how long it took.
    template <typename Turn>
    std::chrono::steady_clock::duration time(Turn&& turn) {
        const auto start = std::chrono::steady_clock::now();
        turn();
        const auto taken = std::chrono::steady_clock::now() - start;
        turns_.push_back(std::chrono::duration<double, std::milli>(taken).count());
        return taken;
    }
    void report(benchmark::State& state) {
        if (turns_.empty()) {
            return;
        }
        std::sort(turns_.begin(), turns_.end());
        state.counters["min_ms"] = turns_.front();
        state.counters["median_ms"] = turns_[turns_.size() / 2];
        state.counters["max_ms"] = turns_.back();
        state.counters["turns"] = static_cast<double>(turns_.size());
    }

private:
    std::vector<double> turns_;
};

}  // namespace mirel::bench
