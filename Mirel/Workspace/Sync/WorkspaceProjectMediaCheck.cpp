/*
 * Compares the media copies a document records with the files on disk on a worker thread, and
 * keeps the verdicts by path for the main thread to query. Folder changes (through the settle
 * timer), document changes and explicit rechecks all end in requestCheck, which raises a request
 * count and lets runCheck start only when no check is running. didCheck then takes the worker's
 * results, swaps in the new verdicts, starts another check if more was requested meanwhile, and
 * last emits signals and calls waiters. Queries compare the stored verdict with the copy recorded
 * now, so a verdict for an older record of the same path does not count.
 */
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <set>
#include <utility>

#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/FileDigestCache.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/PerformanceTrace.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectChangeObserver.h"

namespace mirel::workspace {

namespace {

// The folders whose entries are the copies, and the folders that hold them.
constexpr const char* kWatchedMediaFolders[] = {"Assets", "Assets/Backgrounds", "Assets/Audio"};

WorkspaceProjectMediaCheck::State stateOfDigest(support::FileDigestState state) {
    using State = WorkspaceProjectMediaCheck::State;
    switch (state) {
        case support::FileDigestState::matches:
            return State::intact;
        case support::FileDigestState::changed:
            return State::changed;
        case support::FileDigestState::missing:
        case support::FileDigestState::unreadable:
            break;
    }
    // Missing and unreadable files both arrive here, so callers cannot tell a deleted file from
    // one without read permission.
    return State::missing;
}

}  // namespace

WorkspaceProjectMediaCheck::WorkspaceProjectMediaCheck(
    std::filesystem::path package, std::function<const scene::SceneDocument&()> currentDocument,
    QObject* parent)
    : QObject(parent),
      package_(std::move(package)),
      currentDocument_(std::move(currentDocument)),
      settleTimer_(new QTimer(this)) {
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(kSettleDelay);
    connect(settleTimer_, &QTimer::timeout, this, [this] { requestCheck(); });
}

// The stop request comes before the members go: work_ is destroyed first and waits for the worker,
// which would otherwise have the rest of its check to do.
WorkspaceProjectMediaCheck::~WorkspaceProjectMediaCheck() {
    stop();
}

std::vector<WorkspaceProjectMediaCheck::Copy> WorkspaceProjectMediaCheck::copies(
    const scene::SceneDocument& document) {
    std::vector<Copy> copies;
    try {
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            copies.push_back({record.relativePath, record.byteCount, record.sha256});
        }
    } catch (...) {
        // Records that cannot be read name no copy; the editors report them.
    }
    // A separate try, so background records that throw do not hide the audio copies.
    try {
        for (const auto& record : scene::SceneAudioAssetProjection::validatedRecords(document)) {
            copies.push_back({record.relativePath, record.byteCount, record.sha256});
        }
    } catch (...) {
        // As above.
    }
    return copies;
}

void WorkspaceProjectMediaCheck::start() {
    if (isStarted_ || package_.empty()) {
        return;
    }
    isStarted_ = true;
    // A stop source that was asked to stop stays stopped, so a start after stop() needs a new one
    // or its checks would be cancelled at once.
    stop_ = std::stop_source();
    currentCopies_ = copies(currentDocument_());
    // The watch's thread hands each change to the main thread; one that arrives after this object
    // is gone is dropped there.
    observer_ = WorkspaceProjectChangeObserver::observe(package_, [this] {
        // This runs on the watch's thread and touches no member. Using `this` is sound because
        // stop() resets the observer, whose destructor waits for a call under way.
        support::postToMainThread(this, [this] {
            // A change posted before stop() can still be delivered after it.
            if (isStarted_) {
                // Starting a running timer begins its interval anew: changes at 0, 50 and 100 ms
                // give one check at about 220 ms.
                settleTimer_->start();
            }
        });
    });
    // Watched before the first check is requested, so a file that changes while that check reads
    // brings another check.
    watchMediaFolders();
    requestCheck();
}

// Does not wait for a running check. The verdicts found so far stay and still answer state().
void WorkspaceProjectMediaCheck::stop() {
    isStarted_ = false;
    settleTimer_->stop();
    stop_.request_stop();
    observer_.reset();
    // Whoever waits for a fresh check is not left waiting: it runs on the next turn, on what the
    // last check found.
    for (auto& waiter : std::exchange(waiters_, {})) {
        // Posted rather than called, so no callback runs inside stop(). When the destructor is the
        // caller, the callbacks are dropped with their context object.
        QTimer::singleShot(0, this, std::move(waiter.second));
    }
}

void WorkspaceProjectMediaCheck::watchMediaFolders() {
    if (!observer_) {
        return;
    }
    // A folder made after the watch began (the first import makes "Assets/Backgrounds") is
    // watched from the check that follows its creation on.
    for (const char* folder : kWatchedMediaFolders) {
        // A false result is ignored: a project without audio, say, may have no such folder, and
        // the next finished check tries again.
        observer_->watch(package_ / folder);
    }
}

WorkspaceProjectMediaCheck::State WorkspaceProjectMediaCheck::state(const Copy& copy) const {
    if (package_.empty()) {
        return State::intact;
    }
    const auto found = results_.find(copy.relativePath);
    // The whole record must match. If a path was judged at 100 bytes and the document now records
    // 200 there, the old verdict is not used and the copy is unchecked.
    if (found == results_.end() || !(found->second.copy == copy)) {
        return State::unchecked;
    }
    return found->second.state;
}

WorkspaceProjectMediaCheck::State WorkspaceProjectMediaCheck::state(
    const std::string& relativePath) const {
    if (package_.empty()) {
        return State::intact;
    }
    for (const Copy& copy : currentCopies_) {
        if (copy.relativePath == relativePath) {
            return state(copy);
        }
    }
    // A path the document does not record is unchecked, so isUnusable is false for it.
    return State::unchecked;
}

bool WorkspaceProjectMediaCheck::isUnusable(const std::string& relativePath) const {
    const State found = state(relativePath);
    return found == State::missing || found == State::changed;
}

std::optional<repository::PendingImportCopies::Reason> WorkspaceProjectMediaCheck::givenUpReason(
    const std::string& relativePath) const {
    // Past this test the stored result belongs to the copy recorded now, so the reason cannot come
    // from an earlier record of the same path.
    if (state(relativePath) != State::missing) {
        return std::nullopt;
    }
    const auto found = results_.find(relativePath);
    return found == results_.end() ? std::nullopt : found->second.givenUp;
}

bool WorkspaceProjectMediaCheck::isBeingCopied(const std::string& relativePath) const {
    return !package_.empty() && state(relativePath) == State::unchecked &&
           repository::DeferredImportCopies::shared().isCopying(package_ / relativePath);
}

bool WorkspaceProjectMediaCheck::isChecking() const {
    if (package_.empty()) {
        return false;
    }
    // Derived from the verdicts, not from isRunning_. A document without copies is never checking.
    return std::any_of(currentCopies_.begin(), currentCopies_.end(),
                       [this](const Copy& copy) { return state(copy) == State::unchecked; });
}

void WorkspaceProjectMediaCheck::documentDidChange() {
    if (!isStarted_) {
        return;
    }
    const bool wasChecking = isChecking();
    currentCopies_ = copies(currentDocument_());
    // One unjudged copy is enough, and the check it requests covers all current copies again.
    if (isChecking()) {
        requestCheck();
    }
    // Also true when an edit removes the last unjudged copy: checking ends then without any new
    // result.
    if (isChecking() != wasChecking) {
        Q_EMIT changed();
    }
}

void WorkspaceProjectMediaCheck::recheck() {
    recheck(nullptr);
}

void WorkspaceProjectMediaCheck::recheck(std::function<void()> done) {
    if (!isStarted_) {
        if (done) {
            QTimer::singleShot(0, this, std::move(done));
        }
        return;
    }
    // The check requested next covers the changes the timer was waiting on.
    settleTimer_->stop();
    requestCheck();
    if (done) {
        // Stored after requestCheck raised the count. If check 3 is running, the waiter gets 4:
        // the end of check 3 does not release it, since that check may have read files before this
        // call.
        waiters_.emplace_back(requested_, std::move(done));
    }
}

// Requests during a check merge into one. Three of them during check 3 raise requested_ to 6, and
// the single check that follows starts as 6 and answers all three.
void WorkspaceProjectMediaCheck::requestCheck() {
    ++requested_;
    if (!isRunning_) {
        runCheck();
    }
}

void WorkspaceProjectMediaCheck::runCheck() {
    isRunning_ = true;
    started_ = requested_;
    const std::uint64_t generation = started_;
    // The worker gets its own copy of the list, since the main thread may replace currentCopies_
    // meanwhile.
    std::vector<Copy> pending = currentCopies_;
    // The same copy recorded twice (two devices showing one video) is looked at once.
    std::sort(pending.begin(), pending.end());
    pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    QPointer<WorkspaceProjectMediaCheck> self(this);
    support::runInBackground(
        this,
        work_.wrap([package = package_, pending = std::move(pending), stop = stop_.get_token()] {
            using State = WorkspaceProjectMediaCheck::State;
            std::vector<Result> results;
            results.reserve(pending.size());
            support::FileDigestCache& cache = support::FileDigestCache::shared();
            repository::DeferredImportCopies& deferred = repository::DeferredImportCopies::shared();
            // A copy an import is still making is judged once it landed (or was given up), after
            // the others.
            std::vector<Copy> ordered = pending;
            // Otherwise one slow import would hold up the verdicts of files already in place,
            // though all results are still delivered together.
            std::stable_partition(ordered.begin(), ordered.end(), [&](const Copy& copy) {
                return !deferred.isCopying(package / copy.relativePath);
            });
            for (const Copy& copy : ordered) {
                // The exception leaves the outcome failed, so a partial list never replaces the
                // stored verdicts.
                support::throwIfCancelled(stop);
                deferred.waitUntilCopied(package / copy.relativePath, stop);
                results.push_back(
                    {copy,
                     stateOfDigest(cache.checkInside(package, copy.relativePath, copy.byteCount,
                                                     copy.sha256, stop)),
                     std::nullopt});
            }
            // Read after every copy this process makes was settled, so a copy given up meanwhile
            // has its reason here.
            if (const auto record = repository::PendingImportCopies::load(package)) {
                for (Result& result : results) {
                    // A copy that is present gets no reason, even if the record still holds one
                    // for its path.
                    if (result.state == State::missing) {
                        result.givenUp = record->reasonGivenUp(result.copy.relativePath);
                    }
                }
            }
            return results;
        }),
        [self, generation](support::Outcome<std::vector<Result>> outcome) {
            if (!self) {
                return;
            }
            // A check that failed (it was stopped) keeps what the last one found.
            self->didCheck(generation, outcome.succeeded() ? std::optional(std::move(outcome.get()))
                                                           : std::nullopt);
        });
}

void WorkspaceProjectMediaCheck::didCheck(std::uint64_t generation,
                                          std::optional<std::vector<Result>> results) {
    // Cleared before the early return below. Otherwise a check that ends after stop() would keep a
    // later start() from running any.
    isRunning_ = false;
    if (!isStarted_) {
        return;
    }
    const bool wasChecking = isChecking();
    bool verdictsDiffer = false;
    if (results) {
        std::map<std::string, Result> fresh;
        for (Result& result : *results) {
            // Copied out first, because the result that holds the path is moved in the next call.
            std::string path = result.copy.relativePath;
            fresh.insert_or_assign(std::move(path), std::move(result));
        }
        // Both maps are ordered by path, so entries line up, and a different number of entries
        // counts as different. The first check that judges any copy therefore differs from the
        // empty map.
        verdictsDiffer = !std::equal(fresh.begin(), fresh.end(), results_.begin(), results_.end(),
                                     [](const auto& first, const auto& second) {
                                         return first.first == second.first &&
                                                first.second.copy == second.second.copy &&
                                                first.second.state == second.second.state &&
                                                first.second.givenUp == second.second.givenUp;
                                     });
        results_ = std::move(fresh);
        if (verdictsDiffer) {
            ++verdictGeneration_;
        }
    }
    if (results && !isChecking()) {
        // For the benchmarks that time the opening from outside: every copy has a verdict.
        support::PerformanceTrace::mark("media.check.ended");
    }
    watchMediaFolders();
    std::vector<std::function<void()>> ready;
    for (auto waiter = waiters_.begin(); waiter != waiters_.end();) {
        // Waiters are released even when the check failed. They are taken out of the list before
        // any runs, because a callback may call recheck and add to it.
        if (waiter->first <= generation) {
            ready.push_back(std::move(waiter->second));
            waiter = waiters_.erase(waiter);
        } else {
            ++waiter;
        }
    }
    // Started before the signals, so a slot that asks for a check finds one running and only
    // raises the count.
    if (started_ < requested_) {
        runCheck();  // asked again while this one ran
    }
    // A slot or callback may destroy this object, so the pointer is tested before members are used
    // again.
    QPointer<WorkspaceProjectMediaCheck> self(this);
    if (verdictsDiffer || isChecking() != wasChecking) {
        Q_EMIT changed();
    }
    if (verdictsDiffer && self) {
        Q_EMIT verdictsChanged();
    }
    for (auto& done : ready) {
        if (!self) {
            return;
        }
        done();
    }
}

}  // namespace mirel::workspace
