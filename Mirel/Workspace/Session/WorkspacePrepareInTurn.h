#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <type_traits>
#include <utility>

class QObject;

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

namespace detail {

// One commit in the turn with its callables type-erased; see prepareInTurn.
struct TurnCommit {
    // Main thread, in the turn: returns the work a worker runs.
    std::function<std::function<void()>(std::stop_token)> prepare;
    // Main thread, after the turn went back: the failure, or none.
    std::function<void(std::exception_ptr)> finish;
};

void prepareInTurn(WorkspaceMutationIntentQueue& queue, const QObject* context,
                   std::stop_token stop, TurnCommit commit);

}  // namespace detail

// A workspace commit as one flow: waits for the mutation turn of `queue`; then, unless `stop` was
// requested meanwhile, calls `prepare(stop)` on the main thread in the turn (it reads what the
// request needs, such as the expected revision, and returns the work) and runs the returned work
// on a worker thread; when the work ends the turn goes back first, then on the main thread
// `apply(result)` (or `apply()` for work returning nothing) hears a success and `present(failure)`
// every failure: a refused turn, the cancelled failure for a stop before the turn, whatever
// `prepare` or the work threw (a bare OperationCancelled as the cancelled failure).
//
// Once `context` (when given) is destroyed, nothing more is called: a turn granted later goes
// back at once, a result that arrives later is dropped and its turn given back. The turn goes
// back on every path, exceptions included. Call on the main thread, which owns `context`.
template <typename Prepare, typename Apply, typename Present>
void prepareInTurn(WorkspaceMutationIntentQueue& queue, const QObject* context,
                   std::stop_token stop, Prepare prepare, Apply apply, Present present) {
    using Work = std::invoke_result_t<Prepare&, std::stop_token>;
    using Result = std::invoke_result_t<Work&>;
    struct Steps {
        Prepare prepare;
        Apply apply;
        Present present;
    };
    using Stored = std::conditional_t<std::is_void_v<Result>, bool, Result>;
    auto steps =
        std::make_shared<Steps>(Steps{std::move(prepare), std::move(apply), std::move(present)});
    auto result = std::make_shared<std::optional<Stored>>();
    detail::TurnCommit commit;
    commit.prepare = [steps, result](std::stop_token stop) -> std::function<void()> {
        auto work = std::make_shared<Work>(steps->prepare(std::move(stop)));
        return [work, result] {
            if constexpr (std::is_void_v<Result>) {
                (*work)();
                result->emplace(true);
            } else {
                result->emplace((*work)());
            }
        };
    };
    commit.finish = [steps, result](std::exception_ptr failure) {
        if (failure) {
            steps->present(std::move(failure));
        } else if constexpr (std::is_void_v<Result>) {
            steps->apply();
        } else {
            steps->apply(std::move(**result));
        }
    };
    detail::prepareInTurn(queue, context, std::move(stop), std::move(commit));
}

}  // namespace mirel::workspace
