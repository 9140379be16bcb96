#pragma once

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <iterator>
#include <string_view>
#include <thread>

namespace mirel::repository::testing {

// Makes every renameat2 that exchanges a name with "project.json", in the calling thread and the
// threads it starts later, wait for `beforeExchange` (given how many such exchanges came before),
// which runs on a thread of its own that no filter reaches. For a forked child only, and alive
// until it ends with _exit: the filter cannot be removed.
class DocumentExchangeInterception {
public:
    explicit DocumentExchangeInterception(std::function<void(int exchange)> beforeExchange)
        : beforeExchange_(std::move(beforeExchange)) {
        supervisor_ = std::thread([this] { supervise(); });
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[4])),
            BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
        ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        listener_ = static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                               SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
        listenerReady_ = listener_ >= 0 ? 1 : -1;
        listenerReady_.notify_all();
    }
    bool installed() const { return listener_ >= 0; }
    int exchanges() const { return exchanges_; }

private:
    void supervise() {
        listenerReady_.wait(0);
        if (listenerReady_ < 0)
            return;
        while (true) {
            struct seccomp_notif notification {};
            if (::ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &notification) != 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The caller is this process, stopped in the call: its name is readable here.
            const auto* target = reinterpret_cast<const char*>(notification.data.args[3]);
            if (std::string_view(target).ends_with("project.json")) {
                beforeExchange_(exchanges_++);
            }
            struct seccomp_notif_resp response {};
            response.id = notification.id;
            response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
            ::ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &response);
        }
    }

    std::function<void(int exchange)> beforeExchange_;
    std::thread supervisor_;
    std::atomic<int> listenerReady_{0};
    std::atomic<int> exchanges_{0};
    int listener_ = -1;
};

}  // namespace mirel::repository::testing
