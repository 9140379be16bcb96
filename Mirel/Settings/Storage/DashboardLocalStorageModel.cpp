/*
 * Runs the storage scan and the cache clearing in the background and turns their outcomes into the
 * summary and the two phases that the view reads. The public calls check the phases first and drop
 * a request that would overlap running work. A successful clearing corrects the summary at once
 * and then scans again; a failed one that may have deleted something scans before it reports. Each
 * visible change ends in `changed`.
 */
#include "Mirel/Settings/Storage/DashboardLocalStorageModel.h"

#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"

namespace mirel::settings {

namespace {

// What a failed storage call shows, none for a cancellation: a storage failure as it is,
// anything else as the statistics being unreadable with the caches in an unknown state.
std::optional<LocalStorageFailure> shownStorageFailure(const std::exception_ptr& error) {
    static const LocalStorageFailure unreadable(LocalStorageFailure::Code::localStorageUnavailable,
                                                "Mirel 无法读取本地存储统计。", false,
                                                std::nullopt);
    return support::presentedFailure(error, unreadable);
}

}  // namespace

DashboardLocalStorageModel::DashboardLocalStorageModel(DashboardLocalStorageUseCases useCases,
                                                       std::shared_ptr<void> keepAlive,
                                                       QObject* parent)
    : QObject(parent), useCases_(useCases), keepAlive_(std::move(keepAlive)) {}

// Only asks running work to stop and does not wait for it. The worker holds its own copies of the
// use case and of `keepAlive_`, so it can finish after the model is destroyed.
DashboardLocalStorageModel::~DashboardLocalStorageModel() {
    loadStop_.request_stop();
    clearStop_.request_stop();
}

// An equal phase emits nothing, so setting the same phase twice is harmless to listeners.
void DashboardLocalStorageModel::setLoadPhase(LoadPhase phase) {
    if (loadPhase_ != phase) {
        loadPhase_ = std::move(phase);
        Q_EMIT changed();
    }
}

void DashboardLocalStorageModel::setClearPhase(ClearPhase phase) {
    if (clearPhase_ != phase) {
        clearPhase_ = std::move(phase);
        Q_EMIT changed();
    }
}

// After a failed first scan there is still no summary, so the next call scans again. While a scan
// runs, `done` is called at once, before that scan's figures exist.
void DashboardLocalStorageModel::loadIfNeeded(std::function<void()> done) {
    if (!summary_ && loadPhase_.kind != LoadPhase::Kind::loading) {
        loadSummary(std::move(done));
    } else if (done) {
        done();
    }
}

void DashboardLocalStorageModel::refresh() {
    if (loadPhase_.kind == LoadPhase::Kind::loading ||
        clearPhase_.kind == ClearPhase::Kind::clearing) {
        return;
    }
    loadSummary(nullptr);
}

// Checks no gate itself, because the clearing calls it while its own phase may still be clearing;
// other callers have to check first. A stop source cannot be reset once stopped, so each scan gets
// a new one.
void DashboardLocalStorageModel::loadSummary(std::function<void()> done) {
    setLoadPhase({LoadPhase::Kind::loading, {}});
    loadStop_ = std::stop_source();
    support::runInBackground(
        this,
        [load = useCases_.loadSummary, keepAlive = keepAlive_, stop = loadStop_.get_token()] {
            return load.execute(stop);
        },
        [this, done = std::move(done)](support::Outcome<LoadLocalStorageSummaryResult> outcome) {
            if (outcome.succeeded()) {
                // The phase comparison does not cover the summary, so it needs its own signal.
                // Listeners of that first signal see the new figures while the phase is still
                // loading.
                summary_ = outcome.get();
                Q_EMIT changed();
                setLoadPhase({LoadPhase::Kind::loaded, {}});
            } else {
                if (const std::optional<LocalStorageFailure> error =
                        shownStorageFailure(outcome.failure())) {
                    setLoadPhase({LoadPhase::Kind::failed, error->message});
                } else {
                    // A cancelled scan shows no error and returns to the state the figures
                    // justify: loaded when an earlier summary is still there, idle otherwise.
                    setLoadPhase({summary_ ? LoadPhase::Kind::loaded : LoadPhase::Kind::idle, {}});
                }
            }
            // Runs after the phase is final, which the failure path of `clearCache` relies on when
            // it reads `loadPhase_`.
            if (done) {
                done();
            }
        });
}

void DashboardLocalStorageModel::clearCache() {
    if (loadPhase_.kind == LoadPhase::Kind::loading ||
        clearPhase_.kind == ClearPhase::Kind::clearing) {
        return;
    }
    clearStop_.request_stop();
    clearStop_ = std::stop_source();
    setClearPhase({ClearPhase::Kind::clearing, 0, false, {}, false});
    const std::string requestID = "settings-cache-" + support::makeLowercaseUUIDString();
    support::runInBackground(
        this,
        [clear = useCases_.clearPreviewCache, keepAlive = keepAlive_, requestID,
         stop = clearStop_.get_token()] { return clear.execute(requestID, stop); },
        [this](support::Outcome<ClearPreviewCacheResult> outcome) {
            if (outcome.succeeded()) {
                const ClearPreviewCacheResult result = outcome.get();
                // Puts the remaining size on screen without waiting for the scan, and keeps it
                // there should that scan fail. Without a summary there is nothing to correct.
                if (summary_) {
                    summary_->previewCacheBytes = result.remainingBytes;
                    summary_->scannedAt = std::chrono::system_clock::now();
                    Q_EMIT changed();
                }
                ClearPhase succeeded{
                    ClearPhase::Kind::succeeded, result.removedBytes, result.changed, {}, false};
                setClearPhase(succeeded);
                loadSummary([this, succeeded] { setClearPhase(succeeded); });
                return;
            }
            const std::optional<LocalStorageFailure> error = shownStorageFailure(outcome.failure());
            if (!error) {
                setClearPhase({ClearPhase::Kind::idle, 0, false, {}, false});
            } else if (error->previewCacheUnchanged) {
                setClearPhase({ClearPhase::Kind::failed, 0, false, error->message, true});
            } else {
                // Some files may be gone. The phase stays clearing until the scan has ended, which
                // keeps `refresh` and `clearCache` blocked, and the failure counts as verified
                // only if the load phase ends as loaded.
                loadSummary([this, message = error->message] {
                    setClearPhase({ClearPhase::Kind::failed, 0, false, message,
                                   loadPhase_.kind == LoadPhase::Kind::loaded});
                });
            }
        });
}

}  // namespace mirel::settings
