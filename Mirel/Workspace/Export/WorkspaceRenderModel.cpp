#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <system_error>

#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Output/RenderMovieCompressionModel.h"
#include "Mirel/Render/Output/RenderOutputSizeEstimator.h"
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Export/WorkspaceExportFormatting.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"

namespace mirel::workspace {

using render::RenderOutputJobPhaseV2;
using render::RenderOutputJobStateV2;
using render::RenderOutputKind;
using render::RenderSceneOutputSettings;
using render::WorkspaceRenderPreset;
using render::WorkspaceRenderResolution;
using render::WorkspaceRenderSize;
using scene::ProjectOperationFailure;
namespace Mapper = render::RenderSceneOutputFailureMapper;
namespace Format = WorkspaceExportFormatting;

namespace {

constexpr std::array kPresets{WorkspaceRenderPreset::screen169, WorkspaceRenderPreset::movie2391,
                              WorkspaceRenderPreset::screen43,  WorkspaceRenderPreset::square,
                              WorkspaceRenderPreset::dribbble,  WorkspaceRenderPreset::tikTok,
                              WorkspaceRenderPreset::phone67,   WorkspaceRenderPreset::phone58,
                              WorkspaceRenderPreset::phone55,   WorkspaceRenderPreset::phone47,
                              WorkspaceRenderPreset::phone4,    WorkspaceRenderPreset::ipad129,
                              WorkspaceRenderPreset::ipad11,    WorkspaceRenderPreset::ipad105,
                              WorkspaceRenderPreset::ipad97,    WorkspaceRenderPreset::mac,
                              WorkspaceRenderPreset::appleTV,   WorkspaceRenderPreset::appleWatch,
                              WorkspaceRenderPreset::custom};

std::string text(std::string_view key) {
    return widgets::localized(key).toStdString();
}

// The error a failed call ended with, as the run sees it: a cancellation is none.
std::optional<ProjectOperationFailure> recordableFailure(const std::exception_ptr& error) {
    const ProjectOperationFailure failure = Mapper::map(error);
    if (failure.code == ProjectOperationFailure::Code::cancelled) {
        return std::nullopt;
    }
    return failure;
}

// Errors of steps run before the submission: failures as they are, a cancellation nothing,
// anything else the internal failure.
std::optional<ProjectOperationFailure> unmappedFailure(const std::exception_ptr& error) {
    return presentedProjectFailure(error, WorkspaceRenderModel::internalFailure());
}

bool itemExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() !=
           std::filesystem::file_type::not_found;
}

}  // namespace

WorkspaceRenderModel::WorkspaceRenderModel(WorkspaceRenderDependencies dependencies,
                                           WorkspaceAccess workspace,
                                           SystemNotificationScheduling* notifications,
                                           WorkspaceExportDestinationChoosing* destinations,
                                           QObject* parent)
    : QObject(parent),
      dependencies_(std::move(dependencies)),
      workspace_(std::move(workspace)),
      notifications_(notifications),
      destinations_(destinations) {
    configuration_ = new WorkspaceRenderConfiguration(this);
    connect(configuration_, &WorkspaceRenderConfiguration::changed, this,
            &WorkspaceRenderModel::changed);
    deliveryCatalog_ = dependencies_.deliveryCatalog.execute();
}

WorkspaceRenderModel::~WorkspaceRenderModel() {
    // Blocking calls still running end early; the work group then waits for them.
    for (const auto& task : {activeTask_, cancellationTask_, capabilityTask_}) {
        if (task) {
            task->cancel();
        }
    }
}

void WorkspaceRenderModel::setNotifications(SystemNotificationScheduling* notifications) {
    notifications_ = notifications;
}

void WorkspaceRenderModel::setDestinations(WorkspaceExportDestinationChoosing* destinations) {
    destinations_ = destinations;
}

void WorkspaceRenderModel::setCurrentTimelineTime(std::function<double()> currentTimelineTime) {
    workspace_.currentTimelineTime = std::move(currentTimelineTime);
    Q_EMIT changed();
}

void WorkspaceRenderModel::assignTask(WorkspaceRenderTaskHandle& field,
                                      WorkspaceRenderTaskHandle value) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT changed();
}

void WorkspaceRenderModel::workspaceDidChange() {
    Q_EMIT changed();
}

// ---- Life cycle ----

void WorkspaceRenderModel::presentExport() {
    if (isExportPresented_ || isRendering_) {
        return;
    }
    if (!isWorkspaceStable()) {
        assign(failure_, std::optional(workspaceBusyFailure()));
        return;
    }
    synchronizeConfiguration();
    assign(deliveryPreviewTimeSeconds_, currentPlayheadTime());
    prepareDeliverySession();
    assign(isExportPresented_, true);
}

void WorkspaceRenderModel::dismissExport() {
    if (isRendering_) {
        return;
    }
    assign(capabilityRequestID_, std::optional<std::string>());
    if (capabilityTask_) {
        capabilityTask_->cancel();
        assignTask(capabilityTask_, nullptr);
    }
    assign(verifiedCapabilitySelection_, std::optional<CapabilitySelection>());
    assign(verifiedCapability_, std::optional<render::RenderOutputCapability>());
    assign(deliveryPreviewAttemptID_, std::optional<std::string>());
    assign(isDeliveryPreviewLoading_, false);
    assign(didDeliveryPreviewFail_, false);
    assign(completedExport_, std::optional<CompletedExport>());
    assign(isExportPresented_, false);
}

void WorkspaceRenderModel::setPending(PendingExport pending) {
    assign(pendingExport_, std::optional(std::move(pending)));
    assign(requiresOverwriteConfirmation_, true);
}

void WorkspaceRenderModel::cancelOverwrite() {
    assign(pendingExport_, std::optional<PendingExport>());
    assign(requiresOverwriteConfirmation_, false);
}

void WorkspaceRenderModel::confirmOverwrite() {
    if (!pendingExport_) {
        return;
    }
    const PendingExport pending = *pendingExport_;
    assign(pendingExport_, std::optional<PendingExport>());
    assign(requiresOverwriteConfirmation_, false);
    start(pending, true);
}

void WorkspaceRenderModel::cancelExport() {
    assign(capabilityRequestID_, std::optional<std::string>());
    if (capabilityTask_) {
        capabilityTask_->cancel();
        assignTask(capabilityTask_, nullptr);
    }
    if (activeJobID_) {
        if (cancellationTask_) {
            return;
        }
        const render::CancelRenderOutputJobRequest request{
            workspace_.projectID, *activeJobID_,
            "request_cancel_render_" + support::makeLowercaseUUIDString()};
        auto task = std::make_shared<WorkspaceRenderTask>();
        assignTask(cancellationTask_, task);
        auto cancel = dependencies_.cancel;
        support::runInBackground(
            this, work_.wrap([cancel, request] { return cancel(request); }),
            [this, task](support::Outcome<render::CancelRenderOutputJobResult>) {
                // The answer is not used and a failed request is not reported.
                if (cancellationTask_ == task) {
                    assignTask(cancellationTask_, nullptr);
                }
                task->finish();
            });
        return;
    }
    if (activeTask_) {
        activeTask_->cancel();
    }
}

void WorkspaceRenderModel::cancelExportAndWait(std::chrono::milliseconds bound,
                                               std::function<void()> done) {
    const WorkspaceRenderTaskHandle capability = capabilityTask_;
    cancelExport();
    const WorkspaceRenderTaskHandle cancellation = cancellationTask_;
    const WorkspaceRenderTaskHandle active = activeTask_;
    std::vector<WorkspaceRenderTaskHandle> waited;
    for (const auto& task : {capability, cancellation, active}) {
        if (task && !task->isFinished()) {
            waited.push_back(task);
        }
    }
    if (waited.empty()) {
        done();
        return;
    }
    struct Wait {
        std::size_t remaining = 0;
        bool answered = false;
        std::function<void()> done;
    };
    auto wait = std::make_shared<Wait>(Wait{waited.size(), false, std::move(done)});
    const auto answer = [wait] {
        if (wait->answered) {
            return;
        }
        wait->answered = true;
        auto done = std::move(wait->done);
        done();
    };
    for (const auto& task : waited) {
        task->whenFinished([wait, answer] {
            if (--wait->remaining == 0) {
                answer();
            }
        });
    }
    // The render may not notice the cancellation for a while: the window does not wait for it.
    QTimer::singleShot(bound, this, [active, answer] {
        if (active) {
            active->cancel();
        }
        answer();
    });
}

double WorkspaceRenderModel::currentPlayheadTime() const {
    double time = workspace_.currentTimelineTime ? workspace_.currentTimelineTime() : 0;
    if (!std::isfinite(time) || time <= 0) {
        time = 0;
    }
    const double duration = canvasDuration();
    return duration < time ? duration : time;
}

ProjectOperationFailure WorkspaceRenderModel::internalFailure() {
    return Mapper::internalFailure();
}

void WorkspaceRenderModel::clearFailure() {
    assign(failure_, std::optional<ProjectOperationFailure>());
}

double WorkspaceRenderModel::canvasDuration() const {
    return currentDocument().canvas.duration;
}

// ---- Capability and availability ----

bool WorkspaceRenderModel::requiresAlphaPreservation() const {
    try {
        return scene::SceneBackgroundTransparencyProjection::requiresAlphaPreservation(
            currentDocument());
    } catch (...) {
        return true;
    }
}

bool WorkspaceRenderModel::locallySupported(WorkspaceRenderMode mode, WorkspaceRenderSize size,
                                            double frameRate, bool alpha, double duration) const {
    const RenderSceneOutputSettings settings =
        configuration_->settings(alpha, mode, size, frameRate);
    try {
        settings.validate(outputKind(mode), duration, alpha);
        return true;
    } catch (...) {
        return false;
    }
}

bool WorkspaceRenderModel::settingsAreLocallySupported(WorkspaceRenderMode mode,
                                                       WorkspaceRenderSize size,
                                                       double frameRate) const {
    return locallySupported(mode, size, frameRate, requiresAlphaPreservation(), canvasDuration());
}

std::vector<double> WorkspaceRenderModel::candidateFrameRates(WorkspaceRenderMode mode) const {
    if (mode == WorkspaceRenderMode::image) {
        return {60};
    }
    return deliveryCatalog_.frameRateChoicesFPS;
}

std::vector<WorkspaceRenderResolution> WorkspaceRenderModel::candidateResolutions(
    WorkspaceRenderPreset preset) const {
    if (render::supportsResolution(preset)) {
        return configuration_->availableResolutions(preset);
    }
    return {configuration_->resolution()};
}

std::vector<WorkspaceRenderMode> WorkspaceRenderModel::availableModes() const {
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderSize custom{configuration_->customWidth(), configuration_->customHeight()};
    std::vector<WorkspaceRenderMode> modes;
    for (WorkspaceRenderMode mode : allWorkspaceRenderModes()) {
        const std::vector<double> rates = candidateFrameRates(mode);
        bool found = false;
        for (WorkspaceRenderPreset preset : kPresets) {
            if (preset == WorkspaceRenderPreset::custom || found) {
                continue;
            }
            for (WorkspaceRenderResolution resolution : candidateResolutions(preset)) {
                const WorkspaceRenderSize size =
                    render::WorkspaceRenderPresetSemantics::resolvedSize(preset, resolution,
                                                                         custom);
                for (double rate : rates) {
                    if (locallySupported(mode, size, rate, alpha, duration)) {
                        found = true;
                        break;
                    }
                }
                if (found) {
                    break;
                }
            }
        }
        if (found) {
            modes.push_back(mode);
        }
    }
    return modes;
}

bool WorkspaceRenderModel::isPresetAvailable(WorkspaceRenderPreset preset) const {
    if (preset == WorkspaceRenderPreset::custom) {
        return true;
    }
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderMode mode = configuration_->mode();
    const WorkspaceRenderSize custom{configuration_->customWidth(), configuration_->customHeight()};
    for (WorkspaceRenderResolution resolution : candidateResolutions(preset)) {
        const WorkspaceRenderSize size =
            render::WorkspaceRenderPresetSemantics::resolvedSize(preset, resolution, custom);
        for (double rate : candidateFrameRates(mode)) {
            if (locallySupported(mode, size, rate, alpha, duration)) {
                return true;
            }
        }
    }
    return false;
}

std::vector<WorkspaceRenderPreset> WorkspaceRenderModel::availablePresets() const {
    std::vector<WorkspaceRenderPreset> presets;
    for (WorkspaceRenderPreset preset : kPresets) {
        if (isPresetAvailable(preset)) {
            presets.push_back(preset);
        }
    }
    return presets;
}

std::vector<WorkspaceRenderResolution> WorkspaceRenderModel::availableResolutions() const {
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderMode mode = configuration_->mode();
    const WorkspaceRenderPreset preset = configuration_->preset();
    const WorkspaceRenderSize custom{configuration_->customWidth(), configuration_->customHeight()};
    std::vector<WorkspaceRenderResolution> result;
    for (WorkspaceRenderResolution resolution : configuration_->availableResolutions(preset)) {
        const WorkspaceRenderSize size =
            render::WorkspaceRenderPresetSemantics::resolvedSize(preset, resolution, custom);
        for (double rate : candidateFrameRates(mode)) {
            if (locallySupported(mode, size, rate, alpha, duration)) {
                result.push_back(resolution);
                break;
            }
        }
    }
    return result;
}

std::vector<double> WorkspaceRenderModel::availableFrameRates() const {
    const bool alpha = requiresAlphaPreservation();
    const double duration = canvasDuration();
    const WorkspaceRenderMode mode = configuration_->mode();
    const WorkspaceRenderSize size = configuration_->size();
    std::vector<double> result;
    for (double rate : deliveryCatalog_.frameRateChoicesFPS) {
        if (locallySupported(mode, size, rate, alpha, duration)) {
            result.push_back(rate);
        }
    }
    return result;
}

void WorkspaceRenderModel::synchronizeConfiguration() {
    WorkspaceRenderConfiguration& configuration = *configuration_;
    configuration.synchronize(requiresAlphaPreservation());
    const std::vector<WorkspaceRenderMode> modes = availableModes();
    if (std::find(modes.begin(), modes.end(), configuration.mode()) == modes.end()) {
        configuration.setMode(modes.empty() ? WorkspaceRenderMode::image : modes.front());
        configuration.synchronize(requiresAlphaPreservation());
    }
    const std::vector<WorkspaceRenderPreset> presets = availablePresets();
    if (!presets.empty() &&
        std::find(presets.begin(), presets.end(), configuration.preset()) == presets.end()) {
        configuration.setPreset(presets.front());
    }
    if (render::supportsResolution(configuration.preset())) {
        const std::vector<WorkspaceRenderResolution> resolutions = availableResolutions();
        if (!resolutions.empty() && std::find(resolutions.begin(), resolutions.end(),
                                              configuration.resolution()) == resolutions.end()) {
            configuration.setResolution(resolutions.front());
        }
    }
    if (render::isAnimated(outputKind(configuration.mode()))) {
        const std::vector<double> rates = availableFrameRates();
        if (rates.empty() ||
            std::find(rates.begin(), rates.end(), configuration.frameRate()) != rates.end()) {
            return;
        }
        double nearest = rates.front();
        for (double rate : rates) {
            if (std::abs(rate - configuration.frameRate()) <
                std::abs(nearest - configuration.frameRate())) {
                nearest = rate;
            }
        }
        configuration.setFrameRate(nearest);
    }
}

WorkspaceRenderModel::CapabilitySelection WorkspaceRenderModel::capabilitySelection() const {
    CapabilitySelection selection;
    selection.kind = outputKind(configuration_->mode());
    if (render::isStillImage(selection.kind)) {
        selection.stillTime = currentPlayheadTime();
    }
    selection.settings = configuration_->settings(requiresAlphaPreservation());
    selection.revision = currentRevision();
    selection.requiresAlphaPreservation = requiresAlphaPreservation();
    return selection;
}

void WorkspaceRenderModel::refreshOutputCapability(const CapabilitySelection& selection,
                                                   const WorkspaceRenderTaskHandle& task) {
    if (!isExportPresented_ || isRendering_ || !(selection == capabilitySelection())) {
        task->finish();
        return;
    }
    assign(verifiedCapabilitySelection_, std::optional<CapabilitySelection>());
    assign(verifiedCapability_, std::optional<render::RenderOutputCapability>());
    render::RenderOutputDefinitionV2 definition;
    try {
        definition = render::RenderOutputDefinitionV2::fromLegacy(
            selection.kind, selection.stillTime, selection.settings);
    } catch (...) {
        if (!task->isCancelled()) {
            if (auto failure = unmappedFailure(std::current_exception())) {
                assign(failure_, failure);
            }
        }
        task->finish();
        return;
    }
    const render::CheckRenderOutputCapabilityRequest request{workspace_.projectID,
                                                             selection.revision, definition};
    auto capability = dependencies_.capability;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([capability, request, stop] { return capability(request, stop); }),
        [this, task,
         selection](support::Outcome<render::CheckRenderOutputCapabilityResult> outcome) {
            if (!outcome.succeeded()) {
                if (!task->isCancelled()) {
                    if (auto failure = recordableFailure(outcome.failure())) {
                        assign(failure_, failure);
                    }
                }
            } else if (!task->isCancelled() && isExportPresented_ && !isRendering_ &&
                       selection == capabilitySelection()) {
                assign(verifiedCapabilitySelection_, std::optional(selection));
                assign(verifiedCapability_, std::optional(outcome.get().capability));
            }
            task->finish();
        });
}

bool WorkspaceRenderModel::canContinue() const {
    if (isRendering_ || !isWorkspaceStable()) {
        return false;
    }
    const bool alpha = requiresAlphaPreservation();
    try {
        configuration_->settings(alpha).validate(outputKind(configuration_->mode()),
                                                 canvasDuration(), alpha);
    } catch (...) {
        return false;
    }
    return verifiedCapabilitySelection_ && *verifiedCapabilitySelection_ == capabilitySelection() &&
           verifiedCapability_ && verifiedCapability_->isSupported;
}

// ---- Export run ----

ProjectOperationFailure WorkspaceRenderModel::workspaceBusyFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict,
                                   text("workspace.export.workspaceBusy"), true, true, std::nullopt,
                                   text("workspace.export.workspaceBusyAction"));
}

std::string WorkspaceRenderModel::notificationJobID() const {
    if (activeJobID_) {
        return *activeJobID_;
    }
    if (activeRequestID_) {
        return *activeRequestID_;
    }
    return "unknown";
}

void WorkspaceRenderModel::start(const PendingExport& pending, bool allowsOverwrite) {
    if (isRendering_) {
        return;
    }
    if (!isWorkspaceStable()) {
        assign(failure_, std::optional(workspaceBusyFailure()));
        return;
    }
    assign(isRendering_, true);
    assign(isExportPresented_, true);
    assign(completedExport_, std::optional<CompletedExport>());
    assign(failure_, std::optional<ProjectOperationFailure>());
    assign(progress_, 0.0);
    assign(phase_, RenderOutputJobPhaseV2::preparing);
    std::string requestID = "request_render_" + support::makeLowercaseUUIDString();
    const std::int64_t revision = currentRevision();
    const double duration = canvasDuration();
    assign(activeRequestID_, std::optional(requestID));
    auto task = std::make_shared<WorkspaceRenderTask>();
    assignTask(activeTask_, task);
    QTimer::singleShot(0, this,
                       [this, task, pending, revision, requestID, allowsOverwrite, duration] {
                           runExport(task, pending, revision, requestID, allowsOverwrite, duration);
                       });
}

void WorkspaceRenderModel::runExport(const WorkspaceRenderTaskHandle& task, PendingExport pending,
                                     std::int64_t revision, std::string requestID,
                                     bool allowsOverwrite, double duration) {
    render::RenderOutputDefinitionV2 definition;
    try {
        definition = render::RenderOutputDefinitionV2::fromLegacy(
            outputKind(pending.mode), pending.stillTime, pending.settings);
    } catch (...) {
        if (auto failure = unmappedFailure(std::current_exception())) {
            recordExportFailure(*failure);
        }
        endExport(task);
        return;
    }
    auto registerDestination = dependencies_.registerDestination;
    const std::filesystem::path destination = pending.destinationURL;
    support::runInBackground(this, work_.wrap([registerDestination, destination] {
        if (!registerDestination) {
            throw ProjectOperationFailure(ProjectOperationFailure::Code::permissionDenied,
                                          "The selected output destination is unavailable.", true,
                                          true, std::nullopt,
                                          "Choose the output destination again.");
        }
        return registerDestination(destination);
    }),
                             [this, task, definition, revision, requestID, allowsOverwrite,
                              duration](support::Outcome<std::string> outcome) {
                                 if (!outcome.succeeded()) {
                                     if (auto failure = unmappedFailure(outcome.failure())) {
                                         recordExportFailure(*failure);
                                     }
                                     endExport(task);
                                     return;
                                 }
                                 if (task->isCancelled()) {
                                     endExport(task);
                                     return;
                                 }
                                 render::SubmitRenderOutputRequest request;
                                 request.projectID = workspace_.projectID;
                                 request.expectedRevision = revision;
                                 request.requestID = requestID;
                                 request.definition = definition;
                                 request.destination =
                                     render::RenderOutputDestinationIntentV2::authorized(
                                         outcome.get(), allowsOverwrite);
                                 submitExport(task, std::move(request), duration);
                             });
}

void WorkspaceRenderModel::submitExport(const WorkspaceRenderTaskHandle& task,
                                        render::SubmitRenderOutputRequest request,
                                        double duration) {
    auto submit = dependencies_.submit;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([submit, request, stop] { return submit(request, stop); }),
        [this, task, duration](support::Outcome<render::RenderOutputJobAcceptedV2> outcome) {
            if (!outcome.succeeded()) {
                if (auto failure = recordableFailure(outcome.failure())) {
                    recordExportFailure(*failure);
                }
                endExport(task);
                return;
            }
            const std::string jobID = outcome.get().jobID;
            if (task->isCancelled()) {
                // Cancelled while the submission was under way: the job the coordinator accepted
                // meanwhile is asked to stop too, so that no output appears after a cancel.
                auto cancel = dependencies_.cancel;
                const render::CancelRenderOutputJobRequest request{
                    workspace_.projectID, jobID,
                    "request_cancel_render_" + support::makeLowercaseUUIDString()};
                support::runInBackground(
                    this, work_.wrap([cancel, request] { return cancel(request); }),
                    [this, task](support::Outcome<render::CancelRenderOutputJobResult>) {
                        endExport(task);
                    });
                return;
            }
            assign(activeJobID_, std::optional(jobID));
            pollJob(task, jobID, duration);
        });
}

void WorkspaceRenderModel::pollJob(const WorkspaceRenderTaskHandle& task, std::string jobID,
                                   double duration) {
    if (task->isCancelled()) {
        endExport(task);
        return;
    }
    auto status = dependencies_.status;
    const render::GetRenderOutputJobStatusRequest request{workspace_.projectID, jobID};
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([status, request, stop] { return status(request, stop); }),
        [this, task, jobID, duration](support::Outcome<render::RenderOutputJobStatusV2> outcome) {
            if (!outcome.succeeded()) {
                if (auto failure = recordableFailure(outcome.failure())) {
                    recordExportFailure(*failure);
                }
                endExport(task);
                return;
            }
            const render::RenderOutputJobStatusV2& answer = outcome.get();
            assign(progress_, answer.progress);
            assign(phase_, answer.phase);
            switch (answer.state) {
                case RenderOutputJobStateV2::queued:
                case RenderOutputJobStateV2::running:
                    QTimer::singleShot(
                        kPollInterval, Qt::PreciseTimer, this,
                        [this, task, jobID, duration] { pollJob(task, jobID, duration); });
                    return;
                case RenderOutputJobStateV2::succeeded:
                    finishJobSuccess(task, answer, duration);
                    return;
                case RenderOutputJobStateV2::failed:
                    recordExportFailure(answer.failure.value_or(internalFailure()));
                    endExport(task);
                    return;
                case RenderOutputJobStateV2::cancelled:
                    endExport(task);
                    return;
            }
        });
}

void WorkspaceRenderModel::finishJobSuccess(const WorkspaceRenderTaskHandle& task,
                                            const render::RenderOutputJobStatusV2& status,
                                            double duration) {
    std::optional<std::filesystem::path> output;
    if (status.artifact) {
        output = render::RenderFileURL::toPath(status.artifact->outputURI);
    }
    if (!status.artifact || !status.quality || !output) {
        recordExportFailure(internalFailure());
        endExport(task);
        return;
    }
    assign(progress_, 1.0);
    assign(phase_, RenderOutputJobPhaseV2::succeeded);
    CompletedExport completed;
    completed.outputURL = *output;
    completed.byteCount = status.artifact->byteCount.value_or(status.quality->byteCount);
    completed.itemCount = status.quality->itemCount;
    completed.definition = status.normalizedOutput.definition;
    completed.durationSeconds = duration;
    QTimer::singleShot(kSuccessPause, Qt::PreciseTimer, this, [this, task, completed] {
        if (task->isCancelled()) {
            endExport(task);
            return;
        }
        assign(completedExport_, std::optional(completed));
        recordExportCompleted(completed.outputURL);
        endExport(task);
    });
}

void WorkspaceRenderModel::endExport(const WorkspaceRenderTaskHandle& task) {
    if (task->isFinished()) {
        return;
    }
    assign(isRendering_, false);
    if (!completedExport_) {
        assign(isExportPresented_, false);
    }
    if (activeTask_ == task) {
        assignTask(activeTask_, nullptr);
    }
    assign(activeRequestID_, std::optional<std::string>());
    assign(activeJobID_, std::optional<std::string>());
    task->finish();
}

void WorkspaceRenderModel::recordExportCompleted(const std::filesystem::path& url) {
    if (notifications_ == nullptr) {
        return;
    }
    ScheduleSystemNotificationRequest request;
    request.notificationID = "export-completed-" + notificationJobID();
    request.kind = "export_completed";
    request.title = text("workspace.export.notification.completed.title");
    request.body =
        widgets::localized("workspace.export.notification.completed.body",
                           {{"project", workspace_.projectName}, {"file", url.filename().string()}})
            .toStdString();
    request.destination.kind = SystemNotificationDestination::Kind::revealFile;
    request.destination.file = url;
    notifications_->schedule(request);
}

void WorkspaceRenderModel::recordExportFailure(const ProjectOperationFailure& failure) {
    assign(failure_, std::optional(failure));
    if (notifications_ == nullptr) {
        return;
    }
    ScheduleSystemNotificationRequest request;
    request.notificationID = "export-failed-" + notificationJobID();
    request.kind = "export_failed";
    request.title = text("workspace.export.notification.failed.title");
    request.body =
        widgets::localized("workspace.export.notification.failed.body",
                           {{"project", workspace_.projectName}, {"message", failure.message}})
            .toStdString();
    request.destination.kind = SystemNotificationDestination::Kind::workspaceExport;
    request.destination.projectID = workspace_.projectID;
    request.destination.jobID = activeJobID_;
    notifications_->schedule(request);
}

// ---- Destination choice ----

void WorkspaceRenderModel::chooseDestination() {
    if (isRendering_ || capabilityTask_) {
        return;
    }
    if (!isWorkspaceStable()) {
        assign(failure_, std::optional(workspaceBusyFailure()));
        return;
    }
    synchronizeConfiguration();
    const CapabilitySelection snapshot = capabilitySelection();
    const WorkspaceRenderMode mode = configuration_->mode();
    const render::RenderMovieContainer container = configuration_->movieContainer();
    const render::RenderStillImageFormat stillFormat = configuration_->stillImageFormat();
    const std::string id = support::makeLowercaseUUIDString();
    assign(capabilityRequestID_, std::optional(id));
    auto task = std::make_shared<WorkspaceRenderTask>();
    assignTask(capabilityTask_, task);
    QTimer::singleShot(0, this, [this, task, snapshot, mode, container, stillFormat, id] {
        render::RenderOutputDefinitionV2 definition;
        try {
            definition = render::RenderOutputDefinitionV2::fromLegacy(
                snapshot.kind, snapshot.stillTime, snapshot.settings);
        } catch (...) {
            finishCapabilityRequest(id, false);
            if (auto failure = unmappedFailure(std::current_exception())) {
                assign(failure_, failure);
            }
            task->finish();
            return;
        }
        const render::CheckRenderOutputCapabilityRequest request{workspace_.projectID,
                                                                 snapshot.revision, definition};
        auto capability = dependencies_.capability;
        const std::stop_token stop = task->stopToken();
        support::runInBackground(
            this, work_.wrap([capability, request, stop] { return capability(request, stop); }),
            [this, id, task, snapshot, mode, container,
             stillFormat](support::Outcome<render::CheckRenderOutputCapabilityResult> outcome) {
                capabilityAnswered(id, task, snapshot, mode, container, stillFormat, outcome);
            });
    });
}

void WorkspaceRenderModel::capabilityAnswered(
    const std::string& id, const WorkspaceRenderTaskHandle& task,
    const CapabilitySelection& snapshot, WorkspaceRenderMode mode,
    render::RenderMovieContainer container, render::RenderStillImageFormat stillFormat,
    support::Outcome<render::CheckRenderOutputCapabilityResult>& outcome) {
    if (!outcome.succeeded()) {
        finishCapabilityRequest(id, false);
        if (auto failure = recordableFailure(outcome.failure())) {
            assign(failure_, failure);
        }
        task->finish();
        return;
    }
    if (capabilityRequestID_ != id) {
        task->finish();
        return;
    }
    if (task->isCancelled() || !isExportPresented_ || isRendering_) {
        finishCapabilityRequest(id, false);
        task->finish();
        return;
    }
    const bool alpha = requiresAlphaPreservation();
    const bool fresh = currentRevision() == snapshot.revision &&
                       outputKind(configuration_->mode()) == snapshot.kind &&
                       configuration_->settings(alpha) == snapshot.settings &&
                       alpha == snapshot.requiresAlphaPreservation;
    if (!fresh) {
        task->finish();
        finishCapabilityRequest(id, true);
        return;
    }
    if (!outcome.get().capability.isSupported) {
        finishCapabilityRequest(id, false);
        assign(failure_, std::optional(render::FinalOutputPipeline::unsupportedOutputFailure()));
        task->finish();
        return;
    }
    finishCapabilityRequest(id, false);
    if (destinations_ == nullptr) {
        task->finish();
        return;
    }
    QPointer<WorkspaceRenderModel> guard(this);
    if (mode == WorkspaceRenderMode::imageSequence) {
        WorkspaceExportFolderPanelRequest request{text("workspace.export.sequenceDestinationTitle"),
                                                  text("workspace.export.continue")};
        destinations_->chooseFolder(
            request, [guard, task, snapshot, mode](std::optional<std::filesystem::path> folder) {
                if (!guard) {
                    return;
                }
                std::optional<std::filesystem::path> destination;
                if (folder) {
                    destination = *folder / (guard->safeProjectName() + " Frames");
                }
                guard->destinationChosen(task, snapshot, mode, destination, true);
            });
        return;
    }
    WorkspaceExportSavePanelRequest request{
        text("workspace.export.action"), text("workspace.export.continue"),
        defaultFilename(mode, container, stillFormat), fileType(mode, container, stillFormat)};
    destinations_->chooseFile(
        request, [guard, task, snapshot, mode](std::optional<std::filesystem::path> file) {
            if (guard) {
                guard->destinationChosen(task, snapshot, mode, file, false);
            }
        });
}

void WorkspaceRenderModel::destinationChosen(const WorkspaceRenderTaskHandle& task,
                                             const CapabilitySelection& snapshot,
                                             WorkspaceRenderMode mode,
                                             std::optional<std::filesystem::path> destination,
                                             bool isSequence) {
    task->finish();
    if (!destination) {
        return;
    }
    // The save panel asked about replacing an existing file itself.
    const bool nativeOverwriteWasConfirmed = !isSequence && itemExists(*destination);
    PendingExport pending{mode, snapshot.stillTime, *destination, snapshot.settings};
    if (nativeOverwriteWasConfirmed) {
        start(pending, true);
    } else if (itemExists(*destination)) {
        setPending(std::move(pending));
    } else {
        start(pending, false);
    }
}

void WorkspaceRenderModel::finishCapabilityRequest(const std::string& id, bool shouldRetry) {
    if (capabilityRequestID_ != id) {
        return;
    }
    assign(capabilityRequestID_, std::optional<std::string>());
    assignTask(capabilityTask_, nullptr);
    if (shouldRetry && isExportPresented_ && !isRendering_) {
        chooseDestination();
    }
}

std::string WorkspaceRenderModel::safeProjectName() const {
    // Control characters are those of Unicode's Cc category: C0, DEL and C1 (U+0080-U+009F).
    QString joined = QString::fromStdString(workspace_.projectName);
    for (QChar& character : joined) {
        if (character == QLatin1Char('/') || character == QLatin1Char(':') ||
            character.category() == QChar::Other_Control)
            character = QLatin1Char('-');
    }
    const QString trimmed = [&] {
        const QString& name = joined;
        const auto trimmable = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
        qsizetype begin = 0;
        qsizetype end = name.size();
        while (begin < end && trimmable(name[begin])) {
            ++begin;
        }
        while (end > begin && trimmable(name[end - 1])) {
            --end;
        }
        return name.mid(begin, end - begin);
    }();
    if (trimmed.isEmpty()) {
        return text("workspace.export.defaultFilename");
    }
    return trimmed.toStdString();
}

WorkspaceExportFileType WorkspaceRenderModel::fileType(
    WorkspaceRenderMode mode, render::RenderMovieContainer container,
    render::RenderStillImageFormat stillImageFormat) {
    switch (mode) {
        case WorkspaceRenderMode::image:
            switch (stillImageFormat) {
                case render::RenderStillImageFormat::jpg:
                    return {"image/jpeg", "jpg"};
                case render::RenderStillImageFormat::png:
                    return {"image/png", "png"};
                case render::RenderStillImageFormat::gif:
                    return {"image/gif", "gif"};
                case render::RenderStillImageFormat::tiff:
                    return {"image/tiff", "tiff"};
            }
            break;
        case WorkspaceRenderMode::movie:
            return container == render::RenderMovieContainer::mp4
                       ? WorkspaceExportFileType{"video/mp4", "mp4"}
                       : WorkspaceExportFileType{"video/quicktime", "mov"};
        case WorkspaceRenderMode::web:
            return {"application/json", "json"};
        case WorkspaceRenderMode::imageSequence:
            break;
    }
    return {"image/png", "png"};
}

std::string WorkspaceRenderModel::defaultFilename(
    WorkspaceRenderMode mode, render::RenderMovieContainer container,
    render::RenderStillImageFormat stillImageFormat) const {
    return safeProjectName() + "." + fileType(mode, container, stillImageFormat).extension;
}

// ---- Output summaries ----

std::optional<std::int64_t> WorkspaceRenderModel::estimatedOutputBytes() const {
    const bool alpha = requiresAlphaPreservation();
    const RenderSceneOutputSettings settings = configuration_->settings(alpha);
    return render::RenderOutputSizeEstimator::estimatedByteCount(outputKind(configuration_->mode()),
                                                                 settings, canvasDuration(), alpha);
}

QString WorkspaceRenderModel::outputSummary() const {
    const WorkspaceRenderSize size = configuration_->size();
    QString summary = Format::pixelSize(size.width, size.height) + QLatin1Char(' ') +
                      widgets::localized("workspace.export.pixels");
    if (configuration_->mode() == WorkspaceRenderMode::movie) {
        const RenderSceneOutputSettings settings =
            configuration_->settings(requiresAlphaPreservation());
        if (settings.movieCodec != render::RenderMovieCodec::proRes4444) {
            return summary + QStringLiteral(" \u00B7 ") +
                   widgets::localized("workspace.export.compressedMovieSize");
        }
    }
    if (const auto bytes = estimatedOutputBytes()) {
        summary += QLatin1Char(' ') + widgets::localized("workspace.export.around") +
                   QLatin1Char(' ') + Format::byteCount(*bytes);
    }
    return summary;
}

QString WorkspaceRenderModel::targetRateSummary() const {
    const RenderSceneOutputSettings settings =
        configuration_->settings(requiresAlphaPreservation());
    const std::int64_t bytesPerSecond =
        render::RenderMovieCompressionModel::averageBitRate(settings) / 8;
    return widgets::localized("workspace.export.targetBitRateAround") + QLatin1Char(' ') +
           Format::byteCount(bytesPerSecond, false) + QStringLiteral("/s");
}

}  // namespace mirel::workspace
