/*
 * Starts a granted program for a socket peer, on descriptors the peer passes over, and reports how
 * the program ended. serve() drives one connection on the calling thread: it takes the
 * descriptors, reads the argument list, looks for an equal grant, forks, then polls the child and
 * the peer together until the child ends. Connections share only the grant table, which mutex_
 * guards. allow() has to run before the peer's arguments are looked up, since a launch without an
 * equal grant is not started.
 */
#include "Mirel/RuntimeHost/CodexHelperRelay.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace mirel::runtimehost {

namespace fs = std::filesystem;

namespace {

constexpr int kRelayedDescriptors = 3;

// The three descriptors and the first bytes of the relay's message.
bool receiveDescriptors(int socket, std::array<int, kRelayedDescriptors>& descriptors,
                        std::string& bytes) {
    char buffer[4096];
    iovec part{buffer, sizeof buffer};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRelayedDescriptors)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // The kernel marks the passed descriptors close-on-exec as it installs them, so a fork and
    // exec on another thread does not leak them into that process.
    const ssize_t received = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    bool complete = false;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) {
            continue;
        }
        // CMSG_LEN(0) is the header alone, so three 4-byte descriptors give 12 / 4 = 3. Only a set
        // of exactly three is kept, and the descriptors of any other set are closed here because
        // nothing else would own them.
        const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        int* passed = reinterpret_cast<int*>(CMSG_DATA(header));
        for (std::size_t index = 0; index < count; ++index) {
            if (!complete && count == kRelayedDescriptors) {
                descriptors[index] = passed[index];
            } else {
                ::close(passed[index]);
            }
        }
        complete = complete || count == kRelayedDescriptors;
    }
    // MSG_CTRUNC means more control data came than the buffer holds. On every false return the
    // received descriptors are already closed; on true the caller owns all three.
    if (received <= 0 || (message.msg_flags & MSG_CTRUNC) || !complete) {
        if (complete) {
            for (int& descriptor : descriptors) {
                ::close(descriptor);
                descriptor = -1;
            }
        }
        return false;
    }
    bytes.assign(buffer, static_cast<std::size_t>(received));
    return true;
}

// Takes over the bytes that came with the descriptors, which may hold part of the length or the
// whole message. Each read asks for no more than is still lacking. An end of stream, a timeout or
// an error yields nothing.
std::optional<std::vector<std::string>> readArguments(int socket, std::string bytes) {
    while (bytes.size() < 4) {
        char buffer[4];
        const ssize_t count = ::read(socket, buffer, sizeof buffer - bytes.size());
        if (count <= 0) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    std::uint32_t length = 0;
    for (int index = 0; index < 4; ++index) {
        length = (length << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(index)]);
    }
    // The bound is tested first, so 4 + length cannot wrap in the second test. Bytes beyond the
    // declared length are refused too.
    if (length > CodexHelperRelay::kMaximumMessageBytes || bytes.size() > 4 + length) {
        return std::nullopt;
    }
    while (bytes.size() < 4 + length) {
        char buffer[4096];
        const ssize_t count =
            ::read(socket, buffer, std::min(sizeof buffer, 4 + length - bytes.size()));
        if (count <= 0) {
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    std::vector<std::string> arguments;
    std::size_t start = 4;
    // The arguments "ab" and "c" take 5 bytes after the length: NULs sit at 6 and 8, so start goes
    // 4, 7, 9 and stops. A last word without its NUL refuses the message, while a length of 0
    // gives an empty list.
    while (start < bytes.size()) {
        const std::size_t end = bytes.find('\0', start);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        arguments.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

// Starts the helper with `descriptors` as its standard input, output and error.
pid_t startHelper(const CodexHelperRelay::Grant& grant,
                  const std::array<int, kRelayedDescriptors>& descriptors) {
    // Built before the fork: the child of a threaded process allocates nothing.
    std::vector<std::string> words{grant.executable.string()};
    words.insert(words.end(), grant.arguments.begin(), grant.arguments.end());
    // The pointers lead into the strings of `words`, so `words` must not change from here on.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string folder = grant.workingDirectory.string();
    const pid_t child = ::fork();
    if (child == 0) {
        // The signal mask survives fork and exec. Clearing it keeps a SIGTERM blocked in the
        // serving thread from staying blocked in the helper.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int index = 0; index < kRelayedDescriptors; ++index) {
            // The copies dup2 makes lose the close-on-exec flag, so 0, 1 and 2 stay open across
            // execv.
            if (::dup2(descriptors[static_cast<std::size_t>(index)], index) < 0) {
                ::_exit(127);
            }
        }
        if (::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

}  // namespace

CodexHelperRelay& CodexHelperRelay::shared() {
    static CodexHelperRelay relay;
    return relay;
}

fs::path CodexHelperRelay::socketPath(const fs::path& hostSocket) {
    return hostSocket.string() + ".relay";
}

void CodexHelperRelay::allow(const std::string& session, Grant grant) {
    // A second grant for the same session replaces the first.
    std::lock_guard lock(mutex_);
    grants_[session] = std::move(grant);
}

void CodexHelperRelay::withdraw(const std::string& session) {
    std::lock_guard lock(mutex_);
    grants_.erase(session);
}

std::optional<CodexHelperRelay::Grant> CodexHelperRelay::grantFor(
    const std::vector<std::string>& arguments) {
    std::lock_guard lock(mutex_);
    for (const auto& [session, grant] : grants_) {
        // The whole list must match, in order. The grant is returned as a copy, so withdrawing it
        // later does not disturb a launch under way.
        if (grant.arguments == arguments) {
            return grant;
        }
    }
    return std::nullopt;
}

void CodexHelperRelay::serve(int socket) {
    // Each receive waits at most 5 seconds, so a silent peer cannot hold the thread while its
    // message is read. The poll below has no such limit.
    const timeval bound{5, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::array<int, kRelayedDescriptors> descriptors{-1, -1, -1};
    std::string bytes;
    std::optional<std::vector<std::string>> arguments;
    std::optional<Grant> grant;
    pid_t helper = -1;
    if (receiveDescriptors(socket, descriptors, bytes)) {
        arguments = readArguments(socket, std::move(bytes));
        grant = arguments ? grantFor(*arguments) : std::nullopt;
        if (grant) {
            helper = startHelper(*grant, descriptors);
        }
        // Closed whether or not a helper started. If the host kept a pipe's write end, the pipe's
        // reader would never see its end.
        for (int descriptor : descriptors) {
            ::close(descriptor);
        }
    }
    // This stays the answer when the message is malformed, no grant matches or the fork fails.
    int status = 1;
    if (helper > 0) {
        const int process = static_cast<int>(::syscall(SYS_pidfd_open, helper, 0));
        // The relay sends nothing more: its socket turning readable means it is gone, and the
        // helper it stood for goes with it.
        pollfd watched[2]{{process, POLLIN, 0}, {socket, POLLIN, 0}};
        bool relayGone = false;
        // The process descriptor turns readable when the helper ends. Without one the loop is
        // skipped and waitpid alone waits, with the relay unwatched.
        while (process >= 0) {
            if (::poll(watched, 2, -1) < 0) {
                continue;
            }
            if (watched[0].revents) {
                break;
            }
            if (watched[1].revents && !relayGone) {
                relayGone = true;
                ::kill(helper, SIGTERM);
                // poll ignores a negative descriptor. Left in place, the closed connection would
                // be readable at once each time and the loop would spin until the helper ends.
                watched[1].fd = -1;
            }
        }
        int wait = 0;
        if (::waitpid(helper, &wait, 0) == helper) {
            // A helper ended by a signal is reported as shells do it: SIGTERM, 15, gives 143.
            status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 128 + WTERMSIG(wait);
        }
        if (process >= 0) {
            ::close(process);
        }
    }
    const unsigned char answer[4] = {
        static_cast<unsigned char>(status >> 24), static_cast<unsigned char>(status >> 16),
        static_cast<unsigned char>(status >> 8), static_cast<unsigned char>(status)};
    ::send(socket, answer, sizeof answer, MSG_NOSIGNAL);
    ::close(socket);
}

}  // namespace mirel::runtimehost
