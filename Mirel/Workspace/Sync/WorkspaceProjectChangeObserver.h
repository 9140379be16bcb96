#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "Mirel/Support/FileDescriptor.h"

namespace mirel::workspace {

// Watches one project package directory for entries created, deleted, moved in or out, written
// and closed, or changed in their attributes, and for the directory itself being deleted or
// moved. Every batch of such events calls `onChange` on the observer's own thread; the events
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

    // Stops the watch and waits for the observer's thread: once it returns, `onChange` runs no
    // more.
    ~WorkspaceProjectChangeObserver();
    WorkspaceProjectChangeObserver(const WorkspaceProjectChangeObserver&) = delete;
    WorkspaceProjectChangeObserver& operator=(const WorkspaceProjectChangeObserver&) = delete;

private:
    WorkspaceProjectChangeObserver(support::FileDescriptor notifications,
                                   support::FileDescriptor wake, std::function<void()> onChange);
    void run();

    support::FileDescriptor notifications_;
    support::FileDescriptor wake_;
    std::function<void()> onChange_;
    std::thread thread_;
};

}  // namespace mirel::workspace
