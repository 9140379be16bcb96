#pragma once

#include <QObject>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Render/Jobs/RenderOutputJobStatusV2.h"
#include "Mirel/Render/Output/RenderDeliveryPresets.h"
#include "Mirel/Render/Output/RenderOutputCapability.h"
#include "Mirel/Render/Output/RenderOutputDefinitionV2.h"
#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Export/WorkspaceExportPorts.h"
#include "Mirel/Workspace/Export/WorkspaceRenderConfiguration.h"
#include "Mirel/Workspace/Export/WorkspaceRenderDependencies.h"
#include "Mirel/Workspace/Export/WorkspaceRenderPreviewSelection.h"
#include "Mirel/Workspace/Export/WorkspaceRenderTask.h"

namespace mirel::scene {
struct SceneDocument;
struct SceneBackgroundAssetRecord;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceProjectMediaCheck;

// The export model of one workspace window: the export configuration, the state the toolbar
// control, the export popover, its progress and success pages and the replace confirmation show,
// and the work behind them: which choices can be exported now, the capability check with the job
// coordinator, the destination choice, the render job run and its observation (polled every
// 0.15 s into `progress` and `phase`), the quick export's delivery selection with its preview
// still, and cancellation.
//
// Main thread only. Every observable value changes only when the new value differs, and each
// change emits `changed`. Work runs as WorkspaceRenderTask chains whose blocking calls run on
// worker threads; a chain stops at its next step once the model is gone.
class WorkspaceRenderModel final : public QObject {
    Q_OBJECT
public:
    // An export waiting to be submitted: what the destination choice hands to the run.
    struct PendingExport {
        WorkspaceRenderMode mode = WorkspaceRenderMode::movie;
        std::optional<double> stillTime;  // a still image only
        std::filesystem::path destinationURL;
        render::RenderSceneOutputSettings settings;
        friend bool operator==(const PendingExport&, const PendingExport&) = default;
    };
    // The last finished export, shown by the success page.
    struct CompletedExport {
        std::filesystem::path outputURL;
        std::int64_t byteCount = 0;
        std::int64_t itemCount = 0;
        render::RenderOutputDefinitionV2 definition;
        double durationSeconds = 0;
        friend bool operator==(const CompletedExport&, const CompletedExport&) = default;
    };
    // Everything a capability answer depends on.
    struct CapabilitySelection {
        render::RenderOutputKind kind = render::RenderOutputKind::movie;
        std::optional<double> stillTime;
        render::RenderSceneOutputSettings settings;
        std::int64_t revision = 0;
        bool requiresAlphaPreservation = false;
        friend bool operator==(const CapabilitySelection&, const CapabilitySelection&) = default;
    };
    // The scene a delivery resolution was made for.
    struct DeliverySourceSnapshot {
        std::int64_t revision = 0;
        render::WorkspaceRenderSize canvasSize;
        double durationSeconds = 0;
        bool requiresAlphaPreservation = false;
        friend bool operator==(const DeliverySourceSnapshot&,
                               const DeliverySourceSnapshot&) = default;
    };

    // The workspace's main-thread views of its document, playhead and stability.
    struct WorkspaceAccess {
        std::string projectID;
        std::string projectName;
        std::function<std::int64_t()> currentRevision;
        std::function<const scene::SceneDocument&()> currentDocument;
        std::function<double()> currentTimelineTime;
        std::function<bool()> isWorkspaceStable;
        // The package folder, where the document's media copies lie; empty: not checked.
        std::filesystem::path projectPackage;
        // The workspace's check of those copies; none: the model checks `projectPackage` itself.
        WorkspaceProjectMediaCheck* mediaCheck = nullptr;
        // The name a person knows a device instance of the document by; none or empty: the
        // device's stored resource name.
        std::function<std::string(const std::string& instanceID)> deviceName = {};
    };

    // A media copy the document names that is missing from the package, unreadable, or holds
    // other bytes than recorded: the export panel names it, instead of failing, before any
    // export starts.
    struct MissingProjectMedia {
        enum class Kind { screen, background, environment, audio };
        Kind kind = Kind::background;
        // The file's original name where the project keeps it (audio); else empty.
        std::string fileName;
        // A screen's: the name of the device showing it; empty when no device shows it.
        std::string deviceName = {};
        // Why the project's import gave up copying the file in, when it did.
        std::optional<repository::PendingImportCopies::Reason> givenUp = {};
        friend bool operator==(const MissingProjectMedia&, const MissingProjectMedia&) = default;
    };

    // Polling pause after each status answer; pause between success and the completed export;
    // debounce of a preview render.
    static constexpr std::chrono::milliseconds kPollInterval{150};
    static constexpr std::chrono::milliseconds kSuccessPause{300};
    static constexpr std::chrono::milliseconds kPreviewDebounce{150};

    // Lists the delivery catalog at once; starts no work. `notifications` and `destinations` may
    // be null (no notifications; the export action then finds no dialog and does nothing).
    WorkspaceRenderModel(WorkspaceRenderDependencies dependencies, WorkspaceAccess workspace,
                         SystemNotificationScheduling* notifications,
                         WorkspaceExportDestinationChoosing* destinations,
                         QObject* parent = nullptr);
    ~WorkspaceRenderModel() override;

    // ---- Data ----
    WorkspaceRenderConfiguration& configuration() const { return *configuration_; }
    const std::string& projectID() const { return workspace_.projectID; }
    const std::string& projectName() const { return workspace_.projectName; }
    const render::ListRenderDeliveryTargetsResult& deliveryCatalog() const {
        return deliveryCatalog_;
    }
    std::int64_t currentRevision() const { return workspace_.currentRevision(); }
    const scene::SceneDocument& currentDocument() const { return workspace_.currentDocument(); }
    bool isWorkspaceStable() const { return workspace_.isWorkspaceStable(); }
    void setNotifications(SystemNotificationScheduling* notifications);
    void setDestinations(WorkspaceExportDestinationChoosing* destinations);
    // Replaces the playhead source (the timeline plugs in here once it exists).
    void setCurrentTimelineTime(std::function<double()> currentTimelineTime);

    bool isExportPresented() const { return isExportPresented_; }
    // Counts the popover's openings: a view built for one opening is stale in the next, however
    // quickly it follows.
    std::uint64_t exportOpening() const { return exportOpening_; }
    bool isRendering() const { return isRendering_; }
    bool requiresOverwriteConfirmation() const { return requiresOverwriteConfirmation_; }
    const std::optional<PendingExport>& pendingExport() const { return pendingExport_; }
    const std::optional<CompletedExport>& completedExport() const { return completedExport_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    double progress() const { return progress_; }
    render::RenderOutputJobPhaseV2 phase() const { return phase_; }
    const std::optional<std::string>& activeRequestID() const { return activeRequestID_; }
    const std::optional<std::string>& activeJobID() const { return activeJobID_; }
    const WorkspaceRenderTaskHandle& activeTask() const { return activeTask_; }
    const WorkspaceRenderTaskHandle& capabilityTask() const { return capabilityTask_; }
    const WorkspaceRenderTaskHandle& cancellationTask() const { return cancellationTask_; }
    const std::optional<std::string>& capabilityRequestID() const { return capabilityRequestID_; }
    const std::optional<CapabilitySelection>& verifiedCapabilitySelection() const {
        return verifiedCapabilitySelection_;
    }
    const std::optional<render::RenderOutputCapability>& verifiedCapability() const {
        return verifiedCapability_;
    }

    // ---- Life cycle ----
    void presentExport();
    void dismissExport();
    void setPending(PendingExport pending);
    void cancelOverwrite();
    void confirmOverwrite();
    void cancelExport();
    // Cancels and calls `done` on the main thread once the capability, cancel and export tasks
    // have ended, or once `bound` has passed: then the export task is stopped where it is (its
    // clean-up runs at its next step) and the job, asked to cancel, settles in the coordinator
    // (or by its lease when the application ends). At once when no task exists.
    void cancelExportAndWait(std::chrono::milliseconds bound, std::function<void()> done);
    // The playhead clamped to 0...duration (0 for a non-finite time).
    double currentPlayheadTime() const;
    // "internal_error" with the generic export texts.
    static scene::ProjectOperationFailure internalFailure();
    // Clears the failure (its alert was dismissed).
    void clearFailure();

    // ---- Capability and availability ----
    bool requiresAlphaPreservation() const;
    bool settingsAreLocallySupported(WorkspaceRenderMode mode, render::WorkspaceRenderSize size,
                                     double frameRate) const;
    std::vector<WorkspaceRenderMode> availableModes() const;
    bool isPresetAvailable(render::WorkspaceRenderPreset preset) const;
    std::vector<render::WorkspaceRenderPreset> availablePresets() const;
    std::vector<render::WorkspaceRenderResolution> availableResolutions() const;
    std::vector<double> availableFrameRates() const;
    void synchronizeConfiguration();
    CapabilitySelection capabilitySelection() const;
    // Asks the coordinator whether `selection` can be produced and stores the answer while it
    // still belongs to the current choice and opening; `task` is the caller's (cancelled when the
    // choice changes or the panel goes) and is finished here.
    void refreshOutputCapability(const CapabilitySelection& selection,
                                 const WorkspaceRenderTaskHandle& task);
    bool canContinue() const;

    // ---- Export run ----
    void start(const PendingExport& pending, bool allowsOverwrite);
    static scene::ProjectOperationFailure workspaceBusyFailure();
    std::string notificationJobID() const;

    // ---- Destination choice ----
    void chooseDestination();
    std::string safeProjectName() const;
    std::string defaultFilename(WorkspaceRenderMode mode, render::RenderMovieContainer container,
                                render::RenderStillImageFormat stillImageFormat) const;
    // `file` with the one extension the export's format allows: kept when it has it (in any
    // case), put in place of another format's extension, added otherwise.
    static std::filesystem::path withAllowedExtension(const std::filesystem::path& file,
                                                      const std::string& extension);
    static WorkspaceExportFileType fileType(WorkspaceRenderMode mode,
                                            render::RenderMovieContainer container,
                                            render::RenderStillImageFormat stillImageFormat);

    // ---- Output summaries ----
    QString outputSummary() const;
    QString targetRateSummary() const;
    std::optional<std::int64_t> estimatedOutputBytes() const;
    // Bytes per pixel of one frame of the configured ProRes movie, measured by encoding the
    // preview still of the export's first frame once; nothing until measured (the estimate then
    // uses the fixed factor).
    std::optional<double> measuredProResBytesPerPixel() const;

    // ---- Delivery selection ----
    const std::optional<render::RenderDeliveryPresetID>& selectedDeliveryPresetID() const {
        return selectedDeliveryPresetID_;
    }
    const std::optional<render::RenderDeliveryClarityID>& selectedDeliveryClarityID() const {
        return selectedDeliveryClarityID_;
    }
    const std::optional<render::ResolveRenderDeliveryPresetResult>& resolvedDeliveryPreset() const {
        return resolvedDeliveryPreset_;
    }
    const std::optional<DeliverySourceSnapshot>& resolvedDeliverySourceSnapshot() const {
        return resolvedDeliverySourceSnapshot_;
    }
    const std::optional<scene::ProjectOperationFailure>& deliveryFailure() const {
        return deliveryFailure_;
    }
    bool deliveryFailureWasTransparencyRejection() const {
        return deliveryFailureWasTransparencyRejection_;
    }
    bool hasInitializedDeliverySession() const { return hasInitializedDeliverySession_; }
    const std::optional<std::filesystem::path>& deliveryPreviewURL() const {
        return deliveryPreviewURL_;
    }
    const std::optional<WorkspaceRenderPreviewSelection>& renderedDeliveryPreviewSelection() const {
        return renderedDeliveryPreviewSelection_;
    }
    double deliveryPreviewTimeSeconds() const { return deliveryPreviewTimeSeconds_; }
    bool isDeliveryPreviewLoading() const { return isDeliveryPreviewLoading_; }
    bool didDeliveryPreviewFail() const { return didDeliveryPreviewFail_; }

    DeliverySourceSnapshot currentSourceSnapshot() const;
    void prepareDeliverySession();
    void refreshDeliverySessionForCurrentSource();
    void refreshDeliverySessionForCurrentConfiguration();
    void selectDeliveryTarget(render::RenderDeliveryTargetID target);
    void selectDeliveryPreset(render::RenderDeliveryPresetID preset);
    void selectDeliveryClarity(render::RenderDeliveryClarityID clarity);
    void selectDeliveryFrameRate(double frameRate);
    std::vector<double> availableDeliveryFrameRates() const;
    std::optional<render::RenderDeliveryPresetSummary> appliedDeliveryPreset() const;
    std::optional<render::RenderDeliveryPresetSummary> displayedDeliveryPreset() const;
    std::optional<render::RenderDeliveryClaritySummary> appliedDeliveryClarity() const;
    std::optional<render::RenderDeliveryClaritySummary> displayedDeliveryClarity() const;
    std::optional<render::RenderDeliveryClaritySummary> deliveryIntentClarity() const;
    bool isUsingCustomDeliverySettings() const;
    bool canQuickExport() const;
    render::WorkspaceRenderSize deliveryTargetSize() const;
    render::WorkspaceRenderSize deliveryTargetSize(
        const render::RenderDeliveryPresetSummary& preset) const;
    QString deliverySelectionTitle() const;
    QString deliveryTechnicalSummary() const;
    QString deliveryStatusMessage() const;
    // The first media copy of the current document the chosen output uses (audio files only for
    // a movie), in record order, that the workspace's media check found missing or changed.
    // Reads no file.
    std::optional<MissingProjectMedia> missingProjectMedia() const;
    // The media check has not looked at every copy of the current document the chosen output
    // uses yet: no export starts until it has.
    bool isCheckingProjectMedia() const;
    WorkspaceRenderPreviewSelection currentPreviewSelection() const;
    // Renders the preview still of `selection` (after a short debounce) unless it is on disk
    // already; `task` is the caller's and is finished here.
    void refreshDeliveryPreview(const WorkspaceRenderPreviewSelection& selection,
                                const WorkspaceRenderTaskHandle& task);
    // The preview file `file` could not be decoded (removed from the cache, damaged): it is
    // forgotten and the still of the current selection rendered again, once per selection.
    void deliveryPreviewFileWasUnreadable(const std::filesystem::path& file);

    // Tells the model that the document, the workspace's stability or the playhead changed, so
    // that derived values (availability, capability, delivery) are read again.
    void workspaceDidChange();

Q_SIGNALS:
    void changed();

private:
    // Stores `value` and announces it, only when it differs from the stored one.
    template <typename Value>
    void assign(Value& field, Value value) {
        if (field == value) {
            return;
        }
        field = std::move(value);
        Q_EMIT changed();
    }
    void assignTask(WorkspaceRenderTaskHandle& field, WorkspaceRenderTaskHandle value);
    // The popover is shown in the opening `opening` counted.
    bool isCurrentOpening(std::uint64_t opening) const {
        return isExportPresented_ && opening == exportOpening_;
    }
    // The name of the device that shows (or was given) a screen copy; empty when none does.
    std::string screenDeviceName(const scene::SceneDocument& document,
                                 const scene::SceneBackgroundAssetRecord& record) const;
    // The failure an export start refuses with for `missing`, naming its kind.
    static scene::ProjectOperationFailure missingProjectMediaFailure(
        const MissingProjectMedia& missing);

    std::vector<double> candidateFrameRates(WorkspaceRenderMode mode) const;
    std::vector<render::WorkspaceRenderResolution> candidateResolutions(
        render::WorkspaceRenderPreset preset) const;
    bool locallySupported(WorkspaceRenderMode mode, render::WorkspaceRenderSize size,
                          double frameRate, bool alpha, double duration) const;
    double canvasDuration() const;

    // Export run steps.
    void runExport(const WorkspaceRenderTaskHandle& task, PendingExport pending,
                   std::int64_t revision, std::string requestID, bool allowsOverwrite,
                   double duration);
    void submitExport(const WorkspaceRenderTaskHandle& task,
                      render::SubmitRenderOutputRequest request, double duration);
    void pollJob(const WorkspaceRenderTaskHandle& task, std::string jobID, double duration);
    void finishJobSuccess(const WorkspaceRenderTaskHandle& task,
                          const render::RenderOutputJobStatusV2& status, double duration);
    void endExport(const WorkspaceRenderTaskHandle& task);
    void failExport(const WorkspaceRenderTaskHandle& task, const scene::ProjectOperationFailure& f);
    void recordExportCompleted(const std::filesystem::path& url);
    void recordExportFailure(const scene::ProjectOperationFailure& failure);

    // The capability check's work on a worker, once its task lets it start.
    void startOutputCapabilityCheck(const CapabilitySelection& selection, std::uint64_t opening,
                                    const WorkspaceRenderTaskHandle& task,
                                    const decltype(WorkspaceRenderDependencies::capability)& check,
                                    const render::CheckRenderOutputCapabilityRequest& request,
                                    const std::stop_token& stop);

    // Destination choice steps.
    void finishCapabilityRequest(const std::string& id, bool shouldRetry);
    void capabilityAnswered(const std::string& id, const WorkspaceRenderTaskHandle& task,
                            const CapabilitySelection& snapshot, WorkspaceRenderMode mode,
                            render::RenderMovieContainer container,
                            render::RenderStillImageFormat stillFormat,
                            support::Outcome<render::CheckRenderOutputCapabilityResult>& outcome);
    void destinationChosen(const WorkspaceRenderTaskHandle& task,
                           const CapabilitySelection& snapshot, WorkspaceRenderMode mode,
                           std::optional<std::filesystem::path> destination, bool isSequence,
                           bool panelAskedAboutReplacing);

    // Delivery steps.
    void resolveSelectedDeliveryPreset(bool appliesSettings, std::optional<double> frameRate);
    bool configuredMovieOutputMatches(const render::ResolveRenderDeliveryPresetResult& r) const;
    bool applyingRule() const;
    // Sets the configured frame rate when the current mode and size can export at it.
    void adoptFrameRate(double frameRate);
    std::optional<render::ResolveRenderDeliveryPresetResult> tryResolve(
        render::RenderDeliveryPresetID preset, render::RenderDeliveryClarityID clarity,
        double frameRate) const;
    // The preview renderer's request for one still of `selection`.
    render::RenderMirelPreviewRequest previewRequest(
        const WorkspaceRenderPreviewSelection& selection) const;
    void renderDeliveryPreview(const WorkspaceRenderPreviewSelection& selection,
                               const WorkspaceRenderTaskHandle& task, const std::string& attempt);
    void endDeliveryPreviewAttempt(const std::string& attempt);

    // ProRes size sample: what the measurement depends on (none unless a ProRes movie is
    // configured), and the measurement started when that changes while the popover is shown.
    std::optional<std::string> proResSampleKey() const;
    void refreshProResSizeSample();

    WorkspaceRenderDependencies dependencies_;
    WorkspaceAccess workspace_;
    SystemNotificationScheduling* notifications_ = nullptr;
    WorkspaceExportDestinationChoosing* destinations_ = nullptr;
    WorkspaceRenderConfiguration* configuration_ = nullptr;
    render::ListRenderDeliveryTargetsResult deliveryCatalog_;

    WorkspaceRenderTaskHandle activeTask_;
    WorkspaceRenderTaskHandle cancellationTask_;
    WorkspaceRenderTaskHandle capabilityTask_;
    std::optional<std::string> capabilityRequestID_;
    std::optional<std::string> activeRequestID_;
    std::optional<std::string> activeJobID_;
    std::optional<PendingExport> pendingExport_;
    std::optional<CapabilitySelection> verifiedCapabilitySelection_;
    std::optional<render::RenderOutputCapability> verifiedCapability_;
    std::optional<render::RenderDeliveryPresetID> selectedDeliveryPresetID_;
    std::optional<render::RenderDeliveryClarityID> selectedDeliveryClarityID_;
    std::optional<render::ResolveRenderDeliveryPresetResult> resolvedDeliveryPreset_;
    std::optional<DeliverySourceSnapshot> resolvedDeliverySourceSnapshot_;
    std::optional<scene::ProjectOperationFailure> deliveryFailure_;
    bool deliveryFailureWasTransparencyRejection_ = false;
    bool hasInitializedDeliverySession_ = false;
    std::optional<std::filesystem::path> deliveryPreviewURL_;
    std::optional<WorkspaceRenderPreviewSelection> renderedDeliveryPreviewSelection_;
    std::optional<std::string> deliveryPreviewAttemptID_;
    double deliveryPreviewTimeSeconds_ = 0;
    bool isDeliveryPreviewLoading_ = false;
    bool didDeliveryPreviewFail_ = false;
    bool isExportPresented_ = false;
    std::uint64_t exportOpening_ = 0;
    bool isRendering_ = false;
    bool requiresOverwriteConfirmation_ = false;
    std::optional<CompletedExport> completedExport_;
    std::optional<scene::ProjectOperationFailure> failure_;
    double progress_ = 0;
    render::RenderOutputJobPhaseV2 phase_ = render::RenderOutputJobPhaseV2::preparing;
    // The selection whose still was rendered again after its file proved unreadable.
    std::optional<WorkspaceRenderPreviewSelection> reRenderedPreviewSelection_;
    struct ProResSizeSample {
        std::string key;
        std::optional<double> bytesPerPixel;
    };
    std::optional<ProResSizeSample> proResSizeSample_;
    std::optional<std::string> proResSampleInFlight_;
    std::shared_ptr<std::stop_source> proResSampleStop_;
    // Last: waits for the blocking calls still running on worker threads.
    // The media check of `workspace_`, or `ownMediaCheck_`; none without a package.
    WorkspaceProjectMediaCheck* mediaCheck_ = nullptr;
    std::unique_ptr<WorkspaceProjectMediaCheck> ownMediaCheck_;
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
