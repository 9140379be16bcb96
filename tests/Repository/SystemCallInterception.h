#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace mirel::repository::testing {

// Makes every call of system call `number` (with `flags` given: only a call whose argument
// `flagArgument` has one of those bits), in the calling thread and the threads it starts later,
// wait for `beforeCall` (given the call's arguments), which runs on a thread of its own that no
// filter reaches. The caller is this process, stopped in the call, so pointers and descriptors
// among the arguments are readable there. For a forked child only, and alive until it ends with
// _exit: the filter cannot be removed.
class SystemCallInterception {
public:
    struct ArgumentFlags {
        unsigned argument = 0;
        std::uint32_t flags = 0;
    };
    using Handler = std::function<void(const seccomp_data& call)>;
    // Also given the thread that made the call.
    using ThreadHandler = std::function<void(pid_t thread, const seccomp_data& call)>;

    SystemCallInterception(int number, std::optional<ArgumentFlags> flags, Handler beforeCall)
        : SystemCallInterception(
              number, flags,
              ThreadHandler([beforeCall = std::move(beforeCall)](pid_t, const seccomp_data& call) {
                  beforeCall(call);
              })) {}
    SystemCallInterception(int number, std::optional<ArgumentFlags> flags, ThreadHandler beforeCall)
        : SystemCallInterception(std::vector<int>{number}, flags, std::move(beforeCall)) {}
    // Every call of any of `numbers` (a task has one listener only, so one interception serves
    // several calls); the handler tells them apart by `call.nr`.
    SystemCallInterception(const std::vector<int>& numbers, ThreadHandler beforeCall)
        : SystemCallInterception(numbers, std::nullopt, std::move(beforeCall)) {}

private:
    SystemCallInterception(const std::vector<int>& numbers, std::optional<ArgumentFlags> flags,
                           ThreadHandler beforeCall)
        : state_(std::make_shared<State>()) {
        state_->beforeCall = std::move(beforeCall);
        // Started before the filter, so the supervisor's own calls are never stopped.
        supervisor_ = std::thread([state = state_] { supervise(*state); });
        std::vector<sock_filter> filter{
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        };
        // Each number that matches jumps past the numbers after it to the flags' check (or to
        // the notification); none matching ends at the last jump's allow.
        for (std::size_t index = 0; index < numbers.size(); ++index) {
            const auto later = static_cast<unsigned char>(numbers.size() - 1 - index);
            const auto otherwise = static_cast<unsigned char>(index + 1 < numbers.size() ? 0
                                                              : flags                    ? 3
                                                                                         : 1);
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K,
                                      static_cast<std::uint32_t>(numbers[index]), later,
                                      otherwise));
        }
        if (flags) {
            filter.push_back(
                BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                         static_cast<std::uint32_t>(offsetof(struct seccomp_data, args) +
                                                    flags->argument * sizeof(std::uint64_t))));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, flags->flags, 0, 1));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        struct sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        state_->listener = static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                                      SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        state_->ready = state_->listener >= 0 ? 1 : -1;
        state_->ready.notify_all();
    }

public:
    // The supervisor owns what it uses, and may outlive this object until the child's _exit.
    ~SystemCallInterception() { supervisor_.detach(); }
    SystemCallInterception(const SystemCallInterception&) = delete;
    SystemCallInterception& operator=(const SystemCallInterception&) = delete;

    bool installed() const { return state_->listener >= 0; }

private:
    struct State {
        ThreadHandler beforeCall;
        std::atomic<int> ready{0};
        int listener = -1;
    };

    static void supervise(State& state) {
        state.ready.wait(0);
        if (state.ready < 0)
            return;
        while (true) {
            struct seccomp_notif notification {};
            if (::ioctl(state.listener, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            state.beforeCall(static_cast<pid_t>(notification.pid), notification.data);
            struct seccomp_notif_resp response {};
            response.id = notification.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ::ioctl(state.listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    std::shared_ptr<State> state_;
    std::thread supervisor_;
};

// Makes every renameat2 that exchanges a name with "project.json" wait for `beforeExchange`
// (given how many such exchanges came before), as SystemCallInterception does.
class DocumentExchangeInterception {
public:
    explicit DocumentExchangeInterception(std::function<void(int exchange)> beforeExchange)
        : exchanges_(std::make_shared<std::atomic<int>>(0)),
          interception_(__NR_renameat2, SystemCallInterception::ArgumentFlags{4, RENAME_EXCHANGE},
                        [exchanges = exchanges_,
                         beforeExchange = std::move(beforeExchange)](const seccomp_data& call) {
                            const auto* target = reinterpret_cast<const char*>(call.args[3]);
                            if (std::string_view(target).ends_with("project.json"))
                                beforeExchange((*exchanges)++);
                        }) {}
    bool installed() const { return interception_.installed(); }
    int exchanges() const { return *exchanges_; }

private:
    std::shared_ptr<std::atomic<int>> exchanges_;
    SystemCallInterception interception_;
};

// Lands `bytes` as `document` the way another program would: written beside it, then renamed
// over it.
inline void landOutsideDocument(const std::filesystem::path& document, const std::string& bytes) {
    const std::filesystem::path beside = document.string() + ".outside";
    {
        std::ofstream stream(beside, std::ios::binary);
        stream << bytes;
    }
    std::filesystem::rename(beside, document);
}

// Lands `documents[n]` as `document`, as another program would, just before the n-th exchange of
// "project.json"; the exchanges after the last of them go on untouched.
inline DocumentExchangeInterception landingOutsideDocuments(std::filesystem::path document,
                                                            std::vector<std::string> documents) {
    return DocumentExchangeInterception(
        [document = std::move(document), documents = std::move(documents)](int exchange) {
            if (exchange < static_cast<int>(documents.size()))
                landOutsideDocument(document, documents[static_cast<std::size_t>(exchange)]);
        });
}

// Runs `body` in a forked child that ends with _exit(body's result), and returns the child's exit
// code, or nothing where the child could not be started or waited for, or did not exit.
inline std::optional<int> exitCodeOfForkedChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        int code = 255;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace mirel::repository::testing
