#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepRecords.h"
#include "Mirel/Workspace/History/WorkspaceHistoryPanelConfiguration.h"

namespace mirel::repository {
class WorkspaceMutationCoordinator;
class WorkspaceHistoryAssetRetentionControlling;
}  // namespace mirel::repository

namespace mirel::workspace {

class NavigateSceneHistoryUseCase;
class NavigateWorkspaceHistoryStepUseCase;
class SceneHistoryJournal;
class WorkspaceMutationIntentQueue;
struct NavigateSceneHistoryResult;
enum class WorkspaceOutsideWriter;

// The undo history of one open workspace as the history panel, the Undo and Redo commands and the
// automation control channel see it. The journal holds the entries; this model publishes the
// journal's state, moves through it with the navigation use cases while holding the workspace's
// commit turn (so a navigation never overlaps another commit), makes every editor adopt the
// restored document, and keeps the failure the workspace's history alert shows.
//
// One navigation runs at a time: an interactive request during a navigation is ignored, an
// automation request fails with `busyFailure`. A cancelled failure is never shown.
//
// Nothing the person did is dropped by a navigation: none runs while a drag or a typing burst is
// open (an interactive one is not taken, an automation one fails with liveInteractionFailure),
// and a change a full disk refused that an editor keeps is taken back by undo, or saved again
// before any other step; still refused, the step is not taken (the editor tells the disk
// failure; automation fails with keptChangeFailure). Both are checked again in the commit turn.
//
// Main thread only. The journal, the queue and the use cases must outlive every navigation
// started here; the session guarantees that by draining the queue before it is released.
class WorkspaceHistoryModel final : public QObject {
    Q_OBJECT
public:
    // Makes every editor adopt `document`, the workspace's document after a navigation whose
    // previous revision is `previousRevision`; throws the first failure (nothing after it adopts).
    using ReloadCanonical =
        std::function<void(const scene::SceneDocument& document, std::int64_t previousRevision)>;

    // `historyAssetRetention`, when given, is ensured when the model starts.
    WorkspaceHistoryModel(
        std::string projectID, SceneHistoryJournal& journal,
        std::shared_ptr<const NavigateSceneHistoryUseCase> navigateHistory,
        std::shared_ptr<NavigateWorkspaceHistoryStepUseCase> navigateStep,
        WorkspaceMutationIntentQueue& mutationQueue, std::function<std::int64_t()> currentRevision,
        ReloadCanonical reloadCanonical,
        repository::WorkspaceHistoryAssetRetentionControlling* historyAssetRetention = nullptr,
        QObject* parent = nullptr);
    ~WorkspaceHistoryModel() override;

    // Installs the coordinator's history observers (each recorded commit updates `state`, each
    // history maintenance failure is presented), makes sure the history's media are retained,
    // then loads the journal's state. Called once, right after construction.
    void start(repository::WorkspaceMutationCoordinator& coordinator);

    WorkspaceHistoryPanelConfiguration panelConfiguration();
    // Jumps to an entry; nothing happens for the current entry, an unknown one, or before the
    // first state has arrived.
    void select(const std::string& entryID);
    // Undo first asks `takeBackKeptChange` (see setTakeBackKeptChange): a change the person made
    // that a full disk refused and an editor still shows is what it takes back, without a step.
    void undo();
    void redo();
    // What undo asks before it steps: takes back one kept change an editor shows, true when one
    // was taken back.
    void setTakeBackKeptChange(std::function<bool()> takeBack) {
        takeBackKeptChange_ = std::move(takeBack);
    }
    // Whether an editor shows a kept change undo would take back: undo is offered then too.
    void setShowsKeptChange(std::function<bool()> showsKeptChange) {
        showsKeptChange_ = std::move(showsKeptChange);
    }
    // Saves the kept changes again through the editors' own flush, then runs its argument. Redo,
    // a jump and every automation step run it first: a change still kept then refuses the step,
    // so no navigation ever drops it.
    void setSaveKeptChanges(std::function<void(std::function<void()> done)> save) {
        saveKeptChanges_ = std::move(save);
    }
    // Whether a live interaction of the person is open (a drag, a typing burst): no navigation
    // runs under it and none is offered; an interactive one is not taken, an automation one is
    // refused.
    void setHasLiveInteraction(std::function<bool()> hasLiveInteraction) {
        hasLiveInteraction_ = std::move(hasLiveInteraction);
    }
    // The document the workspace holds, read in the commit turn: an undo or redo after another
    // writer wrote lands per field on it. Without it every step moves the cursor.
    void setCurrentDocument(std::function<scene::SceneDocument()> currentDocument) {
        currentDocument_ = std::move(currentDocument);
    }
    // Re-reads whether an editor shows a kept change and whether a live interaction is open;
    // emits keptChangeChanged and liveInteractionChanged for what changed.
    void refreshOffer();
    // While an editor shows a change a full disk refused, it is saved again once every
    // `interval` (one save at a time, none while the person is mid-edit or a step runs), so it is
    // saved by itself once there is room; until then Quit names it as unsaved.
    void setKeptChangeRetryInterval(std::chrono::milliseconds interval);
    static constexpr std::chrono::seconds kKeptChangeRetryInterval{10};

    // Undo and redo are offered only while no live interaction is open, so neither is ever
    // offered to do nothing.
    bool canUndo() const;
    bool canRedo() const;
    bool isProcessing() const { return isProcessing_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    // The history alert clears it with none.
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    const std::optional<repository::SceneHistoryState>& state() const { return state_; }

    // One receipted undo or redo step for the control channel ("history.navigate"); `done` runs
    // on the main thread with the step's result or its failure unchanged (the busy failure, the
    // queue's or the use case's ProjectOperationFailure, or the failure of an editor reload).
    // Nothing is shown to the user on this path.
    void navigateForAutomation(
        const NavigateWorkspaceHistoryStepRequest& request,
        std::function<void(support::Outcome<NavigateWorkspaceHistoryStepResult>)> done);

    // "revision_conflict": a step not taken back because `writer` changed one of its fields
    // since; in the interface language, naming the writer.
    static scene::ProjectOperationFailure changedSinceStepFailure(WorkspaceOutsideWriter writer);

    // Shown once undo took back a write from outside (the entry `entryID`), since nothing of the
    // person's was left to take back: it says it was the agent's change, or one made outside this
    // window. In the interface language; nothing failed.
    static scene::ProjectOperationFailure undidOutsideWriteNotice(const std::string& entryID);
    static bool isUndidOutsideWriteNotice(const scene::ProjectOperationFailure& failure);

    // The title of an action in the current interface language.
    static QString title(const repository::SceneHistoryAction& action);
    // An entry's title as the panel lists it: its action's, and for a write adopted from outside
    // whose it was ("Device Appearance, by the agent").
    static QString entryTitle(const repository::SceneHistoryEntry& entry);

    // "internal_error" "Mirel could not navigate project history.": any failure that is not a
    // project operation failure.
    static const scene::ProjectOperationFailure& internalFailure();
    // "invalid_operation" "Workspace History is already navigating."
    static const scene::ProjectOperationFailure& busyFailure();
    // "invalid_operation": an automation step asked for while the person's drag or typing is open.
    static const scene::ProjectOperationFailure& liveInteractionFailure();
    // "persistence_failed": a step refused because a change the person made could not be saved
    // (a full disk) and would be lost by the step.
    static const scene::ProjectOperationFailure& keptChangeFailure();
    // "invalid_operation": a redo whose steps were replaced by the kept change it saved first.
    static const scene::ProjectOperationFailure& redoSupersededFailure();

Q_SIGNALS:
    void stateChanged();
    void processingChanged();
    void failureChanged();
    // Whether an editor shows a kept change (so whether undo is offered) changed.
    void keptChangeChanged();
    // Whether a live interaction is open (so whether undo and redo are offered) changed.
    void liveInteractionChanged();
    // A step the person took (undo, redo, a jump) is in the project and every editor has adopted
    // it. A drag the person began while it was being saved counts it as seen: it is their own
    // change, never another writer's. Not emitted for an automation step.
    void personsStepLanded();

private:
    struct Undo {};
    struct Redo {};
    using NavigationTarget = std::variant<Undo, Redo, std::string>;

    void navigate(NavigationTarget target);
    // `savedKeptChange`: a kept change was saved for this step just before.
    void startNavigation(NavigationTarget target, std::shared_ptr<std::stop_source> task,
                         bool savedKeptChange);
    void startAutomation(
        const NavigateWorkspaceHistoryStepRequest& request,
        std::shared_ptr<std::function<void(support::Outcome<NavigateWorkspaceHistoryStepResult>)>>
            answer);
    bool showsKeptChange() const { return showsKeptChange_ && showsKeptChange_(); }
    bool hasLiveInteraction() const { return hasLiveInteraction_ && hasLiveInteraction_(); }
    std::optional<std::string> targetEntryID(const NavigationTarget& target) const;
    // A step refused because the project on disk moved past the revision the workspace holds.
    static bool isMovedOnByUnreadWrite(const std::exception_ptr& failure,
                                       std::int64_t heldRevision);
    void finishNavigation(std::exception_ptr failure,
                          const std::optional<NavigateSceneHistoryResult>& result);
    void finishAutomation(
        std::exception_ptr failure, std::optional<NavigateWorkspaceHistoryStepResult> result,
        const std::function<void(support::Outcome<NavigateWorkspaceHistoryStepResult>)>& done);
    // Shows a failure: a cancelled one is dropped, a project failure kept as is, anything else
    // becomes `internalFailure`.
    void present(std::exception_ptr failure);
    void setState(std::optional<repository::SceneHistoryState> state);
    void setProcessing(bool processing);
    void reloadJournalState();

    const std::string projectID_;
    SceneHistoryJournal& journal_;
    const std::shared_ptr<const NavigateSceneHistoryUseCase> navigateHistory_;
    const std::shared_ptr<NavigateWorkspaceHistoryStepUseCase> navigateStep_;
    WorkspaceMutationIntentQueue& mutationQueue_;
    const std::function<std::int64_t()> currentRevision_;
    const ReloadCanonical reloadCanonical_;
    std::function<bool()> takeBackKeptChange_;
    std::function<bool()> showsKeptChange_;
    std::function<void(std::function<void()>)> saveKeptChanges_;
    std::function<bool()> hasLiveInteraction_;
    std::function<scene::SceneDocument()> currentDocument_;
    // How often the running step waited for a write from outside to be read and was tried again.
    static constexpr int kMaximumRetriesAfterOutsideWrite = 8;
    static constexpr std::chrono::seconds kLongestWaitForOutsideWrite{3};
    int retriesAfterOutsideWrite_ = 0;
    // The newest entry of the person's own when the running step was asked for.
    std::string personsNewestAtRequest_;
    // The write from outside the running undo takes back.
    std::optional<std::string> undoneOutsideEntryID_;
    void retryKeptChanges();
    // What refreshOffer last read.
    bool showedKeptChange_ = false;
    QTimer* keptChangeRetry_ = nullptr;
    bool retryingKeptChanges_ = false;
    bool hadLiveInteraction_ = false;
    repository::WorkspaceHistoryAssetRetentionControlling* const historyAssetRetention_;

    // The running interactive navigation, to cancel it; none when idle.
    std::shared_ptr<std::stop_source> navigationTask_;
    std::optional<repository::SceneHistoryState> state_;
    bool isProcessing_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;
    // The retention and navigation work running on other threads reaches the repository; the
    // model waits for it when it goes, so none outlives what it uses.
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
