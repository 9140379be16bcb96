#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"

#include <QPointer>
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Library/ResourceAccessInstalling.h"

#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditing.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceSelection.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceUseCases.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

WorkspaceDeviceModel::WorkspaceDeviceModel(Collaborators collaborators,
                                           std::unique_ptr<WorkspaceDeviceUseCases> useCases,
                                           QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      projectID_(collaborators_.currentDocument().projectID),
      projectURL_(collaborators_.projectURL.lexically_normal()),
      useCases_(std::move(useCases)),
      selection_(new WorkspaceDeviceSelection(this)),
      articulations_(nullptr),
      layoutSettings_(defaultLayoutSettings()) {
    if (!collaborators_.projectID.empty())
        projectID_ = collaborators_.projectID;
    articulations_ = new WorkspaceDeviceArticulationEditing(
        WorkspaceDeviceArticulationEditing::Collaborators{
            projectID_, collaborators_.transactor, collaborators_.articulationValidator,
            collaborators_.mutationQueue, collaborators_.currentDocument, *this},
        this);
    connect(selection_, &WorkspaceDeviceSelection::changed, this, &WorkspaceDeviceModel::notify);
    // Transform edits that met a write from outside are saved onto it once it is adopted.
    connect(&collaborators_.mutationQueue, &WorkspaceMutationIntentQueue::outsideWriteAdopted, this,
            &WorkspaceDeviceModel::resumeParkedTransforms);
    connect(articulations_, &WorkspaceDeviceArticulationEditing::previewsChanged, this, [this] {
        Q_EMIT previewsChanged();
        notify();
    });
    selection_->synchronize(currentDocument());
}

WorkspaceDeviceModel::~WorkspaceDeviceModel() {
    if (catalogTask_)
        catalogTask_->request_stop();
    cancelResourceInstallations();
}

void WorkspaceDeviceModel::notify() {
    Q_EMIT changed();
    // Whether undo is offered for a kept move follows every change of what the editor shows.
    noteKeptChangeMayHaveChanged();
}

void WorkspaceDeviceModel::documentDidChange() {
    notify();
}

scene::SceneDeviceLayoutSettings WorkspaceDeviceModel::defaultLayoutSettings() {
    scene::SceneDeviceLayoutSettings settings;
    settings.mode = scene::SceneDeviceLayoutMode::across;
    settings.cartesian.flow = scene::SceneDeviceGridFlow::grid;
    settings.cartesian.spacing = 1.0;
    settings.cartesian.rotationRadians = {};
    settings.cartesian.rotationOffsetRadians = {};
    settings.cartesian.positionOffset = {};
    settings.radial.radius = 10.0;
    settings.radial.fullnessPercent = 100.0;
    settings.radial.rotationRadians = {0, 50.0, 0};
    settings.radial.positionOffset = {};
    return settings;
}

const std::map<std::string, std::map<std::string, double>>&
WorkspaceDeviceModel::previewArticulationValuesByInstanceID() const {
    return articulations_->previewArticulationValues();
}

void WorkspaceDeviceModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT failureChanged();
    notify();
}

void WorkspaceDeviceModel::setArticulationTimeline(WorkspaceArticulationTimelineReading* timeline,
                                                   QObject* owner) {
    articulations_->setTimeline(timeline, owner);
}

// ---- Mutation pipeline ----

void WorkspaceDeviceModel::beginMutation() {
    ++activeMutationCount_;
    if (activeMutationCount_ == 1) {
        Q_EMIT mutatingChanged();
        notify();
    }
}

void WorkspaceDeviceModel::finishMutation() {
    const bool wasMutating = isMutating();
    activeMutationCount_ = std::max<std::int64_t>(0, activeMutationCount_ - 1);
    if (isMutating())
        return;
    if (wasMutating) {
        Q_EMIT mutatingChanged();
        notify();
    }
    runDrainWaitersIfIdle();
}

void WorkspaceDeviceModel::runDrainWaitersIfIdle() {
    // A transform save's completion runs after its mutation finished: it starts the edit made
    // meanwhile or parks the one overtaken, so the waiters wait for it too.
    if (isMutating() || !transformsInFlight_.empty())
        return;
    std::vector<std::function<void()>> waiters;
    waiters.swap(mutationDrainWaiters_);
    for (auto& waiter : waiters)
        if (waiter)
            waiter();
}

void WorkspaceDeviceModel::resumeParkedTransforms() {
    std::set<std::string> parked;
    parked.swap(parkedTransformDevices_);
    for (const std::string& instanceID : parked)
        saveTransform(instanceID);
}

void WorkspaceDeviceModel::setCanvasTransformInteraction(CanvasTransformInteraction interaction) {
    canvasTransformInteraction_ = std::move(interaction);
}

bool WorkspaceDeviceModel::isCanvasTransformInteractionOpen() const {
    return canvasTransformInteraction_.isOpen && canvasTransformInteraction_.isOpen();
}

void WorkspaceDeviceModel::cancelLiveInteraction() {
    if (isCanvasTransformInteractionOpen() && canvasTransformInteraction_.cancel)
        canvasTransformInteraction_.cancel();
    cancelFieldInteraction();
}

void WorkspaceDeviceModel::flushPendingChanges(std::function<void()> done) {
    // A drag still open is saved where the person left the device, as if let go now.
    if (isCanvasTransformInteractionOpen() && canvasTransformInteraction_.commit)
        canvasTransformInteraction_.commit();
    commitFieldInteraction();
    // Moves a full disk refused are tried again; refused again, they stay kept. Only here: the
    // adoption of an outside write, which waits for the queued saves, does not loop on a full
    // disk.
    std::map<std::string, TransformEdit> refused;
    refused.swap(transformsTheDiskRefused_);
    for (auto& [instanceID, edit] : refused) {
        if (auto waiting = waitingTransforms_.find(instanceID);
            waiting != waitingTransforms_.end()) {
            waiting->second.base = edit.base;
            waiting->second.carriesRefused = true;
        } else {
            waitingTransforms_.emplace(instanceID, std::move(edit));
        }
        if (!transformsInFlight_.contains(instanceID))
            saveTransform(instanceID);
    }
    flushQueuedSaves(std::move(done));
}

bool WorkspaceDeviceModel::showsTransformTheDiskRefused() const {
    for (const auto& [instanceID, edit] : transformsTheDiskRefused_) {
        const auto stored = canonicalTransform(instanceID);
        if (stored && *stored != edit.transform)
            return true;
    }
    return false;
}

bool WorkspaceDeviceModel::showsKeptChange() const {
    // A drag still open is the person's latest change, not the kept one.
    return !isCanvasTransformInteractionOpen() && showsTransformTheDiskRefused();
}

bool WorkspaceDeviceModel::takeBackKeptChange() {
    // A drag still open is the person's latest change, not the kept one: the device stays where
    // they hold it, and the undo steps as usual.
    if (transformsTheDiskRefused_.empty() || isCanvasTransformInteractionOpen())
        return false;
    const bool shown = showsTransformTheDiskRefused();
    auto previews = previewTransforms_;
    for (const auto& [instanceID, edit] : transformsTheDiskRefused_)
        previews.erase(instanceID);
    transformsTheDiskRefused_.clear();
    setPreviewTransforms(std::move(previews));
    if (failure() && repository::RepositoryFailures::isNoSpaceLeft(*failure()))
        setFailure(std::nullopt);
    notify();
    return shown;
}

void WorkspaceDeviceModel::showTransformsTheDiskRefused() {
    auto previews = previewTransforms_;
    for (auto kept = transformsTheDiskRefused_.begin(); kept != transformsTheDiskRefused_.end();) {
        const auto stored = canonicalTransform(kept->first);
        if (!stored) {
            previews.erase(kept->first);
            kept = transformsTheDiskRefused_.erase(kept);
            continue;
        }
        // The person's change from where the device was, on the device as it is now.
        previews[kept->first] =
            kept->second.base
                ? WorkspaceSectionEdit<scene::SceneDeviceTransform>{*kept->second.base,
                                                                    kept->second.transform}
                      .landedOn(*stored)
                      .edit.edited
                : kept->second.transform;
        ++kept;
    }
    setPreviewTransforms(std::move(previews));
}

void WorkspaceDeviceModel::flushQueuedSaves(std::function<void()> done) {
    // The device edits an outside write overtook are committed again, in the order made, once
    // the workspace holds the write each met.
    overtakenMutation_.resume(currentRevision());
    // Transform edits kept for the adoption of an outside write are saved now, merged.
    resumeParkedTransforms();
    mutationDrainWaiters_.push_back(std::move(done));
    runDrainWaitersIfIdle();
}

void WorkspaceDeviceModel::performMutation(
    bool selectsChangedDevice, Completion completion, MutationOperation operation,
    MutationSuccess succeeded, bool keepsOvertaken, bool commitsAgainWhenOvertaken,
    std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed, std::uint64_t waitOrder) {
    beginMutation();
    // Nothing is called once this model is gone; the turn then goes back by itself.
    prepareInTurn(
        collaborators_.mutationQueue, this, {},
        [this, operation, waitOrder](std::stop_token) {
            // Committed again while an edit made before it waits again: it waits behind it, for
            // the same write, so that the edits land in the order made.
            if (waitOrder != 0)
                if (const std::exception_ptr ahead = overtakenMutation_.waitingAheadOf(waitOrder))
                    std::rethrow_exception(ahead);
            return work_.wrap(operation());
        },
        [this, selectsChangedDevice, completion, succeeded,
         landed](std::vector<std::string> changed) {
            // The write from outside the change was built on is in the store: the editors show
            // it, and a conflict names its writer.
            if (landed && *landed)
                collaborators_.mutationQueue.noteOutsideWriteLanded(
                    (*landed)->previousRevision, (*landed)->metRevision, (*landed)->writer);
            selection_->synchronize(currentDocument());
            bool didSucceed = false;
            try {
                if (succeeded) {
                    succeeded(changed);
                } else {
                    // A failure stays shown until it is dismissed or replaced, even after a
                    // later change goes through.
                    if (selectsChangedDevice && !changed.empty())
                        selection_->select(changed.back(), currentDocument());
                }
                didSucceed = true;
            } catch (...) {
                selection_->synchronize(currentDocument());
                present(std::current_exception());
            }
            finishMutation();
            if (completion)
                completion(didSucceed);
        },
        [this, selectsChangedDevice, completion, operation, succeeded, keepsOvertaken,
         commitsAgainWhenOvertaken, landed, waitOrder](std::exception_ptr failure) {
            selection_->synchronize(currentDocument());
            // Committed again once the outside write is adopted, after the edits made before it
            // that wait too; the completion waits for it.
            const std::uint64_t order = commitsAgainWhenOvertaken && waitOrder == 0
                                            ? overtakenMutation_.nextOrder()
                                            : waitOrder;
            if (commitsAgainWhenOvertaken &&
                overtakenMutation_.park(
                    WorkspaceEditorTask::make(), failure,
                    [this, selectsChangedDevice, completion, operation, succeeded, landed, order] {
                        performMutation(selectsChangedDevice, completion, operation, succeeded,
                                        false, true, landed, order);
                    },
                    [this, completion](std::exception_ptr failure) {
                        present(failure);
                        if (completion)
                            completion(false);
                    },
                    order)) {
                finishMutation();
                // The write it met is read and adopted at once.
                collaborators_.mutationQueue.requestOutsideWriteAdoption();
                return;
            }
            // An edit kept for the adoption of an outside write is not refused.
            if (!keepsOvertaken || !isOvertakenByOutsideWrite(failure))
                present(failure);
            finishMutation();
            if (completion)
                completion(false);
        });
}

void WorkspaceDeviceModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                       bool afterOutsideWrite) {
    descriptorLoadID_.reset();
    // Undo, redo and a restore drop what waits for an adoption or a flush (a move held behind a
    // save still in flight excepted); an outside write keeps it for the flush.
    // Nothing a layout interaction previewed stands on the document installed by a step. A
    // transform field's drag or typing goes on over the step like over an adopted write (below);
    // the person's own step then counts as seen (seeOwnStep).
    if (fieldInteraction_) {
        if (afterOutsideWrite)
            fieldInteraction_->seenBeforeStep.reset();
        else if (fieldInteraction_->edit == FieldEdit::layout)
            fieldInteraction_.reset();
        else
            fieldInteraction_->seenBeforeStep = fieldInteraction_->seen;
    }
    if (!afterOutsideWrite) {
        overtakenMutation_.drop(std::make_exception_ptr(support::OperationCancelled()));
        // A move held behind its device's save still in flight was made while the step ran: it
        // is kept, saved after that save (seeOwnStep lands it on a step of the person's).
        std::map<std::string, TransformEdit> dropped;
        for (auto waiting = waitingTransforms_.begin(); waiting != waitingTransforms_.end();) {
            if (transformsInFlight_.contains(waiting->first) &&
                !parkedTransformDevices_.contains(waiting->first)) {
                ++waiting;
                continue;
            }
            dropped.insert(waitingTransforms_.extract(waiting++));
        }
        parkedTransformDevices_.clear();
        transformsTheDiskRefused_.clear();
        for (const auto& [instanceID, edit] : dropped)
            for (const Completion& completion : edit.completions)
                if (completion)
                    completion(false);
    }
    emptyPreviews(true);
    forgetOwnArticulationCommitsNotHeld();
    setLayoutSettings(defaultLayoutSettings());
    selection_->synchronize(document);
    // A field drag or typing goes on over the adopted write.
    showFieldInteractionOverAdoption();
    // After a write from outside, a refusal shown stays until it is dismissed or replaced.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
    notify();
}

void WorkspaceDeviceModel::seeOwnStep() {
    // A save waiting for its turn behind the step (the turn is FIFO, so every save in flight now
    // runs after it) lands on the step's result.
    for (auto& [instanceID, stepped] : steppedOverTransforms_)
        if (const auto now = canonicalTransform(instanceID))
            *stepped = *now;
    // A move held behind such a save lands over the step and that save, once it is its turn.
    for (auto& [instanceID, edit] : waitingTransforms_)
        edit.madeBeforeOwnStep = true;
    // A transform field's drag or typing open across the step: the fields the person changed
    // save from the step's result, the rest follows it; only another writer's change adopted
    // before the step is still told.
    if (fieldInteraction_ && fieldInteraction_->edit == FieldEdit::transform &&
        fieldInteraction_->seenBeforeStep) {
        FieldInteraction& interaction = *fieldInteraction_;
        if (const auto now = canonicalTransform(interaction.instanceID))
            interaction.base = *now;
        interaction.seen = *interaction.seenBeforeStep;
        interaction.seenBeforeStep.reset();
    }
}

void WorkspaceDeviceModel::present(const std::exception_ptr& error) {
    presentEditFailure(error, WorkspaceDeviceFailurePresentation::internalFailure());
}

void WorkspaceDeviceModel::presentEditFailure(const std::exception_ptr& error,
                                              const ProjectOperationFailure& fallback) {
    QPointer<WorkspaceDeviceModel> self(this);
    presentFailedEdit(this, error, fallback, [self](std::optional<ProjectOperationFailure> shown) {
        if (self && shown)
            self->setFailure(std::move(shown));
    });
}

void WorkspaceDeviceModel::present(const ProjectOperationFailure& failure) {
    present(std::make_exception_ptr(failure));
}

void WorkspaceDeviceModel::synchronizeSelection() {
    selection_->synchronize(currentDocument());
}

void WorkspaceDeviceModel::validateCanonical(const scene::SceneDocument&) const {
    // A device list that cannot be read shows as no devices; it never blocks a reload.
}

void WorkspaceDeviceModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(currentDocument());
}

void WorkspaceDeviceModel::adoptOutsideWrite() {
    reloadFromCanonicalDocument(currentDocument(), true);
}

// ---- Previews ----

void WorkspaceDeviceModel::emptyPreviews(bool notifyAlways) {
    const bool hadPreviews = !previewTransforms_.empty() || !previewTrims_.empty() ||
                             !previewAudio_.empty() ||
                             !articulations_->previewArticulationValues().empty();
    previewTransforms_.clear();
    // A move a full disk refused stays shown where the person left the device, on the device as
    // the project holds it now.
    showTransformsTheDiskRefused();
    previewTrims_.clear();
    previewAudio_.clear();
    articulations_->clearPreviews();
    if (hadPreviews || notifyAlways) {
        Q_EMIT previewsChanged();
        notify();
    }
}

void WorkspaceDeviceModel::setPreviewTransforms(
    std::map<std::string, scene::SceneDeviceTransform> previews) {
    if (previewTransforms_ == previews)
        return;
    previewTransforms_ = std::move(previews);
    Q_EMIT previewsChanged();
    notify();
}

void WorkspaceDeviceModel::setPreviewTrims(
    std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoTrimPreview>> previews) {
    if (previewTrims_ == previews)
        return;
    previewTrims_ = std::move(previews);
    Q_EMIT previewsChanged();
    notify();
}

void WorkspaceDeviceModel::setPreviewAudio(
    std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoAudioPreview>> previews) {
    if (previewAudio_ == previews)
        return;
    previewAudio_ = std::move(previews);
    Q_EMIT previewsChanged();
    notify();
}

void WorkspaceDeviceModel::setLayoutSettings(const scene::SceneDeviceLayoutSettings& settings) {
    if (layoutSettings_ == settings)
        return;
    layoutSettings_ = settings;
    notify();
}

}  // namespace mirel::workspace
