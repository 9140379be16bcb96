#include "Mirel/Workspace/Audio/WorkspaceAudioModel.h"

#include <QLocale>
#include <QTimer>
#include <cmath>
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

ProjectOperationFailure localizedFailure(const char* key, const char* recoveryKey) {
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                   widgets::localized(key).toStdString(), true, true, std::nullopt,
                                   widgets::localized(recoveryKey).toStdString());
}

double playerVolume(const SceneAudioTrack& track) {
    if (track.muted)
        return 0;
    return std::clamp(track.volume, 0.0, 1.0);
}

std::exception_ptr cancelled() {
    return std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
}

}  // namespace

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
                         if (track_ && !saveLoop_.isRunning())
                             enqueue(currentMix());
                     }},
                {.makeWork = [this](const WorkspaceAudioMix& mix,
                                    std::stop_token stop) { return saveWork(mix, stop); },
                 .succeeded = [this](const WorkspaceAudioMix& mix,
                                     const SceneAudioTrack& stored) { saveSucceeded(mix, stored); },
                 .failed = [this](const WorkspaceAudioMix& mix,
                                  std::exception_ptr error) { saveFailed(mix, error); },
                 .queueChanged = {}}) {
    connect(preview_.get(), &WorkspaceAudioPreviewController::changed, this,
            &WorkspaceAudioModel::changed);
    refreshActiveRecordAndPreview(document, false);
}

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
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.update", "workspace.audio.error.retry");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::removalFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.remove", "workspace.audio.error.retry");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::installationFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.install", "workspace.audio.error.retry");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::catalogFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.catalog", "workspace.audio.error.reopen");
    return failure;
}

ProjectOperationFailure WorkspaceAudioModel::userLibraryFailure() {
    static const ProjectOperationFailure failure =
        localizedFailure("workspace.audio.error.userLibrary", "workspace.audio.error.retry");
    return failure;
}

std::optional<ProjectOperationFailure> WorkspaceAudioModel::failureFor(
    std::exception_ptr error, const ProjectOperationFailure& fallback) {
    return presentedEditFailure(error, fallback);
}

void WorkspaceAudioModel::setFailure(std::optional<ProjectOperationFailure> failure) {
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
    return track_.has_value() && preview_->sourceURL().has_value();
}

std::vector<WorkspaceAudioCatalogCategory> WorkspaceAudioModel::audioCategories() const {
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
    return widgets::localized("workspace.audio.unknownTrack");
}

QString WorkspaceAudioModel::playbackButtonTitle() const {
    return widgets::localized(
        preview_->isPlaying() ? "workspace.audio.stopFormat" : "workspace.audio.playFormat",
        {{"name", displayName()}});
}

QString WorkspaceAudioModel::formattedVolume() const {
    const double volume = track_ ? track_->volume : 1.0;
    return QLocale().toString(volume * 100, 'f', 0) + QLocale().percent();
}

WorkspaceAudioMix WorkspaceAudioModel::currentMix() const {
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
    assign(track_, track);
    applyPlayerVolume();
}

void WorkspaceAudioModel::beginVolumeInteraction() {
    if (isBusy() || !track_)
        return;
    if (!interactionBaseline_)
        interactionBaseline_ = WorkspaceAudioMix{track_->volume, track_->muted};
}

void WorkspaceAudioModel::previewVolume(double volume) {
    if (isBusy() || !track_)
        return;
    beginVolumeInteraction();
    if (volume <= 0)
        volume = 0;
    else if (volume > 1)
        volume = 1;
    SceneAudioTrack changed = *track_;
    changed.volume = volume;
    try {
        changed = scene::SceneAudioValidator::validated(changed);
    } catch (...) {
        return;
    }
    showTrack(changed);
    setFailure(std::nullopt);
}

void WorkspaceAudioModel::commitVolumeInteraction() {
    if (!interactionBaseline_)
        return;
    const WorkspaceAudioMix baseline = *interactionBaseline_;
    interactionBaseline_.reset();
    if (track_ && (track_->volume != baseline.volume || track_->muted != baseline.muted))
        enqueue({track_->volume, track_->muted});
}

void WorkspaceAudioModel::setMuted(bool muted) {
    if (isBusy() || !track_)
        return;
    const SceneAudioTrack taken = *track_;
    commitVolumeInteraction();
    SceneAudioTrack changed = taken;
    changed.muted = muted;
    if (track_ == changed)
        return;
    showTrack(changed);
    enqueue({taken.volume, muted});
}

void WorkspaceAudioModel::resetVolume() {
    if (isBusy() || !track_)
        return;
    commitVolumeInteraction();
    SceneAudioTrack changed = *track_;
    changed.volume = 1;
    if (track_ == changed)
        return;
    showTrack(changed);
    enqueue({1, changed.muted});
}

void WorkspaceAudioModel::enqueue(const WorkspaceAudioMix& mix) {
    if (!track_ || isBusy())
        return;
    saveLoop_.enqueue(mix, true);
    setFailure(std::nullopt);
    assign(isSaving_, true);
    saveLoop_.startIfNeeded();
}

std::function<SceneAudioTrack()> WorkspaceAudioModel::saveWork(const WorkspaceAudioMix& mix,
                                                               std::stop_token stop) const {
    scene::UpdateSceneAudioRequest request;
    request.projectID = collaborators_.projectID;
    request.expectedRevision = collaborators_.currentRevision();
    request.requestID = "audio_mix_" + support::makeLowercaseUUIDString();
    request.author = scene::SceneOperationAuthor::human;
    request.volume = mix.volume;
    request.muted = mix.muted;
    const scene::UpdateSceneAudioUseCase& update = collaborators_.updateAudio;
    return [&update, request, stop] { return update.execute(request, stop).track; };
}

void WorkspaceAudioModel::saveSucceeded(const WorkspaceAudioMix& mix,
                                        const SceneAudioTrack& stored) {
    if (track_ && track_->volume == mix.volume && track_->muted == mix.muted)
        showTrack(stored);
    setFailure(std::nullopt);
}

void WorkspaceAudioModel::saveFailed(const WorkspaceAudioMix& mix, std::exception_ptr error) {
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
    commitVolumeInteraction();
    preview_->stop();
    setFailure(std::nullopt);
    assign(isRemoving_, true);
    assign(isSaving_, true);
    auto task = WorkspaceEditorTask::make();
    removalTask_ = task;
    Q_EMIT changed();
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive, task] {
        if (alive.expired())
            return;
        saveLoop_.whenIdle([this, task] { runRemoval(task); });
    });
}

void WorkspaceAudioModel::runRemoval(const std::shared_ptr<WorkspaceEditorTask>& task) {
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
            restoreCanonicalMix();
            setFailure(failureFor(failure, removalFailure()));
            endRemoval(task);
        });
}

void WorkspaceAudioModel::endRemoval(const std::shared_ptr<WorkspaceEditorTask>& task) {
    assign(isRemoving_, false);
    if (removalTask_ == task) {
        removalTask_.reset();
        Q_EMIT changed();
    }
    assign(isSaving_, saveLoop_.isRunning());
    task->finish();
}

// MARK: - Categories and sources

void WorkspaceAudioModel::selectCategory(const std::string& id) {
    const auto categories = audioCategories();
    if (std::none_of(categories.begin(), categories.end(),
                     [&id](const auto& category) { return category.id == id; }))
        return;
    assign(selectedCategoryID_, std::optional<std::string>(id));
    if (id == kUserLibraryCategoryID && collaborators_.userLibraryClient)
        loadUserLibrary();
}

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

void WorkspaceAudioModel::loadCatalogIfNeeded() {
    if (catalogDidAttemptLoad_ || !collaborators_.catalogClient)
        return;
    catalogDidAttemptLoad_ = true;
    const std::string loadID = support::makeLowercaseUUIDString();
    catalogLoadID_ = loadID;
    assign(isLoadingCatalog_, true);
    auto task = WorkspaceEditorTask::make();
    catalogTask_ = task;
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
                    assign(selectedCategoryID_, preferredCategoryID(outcome.get()));
                    setFailure(std::nullopt);
                } else if (const auto shown = failureFor(outcome.failure(), catalogFailure())) {
                    assign(catalogCategories_, {});
                    assign(catalogAudio_, {});
                    setFailure(shown);
                }
            }
            if (catalogLoadID_ == loadID) {
                catalogLoadID_.reset();
                catalogTask_.reset();
                assign(isLoadingCatalog_, false);
            }
            task->finish();
        });
}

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
                    if (!selectedCategoryID_)
                        assign(selectedCategoryID_,
                               std::optional<std::string>(catalogCategories_.empty()
                                                              ? kUserLibraryCategoryID
                                                              : catalogCategories_.front().id));
                    setFailure(std::nullopt);
                } else {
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
    if (selectedCategoryID_ == std::optional<std::string>(kUserLibraryCategoryID))
        installUserLibraryAudio(audioID);
    else
        installCatalogAudio(audioID);
}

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

void WorkspaceAudioModel::beginInstallation(Installation kind, const std::string& audioID,
                                            const fs::path& file) {
    if (installationTask_ || isBusy())
        return;
    commitVolumeInteraction();
    const WorkspaceAudioMix mix = currentMix();
    preview_->stop();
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
    QTimer::singleShot(0, this, [this, alive, task, kind, audioID, file, mix] {
        if (alive.expired())
            return;
        saveLoop_.whenIdle([this, task, kind, audioID, file, mix] {
            runInstallation(task, kind, audioID, file, mix);
        });
    });
}

void WorkspaceAudioModel::runInstallation(const std::shared_ptr<WorkspaceEditorTask>& task,
                                          Installation kind, const std::string& audioID,
                                          const fs::path& file, WorkspaceAudioMix mix) {
    if (task->isCancelled()) {
        restoreCanonicalAudio(cancelled());
        endInstallation(task, kind);
        return;
    }
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stopToken(),
        [this, kind, audioID, file, mix](std::stop_token stop) {
            const std::int64_t revision = collaborators_.currentRevision();
            std::function<SceneAudioTrack()> commit;
            if (kind == Installation::file) {
                scene::ImportSceneAudioRequest request;
                request.projectID = collaborators_.projectID;
                request.expectedRevision = revision;
                request.requestID = "audio_import_" + support::makeLowercaseUUIDString();
                request.author = scene::SceneOperationAuthor::human;
                request.sourceURL = file;
                request.volume = mix.volume;
                request.muted = mix.muted;
                const scene::ImportSceneAudioUseCase& importer = collaborators_.importAudio;
                commit = [&importer, request, stop] {
                    return importer.execute(request, stop).track;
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
                commit = [install, request, stop] { return install(request, stop); };
            }
            return work_.wrap(std::move(commit));
        },
        [this, task, kind](SceneAudioTrack track) {
            assign(track_, std::optional<SceneAudioTrack>(std::move(track)));
            refreshActiveRecordAndPreview(collaborators_.currentDocument(), false);
            setFailure(std::nullopt);
            endInstallation(task, kind);
        },
        [this, task, kind](std::exception_ptr failure) {
            restoreCanonicalAudio(std::move(failure));
            endInstallation(task, kind);
        });
}

void WorkspaceAudioModel::endInstallation(const std::shared_ptr<WorkspaceEditorTask>& task,
                                          Installation kind) {
    if (kind == Installation::file) {
        assign(isImporting_, false);
    } else {
        assign(pendingCategoryID_, std::optional<std::string>());
        assign(pendingAudioID_, std::optional<std::string>());
        assign(isInstalling_, false);
    }
    if (installationTask_ == task) {
        installationTask_.reset();
        Q_EMIT changed();
    }
    task->finish();
}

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
    setFailure(failureFor(error, installationFailure()));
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
    preview_->uninstall();
    std::optional<scene::SceneAudioAssetRecord> record;
    if (track_)
        record = scene::SceneAudioAssetProjection::record(track_->assetID, document);
    if (record) {
        try {
            record = scene::SceneAudioAssetValidator::validated(*record);
        } catch (...) {
            record.reset();
        }
    }
    assign(activeRecord_, record);
    if (!record)
        return;
    const auto file = resolvedProjectAudioURL(collaborators_.projectURL, record->relativePath);
    if (!file)
        return;
    if (!preview_->install(*file, collaborators_.projectURL, record->durationSeconds))
        return;
    applyPlayerVolume();
    if (autoplay)
        preview_->play();
}

std::optional<fs::path> WorkspaceAudioModel::resolvedProjectAudioURL(
    const fs::path& projectURL, const std::string& relativePath) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(projectURL, error);
    if (error || relativePath.empty())
        return std::nullopt;
    const fs::path relative(relativePath);
    if (relative.is_absolute())
        return std::nullopt;
    const fs::path candidate = fs::weakly_canonical(projectURL / relative, error);
    if (error)
        return std::nullopt;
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

void WorkspaceAudioModel::reloadFromCanonicalDocument(const scene::SceneDocument& document) {
    saveLoop_.clearWaiting();
    saveLoop_.cancel();
    interactionBaseline_.reset();
    if (installationTask_)
        installationTask_->cancel();
    auto read = scene::SceneAudioProjection::track(document);
    assign(track_, read);
    refreshActiveRecordAndPreview(document, false);
    assign(isSaving_, false);
    assign(isRemoving_, false);
    setFailure(std::nullopt);
}

void WorkspaceAudioModel::validateCanonical(const scene::SceneDocument& document) const {
    (void)scene::SceneAudioProjection::track(document);
}

void WorkspaceAudioModel::reloadFromCanonical() {
    reloadFromCanonicalDocument(collaborators_.currentDocument());
}

void WorkspaceAudioModel::cancelLiveInteraction() {
    interactionBaseline_.reset();
}

void WorkspaceAudioModel::flushPendingChanges(std::function<void()> done) {
    commitVolumeInteraction();
    runFlush(std::move(done));
}

void WorkspaceAudioModel::runFlush(std::function<void()> done) {
    std::weak_ptr<bool> alive = alive_;
    auto again = [this, alive, done]() mutable {
        if (alive.expired())
            return;
        QTimer::singleShot(0, this, [this, alive, done = std::move(done)]() mutable {
            if (!alive.expired())
                runFlush(std::move(done));
        });
    };
    // A save loop is queued on the next turn of the main thread and may not have begun yet.
    for (const auto& task : {installationTask_, saveLoop_.task(), removalTask_}) {
        if (task) {
            task->whenFinished(std::move(again));
            return;
        }
    }
    done();
}

void WorkspaceAudioModel::close(std::function<void()> done) {
    for (const auto& task : {catalogTask_, userLibraryTask_, installationTask_, removalTask_})
        if (task)
            task->cancel();
    saveLoop_.cancel();
    preview_->uninstall();
    done();
}

}  // namespace mirel::workspace
