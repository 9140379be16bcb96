#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

class QObject;

namespace mirel::support {
class BackgroundWorkGroup;
}

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// What an editor's save loop does whatever it saves: one loop task at a time, started once the
// main thread is free (so the edits of one event are queued first), each save in the workspace's
// mutation turn with its work on a worker thread, the turn given back before the editor hears the
// outcome, and a loop that ends when nothing waits or it was cancelled. Main thread only.
class WorkspaceEditorSaveLoopBase {
public:
    struct Callbacks {
        // The loop's task began or ended (`task()` changed).
        std::function<void()> taskChanged;
        // The loop starts saving (once the main thread was free).
        std::function<void()> willRun;
        // The loop is ending, before its task is dropped; `hasWaiting()` tells what is still
        // queued.
        std::function<void()> willEnd;
        // Edits were still queued when the loop ended (it was cancelled meanwhile). Without a
        // callback the loop starts again.
        std::function<void()> resume;
    };

    WorkspaceEditorSaveLoopBase(QObject& context, WorkspaceMutationIntentQueue& mutationQueue,
                                support::BackgroundWorkGroup& work, Callbacks callbacks);
    // Cancels the loop; a save still in flight gives its turn back when its result is dropped.
    virtual ~WorkspaceEditorSaveLoopBase();
    WorkspaceEditorSaveLoopBase(const WorkspaceEditorSaveLoopBase&) = delete;
    WorkspaceEditorSaveLoopBase& operator=(const WorkspaceEditorSaveLoopBase&) = delete;

    // The running loop's task, none while idle.
    const std::shared_ptr<WorkspaceEditorTask>& task() const { return task_; }
    bool isRunning() const { return task_ != nullptr; }
    virtual bool hasWaiting() const = 0;

    // Starts a loop unless one runs or the waiting edits are parked.
    void startIfNeeded();
    // A save the project on disk had moved past (a write from outside not adopted yet) went back
    // to the front of the queue, and the queue waits for that write's adoption, which is asked
    // for at once.
    bool isParked() const { return parked_; }
    // Tries parked edits again (the adoption of an outside write, a flush).
    void resumeParked();
    // Cancels the running loop: it ends at its next step, the save in flight reports cancelled.
    void cancel();
    // Runs `then` once no loop runs; a loop's end may start another, so it looks again once the
    // main thread is free. Parked edits are tried once more first. Dropped when the loop is
    // destroyed first.
    void whenIdle(std::function<void()> then);

protected:
    // Takes the next queued save, or ends the loop.
    virtual void saveNext(const std::shared_ptr<WorkspaceEditorTask>& task) = 0;
    // Waits for the mutation turn, then (unless the loop was cancelled meanwhile) calls `prepare`
    // in the turn and runs the work it returns on a worker; `done` hears the failure (a refused
    // turn, the cancelled failure, what the work threw) or none.
    void saveInTurn(const std::shared_ptr<WorkspaceEditorTask>& task,
                    std::function<std::function<void()>(std::stop_token)> prepare,
                    std::function<void(std::exception_ptr)> done);
    void leave(const std::shared_ptr<WorkspaceEditorTask>& task);
    // Whether a save that failed with `failure` waits for the adoption of the outside write
    // instead of failing: it was overtaken by a write on disk.
    static bool parks(const std::exception_ptr& failure);
    // Parks the waiting edits and asks for the write on disk to be adopted at once; its adoption
    // tries them again.
    void park();
    void unpark() { parked_ = false; }

    // A save was built on a write from outside, which the store holds now: the editors show it.
    void noteLandedOnOutsideWrite(const WorkspaceSaveLanding& landing);
    // Who committed a revision on disk (see WorkspaceMutationIntentQueue::writerOfRevision).
    WorkspaceWriterOfRevision writerOfRevision() const;

private:
    // whenIdle without trying parked edits again.
    void waitUntilIdle(std::function<void()> then);

    bool parked_ = false;
    QObject& context_;
    WorkspaceMutationIntentQueue& mutationQueue_;
    support::BackgroundWorkGroup& work_;
    Callbacks callbacks_;
    std::shared_ptr<WorkspaceEditorTask> task_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Dies with the loop: what its saves are delivered to.
    std::unique_ptr<QObject> lifetime_;
};

// The save loop of an editor whose edits queue as `Pending` values, each knowing the section it
// was made on, and whose save returns a `Result`: the editor queues edits (the newest may replace
// the one before), and says how the section is read and saved and what a success or a failure
// changes. Saves run one at a time, oldest first. In its turn each edit is landed on the section as
// it is then, so a save writes only what the person changed and another writer's fields stand:
// the editor's save sees the landed edit, never the section the person saw.
template <WorkspaceLandingEdit Pending, typename Result>
class WorkspaceEditorSaveLoop final : public WorkspaceEditorSaveLoopBase {
public:
    using Section = typename Pending::Section;

    struct Saving {
        // Called in the mutation turn on the main thread: the section as the project holds it
        // now. None, or a throw, when it cannot be read: the edit is then written as the person
        // left it, which repairs the record.
        std::function<std::optional<Section>()> current;
        // Called in the mutation turn on the main thread, with the edit landed on `current`:
        // reads what the request needs (the expected revision counts every earlier commit) and
        // returns the commit a worker runs. The commit is handed the edit it writes and the
        // section that edit was landed on: this one, or, inside the transaction, the edit landed
        // on the project on disk (see `sectionOf`); it reads nothing of the main thread.
        using Commit =
            std::function<Result(const Pending& landed, const std::optional<Section>& current)>;
        std::function<Commit(const Pending& landed, const std::optional<Section>& current,
                             std::stop_token)>
            makeWork;
        // The section as `document` holds it; none, or a throw, when it cannot be read from it.
        // Called on a worker, inside the save's transaction, with the project on disk when
        // another process wrote it since the store's revision: the edit is then landed on that
        // section, and the operations the commit `makeWork` made builds for that landing are
        // what the transaction writes. Optional: without it a save the project on disk moved
        // past waits for the adoption of that write (parks).
        std::function<std::optional<Section>(const scene::SceneDocument& document)> sectionOf;
        // The edit as the person made it, what was stored, and the fields of it the project's
        // value kept because another writer changed them too (the person is to be told).
        std::function<void(const Pending&, Result, const std::vector<std::string>& conflicts)>
            succeeded;
        std::function<void(const Pending&, std::exception_ptr)> failed;
        // The queue changed (optional).
        std::function<void()> queueChanged;
    };

    WorkspaceEditorSaveLoop(QObject& context, WorkspaceMutationIntentQueue& mutationQueue,
                            support::BackgroundWorkGroup& work, Callbacks callbacks, Saving saving)
        : WorkspaceEditorSaveLoopBase(context, mutationQueue, work, std::move(callbacks)),
          saving_(std::move(saving)) {}

    const std::deque<Pending>& waiting() const { return waiting_; }
    bool hasWaiting() const override { return !waiting_.empty(); }

    // Queues `pending`; with `replacesNewest` it takes the place of the newest waiting edit and
    // keeps that edit's base, so the fold writes every change made since.
    // Does not start the loop.
    void enqueue(Pending pending, bool replacesNewest) {
        if (replacesNewest && !waiting_.empty()) {
            pending.base = std::move(waiting_.back().base);
            waiting_.back() = std::move(pending);
        } else {
            waiting_.push_back(std::move(pending));
        }
        queueChanged();
    }
    // Drops every waiting edit.
    void clearWaiting() {
        unpark();
        if (waiting_.empty())
            return;
        waiting_.clear();
        queueChanged();
    }

protected:
    void saveNext(const std::shared_ptr<WorkspaceEditorTask>& task) override {
        if (waiting_.empty() || task->isCancelled()) {
            leave(task);
            return;
        }
        Pending pending = std::move(waiting_.front());
        waiting_.pop_front();
        queueChanged();
        auto result = std::make_shared<std::optional<Result>>();
        auto conflicts = std::make_shared<std::vector<std::string>>();
        auto met = std::make_shared<std::optional<WorkspaceSaveLanding>>();
        saveInTurn(
            task,
            [this, pending, result, conflicts, met](std::stop_token stop) -> std::function<void()> {
                const std::optional<Section> current = readableSection(saving_.current);
                WorkspaceLandedEdit<Pending> landed = landedOn(pending, current);
                *conflicts = std::move(landed.conflicts);
                typename Saving::Commit commit =
                    saving_.makeWork(landed.edit, current, std::move(stop));
                std::function<void()> work = [commit, edit = landed.edit, current, result] {
                    result->emplace(commit(edit, current));
                };
                if (!saving_.sectionOf)
                    return work;
                // A write from outside met inside the transaction: the edit lands on the section
                // as that write left it, and the fields both changed are told from that landing.
                WorkspaceRebuildWork rebuild =
                    [sectionOf = saving_.sectionOf, commit, pending,
                     conflicts](const scene::SceneDocument& document) -> std::function<void()> {
                    const std::optional<Section> section =
                        readableSection([&] { return sectionOf(document); });
                    if (!section)
                        return {};
                    WorkspaceLandedEdit<Pending> again = pending.landedOn(*section);
                    *conflicts = std::move(again.conflicts);
                    return [commit, edit = std::move(again.edit), section] {
                        (void)commit(edit, section);
                    };
                };
                return landingSaveWork(std::move(work), std::move(rebuild), met,
                                       writerOfRevision());
            },
            [this, task, pending, result, conflicts, met](std::exception_ptr failure) {
                // Overtaken by a write on disk the workspace has not adopted yet: the edit keeps
                // its place (and its base) and is saved, merged, once the write is adopted.
                if (failure && parks(failure)) {
                    waiting_.push_front(pending);
                    queueChanged();
                    park();
                    leave(task);
                    return;
                }
                // The edit queued next was made on top of the failed one: it now carries that
                // change too.
                if (failure && !waiting_.empty())
                    waiting_.front().base = pending.base;
                // The write the commit was built on is told first, so that a conflict names its
                // writer.
                if (!failure && *met)
                    noteLandedOnOutsideWrite(**met);
                if (failure)
                    saving_.failed(pending, failure);
                else
                    saving_.succeeded(pending, std::move(**result), *conflicts);
                saveNext(task);
            });
    }

private:
    void queueChanged() {
        if (saving_.queueChanged)
            saving_.queueChanged();
    }

    Saving saving_;
    std::deque<Pending> waiting_;
};

}  // namespace mirel::workspace
