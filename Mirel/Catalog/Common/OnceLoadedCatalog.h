#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Mirel/Catalog/Common/CatalogOutcome.h"
#include "Mirel/Catalog/Common/SharedTask.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {

// A bundled catalog loaded at most once, its outcome (failure included) kept for the holder's
// lifetime. The load runs on its own thread; each caller waits with its own stop token, so
// cancelling one caller never cancels the load and later callers still receive its outcome.
template <typename Value>
class OnceLoadedCatalog {
public:
    using Load = std::function<Value()>;
    // The failure stored for whatever the load threw.
    using FailureFor = std::function<scene::ProjectOperationFailure(std::exception_ptr)>;

    OnceLoadedCatalog(Load load, FailureFor failureFor)
        : load_(std::move(load)), failureFor_(std::move(failureFor)) {}

    // Throws the stored failure, or support::OperationCancelled when `stop` fires.
    std::shared_ptr<const Value> value(std::stop_token stop) {
        support::throwIfCancelled(stop);
        std::shared_ptr<SharedTask<Outcome>> task;
        {
            const std::lock_guard lock(mutex_);
            if (cached_) {
                return cached_->valueOrThrow();
            }
            if (!loading_) {
                ++loadCount_;
                loading_ = SharedTask<Outcome>::start([load = load_, failureFor = failureFor_] {
                    try {
                        return Outcome{std::make_shared<const Value>(load())};
                    } catch (...) {
                        return Outcome{failureFor(std::current_exception())};
                    }
                });
            }
            task = loading_;
        }
        Outcome outcome = CancellationAwareSharedTaskWaiter<Outcome>::value(*task, stop);
        {
            const std::lock_guard lock(mutex_);
            cached_ = outcome;
            loading_.reset();
        }
        support::throwIfCancelled(stop);
        return outcome.valueOrThrow();
    }

    // How many loads this catalog has started (at most one).
    int loadCount() const {
        const std::lock_guard lock(mutex_);
        return loadCount_;
    }

private:
    using Outcome = CatalogOutcome<std::shared_ptr<const Value>>;

    Load load_;
    FailureFor failureFor_;
    mutable std::mutex mutex_;
    std::optional<Outcome> cached_;
    std::shared_ptr<SharedTask<Outcome>> loading_;
    int loadCount_ = 0;
};

}  // namespace mirel::catalog
