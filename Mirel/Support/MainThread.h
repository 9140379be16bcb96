#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace mirel::support {

// The hand-off between the main thread, which runs the Qt event loop and owns every model and
// view, and the worker threads that do blocking work. Work posted to the main thread runs later,
// in posting order, on the event loop; work tied to a context object is dropped when that object
// is destroyed first, so a result never reaches a model that is gone.

// Whether the calling thread is the one that runs the application's event loop.
bool isMainThread();

// Runs `work` on the main thread at a later turn of its event loop. With a context, `work` is
// dropped when the context is destroyed before it runs; the context must still exist when this is
// called (from another thread, the caller must know it does). Callable from any thread.
void postToMainThread(const QObject* context, std::function<void()> work);
void postToMainThread(std::function<void()> work);

// Runs `work` on the main thread and waits for it; what `work` throws is rethrown here. Must not
// be called on the main thread (it would wait for itself).
void runOnMainThreadAndWait(const std::function<void()>& work);

// The value or the failure of work that ran elsewhere.
template <typename Value>
class Outcome {
public:
    static Outcome success(Value value) {
        Outcome outcome;
        outcome.value_.emplace(std::move(value));
        return outcome;
    }
    static Outcome failure(std::exception_ptr failure) {
        Outcome outcome;
        outcome.failure_ = std::move(failure);
        return outcome;
    }
    bool succeeded() const { return value_.has_value(); }
    const std::exception_ptr& failure() const { return failure_; }
    // The value, or the failure rethrown.
    Value& get() {
        if (failure_)
            std::rethrow_exception(failure_);
        return *value_;
    }

private:
    std::optional<Value> value_;
    std::exception_ptr failure_;
};

template <>
class Outcome<void> {
public:
    static Outcome success() { return Outcome(); }
    static Outcome failure(std::exception_ptr failure) {
        Outcome outcome;
        outcome.failure_ = std::move(failure);
        return outcome;
    }
    bool succeeded() const { return !failure_; }
    const std::exception_ptr& failure() const { return failure_; }
    void get() const {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::exception_ptr failure_;
};

namespace detail {
// Runs `work` on a worker thread, never on the caller's.
void runOnWorker(std::function<void()> work);

// Watches a context object from the thread that owns it; safe to hand to other threads, which
// may then ask whether the object still exists only through postToMainThread.
class ContextGuard;
std::shared_ptr<ContextGuard> guardContext(const QObject* context);
void postToMainThread(const std::shared_ptr<ContextGuard>& guard, std::function<void()> work);
}  // namespace detail

// Starts workers until `count` of them are idle or starting. A thread started while another
// thread loads a shared library waits for that load: a caller that is about to load one (a
// graphics driver) reserves the workers the main thread will ask for meanwhile.
void reserveIdleWorkers(std::size_t count);

// Starts every thread of Qt's shared thread pool and keeps them. Qt's raster painting splits
// large fills and image conversions over that pool and starts its threads on first need, from
// the painting thread: the window thread would otherwise wait for a shared library another
// thread loads, as with `reserveIdleWorkers`. Call it on the main thread; it does not wait.
void startQtPoolThreads();

// Runs `work` on a worker thread and hands its value or failure to `done` on the main thread;
// `done` is dropped when `context` is destroyed first (the work itself still finishes). Call it on
// the thread that owns `context` (the main thread for models).
template <typename Work, typename Done>
void runInBackground(const QObject* context, Work work, Done done) {
    using Value = std::invoke_result_t<Work&>;
    auto shared = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
    // The context is watched from here on, so that one destroyed while the work runs is noticed.
    std::shared_ptr<detail::ContextGuard> guard = detail::guardContext(context);
    detail::runOnWorker([guard, shared]() mutable {
        auto outcome = std::make_shared<Outcome<Value>>(Outcome<Value>::failure(nullptr));
        try {
            if constexpr (std::is_void_v<Value>) {
                shared->first();
                *outcome = Outcome<Value>::success();
            } else {
                *outcome = Outcome<Value>::success(shared->first());
            }
        } catch (...) {
            *outcome = Outcome<Value>::failure(std::current_exception());
        }
        detail::postToMainThread(
            guard, [shared, outcome]() mutable { shared->second(std::move(*outcome)); });
    });
}

}  // namespace mirel::support
