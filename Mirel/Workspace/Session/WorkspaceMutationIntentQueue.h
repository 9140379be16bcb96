#pragma once

#include <QObject>
#include <deque>
#include <exception>
#include <functional>
#include <memory>

#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceMutationTurn.h"

namespace mirel::workspace {

// The first-in-first-out commit turn of one open workspace. Every path that commits a change to
// the open project holds the single turn from before it reads the expected revision until it has
// installed the result, so commits of one workspace run one at a time in the order asked for.
// When the workspace closes the queue is sealed: callers already waiting still get their turn,
// later callers fail with the shared "cancelled" project failure.
//
// The turn is handed out as a WorkspaceMutationTurn value, which gives it back when released or
// destroyed. Most callers use prepareInTurn (WorkspacePrepareInTurn.h) instead of holding it.
//
// Main thread only. Waiters are resumed at a later turn of the event loop, after the releasing
// code has returned; a waiter holds the turn from the moment it is chosen, so a caller arriving
// in between queues behind it.
class WorkspaceMutationIntentQueue final : public QObject {
    Q_OBJECT
public:
    // Called with the held turn and no failure, or with an empty turn and the cancelled failure.
    using TurnHandler = std::function<void(WorkspaceMutationTurn turn, std::exception_ptr refused)>;

    explicit WorkspaceMutationIntentQueue(QObject* parent = nullptr);
    ~WorkspaceMutationIntentQueue() override;

    // Grants the turn at once (calling `onTurn` before returning) when idle; queues the caller
    // when busy; fails at once when sealed.
    void acquireTurn(TurnHandler onTurn);
    // As above for a holder that may be destroyed while it waits: once `holder` has expired, a
    // granted turn is given back at once and `onTurn` is not called, so a closed editor never
    // keeps the turn from every later commit of the workspace.
    void acquireTurn(std::weak_ptr<const void> holder, TurnHandler onTurn);
    // Seals the queue; `onDrained` runs (at once when idle) once no turn is held any more.
    void beginClosingAndDrain(std::function<void()> onDrained);

    bool isPerforming() const { return isPerforming_; }
    bool isSealed() const { return isSealed_; }

    // A commit met a write on disk the workspace has not adopted yet: the synchronisation adopts
    // it at once instead of waiting for the package to settle.
    void requestOutsideWriteAdoption() { Q_EMIT outsideWriteAdoptionRequested(); }
    // The synchronisation adopted a write from outside: commits that waited for it try again.
    void noteOutsideWriteAdopted() { Q_EMIT outsideWriteAdopted(); }
    // A commit of the workspace was built on a write from outside (`metRevision`, written by
    // `writer`), which the store took before the commit: the editors, which showed
    // `previousRevision`, are to show it too. Said before the commit's editor hears its outcome,
    // so that a conflict it tells names that writer.
    void noteOutsideWriteLanded(qint64 previousRevision, qint64 metRevision,
                                WorkspaceOutsideWriter writer) {
        Q_EMIT outsideWriteLanded(previousRevision, metRevision, writer);
    }
    // Who committed the revisions of the project on disk after one up to another, by their
    // receipts (one writer, or undetermined); none until the
    // synchronisation sets it. Reads files: call a copy off the main thread.
    using WriterOfRevision =
        std::function<WorkspaceOutsideWriter(std::int64_t after, std::int64_t upTo)>;
    const WriterOfRevision& writerOfRevision() const { return writerOfRevision_; }
    void setWriterOfRevision(WriterOfRevision lookup) { writerOfRevision_ = std::move(lookup); }

Q_SIGNALS:
    void outsideWriteAdoptionRequested();
    void outsideWriteAdopted();
    void outsideWriteLanded(qint64 previousRevision, qint64 metRevision,
                            mirel::workspace::WorkspaceOutsideWriter writer);

private:
    friend class WorkspaceMutationTurn;
    // Ends the holder's turn: hands it to the oldest waiter, or leaves the queue idle and resumes
    // every drain waiter.
    void releaseTurn();
    WorkspaceMutationTurn grantedTurn() const;

    // What the turns handed out refer to; it goes away with the queue.
    std::shared_ptr<WorkspaceMutationTurn::QueueLink> link_;
    bool isPerforming_ = false;
    bool isSealed_ = false;
    std::deque<TurnHandler> waiters_;
    std::deque<std::function<void()>> drainWaiters_;
    WriterOfRevision writerOfRevision_;
};

}  // namespace mirel::workspace
