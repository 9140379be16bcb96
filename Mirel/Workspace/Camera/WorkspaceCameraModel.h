#pragma once

#include <QObject>
#include <QSizeF>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraOrientation.h"
#include "Mirel/Scene/Camera/SceneCameraRotationCommand.h"
#include "Mirel/Scene/Camera/SceneCameraSettings.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/BackgroundWorkGroup.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraEditTarget.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraInteractionProjection.h"
#include "Mirel/Workspace/Session/WorkspaceEditor.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::scene {
class SceneMutationIntentTransacting;
class SceneFramingBoundsProviding;
struct SceneCameraEvaluation;
struct SceneDocument;
}  // namespace mirel::scene

namespace mirel::workspace {

class WorkspaceMutationIntentQueue;

// The camera editor of one open workspace. `settings` is the camera the canvas renders and the
// inspector shows: the authored camera, the camera the timeline evaluated at the playhead, or a
// live preview of an edit in progress. Every direct edit (an inspector control, a canvas drag, a
// rotation press, a focus pick) asks the timeline what it may change (its edit target), previews
// validated candidates at once, and commits once: to the timeline's animation endpoints, or to
// the authored camera through the save loop, which saves the newest queued camera one pass at a
// time in the workspace's mutation turn. A failed save clears the queue, records `failure` and
// lets the canonical camera be presented again.
//
// Main thread only. Observed values notify through `changed` only when they differ.
class WorkspaceCameraModel final : public QObject, public WorkspaceEditor {
    Q_OBJECT
public:
    // An inspector edit: previews start again from `baseline`; the commit goes to `editTarget`
    // (none when the timeline allowed no camera edit when the session began) and writes what
    // changed from `commitBase`: the camera the person saw before the shown, uncommitted one-shot
    // preview the session takes over, else `baseline`.
    struct InspectorEditSession {
        std::string id;
        scene::SceneCameraSettings baseline;
        std::optional<WorkspaceCameraEditTarget> editTarget;
        scene::SceneCameraSettings commitBase;
        // What the session shows once an outside write was adopted during it and it ends with
        // nothing to save: the adopted camera, not the one it began on.
        std::optional<scene::SceneCameraSettings> restore;
        // `commitBase` as it was before the first outside write adopted during the session. A
        // field of the shared number box changes only at its commit, so an adoption cannot tell
        // it is the person's: the commit takes this camera's value for every field the session
        // changed, so another writer's change of it met meanwhile is told, not overwritten.
        std::optional<scene::SceneCameraSettings> seenBase;
    };

    // A change of one camera, applied to a copy.
    using Mutation = std::function<void(scene::SceneCameraSettings&)>;

    struct Collaborators {
        std::string projectID;
        // The workspace's transactor (its mutation coordinator); blocking, called off the main
        // thread.
        scene::SceneMutationIntentTransacting& transactor;
        WorkspaceMutationIntentQueue& mutationQueue;
        // The revision of the workspace's current document.
        std::function<std::int64_t()> currentRevision;
        // Called after a save changed the document, and after a failed save.
        std::function<void()> canonicalDocumentDidChange;
    };

    WorkspaceCameraModel(Collaborators collaborators, const scene::SceneDocument& document,
                         QObject* parent = nullptr);
    ~WorkspaceCameraModel() override;

    // Observed state.
    const scene::SceneCameraSettings& settings() const { return settings_; }
    const std::optional<scene::SceneCameraOrientation>& presentationOrientation() const {
        return presentationOrientation_;
    }
    bool isRotationAnimating() const { return burst_.has_value(); }
    bool isSavingCamera() const { return isSaving_; }
    const std::optional<scene::ProjectOperationFailure>& failure() const { return failure_; }
    void clearFailure();
    std::optional<CanvasInteractionKind> interactionKind() const;
    const std::optional<InspectorEditSession>& inspectorEditSession() const {
        return inspectorEditSession_;
    }
    std::optional<scene::SceneCameraSettings> queuedSettings() const {
        return queued_ ? std::optional(queued_->edited) : std::nullopt;
    }
    const std::optional<bool>& pendingFocusBlurEnabled() const { return pendingFocusBlurEnabled_; }
    bool pendingReset() const { return pendingReset_; }
    bool hasSaveLoop() const { return loop_ != nullptr; }

    // Timeline routing. `routeCommit` returns true when it took the commit; `currentEditTarget`
    // answers none while camera edits are not allowed; `interactionWillBegin` runs at the start
    // of every direct edit. Until configured, every edit goes to the authored camera.
    using RouteCommit =
        std::function<bool(const scene::SceneCameraSettings&, const WorkspaceCameraEditTarget&)>;
    using CurrentEditTarget = std::function<std::optional<WorkspaceCameraEditTarget>()>;
    void configureTimelineRouting(RouteCommit routeCommit, CurrentEditTarget currentEditTarget,
                                  std::function<void()> interactionWillBegin);
    std::optional<WorkspaceCameraEditTarget> currentEditTarget() const;
    // Focus edits (a focus picked on the canvas, custom focus begun) keep the framing on screen:
    // `focusEditWillBegin` runs instead of `interactionWillBegin` (it pauses without presenting
    // another camera), and `routeFocusCommit` writes the new focus blur into the timeline's
    // keyframes, returning false when the edit goes to the authored camera. Unset, focus edits
    // are direct edits like any other.
    using RouteFocusCommit = std::function<bool(const scene::SceneCameraSettings::FocusBlur&,
                                                const WorkspaceCameraEditTarget&)>;
    void configureTimelineFocusRouting(RouteFocusCommit routeFocusCommit,
                                       std::function<void()> focusEditWillBegin);

    // Inspector edit contract.
    InspectorEditSession beginInspectorEdit();
    void preview(const InspectorEditSession* session, const Mutation& mutation);
    void preview(const Mutation& mutation);
    void commit(const InspectorEditSession* session);
    // Ends the open inspector session saving nothing (Escape in a typed box): the camera the
    // project holds shows again, the one adopted during the session if any.
    void cancelInspectorEdit();
    // Saves the camera shown to `target`: what the person changed from `base`, the camera they
    // saw when the edit began.
    void commitTo(const WorkspaceCameraEditTarget& target, const scene::SceneCameraSettings& base);
    std::optional<WorkspaceCameraEditTarget> prepareForDirectEdit();
    std::optional<WorkspaceCameraEditTarget> prepareForFocusEdit();

    // The timeline's camera at its current context.
    void presentTimeline(const scene::SceneCameraEvaluation& evaluation);
    // The document's authored camera, presented like a timeline evaluation but with no
    // orientation override (the canvas derives it from the Euler angles): what a workspace
    // without a timeline shows after its document changed.
    void presentCanonicalCamera(const scene::SceneCameraSettings& settings);
    // A camera edit the timeline saved into clip endpoints ended: a failure shows as this model's
    // own (an edit the agent's write overtook says so), a success (null) clears the last one.
    void presentTimelineSaveOutcome(std::exception_ptr failure);

    // Focus.
    void setFocusTarget(scene::SceneCameraFocusTarget target, double distance);
    void beginCustomFocus();

    // Canvas drags.
    void previewInteraction(CanvasInteractionKind kind, QSizeF translation, QSizeF viewportSize);
    void endInteraction(CanvasInteractionKind kind);
    // Pan puts the camera back on the centre lines; dolly moves it to the depth that frames the
    // scene's devices and labels (the default depth without anything to frame).
    void resetInteraction(CanvasInteractionKind kind);
    void cancelInteraction();

    // Rotation presses, animated over 0.22 s on the frame timer and committed 0.1 s after the
    // camera rests. Returns whether the press started or retargeted a burst.
    bool applyRotationCommand(scene::SceneCameraRotationCommand command, bool reduceMotion);
    void frameTimerDidFire(double seconds);
    void cancelRotationAnimation();
    void discardRotationAnimationPreview();

    // Saving.
    void reset();
    void setFocusBlurEnabled(bool enabled);
    void flushPendingChanges(std::function<void()> done) override;
    // `afterOutsideWrite`: a failure shown stays (see WorkspaceEditor::adoptOutsideWrite).
    void reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                     bool afterOutsideWrite = false);

    // WorkspaceEditor.
    WorkspaceEditorKind editorKind() const override { return WorkspaceEditorKind::camera; }
    void validateCanonical(const scene::SceneDocument& document) const override;
    void reloadFromCanonical() override;
    bool hasUnsavedEdits() const override;
    // Saves, a reset, the focus-blur switch and a rotation burst; a live edit of the authored
    // camera or of the timeline's keyframes stays open across an adoption, landed on them as
    // adopted.
    bool hasQueuedSaves() const override;
    // A camera drag or an inspector session is open (also while an earlier save runs).
    bool hasLiveInteraction() const override {
        return interaction_.has_value() || inspectorEditSession_.has_value();
    }
    void flushQueuedSaves(std::function<void()> done) override;
    void adoptOutsideWrite() override;
    bool waitsForOutsideWrite() const override { return parked_ && !loop_; }
    void cancelLiveInteraction() override;
    bool blocksProjectRemoval() const override;
    bool isSaving() const override { return isSaving_; }
    // Where reloadFromCanonical reads the document from.
    void setCanonicalDocumentSource(std::function<const scene::SceneDocument&()> source);
    // What a reset frames; without it (or without a document source) a reset goes to the
    // workspace default camera.
    void setFramingBounds(std::shared_ptr<const scene::SceneFramingBoundsProviding> bounds);

    static constexpr double kRotationSegmentSeconds = 0.22;
    static constexpr double kRotationSettleSeconds = 0.1;

Q_SIGNALS:
    // Any observed value changed.
    void changed();
    // `failure` became present or changed.
    void failureChanged();
    // The workspace ended live edits before removing its project (click-to-focus ends too).
    void liveInteractionCancelled();

private:
    std::optional<double> framedDepth() const;
    // Every live edit saves to the authored camera or to the timeline's keyframes (none is a
    // preview the timeline saves nowhere), so it stays open across an adoption.
    bool liveEditsStayOpen() const;
    // What the commit of `session` saves from: `commitBase`, with the camera the person saw when
    // the session began for every field they changed in it.
    scene::SceneCameraSettings committedBase(const InspectorEditSession& session) const;
    // The model's own copy of `session` (same id), else `session`.
    const InspectorEditSession* ownSession(const InspectorEditSession* session) const;
    struct ActiveInteraction {
        CanvasInteractionKind kind;
        scene::SceneCameraSettings baseline;
        WorkspaceCameraEditTarget editTarget;
        // What cancelling the drag shows once an outside write was adopted during it: the
        // adopted camera, not the one the drag began on.
        std::optional<scene::SceneCameraSettings> restore;
    };
    struct Burst {
        std::string id;
        WorkspaceCameraEditTarget editTarget;
        scene::SceneCameraSettings commitBaseline;
        scene::SceneCameraSettings segmentStart;
        scene::SceneCameraOrientation segmentStartOrientation;
        scene::SceneCameraSettings logicalTarget;
        std::optional<double> segmentStartedAt;
        std::optional<double> settleStartedAt;
        bool usesShortestOrientation = false;
        bool reduceMotion = false;
    };
    enum class PassKind { update, reset, focusBlur };
    struct SaveLoop;
    using CameraEdit = WorkspaceSectionEdit<scene::SceneCameraSettings>;
    using Conflicts = std::shared_ptr<std::vector<std::string>>;
    // What an update's commit met when it was built on a write from outside.
    using Landed = std::shared_ptr<std::optional<WorkspaceSaveLanding>>;
    // Who wrote the revision a reset or the focus-blur switch met and was refused on, because
    // that write changed what it writes.
    using RefusedBy = std::shared_ptr<std::optional<WorkspaceOutsideWriter>>;

    void setSettings(const scene::SceneCameraSettings& settings, bool notifyAlways = false);
    void present(scene::SceneCameraSettings settings,
                 const std::optional<scene::SceneCameraOrientation>& orientation);
    void setPresentationOrientation(const std::optional<scene::SceneCameraOrientation>& value);
    void setSaving(bool saving);
    void setFailure(std::optional<scene::ProjectOperationFailure> failure);
    bool validateAndPresent(const scene::SceneCameraSettings& candidate);
    void applyFocusBlur(const scene::SceneCameraSettings::FocusBlur& focusBlur,
                        const WorkspaceCameraEditTarget& target);
    scene::SceneCameraSettings rotationSegmentStart();
    void applyRotationPreview(const scene::SceneCameraSettings& settings,
                              const std::optional<scene::SceneCameraOrientation>& orientation);
    void finishRotationAnimation(const std::string& burstID);

    void startSaveLoopIfNeeded();
    void runPass(std::shared_ptr<SaveLoop> loop);
    // Main thread, in the mutation turn: the pass's request and the work a worker runs for it.
    // An update writes only what the person changed from the edit's base, landed on the camera
    // as it is; `conflicts` hears the fields of it the project's value kept, `refusedBy` the
    // writer whose change refused a reset or the switch.
    std::function<std::optional<scene::SceneCameraSettings>()> prepareCommit(
        PassKind kind, const CameraEdit& edit, std::optional<bool> focusBlurValue,
        const Conflicts& conflicts, const Landed& landed, const RefusedBy& refusedBy,
        std::stop_token stop);
    // Queues `settings`, edited from `base`, as the camera to save; edits folded into one still
    // waiting keep the base of the first.
    void queueSettings(const scene::SceneCameraSettings& settings,
                       const scene::SceneCameraSettings& base);
    void dropQueue();
    // The camera of the canonical document, none without a document source.
    std::optional<scene::SceneCameraSettings> canonicalCamera() const;
    void passSucceeded(std::shared_ptr<SaveLoop> loop, PassKind kind,
                       const scene::SceneCameraSettings& taken, std::optional<bool> focusBlurValue,
                       const std::optional<scene::SceneCameraSettings>& stored,
                       const std::vector<std::string>& conflicts);
    void passFailed(std::shared_ptr<SaveLoop> loop, PassKind kind, const CameraEdit& taken,
                    std::exception_ptr failure, std::optional<WorkspaceOutsideWriter> refusedBy);
    void endLoop(const std::shared_ptr<SaveLoop>& loop);
    void runFlush(std::function<void()> done);

    Collaborators collaborators_;
    RouteCommit routeCommit_;
    CurrentEditTarget currentEditTarget_;
    RouteFocusCommit routeFocusCommit_;
    std::function<void()> focusEditWillBegin_;
    std::function<void()> interactionWillBegin_;
    std::function<const scene::SceneDocument&()> canonicalDocument_;
    std::shared_ptr<const scene::SceneFramingBoundsProviding> framingBounds_;

    scene::SceneCameraSettings settings_;
    std::optional<scene::SceneCameraOrientation> presentationOrientation_;
    // The camera to save and the camera it rests on (what the person edited).
    std::optional<CameraEdit> queued_;
    // The camera shown when a one-shot edit without a session began (its preview).
    std::optional<scene::SceneCameraSettings> directBaseline_;
    // A save the project on disk had moved past waits for the adoption of that write, which is
    // asked for at once.
    bool parked_ = false;
    std::optional<bool> pendingFocusBlurEnabled_;
    bool pendingReset_ = false;
    bool isSaving_ = false;
    std::optional<scene::ProjectOperationFailure> failure_;
    std::optional<ActiveInteraction> interaction_;
    std::optional<InspectorEditSession> inspectorEditSession_;
    std::optional<Burst> burst_;
    std::shared_ptr<SaveLoop> loop_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    support::BackgroundWorkGroup work_;
};

}  // namespace mirel::workspace
