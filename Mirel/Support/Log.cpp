/*
 * Hands each message to the installed sink or, without one, writes it to standard error if it
 * reaches a threshold taken from the environment. One mutex covers both the sink and the writing,
 * so messages from several threads come out one at a time. Exceptions become text by being
 * rethrown and caught by type, and errors met while logging or describing are swallowed.
 */
#include "Mirel/Support/Log.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <typeinfo>

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::support {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

LogSink& currentSink() {
    static LogSink sink;
    return sink;
}

LogLevel thresholdFromEnvironment() {
    const char* value = std::getenv("MIREL_LOG_LEVEL");
    // getenv gives null for an unset variable, from which a string_view must not be built.
    const std::string_view name = value != nullptr ? value : "";
    if (name == "debug") {
        return LogLevel::debug;
    }
    if (name == "info") {
        return LogLevel::info;
    }
    if (name == "error") {
        return LogLevel::error;
    }
    // Unset and unrecognized values end up here, as does "warning" itself.
    return LogLevel::warning;
}

std::string_view levelName(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "debug";
        case LogLevel::info:
            return "info";
        case LogLevel::warning:
            return "warning";
        case LogLevel::error:
            return "error";
    }
    return "log";
}

}  // namespace

void log(LogLevel level, std::string_view area, std::string_view message) noexcept {
    try {
        // Held while the sink runs, so a sink must not call log or setLogSink: the same thread
        // would lock this mutex twice.
        std::lock_guard lock(sinkMutex());
        // A sink receives every level; the threshold below applies only to standard error.
        if (const LogSink& sink = currentSink()) {
            sink(level, area, message);
            return;
        }
        // Read once, at the first message that gets this far; later changes to the variable have
        // no effect.
        static const LogLevel threshold = thresholdFromEnvironment();
        if (level < threshold) {
            return;
        }
        // The line is built whole and written with one call, so its parts stay together.
        std::string line = "mirel[";
        line.append(area).append("] ").append(levelName(level)).append(": ").append(message);
        line.push_back('\n');
        std::fwrite(line.data(), 1, line.size(), stderr);
    } catch (...) {
        // Logging must never become the failure: a message that cannot be written is dropped.
    }
}

LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    // Handed back so that the caller can reinstall it later.
    LogSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

std::string describeFailure(const std::exception_ptr& failure) noexcept {
    try {
        // Rethrowing a null exception_ptr is undefined, so it is answered first.
        if (!failure) {
            return "no error";
        }
        try {
            // Rethrowing is how the concrete type is recovered. system_error derives from
            // std::exception, so its handler has to come first for the category and code to be
            // added.
            std::rethrow_exception(failure);
        } catch (const std::system_error& error) {
            return std::string(error.what()) + " (" + error.code().category().name() + " " +
                   std::to_string(error.code().value()) + ")";
        } catch (const std::exception& error) {
            return error.what();
        } catch (...) {
            return "an error of a type that carries no message";
        }
    } catch (...) {
        return "an error that could not be described";
    }
}

void logIgnoredFailure(std::string_view area, std::string_view why,
                       const std::exception_ptr& failure) noexcept {
    LogLevel level = LogLevel::warning;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const OperationCancelled&) {
            // A cancellation is logged at debug, which the default threshold keeps off standard
            // error.
            level = LogLevel::debug;
        } catch (...) {
            // Every other error is worth a warning.
        }
    }
    try {
        std::string message(why);
        message.append(" (ignored: ").append(describeFailure(failure)).append(")");
        log(level, area, message);
    } catch (...) {
        // Out of memory while describing: nothing more can be said.
    }
}

}  // namespace mirel::support
