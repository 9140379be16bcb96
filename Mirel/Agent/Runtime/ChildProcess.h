#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"

namespace mirel::agent {

// A child process in a process group of its own, with pipes to its standard input, output and
// error. Its end is watched through a pidfd, so waiting never depends on a pipe closing (a
// grandchild may hold one open); signals go to the whole group.
class ChildProcess {
public:
    struct Launch {
        std::filesystem::path executable;
        std::vector<std::string> arguments;  // without the executable
        std::optional<std::filesystem::path> workingDirectory;
        ProcessEnvironment environment;
        bool pipeStandardInput = true;  // otherwise /dev/null
    };

    // Throws std::system_error when the process cannot be started.
    static std::shared_ptr<ChildProcess> launch(const Launch& launch);
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    int standardInput() const { return stdin_; }
    int standardOutput() const { return stdout_; }
    int standardError() const { return stderr_; }
    void closeStandardInput();
    void closeReadEnds();

    bool isRunning();
    // The termination status (exit code, or the signal number for a child ended by a signal),
    // once it has ended; waits at most `timeout` (forever when negative).
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    std::optional<int> exitStatus();
    void signalGroup(int signal);
    // SIGTERM to the group, then SIGKILL to the group if it still runs after `grace`.
    void terminate(std::chrono::milliseconds grace = std::chrono::seconds(2));

    // One blocking read of at most 64 KiB from `fd` (EINTR retried); empty at end of file; nothing
    // on error or when `wakeFd` becomes readable.
    enum class ReadResult { data, endOfFile, error, woken };
    static ReadResult readChunk(int fd, int wakeFd, std::string& chunk);
    // Writes all bytes; false on error.
    static bool writeAll(int fd, const std::string& bytes);

private:
    ChildProcess() = default;
    bool reapIfExited(bool block);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::mutex mutex_;
    std::optional<int> status_;
};

// A file descriptor that becomes readable once `signal()` is called (to end blocking reads).
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    int fd() const { return fd_; }
    void signal();

private:
    int fd_;
};

}  // namespace mirel::agent
