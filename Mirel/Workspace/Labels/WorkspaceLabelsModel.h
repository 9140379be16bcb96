#pragma once

#include <QObject>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Labels/UseCases/SceneDirectionalLabelMutation.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Background/WorkspaceEditorTask.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceEditorSaveLoop.h"

namespace mirel::scene {
class UpdateSceneDirectionalLabelsUseCase;
class SceneDirectionalLabelFontValidating;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// The directional-labels editor of one open workspace. `settings` is what the inspector and the
// canvas show, ahead of the document while a preview or a save is pending. Continuous controls
// preview (validated, never saved) and end with `commitInteraction`, which queues one save;
// discrete controls make one `applyEdit` each. Queued mutations are saved one at a time in the
// workspace's mutation turn; consecutive replacements still waiting are merged into the newest. A
// failed save puts the stored settings back only when nothing else waits and the user has not
// edited since.
//
// Main thread only. `changed` reports any observed value that changed (never an equal
// assignment); `failureChanged` reports `failure` alone.
class WorkspaceLabelsModel final : public QObject, public WorkspaceEditor {
    Q_OBJECT
public:
    struct Collaborators {
        std::string projectID;
        const scene::UpdateSceneDirectionalLabelsUseCase& updateLabels;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The labels of the canonical document (the workspace default without a record); throws
        // for a malformed record.
        std::function<scene::SceneDirectionalLabelSettings()> currentSettings;
        std::function<std::int64_t()> currentRevision;
        std::function<const scene::SceneDocument&()> currentDocument;
    };

    struct PendingMutation {
        using Section = scene::SceneDirectionalLabelSettings;
        scene::SceneDirectionalLabelMutation mutation;
        scene::SceneDirectionalLabelSettings presentedSettings;
        // The labels the person edited: a replacement writes only what it changed from them.
        scene::SceneDirectionalLabelSettings base;

        // A replacement writes onto `current` only what it changed from `base`, merged by slot;
        // clearing and resetting the placement act on the labels as they are.
        WorkspaceLandedEdit<PendingMutation> landedOn(
            const scene::SceneDirectionalLabelSettings& current) const;
    };

    // Reads `settings` from `document`; throws the projection's failure for a malformed record.
    WorkspaceLabelsModel(Collaborators collaborators, const scene::SceneDocument& document,
                         QObject* parent = nullptr);
    ~WorkspaceLabelsModel() override;

    // Observed state.
    const scene::SceneDirectionalLabelSettings& settings() const { return settings_; }
    // Publishes only; never saves.
    void setSettings(const scene::SceneDirectionalLabelSettings& settings);
    bool isSaving() const override { return isSaving_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    void clearFailure() { setFailure(std::nullopt); }
    const std::shared_ptr<WorkspaceEditorTask>& saveTask() const { return saveLoop_.task(); }
    const std::deque<PendingMutation>& pendingMutations() const { return saveLoop_.waiting(); }
    const std::optional<scene::SceneDirectionalLabelSettings>& interactionBaseline() const {
        return interactionBaseline_;
    }
    const std::string& projectID() const { return collaborators_.projectID; }

    // Some slot has a non-empty text (spaces count).
    bool hasVisibleText() const;
    bool canClearAll() const;
    // The placement is the default: following, levitation of the workspace default.
    bool hasDefaultPlacement() const;

    // Live interaction.
    void beginInteraction();
    void previewText(const std::string& text, scene::SceneDirectionalLabelSlot slot);
    void previewStyle(const scene::SceneDirectionalLabelStyle& style,
                      scene::SceneDirectionalLabelSlot slot);
    // Previews any change of the settings (the levitation field).
    void previewSettings(const std::function<void(scene::SceneDirectionalLabelSettings&)>& change);
    void commitInteraction();

    // Discrete edits.
    void applyEdit(const std::function<void(scene::SceneDirectionalLabelSettings&)>& change);
    void clearAll();
    void resetPlacement();

    // Adopts a canonical document after undo, redo or an outside change; throws when its label
    // record cannot be read (the queued work is dropped all the same).
    // `afterOutsideWrite`: a failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);
    // Checks in the background that the fonts the labels use are installed; publishes the
    // font failure unless the fonts in use changed meanwhile. `validator` outlives the model.
    void validateStoredFontOnOpen(const scene::SceneDirectionalLabelFontValidating& validator);

    // The failure of a save that failed for an unexpected reason.
    static scene::ProjectOperationFailure saveFailure();
    static scene::ProjectOperationFailure fontNotInstalledFailure();
    // "directional_labels_" and a fresh lower-case UUID.
    static std::string makeRequestID();

    // WorkspaceEditor.
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::labels; }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    bool hasUnsavedEdits() const override;
    // The save loop's edits; a live interaction stays open across an adoption.
    bool hasQueuedSaves() const override;
    void adoptOutsideWrite() override;
    void flushPendingChanges(std::function<void()> done) override;
    // Waits for the save loop, leaving a live interaction open.
    void flushQueuedSaves(std::function<void()> done) override;
    void cancelLiveInteraction() override;
    // Undo's first step while text a full disk refused is shown: the labels show what the project
    // holds again, the refusal cleared.
    bool takeBackKeptChange() override;
    // Text a full disk refused is kept, no typing burst open and no save waiting or running.
    bool showsKeptChange() const override {
        return keptBase_ && !interactionBaseline_ && !saveLoop_.hasWaiting() &&
               !saveLoop_.isRunning();
    }
    // A typing burst or a slider drag is open.
    bool hasLiveInteraction() const override { return interactionBaseline_.has_value(); }

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    template <typename Value>
    void assign(Value& field, const Value& value) {
        if (field == value)
            return;
        field = value;
        Q_EMIT changed();
    }
    // The settings with `change` applied, validated; none when unchanged or invalid.
    std::optional<scene::SceneDirectionalLabelSettings> derived(
        const std::function<void(scene::SceneDirectionalLabelSettings&)>& change) const;
    void preview(const std::function<void(scene::SceneDirectionalLabelSettings&)>& change);
    void enqueueReplace(const scene::SceneDirectionalLabelSettings& base,
                        const scene::SceneDirectionalLabelSettings& settings);
    void enqueue(scene::SceneDirectionalLabelMutation mutation,
                 const scene::SceneDirectionalLabelSettings& presentedSettings);
    void startSaveLoopIfNeeded();
    // Read in the turn: the save a worker runs with the landed edit and the stored labels it was
    // landed on; it returns the stored settings.
    using SaveCommit = std::function<scene::SceneDirectionalLabelSettings(
        const PendingMutation& landed,
        const std::optional<scene::SceneDirectionalLabelSettings>& stored)>;
    SaveCommit saveWork(std::stop_token stop);
    void saveSucceeded(const PendingMutation& pending,
                       const scene::SceneDirectionalLabelSettings& stored,
                       const std::vector<std::string>& conflicts);
    void saveFailed(const PendingMutation& pending, std::exception_ptr failure);
    std::set<std::string> fontNamesInUse() const;
    void checkFont(const scene::SceneDirectionalLabelFontValidating& validator,
                   std::shared_ptr<WorkspaceEditorTask> task, std::set<std::string> names,
                   std::size_t index);

    Collaborators collaborators_;
    std::shared_ptr<WorkspaceEditorTask> fontCheckTask_;
    // The font check given at open; each save checks the fonts again with it.
    const scene::SceneDirectionalLabelFontValidating* fontValidator_ = nullptr;
    // The fonts last found missing, reported once until the labels use other fonts.
    std::set<std::string> reportedMissingFonts_;
    std::optional<scene::SceneDirectionalLabelSettings> interactionBaseline_;
    // What the live interaction shows once an outside write was adopted during it and it ends with
    // nothing to save: the adopted labels, not the ones it began on.
    std::optional<scene::SceneDirectionalLabelSettings> interactionRestore_;
    scene::SceneDirectionalLabelSettings settings_;
    bool isSaving_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;
    // The base of a failed save whose text stays shown (a full disk): the next edit carries it.
    std::optional<scene::SceneDirectionalLabelSettings> keptBase_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    WorkspaceEditorSaveLoop<PendingMutation, scene::SceneDirectionalLabelSettings> saveLoop_;
    // Last: waits for the work that still uses the use case.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
