#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"

#include <QTimer>
#include <utility>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelValidator.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelFontValidating.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelsUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelAttributedText.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneDirectionalLabelMutation;
using scene::SceneDirectionalLabelSettings;
using scene::SceneDirectionalLabelSlot;

namespace {

// What a failed save shows: nothing for a cancellation, a project failure as it is, the model's
// own failure for anything else.
std::optional<ProjectOperationFailure> presentedFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProjectOperationFailure& projectFailure) {
        if (projectFailure.code == ProjectOperationFailure::Code::cancelled)
            return std::nullopt;
        return projectFailure;
    } catch (const support::OperationCancelled&) {
        return std::nullopt;
    } catch (...) {
        return WorkspaceLabelsModel::saveFailure();
    }
}

}  // namespace

WorkspaceLabelsModel::WorkspaceLabelsModel(Collaborators collaborators,
                                           const scene::SceneDocument& document, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      settings_(scene::SceneDirectionalLabelProjection::settings(document)) {}

WorkspaceLabelsModel::~WorkspaceLabelsModel() {
    *alive_ = false;
    for (const auto& task : {saveTask_, fontCheckTask_})
        if (task)
            task->cancel();
    // A commit whose result can no longer be delivered gives its turn back here.
    if (holdsTurn_)
        collaborators_.mutationQueue.releaseTurn();
}

void WorkspaceLabelsModel::setSettings(const SceneDirectionalLabelSettings& settings) {
    assign(settings_, settings);
}

void WorkspaceLabelsModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT changed();
    Q_EMIT failureChanged();
}

ProjectOperationFailure WorkspaceLabelsModel::saveFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        widgets::localized("workspace.labels.error.save").toStdString(), true, true, std::nullopt,
        widgets::localized("workspace.labels.error.saveRecovery").toStdString());
}

ProjectOperationFailure WorkspaceLabelsModel::fontNotInstalledFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::invalidDirectionalLabels,
        widgets::localized("workspace.labels.error.fontNotInstalled").toStdString(), true, true,
        std::nullopt,
        widgets::localized("workspace.labels.error.fontNotInstalledRecovery").toStdString());
}

std::string WorkspaceLabelsModel::makeRequestID() {
    return "directional_labels_" + support::makeLowercaseUUIDString();
}

// MARK: - Derived state

bool WorkspaceLabelsModel::hasVisibleText() const {
    for (const auto& entry : settings_.slots)
        if (!entry.text.empty())
            return true;
    return false;
}

bool WorkspaceLabelsModel::canClearAll() const {
    if (hasVisibleText())
        return true;
    const auto& defaultColor = SceneDirectionalLabelSettings::workspaceDefault().color;
    for (const auto& entry : settings_.slots)
        if (!(settings_.style(entry.slot).color == defaultColor))
            return true;
    return false;
}

bool WorkspaceLabelsModel::hasDefaultPlacement() const {
    return settings_.anchorMode == scene::SceneDirectionalLabelAnchorMode::follow &&
           settings_.levitation == SceneDirectionalLabelSettings::workspaceDefault().levitation;
}

// MARK: - Live interaction

std::optional<SceneDirectionalLabelSettings> WorkspaceLabelsModel::derived(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) const {
    SceneDirectionalLabelSettings copy = settings_;
    change(copy);
    if (copy == settings_)
        return std::nullopt;
    try {
        return scene::SceneDirectionalLabelValidator::validated(copy);
    } catch (...) {
        return std::nullopt;
    }
}

void WorkspaceLabelsModel::beginInteraction() {
    if (!interactionBaseline_)
        assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>(settings_));
}

void WorkspaceLabelsModel::preview(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) {
    auto validated = derived(change);
    if (!validated)
        return;
    beginInteraction();
    assign(settings_, *validated);
    setFailure(std::nullopt);
}

void WorkspaceLabelsModel::previewText(const std::string& text, SceneDirectionalLabelSlot slot) {
    preview([&](SceneDirectionalLabelSettings& copy) {
        WorkspaceLabelAttributedText::setText(copy, text, slot);
    });
}

void WorkspaceLabelsModel::previewStyle(const scene::SceneDirectionalLabelStyle& style,
                                        SceneDirectionalLabelSlot slot) {
    preview([&](SceneDirectionalLabelSettings& copy) { copy.setStyle(style, slot); });
}

void WorkspaceLabelsModel::previewSettings(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) {
    preview(change);
}

void WorkspaceLabelsModel::commitInteraction() {
    if (!interactionBaseline_)
        return;
    const SceneDirectionalLabelSettings baseline = *interactionBaseline_;
    assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>());
    if (!(settings_ == baseline))
        enqueueReplace(settings_);
}

void WorkspaceLabelsModel::cancelLiveInteraction() {
    // Before the project is removed a live edit is dropped, not saved.
    if (!interactionBaseline_)
        return;
    const SceneDirectionalLabelSettings baseline = *interactionBaseline_;
    assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>());
    assign(settings_, baseline);
}

// MARK: - Discrete edits

void WorkspaceLabelsModel::applyEdit(
    const std::function<void(SceneDirectionalLabelSettings&)>& change) {
    commitInteraction();
    auto validated = derived(change);
    if (!validated)
        return;
    assign(settings_, *validated);
    enqueueReplace(settings_);
}

void WorkspaceLabelsModel::clearAll() {
    commitInteraction();
    if (!canClearAll())
        return;
    SceneDirectionalLabelSettings cleared = settings_;
    cleared.clearTexts();
    cleared.resetColors();
    // Emptied texts carry no styled runs.
    for (auto& entry : cleared.slots)
        WorkspaceLabelAttributedText::setText(cleared, entry.text, entry.slot);
    assign(settings_, cleared);
    enqueue({SceneDirectionalLabelMutation::ClearAll{settings_.id}}, settings_);
}

void WorkspaceLabelsModel::resetPlacement() {
    commitInteraction();
    if (hasDefaultPlacement())
        return;
    SceneDirectionalLabelSettings reset = settings_;
    reset.anchorMode = scene::SceneDirectionalLabelAnchorMode::follow;
    reset.levitation = SceneDirectionalLabelSettings::workspaceDefault().levitation;
    assign(settings_, reset);
    enqueue({SceneDirectionalLabelMutation::ResetPlacement{settings_.id}}, settings_);
}

// MARK: - Queue and save loop

void WorkspaceLabelsModel::enqueueReplace(const SceneDirectionalLabelSettings& settings) {
    setFailure(std::nullopt);
    PendingMutation pending{{SceneDirectionalLabelMutation::Replace{settings}}, settings};
    if (!pending_.empty() && std::holds_alternative<SceneDirectionalLabelMutation::Replace>(
                                 pending_.back().mutation.value))
        pending_.back() = std::move(pending);
    else
        pending_.push_back(std::move(pending));
    Q_EMIT changed();
    startSaveLoopIfNeeded();
}

void WorkspaceLabelsModel::enqueue(SceneDirectionalLabelMutation mutation,
                                   const SceneDirectionalLabelSettings& presentedSettings) {
    setFailure(std::nullopt);
    pending_.push_back({std::move(mutation), presentedSettings});
    Q_EMIT changed();
    startSaveLoopIfNeeded();
}

void WorkspaceLabelsModel::startSaveLoopIfNeeded() {
    assign(isSaving_, true);
    if (saveTask_)
        return;
    auto task = WorkspaceEditorTask::make();
    saveTask_ = task;
    Q_EMIT changed();
    // The loop starts once the main thread is free, so the edits of one event are queued first.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, task, alive] {
        if (alive.expired())
            return;
        assign(isSaving_, true);
        saveNext(task);
    });
}

void WorkspaceLabelsModel::saveNext(const std::shared_ptr<WorkspaceEditorTask>& task) {
    if (pending_.empty() || task->isCancelled()) {
        leaveSaveLoop(task);
        return;
    }
    PendingMutation pending = std::move(pending_.front());
    pending_.pop_front();
    Q_EMIT changed();
    std::weak_ptr<bool> alive = alive_;
    collaborators_.mutationQueue.acquireTurn([this, alive, task,
                                              pending](std::exception_ptr refused) {
        if (alive.expired())
            return;
        if (refused) {
            saveFailed(task, pending, refused);
            return;
        }
        holdsTurn_ = true;
        if (task->isCancelled()) {
            holdsTurn_ = false;
            collaborators_.mutationQueue.releaseTurn();
            saveFailed(task, pending,
                       std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure()));
            return;
        }
        scene::UpdateSceneDirectionalLabelsRequest request;
        request.projectID = collaborators_.projectID;
        // Read once the turn is granted, so every earlier commit of any editor counts.
        request.expectedRevision = collaborators_.currentRevision();
        request.requestID = makeRequestID();
        request.author = scene::SceneOperationAuthor::human;
        request.mutation = pending.mutation;
        const scene::UpdateSceneDirectionalLabelsUseCase& update = collaborators_.updateLabels;
        const std::stop_token stop = task->stopToken();
        support::runInBackground(
            this, work_.wrap([&update, request, stop] { return update.execute(request, stop); }),
            [this, task,
             pending](support::Outcome<scene::UpdateSceneDirectionalLabelsResult> outcome) {
                // The turn goes back before the model is touched.
                holdsTurn_ = false;
                collaborators_.mutationQueue.releaseTurn();
                if (!outcome.succeeded()) {
                    saveFailed(task, pending, outcome.failure());
                    return;
                }
                if (settings_ == pending.presentedSettings)
                    assign(settings_, outcome.get().settings);
                setFailure(std::nullopt);
                saveNext(task);
            });
    });
}

void WorkspaceLabelsModel::saveFailed(const std::shared_ptr<WorkspaceEditorTask>& task,
                                      const PendingMutation& pending, std::exception_ptr failure) {
    if (pending_.empty() && settings_ == pending.presentedSettings) {
        try {
            assign(settings_, collaborators_.currentSettings());
        } catch (...) {
            // The stored record cannot be read: the shown settings stay.
        }
    }
    setFailure(presentedFailure(failure));
    saveNext(task);
}

void WorkspaceLabelsModel::leaveSaveLoop(const std::shared_ptr<WorkspaceEditorTask>& task) {
    assign(isSaving_, !pending_.empty());
    if (saveTask_ == task) {
        saveTask_.reset();
        Q_EMIT changed();
    }
    task->finish();
    if (!pending_.empty())
        startSaveLoopIfNeeded();
}

// MARK: - Reload and flush

void WorkspaceLabelsModel::reloadFromCanonicalDocument(const scene::SceneDocument& document) {
    if (!pending_.empty()) {
        pending_.clear();
        Q_EMIT changed();
    }
    if (saveTask_)
        saveTask_->cancel();
    assign(interactionBaseline_, std::optional<SceneDirectionalLabelSettings>());
    const SceneDirectionalLabelSettings stored =
        scene::SceneDirectionalLabelProjection::settings(document);
    assign(settings_, stored);
    assign(isSaving_, false);
    setFailure(std::nullopt);
}

void WorkspaceLabelsModel::validateCanonical(const scene::SceneDocument& document) const {
    (void)scene::SceneDirectionalLabelProjection::settings(document);
}

void WorkspaceLabelsModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(collaborators_.currentDocument());
}

void WorkspaceLabelsModel::flushPendingChanges(std::function<void()> done) {
    commitInteraction();
    runFlush(std::move(done));
}

void WorkspaceLabelsModel::runFlush(std::function<void()> done) {
    if (!saveTask_) {
        done();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    saveTask_->whenFinished([this, alive, done = std::move(done)]() mutable {
        if (alive.expired())
            return;
        // The loop's end may start a fresh loop for edits that arrived meanwhile.
        QTimer::singleShot(0, this, [this, alive, done = std::move(done)]() mutable {
            if (!alive.expired())
                runFlush(std::move(done));
        });
    });
}

// MARK: - Font check on open

std::set<std::string> WorkspaceLabelsModel::fontNamesInUse() const {
    std::set<std::string> names;
    for (const auto& entry : settings_.slots)
        names.insert(settings_.style(entry.slot).fontPostScriptName);
    return names;
}

void WorkspaceLabelsModel::validateStoredFontOnOpen(
    const scene::SceneDirectionalLabelFontValidating& validator) {
    if (fontCheckTask_)
        fontCheckTask_->cancel();
    auto task = WorkspaceEditorTask::make();
    fontCheckTask_ = task;
    std::set<std::string> names = fontNamesInUse();
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive, task, names = std::move(names), &validator] {
        if (alive.expired())
            return;
        checkFont(validator, task, names, 0);
    });
}

// One name at a time, in ascending order, each on a worker; back on the main thread between.
void WorkspaceLabelsModel::checkFont(const scene::SceneDirectionalLabelFontValidating& validator,
                                     std::shared_ptr<WorkspaceEditorTask> task,
                                     std::set<std::string> names, std::size_t index) {
    if (task->isCancelled() || index >= names.size()) {
        task->finish();
        return;
    }
    const std::string name = *std::next(names.begin(), static_cast<std::ptrdiff_t>(index));
    support::runInBackground(
        this, work_.wrap([&validator, name] { return validator.isInstalledFont(name); }),
        [this, &validator, task, names, index](support::Outcome<bool> outcome) mutable {
            if (task->isCancelled() || !outcome.succeeded()) {
                task->finish();
                return;
            }
            if (!outcome.get()) {
                // Shown only while the labels still use the fonts that were checked.
                if (fontNamesInUse() == names)
                    setFailure(fontNotInstalledFailure());
                task->finish();
                return;
            }
            checkFont(validator, task, std::move(names), index + 1);
        });
}

}  // namespace mirel::workspace
