#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace mirel::support {

enum class LogLevel { debug, info, warning, error };

// Writes one message to the process log: standard error by default, where messages below the
// level named by MIREL_LOG_LEVEL ("debug", "info", "warning", "error"; warning when unset) are
// left out. `area` names the part of the system that speaks ("render", "repository"…).
// Safe to call from any thread; never throws.
void log(LogLevel level, std::string_view area, std::string_view message) noexcept;

// Receives every message whatever its level, in place of standard error.
using LogSink = std::function<void(LogLevel, std::string_view area, std::string_view message)>;
// Installs `sink` (an empty one restores standard error) and returns the one it replaces.
LogSink setLogSink(LogSink sink);

// A one-line description of a caught error: its type's meaning and what() where it has one.
std::string describeFailure(const std::exception_ptr& failure) noexcept;

// Logs a failure that the caller deliberately does not pass on: `why` says what was tried and
// why the outcome does not depend on it. Cancellation is logged at debug level only.
void logIgnoredFailure(std::string_view area, std::string_view why,
                       const std::exception_ptr& failure) noexcept;

// Runs best-effort work whose failure must not change the caller's outcome (a clean-up after the
// result is decided, a quicker path with a fallback after it). A failure is logged with `why`
// and goes no further.
template <typename Work>
void ignoringFailure(std::string_view area, std::string_view why, Work&& work) noexcept {
    try {
        std::forward<Work>(work)();
    } catch (...) {
        logIgnoredFailure(area, why, std::current_exception());
    }
}

}  // namespace mirel::support
