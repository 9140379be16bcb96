#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderKey.h"

namespace mirel::canvas {

class WorkspaceSceneWorkScheduling;

struct WorkspaceDeviceRenderState {
    enum class Phase { loading, failed };
    Phase phase = Phase::loading;
    std::optional<std::string> messageKey;  // "workspace.device.modelUnavailable" when failed
    WorkspaceDeviceRenderKey key;
    WorkspaceCanvasToken token = 0;

    friend bool operator==(const WorkspaceDeviceRenderState&,
                           const WorkspaceDeviceRenderState&) = default;
};

// Which device instances of a workspace are loading their model and which failed, for the
// device inspector. Reports never change the state at once: they are queued and applied together,
// in order, one main-thread turn later; and a loading state stays at least 0.45 s after its load
// began, so a quick load does not flicker. Late reports of an older load never touch a newer one.
// Main thread only.
class WorkspaceDeviceRenderStatus final : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kMinimumLoadingTime{450};
    static constexpr const char* kModelUnavailableKey = "workspace.device.modelUnavailable";

    explicit WorkspaceDeviceRenderStatus(WorkspaceSceneWorkScheduling& scheduler, Clock clock = {},
                                         QObject* parent = nullptr);
    ~WorkspaceDeviceRenderStatus() override;

    std::optional<WorkspaceDeviceRenderState> state(const std::string& instanceID) const;
    const std::map<std::string, WorkspaceDeviceRenderState>& states() const { return states_; }

    void beginLoading(const std::string& instanceID, const WorkspaceDeviceRenderKey& key,
                      WorkspaceCanvasToken token);
    void clear(const std::string& instanceID, const WorkspaceDeviceRenderKey& key,
               WorkspaceCanvasToken token);
    void markFailed(const std::string& instanceID, const WorkspaceDeviceRenderKey& key,
                    WorkspaceCanvasToken token);

Q_SIGNALS:
    void statesChanged();

private:
    struct Event {
        enum class Kind { begin, fail, clear };
        Kind kind;
        std::string instanceID;
        WorkspaceDeviceRenderKey key;
        WorkspaceCanvasToken token;
    };
    void enqueue(Event event);
    void flushQueuedEvents();
    void apply(const Event& event);
    bool matches(const std::string& instanceID, const WorkspaceDeviceRenderKey& key,
                 WorkspaceCanvasToken token) const;
    void cancelDeferredClear(WorkspaceCanvasToken token);

    WorkspaceSceneWorkScheduling& scheduler_;
    Clock clock_;
    std::map<std::string, WorkspaceDeviceRenderState> states_;
    std::vector<Event> queuedEvents_;
    bool flushScheduled_ = false;
    std::map<WorkspaceCanvasToken, std::chrono::steady_clock::time_point> loadingStartedAtByToken_;
    // A deferred clear is cancelled by forgetting its generation.
    std::map<WorkspaceCanvasToken, std::uint64_t> deferredClears_;
    std::uint64_t deferredGeneration_ = 0;
    std::shared_ptr<WorkspaceDeviceRenderStatus*> self_;
};

}  // namespace mirel::canvas
