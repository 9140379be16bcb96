#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"

class QObject;

namespace mirel::workspace {

// An editor's import (a media file, a wallpaper, an environment image, a device added or
// duplicated) whose commit the project on disk moved past: a write from outside the workspace not
// adopted yet. An import writes one choice, or a new entity, onto the project as the commit finds
// it, so nothing of the other writer is lost by committing it again: it waits, still shown as
// importing, and the flush of the adoption commits it onto the adopted project. A write that is not
// adopted in time (within one wait from the first, also across the retries) lets it fail as it did.
// Every import or edit that waits is kept, in the order made, and each is committed again, in that
// order, once the workspace holds the revision it waits for: a later one lands after an earlier
// one. Main thread only.
class WorkspaceOvertakenImport {
public:
    static constexpr int kWaitMilliseconds = 5000;

    explicit WorkspaceOvertakenImport(QObject& context);
    ~WorkspaceOvertakenImport();
    WorkspaceOvertakenImport(const WorkspaceOvertakenImport&) = delete;
    WorkspaceOvertakenImport& operator=(const WorkspaceOvertakenImport&) = delete;

    // Keeps `task`'s import waiting when `failure` is a commit the project on disk moved past
    // (and the task was not cancelled): `retry` commits it again, `fail` ends it with a failure.
    // It waits behind the ones made before it: those of a lower `order` (one from `nextOrder`,
    // kept by an import that waits again after its retry; none: behind all). False when the
    // import is to fail now.
    bool park(const std::shared_ptr<WorkspaceEditorTask>& task, const std::exception_ptr& failure,
              std::function<void()> retry, std::function<void(std::exception_ptr)> fail,
              std::uint64_t order = 0);
    // The place of an import about to wait, after every one before it.
    std::uint64_t nextOrder() { return ++lastOrder_; }
    // The failure an import made before `order` waits with (the first that waits), if one does:
    // one committed again with that place is to wait behind it rather than land before it.
    std::exception_ptr waitingAheadOf(std::uint64_t order) const;
    bool isParked() const { return !parked_.empty(); }
    std::size_t parkedCount() const { return parked_.size(); }
    // The first import that waits waits for a revision later than `storeRevision`: a flush now
    // commits none of them (they are left out of the editor's unsaved edits, so an adoption does
    // not flush for them). False once the first is ready, whatever those behind it wait for: the
    // adoption of `storeRevision` flushes, and the ready ones go at once.
    bool waitsBeyond(std::int64_t storeRevision) const;
    // Commits the waiting imports again, in the order made, once the workspace holds the
    // revision that overtook each (`storeRevision`); the first that waits for a later revision
    // holds back the ones behind it, until its own wait runs out. The adoption's flush calls it.
    void resume(std::int64_t storeRevision);
    // Ends the waiting import of `task` (cancelled by the person) with `failure`; the others wait.
    void cancel(const std::shared_ptr<WorkspaceEditorTask>& task, std::exception_ptr failure);
    // Ends every import that waits (an undo or a restore drops them), in the order made, with
    // `failure`.
    void drop(std::exception_ptr failure);
    // Runs `then` once the editor's import ends or waits here; `importing` says whether one runs.
    void whenSettled(bool importing, std::function<void()> then);
    // The import ended: flushes waiting on it go on.
    void settled();

private:
    struct Parked {
        std::uint64_t id = 0;
        std::uint64_t order = 0;
        std::shared_ptr<WorkspaceEditorTask> task;
        std::int64_t revision = 0;
        std::exception_ptr overtaken;
        std::function<void()> retry;
        std::function<void(std::exception_ptr)> fail;
    };

    QObject& context_;
    // In the order made.
    std::vector<Parked> parked_;
    // Taken out by a resume that runs and not retried yet, in the order made.
    std::vector<Parked> resuming_;
    // When the wait of each place (`order`) that waited runs out, from its first wait.
    std::map<std::uint64_t, std::chrono::steady_clock::time_point> deadlines_;
    // The latest revision a resume found the workspace holding.
    std::int64_t heldRevision_ = 0;
    std::uint64_t nextID_ = 0;
    std::uint64_t lastOrder_ = 0;
    std::vector<std::function<void()>> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mirel::workspace
