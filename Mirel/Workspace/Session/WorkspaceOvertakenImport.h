#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"

class QObject;

namespace mirel::workspace {

// An editor's import (a media file, a wallpaper, an environment image, a device added or
// duplicated) whose commit the project on disk moved past: a write from outside the workspace not
// adopted yet. An import writes one choice, or a new entity, onto the project as the commit finds
// it, so nothing of the other writer is lost by committing it again: it waits, still shown as
// importing, and the flush of the adoption commits it onto the adopted project. A write that is not
// adopted in time lets it fail as it did. Main thread only.
class WorkspaceOvertakenImport {
public:
    static constexpr int kWaitMilliseconds = 5000;

    explicit WorkspaceOvertakenImport(QObject& context);
    ~WorkspaceOvertakenImport();
    WorkspaceOvertakenImport(const WorkspaceOvertakenImport&) = delete;
    WorkspaceOvertakenImport& operator=(const WorkspaceOvertakenImport&) = delete;

    // Keeps `task`'s import waiting when `failure` is a commit the project on disk moved past
    // (and the task was not cancelled): `retry` commits it again, `fail` ends it with a failure.
    // False when the import is to fail now (also while another import waits).
    bool park(const std::shared_ptr<WorkspaceEditorTask>& task, const std::exception_ptr& failure,
              std::function<void()> retry, std::function<void(std::exception_ptr)> fail);
    bool isParked() const { return parked_.has_value(); }
    // An import waits for a revision later than `storeRevision`: a flush now cannot commit it
    // (it is left out of the editor's unsaved edits, so an adoption does not flush for it).
    bool waitsBeyond(std::int64_t storeRevision) const {
        return parked_ && storeRevision < parked_->revision;
    }
    // Commits the waiting import again once the workspace holds the revision that overtook it
    // (`storeRevision`); the adoption's flush calls it.
    void resume(std::int64_t storeRevision);
    // Ends the waiting import of `task` (cancelled by the person) with `failure`.
    void cancel(const std::shared_ptr<WorkspaceEditorTask>& task, std::exception_ptr failure);
    // Ends whichever import waits (an undo or a restore drops it) with `failure`.
    void drop(std::exception_ptr failure);
    // Runs `then` once the editor's import ends or waits here; `importing` says whether one runs.
    void whenSettled(bool importing, std::function<void()> then);
    // The import ended: flushes waiting on it go on.
    void settled();

private:
    struct Parked {
        std::shared_ptr<WorkspaceEditorTask> task;
        std::int64_t revision = 0;
        std::exception_ptr overtaken;
        std::function<void()> retry;
        std::function<void(std::exception_ptr)> fail;
    };

    QObject& context_;
    std::optional<Parked> parked_;
    std::vector<std::function<void()>> waiters_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace mirel::workspace
