#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"

#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "Mirel/Repository/Coordinator/WorkspaceMutationCoordinator.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"

namespace mirel::timeline {

namespace {

using Position = scene::SceneDirectionalLabelPosition;
using Endpoint = scene::SceneCameraAnimationEndpoint;
using scene::ProjectOperationFailure;

constexpr const char* kLabelsPositionEditorObjectName = "workspace.timeline.labelsPosition";
constexpr double kLimit = 10000;
// How long a save overtaken by an outside write waits for that write to reach the store.
constexpr int kOutsideWriteWaitMilliseconds = 5000;

double clampedCoordinate(double value) {
    if (value <= -kLimit)
        return -kLimit;
    return value > kLimit ? kLimit : value;
}

// The stored position of one clip end as the editor shows it: x and y clamped, no levitation.
Position storedPosition(const scene::SceneCameraAnimationClip& clip, Endpoint endpoint) {
    const Position& stored =
        endpoint == Endpoint::end ? clip.endLabelsPosition : clip.startLabelsPosition;
    return {clampedCoordinate(stored.x), clampedCoordinate(stored.y), std::nullopt};
}

// The edit's x and y on one clip end with every other field of the end as the project holds it:
// the editor sets no levitation, so its save never clears one another writer set.
Position keepingStoredFields(Position landed,
                             const std::optional<scene::SceneCameraAnimationClip>& clip,
                             Endpoint endpoint) {
    landed.z = std::nullopt;
    if (clip)
        landed.z =
            (endpoint == Endpoint::end ? clip->endLabelsPosition : clip->startLabelsPosition).z;
    return landed;
}

// One coordinate of an edit landed on the stored end: the person's where they changed it, the
// stored one otherwise; none where both changed it to different values.
std::optional<double> labelsCoordinateLanded(double base, double edited, double stored) {
    if (edited == base)
        return stored;
    if (stored == base || stored == edited)
        return edited;
    return std::nullopt;
}

// The edit from `base` to `edited` landed on an end stored as `stored`: the edit itself where the
// end is as the person saw it, else coordinate by coordinate; none where a coordinate conflicts.
std::optional<Position> labelsPositionLanded(const Position& base, const Position& edited,
                                             const Position& stored) {
    if (stored == base)
        return edited;
    const std::optional<double> x = labelsCoordinateLanded(base.x, edited.x, stored.x);
    const std::optional<double> y = labelsCoordinateLanded(base.y, edited.y, stored.y);
    if (!x || !y)
        return std::nullopt;
    return Position{*x, *y, std::nullopt};
}

// x and y finite and within the limits; the editor never sets a levitation.
bool isValid(const Position& position) {
    try {
        scene::SceneDirectionalLabelAnimationValidator::validated(position);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

struct WorkspaceTimelineLabelsPositionEditor::SaveAttempt {
    scene::UpdateSceneDirectionalLabelAnimationEndpointsRequest request;
    Position requested;
    Position baseline;
    std::vector<workspace::WorkspaceTimelineEndpointReference> targets;
    // Saved again once already though its conflict named no revision newer than the store's.
    bool retriedWithoutNewerWrite = false;
};

WorkspaceTimelineLabelsPositionEditor::WorkspaceTimelineLabelsPositionEditor(
    WorkspaceTimelineModel& timeline, workspace::WorkspaceDocumentStore& documentStore,
    workspace::WorkspaceMutationIntentQueue& mutationQueue,
    const scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase& updateLabelPositions,
    QObject* parent)
    : QObject(parent),
      timeline_(timeline),
      timelineAlive_(&timeline),
      documentStore_(documentStore),
      mutationQueue_(mutationQueue),
      updateLabelPositions_(updateLabelPositions) {
    // While playing, the inspector holds the playhead time at which playback started.
    wasPlaying_ = timeline_.isPlaying();
    playbackStartTime_ = timeline_.currentTime();
    connect(&timeline_, &WorkspaceTimelineModel::changed, this, [this] {
        if (timeline_.isPlaying() && !wasPlaying_)
            playbackStartTime_ = timeline_.currentTime();
        wasPlaying_ = timeline_.isPlaying();
    });
    // The timeline's changes (playhead, selection, playback, pending edits) change what the
    // position controls show and allow.
    connect(&timeline_, &WorkspaceTimelineModel::changed, this,
            &WorkspaceTimelineLabelsPositionEditor::endLabelsPositionEditIfStale);
    connect(&timeline_, &WorkspaceTimelineModel::changed, this,
            &WorkspaceTimelineLabelsPositionEditor::changed);
    timeline_.setLabelsPositionCommitter([this] { commitLabelsPosition(); });
    timeline_.setLabelsPositionCanceller([this] { cancelLabelsPositionEdit(); });
}

WorkspaceTimelineLabelsPositionEditor::~WorkspaceTimelineLabelsPositionEditor() {
    *alive_ = false;
    // A save still on its worker cannot report any more: wait for it; its turn goes back with its
    // dropped result, so the closing queue drains.
    work_.waitForAll();
    if (timelineAlive_) {
        timeline_.setLabelsPositionCommitter({});
        timeline_.setLabelsPositionCanceller({});
    }
    if (saving_ && timelineAlive_)
        timeline_.setLabelsPositionSaving(false);
    if (session_ && timelineAlive_)
        timeline_.setLabelsPositionEditOpen(false);
}

WorkspaceTimelineLabelsPositionEditor& WorkspaceTimelineLabelsPositionEditor::install(
    workspace::WorkspaceSession& session) {
    if (auto* existing = session.findChild<WorkspaceTimelineLabelsPositionEditor*>(
            kLabelsPositionEditorObjectName, Qt::FindDirectChildrenOnly))
        return *existing;
    WorkspaceTimelineComposition& timeline = WorkspaceTimelineComposition::install(session);
    auto useCase = std::make_unique<scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase>(
        session.mutationCoordinator());
    auto* editor = new WorkspaceTimelineLabelsPositionEditor(
        timeline.model(), session.documentStore(), session.mutationQueue(), *useCase, &session);
    editor->ownedUseCase_ = std::move(useCase);
    editor->setObjectName(kLabelsPositionEditorObjectName);
    return *editor;
}

std::string WorkspaceTimelineLabelsPositionEditor::makeLabelsPositionMutationID() {
    return "labels_position_" + support::makeLowercaseUUIDString();
}

ProjectOperationFailure WorkspaceTimelineLabelsPositionEditor::changedByFailure(
    workspace::WorkspaceOutsideWriter writer) {
    const char* key = "workspace.labels.positionChangedByOther";
    if (writer == workspace::WorkspaceOutsideWriter::agent)
        key = "workspace.labels.positionChangedByAgent";
    else if (writer == workspace::WorkspaceOutsideWriter::otherWindow)
        key = "workspace.labels.positionChangedInOtherWindow";
    else if (writer == workspace::WorkspaceOutsideWriter::undetermined)
        key = "workspace.labels.positionChangedOutside";
    return ProjectOperationFailure(ProjectOperationFailure::Code::revisionConflict,
                                   widgets::localized(key).toStdString(), true, true, std::nullopt,
                                   std::nullopt);
}

ProjectOperationFailure WorkspaceTimelineLabelsPositionEditor::saveFailure() {
    return ProjectOperationFailure(ProjectOperationFailure::Code::internalError,
                                   "Mirel could not save the label keyframe position.", true, true,
                                   std::nullopt, "Try the label position change again.");
}

// MARK: - Reading

Position WorkspaceTimelineLabelsPositionEditor::labelsPosition() const {
    if (preview_)
        return *preview_;
    const scene::SceneDocument& document = documentStore_.document();
    if (const std::optional<double>& skimmer = timeline_.skimmerTime())
        return scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document, *skimmer);
    if (timeline_.presentationContext() == WorkspaceTimelinePresentationContext::selectedKeyframe) {
        if (std::optional<Position> selected = selectedKeyframeLabelsPosition())
            return *selected;
    }
    return scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document,
                                                                   timeline_.currentTime());
}

Position WorkspaceTimelineLabelsPositionEditor::inspectorLabelsPosition() const {
    Position shown = timeline_.isPlaying()
                         ? scene::SceneDirectionalLabelTimelineEvaluator::evaluate(
                               documentStore_.document(), playbackStartTime_)
                         : labelsPosition();
    return {shown.x, shown.y, std::nullopt};
}

std::optional<Position> WorkspaceTimelineLabelsPositionEditor::selectedKeyframeLabelsPosition()
    const {
    std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        timeline_.resolvedKeyframeSelection(timeline_.currentTime());
    if (!resolved)
        return std::nullopt;
    std::optional<scene::SceneCameraAnimationClip> clip = timeline_.clip(resolved->primary.clipID);
    if (!clip)
        return std::nullopt;
    return storedPosition(*clip, resolved->primary.endpoint);
}

bool WorkspaceTimelineLabelsPositionEditor::canEditLabelsPosition() const {
    return !timeline_.isPlaying() && !timeline_.hasUnsupportedAnimationData() &&
           !timeline_.hasPendingTimelineMutation() && !timeline_.clipDragPreview() &&
           timeline_.resolvedKeyframeSelection(timeline_.currentTime()).has_value();
}

void WorkspaceTimelineLabelsPositionEditor::observe(const QObject* context,
                                                    std::function<void()> onChange) {
    connect(this, &WorkspaceTimelineLabelsPositionEditor::changed, context,
            [onChange = std::move(onChange)] { onChange(); });
}

// MARK: - Editing

void WorkspaceTimelineLabelsPositionEditor::beginLabelsPositionEditIfNeeded() {
    if (session_ && session_->expectedRevision == documentStore_.revision())
        return;
    // A write adopted while the edit goes on leaves it open, with the position and the revision
    // it began on: its save lands the person's change on the adopted endpoints, or is refused in
    // words where the write changed the same coordinate.
    if (editsKeyframeAtPlayhead())
        return;
    // The edit no longer edits the keyframe at the playhead: its preview is stale.
    setSession(std::nullopt);
    setPreview(std::nullopt);
    if (!canEditLabelsPosition())
        return;
    std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        timeline_.resolvedKeyframeSelection(timeline_.currentTime());
    if (!resolved)
        return;
    std::optional<scene::SceneCameraAnimationClip> primary =
        timeline_.clip(resolved->primary.clipID);
    if (!primary)
        return;
    // Pauses, focuses the clip and presents the keyframe being edited.
    timeline_.selectEndpoint(resolved->primary.endpoint, resolved->primary.clipID);

    WorkspaceLabelsPositionEditSession session;
    session.baseline = storedPosition(*primary, resolved->primary.endpoint);
    session.targets = resolved->targets;
    session.expectedRevision = documentStore_.revision();
    for (const auto& target : session.targets) {
        std::optional<scene::SceneCameraAnimationClip> clip = timeline_.clip(target.clipID);
        if (!clip || storedPosition(*clip, target.endpoint) != session.baseline) {
            session.requiresSynchronization = true;
            break;
        }
    }
    setSession(std::move(session));
    setPreview(session_->baseline);
}

bool WorkspaceTimelineLabelsPositionEditor::editsKeyframeAtPlayhead() const {
    if (!session_)
        return false;
    const std::optional<WorkspaceTimelineKeyframeSelection> resolved =
        timeline_.resolvedKeyframeSelection(timeline_.currentTime());
    return resolved && resolved->targets == session_->targets;
}

void WorkspaceTimelineLabelsPositionEditor::endLabelsPositionEditIfStale() {
    if (!session_ || editsKeyframeAtPlayhead())
        return;
    // The keyframe the edit previewed is no longer at the playhead (moved away, or another
    // writer's change moved or removed it): the edit ends unsaved, its preview goes.
    setSession(std::nullopt);
    setPreview(std::nullopt);
}

void WorkspaceTimelineLabelsPositionEditor::cancelLabelsPositionEdit() {
    if (!session_)
        return;
    setSession(std::nullopt);
    setPreview(std::nullopt);
}

void WorkspaceTimelineLabelsPositionEditor::preview(const std::function<void(Position&)>& change) {
    beginLabelsPositionEditIfNeeded();
    if (!session_)
        return;
    Position candidate = preview_ ? *preview_ : session_->baseline;
    change(candidate);
    if (!isValid(candidate))
        return;
    setPreview(candidate);
    setFailure(std::nullopt);
}

void WorkspaceTimelineLabelsPositionEditor::previewLabelsPositionX(double x) {
    preview([x](Position& position) { position.x = x; });
}

void WorkspaceTimelineLabelsPositionEditor::previewLabelsPositionY(double y) {
    preview([y](Position& position) { position.y = y; });
}

void WorkspaceTimelineLabelsPositionEditor::commitLabelsPosition() {
    if (!session_)
        return;
    WorkspaceLabelsPositionEditSession session = std::move(*session_);
    setSession(std::nullopt);
    Q_EMIT changed();
    const Position requested = preview_ ? *preview_ : session.baseline;
    if (requested == session.baseline && !session.requiresSynchronization) {
        setPreview(std::nullopt);
        return;
    }
    scene::UpdateSceneDirectionalLabelAnimationEndpointsRequest request;
    request.projectID = documentStore_.document().projectID;
    request.expectedRevision = session.expectedRevision;
    request.requestID = makeLabelsPositionMutationID();
    request.author = scene::SceneOperationAuthor::human;
    for (const auto& target : session.targets)
        request.updates.push_back(
            {target.clipID, target.targetCameraID, target.endpoint,
             keepingStoredFields(requested, timeline_.clip(target.clipID), target.endpoint)});
    // The controls are disabled from now until the save ends; the preview stays on screen.
    setSaving(true);
    SaveAttempt attempt{std::move(request), requested, session.baseline, session.targets};
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, alive, attempt = std::move(attempt)]() mutable {
        if (!alive.expired())
            saveLabelsPosition(std::move(attempt));
    });
}

// MARK: - Saving

void WorkspaceTimelineLabelsPositionEditor::saveLabelsPosition(SaveAttempt attempt) {
    auto shared = std::make_shared<SaveAttempt>(std::move(attempt));
    auto landed = std::make_shared<std::optional<workspace::WorkspaceSaveLanding>>();
    workspace::prepareInTurn(
        mutationQueue_, this, {},
        [this, shared, landed](std::stop_token) {
            const scene::UpdateSceneDirectionalLabelAnimationEndpointsUseCase& update =
                updateLabelPositions_;
            // A write from outside met inside the transaction: each edited endpoint takes the
            // person's changed coordinates on the position as that write left it; an endpoint
            // whose clip is gone, or where both changed a coordinate, waits for the write's
            // adoption and is told.
            workspace::WorkspaceRebuildWork rebuild =
                [&update,
                 attempt = *shared](const scene::SceneDocument& document) -> std::function<void()> {
                std::vector<scene::SceneCameraAnimationClip> clips;
                try {
                    clips = scene::SceneCameraAnimationProjection::clips(
                        document, scene::SceneCameraProjection::settings(document).id);
                } catch (...) {
                    return {};
                }
                scene::UpdateSceneDirectionalLabelAnimationEndpointsRequest again = attempt.request;
                again.updates.clear();
                for (const auto& target : attempt.targets) {
                    const auto clip = std::find_if(clips.begin(), clips.end(),
                                                   [&](const scene::SceneCameraAnimationClip& c) {
                                                       return c.id == target.clipID;
                                                   });
                    if (clip == clips.end())
                        return {};
                    const std::optional<Position> position =
                        labelsPositionLanded(attempt.baseline, attempt.requested,
                                             storedPosition(*clip, target.endpoint));
                    if (!position)
                        return {};
                    again.updates.push_back(
                        {target.clipID, target.targetCameraID, target.endpoint,
                         keepingStoredFields(*position, *clip, target.endpoint)});
                }
                return [&update, again] { update.execute(again); };
            };
            return work_.wrap(workspace::landingSaveWork(
                [&update, request = shared->request] { update.execute(request); },
                std::move(rebuild), landed, mutationQueue_.writerOfRevision()));
        },
        [this, shared, landed] {
            // The write from outside the edit was built on is in the store: the editors show it.
            if (*landed)
                mutationQueue_.noteOutsideWriteLanded((*landed)->previousRevision,
                                                      (*landed)->metRevision, (*landed)->writer);
            saveSucceeded(shared->requested);
        },
        [this, shared](std::exception_ptr failure) {
            saveFailed(std::move(failure), std::move(*shared));
        });
}

void WorkspaceTimelineLabelsPositionEditor::saveSucceeded(const Position& requested) {
    if (preview_ == requested)
        setPreview(std::nullopt);
    // The committed document is in the store already: re-read it and select the keyframe edited.
    timeline_.documentDidChange();
    if (std::optional<WorkspaceTimelineKeyframeSelection> resolved =
            timeline_.resolvedKeyframeSelection(timeline_.currentTime()))
        timeline_.selectEndpoint(resolved->primary.endpoint, resolved->primary.clipID);
    else
        timeline_.presentCurrentContext();
    setFailure(std::nullopt);
    setSaving(false);
}

void WorkspaceTimelineLabelsPositionEditor::saveFailed(std::exception_ptr failure,
                                                       SaveAttempt attempt) {
    const std::optional<ProjectOperationFailure> shown =
        support::presentedFailure(failure, saveFailure());
    // Only a write from outside the workspace moves the revision between two turns. Each write
    // that overtakes the save is waited for in turn, however often the other writer writes: the
    // edit is refused only where a write changed what it writes.
    if (shown && shown->code == ProjectOperationFailure::Code::revisionConflict) {
        const std::int64_t revision =
            shown->currentRevision.value_or(attempt.request.expectedRevision + 1);
        retryAfterOutsideWrite(std::move(attempt), revision, *shown);
        return;
    }
    endFailedSave(shown);
}

void WorkspaceTimelineLabelsPositionEditor::retryAfterOutsideWrite(
    SaveAttempt attempt, std::int64_t revision, ProjectOperationFailure overtaken) {
    if (documentStore_.revision() >= revision) {
        // Tried at the store's revision, the save met no newer write (a lost lock, an older file
        // put back): tried once more, then told, never round and round.
        if (attempt.request.expectedRevision >= documentStore_.revision()) {
            if (attempt.retriedWithoutNewerWrite) {
                endFailedSave(overtaken);
                return;
            }
            attempt.retriedWithoutNewerWrite = true;
        }
        retryOrRefuse(std::move(attempt));
        return;
    }
    // The write it met is read and adopted at once.
    mutationQueue_.requestOutsideWriteAdoption();
    // The outside write reaches the store through the external synchronisation; until then the
    // edit stays on screen and the controls stay disabled. A write that never arrives refuses it.
    auto pending = std::make_shared<std::optional<SaveAttempt>>(std::move(attempt));
    auto connection = std::make_shared<QMetaObject::Connection>();
    awaitedRevision_ = revision;
    const auto settle = [this, pending, connection, revision, overtaken = std::move(overtaken)] {
        QObject::disconnect(*connection);
        if (std::optional<SaveAttempt> taken = std::exchange(*pending, std::nullopt)) {
            awaitedRevision_.reset();
            if (documentStore_.revision() < revision) {
                endFailedSave(overtaken);
                return;
            }
            retryOrRefuse(std::move(*taken));
        }
    };
    *connection = connect(&documentStore_, &workspace::WorkspaceDocumentStore::documentChanged,
                          this, [this, revision, settle] {
                              if (documentStore_.revision() >= revision)
                                  settle();
                          });
    QTimer::singleShot(kOutsideWriteWaitMilliseconds, this, settle);
}

void WorkspaceTimelineLabelsPositionEditor::retryOrRefuse(SaveAttempt attempt) {
    // Each edited endpoint the outside write left as it was takes the person's position; on one
    // it changed, the person's changed coordinates land beside the write's other one, and the
    // edit is refused only where both changed the same coordinate to different values.
    attempt.request.updates.clear();
    for (const auto& target : attempt.targets) {
        const std::optional<scene::SceneCameraAnimationClip> clip = timeline_.clip(target.clipID);
        std::optional<Position> landed;
        if (clip)
            landed = labelsPositionLanded(attempt.baseline, attempt.requested,
                                          storedPosition(*clip, target.endpoint));
        if (!landed) {
            endFailedSave(changedByFailure(timeline_.lastOutsideWriter()));
            return;
        }
        attempt.request.updates.push_back({target.clipID, target.targetCameraID, target.endpoint,
                                           keepingStoredFields(*landed, clip, target.endpoint)});
    }
    attempt.request.expectedRevision = documentStore_.revision();
    attempt.request.requestID = makeLabelsPositionMutationID();
    saveLabelsPosition(std::move(attempt));
}

void WorkspaceTimelineLabelsPositionEditor::endFailedSave(
    std::optional<ProjectOperationFailure> shown) {
    setPreview(std::nullopt);
    setSaving(false);
    // The timeline re-reads the stored document, so the fields show the stored position again.
    timeline_.documentDidChange();
    setFailure(std::move(shown));
}

void WorkspaceTimelineLabelsPositionEditor::clearPositionFailure() {
    setFailure(std::nullopt);
}

void WorkspaceTimelineLabelsPositionEditor::setFailure(
    std::optional<ProjectOperationFailure> failure) {
    if (failure_ == failure)
        return;
    failure_ = std::move(failure);
    Q_EMIT changed();
}

void WorkspaceTimelineLabelsPositionEditor::setPreview(const std::optional<Position>& preview) {
    if (preview_ == preview)
        return;
    preview_ = preview;
    Q_EMIT changed();
}

void WorkspaceTimelineLabelsPositionEditor::setSession(
    std::optional<WorkspaceLabelsPositionEditSession> session) {
    session_ = std::move(session);
    timeline_.setLabelsPositionEditOpen(session_.has_value());
}

void WorkspaceTimelineLabelsPositionEditor::setSaving(bool saving) {
    if (saving_ == saving)
        return;
    saving_ = saving;
    timeline_.setLabelsPositionSaving(saving);
    Q_EMIT changed();
}

}  // namespace mirel::timeline
