// The audio sources of the model: the bundled catalog and the user's audio folder by category,
// and installing a track from either or importing a file.
#include <QTimer>
#include <system_error>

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
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"
#include "Mirel/Workspace/Audio/WorkspaceAudioPreviewController.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceImportLanding.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;
using scene::SceneAudioTrack;
namespace fs = std::filesystem;

namespace {

// Wraps the validator's cancellation failure as an exception pointer, so an installation cancelled
// before its run starts goes through restoreCanonicalAudio like any other failure.
std::exception_ptr cancelled() {
    return std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
}

// The track `document` holds (none without one); unset when it cannot be read.
std::optional<std::optional<SceneAudioTrack>> audioInstallationTrackIn(
    const scene::SceneDocument& document) {
    // Reading the track can throw. Catching everything here lets callers compare results instead
    // of handling exceptions, with "unreadable" kept apart from "no track".
    try {
        return std::optional<std::optional<SceneAudioTrack>>(
            scene::SceneAudioProjection::track(document));
    } catch (...) {
        return std::nullopt;
    }
}

// Which piece of music `track` plays (none without a track); unset for a track not read.
std::optional<std::optional<std::string>> audioInstallationChoice(
    const std::optional<std::optional<SceneAudioTrack>>& track) {
    // The two levels must stay distinct because runInstallation compares these values with `!=`.
    // An unreadable document gives an unset outer value, while a document without a track gives a
    // set outer value holding an unset ID, so the two never count as the same choice.
    if (!track)
        return std::nullopt;
    return std::optional<std::optional<std::string>>(
        *track ? std::optional<std::string>((*track)->assetID) : std::nullopt);
}

}  // namespace

// The project's choice of music when the person chose: a write adopted before the installation's
// turn that chose other music, or removed or added the track, is the person's choice changed also
// by another writer. A change of the mix alone is not: each run writes the volume and mute the
// project then holds, since the person's own mix edits are saved before the installation's turn
// (it waits for the save loop) and the mix shown may not show an adopted write yet; the mix shown
// only without a track.
struct WorkspaceAudioModel::InstallationSeen {
    std::optional<std::optional<std::string>> choice;
    WorkspaceAudioMix shown;

    // A track in the project takes precedence over the shown mix. With a track at volume 0.8 and a
    // shown volume of 0.5, the result is 0.8; without a track it is 0.5.
    WorkspaceAudioMix mixOn(const std::optional<SceneAudioTrack>& track) const {
        return track ? WorkspaceAudioMix{track->volume, track->muted} : shown;
    }
};

// MARK: - Categories and sources

void WorkspaceAudioModel::selectCategory(const std::string& id) {
    // An ID that is not among the current categories is ignored, so the selection stays as it was.
    const auto categories = audioCategories();
    if (std::none_of(categories.begin(), categories.end(),
                     [&id](const auto& category) { return category.id == id; }))
        return;
    assign(selectedCategoryID_, std::optional<std::string>(id));
    // Choosing the user's folder reads it again each time, even when it is already selected, so
    // files added since the last read can appear.
    if (id == kUserLibraryCategoryID && collaborators_.userLibraryClient)
        loadUserLibrary();
}

// Picks the category to show once a catalog has arrived: the user library if the active record
// came from there, else the category of the active catalog audio, else the first one. An active ID
// absent from the snapshot falls through to the first category, and a snapshot without categories
// gives no selection.
std::optional<std::string> WorkspaceAudioModel::preferredCategoryID(
    const scene::BackgroundAudioCatalogSnapshot& snapshot) const {
    if (activeRecord_ && activeRecord_->origin == scene::SceneAudioAssetOrigin::userLibrary)
        return std::string(kUserLibraryCategoryID);
    if (const auto active = activeCatalogAudioID())
        for (const auto& audio : snapshot.audio)
            if (audio.id == *active)
                return audio.categoryID;
    if (!snapshot.categories.empty())
        return snapshot.categories.front().id;
    return std::nullopt;
}

// Starts the catalog load at most once while the attempt flag is set. The flag is raised before
// the result is known, so a failed load is not repeated by calling this again. Without a client
// the flag stays down, and a later call can still load.
void WorkspaceAudioModel::loadCatalogIfNeeded() {
    if (catalogDidAttemptLoad_ || !collaborators_.catalogClient)
        return;
    catalogDidAttemptLoad_ = true;
    const std::string loadID = support::makeLowercaseUUIDString();
    // The ID ties the completion to this load. A completion whose ID no longer matches
    // catalogLoadID_ may not touch the lists, the task or the loading flag.
    catalogLoadID_ = loadID;
    assign(isLoadingCatalog_, true);
    auto task = WorkspaceEditorTask::make();
    catalogTask_ = task;
    // The client's function is copied, and the stop token taken, before the work starts, so the
    // background lambda captures no pointer to the model.
    auto load = collaborators_.catalogClient->load;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([load, stop] { return load(stop); }),
        [this, task, loadID](support::Outcome<scene::BackgroundAudioCatalogSnapshot> outcome) {
            const bool current = catalogLoadID_ == loadID;
            if (current && !task->isCancelled()) {
                if (outcome.succeeded()) {
                    std::vector<WorkspaceAudioCatalogCategory> categories;
                    for (const auto& category : outcome.get().categories)
                        categories.push_back(
                            {category.id, category.title, category.nameLocalizationKey});
                    std::vector<WorkspaceAudioCatalogItem> audio;
                    for (const auto& item : outcome.get().audio)
                        audio.push_back(
                            {item.id, item.categoryID, item.title, item.durationSeconds});
                    assign(catalogCategories_, categories);
                    assign(catalogAudio_, audio);
                    // The selection is worked out afresh from the snapshot, replacing whatever was
                    // selected before. It can become unset when the catalog is empty, and
                    // loadUserLibrary then fills it in.
                    assign(selectedCategoryID_, preferredCategoryID(outcome.get()));
                    setFailure(std::nullopt);
                } else if (const auto shown = failureFor(outcome.failure(), catalogFailure())) {
                    assign(catalogCategories_, {});
                    assign(catalogAudio_, {});
                    setFailure(shown);
                }
            }
            // The ID is compared again instead of reusing `current`, because the assignments above
            // come in between. Clearing happens for a cancelled load too, so the loading flag does
            // not stay up.
            if (catalogLoadID_ == loadID) {
                catalogLoadID_.reset();
                catalogTask_.reset();
                assign(isLoadingCatalog_, false);
            }
            task->finish();
        });
}

// The flag here limits only this entry point: selecting the category or reloading calls
// loadUserLibrary directly and is not held back by it.
void WorkspaceAudioModel::loadUserLibraryIfNeeded() {
    if (userLibraryDidAttemptLoad_)
        return;
    userLibraryDidAttemptLoad_ = true;
    loadUserLibrary();
}

void WorkspaceAudioModel::reloadUserLibraryIfSelected() {
    if (selectedCategoryID_ == std::optional<std::string>(kUserLibraryCategoryID) &&
        collaborators_.userLibraryClient)
        loadUserLibrary();
}

// Starts a fresh read of the user's folder, replacing one still running. The earlier task is
// cancelled and its ID overwritten, so its completion does nothing but finish its own task, and
// the newer load alone decides the list and the loading flag.
void WorkspaceAudioModel::loadUserLibrary() {
    if (!collaborators_.userLibraryClient)
        return;
    if (userLibraryTask_)
        userLibraryTask_->cancel();
    const std::string loadID = support::makeLowercaseUUIDString();
    userLibraryLoadID_ = loadID;
    assign(isLoadingUserLibrary_, true);
    auto task = WorkspaceEditorTask::make();
    userLibraryTask_ = task;
    auto load = collaborators_.userLibraryClient->load;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([load, stop] { return load(stop); }),
        [this, task, loadID](support::Outcome<std::vector<WorkspaceAudioCatalogItem>> outcome) {
            if (userLibraryLoadID_ == loadID && !task->isCancelled()) {
                if (outcome.succeeded()) {
                    assign(userLibraryAudio_, outcome.get());
                    // Only an unset selection is filled, so a reload never moves the person to
                    // another category. With no catalog categories the user library is chosen;
                    // otherwise the first catalog category is.
                    if (!selectedCategoryID_)
                        assign(selectedCategoryID_,
                               std::optional<std::string>(catalogCategories_.empty()
                                                              ? kUserLibraryCategoryID
                                                              : catalogCategories_.front().id));
                    setFailure(std::nullopt);
                } else {
                    // Unlike the catalog load, a failed read always empties the list, whether or
                    // not failureFor gives something to show.
                    assign(userLibraryAudio_, {});
                    setFailure(failureFor(outcome.failure(), userLibraryFailure()));
                }
            }
            if (userLibraryLoadID_ == loadID) {
                userLibraryLoadID_.reset();
                userLibraryTask_.reset();
                assign(isLoadingUserLibrary_, false);
            }
            task->finish();
        });
}

void WorkspaceAudioModel::openUserLibrary() {
    if (!collaborators_.userLibraryClient)
        return;
    setFailure(std::nullopt);
    auto open = collaborators_.userLibraryClient->open;
    support::runInBackground(
        this, work_.wrap([open] {
            // `open` may be an empty function, and calling an empty std::function throws, hence
            // the test. The returned value carries no meaning; the completion looks only at
            // success or failure.
            if (open)
                open();
            return true;
        }),
        [this](support::Outcome<bool> outcome) {
            if (!outcome.succeeded())
                setFailure(failureFor(outcome.failure(), userLibraryFailure()));
        });
}

// MARK: - Installation and import

void WorkspaceAudioModel::installAudio(const std::string& audioID) {
    // The selected category decides which source the ID belongs to. With no selection the ID is
    // looked up in the catalog.
    if (selectedCategoryID_ == std::optional<std::string>(kUserLibraryCategoryID))
        installUserLibraryAudio(audioID);
    else
        installCatalogAudio(audioID);
}

// Refuses silently without a client, for an ID not in the loaded list, and for the audio already
// active. An unset active ID never equals a string, so a project without catalog audio passes the
// last test.
void WorkspaceAudioModel::installCatalogAudio(const std::string& audioID) {
    if (!collaborators_.catalogClient ||
        std::none_of(catalogAudio_.begin(), catalogAudio_.end(),
                     [&](const auto& item) { return item.id == audioID; }) ||
        activeCatalogAudioID() == audioID)
        return;
    beginInstallation(Installation::catalog, audioID, {});
}

void WorkspaceAudioModel::installUserLibraryAudio(const std::string& audioID) {
    if (!collaborators_.userLibraryClient ||
        std::none_of(userLibraryAudio_.begin(), userLibraryAudio_.end(),
                     [&](const auto& item) { return item.id == audioID; }) ||
        activeUserLibraryAudioID() == audioID)
        return;
    beginInstallation(Installation::userLibrary, audioID, {});
}

void WorkspaceAudioModel::importAudio(const fs::path& file) {
    beginInstallation(Installation::file, {}, file);
}

// Common start for all three sources. It raises the busy state, records what the person chose
// against, and schedules runInstallation; nothing is installed before it returns. A call made
// while another installation or other work is under way is dropped.
void WorkspaceAudioModel::beginInstallation(Installation kind, const std::string& audioID,
                                            const fs::path& file) {
    if (installationTask_ || isBusy())
        return;
    // The order matters: a volume change in progress is committed before the mix is read, and
    // before the wait on the save loop below, so that it is saved ahead of the installation.
    commitVolumeInteraction();
    const WorkspaceAudioMix mix = currentMix();
    preview_->stop();
    // The pending IDs mark which listed item is being installed. An imported file has no list
    // entry, so they are left alone for it.
    if (kind == Installation::catalog) {
        assign(pendingCategoryID_, selectedCategoryID_);
        assign(pendingAudioID_, std::optional<std::string>(audioID));
    } else if (kind == Installation::userLibrary) {
        assign(pendingCategoryID_, std::optional<std::string>(kUserLibraryCategoryID));
        assign(pendingAudioID_, std::optional<std::string>(audioID));
    }
    setFailure(std::nullopt);
    if (kind == Installation::file)
        assign(isImporting_, true);
    else
        assign(isInstalling_, true);
    auto task = WorkspaceEditorTask::make();
    installationTask_ = task;
    Q_EMIT changed();
    std::weak_ptr<bool> alive = alive_;
    auto seen = std::make_shared<InstallationSeen>();
    // Taken now, not when the run starts, because the wait below leaves time for another write to
    // be adopted. runInstallation compares against this value.
    seen->choice =
        audioInstallationChoice(audioInstallationTrackIn(collaborators_.currentDocument()));
    seen->shown = mix;
    // The zero timer returns to the event loop first, and whenIdle then waits for saves to end.
    // The task and busy flags are already set, so a second request during the wait is refused.
    QTimer::singleShot(0, this, [this, alive, task, kind, audioID, file, seen] {
        if (alive.expired())
            return;
        saveLoop_.whenIdle([this, task, kind, audioID, file, seen] {
            // One landing slot is created per installation and handed on to every repeated run.
            runInstallation(task, kind, audioID, file, seen,
                            std::make_shared<std::optional<WorkspaceSaveLanding>>());
        });
    });
}

void WorkspaceAudioModel::runInstallation(
    const std::shared_ptr<WorkspaceEditorTask>& task, Installation kind, const std::string& audioID,
    const fs::path& file, const std::shared_ptr<InstallationSeen>& seen,
    const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed) {
    // The task may have been cancelled during the wait or while parked. Ending here still lowers
    // the busy flags and finishes the task.
    if (task->isCancelled()) {
        restoreCanonicalAudio(cancelled());
        endInstallation(task, kind);
        return;
    }
    // The first lambda checks the document and builds the request when the installation's turn
    // comes, and returns the work to run. The other two receive the installed track or the
    // failure.
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stopToken(),
        [this, kind, audioID, file, seen, landed](std::stop_token stop) {
            // Built on a write from outside that left the track alone, inside the installation's
            // transaction, or committed again once such a write is adopted.
            const std::optional<std::optional<SceneAudioTrack>> now =
                audioInstallationTrackIn(collaborators_.currentDocument());
            // Only the asset ID counts. If the person chose while "a" was playing and the project
            // now holds "b" or no track, the installation fails here; if it still holds "a" at
            // another volume, it goes on with that volume.
            if (seen->choice != audioInstallationChoice(now))
                throw changedAlsoByFailure(outsideWriter());
            // The volume and mute the project holds now, another writer's and the person's.
            const WorkspaceAudioMix mix = seen->mixOn(now ? *now : std::nullopt);
            // Stricter than the test above: whole tracks are compared, since the mix in the
            // request was taken from `now`. An unreadable track on either side makes it false.
            WorkspaceImportKeepsSeen keepsSeen = [now](const scene::SceneDocument& loaded) {
                return now && audioInstallationTrackIn(loaded) == now;
            };
            // Read in the same turn as the track and mix, so the request names the revision those
            // values came from.
            const std::int64_t revision = collaborators_.currentRevision();
            // `commit` returns nothing, so the track travels through this shared slot: `commit`
            // fills it, and the returned work reads it after `work()`.
            auto installed = std::make_shared<SceneAudioTrack>();
            std::function<void()> commit;
            if (kind == Installation::file) {
                scene::ImportSceneAudioRequest request;
                request.projectID = collaborators_.projectID;
                request.expectedRevision = revision;
                // A new request ID is made on every run, so a repeated installation does not reuse
                // the one before.
                request.requestID = "audio_import_" + support::makeLowercaseUUIDString();
                request.author = scene::SceneOperationAuthor::human;
                request.sourceURL = file;
                request.volume = mix.volume;
                request.muted = mix.muted;
                // Captured by reference, so the use case must stay alive until the work has run.
                // The request itself is copied.
                const scene::ImportSceneAudioUseCase& importer = collaborators_.importAudio;
                commit = [&importer, request, stop, installed] {
                    *installed = importer.execute(request, stop).track;
                };
            } else {
                WorkspaceAudioCatalogInstallRequest request{
                    collaborators_.projectID, revision,
                    (kind == Installation::catalog ? "audio_catalog_" : "audio_user_library_") +
                        support::makeLowercaseUUIDString(),
                    audioID, mix};
                auto install = kind == Installation::catalog
                                   ? collaborators_.catalogClient->install
                                   : collaborators_.userLibraryClient->install;
                commit = [install, request, stop, installed] {
                    *installed = install(request, stop);
                };
            }
            std::function<void()> work =
                landingImportWork(std::move(commit), std::move(keepsSeen), landed,
                                  collaborators_.mutationQueue.writerOfRevision());
            return work_.wrap([work = std::move(work), installed] {
                work();
                return *installed;
            });
        },
        [this, task, kind, landed](SceneAudioTrack track) {
            // The write from outside the installation was built on is in the store: the editors
            // show it too.
            noteImportLanding(collaborators_.mutationQueue, *landed);
            assign(track_, std::optional<SceneAudioTrack>(std::move(track)));
            refreshActiveRecordAndPreview(collaborators_.currentDocument(), false);
            setFailure(std::nullopt);
            endInstallation(task, kind);
        },
        [this, task, kind, audioID, file, seen, landed](std::exception_ptr failure) {
            const auto fail = [this, task, kind](std::exception_ptr failure) {
                restoreCanonicalAudio(std::move(failure));
                endInstallation(task, kind);
            };
            // Committed again once the write is adopted.
            if (!overtakenInstallation_.park(
                    task, failure,
                    [this, task, kind, audioID, file, seen, landed] {
                        runInstallation(task, kind, audioID, file, seen, landed);
                    },
                    fail)) {
                fail(std::move(failure));
                return;
            }
            // The write it met is read and adopted at once.
            collaborators_.mutationQueue.requestOutsideWriteAdoption();
        });
}

// Every way out of an installation ends here, for success, failure and cancellation alike. The
// flags lowered match those beginInstallation raised for the same kind.
void WorkspaceAudioModel::endInstallation(const std::shared_ptr<WorkspaceEditorTask>& task,
                                          Installation kind) {
    if (kind == Installation::file) {
        assign(isImporting_, false);
    } else {
        assign(pendingCategoryID_, std::optional<std::string>());
        assign(pendingAudioID_, std::optional<std::string>());
        assign(isInstalling_, false);
    }
    // The stored task is dropped only if it is still this one, so ending an older task cannot
    // release a newer installation.
    if (installationTask_ == task) {
        installationTask_.reset();
        Q_EMIT changed();
    }
    task->finish();
    overtakenInstallation_.settled();
}

// Puts the document's own track back on display after a failed installation, then presents the
// error. A document without a track leaves the shown one in place.
void WorkspaceAudioModel::restoreCanonicalAudio(std::exception_ptr error) {
    try {
        const scene::SceneDocument& document = collaborators_.currentDocument();
        if (auto canonical = scene::SceneAudioProjection::track(document)) {
            assign(track_, canonical);
            refreshActiveRecordAndPreview(document, false);
        }
    } catch (...) {
        // A saved track that cannot be read leaves the shown one; the failure set below is what
        // the person is shown.
    }
    presentFailedEdit(
        this, error, installationFailure(),
        [this](std::optional<ProjectOperationFailure> shown) { setFailure(std::move(shown)); });
}

// Without a track nothing can be missing, but a track without a record counts as missing. With a
// record, the file must resolve, have exactly the recorded size, and not be marked unusable by the
// media check. For example, a recorded 1000 bytes against 600 on disk reports it missing.
bool WorkspaceAudioModel::isTrackFileMissing() const {
    if (!track_)
        return false;
    if (!activeRecord_)
        return true;
    const auto file =
        resolvedProjectAudioURL(collaborators_.projectURL, activeRecord_->relativePath);
    std::error_code error;
    // The order of the tests matters: the path is dereferenced only once it is known to be set,
    // and `error` is read after file_size has filled it.
    return !file ||
           static_cast<std::int64_t>(fs::file_size(*file, error)) != activeRecord_->byteCount ||
           error ||
           (mediaCheck_ != nullptr && mediaCheck_->isUnusable(activeRecord_->relativePath));
}

// Unset when there is no track, record or media check to ask, so an unset result alone does not
// say that the file is present.
std::optional<repository::PendingImportCopies::Reason> WorkspaceAudioModel::trackFileGivenUpReason()
    const {
    if (!track_ || !activeRecord_ || mediaCheck_ == nullptr)
        return std::nullopt;
    return mediaCheck_->givenUpReason(activeRecord_->relativePath);
}

// Accepts null to work without a check. The pointer is not owned, and later queries go through it.
// `changed` is emitted for each new verdict, and once here because the answers about the track's
// file depend on the check.
void WorkspaceAudioModel::setMediaCheck(const WorkspaceProjectMediaCheck* check) {
    mediaCheck_ = check;
    if (check != nullptr)
        connect(check, &WorkspaceProjectMediaCheck::verdictsChanged, this,
                [this] { Q_EMIT changed(); });
    Q_EMIT changed();
}

}  // namespace mirel::workspace
