#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Scene/Audio/BackgroundAudioCatalogSnapshot.h"
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::scene {
class ImportSceneAudioUseCase;
class UpdateSceneAudioUseCase;
class RemoveSceneAudioUseCase;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceProjectMediaCheck;

class WorkspaceAudioPreviewController;
class WorkspaceMutationIntentQueue;

// The volume and mute flag of the background track; what a save commits and what a new track
// inherits.
struct WorkspaceAudioMix {
    double volume = 1;
    bool muted = false;
    friend bool operator==(const WorkspaceAudioMix&, const WorkspaceAudioMix&) = default;
    // "volume" and "muted", for merging an edit of the mix with another writer's.
    scene::JSONValue toJSON() const;
    static WorkspaceAudioMix fromJSON(const scene::JSONValue& value);
};

// One selectable piece of music, of the bundled catalog or of the user's audio folder.
struct WorkspaceAudioCatalogItem {
    std::string id;
    std::string categoryID;
    std::string title;
    double durationSeconds = 0;
    friend bool operator==(const WorkspaceAudioCatalogItem&,
                           const WorkspaceAudioCatalogItem&) = default;
};

struct WorkspaceAudioCatalogCategory {
    std::string id;
    std::string displayName;
    // The string-table key of the name in the interface language; empty: `displayName` is shown.
    std::string nameLocalizationKey;
    friend bool operator==(const WorkspaceAudioCatalogCategory&,
                           const WorkspaceAudioCatalogCategory&) = default;
};

// Installs one piece of music as the project's background audio, with the mix it inherits.
struct WorkspaceAudioCatalogInstallRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    std::string audioID;
    WorkspaceAudioMix mix;
};

// The bundled music catalog. Both operations run away from the main thread and may throw.
struct WorkspaceAudioCatalogClient {
    std::function<scene::BackgroundAudioCatalogSnapshot(std::stop_token)> load;
    std::function<scene::SceneAudioTrack(const WorkspaceAudioCatalogInstallRequest&,
                                         std::stop_token)>
        install;
};

// The user's own audio folder. `load` and `install` run away from the main thread; `open` shows
// the folder in the file manager. All may throw.
struct WorkspaceAudioUserLibraryClient {
    std::function<std::vector<WorkspaceAudioCatalogItem>(std::stop_token)> load;
    std::function<scene::SceneAudioTrack(const WorkspaceAudioCatalogInstallRequest&,
                                         std::stop_token)>
        install;
    std::function<void()> open;
};

// The background-audio editor of one open workspace: the project's one track and its asset
// record, volume and mute editing (a drag previews at once and saves once at its end; saves
// coalesce so only the newest queued mix is sent next), removal, installing catalog or
// user-folder music and importing a file, each commit in the workspace's mutation turn. The
// preview players follow the shown track's mix. An installation or import lands on another
// writer's newer write that left the track as the person saw it; over any other it waits for the
// write's adoption, and is told as changed also by that writer where the write chose other music
// or removed or added the track.
//
// Main thread only. `changed` reports any observed value that changed; `failureChanged` reports
// `failure` alone.
class WorkspaceAudioModel final : public QObject, public WorkspaceEditor {
    Q_OBJECT
public:
    static constexpr const char* kUserLibraryCategoryID = "user-library";

    struct Collaborators {
        std::string projectID;
        std::filesystem::path projectURL;
        const scene::ImportSceneAudioUseCase& importAudio;
        const scene::UpdateSceneAudioUseCase& updateAudio;
        const scene::RemoveSceneAudioUseCase& removeAudio;
        std::optional<WorkspaceAudioCatalogClient> catalogClient;
        std::optional<WorkspaceAudioUserLibraryClient> userLibraryClient;
        WorkspaceMutationIntentQueue& mutationQueue;
        std::function<const scene::SceneDocument&()> currentDocument;
        std::function<std::int64_t()> currentRevision;
        // Makes the preview players; empty: players on the default sound device.
        std::function<std::unique_ptr<WorkspaceAudioPreviewController>()> makePreview;
    };

    // Reads the track of `document` (throws when it cannot be read) and installs the preview.
    WorkspaceAudioModel(Collaborators collaborators, const scene::SceneDocument& document,
                        QObject* parent = nullptr);
    ~WorkspaceAudioModel() override;

    // MARK: Observed state
    const std::optional<scene::SceneAudioTrack>& track() const { return track_; }
    const std::optional<scene::SceneAudioAssetRecord>& activeRecord() const {
        return activeRecord_;
    }
    const std::vector<WorkspaceAudioCatalogCategory>& catalogCategories() const {
        return catalogCategories_;
    }
    const std::vector<WorkspaceAudioCatalogItem>& catalogAudio() const { return catalogAudio_; }
    const std::vector<WorkspaceAudioCatalogItem>& userLibraryAudio() const {
        return userLibraryAudio_;
    }
    const std::optional<std::string>& selectedCategoryID() const { return selectedCategoryID_; }
    const std::optional<std::string>& pendingAudioID() const { return pendingAudioID_; }
    bool isLoadingCatalog() const { return isLoadingCatalog_; }
    bool isLoadingUserLibrary() const { return isLoadingUserLibrary_; }
    bool isImporting() const { return isImporting_; }
    bool isInstalling() const { return isInstalling_; }
    bool isRemoving() const { return isRemoving_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void clearFailure();
    const std::shared_ptr<WorkspaceEditorTask>& saveTask() const { return saveLoop_.task(); }
    const std::shared_ptr<WorkspaceEditorTask>& removalTask() const { return removalTask_; }
    const std::shared_ptr<WorkspaceEditorTask>& installationTask() const {
        return installationTask_;
    }
    // The installation waits for a write from outside to be adopted before it commits again.
    bool isImportWaitingForOutsideWrite() const { return overtakenInstallation_.isParked(); }
    bool hasInteractionBaseline() const { return interactionBaseline_.has_value(); }
    WorkspaceAudioPreviewController& preview() const { return *preview_; }
    const std::string& projectID() const { return collaborators_.projectID; }
    const std::filesystem::path& projectURL() const { return collaborators_.projectURL; }

    // MARK: Derived values
    bool canPreview() const;
    // Whether the track's audio file is missing from the package (gone, no regular file, not of
    // its recorded size, or found missing or changed by the media check): the section then says
    // so and offers to choose a file again.
    bool isTrackFileMissing() const;
    // Why the project's import gave up copying the track's file in, when it is missing for that
    // reason.
    std::optional<repository::PendingImportCopies::Reason> trackFileGivenUpReason() const;
    // Where the media copies' bytes are judged (off the window thread): a copy it finds missing or
    // changed shows as missing. Without one, a copy is judged by its size alone. Must outlive
    // this model.
    void setMediaCheck(const WorkspaceProjectMediaCheck* check);

    std::vector<WorkspaceAudioCatalogCategory> audioCategories() const;
    std::vector<WorkspaceAudioCatalogItem> visibleCatalogAudio() const;
    std::optional<std::string> activeCatalogAudioID() const;
    std::optional<std::string> activeUserLibraryAudioID() const;
    std::optional<std::string> activeVisibleAudioID() const;
    QString displayName() const;
    QString playbackButtonTitle() const;
    QString formattedVolume() const;
    WorkspaceAudioMix currentMix() const;

    // MARK: Mix editing
    void beginVolumeInteraction();
    void previewVolume(double volume);
    void commitVolumeInteraction();
    void resetVolume();
    void setMuted(bool muted);
    void removeAudio();
    void selectCategory(const std::string& id);

    // MARK: Sources
    void loadCatalogIfNeeded();
    void loadUserLibraryIfNeeded();
    void reloadUserLibraryIfSelected();
    void openUserLibrary();
    void installAudio(const std::string& audioID);
    void installCatalogAudio(const std::string& audioID);
    void installUserLibraryAudio(const std::string& audioID);
    void importAudio(const std::filesystem::path& file);
    void togglePreview();

    void refreshActiveRecordAndPreview(const scene::SceneDocument& document, bool autoplay);
    // Drops pending edits and shows the document's audio; throws when its track cannot be read.
    // `afterOutsideWrite`: a failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);
    // The file a package-relative path names, only when it is a regular file inside the package
    // (no symbolic link, no path that leaves it).
    static std::optional<std::filesystem::path> resolvedProjectAudioURL(
        const std::filesystem::path& projectURL, const std::string& relativePath);

    // What a caught error shows: nothing for a cancellation, an edit the project moved past as
    // the writer of the adopted write, a project failure unchanged, the fallback for anything else.
    std::optional<scene::ProjectOperationFailure> failureFor(
        std::exception_ptr error, const scene::ProjectOperationFailure& fallback) const;
    static scene::ProjectOperationFailure updateFailure();
    static scene::ProjectOperationFailure removalFailure();
    static scene::ProjectOperationFailure installationFailure();
    static scene::ProjectOperationFailure catalogFailure();
    static scene::ProjectOperationFailure userLibraryFailure();

    // WorkspaceEditor.
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::audio; }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    bool hasUnsavedEdits() const override;
    // The save loop's edits, an installation and a removal; a live volume drag stays open across
    // an adoption.
    bool hasQueuedSaves() const override;
    // A volume drag is open (also while an earlier save runs).
    bool hasLiveInteraction() const override { return interactionBaseline_.has_value(); }
    void adoptOutsideWrite() override;
    void flushPendingChanges(std::function<void()> done) override;
    // Waits for what hasQueuedSaves counts, leaving a live volume drag open.
    void flushQueuedSaves(std::function<void()> done) override;
    void cancelLiveInteraction() override;
    void close(std::function<void()> done) override;
    bool blocksProjectRemoval() const override { return isImporting_ || isInstalling_; }
    bool isSaving() const override { return isSaving_; }
    bool isBusy() const override { return isImporting_ || isInstalling_ || isRemoving_; }

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    enum class Installation { catalog, userLibrary, file };

    template <typename Value>
    void assign(Value& field, const Value& value) {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    void applyPlayerVolume();
    void showTrack(std::optional<scene::SceneAudioTrack> track);

    using MixEdit = WorkspaceSectionEdit<WorkspaceAudioMix>;
    // Queues the person's change of the mix from `base` (what they edited) to `mix`.
    void enqueue(const WorkspaceAudioMix& base, const WorkspaceAudioMix& mix);
    // Read in the turn: the save a worker runs with the landed mix; it returns the stored track.
    using SaveCommit = std::function<scene::SceneAudioTrack(
        const MixEdit& landed, const std::optional<WorkspaceAudioMix>& current)>;
    SaveCommit saveWork(std::stop_token stop);
    void saveSucceeded(const MixEdit& mix, const scene::SceneAudioTrack& stored,
                       const std::vector<std::string>& conflicts);
    void saveFailed(const MixEdit& mix, std::exception_ptr error);
    void restoreCanonicalMix();

    void runRemoval(const std::shared_ptr<WorkspaceEditorTask>& task);
    void endRemoval(const std::shared_ptr<WorkspaceEditorTask>& task);

    void loadUserLibrary();
    std::optional<std::string> preferredCategoryID(
        const scene::BackgroundAudioCatalogSnapshot& snapshot) const;
    // What an installation writes as the person saw it, kept across its runs.
    struct InstallationSeen;
    void beginInstallation(Installation kind, const std::string& audioID,
                           const std::filesystem::path& file);
    void runInstallation(const std::shared_ptr<WorkspaceEditorTask>& task, Installation kind,
                         const std::string& audioID, const std::filesystem::path& file,
                         const std::shared_ptr<InstallationSeen>& seen,
                         const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed);
    void endInstallation(const std::shared_ptr<WorkspaceEditorTask>& task, Installation kind);
    void restoreCanonicalAudio(std::exception_ptr error);
    void runFlush(std::function<void()> done);

    Collaborators collaborators_;
    const WorkspaceProjectMediaCheck* mediaCheck_ = nullptr;
    std::unique_ptr<WorkspaceAudioPreviewController> preview_;

    std::optional<scene::SceneAudioTrack> track_;
    std::optional<scene::SceneAudioAssetRecord> activeRecord_;
    std::vector<WorkspaceAudioCatalogCategory> catalogCategories_;
    std::vector<WorkspaceAudioCatalogItem> catalogAudio_;
    std::vector<WorkspaceAudioCatalogItem> userLibraryAudio_;
    std::optional<std::string> selectedCategoryID_;
    std::optional<std::string> pendingCategoryID_;
    std::optional<std::string> pendingAudioID_;
    std::optional<WorkspaceAudioMix> interactionBaseline_;
    // What the volume drag shows once an outside write was adopted during it and it ends with
    // nothing to save: the adopted mix, not the one it began on.
    std::optional<WorkspaceAudioMix> interactionRestore_;
    bool isLoadingCatalog_ = false;
    bool isLoadingUserLibrary_ = false;
    bool isImporting_ = false;
    bool isInstalling_ = false;
    bool isRemoving_ = false;
    bool isSaving_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;

    std::shared_ptr<WorkspaceEditorTask> removalTask_;
    std::shared_ptr<WorkspaceEditorTask> installationTask_;
    // The installation a write from outside overtook, committed again once adopted.
    WorkspaceOvertakenImport overtakenInstallation_{*this};
    std::shared_ptr<WorkspaceEditorTask> catalogTask_;
    std::shared_ptr<WorkspaceEditorTask> userLibraryTask_;
    std::optional<std::string> catalogLoadID_;
    std::optional<std::string> userLibraryLoadID_;
    bool catalogDidAttemptLoad_ = false;
    bool userLibraryDidAttemptLoad_ = false;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Saves the newest queued mix.
    WorkspaceEditorSaveLoop<MixEdit, scene::SceneAudioTrack> saveLoop_;
    // Last: waits for the work that still uses the use cases.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
