/*
 * Keeps the environment settings the editor shows in `settings_` and carries edits of them into
 * the project. A preview changes only what is shown until its interaction is committed; an
 * immediate change commits any open interaction first. Both then queue a base and an edited value
 * on `saveLoop_`, whose callbacks bring back the stored result or a failure. An image import
 * starts once the save loop is idle and holds off other edits through `isImporting_`. Reloading
 * drops waiting edits and shows the document's settings, while adopting an outside write puts an
 * open interaction back on top of them.
 */
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageUseCase.h"
#include "Mirel/Scene/Environment/ListEnvironmentPresetsUseCase.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundMediaFile.h"
#include "Mirel/Workspace/Background/WorkspaceMediaPastePayload.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentPresetPreviewStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneEnvironmentMode;
using scene::SceneEnvironmentSettings;

namespace {

// Turns the validator's exception into an empty result, so callers can drop an invalid value or
// fall back without a failure being shown. Callers go on with the returned settings, not with
// their own input.
std::optional<SceneEnvironmentSettings> validated(const SceneEnvironmentSettings& settings) {
    try {
        return scene::SceneEnvironmentValidator::validated(settings);
    } catch (...) {
        return std::nullopt;
    }
}

// Removes a temporary source the model owns; a staged paste takes its private folder with it.
void removeStagedEnvironmentFile(const std::filesystem::path& path) {
    WorkspaceMediaPastePayload::removeStagedFile(path);
}

}  // namespace

// The initializers read the `collaborators_` member, not the moved-from parameter, so it has to be
// declared before the members built from it. An exception from projecting `document` leaves the
// constructor. When a save run ends, `isSaving_` stays true if another edit is waiting, so the
// saving state does not drop out between two runs.
WorkspaceEnvironmentModel::WorkspaceEnvironmentModel(Collaborators collaborators,
                                                     const scene::SceneDocument& document,
                                                     QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      previewStore_(std::make_unique<WorkspaceEnvironmentPresetPreviewStore>(
          collaborators_.loadEnvironmentPresetPreview)),
      settings_(scene::SceneEnvironmentProjection::settings(document)),
      saveLoop_(
          *this, collaborators_.mutationQueue, work_,
          {.taskChanged = [this] { Q_EMIT changed(); },
           .willRun = [this] { assign(isSaving_, true); },
           .willEnd = [this] { assign(isSaving_, saveLoop_.hasWaiting()); },
           // Edits queued after a reload save what the editor shows.
           .resume =
               [this] {
                   // Copied before `clearWaiting` discards the entry. With an edit from A to B
                   // waiting and C shown, the queue ends up with one edit from A to C; with
                   // nothing waiting, base and edited value are the same.
                   const SceneEnvironmentSettings base =
                       saveLoop_.hasWaiting() ? saveLoop_.waiting().front().base : settings_;
                   saveLoop_.clearWaiting();
                   enqueue(base, settings_);
               }},
          {.current = [this] { return std::optional(collaborators_.currentEnvironment()); },
           .makeWork = [this](const Edit&, const std::optional<SceneEnvironmentSettings>&,
                              std::stop_token stop) { return saveWork(stop); },
           .sectionOf =
               [](const scene::SceneDocument& document) {
                   return std::optional(scene::SceneEnvironmentProjection::settings(document));
               },
           .succeeded =
               [this](const Edit& attempt, const SceneEnvironmentSettings& stored,
                      const std::vector<std::string>& conflicts) {
                   saveSucceeded(attempt, stored, conflicts);
               },
           .failed = [this](const Edit& attempt,
                            std::exception_ptr failure) { saveFailed(attempt, failure); },
           .queueChanged = {}}) {
    trackSaveLoop(saveLoop_);
    connect(previewStore_.get(), &WorkspaceEnvironmentPresetPreviewStore::changed, this,
            &WorkspaceEnvironmentModel::changed);
    // Needs `settings_` in place, because the URL depends on its mode and image.
    refreshActiveImageURL();
    if (settings_.mode == SceneEnvironmentMode::environmentPreset)
        reloadPresets();
}

// The order matters. The flag goes down first so a flush continuation triggered from here does
// nothing; the cancels come before the blocking wait so workers that heed their stop token can end
// early. The workers use use cases inside `collaborators_` by reference, so they have to end
// before the members are destroyed.
WorkspaceEnvironmentModel::~WorkspaceEnvironmentModel() {
    *alive_ = false;
    saveLoop_.cancel();
    // The braced list copies the shared pointers, so a task outlives its `cancel` call even if the
    // member is reset meanwhile.
    for (const auto& task : {catalogTask_, imageImportTask_})
        if (task)
            task->cancel();
    // An import that never began, or whose result can no longer arrive, still removes a source
    // file it owns; the copy on a worker ends first.
    work_.waitForAll();
    // The member is emptied before `finish`, so nothing that `finish` triggers finds an import
    // still in place.
    if (const auto task = std::exchange(imageImportTask_, nullptr))
        task->finish();
}

// Stores before it signals, so a slot reads the new value. An equal value is neither stored nor
// signalled, which lets callers assign without checking first.
template <typename Value>
void WorkspaceEnvironmentModel::assign(Value& field, const Value& value) {
    if (field == value)
        return;
    field = value;
    Q_EMIT changed();
}

// A failure equal to the one showing is not announced again: two identical refusals in a row
// signal once.
void WorkspaceEnvironmentModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT changed();
    Q_EMIT failureChanged();
}

// Unlike a bare `setFailure(std::nullopt)`, this also forgets the remembered missing-preset
// failure, which no longer describes what is shown.
void WorkspaceEnvironmentModel::clearFailures() {
    surfacedUnknownPresetFailure_.reset();
    setFailure(std::nullopt);
}

void WorkspaceEnvironmentModel::dismissFailure() {
    clearFailures();
}

void WorkspaceEnvironmentModel::tellDialogClosedWithItsControls() {
    setFailure(dialogClosedFailure());
}

// Takes the missing-preset failure down only while it is the one showing; a failure that has
// replaced it, such as a refused save, stays. The comparison has to come before the reset, which
// would leave nothing to compare with.
void WorkspaceEnvironmentModel::clearSurfacedUnknownPresetFailure() {
    if (!surfacedUnknownPresetFailure_)
        return;
    if (failure_ == surfacedUnknownPresetFailure_)
        setFailure(std::nullopt);
    surfacedUnknownPresetFailure_.reset();
}

// Passed next to the caught exception when a failed save or preset load is presented. The two
// flags say that the operation can be retried and that the project is unchanged.
ProjectOperationFailure WorkspaceEnvironmentModel::internalFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                   "The scene environment could not be updated.", true, true,
                                   std::nullopt, "Reload the workspace and try again.");
}

// A preset load builds this twice, once to remember and once to show. Both must compare equal, or
// `clearSurfacedUnknownPresetFailure` could not recognise the one on display.
ProjectOperationFailure WorkspaceEnvironmentModel::missingPresetFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::invalidEnvironment,
                                   "The requested environment preset is not installed.", true, true,
                                   std::nullopt, "Choose an installed environment preset.");
}

ProjectOperationFailure WorkspaceEnvironmentModel::imageImportFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        widgets::localized("workspace.environment.error.imageImport").toStdString(), true, true,
        std::nullopt,
        widgets::localized("workspace.environment.error.imageImportRecovery").toStdString());
}

// Here `projectUnchanged` is false although the import wrote nothing, because the outside writer
// did change the project. The first message serves the writers not named in the branches below.
ProjectOperationFailure WorkspaceEnvironmentModel::importChangedAlsoFailure(
    WorkspaceOutsideWriter writer) {
    const char* message =
        "Another program changed the environment's mode or image while the import ran, so the "
        "imported image was not used. The project's environment is shown.";
    if (writer == WorkspaceOutsideWriter::agent)
        message =
            "The agent changed the environment's mode or image while the import ran, so the "
            "imported image was not used. The project's environment is shown.";
    else if (writer == WorkspaceOutsideWriter::otherWindow)
        message =
            "Mirel in another window changed the environment's mode or image while the import "
            "ran, so the imported image was not used. The project's environment is shown.";
    else if (writer == WorkspaceOutsideWriter::undetermined)
        message =
            "The environment's mode or image was changed outside this window while the import "
            "ran, so the imported image was not used. The project's environment is shown.";
    return ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict, message,
                                   /*retryable=*/true, /*projectUnchanged=*/false, std::nullopt,
                                   std::nullopt);
}

// MARK: - Live interaction

void WorkspaceEnvironmentModel::beginInteraction() {
    // No baseline is taken during an import, so a commit or cancel arriving then finds no
    // interaction and does nothing.
    if (isImporting_)
        return;
    // Only the first call of an interaction takes the baseline. A drag from 0.1 through 0.2 and
    // 0.5 to 0.8 keeps 0.1 as its base and is queued as one edit from 0.1 to 0.8.
    if (!interactionBaseline_)
        interactionBaseline_ = settings_;
}

// Shows a value without queueing a save. An invalid value is dropped, and the last valid one stays
// visible.
void WorkspaceEnvironmentModel::preview(const SceneEnvironmentSettings& settings) {
    if (isImporting_ || settings == settings_)
        return;
    const auto valid = validated(settings);
    if (!valid)
        return;
    // Has to run before the assignment: the baseline is what was shown before the first preview.
    beginInteraction();
    assign(settings_, *valid);
    clearFailures();
}

// Does nothing without an open interaction, so other methods can call it unconditionally. With a
// base of 0.2, ending at 0.7 queues an edit from 0.2 to 0.7; ending at 0.2 queues nothing, and if
// an outside write adopted meanwhile had set 0.5, then 0.5 is shown.
void WorkspaceEnvironmentModel::commitInteraction() {
    if (!interactionBaseline_)
        return;
    const SceneEnvironmentSettings baseline = *interactionBaseline_;
    interactionBaseline_.reset();
    const std::optional<SceneEnvironmentSettings> restore = std::exchange(interactionRestore_, {});
    if (!(settings_ == baseline)) {
        enqueue(baseline, settings_);
    } else if (restore) {
        // Taken back to its base: nothing to save, the adopted section shows.
        assign(settings_, *restore);
        refreshActiveImageURL();
    }
}

void WorkspaceEnvironmentModel::cancelInteraction() {
    if (!interactionBaseline_)
        return;
    // If an outside write was adopted during the interaction, cancelling returns to that
    // environment. The baseline would bring back values the project no longer holds.
    const SceneEnvironmentSettings baseline = interactionRestore_.value_or(*interactionBaseline_);
    interactionBaseline_.reset();
    interactionRestore_.reset();
    assign(settings_, baseline);
    clearFailures();
}

// Works on a copy of the shown settings, so values previewed for other sections in the same
// interaction are kept.
void WorkspaceEnvironmentModel::previewLinear(const scene::SceneLinearBackgroundSettings& linear) {
    SceneEnvironmentSettings copy = settings_;
    copy.linear = linear;
    preview(copy);
}

void WorkspaceEnvironmentModel::previewGradientPreset(
    const scene::SceneGradientPresetBackgroundSettings& preset) {
    SceneEnvironmentSettings copy = settings_;
    copy.gradientPreset = preset;
    preview(copy);
}

void WorkspaceEnvironmentModel::previewImagePresentation(
    const scene::SceneBackgroundMediaPresentation& presentation) {
    // The presentation is part of the image, so without one there is nothing to change, and
    // `copy.image->` below would access an empty optional.
    if (!settings_.image)
        return;
    SceneEnvironmentSettings copy = settings_;
    copy.image->presentation = presentation;
    preview(copy);
}

// MARK: - Immediate changes

void WorkspaceEnvironmentModel::applyImmediate(
    const std::function<void(SceneEnvironmentSettings&)>& change) {
    // `enqueue` takes nothing during an import, so the shown value must not change either, or the
    // editor would display an edit that is never saved.
    if (isImporting_)
        return;
    // An open drag is queued from its own base before this change is built on the value it ended
    // at. Left open, a later cancel would take the shown settings back past this change although
    // it had been queued. It can also alter `settings_`, so the copy is taken afterwards.
    commitInteraction();
    SceneEnvironmentSettings copy = settings_;
    change(copy);
    if (copy == settings_)
        return;
    const auto valid = validated(copy);
    if (!valid)
        return;
    // Taken before the assignment overwrites `settings_`; otherwise base and edited value would be
    // equal and the edit would carry no change.
    const SceneEnvironmentSettings base = settings_;
    assign(settings_, *valid);
    enqueue(base, settings_);
}

// Accepts only ids from the loaded list. `std::none_of` is true for an empty range, so a selection
// made before the presets have arrived is ignored.
void WorkspaceEnvironmentModel::selectPreset(const std::string& id) {
    if (std::none_of(presets_.begin(), presets_.end(),
                     [&](const auto& preset) { return preset.id == id; }))
        return;
    applyImmediate([&](SceneEnvironmentSettings& s) { s.presetID = id; });
}

void WorkspaceEnvironmentModel::setSimpleLightingEnabled(bool enabled) {
    applyImmediate([&](SceneEnvironmentSettings& s) { s.simpleLightingEnabled = enabled; });
}

void WorkspaceEnvironmentModel::setReflectionProbeEnabled(bool enabled) {
    applyImmediate([&](SceneEnvironmentSettings& s) { s.reflectionProbeEnabled = enabled; });
}

// NaN and the infinities are replaced by the workspace default, because `std::clamp` would not
// turn NaN into a usable number. A finite value is limited instead: -0.5 becomes 0, and one above
// the maximum becomes the maximum.
void WorkspaceEnvironmentModel::setReflectionProbeIntensity(double intensity) {
    double value = intensity;
    if (!std::isfinite(value))
        value = SceneEnvironmentSettings::workspaceDefault().reflectionProbeIntensity;
    else
        value = std::clamp(value, 0.0, kMaximumEditorReflectionIntensity);
    applyImmediate([&](SceneEnvironmentSettings& s) { s.reflectionProbeIntensity = value; });
}

void WorkspaceEnvironmentModel::setMode(SceneEnvironmentMode mode) {
    // `applyImmediate` makes the same check, but returning here also keeps the URL refresh and the
    // preset load from running during an import.
    if (isImporting_)
        return;
    applyImmediate([&](SceneEnvironmentSettings& s) { s.mode = mode; });
    refreshActiveImageURL();
    // A load already under way is not restarted. After a failed load the list is still empty and
    // the task is gone, so choosing the preset mode again tries once more.
    if (mode == SceneEnvironmentMode::environmentPreset && presets_.empty() && !catalogTask_)
        reloadPresets();
}

// MARK: - Save loop

void WorkspaceEnvironmentModel::enqueue(const SceneEnvironmentSettings& base,
                                        const SceneEnvironmentSettings& settings) {
    // Edits are not accepted during an import, which ends by showing the stored environment.
    // Otherwise, with an edit from A to B waiting, adding one from B to C leaves a single edit
    // from A to C.
    if (isImporting_)
        return;
    // The newest waiting edit takes in this one and keeps its base.
    saveLoop_.enqueue({base, settings}, true);
    clearFailures();
    // Set at queueing time as well as in `willRun`, so the edit counts as saving even before the
    // loop begins its run.
    assign(isSaving_, true);
    saveLoop_.startIfNeeded();
}

// Project, revision and a new request ID are fixed when the work is built. The returned callable
// then uses its own copies and the use case by reference, not the model's changing state; the
// destructor's wait keeps that reference valid.
WorkspaceEnvironmentModel::SaveCommit WorkspaceEnvironmentModel::saveWork(std::stop_token stop) {
    scene::UpdateSceneEnvironmentRequest request;
    request.projectID = collaborators_.projectID;
    request.expectedRevision = collaborators_.currentRevision();
    request.requestID = makeRequestID();
    request.author = scene::SceneOperationAuthor::human;
    const scene::UpdateSceneEnvironmentUseCase& update = collaborators_.updateEnvironment;
    return [&update, request, stop](const Edit& landed,
                                    const std::optional<SceneEnvironmentSettings>&) {
        // What the person changed, landed on the environment as it is now.
        scene::UpdateSceneEnvironmentRequest landedRequest = request;
        landedRequest.settings = landed.edited;
        // Returns what was stored rather than what was asked for, and `saveSucceeded` shows that.
        return update.execute(landedRequest, stop).settings;
    };
}

void WorkspaceEnvironmentModel::saveSucceeded(const Edit& attempt,
                                              const SceneEnvironmentSettings& stored,
                                              const std::vector<std::string>& conflicts) {
    // The stored value replaces the shown one only if the person has not moved on since. If 0.4
    // was saved while the editor already shows 0.6, then 0.6 stays.
    if (settings_ == attempt.edited) {
        assign(settings_, stored);
        refreshActiveImageURL();
    }
    // Comes before the conflict check, so that a conflict message set below is not wiped out
    // again.
    clearFailures();
    // A field the other writer changed too keeps the project's value, and the person is told.
    if (!conflicts.empty())
        setFailure(changedAlsoByFailure(outsideWriter()));
}

// Takes the refused value off the display, then shows why. The remembered missing-preset failure
// is forgotten because the save's outcome takes its place.
void WorkspaceEnvironmentModel::saveFailed(const Edit& attempt, std::exception_ptr failure) {
    restoreCanonicalSettings(attempt.edited);
    surfacedUnknownPresetFailure_.reset();
    setFailure(presentedEditFailure(failure, internalFailure(), outsideWriter()));
}

void WorkspaceEnvironmentModel::restoreCanonicalSettings(
    const SceneEnvironmentSettings& ifCurrent) {
    // Goes back to the stored environment only if the failed value is still on display and no edit
    // waits; otherwise newer work of the person would be overwritten.
    if (saveLoop_.hasWaiting() || !(settings_ == ifCurrent))
        return;
    try {
        assign(settings_, collaborators_.currentEnvironment());
    } catch (...) {
        // If the stored environment cannot be read, the shown settings stay as they are, and
        // `saveFailed` still presents the original failure.
        return;
    }
    refreshActiveImageURL();
}

std::string WorkspaceEnvironmentModel::makeRequestID() {
    return "scene_environment_" + support::makeLowercaseUUIDString();
}

// MARK: - Reload and flush

void WorkspaceEnvironmentModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                            bool afterOutsideWrite) {
    // Waiting edits go before the cancel, so a run that ends because of it finds none left;
    // `willEnd` asks `hasWaiting` to decide whether saving goes on.
    saveLoop_.clearWaiting();
    saveLoop_.cancel();
    // The restore value has a meaning only together with a baseline, so both are dropped.
    // `adoptOutsideWrite` therefore works out what to keep before it calls this.
    interactionBaseline_.reset();
    interactionRestore_.reset();
    // An import waiting for an outside write to be adopted is committed by the next adoption
    // (or refused in words); any other import is cancelled.
    if (const auto task = imageImportTask_;
        task && !(afterOutsideWrite && overtakenImport_.isParked())) {
        task->cancel();
        // A parked import has no work running that could notice the stop request, so the
        // cancellation is also handed to `overtakenImport_` as the failure to end it with.
        overtakenImport_.cancel(task, std::make_exception_ptr(support::OperationCancelled()));
    }
    assign(settings_, scene::SceneEnvironmentProjection::settings(document));
    refreshActiveImageURL();
    assign(isSaving_, false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        clearFailures();
    if (settings_.mode == SceneEnvironmentMode::environmentPreset && presets_.empty() &&
        !catalogTask_)
        reloadPresets();
}

// Runs the projection only for its exception. A caller can find out whether a document's
// environment is readable without touching the editor's state.
void WorkspaceEnvironmentModel::validateCanonical(const scene::SceneDocument& document) const {
    (void)scene::SceneEnvironmentProjection::settings(document);
}

void WorkspaceEnvironmentModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(collaborators_.currentDocument());
}

// An open interaction does not count here; `hasUnsavedEdits` adds it. An import counts from the
// moment it is requested, before its work starts.
bool WorkspaceEnvironmentModel::hasQueuedSaves() const {
    // An import waiting for a later outside write is committed by that write's adoption.
    const bool importing = imageImportTask_ != nullptr &&
                           !overtakenImport_.waitsBeyond(collaborators_.currentRevision());
    return saveLoop_.isRunning() || saveLoop_.hasWaiting() || importing;
}

// Tests only whether an interaction is open, so a drag that has returned to its starting value
// still counts as unsaved.
bool WorkspaceEnvironmentModel::hasUnsavedEdits() const {
    return hasQueuedSaves() || interactionBaseline_.has_value();
}

void WorkspaceEnvironmentModel::adoptOutsideWrite() {
    const scene::SceneDocument& document = collaborators_.currentDocument();
    // A live interaction stays open: it shows the adopted environment with its change on it and
    // saves once, from its base, when the person lets go.
    std::optional<WorkspaceInteractionAcrossAdoption<SceneEnvironmentSettings>> across;
    if (interactionBaseline_) {
        // Computed before the reload, which clears the baseline and overwrites `settings_`. If a
        // drag took an intensity from 0.2 to 0.7 and the outside write changed the mode, the
        // result shows the new mode with 0.7.
        across = interactionAcrossAdoption(*interactionBaseline_, settings_,
                                           scene::SceneEnvironmentProjection::settings(document));
        // Two valid environments can combine into an invalid one. In that case the interaction
        // goes on with its own baseline and shown settings unchanged.
        if (const auto valid = validated(across->shown))
            across->shown = *valid;
        else
            across = WorkspaceInteractionAcrossAdoption<SceneEnvironmentSettings>{
                *interactionBaseline_, settings_};
    }
    reloadFromCanonicalDocument(document, true);
    if (!across)
        return;
    interactionBaseline_ = across->base;
    // The adopted environment without the person's change: what `cancelInteraction` shows, and
    // what `commitInteraction` shows when the drag ends back at its base.
    interactionRestore_ = scene::SceneEnvironmentProjection::settings(document);
    assign(settings_, across->shown);
    refreshActiveImageURL();
}

// Ends an open drag and includes its change in the flush, whereas `flushQueuedSaves` leaves the
// drag open and unsaved.
void WorkspaceEnvironmentModel::flushPendingChanges(std::function<void()> done) {
    commitInteraction();
    flushQueuedSaves(std::move(done));
}

void WorkspaceEnvironmentModel::flushQueuedSaves(std::function<void()> done) {
    // Parked work is resumed before the waiting begins, because `runFlush` does not wait for an
    // import that is still parked.
    saveLoop_.resumeParked();
    overtakenImport_.resume(collaborators_.currentRevision());
    runFlush(std::move(done));
}

// Waits for one task at a time and then looks again, since another save may have been queued
// meanwhile. `done` runs once neither an import to wait for nor a save task is left, which can be
// within the first call.
void WorkspaceEnvironmentModel::runFlush(std::function<void()> done) {
    // Both checks in `again` are needed: while the destructor runs, the pointer still locks but
    // the flag is already false; afterwards the lock fails. In either case `done` is dropped
    // without being called.
    std::weak_ptr<bool> alive = alive_;
    auto again = [this, alive, done]() mutable {
        if (const auto living = alive.lock(); living && *living)
            runFlush(std::move(done));
    };
    // A parked import waits for an outside write to be adopted, which may not happen during this
    // flush, so waiting for it could hold up `done` indefinitely.
    if (imageImportTask_ && !overtakenImport_.isParked()) {
        overtakenImport_.whenSettled(true, std::move(again));
        return;
    }
    if (const auto& saveTask = saveLoop_.task()) {
        saveTask->whenFinished(std::move(again));
        return;
    }
    done();
}

// MARK: - Presets

void WorkspaceEnvironmentModel::reloadPresets() {
    if (catalogTask_)
        catalogTask_->cancel();
    // Marks this load as the current one. Cancelling cannot call back a result already on its way,
    // so the completion compares ids and ignores the outcome of a load that has been replaced.
    const std::string loadID = support::makeLowercaseUUIDString();
    catalogLoadID_ = loadID;
    assign(isLoadingPresets_, true);
    auto task = WorkspaceEditorTask::make();
    catalogTask_ = task;
    Q_EMIT changed();
    // The worker gets the use case by reference and the stop token by value, and does not touch
    // the model's state. Results are applied in the completion.
    const scene::ListEnvironmentPresetsUseCase& list = collaborators_.listEnvironmentPresets;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([&list, stop] {
            scene::ListEnvironmentPresetsRequest request;
            request.limit = 100;
            return list.execute(request, stop).presets;
        }),
        [this, task,
         loadID](support::Outcome<std::vector<scene::EnvironmentPresetSummary>> outcome) {
            if (catalogLoadID_ == loadID) {
                if (outcome.succeeded()) {
                    assign(presets_, outcome.get());
                    previewStore_->load(presets_);
                    const bool installed = std::any_of(
                        presets_.begin(), presets_.end(),
                        [&](const auto& preset) { return preset.id == settings_.presetID; });
                    if (installed) {
                        clearSurfacedUnknownPresetFailure();
                    } else if (settings_.mode == SceneEnvironmentMode::environmentPreset) {
                        // Remembered as well as shown, so that a later load which finds the preset
                        // can take down exactly this failure. In other modes a missing preset is
                        // not reported.
                        surfacedUnknownPresetFailure_ = missingPresetFailure();
                        setFailure(missingPresetFailure());
                    }
                } else if (settings_.mode == SceneEnvironmentMode::environmentPreset) {
                    // A cancelled load leaves whatever failure is showing.
                    if (auto shown =
                            presentedProjectFailure(outcome.failure(), internalFailure())) {
                        surfacedUnknownPresetFailure_.reset();
                        setFailure(std::move(shown));
                    }
                }
                // Reached only by the current load; a replaced one must not clear the id and task
                // of its successor.
                catalogLoadID_.reset();
                catalogTask_.reset();
                assign(isLoadingPresets_, false);
                Q_EMIT changed();
            }
            // Outside the id check, so the task of a replaced load is finished too.
            task->finish();
        });
}

// An unknown preset and one whose preview has not loaded look the same here: both give an empty
// result. The store's `changed` signal is passed on by the model, so a view can ask again.
std::optional<std::string> WorkspaceEnvironmentModel::previewData(
    const std::string& presetID) const {
    const auto& data = previewStore_->dataByPresetID();
    if (const auto found = data.find(presetID); found != data.end())
        return found->second;
    return std::nullopt;
}

// MARK: - Image

void WorkspaceEnvironmentModel::refreshActiveImageURL() {
    // Stays empty unless the mode is image and the reference is an imported image file. The
    // assignment at the end runs in either case, so leaving image mode drops the earlier URL.
    std::optional<std::filesystem::path> resolved;
    if (settings_.mode == SceneEnvironmentMode::image && settings_.image &&
        settings_.image->reference.kind == scene::SceneBackgroundMediaKind::image &&
        settings_.image->reference.origin == scene::SceneBackgroundMediaOrigin::importedFile) {
        resolved = WorkspaceBackgroundMediaFile::resolve(
            collaborators_.projectURL, collaborators_.currentDocument(),
            settings_.image->reference.assetID,
            WorkspaceBackgroundMediaFile::Requirement{
                scene::SceneProjectMediaDestination::environment,
                scene::SceneBackgroundMediaKind::image,
                scene::SceneBackgroundMediaOrigin::importedFile},
            mediaCheck_);
    }
    assign(activeImageURL_, resolved);
}

void WorkspaceEnvironmentModel::setMediaCheck(const WorkspaceProjectMediaCheck* check) {
    mediaCheck_ = check;
    if (check != nullptr)
        connect(check, &WorkspaceProjectMediaCheck::verdictsChanged, this,
                [this] { refreshActiveImageURL(); });
    // Resolves again at once, because a different check can change the result while the settings
    // stay the same; later verdicts do so through the connection.
    refreshActiveImageURL();
}

void WorkspaceEnvironmentModel::importImage(const std::filesystem::path& source,
                                            bool removesSourceWhenFinished) {
    if (imageImportTask_ || isImporting_) {
        // A refused import still owns its source: a staged paste must not be left behind.
        if (removesSourceWhenFinished)
            removeStagedEnvironmentFile(source);
        return;
    }
    // Must come before `isImporting_` is set: `enqueue` ignores edits during an import, so the
    // change of an open drag would be lost.
    commitInteraction();
    setFailure(std::nullopt);
    assign(isImporting_, true);
    auto task = WorkspaceEditorTask::make();
    imageImportTask_ = task;
    Q_EMIT changed();
    // Registered before anything can end the task, so success, failure, cancellation and the
    // destructor share one cleanup. It captures values and not `this`, since it can run while the
    // model is being destroyed.
    task->whenFinished([source, removesSourceWhenFinished] {
        if (removesSourceWhenFinished)
            removeStagedEnvironmentFile(source);
    });
    // Starts on the next turn of the event loop; a model gone by then finishes the task as it goes.
    QTimer::singleShot(0, this, [this, task, source] {
        // Earlier edits have to be saved first. The import is built on the current revision and
        // ends by showing the stored environment, which would take an unsaved edit off the
        // display.
        saveLoop_.whenIdle([this, task, source] {
            // Even an import cancelled before its start goes through `imageImportEnded`, which
            // resets `isImporting_` and finishes the task.
            if (task->isCancelled()) {
                imageImportEnded(task, std::make_exception_ptr(support::OperationCancelled()));
                return;
            }
            // The first holder has two levels: outer empty means no attempt has looked yet, inner
            // empty means the environment could not be read. Both holders are shared, so an
            // attempt repeated after parking still knows what the first one saw.
            runImageImport(
                task, source,
                std::make_shared<std::optional<std::optional<ImportedEnvironmentPart>>>(),
                std::make_shared<std::optional<WorkspaceSaveLanding>>());
        });
    });
}

// Makes one attempt at the import. It may be called again with the same task and holders after an
// outside write got in the way, so nothing here may assume a first run.
void WorkspaceEnvironmentModel::runImageImport(
    const std::shared_ptr<WorkspaceEditorTask>& task, const std::filesystem::path& source,
    const SeenImportedPart& seen,
    const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed) {
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stopToken(),
        [this, source, seen, landed](std::stop_token stop) {
            // Built on a write from outside that left the environment's image and mode alone,
            // inside the import's transaction, or committed again once such a write is adopted.
            WorkspaceImportKeepsSeen keepsSeen = keepsSeenImportedPart(seen);
            scene::ImportSceneEnvironmentImageRequest request;
            request.projectID = collaborators_.projectID;
            // Read afresh on each attempt, so a repeated import builds on the adopted revision
            // rather than the one that was overtaken.
            request.expectedRevision = collaborators_.currentRevision();
            request.requestID = "environment_image_" + support::makeLowercaseUUIDString();
            request.author = scene::SceneOperationAuthor::human;
            request.sourceURL = source;
            request.presentation = {.contentMode = scene::SceneBackgroundMediaContentMode::fit};
            const scene::ImportSceneEnvironmentImageUseCase& importer =
                collaborators_.importEnvironmentImage;
            return work_.wrap(landingImportWork(
                [&importer, request, stop] { importer.execute(request, stop); },
                std::move(keepsSeen), landed, collaborators_.mutationQueue.writerOfRevision()));
        },
        [this, task, landed] {
            // The write from outside the import was built on is in the store: the editors show
            // it too.
            noteImportLanding(collaborators_.mutationQueue, *landed);
            imageImportEnded(task, nullptr);
        },
        [this, task, source, seen, landed](std::exception_ptr failure) {
            // When `park` accepts, the import stays open: the task is not finished, `isImporting_`
            // remains set, and the two callbacks either run it again or end it. When it declines,
            // the import ends here with the failure.
            if (!overtakenImport_.park(
                    task, failure,
                    [this, task, source, seen, landed] {
                        runImageImport(task, source, seen, landed);
                    },
                    [this, task](std::exception_ptr failure) {
                        imageImportEnded(task, std::move(failure));
                    })) {
                imageImportEnded(task, std::move(failure));
                return;
            }
            // The write it met is read and adopted at once.
            collaborators_.mutationQueue.requestOutsideWriteAdoption();
        });
}

// Reduces a document to the mode and the image reference. The image's presentation is left out, so
// an outside change to that alone does not count against the import. An unreadable environment
// gives an empty result instead of an exception.
std::optional<WorkspaceEnvironmentModel::ImportedEnvironmentPart>
WorkspaceEnvironmentModel::importedPart(const scene::SceneDocument& document) {
    try {
        const SceneEnvironmentSettings environment =
            scene::SceneEnvironmentProjection::settings(document);
        return ImportedEnvironmentPart{
            environment.mode,
            environment.image ? std::optional(environment.image->reference) : std::nullopt};
    } catch (...) {
        return std::nullopt;
    }
}

WorkspaceImportKeepsSeen WorkspaceEnvironmentModel::keepsSeenImportedPart(
    const SeenImportedPart& seen) const {
    std::optional<ImportedEnvironmentPart> now = importedPart(collaborators_.currentDocument());
    // The first attempt records what it sees and later ones compare with it. If the first saw
    // image mode and the adopted document is now in preset mode, the import is refused with a
    // message naming the writer.
    if (!*seen)
        *seen = now;
    else if (**seen != now)
        throw importChangedAlsoFailure(outsideWriter());
    // Captures the recorded part by value, so the check on the loaded document needs neither the
    // model nor the shared holder.
    return [seen = **seen](const scene::SceneDocument& loaded) {
        return importedPart(loaded) == seen;
    };
}

// The common end of an import, with a null `failure` meaning success. Either way the stored
// environment is shown if it can be read, and the editor accepts edits again.
void WorkspaceEnvironmentModel::imageImportEnded(const std::shared_ptr<WorkspaceEditorTask>& task,
                                                 std::exception_ptr failure) {
    if (!failure) {
        try {
            assign(settings_, collaborators_.currentEnvironment());
            refreshActiveImageURL();
            setFailure(std::nullopt);
        } catch (...) {
            // An import that succeeded but whose result cannot be read is treated as failed from
            // here on, so the branch below reports it.
            failure = std::current_exception();
        }
    }
    if (failure) {
        try {
            assign(settings_, collaborators_.currentEnvironment());
            refreshActiveImageURL();
        } catch (...) {
            // A saved environment that cannot be read leaves the shown settings; the import's
            // failure set below is what the person is shown.
        }
        presentFailedEdit(
            this, failure, imageImportFailure(),
            [this](std::optional<ProjectOperationFailure> shown) { setFailure(std::move(shown)); });
    }
    // Reset once the settings are in place and before the task finishes, so code that was waiting
    // for the import can queue edits again.
    assign(isImporting_, false);
    if (imageImportTask_ == task) {
        imageImportTask_.reset();
        Q_EMIT changed();
    }
    // By now the member is empty, so a flush that continues after `settled` no longer finds this
    // import. Finishing first also removes an owned source file before such a flush goes on.
    task->finish();
    overtakenImport_.settled();
}

void WorkspaceEnvironmentModel::cancelImport() {
    // The local copy keeps the task alive while ending the import resets the member. Without an
    // import there is nothing to cancel.
    if (const auto task = imageImportTask_) {
        task->cancel();
        overtakenImport_.cancel(task, std::make_exception_ptr(support::OperationCancelled()));
    }
}

}  // namespace mirel::workspace
