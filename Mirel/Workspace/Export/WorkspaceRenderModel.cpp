/*
 * Sets up the export model and runs its life cycle: opening and closing the popover, holding an
 * export until replacing is confirmed, and cancelling, with an optional bounded wait. The steps
 * share the task handles, the active job ID and the presented and rendering flags, which decide
 * whether a call acts or returns at once. Most fields are set through `assign` or `assignTask`,
 * which emit `changed` synchronously, so the order of assignments decides which half-updated
 * states a listener can see.
 */
#include "Mirel/Workspace/Export/WorkspaceRenderModel.h"

#include <QTimer>
#include <cmath>
#include <memory>

#include "Mirel/Render/Offline/RenderSceneOutputFailureMapper.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
namespace Mapper = render::RenderSceneOutputFailureMapper;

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
    // The catalog's names and hints are in the interface language: read again when it changes.
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            [this] {
                deliveryCatalog_ = dependencies_.deliveryCatalog.execute();
                Q_EMIT changed();
            });
    mediaCheck_ = workspace_.mediaCheck;
    if (mediaCheck_ == nullptr && !workspace_.projectPackage.empty()) {
        // `workspace_` is read here because the constructor's parameter has already been moved
        // from. With neither a check from the workspace nor a package folder, `mediaCheck_` stays
        // null.
        ownMediaCheck_ = std::make_unique<WorkspaceProjectMediaCheck>(workspace_.projectPackage,
                                                                      workspace_.currentDocument);
        mediaCheck_ = ownMediaCheck_.get();
        mediaCheck_->start();
    }
    if (mediaCheck_ != nullptr) {
        // A verdict that changes renders the preview again (its selection names the verdicts'
        // generation) and reads the panel's status again.
        connect(mediaCheck_, &WorkspaceProjectMediaCheck::changed, this,
                &WorkspaceRenderModel::changed);
    }
    // Queued: the sample is looked at once a change has settled, never inside it.
    connect(this, &WorkspaceRenderModel::changed, this,
            &WorkspaceRenderModel::refreshProResSizeSample, Qt::QueuedConnection);
}

// Cancelling has to come first: `work_` is the last member, so it is destroyed first and waits for
// running calls while the other members still exist.
WorkspaceRenderModel::~WorkspaceRenderModel() {
    // Blocking calls still running end early; the work group then waits for them.
    for (const auto& task : {activeTask_, cancellationTask_, capabilityTask_}) {
        if (task) {
            task->cancel();
        }
    }
    if (proResSampleStop_) {
        proResSampleStop_->request_stop();
    }
}

void WorkspaceRenderModel::setNotifications(SystemNotificationScheduling* notifications) {
    notifications_ = notifications;
}

void WorkspaceRenderModel::setDestinations(WorkspaceExportDestinationChoosing* destinations) {
    destinations_ = destinations;
}

// Emits `changed` without comparing, since two `std::function` values cannot be tested for
// equality.
void WorkspaceRenderModel::setCurrentTimelineTime(std::function<double()> currentTimelineTime) {
    workspace_.currentTimelineTime = std::move(currentTimelineTime);
    Q_EMIT changed();
}

// Compares handles by identity, not by what the tasks do. Replacing or clearing a handle does not
// cancel the old task; callers that want it stopped cancel it first.
void WorkspaceRenderModel::assignTask(WorkspaceRenderTaskHandle& field,
                                      WorkspaceRenderTaskHandle value) {
    if (field == value) {
        return;
    }
    field = std::move(value);
    Q_EMIT changed();
}

void WorkspaceRenderModel::workspaceDidChange() {
    // Only the model's own check is told of the change here, and before `changed` goes out, so
    // that listeners reading verdicts come after it. A check supplied by the workspace is not
    // notified from here.
    if (ownMediaCheck_) {
        ownMediaCheck_->documentDidChange();
    }
    Q_EMIT changed();
}

// ---- Life cycle ----

void WorkspaceRenderModel::presentExport() {
    if (isExportPresented_ || isRendering_) {
        return;
    }
    // An unstable workspace leaves the popover closed and sets a failure instead.
    if (!isWorkspaceStable()) {
        assign(failure_, std::optional(workspaceBusyFailure()));
        return;
    }
    synchronizeConfiguration();
    assign(deliveryPreviewTimeSeconds_, currentPlayheadTime());
    prepareDeliverySession();
    // The counter rises before the popover counts as presented, and emits nothing itself. Work
    // begun in opening 1 therefore fails `isCurrentOpening` once opening 2 is shown, although the
    // popover is visible both times.
    ++exportOpening_;
    assign(isExportPresented_, true);
}

void WorkspaceRenderModel::dismissExport() {
    if (isRendering_) {
        return;
    }
    // `assign` deduces one type from both arguments, so clearing needs a typed empty optional;
    // `std::nullopt` would not compile.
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
    // Closing comes last, so the `changed` that reports it finds the capability answer, preview
    // attempt and completed export already cleared.
    assign(isExportPresented_, false);
}

void WorkspaceRenderModel::setPending(PendingExport pending) {
    assign(pendingExport_, std::optional(std::move(pending)));
    assign(requiresOverwriteConfirmation_, true);
}

// Listeners briefly see the confirmation flag still set with no pending export, so they must test
// the optional before reading it.
void WorkspaceRenderModel::cancelOverwrite() {
    assign(pendingExport_, std::optional<PendingExport>());
    assign(requiresOverwriteConfirmation_, false);
}

void WorkspaceRenderModel::confirmOverwrite() {
    if (!pendingExport_) {
        return;
    }
    // Copied before the field is emptied, because `start` needs the values afterwards. Emptying it
    // first also makes a second confirmation return without starting another run.
    const PendingExport pending = *pendingExport_;
    assign(pendingExport_, std::optional<PendingExport>());
    assign(requiresOverwriteConfirmation_, false);
    start(pending, true);
}

// Drops the capability check, then takes one of two ways. With a job ID, the coordinator is asked
// to cancel and `activeTask_` is left running; without one, the export task itself is cancelled.
void WorkspaceRenderModel::cancelExport() {
    assign(capabilityRequestID_, std::optional<std::string>());
    if (capabilityTask_) {
        capabilityTask_->cancel();
        assignTask(capabilityTask_, nullptr);
    }
    if (activeJobID_) {
        // A cancel request is already under way, so repeated calls do not send another.
        if (cancellationTask_) {
            return;
        }
        const render::CancelRenderOutputJobRequest request{
            workspace_.projectID, *activeJobID_,
            "request_cancel_render_" + support::makeLowercaseUUIDString()};
        auto task = std::make_shared<WorkspaceRenderTask>();
        assignTask(cancellationTask_, task);
        auto cancel = dependencies_.cancel;
        // The worker's function captures copies of the callable and the request, so it does not
        // touch the model off the main thread.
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
    // Taken before `cancelExport`, which clears this field. The cancellation handle is read
    // afterwards because that call may create it.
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
    // Nothing is left to wait for, so `done` runs inside this call, before it returns.
    if (waited.empty()) {
        done();
        return;
    }
    struct Wait {
        std::size_t remaining = 0;
        bool answered = false;
        std::function<void()> done;
    };
    // The count is complete before any callback is registered, so an early finish cannot bring it
    // to zero too soon. With two tasks it goes 2, 1, 0 and then answers.
    auto wait = std::make_shared<Wait>(Wait{waited.size(), false, std::move(done)});
    // Reached from both the last finished task and the timer; the flag lets only the first call
    // `done`.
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
    // NaN and both infinities become 0, so an infinite time does not land on the end. On a 12
    // second canvas, 15 gives 12 and -3 gives 0.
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

}  // namespace mirel::workspace
