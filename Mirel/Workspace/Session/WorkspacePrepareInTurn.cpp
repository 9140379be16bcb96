#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

#include <QObject>
#include <QPointer>

#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace::detail {

void prepareInTurn(WorkspaceMutationIntentQueue& queue, const QObject* context,
                   std::stop_token stop, TurnCommit commit) {
    const bool hasContext = context != nullptr;
    QPointer<const QObject> guard(context);
    queue.acquireTurn([hasContext, guard, stop = std::move(stop), commit = std::move(commit)](
                          WorkspaceMutationTurn turn, std::exception_ptr refused) {
        if (hasContext && guard.isNull())
            return;  // the caller is gone: `turn` goes back as it leaves scope
        if (refused) {
            commit.finish(refused);
            return;
        }
        if (stop.stop_requested()) {
            turn.release();
            commit.finish(
                std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure()));
            return;
        }
        std::function<void()> work;
        try {
            work = commit.prepare(stop);
        } catch (...) {
            turn.release();
            commit.finish(cancellationAsFailure(std::current_exception()));
            return;
        }
        // The hand-off watches the context from here, on the main thread: a result for a context
        // destroyed meanwhile is dropped together with its turn, which then goes back.
        support::runInBackground(guard.data(), std::move(work),
                                 [turn = std::move(turn),
                                  finish = commit.finish](support::Outcome<void> outcome) mutable {
                                     turn.release();
                                     finish(cancellationAsFailure(outcome.failure()));
                                 });
    });
}

}  // namespace mirel::workspace::detail
