#pragma once

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Catalog/Devices/Records/DeviceCatalogWarning.h"
#include "Mirel/Catalog/Devices/Records/DeviceSceneResource.h"
#include "Mirel/Repository/Creation/PendingImportCopies.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Devices/Catalog/DeviceResourceSummary.h"
#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutSettings.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/ScreenMedia/InspectSceneDeviceScreenVideoResult.h"
#include "Mirel/Scene/Library/ResourceAccessKind.h"
#include "Mirel/Scene/Library/ResourceInstallationProgress.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/Articulation/WorkspaceArticulationEditingPorts.h"
#include "Mirel/Workspace/Articulation/WorkspaceDeviceArticulationEditSession.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceScreenVideoSource.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceOvertakenImport.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"

namespace mirel::scene {
class ResourceAccessInstalling;
class SceneDeviceArticulationCatalogValidating;
class SceneMutationIntentTransacting;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceProjectMediaCheck;

class WorkspaceDeviceArticulationEditing;
class WorkspaceDevicePreviewImageLoading;
class WorkspaceDeviceSelection;
class WorkspaceDeviceUseCases;
class WorkspaceMutationIntentQueue;
namespace device_model_support {
struct EditedPart;
struct SeenEdit;
}  // namespace device_model_support

// The devices of one open workspace: the selection, the device library's catalog lists, download
// progress, the layout being edited and local previews of edits not committed yet; and every
// change to the scene's devices as a device mutation, one per user action, each waiting for the
// workspace's commit turn, building its request (fresh request identifier, expected revision)
// only then, calling one use case off the main thread, re-synchronising the selection and
// presenting any failure. Commits are installed in the document store by the workspace's
// coordinator; everything shown is read from the store (through `currentDocument`) with the
// previews laid over it, on every read.
//
// Main thread only. Observable values notify through `changed` (and the narrower signals) only
// when they differ.
class WorkspaceDeviceModel final : public QObject,
                                   public WorkspaceEditor,
                                   public WorkspaceArticulationDeviceHosting {
    Q_OBJECT
public:
    using Completion = std::function<void(bool succeeded)>;

    struct Collaborators {
        std::string projectID;
        std::filesystem::path projectURL;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The document store's current document and the revision the next commit expects.
        std::function<const scene::SceneDocument&()> currentDocument;
        std::function<std::int64_t()> currentRevision;
        // The workspace's transactor, for the articulation commits.
        scene::SceneMutationIntentTransacting& transactor;
        const scene::SceneDeviceArticulationCatalogValidating& articulationValidator;
        scene::ResourceAccessInstalling* resourceInstaller = nullptr;
        WorkspaceDevicePreviewImageLoading* thumbnailLoader = nullptr;
    };

    WorkspaceDeviceModel(Collaborators collaborators,
                         std::unique_ptr<WorkspaceDeviceUseCases> useCases,
                         QObject* parent = nullptr);
    ~WorkspaceDeviceModel() override;

    const std::string& projectID() const { return projectID_; }
    const std::filesystem::path& projectURL() const { return projectURL_; }
    WorkspaceDeviceSelection& selection() const { return *selection_; }
    const scene::SceneDocument& currentDocument() const { return collaborators_.currentDocument(); }
    std::int64_t currentRevision() const { return collaborators_.currentRevision(); }
    WorkspaceDevicePreviewImageLoading* thumbnailLoader() const {
        return collaborators_.thumbnailLoader;
    }
    WorkspaceDeviceArticulationEditing& articulations() const { return *articulations_; }

    // ---- Stored state ----
    bool isMutating() const { return activeMutationCount_ > 0; }
    std::int64_t activeMutationCount() const { return activeMutationCount_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    std::uint64_t selectionActivationID() const { return selectionActivationID_; }
    const std::vector<catalog::DeviceResourceSummary>& resources() const { return resources_; }
    const std::vector<catalog::DeviceSceneResourceSummary>& compositionResources() const {
        return compositionResources_;
    }
    const std::vector<std::string>& catalogFamilies() const { return catalogFamilies_; }
    const std::vector<catalog::DeviceCatalogWarning>& catalogWarnings() const {
        return catalogWarnings_;
    }
    std::int64_t matchingResourceCount() const { return matchingResourceCount_; }
    std::int64_t omittedWarningCount() const { return omittedWarningCount_; }
    bool isLoadingCatalog() const { return isLoadingCatalog_; }
    const std::optional<std::string>& catalogLoadID() const { return catalogLoadID_; }
    const std::optional<std::string>& descriptorLoadID() const { return descriptorLoadID_; }
    const std::map<std::string, scene::ResourceInstallationProgress>& resourceInstallationProgress()
        const {
        return resourceInstallationProgress_;
    }
    const std::map<std::string, catalog::DeviceResourceSummary>& currentResourceSummaries() const {
        return currentResourceSummaries_;
    }
    const scene::SceneDeviceLayoutSettings& layoutSettings() const { return layoutSettings_; }
    const std::map<std::string, scene::SceneDeviceTransform>& previewTransformsByInstanceID()
        const {
        return previewTransforms_;
    }
    const std::map<std::string, std::map<std::string, double>>&
    previewArticulationValuesByInstanceID() const;
    const std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoTrimPreview>>&
    previewScreenVideoTrimsByInstanceID() const {
        return previewTrims_;
    }
    const std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoAudioPreview>>&
    previewScreenVideoAudioByInstanceID() const {
        return previewAudio_;
    }
    static scene::SceneDeviceLayoutSettings defaultLayoutSettings();

    // ---- Mutation pipeline ----
    // The result of a use case as the pipeline uses it: the changed instance identifiers.
    // The work a worker runs in the turn (an on-demand installation, then the use case).
    using MutationWork = std::function<std::vector<std::string>()>;
    // Runs on the main thread in the turn: builds its request now and returns the work.
    using MutationOperation = std::function<MutationWork()>;
    // What a success changes in the turn, given the changed identifiers.
    using MutationSuccess = std::function<void(const std::vector<std::string>& changed)>;

    void beginMutation() override;
    void finishMutation() override;
    // Every device commit, through the workspace's mutation turn: the operation in the turn, its
    // work on a worker; then the selection is resynchronised, a failure presented and
    // `completion` told. A success selects the last
    // changed device when asked and clears the failure shown, unless `succeeded` says otherwise.
    // `keepsOvertaken`: a failure because the project on disk moved past is not shown (the
    // caller saves the edit again). `commitsAgainWhenOvertaken`: the operation writes a new
    // entity onto the project as the commit finds it, so such a failure waits for the adoption
    // of the outside write and the operation is committed again.
    // `landed`: what the mutation's commit met when it was built on a write from outside; said
    // before anything of its outcome. `waitOrder`: the place among the mutations that wait for an
    // adoption that a mutation committed again keeps (none: behind every one waiting).
    void performMutation(bool selectsChangedDevice, Completion completion,
                         MutationOperation operation, MutationSuccess succeeded = {},
                         bool keepsOvertaken = false, bool commitsAgainWhenOvertaken = false,
                         std::shared_ptr<std::optional<WorkspaceSaveLanding>> landed = {},
                         std::uint64_t waitOrder = 0);
    // An edit of what `part` reads of a document, committed by `execute` in its turn (given the
    // revision the workspace then holds; it returns the devices changed), through performMutation
    // so that it lands on a newer outside write that left that part as the person saw it, and
    // otherwise waits for that write's adoption and is told a conflict.
    // `seen`: what the edit writes as the person saw it when their interaction began (unset:
    // as they see it now).
    void performLandingEdit(
        std::function<device_model_support::EditedPart(const scene::SceneDocument&)> part,
        Completion completion,
        std::function<std::vector<std::string>(std::int64_t expectedRevision)> execute,
        std::shared_ptr<device_model_support::SeenEdit> seen = {});
    // Saves an open canvas drag, then runs `done` once no device mutation runs (at once when none
    // does).
    void flushPendingChanges(std::function<void()> done) override;
    // flushPendingChanges leaving an open canvas drag open.
    void flushQueuedSaves(std::function<void()> done) override;
    // Ends an open canvas drag unsaved.
    void cancelLiveInteraction() override;
    bool isCanvasTransformInteractionOpen() const;
    // `afterOutsideWrite`: a failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);
    // Shows the failure an error stands for; cancellations are dropped (never clears).
    void present(const std::exception_ptr& error);
    void present(const scene::ProjectOperationFailure& failure) override;
    void presentEditFailure(const std::exception_ptr& error,
                            const scene::ProjectOperationFailure& fallback) override;

    // ---- Selection ----
    void select(const std::string& instanceID);
    void clearSelectionFromCanvasBackground();
    std::optional<std::string> validSelectedInstanceID() const;

    // ---- Adding, replacing, removing, transform ----
    void add(const catalog::DeviceResourceSummary& resource, Completion completion = {});
    void replaceSelected(const catalog::DeviceResourceSummary& resource,
                         Completion completion = {});
    void removeSelected();
    // Saves `transform` merged onto the device as stored: only what it changes from `base` (the
    // transform the person started from, a drag's when it began) is written; without one, from
    // the transform shown now.
    void commitTransform(const std::string& instanceID,
                         const scene::SceneDeviceTransform& transform, Completion completion = {},
                         std::optional<scene::SceneDeviceTransform> base = std::nullopt);
    // A device drag open on the canvas, which the close of the workspace saves: `isOpen` tells
    // whether one is open, `commit` ends it as if let go (saving its last previewed transform
    // through commitTransform) and `cancel` ends it unsaved. Empty functions: no canvas.
    struct CanvasTransformInteraction {
        std::function<bool()> isOpen;
        std::function<void()> commit;
        std::function<void()> cancel;
    };
    void setCanvasTransformInteraction(CanvasTransformInteraction interaction);
    // The person's own step (an undo, a redo, a history jump) is in the project and adopted: a
    // move of theirs still waiting for its save's turn was made before it landed and counts it as
    // seen. What the move changed is written over the step's result and the rest of that result
    // stands; nothing of it is told as another writer's change. (The agent's steps are another
    // writer's and are not seen so.)
    void seeOwnStep();

    // ---- Duplication ----
    bool canDuplicate() const;
    void duplicateSelected();

    // ---- Screen media ----
    bool canImportScreenMedia(const std::string& instanceID) const;
    // True when the import started. A file the caller made (`removesSourceWhenFinished`) is
    // removed in every outcome, a refusal included.
    bool importScreenMedia(const std::filesystem::path& file, const std::string& targetInstanceID,
                           bool removesSourceWhenFinished);
    void clearSelectedScreenMedia();
    scene::SceneDeviceScreenOrientationPolicy selectedScreenOrientationPolicy() const;
    void updateSelectedScreenOrientationPolicy(scene::SceneDeviceScreenOrientationPolicy policy);
    std::optional<scene::SceneBackgroundMediaContentMode> selectedScreenContentMode() const;
    void updateSelectedScreenContentMode(scene::SceneBackgroundMediaContentMode mode);

    // ---- Screen video trim and sound ----
    std::optional<std::string> selectedScreenVideoIdentity() const;
    std::optional<WorkspaceDeviceScreenVideoSource> selectedScreenVideoSource(
        const std::filesystem::path& projectURL) const;
    void previewScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>& trim,
                                const WorkspaceDeviceScreenVideoSource& source);
    void commitScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>& trim,
                               const WorkspaceDeviceScreenVideoSource& source,
                               Completion completion = {});
    void clearScreenVideoTrimPreview(const std::string& instanceID,
                                     const std::optional<std::string>& screenSlotID);
    void previewScreenVideoAudioVolume(double volume,
                                       const WorkspaceDeviceScreenVideoSource& source);
    void commitScreenVideoAudioVolume(double volume, const WorkspaceDeviceScreenVideoSource& source,
                                      Completion completion = {});
    void clearScreenVideoAudioPreview(const std::string& instanceID,
                                      const std::optional<std::string>& screenSlotID);
    // Inspects the video (at most three tries across revision conflicts); `done` gets the result,
    // or the failure ("The active device screen video changed before inspection." when the source
    // is no longer the selected screen's video).
    void inspectScreenVideo(
        const WorkspaceDeviceScreenVideoSource& source,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done);
    static scene::ProjectOperationFailure activeScreenVideoChangedFailure();

    // ---- Transform, colour, layout ----
    // A drag or typing in one of the inspector's transform or layout fields, open from its first
    // change (the drag's first move, the first key) to its commit, or to Escape (nothing saved).
    // While it is open no history step is taken, its preview is shown again over an adopted write
    // of another writer, and its commit saves only what the person changed from the device as
    // they saw it when it began: a field the other writer changed too keeps the project's value
    // and is told.
    enum class FieldEdit { transform, layout };
    void beginFieldInteraction(FieldEdit edit);
    void cancelFieldInteraction();
    bool isFieldInteractionOpen() const { return fieldInteraction_.has_value(); }
    // The device the inspector's transform fields edit, as shown: the one the open field
    // interaction began on (the selection may have moved on since; none once it is gone), else
    // the selected one. A preview and a commit of the fields go to this device.
    std::optional<scene::SceneDeviceInstance> transformFieldDevice() const;
    void previewSelectedTransform(const scene::SceneDeviceTransform& transform);
    void commitSelectedTransform(const scene::SceneDeviceTransform& transform);
    void updateSelectedColor(const std::optional<std::string>& colorID);
    void previewLayout(const scene::SceneDeviceLayoutSettings& settings);
    void commitLayout(const scene::SceneDeviceLayoutSettings& settings);
    void resetLayout();

    // ---- Articulations ----
    WorkspaceDeviceArticulationEditPresentation articulationEditPresentation(
        const catalog::DeviceArticulationSummary& definition) const;
    void previewSelectedArticulation(const catalog::DeviceArticulationSummary& definition,
                                     double value,
                                     const WorkspaceDeviceArticulationEditSession& session);
    void commitStaticArticulation(const catalog::DeviceArticulationSummary& definition,
                                  double value,
                                  const WorkspaceDeviceArticulationEditSession& session);
    void commitArticulationEndpoints(
        std::vector<scene::SceneDeviceArticulationAnimationEndpointUpdate> updates,
        const WorkspaceDeviceArticulationEditSession& session);

    // ---- Projections ----
    std::vector<scene::SceneDeviceInstance> devices() const;
    // The instances of the current document as stored (a list that cannot be read: none).
    std::vector<scene::SceneDeviceInstance> canonicalDevices() const;
    // The stored transform of a device of the canonical document; none when it is not there.
    std::optional<scene::SceneDeviceTransform> canonicalTransform(
        const std::string& instanceID) const;
    // Saves the waiting transform edit of a device: only what the person changed from its base
    // is written onto the device as it is in the turn.
    void saveTransform(const std::string& instanceID);
    // Saves, merged, the transform edits that waited for a write from outside.
    void resumeParkedTransforms();
    // Runs what waits for the flush once no mutation and no transform save is left.
    void runDrainWaitersIfIdle();
    std::optional<scene::SceneDeviceInstance> canonicalSelectedDevice() const override;
    std::optional<scene::SceneDeviceInstance> selectedDevice() const;
    std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecordsByID() const;
    // The package paths of the device's screen media copies that have an asset record.
    std::vector<std::string> screenMediaCopyPaths(const std::string& instanceID) const;
    std::string displayName(const scene::SceneDeviceInstance& device) const;
    std::optional<std::filesystem::path> selectedScreenMediaURL() const;
    // The name of the file the person chose for the selected device's primary screen copy, when
    // it was chosen in this run (the copy itself has an internal name); none for a paste.
    std::optional<std::string> selectedScreenMediaOriginalName() const;
    // Whether a screen of the device shows media whose file is missing from the package (gone,
    // no regular file, not of its recorded size, or found missing or changed by the media
    // check): the row then says so and offers to choose the file again. One status read per
    // screen with media.
    bool isScreenMediaMissing(const std::string& instanceID) const;
    // Whether a screen of the device shows a copy that the import which made the project is still
    // copying in (not missing: it lands on its own).
    bool isScreenMediaBeingCopied(const std::string& instanceID) const;
    // Why the import that made the project gave up copying in a screen's media of the device,
    // when one is missing for that reason.
    std::optional<repository::PendingImportCopies::Reason> screenMediaGivenUpReason(
        const std::string& instanceID) const;
    // Where the media copies' bytes are judged (off the window thread): a copy it finds missing or
    // changed shows as missing. Without one, a copy is judged by its size alone. Must outlive
    // this model.
    void setMediaCheck(const WorkspaceProjectMediaCheck* check);

    std::vector<std::string> currentDeviceResourceIDs() const;
    // Describes the devices in batches of 100; only the newest refresh writes, once, at the end.
    void refreshCurrentResourceSummaries(std::vector<std::string> deviceIDs,
                                         std::function<void()> done = {});
    // The file of a screen's media inside the project package, by the asset record of its
    // reference: nothing for a missing, non-screen or mismatched record or a path that leaves the
    // package.
    static std::optional<std::filesystem::path> screenAssetURL(
        const scene::SceneBackgroundMediaSettings& media, const std::filesystem::path& projectURL,
        const std::map<std::string, scene::SceneBackgroundAssetRecord>& recordsByID);

    // ---- Catalog and compositions ----
    void loadCatalog(const std::optional<std::string>& query,
                     const std::optional<std::string>& family, bool debounced);
    void loadCompositions(const std::optional<std::string>& query, bool debounced);
    void cancelCatalogLoading();
    // Stops the downloads running for this workspace; each mutation that waited for one ends
    // as cancelled, with nothing committed and nothing installed.
    void cancelResourceInstallations();
    void applyComposition(const catalog::DeviceSceneResourceSummary& resource,
                          Completion completion = {});

    // ---- Workspace editor ----
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::device; }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    // A device mutation waits for its turn or runs, or a canvas drag is open.
    bool hasUnsavedEdits() const override {
        return hasQueuedSaves() || isCanvasTransformInteractionOpen() || isFieldInteractionOpen();
    }
    // A canvas drag stays open across the adoption of an outside write: it saves when let go.
    bool hasQueuedSaves() const override {
        // A device waiting for a later outside write is committed by that write's adoption.
        return isMutating() || !waitingTransforms_.empty() ||
               (overtakenMutation_.isParked() &&
                !overtakenMutation_.waitsBeyond(currentRevision()));
    }
    // A device edit waits for a write from outside to be adopted; how many wait.
    bool isMutationWaitingForOutsideWrite() const { return overtakenMutation_.isParked(); }
    std::size_t mutationsWaitingForOutsideWrite() const { return overtakenMutation_.parkedCount(); }
    // A device move or rotation a full disk refused is kept where the person left the device and
    // saved again by the next flush (closing the window) or the device's next move: it is lost
    // if the workspace closes while the disk is still full. False once saved, or where the device
    // as the project holds it already stands there, or once the device is gone.
    bool showsTransformTheDiskRefused() const;
    // Undo's first step while moves a full disk refused are shown: they are taken back (the
    // devices shown as the project holds them, the refusal cleared).
    bool takeBackKeptChange() override;
    bool showsKeptChange() const override;
    // A canvas drag of a device, or a drag or typing in a transform or layout field, is open.
    bool hasLiveInteraction() const override {
        return isCanvasTransformInteractionOpen() || isFieldInteractionOpen();
    }
    void adoptOutsideWrite() override;
    // A transform save, or another device edit, met a newer write on disk and waits for its
    // adoption, asked for at once.
    bool waitsForOutsideWrite() const override {
        return (!parkedTransformDevices_.empty() || overtakenMutation_.isParked()) &&
               !isMutating() && transformsInFlight_.empty();
    }
    bool blocksProjectRemoval() const override { return isMutating(); }
    bool isBusy() const override { return isMutating(); }

    // ---- Articulation hosting ----
    void synchronizeSelection() override;

    // The timeline articulation editing reads; `owner` is its lifetime.
    void setArticulationTimeline(WorkspaceArticulationTimelineReading* timeline, QObject* owner);
    // The debounce of catalog loads that follow typing.
    static constexpr int kCatalogDebounceMilliseconds = 180;
    static constexpr std::size_t kDescribeBatchSize = 100;

Q_SIGNALS:
    // Any observable value changed (including the document the projections read).
    void changed();
    void failureChanged();
    void selectionActivated();
    void mutatingChanged();
    void previewsChanged();
    void catalogChanged();

public Q_SLOTS:
    // The document store installed another document.
    void documentDidChange();

private:
    friend struct WorkspaceDeviceModelAccess;
    struct ImportSource;

    void emptyPreviews(bool notifyAlways);
    // Records what the person's own articulation commit left (`stored`, on the revision it made)
    // and forgets the ones the store no longer holds as their commit left them.
    void noteOwnArticulationCommit(WorkspaceDeviceArticulationEditSession stored);
    void forgetOwnArticulationCommitsNotHeld();
    // The person's own latest commit of the articulation `session` edits, if one is kept.
    const WorkspaceDeviceArticulationEditSession* ownArticulationCommitOf(
        const WorkspaceDeviceArticulationEditSession& session) const;
    void setPreviewTransforms(std::map<std::string, scene::SceneDeviceTransform> previews);
    void setPreviewTrims(
        std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoTrimPreview>>
            previews);
    void setPreviewAudio(
        std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoAudioPreview>>
            previews);
    void setLayoutSettings(const scene::SceneDeviceLayoutSettings& settings);
    void setResourceInstallationProgress(const std::string& code,
                                         std::optional<scene::ResourceInstallationProgress> entry);
    void setCatalogLoading(bool loading);
    std::string requiredSelectedInstanceID() const;
    // Shows the installation of the resource as starting and returns the blocking work that
    // installs it on demand (its progress shown meanwhile, removed however it ends).
    std::function<void()> installation(const std::string& resourceCode,
                                       scene::ResourceAccessOperation operation,
                                       const std::string& requestID);
    bool matchesCurrentVideo(const WorkspaceDeviceScreenVideoSource& source) const;
    void inspectAttempt(
        const WorkspaceDeviceScreenVideoSource& source, std::int64_t revision, int retries,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done);
    void refreshBatch(std::string runID, std::vector<std::string> deviceIDs, std::size_t offset,
                      std::vector<catalog::DeviceResourceSummary> accumulated,
                      std::function<void()> done);
    void startCatalogLoad(bool debounced, std::function<void(const std::string&)> run);
    void finishCatalogLoad(const std::string& id);
    void notify();

    Collaborators collaborators_;
    std::string projectID_;
    std::filesystem::path projectURL_;
    const WorkspaceProjectMediaCheck* mediaCheck_ = nullptr;
    std::unique_ptr<WorkspaceDeviceUseCases> useCases_;
    WorkspaceDeviceSelection* selection_;
    WorkspaceDeviceArticulationEditing* articulations_;

    std::shared_ptr<std::stop_source> catalogTask_;
    std::optional<std::string> catalogLoadID_;
    std::optional<std::string> descriptorLoadID_;
    std::int64_t activeMutationCount_ = 0;
    // A device's transform edit waiting to be saved: the transform the person saw (`base`), the
    // newest transform they gave it, who waits for the save, and whether it carries a move a full
    // disk refused (its refusal is taken back once it is saved), and whether the person's own
    // step landed after it was made (it is then saved over the step's result).
    struct TransformEdit {
        std::optional<scene::SceneDeviceTransform> base;
        scene::SceneDeviceTransform transform;
        std::vector<Completion> completions;
        bool carriesRefused = false;
        bool madeBeforeOwnStep = false;
    };
    // One save per device at a time; edits made meanwhile fold into the waiting one.
    std::map<std::string, TransformEdit> waitingTransforms_;
    std::map<std::string, scene::SceneDeviceTransform> transformsInFlight_;
    // Of each save in flight: the result of a step of the person's that landed before its turn.
    std::map<std::string, std::shared_ptr<std::optional<scene::SceneDeviceTransform>>>
        steppedOverTransforms_;
    // Devices whose waiting edit the project on disk had moved past (a write from outside not
    // adopted yet): saved, merged, at the next flush (the adoption's).
    std::set<std::string> parkedTransformDevices_;
    // Devices whose move a full disk refused: kept with the base it was made on, shown where the
    // person left the device, saved again by the next flush or folded into the device's next move.
    std::map<std::string, TransformEdit> transformsTheDiskRefused_;
    // Shows each kept move landed on the device as the project holds it now; drops the move of a
    // device that is gone.
    void showTransformsTheDiskRefused();
    // Devices the person removed: a move of one still waiting then is dropped without a word.
    std::set<std::string> removedDevices_;
    CanvasTransformInteraction canvasTransformInteraction_;
    // The open field interaction: the device it moves (the selected one when it began; none for a
    // layout), the device's transform it saves from (`base`: as the person saw it, the fields
    // they did not change rebased onto each adopted write), the transform seen before the first
    // adoption (`seen`), and the last preview (a transform, or a layout's settings).
    struct FieldInteraction {
        FieldEdit edit = FieldEdit::transform;
        std::string instanceID;
        std::optional<scene::SceneDeviceTransform> base;
        std::optional<scene::SceneDeviceTransform> seen;
        std::optional<scene::SceneDeviceTransform> shown;
        // Set when a history step was installed under it: `seen` as it was before the step (the
        // step is taken as seen once it is known to be the person's own).
        std::optional<std::optional<scene::SceneDeviceTransform>> seenBeforeStep;
        std::optional<scene::SceneDeviceLayoutSettings> layout;
        // A layout's: every device's transform as the person saw it when it began.
        std::shared_ptr<device_model_support::SeenEdit> layoutSeen;
    };
    std::optional<FieldInteraction> fieldInteraction_;
    // After an adoption: the open field interaction's preview shown again over the adopted
    // devices, its base rebased where the person changed nothing.
    void showFieldInteractionOverAdoption();
    // transformFieldDevice() as the project holds it.
    std::optional<scene::SceneDeviceInstance> canonicalTransformFieldDevice() const;
    // Ends the open field interaction, saving its last preview (the flush of the workspace).
    void commitFieldInteraction();
    // The layout's commit; `seen`: the devices as its interaction began.
    void commitLayoutSeen(const scene::SceneDeviceLayoutSettings& settings,
                          std::shared_ptr<device_model_support::SeenEdit> seen);
    // The articulation as each of the person's own commits left it, by instance and articulation
    // (the latest commit of each), kept while the store holds it so: a session begun before such
    // a commit saw it as its own, also across a later adoption.
    std::map<std::pair<std::string, std::string>, WorkspaceDeviceArticulationEditSession>
        ownArticulationCommits_;
    // The device edits whose commit a write from outside overtook, in the order made.
    WorkspaceOvertakenImport overtakenMutation_{*this};
    std::vector<std::function<void()>> mutationDrainWaiters_;
    std::vector<catalog::DeviceResourceSummary> resources_;
    std::vector<catalog::DeviceSceneResourceSummary> compositionResources_;
    std::vector<std::string> catalogFamilies_;
    std::vector<catalog::DeviceCatalogWarning> catalogWarnings_;
    std::int64_t matchingResourceCount_ = 0;
    std::int64_t omittedWarningCount_ = 0;
    bool isLoadingCatalog_ = false;
    std::map<std::string, scene::ResourceInstallationProgress> resourceInstallationProgress_;
    // The stop of each running installation, by resource code.
    std::map<std::string, std::shared_ptr<std::stop_source>> installationStops_;
    std::map<std::string, catalog::DeviceResourceSummary> currentResourceSummaries_;
    // Screen copies chosen in this run: asset identifier to the chosen file's name.
    std::map<std::string, std::string> screenMediaOriginalNames_;
    scene::SceneDeviceLayoutSettings layoutSettings_;
    std::map<std::string, scene::SceneDeviceTransform> previewTransforms_;
    std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoTrimPreview>>
        previewTrims_;
    std::map<std::string, std::map<std::string, WorkspaceDeviceScreenVideoAudioPreview>>
        previewAudio_;
    std::optional<scene::ProjectOperationFailure> failure_;
    std::uint64_t selectionActivationID_ = 0;
    // Last: waits for use-case work still running on worker threads.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
