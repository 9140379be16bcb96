#include "Mirel/Workspace/Sync/WorkspaceProjectChangeObserver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>

#include "Mirel/Support/MainThread.h"

namespace mirel::workspace {

namespace {

constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                         IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

// Watches whose observer is gone and whose descriptors their thread has not closed yet.
struct Ending {
    std::mutex mutex;
    std::condition_variable closed;
    int count = 0;
};

// Never destroyed: a worker may still close an ended watch while the process exits.
Ending& ending() {
    static auto* shared = new Ending;
    return *shared;
}

// Opens a descriptor with `open`; when the process or the user has none to spare, waits (briefly)
// for the ended watches to give theirs back and tries once more. A project closed and opened
// again at once would otherwise find no descriptor, and no watch.
template <typename Open>
int openSparing(Open open) {
    const int opened = open();
    if (opened >= 0 || (errno != EMFILE && errno != ENFILE && errno != ENOSPC)) {
        return opened;
    }
    // Tried once more even when no watch is left to close: the last may have closed since.
    Ending& shared = ending();
    {
        std::unique_lock lock(shared.mutex);
        if (!shared.closed.wait_for(lock, std::chrono::seconds(1),
                                    [&shared] { return shared.count == 0; })) {
            errno = EMFILE;
            return -1;
        }
    }
    return open();
}

}  // namespace

WorkspaceProjectChangeObserver::Watch::Closing::~Closing() {
    Ending& shared = ending();
    std::lock_guard lock(shared.mutex);
    if (!ended) {
        return;
    }
    --shared.count;
    shared.closed.notify_all();
}

std::unique_ptr<WorkspaceProjectChangeObserver> WorkspaceProjectChangeObserver::observe(
    const std::filesystem::path& directory, std::function<void()> onChange) {
    support::FileDescriptor notifications(
        openSparing([] { return ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC); }));
    if (!notifications) {
        return nullptr;
    }
    // Only a real directory is watched: a symbolic link in its place would redirect the watch.
    if (openSparing([&] {
            return ::inotify_add_watch(notifications.get(), directory.c_str(),
                                       kWatchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
        }) < 0) {
        return nullptr;
    }
    support::FileDescriptor wake(
        openSparing([] { return ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }));
    if (!wake) {
        return nullptr;
    }
    auto state = std::make_shared<Watch>();
    state->notifications = std::move(notifications);
    state->wake = std::move(wake);
    state->onChange = std::move(onChange);
    std::unique_ptr<WorkspaceProjectChangeObserver> observer(
        new WorkspaceProjectChangeObserver(state));
    // On a worker the process keeps: starting a thread of its own here would make the caller
    // (the window thread, opening a workspace) wait for any shared library another thread is
    // loading meanwhile, such as the graphics driver.
    support::detail::runOnWorker([state = std::move(state)] { run(state); });
    return observer;
}

bool WorkspaceProjectChangeObserver::watch(const std::filesystem::path& directory) {
    return ::inotify_add_watch(watch_->notifications.get(), directory.c_str(),
                               kWatchedEvents | IN_ONLYDIR | IN_DONT_FOLLOW) >= 0;
}

WorkspaceProjectChangeObserver::WorkspaceProjectChangeObserver(std::shared_ptr<Watch> state)
    : watch_(std::move(state)) {}

WorkspaceProjectChangeObserver::~WorkspaceProjectChangeObserver() {
    {
        std::lock_guard lock(watch_->reporting);
        watch_->reports = false;
    }
    const std::uint64_t one = 1;
    // An eventfd write of 8 bytes only fails when the counter would overflow, which cannot happen
    // with one write.
    [[maybe_unused]] const ssize_t written = ::write(watch_->wake.get(), &one, sizeof one);
    {
        Ending& shared = ending();
        std::lock_guard lock(shared.mutex);
        ++shared.count;
        watch_->closing.ended = true;
    }
    // The worker holds the watch until its loop ends, so the descriptors close there.
    watch_.reset();
}

void WorkspaceProjectChangeObserver::run(const std::shared_ptr<Watch>& state) {
    alignas(struct inotify_event) std::array<char, 16 * 1024> buffer{};
    for (;;) {
        std::array<pollfd, 2> descriptors{
            {{state->notifications.get(), POLLIN, 0}, {state->wake.get(), POLLIN, 0}}};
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
            const ssize_t count = ::read(state->notifications.get(), buffer.data(), buffer.size());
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
            std::lock_guard lock(state->reporting);
            if (!state->reports) {
                return;
            }
            state->onChange();
        }
    }
}

}  // namespace mirel::workspace
