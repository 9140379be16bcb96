#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperCatalogSnapshot.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceImportLanding.h"
#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::scene {
class UpdateSceneBackgroundUseCase;
class ImportSceneBackgroundMediaUseCase;
class ImportWallpaperUseCase;
class ListWallpapersUseCase;
class WallpaperFavoritesUseCases;
class PickRandomWallpaperUseCase;
class ResolveWallpaperPreviewsUseCase;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceProjectMediaCheck;

class WorkspaceGradientPresetCatalog;
class WorkspaceMutationIntentQueue;

// The background editor of one open workspace. `settings` is what the inspector shows: ahead of
// the document while a live preview or a save is pending. Controls preview every intermediate
// value at once (validated, never saved) and end each interaction with one queued save; a mode
// change is queued at once. One save loop saves the newest queued settings, one request at a
// time in the workspace's mutation turn; a failed save puts the stored settings back only when
// nothing newer is queued and the user has not edited since. The model also imports image and
// video files (shown on the canvas through its transient state while the import runs), browses
// and imports the bundled desktop wallpapers and keeps the wallpaper favourites.
//
// Main thread only. `changed` reports any observed value that changed (never an equal
// assignment); `failureChanged` reports `failure` alone.
class WorkspaceBackgroundModel final : public QObject, public WorkspaceEditor {
    Q_OBJECT
public:
    struct Collaborators {
        std::string projectID;
        std::filesystem::path projectURL;
        const scene::UpdateSceneBackgroundUseCase& updateBackground;
        const scene::ImportSceneBackgroundMediaUseCase& importBackgroundMedia;
        const scene::ImportWallpaperUseCase& importWallpaper;
        const scene::ListWallpapersUseCase& listWallpapers;
        // The favourites listing and the favourite toggle.
        const scene::WallpaperFavoritesUseCases& wallpaperFavorites;
        const scene::PickRandomWallpaperUseCase& pickRandomWallpaper;
        const WorkspaceGradientPresetCatalog& gradientPresetCatalog;
        const scene::ResolveWallpaperPreviewsUseCase& resolveWallpaperPreviews;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The background of the canonical document; may throw.
        std::function<scene::SceneBackgroundSettings()> currentBackground;
        std::function<const scene::SceneDocument&()> currentDocument;
        std::function<std::int64_t()> currentRevision;
    };

    // Reads `settings` and the selected wallpaper from `document` (throws when either cannot be
    // read), resolves the committed media file and starts the silent wallpaper catalog load.
    WorkspaceBackgroundModel(Collaborators collaborators, const scene::SceneDocument& document,
                             QObject* parent = nullptr);
    ~WorkspaceBackgroundModel() override;

    // MARK: Observed state
    const scene::SceneBackgroundSettings& settings() const { return settings_; }
    const std::optional<std::filesystem::path>& activeMediaURL() const { return activeMediaURL_; }
    // Why the project's import gave up copying the selected media's file in, when it is missing
    // for that reason.
    const std::optional<repository::PendingImportCopies::Reason>& activeMediaGivenUpReason() const {
        return activeMediaGivenUpReason_;
    }
    const std::optional<scene::SceneBackgroundMediaSettings>& transientMediaSettings() const {
        return transientMediaSettings_;
    }
    const std::optional<std::filesystem::path>& transientMediaURL() const {
        return transientMediaURL_;
    }
    const std::vector<scene::WallpaperCategorySummary>& wallpaperCategories() const {
        return wallpaperCategories_;
    }
    const std::vector<scene::WallpaperSummary>& wallpapers() const { return wallpapers_; }
    const std::map<std::string, std::filesystem::path>& wallpaperPreviewURLs() const {
        return wallpaperPreviewURLs_;
    }
    const std::set<std::string>& favoriteWallpaperIDs() const { return favoriteWallpaperIDs_; }
    const std::optional<std::string>& selectedWallpaperCategoryID() const {
        return selectedWallpaperCategoryID_;
    }
    bool isShowingWallpaperFavorites() const { return isShowingWallpaperFavorites_; }
    const std::optional<std::string>& selectedWallpaperID() const { return selectedWallpaperID_; }
    bool isLoadingWallpapers() const { return isLoadingWallpapers_; }
    bool isUpdatingWallpaperFavorite() const { return isUpdatingWallpaperFavorite_; }
    bool isSavingBackground() const { return isSaving_; }
    bool isImporting() const { return isImporting_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void clearFailure();
    // Tells the person the media dialog closed because an outside write rebuilt its controls.
    void tellDialogClosedWithItsControls();
    bool hasInteractionBaseline() const { return interactionBaseline_.has_value(); }
    const std::shared_ptr<WorkspaceEditorTask>& saveTask() const { return saveLoop_.task(); }
    const std::shared_ptr<WorkspaceEditorTask>& mediaImportTask() const { return mediaImportTask_; }
    // The import waits for a write from outside to be adopted before it commits again.
    bool isImportWaitingForOutsideWrite() const { return overtakenImport_.isParked(); }
    const WorkspaceGradientPresetCatalog& gradientPresetCatalog() const {
        return collaborators_.gradientPresetCatalog;
    }
    const std::string& projectID() const { return collaborators_.projectID; }
    // The shipped wallpaper image folder, the only place wallpaper thumbnails are read from.
    const std::filesystem::path& wallpaperImageRoot() const { return wallpaperImageRoot_; }
    void setWallpaperImageRoot(std::filesystem::path root) {
        wallpaperImageRoot_ = std::move(root);
    }

    // What the canvas draws: `settings` with the media being imported in its slot and mode.
    scene::SceneBackgroundSettings renderSettings() const;
    // The media file the canvas draws: the file being imported, else the committed one.
    std::optional<std::filesystem::path> renderMediaURL() const;

    // MARK: Live preview and saving
    void beginInteraction();
    void previewSettings(const scene::SceneBackgroundSettings& settings);
    void commitInteraction();
    void cancelInteraction();
    void setMode(scene::SceneBackgroundMode mode);
    // Queues a save of `settings` as an edit of the settings last queued (the settings shown
    // when nothing waits).
    void enqueue(const scene::SceneBackgroundSettings& settings);
    void previewMediaPresentation(const scene::SceneBackgroundMediaPresentation& presentation);
    void previewColor(const scene::SceneBackgroundColor& color);
    void previewLinear(const scene::SceneLinearBackgroundSettings& linear);

    // Adopts a canonical document after undo, redo or an outside change; throws when its
    // background or wallpaper identity cannot be read (the steps before stay done).
    // `afterOutsideWrite`: a failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);
    // The wallpaper whose image is the stored desktop image, if any; throws for an invalid record.
    static std::optional<std::string> restoredWallpaperID(
        const scene::SceneDocument& document, const scene::SceneBackgroundSettings& background);

    // MARK: Media
    // Where the media copies' bytes are judged (off the window thread): a copy it finds missing or
    // changed shows as missing. Without one, a copy is judged by its size alone. Must outlive
    // this model.
    void setMediaCheck(const WorkspaceProjectMediaCheck* check);
    void refreshActiveMediaURL();
    // Starts importing a local image or video unless an import runs (then the call is dropped).
    // With `removesSourceWhenFinished` the file is deleted when the import has ended.
    void importMedia(const std::filesystem::path& url, scene::SceneBackgroundMediaKind kind,
                     scene::SceneBackgroundMediaOrigin origin, bool removesSourceWhenFinished);
    // The import status rows' cancel: the canvas returns to the committed background at once and
    // the running import ends on its cancellation path.
    void cancelImport();

    // MARK: Desktop wallpapers
    std::vector<scene::WallpaperSummary> visibleWallpapers() const;
    std::optional<scene::WallpaperCategorySummary> selectedWallpaperCategory() const;
    void reloadWallpapers(bool surfacesFailure);
    void loadWallpapersIfNeeded();
    void selectWallpaperCategory(const std::string& id);
    void showWallpaperFavorites();
    void toggleWallpaperFavorite(const std::string& id);
    void selectWallpaper(const std::string& id);
    void selectRandomWallpaper();

    // WorkspaceEditor.
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::background; }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    bool hasUnsavedEdits() const override;
    // The save loop's edits and an import; a live interaction stays open across an adoption.
    bool hasQueuedSaves() const override;
    // A control drag is open (also while an earlier save runs).
    bool hasLiveInteraction() const override { return interactionBaseline_.has_value(); }
    void adoptOutsideWrite() override;
    void flushPendingChanges(std::function<void()> done) override;
    // Waits for the save loop and an import, leaving a live interaction open.
    void flushQueuedSaves(std::function<void()> done) override;
    bool blocksProjectRemoval() const override { return isImporting_; }
    bool isSaving() const override { return isSaving_; }
    bool isBusy() const override { return isImporting_; }

    // The localized internal failures of a save and of an import.
    static scene::ProjectOperationFailure saveFailure();
    static scene::ProjectOperationFailure mediaImportFailure();
    // An import refused because `writer` changed the background's media or mode while it ran.
    static scene::ProjectOperationFailure importChangedAlsoFailure(WorkspaceOutsideWriter writer);

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    // Stores `value` and notifies, unless it equals what is stored.
    template <typename Value>
    void assign(Value& field, const Value& value) {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);

    // Save loop.
    // The save of `pending` a worker runs; it returns the stored settings.
    using Edit = WorkspaceSectionEdit<scene::SceneBackgroundSettings>;
    // Queues the person's change from `base` (what they edited) to `settings`.
    void enqueueEdit(const scene::SceneBackgroundSettings& base,
                     const scene::SceneBackgroundSettings& settings);
    using SaveCommit = std::function<scene::SceneBackgroundSettings(
        const Edit& landed, const std::optional<scene::SceneBackgroundSettings>& current)>;
    // Read in the turn: the request of a save, which its commit completes with the landed edit.
    SaveCommit saveWork(std::stop_token stop);
    void saveSucceeded(const Edit& pending, const scene::SceneBackgroundSettings& stored,
                       const std::vector<std::string>& conflicts);
    void saveFailed(const Edit& pending, std::exception_ptr failure);
    void restoreCanonicalSettings(const scene::SceneBackgroundSettings& ifCurrent);
    static std::string makeOperationID();

    // What a media or wallpaper import writes into the background that another writer's change
    // conflicts with: the mode (which the import sets) and the media the slot of that mode shows.
    // The replaced media's presentation (blur, saturation, scale) is not part of it: the import
    // replaces it whichever writer set it last, as if that write had landed before the import.
    struct ImportedBackgroundPart {
        scene::SceneBackgroundMode mode = scene::SceneBackgroundMode::image;
        std::optional<scene::SceneBackgroundMediaReference> media;
        friend bool operator==(const ImportedBackgroundPart&,
                               const ImportedBackgroundPart&) = default;
    };
    // The part `document` holds for an import that sets `mode`; none when its background cannot
    // be read.
    static std::optional<ImportedBackgroundPart> importedPart(const scene::SceneDocument& document,
                                                              scene::SceneBackgroundMode mode);
    // An import's part as the person saw it when the import first took its turn (unset before).
    using SeenImportedPart = std::shared_ptr<std::optional<std::optional<ImportedBackgroundPart>>>;
    // In the import's turn: takes the part the store holds as `seen` at the first run; a later run
    // (once the write that overtook it is adopted) that finds it changed is refused in words that
    // name the import and the other writer (importChangedAlsoFailure). Returns the check of a
    // newer document met inside the transaction.
    WorkspaceImportKeepsSeen keepsSeenImportedPart(const SeenImportedPart& seen,
                                                   scene::SceneBackgroundMode mode) const;
    // Keeps an import refused as overtaken by an unadopted outside write waiting for its adoption
    // (asked for at once), `retry` then running it again; false when it is to fail now.
    bool parkOvertakenImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                             const std::exception_ptr& failure, std::function<void()> retry,
                             std::function<void(std::exception_ptr)> fail);

    // Media import.
    static std::string makeMediaOperationID();
    static scene::SceneBackgroundMediaSettings previewMedia(
        scene::SceneBackgroundMediaKind kind, scene::SceneBackgroundMediaOrigin origin,
        const std::string& operationID);
    void runMediaImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                        const std::filesystem::path& source, scene::SceneBackgroundMediaKind kind,
                        scene::SceneBackgroundMediaOrigin origin, const std::string& operationID,
                        const SeenImportedPart& seen,
                        const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed);
    void mediaImportFailed(const std::shared_ptr<WorkspaceEditorTask>& task,
                           std::exception_ptr failure);
    void endMediaImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                        const std::filesystem::path& source, bool removesSource);
    void restoreFromCanonical();

    // Wallpapers.
    void installDefaultWallpaperCategoryIfNeeded();
    void presentWallpaperCatalogFailure(std::exception_ptr failure, const std::string& loadID,
                                        bool surfacesFailure);
    void reloadWallpaperFavoriteIDs();
    void runWallpaperFavoriteTask(
        std::function<std::vector<std::string>(std::stop_token)> operation);
    void beginWallpaperImport(std::optional<std::string> requestedWallpaperID);
    void runWallpaperImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                            std::optional<std::string> requestedWallpaperID);
    // Commits the picked wallpaper in the mutation turn.
    void importWallpaper(const std::shared_ptr<WorkspaceEditorTask>& task,
                         const std::string& wallpaperID, const SeenImportedPart& seen,
                         const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed);
    void wallpaperImportFailed(const std::shared_ptr<WorkspaceEditorTask>& task,
                               std::exception_ptr failure);

    void runFlush(std::function<void()> done);

    Collaborators collaborators_;
    const WorkspaceProjectMediaCheck* mediaCheck_ = nullptr;

    std::optional<scene::SceneBackgroundSettings> interactionBaseline_;
    // What cancelling the live interaction shows once an outside write was adopted during it:
    // the adopted section, not the one the interaction began on.
    std::optional<scene::SceneBackgroundSettings> interactionRestore_;
    std::shared_ptr<WorkspaceEditorTask> mediaImportTask_;
    // The media or wallpaper import a write from outside overtook, committed again once adopted.
    WorkspaceOvertakenImport overtakenImport_{*this};
    std::shared_ptr<WorkspaceEditorTask> wallpaperCatalogTask_;
    std::optional<std::string> wallpaperCatalogLoadID_;
    std::shared_ptr<WorkspaceEditorTask> wallpaperFavoriteTask_;
    std::optional<std::string> wallpaperFavoriteLoadID_;
    scene::SceneBackgroundSettings settings_;
    std::optional<std::filesystem::path> activeMediaURL_;
    std::optional<repository::PendingImportCopies::Reason> activeMediaGivenUpReason_;
    std::optional<scene::SceneBackgroundMediaSettings> transientMediaSettings_;
    std::optional<std::filesystem::path> transientMediaURL_;
    std::vector<scene::WallpaperCategorySummary> wallpaperCategories_;
    std::vector<scene::WallpaperSummary> wallpapers_;
    std::map<std::string, std::filesystem::path> wallpaperPreviewURLs_;
    std::set<std::string> favoriteWallpaperIDs_;
    std::optional<std::string> selectedWallpaperCategoryID_;
    bool isShowingWallpaperFavorites_ = false;
    std::optional<std::string> selectedWallpaperID_;
    bool isLoadingWallpapers_ = false;
    bool isUpdatingWallpaperFavorite_ = false;
    bool isSaving_ = false;
    bool isImporting_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;

    std::filesystem::path wallpaperImageRoot_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Saves the newest queued settings.
    // The settings last queued, until the next reload.
    std::optional<scene::SceneBackgroundSettings> lastQueued_;
    WorkspaceEditorSaveLoop<Edit, scene::SceneBackgroundSettings> saveLoop_;
    // Last: waits for the work that still uses the use cases.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
