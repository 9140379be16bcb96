#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Devices/SceneDeviceAppearanceSettings.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Devices/Appearance/UpdateSceneDeviceAppearanceUseCase.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// The scene-wide device appearance editor of one open workspace. `settings` is what the canvas
// draws and the inspector shows: the canonical appearance, or a live preview of a continuous edit
// (a colour pick, a slider drag). Continuous edits preview freely and queue one save when they
// end; discrete edits (a switch, a picker, a typed value) queue at once. One save loop saves the
// newest queued settings pass by pass, each in its own workspace commit turn; a failed save puts
// the canonical appearance back unless the person has moved on, and keeps the failure.
//
// Main thread only. Observed values notify through `changed` only when they differ.
class WorkspaceDeviceAppearanceModel final : public QObject, public WorkspaceEditor {
    Q_OBJECT
public:
    using Edit = std::function<void(scene::SceneDeviceAppearanceSettings&)>;

    struct Collaborators {
        std::string projectID;
        scene::SceneMutationIntentTransacting& transactor;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The appearance of the current canonical document; throws its projection failure.
        std::function<scene::SceneDeviceAppearanceSettings()> currentAppearance;
        // The revision the next commit expects.
        std::function<std::int64_t()> currentRevision;
    };

    // `initial` is the opened document's appearance (the session fails the opening when it
    // cannot be read).
    WorkspaceDeviceAppearanceModel(Collaborators collaborators,
                                   scene::SceneDeviceAppearanceSettings initial,
                                   QObject* parent = nullptr);
    ~WorkspaceDeviceAppearanceModel() override;

    const scene::SceneDeviceAppearanceSettings& settings() const { return settings_; }
    std::optional<scene::SceneDeviceAppearanceSettings> queuedSettings() const {
        if (!saveLoop_.hasWaiting())
            return std::nullopt;
        return saveLoop_.waiting().back().edited;
    }
    const std::optional<scene::SceneDeviceAppearanceSettings>& interactionBaseline() const {
        return interactionBaseline_;
    }
    bool isSaving() const override { return isSaving_; }
    bool hasSaveTask() const { return saveLoop_.isRunning(); }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);

    void beginInteraction();
    void preview(const scene::SceneDeviceAppearanceSettings& settings);
    void commitInteraction();
    void applyDiscreteChange(const Edit& edit);
    // Adopts the document's appearance, dropping what waits; throws its projection failure
    // (after the queue, the loop and the interaction have been dropped). `afterOutsideWrite`: a
    // failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);

    // "device_appearance_" and a fresh lower-case UUID.
    static std::string makeRequestID();
    // The discrete edits the appearance controls send.
    static Edit clayEdit(bool enabled);
    static Edit resetCustomColorEdit();

    // Workspace editor.
    WorkspaceEditorKind editorKind() const override {
        return WorkspaceEditorKind::deviceAppearance;
    }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    bool hasUnsavedEdits() const override;
    // The save loop's edits; a live interaction stays open across an adoption.
    bool hasQueuedSaves() const override;
    // A control drag is open (also while an earlier save runs).
    bool hasLiveInteraction() const override { return interactionBaseline_.has_value(); }
    void adoptOutsideWrite() override;
    // Commits the interaction, then waits for the save loop.
    void flushPendingChanges(std::function<void()> done) override;
    // Waits for the save loop, leaving a live interaction open.
    void flushQueuedSaves(std::function<void()> done) override;
    void cancelLiveInteraction() override;
    // The canonical document the workspace editor reload adopts.
    void setCanonicalDocumentSource(std::function<const scene::SceneDocument&()> document) {
        canonicalDocument_ = std::move(document);
    }

Q_SIGNALS:
    void changed();
    void failureChanged();
    void savingChanged();

private:
    using SectionEdit = WorkspaceSectionEdit<scene::SceneDeviceAppearanceSettings>;

    void setSettings(const scene::SceneDeviceAppearanceSettings& settings);
    void setSaving(bool saving);
    // Queues the person's change from `base` (what they edited) to `settings`.
    void enqueue(const scene::SceneDeviceAppearanceSettings& base,
                 const scene::SceneDeviceAppearanceSettings& settings);
    // Read in the turn: the save a worker runs with the landed edit; it returns the stored
    // settings.
    using SaveCommit = std::function<scene::SceneDeviceAppearanceSettings(
        const SectionEdit& landed,
        const std::optional<scene::SceneDeviceAppearanceSettings>& current)>;
    SaveCommit saveWork();
    void saveSucceeded(const SectionEdit& edit, const scene::SceneDeviceAppearanceSettings& stored,
                       const std::vector<std::string>& conflicts);
    void failSave(const scene::SceneDeviceAppearanceSettings& saved, std::exception_ptr error);
    void restoreCanonicalSettings(const scene::SceneDeviceAppearanceSettings& saved);
    static bool isValid(const scene::SceneDeviceAppearanceSettings& settings);

    Collaborators collaborators_;
    std::function<const scene::SceneDocument&()> canonicalDocument_;
    scene::UpdateSceneDeviceAppearanceUseCase updateAppearance_;
    std::optional<scene::SceneDeviceAppearanceSettings> interactionBaseline_;
    // What the live interaction shows once an outside write was adopted during it and it ends with
    // nothing to save: the adopted appearance, not the one it began on.
    std::optional<scene::SceneDeviceAppearanceSettings> interactionRestore_;
    // The baseline before the first outside write adopted during the live interaction. A field
    // not yet previewed when the write was adopted reads as left alone there; its commit saves
    // every field the interaction changed from this, so another writer's change of it is told.
    std::optional<scene::SceneDeviceAppearanceSettings> interactionSeen_;
    scene::SceneDeviceAppearanceSettings settings_;
    bool isSaving_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;
    WorkspaceEditorSaveLoop<SectionEdit, scene::SceneDeviceAppearanceSettings> saveLoop_;
    // Last: waits for saves still running on worker threads.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
