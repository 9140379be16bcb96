#pragma once

#include <chrono>
#include <string_view>

namespace mirel::support {

// An opt-in record of the moments the running application reaches, for the benchmarks that time
// it from outside. With the environment variable MIREL_TRACE_FILE naming a file, each mark
// appends the line "<name> <steady-clock nanoseconds>" to it (the steady clock is the system's
// monotonic clock, which the benchmark that started the process reads too); without the
// variable every call returns at once and nothing is written. Any thread.
class PerformanceTrace {
public:
    static bool isEnabled();
    // Appends `name` and the current time.
    static void mark(std::string_view name);
    // Appends `name` and the current time the first time it is marked in this process only.
    static void markOnce(std::string_view name);
    // Appends "<name> <start nanoseconds> <duration nanoseconds>".
    static void span(std::string_view name, std::chrono::steady_clock::time_point start,
                     std::chrono::steady_clock::duration duration);
};

// Appends a span of `name` from its construction to its destruction (when the trace is on).
class PerformanceTraceSpan {
public:
    explicit PerformanceTraceSpan(std::string_view name)
        : name_(name), start_(std::chrono::steady_clock::now()) {}
    ~PerformanceTraceSpan() {
        PerformanceTrace::span(name_, start_, std::chrono::steady_clock::now() - start_);
    }
    PerformanceTraceSpan(const PerformanceTraceSpan&) = delete;
    PerformanceTraceSpan& operator=(const PerformanceTraceSpan&) = delete;

private:
    std::string_view name_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace mirel::support
