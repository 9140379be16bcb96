/*
 * Runs one child process to its end and returns what it wrote to standard output. The calling
 * thread waits for the exit while two helper threads empty the pipes, since a child facing a full
 * pipe would stall and never exit. Their results are read only after both threads are joined.
 * Cancellation, timeout, exit status and bad output are then judged in that order, so a run killed
 * by a cancel is reported as cancelled and not as a failed exit.
 */
#include "Mirel/Agent/Providers/CodexPluginCommandRunner.h"

#include <signal.h>

#include <atomic>
#include <thread>

#include "Mirel/Agent/Runtime/ChildProcess.h"
#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::agent {

using namespace std::chrono_literals;
using Kind = CodexPluginCommandFailure::Kind;

CodexPluginCommandRunner::CodexPluginCommandRunner(std::chrono::milliseconds timeout,
                                                   std::int64_t maximumOutputBytes)
    : timeout_(timeout), maximumOutputBytes_(maximumOutputBytes) {}

std::string CodexPluginCommandRunner::run(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments,
                                          const ProcessEnvironment& environment,
                                          std::stop_token stop) {
    support::throwIfCancelled(stop);
    {
        std::lock_guard lock(mutex_);
        if (active_) {
            throw CodexPluginCommandFailure(Kind::launchFailed);
        }
        active_ = true;
    }
    // Clears the flag on every way out, including the throws below, so a failed run does not block
    // the next one. It is created after the lock above is released, because its destructor takes
    // the same mutex.
    struct Idle {
        CodexPluginCommandRunner* runner;
        ~Idle() {
            std::lock_guard lock(runner->mutex_);
            runner->active_ = false;
        }
    } idle{this};

    std::shared_ptr<ChildProcess> process;
    try {
        process = ChildProcess::launch(
            {executable, arguments, std::nullopt,
             CodexProcessLaunchEnvironment::withExecutableFolderFirst(environment, executable),
             false});
    } catch (const std::exception&) {
        throw CodexPluginCommandFailure(Kind::launchFailed);
    }
    WakeSignal wake;
    std::string output;
    bool overflowed = false;
    bool readFailed = false;
    std::atomic<bool> readerDone = false;
    std::thread reader([&] {
        struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } done{readerDone};
        std::string chunk;
        for (;;) {
            const auto result =
                ChildProcess::readChunk(process->standardOutput(), wake.fd(), chunk);
            if (result == ChildProcess::ReadResult::error) {
                readFailed = true;
                return;
            }
            if (result != ChildProcess::ReadResult::data) {
                return;
            }
            if (overflowed) {
                continue;  // keep draining so the child never blocks
            }
            // Checked before the append, so output never grows past the cap: with 2097152, 2097000
            // held bytes plus a chunk of 152 still fit, while 153 would discard everything.
            if (static_cast<std::int64_t>(output.size() + chunk.size()) > maximumOutputBytes_) {
                output.clear();
                overflowed = true;
            } else {
                output += chunk;
            }
        }
    });
    std::thread drain([&] {
        std::string chunk;
        while (ChildProcess::readChunk(process->standardError(), wake.fd(), chunk) ==
               ChildProcess::ReadResult::data) {
        }
    });

    std::optional<int> status;
    bool timedOut = false;
    {
        // If the stop was already requested during launch, the constructor runs this callback at
        // once.
        std::stop_callback onCancel(stop, [&] { process->signalGroup(SIGKILL); });
        status = process->waitForExit(timeout_);
        if (!status) {
            process->signalGroup(SIGTERM);
            status = process->waitForExit(2s);
            if (!status) {
                process->signalGroup(SIGKILL);
                status = process->waitForExit(-1ms);
                timedOut = true;
            }
        }
    }
    // The child is gone; whatever still holds its pipes (a grandchild) is not waited for.
    process->signalGroup(SIGKILL);
    // Output may still sit in the pipe after the exit, so the reader gets up to 50 × 10 ms = 500
    // ms to reach its end before the wake signal stops it.
    for (int waited = 0; waited < 50 && !readerDone; ++waited) {
        std::this_thread::sleep_for(10ms);
    }
    // Must come before the joins, which could otherwise wait on a pipe that another process keeps
    // open.
    wake.signal();
    reader.join();
    drain.join();
    support::throwIfCancelled(stop);
    if (timedOut) {
        throw CodexPluginCommandFailure(Kind::timedOut);
    }
    if (status.value_or(-1) != 0) {
        throw CodexPluginCommandFailure(Kind::nonzeroExit);
    }
    if (overflowed || readFailed) {
        throw CodexPluginCommandFailure(Kind::invalidOutput);
    }
    return output;
}

}  // namespace mirel::agent
