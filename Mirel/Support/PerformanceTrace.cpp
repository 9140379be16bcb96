/*
 * Appends timing lines to a file chosen by the environment. Marks and spans pass through one line
 * writer, which shares a descriptor that the first call from any thread opens. The outcome of that
 * first call, off or on, holds until the process ends.
 */
#include "Mirel/Support/PerformanceTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace mirel::support {

namespace {

// The trace file, opened once for appending; -1 when tracing is off or the file cannot be opened.
int performanceTraceDescriptor() {
    // Initialising a function-local static is thread-safe, so the variable is read and the file
    // opened once; a later change to the environment has no effect.
    static const int descriptor = [] {
        const char* path = std::getenv("MIREL_TRACE_FILE");
        if (path == nullptr || *path == '\0') {
            return -1;
        }
        return ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }();
    return descriptor;
}

long long performanceTraceNanoseconds(std::chrono::steady_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// One line in one write: lines from several threads never interleave in an appended file.
void writePerformanceTraceLine(std::string_view name, long long first, long long second,
                               bool withSecond) {
    const int descriptor = performanceTraceDescriptor();
    if (descriptor < 0) {
        return;
    }
    // Two values of at most 20 characters each, two spaces, the newline and the terminator need 44
    // bytes, so snprintf never truncates and its length is valid for append.
    char numbers[64];
    const int length = withSecond
                           ? std::snprintf(numbers, sizeof numbers, " %lld %lld\n", first, second)
                           : std::snprintf(numbers, sizeof numbers, " %lld\n", first);
    std::string line(name);
    line.append(numbers, static_cast<std::size_t>(length));
    [[maybe_unused]] const auto written = ::write(descriptor, line.data(), line.size());
}

}  // namespace

bool PerformanceTrace::isEnabled() {
    return performanceTraceDescriptor() >= 0;
}

void PerformanceTrace::mark(std::string_view name) {
    if (!isEnabled()) {
        return;
    }
    writePerformanceTraceLine(name, performanceTraceNanoseconds(std::chrono::steady_clock::now()),
                              0, false);
}

void PerformanceTrace::markOnce(std::string_view name) {
    if (!isEnabled()) {
        return;
    }
    // Reached only with tracing on, so names are not collected otherwise.
    static std::mutex mutex;
    static std::set<std::string, std::less<>> marked;
    {
        std::lock_guard lock(mutex);
        // emplace reports false for a name already present; of several threads racing on one name,
        // exactly one goes on to write, after the lock is released.
        if (!marked.emplace(name).second) {
            return;
        }
    }
    mark(name);
}

void PerformanceTrace::span(std::string_view name, std::chrono::steady_clock::time_point start,
                            std::chrono::steady_clock::duration duration) {
    if (!isEnabled()) {
        return;
    }
    writePerformanceTraceLine(
        name, performanceTraceNanoseconds(start),
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count(), true);
}

}  // namespace mirel::support
