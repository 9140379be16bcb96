#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Library/EnvironmentPresetSummary.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceImportLanding.h"
#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::scene {
class UpdateSceneEnvironmentUseCase;
class ImportSceneEnvironmentImageUseCase;
class ListEnvironmentPresetsUseCase;
class LoadEnvironmentPresetPreviewUseCase;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceProjectMediaCheck;

class WorkspaceEnvironmentPresetPreviewStore;
class WorkspaceGradientPresetCatalog;
class WorkspaceMutationIntentQueue;

// The lighting-environment editor of one open workspace. `settings` is what the inspector and the
// canvas show, ahead of the document while a preview or a save is pending. Live interactions (a
// slider drag, a hover over a preset card) preview validated values and save once when they end;
// immediate changes (mode, switches, preset choice) commit an open interaction first and save at
// once. One save loop sends the newest queued settings, one request per workspace mutation turn;
// a failed save restores the stored environment only when nothing newer is queued and the user
// has not changed it since. It also lists the installed presets (with their preview pictures)
// and imports an image file as the environment image.
//
// Main thread only. `changed` reports every observed value that changed.
class WorkspaceEnvironmentModel final : public QObject, public WorkspaceEditor {
    Q_OBJECT
public:
    struct Collaborators {
        std::string projectID;
        std::filesystem::path projectURL;
        const scene::UpdateSceneEnvironmentUseCase& updateEnvironment;
        const scene::ImportSceneEnvironmentImageUseCase& importEnvironmentImage;
        const scene::ListEnvironmentPresetsUseCase& listEnvironmentPresets;
        const WorkspaceGradientPresetCatalog& gradientPresetCatalog;
        const scene::LoadEnvironmentPresetPreviewUseCase& loadEnvironmentPresetPreview;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The environment of the canonical document; may throw.
        std::function<scene::SceneEnvironmentSettings()> currentEnvironment;
        std::function<const scene::SceneDocument&()> currentDocument;
        std::function<std::int64_t()> currentRevision;
    };

    // Throws the projection's failure when the stored environment is malformed.
    WorkspaceEnvironmentModel(Collaborators collaborators, const scene::SceneDocument& document,
                              QObject* parent = nullptr);
    ~WorkspaceEnvironmentModel() override;

    // Observed state.
    const scene::SceneEnvironmentSettings& settings() const { return settings_; }
    const std::vector<scene::EnvironmentPresetSummary>& presets() const { return presets_; }
    const std::optional<std::filesystem::path>& activeImageURL() const { return activeImageURL_; }
    bool isLoadingPresets() const { return isLoadingPresets_; }
    bool isSavingEnvironment() const { return isSaving_; }
    bool isImporting() const { return isImporting_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    const std::shared_ptr<WorkspaceEditorTask>& saveTask() const { return saveLoop_.task(); }
    const std::shared_ptr<WorkspaceEditorTask>& imageImportTask() const { return imageImportTask_; }
    bool hasInteractionBaseline() const { return interactionBaseline_.has_value(); }
    // The import waits for a write from outside to be adopted before it commits again.
    bool isImportWaitingForOutsideWrite() const { return overtakenImport_.isParked(); }
    const WorkspaceGradientPresetCatalog& gradientPresetCatalog() const {
        return collaborators_.gradientPresetCatalog;
    }
    WorkspaceEnvironmentPresetPreviewStore& presetPreviewStore() const { return *previewStore_; }

    // Live interaction.
    void beginInteraction();
    void preview(const scene::SceneEnvironmentSettings& settings);
    void commitInteraction();
    void cancelInteraction();
    void previewLinear(const scene::SceneLinearBackgroundSettings& linear);
    void previewGradientPreset(const scene::SceneGradientPresetBackgroundSettings& preset);
    void previewImagePresentation(const scene::SceneBackgroundMediaPresentation& presentation);

    // Immediate changes.
    void selectPreset(const std::string& id);
    void setSimpleLightingEnabled(bool enabled);
    void setReflectionProbeEnabled(bool enabled);
    void setReflectionProbeIntensity(double intensity);
    void setMode(scene::SceneEnvironmentMode mode);

    // Presets, image and failures.
    void reloadPresets();
    std::optional<std::string> previewData(const std::string& presetID) const;
    // Where the media copies' bytes are judged (off the window thread): a copy it finds missing or
    // changed shows as missing. Without one, a copy is judged by its size alone. Must outlive
    // this model.
    void setMediaCheck(const WorkspaceProjectMediaCheck* check);
    void refreshActiveImageURL();
    void importImage(const std::filesystem::path& source, bool removesSourceWhenFinished);
    void cancelImport();
    void dismissFailure();
    // Tells the person the image dialog closed because an outside write rebuilt its controls.
    void tellDialogClosedWithItsControls();
    // `afterOutsideWrite`: a failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);

    // WorkspaceEditor.
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::environment; }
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

    static constexpr double kMaximumEditorReflectionIntensity = 500;
    static scene::ProjectOperationFailure internalFailure();
    static scene::ProjectOperationFailure missingPresetFailure();
    static scene::ProjectOperationFailure imageImportFailure();
    // An image import refused because `writer` changed the environment's image or mode while it
    // ran.
    static scene::ProjectOperationFailure importChangedAlsoFailure(WorkspaceOutsideWriter writer);

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    template <typename Value>
    void assign(Value& field, const Value& value);
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    void clearFailures();
    void clearSurfacedUnknownPresetFailure();
    // The rule of an immediate change: commit, change one field, validate, show and queue.
    void applyImmediate(const std::function<void(scene::SceneEnvironmentSettings&)>& change);

    using Edit = WorkspaceSectionEdit<scene::SceneEnvironmentSettings>;
    // Queues the person's change from `base` (what they edited) to `settings`.
    void enqueue(const scene::SceneEnvironmentSettings& base,
                 const scene::SceneEnvironmentSettings& settings);
    // Read in the turn: the save a worker runs with the landed edit; it returns the stored
    // settings.
    using SaveCommit = std::function<scene::SceneEnvironmentSettings(
        const Edit& landed, const std::optional<scene::SceneEnvironmentSettings>& current)>;
    SaveCommit saveWork(std::stop_token stop);
    void saveSucceeded(const Edit& attempt, const scene::SceneEnvironmentSettings& stored,
                       const std::vector<std::string>& conflicts);
    void saveFailed(const Edit& attempt, std::exception_ptr failure);
    void restoreCanonicalSettings(const scene::SceneEnvironmentSettings& ifCurrent);
    static std::string makeRequestID();

    // What an image import writes into the environment that another writer's change conflicts
    // with: the mode (which the import sets) and the image the environment shows. The replaced
    // image's presentation (blur, saturation, scale) is not part of it: the import replaces it
    // whichever writer set it last, as if that write had landed before the import.
    struct ImportedEnvironmentPart {
        scene::SceneEnvironmentMode mode = scene::SceneEnvironmentMode::image;
        std::optional<scene::SceneBackgroundMediaReference> image;
        friend bool operator==(const ImportedEnvironmentPart&,
                               const ImportedEnvironmentPart&) = default;
    };
    // The part `document` holds; none when its environment cannot be read.
    static std::optional<ImportedEnvironmentPart> importedPart(
        const scene::SceneDocument& document);
    // The part as the person saw it when the import first took its turn (unset before).
    using SeenImportedPart = std::shared_ptr<std::optional<std::optional<ImportedEnvironmentPart>>>;
    // In the import's turn: takes the part the store holds as `seen` at the first run; a later run
    // (once the write that overtook it is adopted) that finds it changed is refused in words that
    // name the import and the other writer (importChangedAlsoFailure). Returns the check of a
    // newer document met inside the transaction.
    WorkspaceImportKeepsSeen keepsSeenImportedPart(const SeenImportedPart& seen) const;
    void runImageImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                        const std::filesystem::path& source, const SeenImportedPart& seen,
                        const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed);
    void imageImportEnded(const std::shared_ptr<WorkspaceEditorTask>& task,
                          std::exception_ptr failure);
    void runFlush(std::function<void()> done);

    Collaborators collaborators_;
    const WorkspaceProjectMediaCheck* mediaCheck_ = nullptr;
    std::unique_ptr<WorkspaceEnvironmentPresetPreviewStore> previewStore_;

    std::optional<scene::SceneEnvironmentSettings> interactionBaseline_;
    // What cancelling the live interaction shows once an outside write was adopted during it:
    // the adopted section, not the one the interaction began on.
    std::optional<scene::SceneEnvironmentSettings> interactionRestore_;
    std::shared_ptr<WorkspaceEditorTask> catalogTask_;
    std::optional<std::string> catalogLoadID_;
    std::optional<scene::ProjectOperationFailure> surfacedUnknownPresetFailure_;
    std::shared_ptr<WorkspaceEditorTask> imageImportTask_;
    // The image import a write from outside overtook, committed again once adopted.
    WorkspaceOvertakenImport overtakenImport_{*this};
    scene::SceneEnvironmentSettings settings_;
    std::vector<scene::EnvironmentPresetSummary> presets_;
    std::optional<std::filesystem::path> activeImageURL_;
    bool isLoadingPresets_ = false;
    bool isSaving_ = false;
    bool isImporting_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Saves the newest queued settings.
    WorkspaceEditorSaveLoop<Edit, scene::SceneEnvironmentSettings> saveLoop_;
    // Last: waits for the work that still uses the use cases.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
