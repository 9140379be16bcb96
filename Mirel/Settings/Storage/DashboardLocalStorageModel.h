#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Settings/Storage/LocalStorage.h"

namespace mirel::settings {

struct DashboardLocalStorageUseCases {
    LoadLocalStorageSummaryUseCase loadSummary;
    ClearPreviewCacheUseCase clearPreviewCache;
};

// The model behind the local files figures: the last summary, the phase of the scan and the phase
// of a preview cache clearing. The two gate each other: no clearing starts during a scan and no
// refresh during a clearing. Main thread; the use cases run on worker threads.
class DashboardLocalStorageModel final : public QObject {
    Q_OBJECT
public:
    struct LoadPhase {
        enum class Kind { idle, loading, loaded, failed };
        Kind kind = Kind::idle;
        std::string message;
        friend bool operator==(const LoadPhase&, const LoadPhase&) = default;
    };
    struct ClearPhase {
        enum class Kind { idle, clearing, succeeded, failed };
        Kind kind = Kind::idle;
        std::int64_t removedBytes = 0;  // succeeded
        bool changed = false;           // succeeded
        std::string message;            // failed
        // The figures on screen are known to describe the disk after the failure.
        bool stateVerified = false;  // failed
        friend bool operator==(const ClearPhase&, const ClearPhase&) = default;
    };

    DashboardLocalStorageModel(DashboardLocalStorageUseCases useCases,
                               std::shared_ptr<void> keepAlive = nullptr,
                               QObject* parent = nullptr);
    ~DashboardLocalStorageModel() override;

    const std::optional<LoadLocalStorageSummaryResult>& summary() const { return summary_; }
    const LoadPhase& loadPhase() const { return loadPhase_; }
    const ClearPhase& clearPhase() const { return clearPhase_; }

    // Scans unless a summary is present or a scan runs; `done` runs when that scan has finished
    // (at once when none starts).
    void loadIfNeeded(std::function<void()> done = nullptr);
    void refresh();
    void clearCache();

Q_SIGNALS:
    void changed();

private:
    void loadSummary(std::function<void()> done);
    void setLoadPhase(LoadPhase phase);
    void setClearPhase(ClearPhase phase);

    DashboardLocalStorageUseCases useCases_;
    std::shared_ptr<void> keepAlive_;
    std::optional<LoadLocalStorageSummaryResult> summary_;
    LoadPhase loadPhase_;
    ClearPhase clearPhase_;
    std::stop_source loadStop_;
    std::stop_source clearStop_;
};

}  // namespace mirel::settings
