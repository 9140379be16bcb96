#include "Mirel/Workspace/Sync/WorkspaceProjectChangeObserver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace mirel::workspace {

namespace {

constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

std::unique_ptr<WorkspaceProjectChangeObserver> WorkspaceProjectChangeObserver::observe(
    const std::filesystem::path& directory, std::function<void()> onChange) {
    support::FileDescriptor notifications(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!notifications) {
        return nullptr;
    }
    // Only a real directory is watched: a symbolic link in its place would redirect the watch.
    if (::inotify_add_watch(notifications.get(), directory.c_str(),
                            kWatchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
        return nullptr;
    }
    support::FileDescriptor wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake) {
        return nullptr;
    }
    std::unique_ptr<WorkspaceProjectChangeObserver> observer(new WorkspaceProjectChangeObserver(
        std::move(notifications), std::move(wake), std::move(onChange)));
    observer->thread_ = std::thread([raw = observer.get()] { raw->run(); });
    return observer;
}

bool WorkspaceProjectChangeObserver::watch(const std::filesystem::path& directory) {
    return ::inotify_add_watch(notifications_.get(), directory.c_str(),
                               kWatchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW) >= 0;
}

WorkspaceProjectChangeObserver::WorkspaceProjectChangeObserver(
    support::FileDescriptor notifications, support::FileDescriptor wake,
    std::function<void()> onChange)
    : notifications_(std::move(notifications)),
      wake_(std::move(wake)),
      onChange_(std::move(onChange)) {}

WorkspaceProjectChangeObserver::~WorkspaceProjectChangeObserver() {
    const std::uint64_t one = 1;
    // An eventfd write of 8 bytes only fails when the counter would overflow, which cannot happen
    // with one write.
    [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    if (thread_.joinable()) {
        thread_.join();
    }
}

void WorkspaceProjectChangeObserver::run() {
    alignas(struct inotify_event) std::array<char, 16 * 1024> buffer{};
    for (;;) {
        std::array<pollfd, 2> descriptors{
            {{notifications_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}}};
        if (::poll(descriptors.data(), descriptors.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (descriptors[1].revents != 0) {
            return;  // stopping
        }
        if (descriptors[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            return;
        }
        // Drain everything queued, then report once: the caller only learns that something
        // changed.
        bool changed = false;
        for (;;) {
            const ssize_t count = ::read(notifications_.get(), buffer.data(), buffer.size());
            if (count > 0) {
                changed = true;
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            break;  // EAGAIN: nothing more for now
        }
        if (changed) {
            onChange_();
        }
    }
}

}  // namespace mirel::workspace
