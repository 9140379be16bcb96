/*
 * Uploads pending crash reports in the background: one pass at start, then at most one more after
 * a delay, if the first succeeded and returned true.
 */
#include "Mirel/Diagnostics/CrashReportUploadTask.h"

#include <QTimer>
#include <utility>

#include "Mirel/Diagnostics/CrashReportUploader.h"
#include "Mirel/Support/MainThread.h"

namespace mirel::diagnostics {

CrashReportUploadTask::CrashReportUploadTask(std::shared_ptr<CrashReportUploader> uploader,
                                             std::chrono::milliseconds secondPassDelay,
                                             QObject* parent)
    : QObject(parent), uploader_(std::move(uploader)), secondPassDelay_(secondPassDelay) {}

CrashReportUploadTask::~CrashReportUploadTask() {
    // Only signals: a running pass sees the request through its token copy, and the destructor
    // body does not wait for it.
    stop_.request_stop();
}

void CrashReportUploadTask::start() {
    if (started_) {
        return;
    }
    started_ = true;
    runPass(false);
}

void CrashReportUploadTask::runPass(bool last) {
    ++passes_;
    const std::stop_token stop = stop_.get_token();
    // The work captures the uploader and token by value, so it reads no member of this task and
    // keeps the uploader alive.
    support::runInBackground(
        this, [uploader = uploader_, stop] { return uploader->uploadPendingReports(stop); },
        [this, last](support::Outcome<bool> outcome) {
            const bool wantsMore = outcome.succeeded() && outcome.get();
            if (last || !wantsMore || stop_.stop_requested()) {
                finished_ = true;
                return;
            }
            // With this as context, destroying the task during the delay cancels the second pass.
            QTimer::singleShot(secondPassDelay_, this, [this] { runPass(true); });
        });
}

}  // namespace mirel::diagnostics
