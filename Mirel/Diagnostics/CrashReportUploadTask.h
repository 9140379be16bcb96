#pragma once

#include <QObject>
#include <chrono>
#include <memory>
#include <stop_token>

namespace mirel::diagnostics {

class CrashReportUploader;

// The crash-report uploads of one application run, driven from the main thread: the first pass
// starts at once on the worker pool and, when it asks for more, one more pass follows when a
// 30-second timer fires. No thread waits in between. Destroying the task cancels what is left.
class CrashReportUploadTask final : public QObject {
public:
    static constexpr std::chrono::milliseconds kSecondPassDelay{30000};

    explicit CrashReportUploadTask(std::shared_ptr<CrashReportUploader> uploader,
                                   std::chrono::milliseconds secondPassDelay = kSecondPassDelay,
                                   QObject* parent = nullptr);
    ~CrashReportUploadTask() override;

    // Starts the first pass; later calls do nothing, so a run uploads at most twice.
    void start();
    bool hasStarted() const { return started_; }
    // Whether every pass of this run has ended.
    bool isFinished() const { return finished_; }
    int passesRun() const { return passes_; }

private:
    void runPass(bool last);

    std::shared_ptr<CrashReportUploader> uploader_;
    std::chrono::milliseconds secondPassDelay_;
    std::stop_source stop_;
    bool started_ = false;
    bool finished_ = false;
    int passes_ = 0;
};

}  // namespace mirel::diagnostics
