/*
 * Runs a single-shot timer for each new output path and closes the window if the result is still
 * the same when it ends. key_ decides whether the wait restarts, while waitingFor_ holds the full
 * result that fire compares.
 */
#include "Mirel/App/Windows/CompletedExportAutoClose.h"

namespace mirel::app {

CompletedExportAutoClose::CompletedExportAutoClose(WorkspaceCompletedExportProviding& source,
                                                   std::function<void()> closeWindow,
                                                   QObject* parent)
    : QObject(parent), source_(&source), closeWindow_(std::move(closeWindow)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kDelayMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &CompletedExportAutoClose::fire);
    connect(&source, &WorkspaceCompletedExportProviding::completedExportChanged, this,
            &CompletedExportAutoClose::restartIfKeyChanged);
    // Covers an export that had already completed before this object was connected.
    restartIfKeyChanged();
}

void CompletedExportAutoClose::restartIfKeyChanged() {
    if (!source_) {
        return;
    }
    const std::optional<CompletedExport> current = source_->completedExport();
    std::optional<std::string> key;
    if (current) {
        key = current->outputPath;
    }
    if (key == key_) {
        return;  // same key: the running wait goes on
    }
    key_ = key;
    timer_.stop();
    waitingFor_ = current;
    if (current) {
        timer_.start();
    }
}

void CompletedExportAutoClose::fire() {
    if (!source_ || !waitingFor_) {
        return;
    }
    // Compares every field: if the same path now reports 12 bytes instead of 10, the wait was not
    // restarted, but the results differ and the window stays open.
    if (source_->completedExport() == waitingFor_) {
        closeWindow_();
    }
}

}  // namespace mirel::app
