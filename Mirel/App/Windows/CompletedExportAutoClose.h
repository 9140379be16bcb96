#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mirel::app {

// The result of the last export that finished, as the workspace's export model reports it.
// Two results are the same when every field is.
struct CompletedExport {
    std::string outputPath;
    std::int64_t byteCount = 0;
    std::int64_t itemCount = 0;
    // What was asked to be written (format, size, timing), as its compact JSON text, so that two
    // results of different requests never compare equal.
    std::string requestedOutput;
    double durationSeconds = 0;

    friend bool operator==(const CompletedExport&, const CompletedExport&) = default;
};

// What the auto-close reads: the workspace's export model. It emits `completedExportChanged`
// whenever `completedExport` changes (set when an export completes, cleared when its result is
// dismissed or a new export starts).
class WorkspaceCompletedExportProviding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<CompletedExport> completedExport() const = 0;

Q_SIGNALS:
    void completedExportChanged();
};

// Closes a workspace window 5 seconds after an export completed, when that result is still shown
// unchanged then. The wait restarts whenever the completed export's output path changes (so a
// second export to the same path does not restart it) and stops with this object.
//
// Main thread only.
class CompletedExportAutoClose final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMilliseconds = 5000;

    CompletedExportAutoClose(WorkspaceCompletedExportProviding& source,
                             std::function<void()> closeWindow, QObject* parent = nullptr);

private:
    void restartIfKeyChanged();
    void fire();

    QPointer<WorkspaceCompletedExportProviding> source_;
    std::function<void()> closeWindow_;
    std::optional<std::string> key_;
    std::optional<CompletedExport> waitingFor_;
    QTimer timer_;
};

}  // namespace mirel::app
