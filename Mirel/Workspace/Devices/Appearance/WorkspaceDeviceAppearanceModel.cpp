#include "Mirel/Workspace/Devices/Appearance/WorkspaceDeviceAppearanceModel.h"

#include <QPointer>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDeviceAppearanceSettings;

WorkspaceDeviceAppearanceModel::WorkspaceDeviceAppearanceModel(
    Collaborators collaborators, SceneDeviceAppearanceSettings initial, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      updateAppearance_(collaborators_.transactor),
      settings_(std::move(initial)) {}

WorkspaceDeviceAppearanceModel::~WorkspaceDeviceAppearanceModel() = default;

std::string WorkspaceDeviceAppearanceModel::makeRequestID() {
    return "device_appearance_" + support::makeLowercaseUUIDString();
}

bool WorkspaceDeviceAppearanceModel::isValid(const SceneDeviceAppearanceSettings& settings) {
    try {
        scene::SceneDeviceAppearanceValidator::validated(settings);
        return true;
    } catch (...) {
        return false;
    }
}

void WorkspaceDeviceAppearanceModel::setSettings(const SceneDeviceAppearanceSettings& settings) {
    if (settings_ == settings)
        return;
    settings_ = settings;
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::setSaving(bool saving) {
    if (isSaving_ == saving)
        return;
    isSaving_ = saving;
    Q_EMIT savingChanged();
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT failureChanged();
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::beginInteraction() {
    if (interactionBaseline_)
        return;
    interactionBaseline_ = settings_;
    Q_EMIT changed();
}

void WorkspaceDeviceAppearanceModel::preview(const SceneDeviceAppearanceSettings& settings) {
    if (settings == settings_ || !isValid(settings))
        return;
    beginInteraction();
    setSettings(settings);
    setFailure(std::nullopt);
}

void WorkspaceDeviceAppearanceModel::commitInteraction() {
    if (!interactionBaseline_)
        return;
    const SceneDeviceAppearanceSettings baseline = *interactionBaseline_;
    interactionBaseline_.reset();
    Q_EMIT changed();
    if (settings_ == baseline)
        return;
    enqueue(settings_);
}

void WorkspaceDeviceAppearanceModel::applyDiscreteChange(const Edit& edit) {
    commitInteraction();
    SceneDeviceAppearanceSettings candidate = settings_;
    edit(candidate);
    if (candidate == settings_ || !isValid(candidate))
        return;
    setSettings(candidate);
    enqueue(candidate);
}

WorkspaceDeviceAppearanceModel::Edit WorkspaceDeviceAppearanceModel::clayEdit(bool enabled) {
    return [enabled](SceneDeviceAppearanceSettings& settings) {
        settings.clayEnabled = enabled;
        if (enabled && !settings.colorOverrideEnabled)
            settings.clayColor = {1, 1, 1, 1};
    };
}

WorkspaceDeviceAppearanceModel::Edit WorkspaceDeviceAppearanceModel::resetCustomColorEdit() {
    return [](SceneDeviceAppearanceSettings& settings) {
        settings.colorOverrideEnabled = false;
        settings.clayColor = {1, 1, 1, 1};
    };
}

void WorkspaceDeviceAppearanceModel::enqueue(const SceneDeviceAppearanceSettings& settings) {
    queuedSettings_ = settings;
    setFailure(std::nullopt);
    setSaving(true);
    Q_EMIT changed();
    if (saveTask_)
        return;
    auto task = std::make_shared<SaveTask>();
    saveTask_ = task;
    QPointer<WorkspaceDeviceAppearanceModel> self(this);
    // The loop starts at a later turn, like a task, so that edits made in this turn join it.
    support::postToMainThread(this, [self, task] {
        if (self)
            self->runSavePass(task);
    });
}

void WorkspaceDeviceAppearanceModel::runSavePass(std::shared_ptr<SaveTask> task) {
    setSaving(true);
    if (!queuedSettings_ || task->stop.stop_requested()) {
        endSaveLoop(task);
        return;
    }
    const SceneDeviceAppearanceSettings saved = *queuedSettings_;
    queuedSettings_.reset();
    Q_EMIT changed();
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stop.get_token(),
        [this, saved](std::stop_token) {
            scene::UpdateSceneDeviceAppearanceRequest request;
            request.projectID = collaborators_.projectID;
            request.expectedRevision = collaborators_.currentRevision();
            request.requestID = makeRequestID();
            request.author = scene::SceneOperationAuthor::human;
            request.settings = saved;
            const scene::UpdateSceneDeviceAppearanceUseCase* useCase = &updateAppearance_;
            return work_.wrap([useCase, request] { return useCase->execute(request, {}); });
        },
        [this, task, saved](const scene::UpdateSceneDeviceAppearanceResult& result) {
            if (settings_ == saved)
                setSettings(result.settings);
            setFailure(std::nullopt);
            runSavePass(task);
        },
        [this, task, saved](std::exception_ptr failure) {
            failSave(saved, failure);
            runSavePass(task);
        });
}

void WorkspaceDeviceAppearanceModel::endSaveLoop(const std::shared_ptr<SaveTask>& task) {
    if (saveTask_ == task)
        saveTask_.reset();
    setSaving(queuedSettings_.has_value());
    Q_EMIT changed();
    if (queuedSettings_ && !saveTask_) {
        // The loop was cancelled while a newer edit waited: save it in a new loop.
        enqueue(settings_);
        return;
    }
    if (saveTask_)
        return;
    std::vector<std::function<void()>> waiters;
    waiters.swap(loopEndWaiters_);
    for (auto& waiter : waiters)
        if (waiter)
            waiter();
}

void WorkspaceDeviceAppearanceModel::failSave(const SceneDeviceAppearanceSettings& saved,
                                              std::exception_ptr error) {
    restoreCanonicalSettings(saved);
    setFailure(presentedEditFailure(
        error, ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                       "The device appearance could not be saved.", true, true,
                                       std::nullopt, "Reload the workspace and try again.")));
}

void WorkspaceDeviceAppearanceModel::restoreCanonicalSettings(
    const SceneDeviceAppearanceSettings& saved) {
    if (queuedSettings_ || settings_ != saved)
        return;
    try {
        setSettings(collaborators_.currentAppearance());
    } catch (...) {
        // A saved appearance that cannot be read leaves the shown settings; the save failure
        // that follows is what the person is shown.
    }
}

void WorkspaceDeviceAppearanceModel::reloadFromCanonicalDocument(
    const scene::SceneDocument& document, bool afterOutsideWrite) {
    queuedSettings_.reset();
    if (saveTask_)
        saveTask_->stop.request_stop();
    interactionBaseline_.reset();
    Q_EMIT changed();
    setSettings(scene::SceneDeviceAppearanceProjection::settings(document));
    setSaving(false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
}

void WorkspaceDeviceAppearanceModel::validateCanonical(const scene::SceneDocument& document) const {
    scene::SceneDeviceAppearanceProjection::settings(document);
}

void WorkspaceDeviceAppearanceModel::reloadFromCanonical() {
    if (canonicalDocument_)
        reloadFromCanonicalDocument(canonicalDocument_());
}

bool WorkspaceDeviceAppearanceModel::hasUnsavedEdits() const {
    return queuedSettings_ || saveTask_ || interactionBaseline_;
}

void WorkspaceDeviceAppearanceModel::adoptOutsideWrite() {
    if (canonicalDocument_)
        reloadFromCanonicalDocument(canonicalDocument_(), true);
}

void WorkspaceDeviceAppearanceModel::flushPendingChanges(std::function<void()> done) {
    commitInteraction();
    if (!saveTask_) {
        if (done)
            done();
        return;
    }
    loopEndWaiters_.push_back(std::move(done));
}

void WorkspaceDeviceAppearanceModel::cancelLiveInteraction() {
    if (!interactionBaseline_)
        return;
    const SceneDeviceAppearanceSettings baseline = *interactionBaseline_;
    interactionBaseline_.reset();
    setSettings(baseline);
    Q_EMIT changed();
}

}  // namespace mirel::workspace
