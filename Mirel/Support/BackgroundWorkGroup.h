#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

namespace mirel::support {

// The background work an object has started and that still runs on other threads. An object
// whose work reaches collaborators it does not own (catalogs, repositories) keeps one as its last
// member: destroying it waits until every work it wrapped has returned, so no work outlives the
// objects it uses. Only the work itself is waited for, never its result's delivery to the main
// thread (that is dropped with the object).
class BackgroundWorkGroup {
public:
    BackgroundWorkGroup() : state_(std::make_shared<State>()) {}
    ~BackgroundWorkGroup() { waitForAll(); }
    BackgroundWorkGroup(const BackgroundWorkGroup&) = delete;
    BackgroundWorkGroup& operator=(const BackgroundWorkGroup&) = delete;

    // `work` counted as running from now until it returns or throws.
    template <typename Work>
    auto wrap(Work work) {
        std::shared_ptr<State> state = state_;
        {
            std::lock_guard lock(state->mutex);
            ++state->running;
        }
        return [state, work = std::move(work)]() mutable {
            struct Leave {
                State& state;
                ~Leave() {
                    std::lock_guard lock(state.mutex);
                    if (--state.running == 0)
                        state.idle.notify_all();
                }
            } leave{*state};
            return work();
        };
    }

    // Blocks until no wrapped work runs. A wrapped work that never starts (its thread refused)
    // must still be destroyed, which does not count it down: only wrap work that will run.
    void waitForAll() {
        std::unique_lock lock(state_->mutex);
        state_->idle.wait(lock, [this] { return state_->running == 0; });
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t running = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace mirel::support
