/*
 * Starts a child with its output, error and optionally its input on pipes, in a process group of
 * its own so that signals also reach descendants that stay in it. The object from launch owns the
 * parent's pipe ends; the exit is collected in reapIfExited, which the status and wait methods go
 * through, and is then kept under the mutex. Destroying the object kills and reaps a child that
 * still runs. readChunk blocks on a descriptor until data, end of file or a WakeSignal arrives.
 */
#include "Mirel/Agent/Runtime/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace mirel::agent {

namespace {

// A pidfd turns readable when the process exits, which lets waitForExit poll with a timeout. With
// -1 it falls back to short sleeps.
int openPidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

// Resetting the caller's variable makes a second close harmless; otherwise it could hit an
// unrelated descriptor that got the same number.
void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Exit codes and signals share one number: exit(3) gives 3, and a death by SIGKILL gives 9.
int statusCode(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status);
    }
    return status;
}

}  // namespace

std::shared_ptr<ChildProcess> ChildProcess::launch(const Launch& launch) {
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int error[2] = {-1, -1};
    auto cleanup = [&] {
        for (int* pair : {input, output, error}) {
            closeFd(pair[0]);
            closeFd(pair[1]);
        }
    };
    // Close-on-exec keeps these descriptors out of spawned programs, where a stray write end would
    // hold back end of file. The dup2 copies below do not inherit the flag.
    if ((launch.pipeStandardInput && ::pipe2(input, O_CLOEXEC) != 0) ||
        ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        // Saved first because the closes in cleanup may overwrite errno.
        const int saved = errno;
        cleanup();
        throw std::system_error(saved, std::generic_category(), "pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (launch.pipeStandardInput) {
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    if (launch.workingDirectory) {
        posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory->c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigset_t empty;
    sigemptyset(&empty);
    // Ignored signals and the signal mask survive exec, so without this reset the child could
    // start deaf to the SIGTERM that terminate sends.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &empty);
    // Zero makes the child's pid its group id, which signalGroup relies on when it signals -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The pointers in argv refer into these strings, so the vector must be complete before they
    // are taken and must outlive the spawn.
    std::vector<std::string> argumentTexts{launch.executable.string()};
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv;
    for (auto& text : argumentTexts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    // The child gets exactly these variables; nothing is inherited from the parent's environment.
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : launch.environment) {
        environmentTexts.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (auto& text : environmentTexts) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int result = ::posix_spawn(&pid, launch.executable.c_str(), &actions, &attributes,
                                     argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno.
    if (result != 0) {
        cleanup();
        throw std::system_error(result, std::generic_category(), "posix_spawn");
    }
    std::shared_ptr<ChildProcess> process(new ChildProcess());
    process->pid_ = pid;
    process->pidfd_ = openPidfd(pid);
    process->stdin_ = input[1];
    process->stdout_ = output[0];
    process->stderr_ = error[0];
    // The parent must drop the child's ends: while it held a write end, reading the output would
    // never reach end of file.
    closeFd(input[0]);
    closeFd(output[1]);
    closeFd(error[1]);
    return process;
}

ChildProcess::~ChildProcess() {
    if (!exitStatus()) {
        signalGroup(SIGKILL);
        waitForExit(std::chrono::milliseconds(-1));
    }
    closeFd(stdin_);
    closeFd(stdout_);
    closeFd(stderr_);
    closeFd(pidfd_);
}

void ChildProcess::closeStandardInput() {
    std::lock_guard lock(mutex_);
    closeFd(stdin_);
}

void ChildProcess::closeReadEnds() {
    std::lock_guard lock(mutex_);
    closeFd(stdout_);
    closeFd(stderr_);
}

bool ChildProcess::reapIfExited(bool block) {
    std::lock_guard lock(mutex_);
    if (status_) {
        return true;
    }
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (result == pid_) {
        status_ = statusCode(status);
        return true;
    }
    // ECHILD means there is no such child left to collect, so -1 is recorded and waiters stop.
    if (result < 0 && errno == ECHILD) {
        status_ = -1;
        return true;
    }
    return false;
}

bool ChildProcess::isRunning() {
    return !reapIfExited(false);
}

std::optional<int> ChildProcess::exitStatus() {
    reapIfExited(false);
    std::lock_guard lock(mutex_);
    return status_;
}

// A negative timeout waits without limit, and zero checks once. With 250 ms and 100 ms gone, the
// next poll gets at most 150 ms.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!reapIfExited(false)) {
        int wait = -1;
        if (timeout.count() >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            wait = static_cast<int>(left.count());
        }
        // Polling only reports the exit; the loop condition does the reaping.
        if (pidfd_ >= 0) {
            pollfd fd{pidfd_, POLLIN, 0};
            const int ready = ::poll(&fd, 1, wait);
            if (ready < 0 && errno != EINTR) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            std::this_thread::sleep_for(
                std::chrono::milliseconds(wait < 0 ? 10 : std::min(wait, 10)));
        }
    }
    std::lock_guard lock(mutex_);
    return status_;
}

void ChildProcess::signalGroup(int signal) {
    // Holding the lock keeps reapIfExited from collecting the child between the check and the
    // kill.
    std::lock_guard lock(mutex_);
    if (status_) {
        // The leader is reaped; members of its group may still hold its pipes.
        ::kill(-pid_, signal);
        return;
    }
    ::kill(-pid_, signal);
    ::kill(pid_, signal);
}

void ChildProcess::terminate(std::chrono::milliseconds grace) {
    if (exitStatus()) {
        signalGroup(SIGKILL);  // stray members of the group
        return;
    }
    signalGroup(SIGTERM);
    if (!waitForExit(grace)) {
        signalGroup(SIGKILL);
        waitForExit(std::chrono::milliseconds(-1));
    } else {
        // The leader left in time, but members of its group may have ignored SIGTERM.
        signalGroup(SIGKILL);
    }
}

ChildProcess::ReadResult ChildProcess::readChunk(int fd, int wakeFd, std::string& chunk) {
    chunk.clear();
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, wakeFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadResult::error;
        }
        // Data (or the end of the pipe) is read before a wake-up is honoured.
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            // The wake descriptor is not drained here, so it stays readable for later calls.
            if (wakeFd >= 0 && (fds[1].revents & POLLIN) != 0) {
                return ReadResult::woken;
            }
            continue;
        }
        char buffer[65536];
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return ReadResult::error;
        }
        // End of file comes only when every write end is closed, including copies held by
        // descendants.
        if (count == 0) {
            return ReadResult::endOfFile;
        }
        chunk.assign(buffer, static_cast<std::size_t>(count));
        return ReadResult::data;
    }
}

bool ChildProcess::writeAll(int fd, const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A pipe may take only part: if 4 of 10 bytes go out, the next write starts at offset 4.
        written += static_cast<std::size_t>(result);
    }
    return true;
}

WakeSignal::WakeSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
WakeSignal::~WakeSignal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}
void WakeSignal::signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

}  // namespace mirel::agent
