/*
 * Holds the background track a workspace shows and carries the person's edits of it to the stored
 * document. A mix edit changes the shown track and the player first, then goes to the save loop,
 * which asks for the work through saveWork and reports to saveSucceeded or saveFailed. Removal
 * ends an open drag, lets the save loop go idle and then takes its turn in the mutation queue.
 * Reloading replaces the shown state with the document's, and adopting an outside write does the
 * same but carries an open drag across. The busy flags guard all this: while an import,
 * installation or removal runs, new mix edits are turned away.
 */
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"

#include <QLocale>
#include <QTimer>
#include <cmath>
#include <system_error>
#include <utility>

#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"
#include "Mirel/Scene/Audio/SceneAudioChangeUseCases.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Widgets/ContentTitles.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioPreviewController.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneAudioTrack;
namespace fs = std::filesystem;

namespace {

// The defaults describe a failure worth trying again; catalogFailure passes false for `retryable`.
ProjectOperationFailure localizedFailure(
    const char* key, const char* recoveryKey,
    ProjectOperationFailure::Code code = ProjectOperationFailure::Code::internalError,
    bool retryable = true) {
    return ProjectOperationFailure(code, widgets::localized(key).toStdString(), retryable, true,
                                   std::nullopt, widgets::localized(recoveryKey).toStdString());
}

double playerVolume(const SceneAudioTrack& track) {
    if (track.muted)
        return 0;
    return std::clamp(track.volume, 0.0, 1.0);
}

}  // namespace

// The members are initialized in the order the header declares them, so the preview is made from
// `collaborators_` after the parameter was moved from. An unreadable track throws here, before the
// save loop exists.
WorkspaceAudioModel::WorkspaceAudioModel(Collaborators collaborators,
                                         const scene::SceneDocument& document, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      preview_(collaborators_.makePreview ? collaborators_.makePreview()
                                          : std::make_unique<WorkspaceAudioPreviewController>()),
      track_(scene::SceneAudioProjection::track(document)),
      saveLoop_(*this, collaborators_.mutationQueue, work_,
                {.taskChanged = [this] { Q_EMIT changed(); },
                 .willRun = [this] { assign(isSaving_, true); },
                 .willEnd = [this] { assign(isSaving_, isRemoving_ || saveLoop_.hasWaiting()); },
                 // Edits queued after a reload save the mix the editor shows.
                 .resume =
                     [this] {
                         // Reusing the base of the first waiting edit keeps everything changed
                         // since then inside the new edit. With nothing waiting, base and edited
                         // mix are the same.
                         if (track_ && !saveLoop_.isRunning())
                             enqueue(saveLoop_.hasWaiting() ? saveLoop_.waiting().front().base
                                                            : currentMix(),
                                     currentMix());
                     }},
                {.current = [this]() -> std::optional<WorkspaceAudioMix> {
                     // Read from the document and not from `track_`, because `track_` already
                     // shows the edit that is about to be saved.
                     const auto track =
                         scene::SceneAudioProjection::track(collaborators_.currentDocument());
                     if (!track)
                         return std::nullopt;
                     return WorkspaceAudioMix{track->volume, track->muted};
                 },
                 .makeWork = [this](const MixEdit&, const std::optional<WorkspaceAudioMix>&,
                                    std::stop_token stop) { return saveWork(stop); },
                 .sectionOf =
                     [](const scene::SceneDocument& document) -> std::optional<WorkspaceAudioMix> {
                     const auto track = scene::SceneAudioProjection::track(document);
                     if (!track)
                         return std::nullopt;
                     return WorkspaceAudioMix{track->volume, track->muted};
                 },
                 .succeeded =
                     [this](const MixEdit& mix, const SceneAudioTrack& stored,
                            const std::vector<std::string>& conflicts) {
                         saveSucceeded(mix, stored, conflicts);
                     },
                 .failed = [this](const MixEdit& mix,
                                  std::exception_ptr error) { saveFailed(mix, error); },
                 .queueChanged = {}}) {
    trackSaveLoop(saveLoop_);
    // Playback state lives in the preview controller; passing its signal on lets whoever shows
    // playbackButtonTitle listen to this model alone.
    connect(preview_.get(), &WorkspaceAudioPreviewController::changed, this,
            &WorkspaceAudioModel::changed);
    // Opening a workspace makes the track ready to play but starts no sound.
    refreshActiveRecordAndPreview(document, false);
}

// Work is cancelled before the members go. `work_` is declared last and so is destroyed first, and
// its wait is for work that has already been asked to stop.
WorkspaceAudioModel::~WorkspaceAudioModel() {
    *alive_ = false;
    saveLoop_.cancel();
    for (const auto& task : {removalTask_, installationTask_, catalogTask_, userLibraryTask_})
        if (task)
            task->cancel();
    preview_->uninstall();
}

// MARK: - Failures

ProjectOperationFailure WorkspaceAudioModel::updateFailure() {
    // Built at the first call and reused, so every later call returns a copy of the same text.
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.update", "workspace.audio.error.updateRecovery");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::removalFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.remove", "workspace.audio.error.removeRecovery");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::installationFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.install", "workspace.audio.error.installRecovery");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::catalogFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.catalog", "workspace.audio.error.catalogRecovery",
                         ProjectOperationFailure::Code::resourceIntegrityFailed, false);
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::userLibraryFailure() {
    static const ProjectOperationFailure failure = localizedFailure(
        "workspace.audio.error.userLibrary", "workspace.audio.error.userLibraryRecovery",
        ProjectOperationFailure::Code::resourceIntegrityFailed);
    return failure;
}

std::optional<ProjectOperationFailure> WorkspaceAudioModel::failureFor(
    std::exception_ptr error, const ProjectOperationFailure& fallback) const {
    return presentedEditFailure(error, fallback, outsideWriter());
}

void WorkspaceAudioModel::setFailure(std::optional<ProjectOperationFailure> failure) {
    // Reporting an equal failure again sends no signal; it has to be cleared or replaced before
    // the same one is announced once more.
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT changed();
    Q_EMIT failureChanged();
}

void WorkspaceAudioModel::clearFailure() {
    setFailure(std::nullopt);
}

// MARK: - Derived values

bool WorkspaceAudioModel::canPreview() const {
    // A track alone is not enough: its record may be missing or invalid, or its file may not
    // resolve, and then no source was installed.
    return track_.has_value() && preview_->sourceURL().has_value();
}

std::vector<WorkspaceAudioCatalogCategory> WorkspaceAudioModel::audioCategories() const {
    // The user's folder comes after the catalog's categories and is listed whenever its client
    // exists, even while the folder holds no music.
    auto categories = catalogCategories_;
    if (collaborators_.userLibraryClient)
        categories.push_back({kUserLibraryCategoryID,
                              widgets::localized("audio.category.userLibrary").toStdString(),
                              {}});
    return categories;
}

std::vector<WorkspaceAudioCatalogItem> WorkspaceAudioModel::visibleCatalogAudio() const {
    if (!selectedCategoryID_)
        return {};
    // The folder's music is one flat list, so it is returned whole, without comparing each item's
    // category.
    if (*selectedCategoryID_ == kUserLibraryCategoryID)
        return userLibraryAudio_;
    std::vector<WorkspaceAudioCatalogItem> visible;
    for (const auto& item : catalogAudio_)
        if (item.categoryID == *selectedCategoryID_)
            visible.push_back(item);
    return visible;
}

std::optional<std::string> WorkspaceAudioModel::activeCatalogAudioID() const {
    if (activeRecord_ && activeRecord_->origin == scene::SceneAudioAssetOrigin::bundledCatalog)
        return activeRecord_->catalogID;
    return std::nullopt;
}

std::optional<std::string> WorkspaceAudioModel::activeUserLibraryAudioID() const {
    if (activeRecord_ && activeRecord_->origin == scene::SceneAudioAssetOrigin::userLibrary)
        return activeRecord_->catalogID;
    return std::nullopt;
}

std::optional<std::string> WorkspaceAudioModel::activeVisibleAudioID() const {
    // The pending choice wins over the stored one while its category is the one shown. Two empty
    // optionals also compare equal, so with neither category set the answer is `pendingAudioID_`.
    if (pendingCategoryID_ == selectedCategoryID_)
        return pendingAudioID_;
    if (selectedCategoryID_ == std::optional<std::string>(kUserLibraryCategoryID))
        return activeUserLibraryAudioID();
    return activeCatalogAudioID();
}

QString WorkspaceAudioModel::displayName() const {
    if (activeRecord_) {
        // Our own tracks read in the interface language; the user's keep their names.
        if (activeRecord_->origin == scene::SceneAudioAssetOrigin::bundledCatalog &&
            activeRecord_->catalogID)
            return widgets::localizedMusicTrack(*activeRecord_->catalogID,
                                                activeRecord_->displayName);
        return QString::fromStdString(activeRecord_->displayName);
    }
    // Reached without a track, and also when the track's record was absent or failed validation.
    return widgets::localized("workspace.audio.unknownTrack");
}

QString WorkspaceAudioModel::playbackButtonTitle() const {
    return widgets::localized(
        preview_->isPlaying() ? "workspace.audio.stopFormat" : "workspace.audio.playFormat",
        {{"name", displayName()}});
}

QString WorkspaceAudioModel::formattedVolume() const {
    // A volume of 0.456 becomes 45.6 and reads as 46 with the locale's percent sign; without a
    // track the text shows 100.
    const double volume = track_ ? track_->volume : 1.0;
    return QLocale().toString(volume * 100, 'f', 0) + QLocale().percent();
}

WorkspaceAudioMix WorkspaceAudioModel::currentMix() const {
    // Without a track this is full volume and not muted, the mix a first piece of music starts
    // with.
    if (!track_)
        return {};
    return {track_->volume, track_->muted};
}

// MARK: - Mix editing

void WorkspaceAudioModel::applyPlayerVolume() {
    if (track_)
        preview_->setVolume(playerVolume(*track_));
}

void WorkspaceAudioModel::showTrack(std::optional<SceneAudioTrack> track) {
    // `assign` returns early on an equal track, but the player's volume is set either way. With no
    // track the player is left as it is, so callers that clear the track uninstall the preview
    // themselves.
    assign(track_, track);
    applyPlayerVolume();
}

void WorkspaceAudioModel::beginVolumeInteraction() {
    if (isBusy() || !track_)
        return;
    // The first call of a drag fixes the base and later ones keep it. A drag from 0.8 over 0.6 to
    // 0.3 is therefore saved once, as a change from 0.8 to 0.3.
    if (!interactionBaseline_)
        interactionBaseline_ = WorkspaceAudioMix{track_->volume, track_->muted};
}

void WorkspaceAudioModel::previewVolume(double volume) {
    if (isBusy() || !track_)
        return;
    // Opens the drag if the caller has not, so the base is taken before the first new volume
    // shows.
    beginVolumeInteraction();
    // -0.2 becomes 0 and 1.4 becomes 1. NaN fails both comparisons and goes on unchanged to the
    // validator below.
    if (volume <= 0)
        volume = 0;
    else if (volume > 1)
        volume = 1;
    SceneAudioTrack changed = *track_;
    changed.volume = volume;
    try {
        changed = scene::SceneAudioValidator::validated(changed);
    } catch (...) {
        // A refused value leaves the last shown mix and the open drag as they are.
        return;
    }
    showTrack(changed);
    setFailure(std::nullopt);
}

void WorkspaceAudioModel::commitVolumeInteraction() {
    if (!interactionBaseline_)
        return;
    const WorkspaceAudioMix baseline = *interactionBaseline_;
    // Clearing the base first makes a second call do nothing, so setMuted, resetVolume,
    // removeAudio and flushPendingChanges can call this whether or not a drag is open.
    interactionBaseline_.reset();
    const std::optional<WorkspaceAudioMix> restore = std::exchange(interactionRestore_, {});
    if (!track_)
        return;
    // Compared with the base and not with the last preview: a drag from 0.8 to 0.5 and back to 0.8
    // queues no save.
    if (track_->volume != baseline.volume || track_->muted != baseline.muted) {
        enqueue(baseline, {track_->volume, track_->muted});
    } else if (restore) {
        // Taken back to its base: nothing to save, the adopted mix shows.
        SceneAudioTrack adopted = *track_;
        adopted.volume = restore->volume;
        adopted.muted = restore->muted;
        showTrack(adopted);
    }
}

void WorkspaceAudioModel::setMuted(bool muted) {
    if (isBusy() || !track_)
        return;
    // Copied before the drag is committed, because the commit may put an adopted mix back on
    // `track_`, while the person toggled the mix they were looking at.
    const SceneAudioTrack taken = *track_;
    commitVolumeInteraction();
    SceneAudioTrack changed = taken;
    changed.muted = muted;
    if (track_ == changed)
        return;
    showTrack(changed);
    // Base and edit differ in the mute flag alone, so the volume does not count as changed here.
    // After a drag from 0.8 to 0.5, the commit above queues 0.8 to 0.5 and this adds 0.5 unmuted
    // to 0.5 muted.
    enqueue({taken.volume, taken.muted}, {taken.volume, muted});
}

void WorkspaceAudioModel::resetVolume() {
    if (isBusy() || !track_)
        return;
    commitVolumeInteraction();
    SceneAudioTrack changed = *track_;
    changed.volume = 1;
    if (track_ == changed)
        return;
    // Taken before showTrack replaces `track_`; afterwards the old volume would be gone and the
    // edit would look like no change.
    const WorkspaceAudioMix base{track_->volume, track_->muted};
    showTrack(changed);
    enqueue(base, {1, changed.muted});
}

scene::JSONValue WorkspaceAudioMix::toJSON() const {
    return scene::JSONValue(scene::JSONObject{{"volume", volume}, {"muted", muted}});
}

WorkspaceAudioMix WorkspaceAudioMix::fromJSON(const scene::JSONValue& value) {
    // Starts from the defaults, and a field that is absent or of the wrong type keeps its own: an
    // object with just "muted" set to true gives volume 1, muted. A value that is no object gives
    // the plain defaults.
    WorkspaceAudioMix mix;
    if (const scene::JSONObject* object = value.object()) {
        if (const scene::JSONValue* volume = object->find("volume"))
            mix.volume = volume->doubleValue().value_or(mix.volume);
        if (const scene::JSONValue* muted = object->find("muted"))
            mix.muted = muted->boolean().value_or(mix.muted);
    }
    return mix;
}

void WorkspaceAudioModel::enqueue(const WorkspaceAudioMix& base, const WorkspaceAudioMix& mix) {
    // An edit made while busy is dropped, so a drag must be committed before a busy flag goes up,
    // as removeAudio does.
    if (!track_ || isBusy())
        return;
    // The newest waiting edit takes in this one and keeps its base.
    saveLoop_.enqueue({base, mix}, true);
    setFailure(std::nullopt);
    // Raised at once, since the loop may begin on a later turn and the edit should count as being
    // saved until then.
    assign(isSaving_, true);
    saveLoop_.startIfNeeded();
}

WorkspaceAudioModel::SaveCommit WorkspaceAudioModel::saveWork(std::stop_token stop) {
    scene::UpdateSceneAudioRequest request;
    request.projectID = collaborators_.projectID;
    // Read when the loop asks for the work, not when the edit was queued, so the request names the
    // revision it is really made against.
    request.expectedRevision = collaborators_.currentRevision();
    request.requestID = "audio_mix_" + support::makeLowercaseUUIDString();
    request.author = scene::SceneOperationAuthor::human;
    // A local reference lets the returned function run on a worker without capturing the model,
    // whose members belong to the main thread.
    const scene::UpdateSceneAudioUseCase& update = collaborators_.updateAudio;
    return
        [&update, request, stop](const MixEdit& landed, const std::optional<WorkspaceAudioMix>&) {
            // What the person changed, landed on the mix as it is now.
            scene::UpdateSceneAudioRequest landedRequest = request;
            landedRequest.volume = landed.edited.volume;
            landedRequest.muted = landed.edited.muted;
            return update.execute(landedRequest, stop).track;
        };
}

void WorkspaceAudioModel::saveSucceeded(const MixEdit& edit, const SceneAudioTrack& stored,
                                        const std::vector<std::string>& conflicts) {
    const WorkspaceAudioMix& mix = edit.edited;
    // The stored track is shown if the person has not moved on. If 0.3 was saved while a new drag
    // already shows 0.6, the 0.6 stays.
    if (track_ && track_->volume == mix.volume && track_->muted == mix.muted)
        showTrack(stored);
    // A field the other writer changed too keeps the project's value, and the person is told.
    if (conflicts.empty())
        setFailure(std::nullopt);
    else
        setFailure(changedAlsoByFailure(outsideWriter()));
}

void WorkspaceAudioModel::saveFailed(const MixEdit& edit, std::exception_ptr error) {
    const WorkspaceAudioMix& mix = edit.edited;
    // Rolls back just when the failed mix is still the one shown and no newer edit waits;
    // otherwise the newer change would vanish from view. The failure is shown in either case.
    if (!saveLoop_.hasWaiting() && track_ && track_->volume == mix.volume &&
        track_->muted == mix.muted)
        restoreCanonicalMix();
    setFailure(failureFor(error, updateFailure()));
}

void WorkspaceAudioModel::restoreCanonicalMix() {
    std::optional<SceneAudioTrack> canonical;
    try {
        canonical = scene::SceneAudioProjection::track(collaborators_.currentDocument());
    } catch (...) {
        // When the document's track cannot be read, the shown state stays as it is.
        return;
    }
    showTrack(canonical);
    if (!canonical) {
        assign(activeRecord_, std::optional<scene::SceneAudioAssetRecord>());
        preview_->uninstall();
    }
}

// MARK: - Removal

void WorkspaceAudioModel::removeAudio() {
    if (!track_ || removalTask_ || isBusy())
        return;
    // Has to come before `isRemoving_` is set, because enqueue refuses edits while the model is
    // busy.
    commitVolumeInteraction();
    preview_->stop();
    setFailure(std::nullopt);
    assign(isRemoving_, true);
    // The loop's willEnd keeps this flag up while `isRemoving_` is true, so saving shows without a
    // gap from the last mix save to the end of the removal.
    assign(isSaving_, true);
    auto task = WorkspaceEditorTask::make();
    removalTask_ = task;
    Q_EMIT changed();
    std::weak_ptr<bool> alive = alive_;
    // The removal starts on a later turn of the event loop, after this method has returned with
    // `removalTask_` set. It then waits for the save loop, so a mix edit queued just before is not
    // overtaken.
    QTimer::singleShot(0, this, [this, alive, task] {
        if (alive.expired())
            return;
        saveLoop_.whenIdle([this, task] { runRemoval(task); });
    });
}

void WorkspaceAudioModel::runRemoval(const std::shared_ptr<WorkspaceEditorTask>& task) {
    // Cancelled while it waited: nothing was removed, so the document's mix shows again and no
    // failure is told.
    if (task->isCancelled()) {
        restoreCanonicalMix();
        setFailure(std::nullopt);
        endRemoval(task);
        return;
    }
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stopToken(),
        [this](std::stop_token stop) {
            scene::RemoveSceneAudioRequest request;
            request.projectID = collaborators_.projectID;
            // Read inside the turn. If a mix save ahead of it moves the project from revision 7 to
            // 8, the removal expects 8 and not the 7 of the moment it was asked for.
            request.expectedRevision = collaborators_.currentRevision();
            request.requestID = "audio_remove_" + support::makeLowercaseUUIDString();
            request.author = scene::SceneOperationAuthor::human;
            const scene::RemoveSceneAudioUseCase& remove = collaborators_.removeAudio;
            return work_.wrap([&remove, request, stop] { return remove.execute(request, stop); });
        },
        [this, task](const scene::RemoveSceneAudioResult&) {
            assign(track_, std::optional<SceneAudioTrack>());
            assign(activeRecord_, std::optional<scene::SceneAudioAssetRecord>());
            preview_->uninstall();
            setFailure(std::nullopt);
            endRemoval(task);
        },
        [this, task](std::exception_ptr failure) {
            // The preview was stopped but not uninstalled when the removal began, so with the
            // track back on show it can be played again.
            restoreCanonicalMix();
            presentFailedEdit(this, failure, removalFailure(),
                              [this](std::optional<ProjectOperationFailure> shown) {
                                  setFailure(std::move(shown));
                              });
            endRemoval(task);
        });
}

void WorkspaceAudioModel::endRemoval(const std::shared_ptr<WorkspaceEditorTask>& task) {
    assign(isRemoving_, false);
    // A task that is no longer the current one must not clear its successor.
    if (removalTask_ == task) {
        removalTask_.reset();
        Q_EMIT changed();
    }
    assign(isSaving_, saveLoop_.isRunning());
    // Last, so that whoever waits on the task, such as runFlush, finds `removalTask_` and the
    // flags already settled.
    task->finish();
}

void WorkspaceAudioModel::togglePreview() {
    if (preview_->isPlaying())
        preview_->stop();
    else
        preview_->play();
}

// MARK: - Active record and preview

void WorkspaceAudioModel::refreshActiveRecordAndPreview(const scene::SceneDocument& document,
                                                        bool autoplay) {
    // The old file is unloaded first, so each early return below leaves no preview of a track that
    // is no longer shown.
    preview_->uninstall();
    std::optional<scene::SceneAudioAssetRecord> record;
    if (track_)
        record = scene::SceneAudioAssetProjection::record(track_->assetID, document);
    if (record) {
        try {
            record = scene::SceneAudioAssetValidator::validated(*record);
        } catch (...) {
            // An invalid record counts as none: the track stays, its name falls back to the
            // unknown title, and opening the workspace does not fail over it.
            record.reset();
        }
    }
    // Set before the file is looked up, so the music keeps its name even when the file cannot be
    // played.
    assign(activeRecord_, record);
    if (!record)
        return;
    const auto file = resolvedProjectAudioURL(collaborators_.projectURL, record->relativePath);
    if (!file)
        return;
    if (!preview_->install(*file, collaborators_.projectURL, record->durationSeconds))
        return;
    // Comes before playback starts, so a muted track is not heard for a moment.
    applyPlayerVolume();
    if (autoplay)
        preview_->play();
}

std::optional<fs::path> WorkspaceAudioModel::resolvedProjectAudioURL(
    const fs::path& projectURL, const std::string& relativePath) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(projectURL, error);
    // An empty path would name the package folder itself.
    if (error || relativePath.empty())
        return std::nullopt;
    const fs::path relative(relativePath);
    // Joining an absolute path to the project's would discard the project part altogether.
    if (relative.is_absolute())
        return std::nullopt;
    // Resolves links and ".." but accepts a path whose end does not exist; such a path is refused
    // at the regular-file check.
    const fs::path candidate = fs::weakly_canonical(projectURL / relative, error);
    if (error)
        return std::nullopt;
    // The closing slash keeps a neighbour with a longer name out: with root /p/a, the file /p/ab/x
    // does not match "/p/a/", while /p/a/media/x does. A path of "../b/x" resolves to /p/b/x and
    // is refused too.
    const std::string rootText = root.string() + "/";
    if (candidate.string().rfind(rootText, 0) != 0)
        return std::nullopt;
    // The canonical path has every link resolved; the file itself must be regular.
    const fs::file_status status = fs::symlink_status(candidate, error);
    if (error || !fs::is_regular_file(status))
        return std::nullopt;
    return candidate;
}

// MARK: - Reload, flush, close

void WorkspaceAudioModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                      bool afterOutsideWrite) {
    // Waiting edits go before the loop is cancelled, so the ending loop finds none left to carry
    // on with.
    saveLoop_.clearWaiting();
    saveLoop_.cancel();
    interactionBaseline_.reset();
    interactionRestore_.reset();
    // An installation waiting for an outside write to be adopted is committed by the next
    // adoption (or refused in words); any other is cancelled.
    if (const auto task = installationTask_;
        task && !(afterOutsideWrite && overtakenInstallation_.isParked())) {
        task->cancel();
        overtakenInstallation_.cancel(task, std::make_exception_ptr(support::OperationCancelled()));
    }
    auto read = scene::SceneAudioProjection::track(document);
    assign(track_, read);
    refreshActiveRecordAndPreview(document, false);
    assign(isSaving_, false);
    assign(isRemoving_, false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
}

// Throws just as a reload would on an unreadable track but changes nothing, so a document can be
// tried before a reload drops the pending edits.
void WorkspaceAudioModel::validateCanonical(const scene::SceneDocument& document) const {
    (void)scene::SceneAudioProjection::track(document);
}

void WorkspaceAudioModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(collaborators_.currentDocument());
}

bool WorkspaceAudioModel::hasQueuedSaves() const {
    // An installation waiting for a later outside write is committed by that write's adoption.
    const bool installing = installationTask_ != nullptr &&
                            !overtakenInstallation_.waitsBeyond(collaborators_.currentRevision());
    return saveLoop_.isRunning() || saveLoop_.hasWaiting() || installing || removalTask_ != nullptr;
}

bool WorkspaceAudioModel::hasUnsavedEdits() const {
    // An open drag counts although nothing is queued for it yet: its change exists solely in the
    // shown track.
    return hasQueuedSaves() || interactionBaseline_.has_value();
}

void WorkspaceAudioModel::adoptOutsideWrite() {
    const scene::SceneDocument& document = collaborators_.currentDocument();
    // Base and shown mix are copied now because the reload below clears the one and overwrites the
    // other.
    const std::optional<WorkspaceAudioMix> baseline = interactionBaseline_;
    const std::optional<WorkspaceAudioMix> shown =
        track_ ? std::optional(WorkspaceAudioMix{track_->volume, track_->muted}) : std::nullopt;
    reloadFromCanonicalDocument(document, true);
    // A live volume drag stays open on the adopted track: it shows the adopted mix with its
    // change on it and saves once, from its base, when the person lets go.
    if (!baseline || !shown || !track_)
        return;
    const auto across =
        interactionAcrossAdoption(*baseline, *shown, {track_->volume, track_->muted});
    SceneAudioTrack changed = *track_;
    changed.volume = across.shown.volume;
    changed.muted = across.shown.muted;
    try {
        changed = scene::SceneAudioValidator::validated(changed);
    } catch (...) {
        // The reload has already closed the drag, so a refused mix leaves the adopted track on
        // show with nothing to save.
        return;
    }
    interactionBaseline_ = across.base;
    // Taken before showTrack puts the drag's change over the adopted mix. commitVolumeInteraction
    // shows this mix if the drag ends back at its base.
    interactionRestore_ = WorkspaceAudioMix{track_->volume, track_->muted};
    showTrack(changed);
}

void WorkspaceAudioModel::cancelLiveInteraction() {
    interactionBaseline_.reset();
}

void WorkspaceAudioModel::flushPendingChanges(std::function<void()> done) {
    // Turns an open drag into a queued edit first, so the wait that follows covers it.
    commitVolumeInteraction();
    flushQueuedSaves(std::move(done));
}

void WorkspaceAudioModel::flushQueuedSaves(std::function<void()> done) {
    // Parked work is set going before the wait begins, since runFlush does not wait for an
    // installation that is still parked.
    saveLoop_.resumeParked();
    overtakenInstallation_.resume(collaborators_.currentRevision());
    runFlush(std::move(done));
}

void WorkspaceAudioModel::runFlush(std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    // Runs the checks again from the top on a later turn, because the work just finished may have
    // been followed by more. Once the model is gone the chain stops and `done` is not called.
    auto again = [this, alive, done]() mutable {
        if (alive.expired())
            return;
        QTimer::singleShot(0, this, [this, alive, done = std::move(done)]() mutable {
            if (!alive.expired())
                runFlush(std::move(done));
        });
    };
    // A save loop is queued on the next turn of the main thread and may not have begun yet.
    if (installationTask_ && !overtakenInstallation_.isParked()) {
        overtakenInstallation_.whenSettled(true, std::move(again));
        return;
    }
    // Waits for one task at a time and returns; the next round looks at what is left. An
    // installation still parked is passed over, as it goes on with a later adoption and would hold
    // `done` back until then.
    for (const auto& task : {saveLoop_.task(), removalTask_}) {
        if (task) {
            task->whenFinished(std::move(again));
            return;
        }
    }
    // With nothing pending this runs inside the caller's own call, not on a later turn.
    done();
}

void WorkspaceAudioModel::close(std::function<void()> done) {
    // Closing saves nothing and waits for nothing: work is cancelled and `done` runs at once.
    // Edits that should be kept need flushPendingChanges to finish first.
    for (const auto& task : {catalogTask_, userLibraryTask_, installationTask_, removalTask_})
        if (task)
            task->cancel();
    saveLoop_.cancel();
    preview_->uninstall();
    done();
}

}  // namespace mirel::workspace
