#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::workspace {

// Watches one project package directory for entries created, deleted, moved in or out, written
// and closed, or changed in their attributes, and for the directory itself being deleted or
// moved. Every batch of such events calls `onChange` on the watch's worker thread; the events
// themselves are not reported, since a caller only needs to know that the package changed.
// The watch is not recursive: changes inside "Assets" are not seen, a new "project.json" is.
class WorkspaceProjectChangeObserver {
public:
    // Starts watching `directory`. Nothing when the directory cannot be watched (missing, not a
    // directory, a symbolic link, no permission, no watch left); nothing is reported then.
    static std::unique_ptr<WorkspaceProjectChangeObserver> observe(
        const std::filesystem::path& directory, std::function<void()> onChange);

    // Watches one more directory with the same rules, reporting through the same `onChange`.
    // False when it cannot be watched. Watching a directory twice is harmless.
    bool watch(const std::filesystem::path& directory);

    // Stops the watch: once it returns, `onChange` runs no more (a call under way is waited for).
    // The watch's worker ends its loop, and closes the watch's descriptors, on its own: closing a
    // watch waits for the kernel's notification bookkeeping, tens of milliseconds on a loaded
    // machine, which the window thread closing a workspace does not wait for.
    ~WorkspaceProjectChangeObserver();
    WorkspaceProjectChangeObserver(const WorkspaceProjectChangeObserver&) = delete;
    WorkspaceProjectChangeObserver& operator=(const WorkspaceProjectChangeObserver&) = delete;

private:
    // What the watch's worker uses, held by it until its loop ends.
    struct Watch {
        // Counts the watch among those whose descriptors are still to close from its observer's
        // end until they are closed (it goes after them).
        struct Closing {
            ~Closing();
            bool ended = false;
        };
        Closing closing;
        support::FileDescriptor notifications;
        support::FileDescriptor wake;
        std::function<void()> onChange;
        // Held while `onChange` runs; `reports` turns false when the observer goes.
        std::mutex reporting;
        bool reports = true;
    };

    explicit WorkspaceProjectChangeObserver(std::shared_ptr<Watch> state);
    static void run(const std::shared_ptr<Watch>& state);

    std::shared_ptr<Watch> watch_;
};

}  // namespace mirel::workspace
