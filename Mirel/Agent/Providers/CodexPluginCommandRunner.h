#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"

namespace mirel::agent {

class CodexPluginCommandFailure : public std::exception {
public:
    enum class Kind { launchFailed, nonzeroExit, timedOut, invalidOutput };
    explicit CodexPluginCommandFailure(Kind kind) : kind(kind) {}
    Kind kind;
    const char* what() const noexcept override { return "Codex plugin command failed"; }
};

// Runs one short `codex` command: the child in its own process group with the executable's folder
// first on PATH, standard output collected up to a cap, standard error drained and discarded, a
// deadline (SIGTERM, then SIGKILL 2 s later) and SIGKILL when the caller cancels. Its end is
// watched through a pidfd, so a grandchild that keeps a pipe open does not hold the runner.
// One child at a time: a run while another is active fails with launchFailed.
class CodexPluginCommandRunner {
public:
    CodexPluginCommandRunner(std::chrono::milliseconds timeout = std::chrono::seconds(60),
                             std::int64_t maximumOutputBytes = 2097152);

    // The child's standard output after it exited with status 0. Throws CodexPluginCommandFailure
    // or support::OperationCancelled.
    std::string run(const std::filesystem::path& executable,
                    const std::vector<std::string>& arguments,
                    const ProcessEnvironment& environment, std::stop_token stop = {});

private:
    const std::chrono::milliseconds timeout_;
    const std::int64_t maximumOutputBytes_;
    std::mutex mutex_;
    bool active_ = false;
};

}  // namespace mirel::agent
