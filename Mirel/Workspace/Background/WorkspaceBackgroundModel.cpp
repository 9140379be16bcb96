/*
 * Holds the background the inspector edits and the canvas draws, and carries changes to the
 * project. An edit is shown at once in `settings_`; a live interaction remembers its baseline and
 * becomes one queued edit when committed, while a mode change is queued directly. The save loop
 * writes queued edits through the update use case, then takes over the stored value or restores
 * the project's. A media import shows a transient preview over `settings_`, blocks other edits
 * while it runs, starts after the save loop is idle, and may be parked and retried when an outside
 * write overtakes it. Reloading or adopting an outside write replaces the shown state with the
 * document's.
 */
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"

#include <QTimer>
#include <system_error>
#include <utility>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundMediaFile.h"
#include "Mirel/Workspace/Background/WorkspaceMediaPastePayload.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneBackgroundMediaKind;
using scene::SceneBackgroundMediaOrigin;
using scene::SceneBackgroundMediaSettings;
using scene::SceneBackgroundMode;
using scene::SceneBackgroundSettings;

namespace {

// The media slot of a settings value: the image, desktop image or video of its mode.
const std::optional<SceneBackgroundMediaSettings>* mediaSlot(const SceneBackgroundSettings& s) {
    // There are two kinds of "no media" here: a null pointer means the mode has no media slot,
    // while a pointer to an empty optional means the mode takes media but none is set. Callers
    // have to test both.
    switch (s.mode) {
        case SceneBackgroundMode::image:
            return &s.image;
        case SceneBackgroundMode::desktopImage:
            return &s.desktopImage;
        case SceneBackgroundMode::video:
            return &s.video;
        default:
            return nullptr;
    }
}

std::optional<SceneBackgroundMediaSettings>* mediaSlot(SceneBackgroundSettings& s) {
    // The cast takes away only the const added for the call, as `s` itself is not const here.
    return const_cast<std::optional<SceneBackgroundMediaSettings>*>(
        mediaSlot(static_cast<const SceneBackgroundSettings&>(s)));
}

// The validator reports a bad value by throwing; this turns it into a yes or no for the live
// previews, which drop an invalid value without showing a failure.
bool isValid(const SceneBackgroundSettings& settings) {
    try {
        (void)scene::SceneBackgroundValidator::validated(settings);
        return true;
    } catch (...) {
        return false;
    }
}

// Removes a temporary source the model owns; a staged paste takes its private folder with it.
void removeStagedBackgroundFile(const std::filesystem::path& path) {
    WorkspaceMediaPastePayload::removeStagedFile(path);
}

// The mode a background media import sets, as the import's operation does: a video's, a desktop
// snapshot's or an image's.
SceneBackgroundMode backgroundModeOfImport(SceneBackgroundMediaKind kind,
                                           SceneBackgroundMediaOrigin origin) {
    // Video is tested first, so the kind outweighs the origin: a video passed with the desktop
    // snapshot origin still sets the video mode.
    if (kind == SceneBackgroundMediaKind::video)
        return SceneBackgroundMode::video;
    if (origin == SceneBackgroundMediaOrigin::desktopSnapshot)
        return SceneBackgroundMode::desktopImage;
    return SceneBackgroundMode::image;
}

}  // namespace

// Wires the save loop to this model and then derives what depends on the document: the selected
// wallpaper and the media path. The loop's `willEnd` leaves `isSaving_` true while another edit
// waits, so the saving state does not flicker between two saves. A document whose background or
// wallpaper record cannot be read makes construction throw.
WorkspaceBackgroundModel::WorkspaceBackgroundModel(Collaborators collaborators,
                                                   const scene::SceneDocument& document,
                                                   QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      settings_(scene::SceneBackgroundProjection::settings(document)),
      saveLoop_(*this, collaborators_.mutationQueue, work_,
                {.taskChanged = [this] { Q_EMIT changed(); },
                 .willRun = [this] { assign(isSaving_, true); },
                 .willEnd = [this] { assign(isSaving_, saveLoop_.hasWaiting()); },
                 .resume = {}},
                {.current = [this] { return std::optional(collaborators_.currentBackground()); },
                 .makeWork = [this](const Edit&, const std::optional<SceneBackgroundSettings>&,
                                    std::stop_token stop) { return saveWork(stop); },
                 .sectionOf =
                     [](const scene::SceneDocument& document) {
                         return std::optional(scene::SceneBackgroundProjection::settings(document));
                     },
                 .succeeded =
                     [this](const Edit& pending, const SceneBackgroundSettings& stored,
                            const std::vector<std::string>& conflicts) {
                         saveSucceeded(pending, stored, conflicts);
                     },
                 .failed = [this](const Edit& pending,
                                  std::exception_ptr failure) { saveFailed(pending, failure); },
                 .queueChanged = {}}) {
    trackSaveLoop(saveLoop_);
    selectedWallpaperID_ = restoredWallpaperID(document, settings_);
    refreshActiveMediaURL();
    reloadWallpapers(false);
}

WorkspaceBackgroundModel::~WorkspaceBackgroundModel() {
    *alive_ = false;
    // `alive_` is already false here, so a flush continuation that runs during the teardown
    // returns without touching the model or calling its `done`.
    saveLoop_.cancel();
    for (const auto& task : {mediaImportTask_, wallpaperCatalogTask_, wallpaperFavoriteTask_})
        if (task)
            task->cancel();
    // A media or wallpaper import that never began, or whose result can no longer arrive, still
    // ends, so a source file it owns is removed; the work on a worker ends first.
    work_.waitForAll();
    // The member is emptied before the task finishes, so callbacks of the finishing task find no
    // import in the model. Finishing runs the handler from `importMedia` that removes a source the
    // import owns.
    if (const auto task = std::exchange(mediaImportTask_, nullptr))
        task->finish();
}

// An equal failure is ignored, so setting the same one twice signals once. A real change emits
// both the general signal and the one for failures.
void WorkspaceBackgroundModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT changed();
    Q_EMIT failureChanged();
}

void WorkspaceBackgroundModel::clearFailure() {
    setFailure(std::nullopt);
}

void WorkspaceBackgroundModel::tellDialogClosedWithItsControls() {
    setFailure(dialogClosedFailure());
}

ProjectOperationFailure WorkspaceBackgroundModel::saveFailure() {
    // The two true flags mean that the edit can be retried and that the project was left
    // unchanged.
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        widgets::localized("workspace.background.error.save").toStdString(), true, true,
        std::nullopt, widgets::localized("workspace.background.error.saveRecovery").toStdString());
}

ProjectOperationFailure WorkspaceBackgroundModel::mediaImportFailure() {
    return ProjectOperationFailure(
        ProjectOperationFailure::Code::internalError,
        widgets::localized("workspace.background.error.mediaImport").toStdString(), true, true,
        std::nullopt,
        widgets::localized("workspace.background.error.mediaImportRecovery").toStdString());
}

ProjectOperationFailure WorkspaceBackgroundModel::importChangedAlsoFailure(
    WorkspaceOutsideWriter writer) {
    // Used for a writer that none of the cases below names.
    const char* message =
        "Another program changed the background's mode or media while the import ran, so the "
        "imported media was not used. The project's background is shown.";
    if (writer == WorkspaceOutsideWriter::agent)
        message =
            "The agent changed the background's mode or media while the import ran, so the "
            "imported media was not used. The project's background is shown.";
    else if (writer == WorkspaceOutsideWriter::otherWindow)
        message =
            "Mirel in another window changed the background's mode or media while the import "
            "ran, so the imported media was not used. The project's background is shown.";
    else if (writer == WorkspaceOutsideWriter::undetermined)
        message =
            "The background's mode or media was changed outside this window while the import "
            "ran, so the imported media was not used. The project's background is shown.";
    // Unlike the save and import failures above, this one says the project did change: another
    // writer's background is now in it, and the person should not expect the old one.
    return ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict, message,
                                   /*retryable=*/true, /*projectUnchanged=*/false, std::nullopt,
                                   std::nullopt);
}

// MARK: - What the canvas draws

SceneBackgroundSettings WorkspaceBackgroundModel::renderSettings() const {
    // Without an import the settings are drawn as they are. During one, the imported media is laid
    // over a copy, so `settings_` keeps the real background and dropping the transient value is
    // enough to undo the preview.
    if (!transientMediaSettings_)
        return settings_;
    SceneBackgroundSettings copy = settings_;
    const auto& media = *transientMediaSettings_;
    if (media.reference.kind == SceneBackgroundMediaKind::image) {
        if (media.reference.origin == SceneBackgroundMediaOrigin::importedFile) {
            copy.image = media;
            copy.mode = SceneBackgroundMode::image;
        } else {
            copy.desktopImage = media;
            copy.mode = SceneBackgroundMode::desktopImage;
        }
    } else if (media.reference.origin == SceneBackgroundMediaOrigin::importedFile) {
        // Video is overlaid only with the imported-file origin, which is the origin `previewMedia`
        // gives to a video.
        copy.video = media;
        copy.mode = SceneBackgroundMode::video;
    }
    return copy;
}

std::optional<std::filesystem::path> WorkspaceBackgroundModel::renderMediaURL() const {
    // The source file of a running import comes before the project's own file, matching the
    // overlay in `renderSettings`.
    return transientMediaURL_ ? transientMediaURL_ : activeMediaURL_;
}

// MARK: - Live preview

void WorkspaceBackgroundModel::beginInteraction() {
    if (isImporting_)
        return;
    // The baseline is taken once per interaction. Dragging a colour from A through B to C calls
    // this for each step, but the baseline stays A, so the commit queues the single edit A to C.
    if (!interactionBaseline_)
        interactionBaseline_ = settings_;
}

void WorkspaceBackgroundModel::previewSettings(const SceneBackgroundSettings& settings) {
    // An invalid value leaves the last valid one on show, and an unchanged value opens no
    // interaction, so it cannot lead to an empty save.
    if (isImporting_ || settings == settings_ || !isValid(settings))
        return;
    // Has to come before the assignment, because it records the current `settings_` as the
    // baseline.
    beginInteraction();
    assign(settings_, settings);
    setFailure(std::nullopt);
}

void WorkspaceBackgroundModel::commitInteraction() {
    if (isImporting_ || !interactionBaseline_)
        return;
    const SceneBackgroundSettings baseline = *interactionBaseline_;
    interactionBaseline_.reset();
    // Holds a value only if an outside write was adopted during the interaction. It is taken out
    // here so that it cannot leak into the next interaction.
    const std::optional<SceneBackgroundSettings> restore = std::exchange(interactionRestore_, {});
    if (settings_ == baseline) {
        // Taken back to its base: nothing to save, the adopted section shows.
        if (restore) {
            // The baseline predates the adopted write. Staying on it would hide the other writer's
            // change, although nothing of the person's is left to save.
            assign(settings_, *restore);
            refreshActiveMediaURL();
        }
        return;
    }
    enqueueEdit(baseline, settings_);
}

void WorkspaceBackgroundModel::cancelInteraction() {
    if (!interactionBaseline_)
        return;
    // After an adoption during the interaction, cancelling goes back to the adopted background
    // rather than to the older baseline, which the project no longer holds.
    const SceneBackgroundSettings baseline = interactionRestore_.value_or(*interactionBaseline_);
    interactionBaseline_.reset();
    interactionRestore_.reset();
    assign(settings_, baseline);
    setFailure(std::nullopt);
}

// A mode change is a complete choice, so it is queued at once without an interaction. The media
// path is refreshed because another mode reads another media slot; the media kept for the other
// modes stays in the settings.
void WorkspaceBackgroundModel::setMode(SceneBackgroundMode mode) {
    if (isImporting_ || settings_.mode == mode)
        return;
    const SceneBackgroundSettings base = settings_;
    SceneBackgroundSettings changed = settings_;
    changed.mode = mode;
    assign(settings_, changed);
    refreshActiveMediaURL();
    enqueueEdit(base, settings_);
    // The wallpaper list is loaded here when the desktop image mode is chosen and the list is
    // still empty, unless a load is already running.
    if (mode == SceneBackgroundMode::desktopImage && wallpapers_.empty() && !isLoadingWallpapers_)
        reloadWallpapers(true);
}

void WorkspaceBackgroundModel::previewMediaPresentation(
    const scene::SceneBackgroundMediaPresentation& presentation) {
    const auto* slot = mediaSlot(settings_);
    // Without media in the current mode there is no presentation to change. The check also covers
    // the dereference below, since the copy has the same mode and the same filled slot.
    if (slot == nullptr || !slot->has_value())
        return;
    SceneBackgroundSettings copy = settings_;
    (*mediaSlot(copy))->presentation = presentation;
    previewSettings(copy);
}

// Follows the same steps as `previewSettings`, but compares just the colour first, so a repeated
// colour returns before the settings are copied and validated.
void WorkspaceBackgroundModel::previewColor(const scene::SceneBackgroundColor& color) {
    if (isImporting_ || settings_.color == color)
        return;
    SceneBackgroundSettings copy = settings_;
    copy.color = color;
    if (!isValid(copy))
        return;
    beginInteraction();
    assign(settings_, copy);
    setFailure(std::nullopt);
}

void WorkspaceBackgroundModel::previewLinear(const scene::SceneLinearBackgroundSettings& linear) {
    if (isImporting_ || settings_.linear == linear)
        return;
    SceneBackgroundSettings copy = settings_;
    copy.linear = linear;
    if (!isValid(copy))
        return;
    // Opens the interaction while `settings_` still has the old gradient, so the baseline is the
    // value before the drag.
    beginInteraction();
    assign(settings_, copy);
    setFailure(std::nullopt);
}

// MARK: - Save loop

void WorkspaceBackgroundModel::enqueue(const SceneBackgroundSettings& settings) {
    // The base is what the previous request asked for, not what the project holds yet: the newest
    // waiting edit, else the last queued value, else the shown settings. With A to B waiting, a
    // call with C queues B to C, so only the difference between B and C counts as this change.
    const auto& waiting = saveLoop_.waiting();
    enqueueEdit(waiting.empty() ? lastQueued_.value_or(settings_) : waiting.back().edited,
                settings);
}

// Stores the edit as a base and a result, from which the save can tell what the person changed.
// With A to B waiting, adding B to C leaves one waiting edit, A to C. During an import the edit is
// dropped.
void WorkspaceBackgroundModel::enqueueEdit(const SceneBackgroundSettings& base,
                                           const SceneBackgroundSettings& settings) {
    if (isImporting_)
        return;
    // The newest waiting edit takes in this one and keeps its base.
    saveLoop_.enqueue({base, settings}, true);
    lastQueued_ = settings;
    setFailure(std::nullopt);
    // Set before the loop starts, so the saving state shows even if the save has to wait for its
    // turn.
    assign(isSaving_, true);
    saveLoop_.startIfNeeded();
}

// Prepares a request on the model's side and returns the function that commits it. That function
// holds copies of the request and the stop token and a reference to the use case, but not the
// model, so it reads none of the model's state while it runs.
WorkspaceBackgroundModel::SaveCommit WorkspaceBackgroundModel::saveWork(std::stop_token stop) {
    scene::UpdateSceneBackgroundRequest request;
    request.projectID = collaborators_.projectID;
    // Read when the work is built, not when the edit was queued, so a save that landed in between
    // does not make this one out of date.
    request.expectedRevision = collaborators_.currentRevision();
    request.requestID = makeOperationID();
    request.author = scene::SceneOperationAuthor::human;
    const scene::UpdateSceneBackgroundUseCase& update = collaborators_.updateBackground;
    return [&update, request, stop](const Edit& landed,
                                    const std::optional<SceneBackgroundSettings>&) {
        // What the person changed, landed on the background as it is now; a gradient, a sky, a
        // media reference is one choice.
        scene::UpdateSceneBackgroundRequest landedRequest = request;
        // Only the settings are filled in this late, because `landed` is known when the commit
        // runs. The request is copied first since the captured one is const.
        landedRequest.settings = landed.edited;
        return update.execute(landedRequest, stop).settings;
    };
}

void WorkspaceBackgroundModel::saveSucceeded(const Edit& pending,
                                             const SceneBackgroundSettings& stored,
                                             const std::vector<std::string>& conflicts) {
    // The stored value may differ from the edit when another writer's fields were merged in. It is
    // taken over only if the person still sees the edit that was saved; with A to B saved and C
    // already on show, C stays.
    if (settings_ == pending.edited && !(stored == settings_)) {
        assign(settings_, stored);
        refreshActiveMediaURL();
    }
    // A field the other writer changed too keeps the project's value, and the person is told.
    if (conflicts.empty())
        setFailure(std::nullopt);
    else
        setFailure(changedAlsoByFailure(outsideWriter()));
}

void WorkspaceBackgroundModel::saveFailed(const Edit& pending, std::exception_ptr failure) {
    // The display goes back first and the failure is set afterwards, so the message describes a
    // background that is already restored.
    restoreCanonicalSettings(pending.edited);
    setFailure(presentedEditFailure(failure, saveFailure(), outsideWriter()));
}

void WorkspaceBackgroundModel::restoreCanonicalSettings(const SceneBackgroundSettings& ifCurrent) {
    // A waiting edit or a newer shown value outranks the failed one: its own save will settle what
    // is shown, and restoring now would throw away the person's later change.
    if (saveLoop_.hasWaiting() || !(settings_ == ifCurrent))
        return;
    try {
        assign(settings_, collaborators_.currentBackground());
    } catch (...) {
        // If the project's background cannot be read, the shown settings stay, and the caller
        // still reports the save failure.
        return;
    }
    refreshActiveMediaURL();
}

std::string WorkspaceBackgroundModel::makeOperationID() {
    return "background_update_" + support::makeLowercaseUUIDString();
}

// MARK: - Reload

void WorkspaceBackgroundModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                           bool afterOutsideWrite) {
    // Everything tied to the previous document goes first: waiting edits, the running save, the
    // base for the next edit and an open interaction. `adoptOutsideWrite` therefore has to work
    // out a live interaction before calling this.
    saveLoop_.clearWaiting();
    saveLoop_.cancel();
    // Otherwise the next `enqueue` would take a value from before the reload as its base and count
    // the document's new fields as the person's changes.
    lastQueued_.reset();
    interactionBaseline_.reset();
    interactionRestore_.reset();
    // An import waiting for an outside write to be adopted is committed by the next adoption
    // (or refused in words); any other import is cancelled.
    if (!(afterOutsideWrite && overtakenImport_.isParked())) {
        assign(transientMediaSettings_, std::optional<SceneBackgroundMediaSettings>());
        assign(transientMediaURL_, std::optional<std::filesystem::path>());
        // The local copy keeps the task alive in case cancelling ends the import, which resets
        // `mediaImportTask_`.
        if (const auto task = mediaImportTask_) {
            task->cancel();
            overtakenImport_.cancel(task, std::make_exception_ptr(support::OperationCancelled()));
        }
    }
    // Comes after the import is cancelled, so the document's background replaces whatever the
    // ending import restored.
    assign(settings_, scene::SceneBackgroundProjection::settings(document));
    assign(selectedWallpaperID_, restoredWallpaperID(document, settings_));
    refreshActiveMediaURL();
    assign(isSaving_, false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
}

std::optional<std::string> WorkspaceBackgroundModel::restoredWallpaperID(
    const scene::SceneDocument& document, const SceneBackgroundSettings& background) {
    // Looks at the desktop image whatever the current mode is, so the wallpaper choice survives
    // while another mode is shown. A missing record gives no selection, but a record that fails
    // its validator throws.
    if (!background.desktopImage)
        return std::nullopt;
    const auto record = scene::SceneBackgroundAssetProjection::record(
        background.desktopImage->reference.assetID, document);
    if (!record)
        return std::nullopt;
    return scene::SceneBackgroundAssetValidator::validated(*record).catalogResourceID;
}

void WorkspaceBackgroundModel::validateCanonical(const scene::SceneDocument& document) const {
    // Both calls are made for their exceptions: a document that passes can be read by
    // `reloadFromCanonicalDocument`, and the model's state is untouched either way.
    const SceneBackgroundSettings settings = scene::SceneBackgroundProjection::settings(document);
    (void)restoredWallpaperID(document, settings);
}

void WorkspaceBackgroundModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(collaborators_.currentDocument());
}

bool WorkspaceBackgroundModel::hasQueuedSaves() const {
    // An import waiting for a later outside write is committed by that write's adoption.
    const bool importing = (mediaImportTask_ || isImporting_) &&
                           !overtakenImport_.waitsBeyond(collaborators_.currentRevision());
    return saveLoop_.isRunning() || saveLoop_.hasWaiting() || importing;
}

bool WorkspaceBackgroundModel::hasUnsavedEdits() const {
    // An open interaction counts even if its value is back at the baseline, because it is not
    // settled until it is committed or cancelled.
    return hasQueuedSaves() || interactionBaseline_;
}

void WorkspaceBackgroundModel::adoptOutsideWrite() {
    const scene::SceneDocument& document = collaborators_.currentDocument();
    // A live interaction stays open: it shows the adopted background with its change on it and
    // saves once, from its base, when the person lets go.
    std::optional<WorkspaceInteractionAcrossAdoption<SceneBackgroundSettings>> across;
    if (interactionBaseline_) {
        // Worked out before the reload, which clears the baseline. If a drag took the colour from
        // red to blue while another writer chose an image, the result shows the image mode with
        // blue still set as the colour.
        across = interactionAcrossAdoption(*interactionBaseline_, settings_,
                                           scene::SceneBackgroundProjection::settings(document));
        // Two valid backgrounds can combine into an invalid one. The interaction then keeps its
        // own base and value, so the person goes on seeing what they were doing.
        if (!isValid(across->shown))
            across = WorkspaceInteractionAcrossAdoption<SceneBackgroundSettings>{
                *interactionBaseline_, settings_};
    }
    reloadFromCanonicalDocument(document, true);
    if (!across)
        return;
    interactionBaseline_ = across->base;
    // In the example above, cancelling now gives the image mode with red: the other writer's
    // change stays and the person's goes.
    interactionRestore_ = scene::SceneBackgroundProjection::settings(document);
    assign(settings_, across->shown);
    refreshActiveMediaURL();
}

void WorkspaceBackgroundModel::flushPendingChanges(std::function<void()> done) {
    // A live interaction is committed first so that the flush waits for its save too;
    // `flushQueuedSaves` on its own leaves the interaction open.
    commitInteraction();
    flushQueuedSaves(std::move(done));
}

void WorkspaceBackgroundModel::flushQueuedSaves(std::function<void()> done) {
    // Parked work is resumed before the waiting starts, so that what can now go on is part of this
    // flush.
    saveLoop_.resumeParked();
    overtakenImport_.resume(collaborators_.currentRevision());
    runFlush(std::move(done));
}

void WorkspaceBackgroundModel::runFlush(std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    // After each wait the checks start again from the top, because new work may have begun
    // meanwhile. `done` is copied into the continuation and so stays callable at the end of this
    // function. If the model is gone, the chain stops and `done` is not called.
    auto again = [this, alive, done]() mutable {
        if (const auto living = alive.lock(); living && *living)
            runFlush(std::move(done));
    };
    // A parked import is not waited for: it needs a later outside write to be adopted, and waiting
    // here could hold the flush up indefinitely.
    if (mediaImportTask_ && !overtakenImport_.isParked()) {
        overtakenImport_.whenSettled(true, std::move(again));
        return;
    }
    if (const auto& saveTask = saveLoop_.task()) {
        saveTask->whenFinished(std::move(again));
        return;
    }
    // With nothing left to wait for, this runs directly, possibly before `flushQueuedSaves` has
    // returned to its caller.
    done();
}

// MARK: - Media

void WorkspaceBackgroundModel::refreshActiveMediaURL() {
    // Both values start empty, so a mode without media, or with none chosen, clears an earlier
    // path and reason.
    std::optional<std::filesystem::path> resolved;
    std::optional<repository::PendingImportCopies::Reason> givenUp;
    if (const auto* slot = mediaSlot(settings_); slot != nullptr && slot->has_value()) {
        const scene::SceneDocument& document = collaborators_.currentDocument();
        resolved = WorkspaceBackgroundMediaFile::resolve(collaborators_.projectURL, document,
                                                         (*slot)->reference.assetID, std::nullopt,
                                                         mediaCheck_);
        // The reason is looked up only when no file was found, to let the editors explain why the
        // media is missing.
        if (!resolved && mediaCheck_ != nullptr) {
            try {
                if (const auto record = scene::SceneBackgroundAssetProjection::record(
                        (*slot)->reference.assetID, document)) {
                    givenUp = mediaCheck_->givenUpReason(record->relativePath);
                }
            } catch (...) {
                // A record that cannot be read explains nothing.
            }
        }
    }
    // Compared before the old reason is overwritten on the next line.
    const bool reasonDiffers = givenUp != activeMediaGivenUpReason_;
    activeMediaGivenUpReason_ = givenUp;
    if (resolved != activeMediaURL_) {
        assign(activeMediaURL_, resolved);
    } else if (reasonDiffers) {
        // A new path is announced through `assign`; a new reason with the same path, such as a
        // file that stays missing for another cause, needs its own signal.
        Q_EMIT changed();
    }
}

void WorkspaceBackgroundModel::setMediaCheck(const WorkspaceProjectMediaCheck* check) {
    // Kept as a plain pointer and not owned, so the check has to stay alive while it is set. Null
    // resolves media without verdicts.
    mediaCheck_ = check;
    if (check != nullptr)
        connect(check, &WorkspaceProjectMediaCheck::verdictsChanged, this,
                [this] { refreshActiveMediaURL(); });
    refreshActiveMediaURL();
}

std::string WorkspaceBackgroundModel::makeMediaOperationID() {
    return "background_media_" + support::makeLowercaseUUIDString();
}

SceneBackgroundMediaSettings WorkspaceBackgroundModel::previewMedia(
    SceneBackgroundMediaKind kind, SceneBackgroundMediaOrigin origin,
    const std::string& operationID) {
    SceneBackgroundMediaSettings media;
    // This identifier stands for no record in the document, so the preview's file cannot be found
    // through `refreshActiveMediaURL`; the path comes from `transientMediaURL_`.
    media.reference.assetID = "asset_preview_" + operationID;
    media.reference.kind = kind;
    // Whatever origin is passed, a video counts as an imported file, as `renderSettings` requires
    // for its overlay.
    media.reference.origin =
        kind == SceneBackgroundMediaKind::video ? SceneBackgroundMediaOrigin::importedFile : origin;
    // The same content mode as in the import request, so the picture does not change its fit when
    // the import lands.
    media.presentation = {.contentMode = scene::SceneBackgroundMediaContentMode::fit};
    if (kind == SceneBackgroundMediaKind::video)
        media.videoPlayback = scene::SceneBackgroundVideoPlayback{true, 0, 0};
    return media;
}

void WorkspaceBackgroundModel::importMedia(const std::filesystem::path& url,
                                           SceneBackgroundMediaKind kind,
                                           SceneBackgroundMediaOrigin origin,
                                           bool removesSourceWhenFinished) {
    if (mediaImportTask_ || isImporting_) {
        // A refused import still owns its source: a staged paste must not be left behind.
        if (removesSourceWhenFinished)
            removeStagedBackgroundFile(url);
        return;
    }
    // Has to come before `isImporting_` is set: committing an interaction and queueing an edit
    // both do nothing during an import, and the person's last change would stay unsaved.
    commitInteraction();
    setFailure(std::nullopt);
    assign(isImporting_, true);
    const std::string operationID = makeMediaOperationID();
    assign(transientMediaSettings_, std::optional(previewMedia(kind, origin, operationID)));
    assign(transientMediaURL_, std::optional(url));
    auto task = WorkspaceEditorTask::make();
    mediaImportTask_ = task;
    Q_EMIT changed();
    // Starts on the next turn of the event loop; a model gone by then finishes the task as it goes.
    QTimer::singleShot(0, this, [this, task, url, kind, origin, operationID] {
        // Waiting for the idle loop lets the edit committed above land first, so the import builds
        // on it.
        saveLoop_.whenIdle([this, task, url, kind, origin, operationID] {
            // The import may have been cancelled while it waited. It then takes the ordinary
            // failure path, so the display, the task and the owned source are settled as after any
            // failed import.
            if (task->isCancelled()) {
                mediaImportFailed(task, std::make_exception_ptr(
                                            scene::ProjectRequestValidator::cancelledFailure()));
                endMediaImport(task, url, false);
                return;
            }
            // The two empty holders are shared by the first attempt and its retries. In the first,
            // the outer optional says whether the document has been looked at, and the inner one
            // is empty if its background could not be read.
            runMediaImport(task, url, kind, origin, operationID,
                           std::make_shared<std::optional<std::optional<ImportedBackgroundPart>>>(),
                           std::make_shared<std::optional<WorkspaceSaveLanding>>());
        });
    });
    // The source's fate is decided when the task finishes.
    task->whenFinished([url, removesSourceWhenFinished] {
        // Success, failure and cancellation all end in `task->finish()`, so this one handler
        // covers them. A retry does not finish the task, and the source is still there for it.
        if (removesSourceWhenFinished)
            removeStagedBackgroundFile(url);
    });
}

// Runs one attempt in the mutation queue's turn. Success shows the stored background and ends the
// import on a later turn of the event loop; failure either parks the import, to call this function
// again with the same `seen` and `landed`, or ends it.
void WorkspaceBackgroundModel::runMediaImport(
    const std::shared_ptr<WorkspaceEditorTask>& task, const std::filesystem::path& source,
    SceneBackgroundMediaKind kind, SceneBackgroundMediaOrigin origin,
    const std::string& operationID, const SeenImportedPart& seen,
    const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed) {
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stopToken(),
        [this, source, kind, origin, operationID, seen, landed](std::stop_token stop) {
            // Built on a write from outside that left what the import writes alone, inside the
            // import's transaction, or committed again once such a write is adopted.
            WorkspaceImportKeepsSeen keepsSeen =
                keepsSeenImportedPart(seen, backgroundModeOfImport(kind, origin));
            // The request is built inside the turn so that the expected revision is the current
            // one, including on a retry after an adoption.
            scene::ImportSceneBackgroundMediaRequest request;
            request.projectID = collaborators_.projectID;
            request.expectedRevision = collaborators_.currentRevision();
            request.requestID = operationID;
            request.author = scene::SceneOperationAuthor::human;
            request.sourceURL = source;
            request.destination = scene::SceneProjectMediaDestination::background;
            request.kind = kind;
            request.origin = origin;
            request.presentation = {.contentMode = scene::SceneBackgroundMediaContentMode::fit};
            const scene::ImportSceneBackgroundMediaUseCase& importer =
                collaborators_.importBackgroundMedia;
            // The worker function captures the use case, the request and the stop token rather
            // than the model. Wrapping it in `work_` lets the destructor wait for it.
            return work_.wrap(landingImportWork(
                [&importer, request, stop] { importer.execute(request, stop); },
                std::move(keepsSeen), landed, collaborators_.mutationQueue.writerOfRevision()));
        },
        [this, task, source, landed] {
            // The write from outside the import was built on is in the store: the editors show
            // it too.
            noteImportLanding(collaborators_.mutationQueue, *landed);
            try {
                assign(settings_, collaborators_.currentBackground());
                refreshActiveMediaURL();
                setFailure(std::nullopt);
            } catch (...) {
                // Does not end the import here; the timer below does that whether or not the read
                // succeeded.
                mediaImportFailed(task, std::current_exception());
            }
            // The committed background is in place underneath; the transient state is cleared
            // once the main thread has had a turn.
            std::weak_ptr<bool> alive = alive_;
            QTimer::singleShot(0, this, [this, alive, task, source] {
                if (!alive.expired())
                    endMediaImport(task, source, false);
            });
        },
        [this, task, source, kind, origin, seen, landed](std::exception_ptr failure) {
            // Shared by the direct failure and the parked import, so a parked import that is given
            // up ends in the same two steps.
            const auto fail = [this, task, source](std::exception_ptr failure) {
                mediaImportFailed(task, std::move(failure));
                endMediaImport(task, source, false);
            };
            if (!parkOvertakenImport(
                    task, failure,
                    [this, task, source, kind, origin, seen, landed] {
                        // A retry gets a new operation identifier but keeps `seen`, so the
                        // background is still compared with what the first attempt found.
                        runMediaImport(task, source, kind, origin, makeMediaOperationID(), seen,
                                       landed);
                    },
                    fail))
                fail(std::move(failure));
        });
}

std::optional<WorkspaceBackgroundModel::ImportedBackgroundPart>
WorkspaceBackgroundModel::importedPart(const scene::SceneDocument& document,
                                       SceneBackgroundMode mode) {
    try {
        SceneBackgroundSettings background = scene::SceneBackgroundProjection::settings(document);
        // The shown mode is saved before it is replaced, because `mediaSlot` picks the slot by
        // mode. For an image import into a project showing a video, the result is the video mode
        // together with the image slot's reference.
        const SceneBackgroundMode shown = background.mode;
        background.mode = mode;
        // Dereferenced without a test, so `mode` must be one that has a media slot;
        // `backgroundModeOfImport` returns no other.
        const std::optional<SceneBackgroundMediaSettings>& media = *mediaSlot(background);
        return ImportedBackgroundPart{shown,
                                      media ? std::optional(media->reference) : std::nullopt};
    } catch (...) {
        return std::nullopt;
    }
}

// The first attempt records what the import would replace; later ones compare with it and throw if
// it differs. Only the shown mode and the media reference count, so an outside change of the
// colour does not stop the import.
WorkspaceImportKeepsSeen WorkspaceBackgroundModel::keepsSeenImportedPart(
    const SeenImportedPart& seen, SceneBackgroundMode mode) const {
    std::optional<ImportedBackgroundPart> now =
        importedPart(collaborators_.currentDocument(), mode);
    if (!*seen)
        *seen = now;
    else if (**seen != now)
        throw importChangedAlsoFailure(outsideWriter());
    // Captures values and not the model, and applies the same comparison to the document loaded
    // for the commit, which may be newer than the one read above.
    return [seen = **seen, mode](const scene::SceneDocument& loaded) {
        return importedPart(loaded, mode) == seen;
    };
}

// False means the failure was not taken over and the caller must end the import. True leaves the
// task unfinished, so the preview, the block on edits and the source file stay until the retry or
// the refusal.
bool WorkspaceBackgroundModel::parkOvertakenImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                                                   const std::exception_ptr& failure,
                                                   std::function<void()> retry,
                                                   std::function<void(std::exception_ptr)> fail) {
    if (!overtakenImport_.park(task, failure, std::move(retry), std::move(fail)))
        return false;
    // The write it met is read and adopted at once.
    collaborators_.mutationQueue.requestOutsideWriteAdoption();
    return true;
}

// Restores without the conditions of `restoreCanonicalSettings`: previews and edits are refused
// during an import, so there is no newer value to protect.
void WorkspaceBackgroundModel::restoreFromCanonical() {
    try {
        assign(settings_, collaborators_.currentBackground());
    } catch (...) {
        return;
    }
    refreshActiveMediaURL();
}

void WorkspaceBackgroundModel::mediaImportFailed(const std::shared_ptr<WorkspaceEditorTask>&,
                                                 std::exception_ptr failure) {
    // The stored background is back in place before the preview goes, so the canvas falls back to
    // the right one. `isImporting_` and the task are left to `endMediaImport`, which has to
    // follow.
    restoreFromCanonical();
    assign(transientMediaSettings_, std::optional<SceneBackgroundMediaSettings>());
    assign(transientMediaURL_, std::optional<std::filesystem::path>());
    presentFailedEdit(this, failure, mediaImportFailure(),
                      [this](std::optional<ProjectOperationFailure> shown) { setFailure(shown); });
}

void WorkspaceBackgroundModel::endMediaImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                                              const std::filesystem::path&, bool) {
    assign(transientMediaSettings_, std::optional<SceneBackgroundMediaSettings>());
    assign(transientMediaURL_, std::optional<std::filesystem::path>());
    assign(isImporting_, false);
    // The member is cleared only if it still holds this task, so a late end does not drop another
    // import.
    if (mediaImportTask_ == task) {
        mediaImportTask_.reset();
        Q_EMIT changed();
    }
    // Finishing comes after the state is cleared, so its handlers see a model without an import.
    // `settled` comes last for the same reason: a flush that waited would otherwise find
    // `mediaImportTask_` still set and wait again.
    task->finish();
    overtakenImport_.settled();
}

// The preview disappears at once, but `isImporting_` stays true until the import itself ends, so
// edits remain blocked until then. A parked import has no running work to notice the stop request,
// so it is also cancelled through `overtakenImport_`.
void WorkspaceBackgroundModel::cancelImport() {
    assign(transientMediaSettings_, std::optional<SceneBackgroundMediaSettings>());
    assign(transientMediaURL_, std::optional<std::filesystem::path>());
    if (const auto task = mediaImportTask_) {
        task->cancel();
        overtakenImport_.cancel(task, std::make_exception_ptr(support::OperationCancelled()));
    }
}

}  // namespace mirel::workspace
