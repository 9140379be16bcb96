#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Camera/UseCases/ResetAuthoredCameraUseCase.h"
#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledUseCase.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraUseCase.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"
#include "Mirel/Workspace/Session/WorkspaceSaveLanding.h"
#include "Mirel/Workspace/Session/WorkspaceSectionMerge.h"

namespace mirel::workspace {

using scene::SceneCameraSettings;

namespace {

// The focus blur the switch writes, and that a waiting switch is presented with.
SceneCameraSettings::FocusBlur switchedFocusBlur(bool enabled) {
    SceneCameraSettings::FocusBlur focusBlur;
    focusBlur.enabled = enabled;
    focusBlur.target = scene::SceneCameraFocusTarget::center;
    focusBlur.focus = 5.6;
    focusBlur.focusDistance = 3.052;
    focusBlur.focalBlurSampleCount = 25;
    focusBlur.apertureBladeCount = 6;
    return focusBlur;
}

// The cameras of the keyframes `endpoints` edits as `document` holds them, in the order of its
// targets; none when one of their clips is gone or moved to another camera.
std::optional<std::vector<SceneCameraSettings>> cameraKeyframesIn(
    const WorkspaceCameraEditTarget::AnimationEndpoints& endpoints,
    const scene::SceneDocument& document) {
    std::vector<SceneCameraSettings> keyframes;
    for (const WorkspaceTimelineEndpointReference& reference : endpoints.targets) {
        const std::optional<scene::SceneCameraAnimationClip> clip =
            scene::SceneCameraAnimationProjection::clip(reference.clipID, document);
        if (!clip || clip->targetCameraID != reference.targetCameraID)
            return std::nullopt;
        keyframes.push_back(reference.endpoint == scene::SceneCameraAnimationEndpoint::start
                                ? clip->startState
                                : clip->endState);
    }
    return keyframes;
}

scene::ProjectOperationFailure cameraSaveFailure() {
    return scene::ProjectOperationFailure(scene::ProjectOperationFailure::Code::internalError,
                                          "Mirel could not save the camera settings.", true, true,
                                          std::nullopt, "Try the camera change again.");
}

}  // namespace

// One run of the save loop; `stop` is requested by a reload.
struct WorkspaceCameraModel::SaveLoop {
    std::stop_source stop;
};

WorkspaceCameraModel::WorkspaceCameraModel(Collaborators collaborators,
                                           const scene::SceneDocument& document, QObject* parent)
    : QObject(parent),
      collaborators_(std::move(collaborators)),
      settings_(scene::SceneCameraProjection::settings(document)) {
    // An edit that waited for a write from outside is saved onto it once it is adopted.
    connect(&collaborators_.mutationQueue, &WorkspaceMutationIntentQueue::outsideWriteAdopted, this,
            [this] {
                if (!parked_)
                    return;
                parked_ = false;
                if (queued_)
                    startSaveLoopIfNeeded();
            });
}

WorkspaceCameraModel::~WorkspaceCameraModel() {
    *alive_ = false;
    if (loop_)
        loop_->stop.request_stop();
}

void WorkspaceCameraModel::clearFailure() {
    setFailure(std::nullopt);
}

std::optional<CanvasInteractionKind> WorkspaceCameraModel::interactionKind() const {
    if (!interaction_)
        return std::nullopt;
    return interaction_->kind;
}

// MARK: - Observed state

void WorkspaceCameraModel::setSettings(const SceneCameraSettings& settings, bool notifyAlways) {
    const bool differs = !(settings == settings_);
    settings_ = settings;
    if (differs || notifyAlways)
        Q_EMIT changed();
}

void WorkspaceCameraModel::setPresentationOrientation(
    const std::optional<scene::SceneCameraOrientation>& value) {
    if (value == presentationOrientation_)
        return;
    presentationOrientation_ = value;
    Q_EMIT changed();
}

void WorkspaceCameraModel::setSaving(bool saving) {
    if (saving == isSaving_)
        return;
    isSaving_ = saving;
    Q_EMIT changed();
}

void WorkspaceCameraModel::setFailure(std::optional<scene::ProjectOperationFailure> failure) {
    const bool same =
        failure.has_value() == failure_.has_value() &&
        (!failure || (failure->code == failure_->code && failure->message == failure_->message &&
                      failure->currentRevision == failure_->currentRevision));
    failure_ = std::move(failure);
    if (same)
        return;
    Q_EMIT changed();
    Q_EMIT failureChanged();
}

// MARK: - Timeline routing

void WorkspaceCameraModel::configureTimelineRouting(RouteCommit routeCommit,
                                                    CurrentEditTarget currentEditTarget,
                                                    std::function<void()> interactionWillBegin) {
    routeCommit_ = std::move(routeCommit);
    currentEditTarget_ = std::move(currentEditTarget);
    interactionWillBegin_ = std::move(interactionWillBegin);
    Q_EMIT changed();
}

std::optional<WorkspaceCameraEditTarget> WorkspaceCameraModel::currentEditTarget() const {
    if (!currentEditTarget_)
        return WorkspaceCameraEditTarget::authoredCamera();
    return currentEditTarget_();
}

// MARK: - Inspector edit contract

std::optional<WorkspaceCameraEditTarget> WorkspaceCameraModel::prepareForDirectEdit() {
    cancelRotationAnimation();
    if (interactionWillBegin_)
        interactionWillBegin_();
    std::optional<WorkspaceCameraEditTarget> target = currentEditTarget();
    if (target)
        setPresentationOrientation(std::nullopt);
    return target;
}

bool WorkspaceCameraModel::validateAndPresent(const SceneCameraSettings& candidate) {
    SceneCameraSettings validated;
    try {
        validated = scene::SceneCameraSettingsValidator::validated(candidate);
    } catch (...) {
        // A refused candidate is dropped; the last valid camera stays on screen.
        return false;
    }
    setSettings(validated);
    setPresentationOrientation(std::nullopt);
    return true;
}

WorkspaceCameraModel::InspectorEditSession WorkspaceCameraModel::beginInspectorEdit() {
    std::optional<WorkspaceCameraEditTarget> target = prepareForDirectEdit();
    InspectorEditSession session{support::makeUUIDString(),
                                 settings_,
                                 std::move(target),
                                 std::exchange(directBaseline_, std::nullopt).value_or(settings_),
                                 std::nullopt,
                                 std::nullopt};
    inspectorEditSession_ = session;
    Q_EMIT changed();
    return session;
}

SceneCameraSettings WorkspaceCameraModel::committedBase(const InspectorEditSession& session) const {
    if (!session.seenBase)
        return session.commitBase;
    try {
        return SceneCameraSettings::fromJSON(WorkspaceSectionMerge::seenWhereChanged(
            session.commitBase.toJSON(), session.seenBase->toJSON(), session.baseline.toJSON(),
            settings_.toJSON()));
    } catch (...) {
        return session.commitBase;
    }
}

const WorkspaceCameraModel::InspectorEditSession* WorkspaceCameraModel::ownSession(
    const InspectorEditSession* session) const {
    if (session && inspectorEditSession_ && inspectorEditSession_->id == session->id)
        return &*inspectorEditSession_;
    return session;
}

void WorkspaceCameraModel::preview(const InspectorEditSession* given, const Mutation& mutation) {
    if (!given) {
        preview(mutation);
        return;
    }
    // The model's copy of the session: an adoption may have landed its base on a newer camera.
    const InspectorEditSession* session = ownSession(given);
    if (!session->editTarget)
        return;
    SceneCameraSettings candidate = session->baseline;
    mutation(candidate);
    validateAndPresent(candidate);
}

void WorkspaceCameraModel::preview(const Mutation& mutation) {
    if (!prepareForDirectEdit())
        return;
    if (!directBaseline_)
        directBaseline_ = settings_;
    SceneCameraSettings candidate = settings_;
    mutation(candidate);
    validateAndPresent(candidate);
}

void WorkspaceCameraModel::commit(const InspectorEditSession* session) {
    if (!session) {
        const std::optional<SceneCameraSettings> base =
            std::exchange(directBaseline_, std::nullopt);
        if (!base)
            return;
        if (std::optional<WorkspaceCameraEditTarget> target = currentEditTarget())
            commitTo(*target, *base);
        return;
    }
    const InspectorEditSession taken = *ownSession(session);
    if (inspectorEditSession_ && inspectorEditSession_->id == session->id) {
        inspectorEditSession_.reset();
        Q_EMIT changed();
    }
    if (taken.editTarget && !(settings_ == taken.commitBase)) {
        commitTo(*taken.editTarget, committedBase(taken));
    } else if (taken.restore) {
        // Taken back to its base: nothing to save, the adopted camera shows.
        setSettings(*taken.restore);
        Q_EMIT changed();
    }
}

void WorkspaceCameraModel::cancelInspectorEdit() {
    if (!inspectorEditSession_)
        return;
    const InspectorEditSession session = *std::exchange(inspectorEditSession_, std::nullopt);
    // `commitBase` is the camera before anything the session shows: what the project holds,
    // unless a write was adopted meanwhile.
    setSettings(session.restore.value_or(session.commitBase));
    Q_EMIT changed();
}

void WorkspaceCameraModel::commitTo(const WorkspaceCameraEditTarget& target,
                                    const SceneCameraSettings& base) {
    if (routeCommit_ && routeCommit_(settings_, target))
        return;
    if (!target.isAuthoredCamera())
        return;
    pendingReset_ = false;
    queueSettings(settings_, base);
    setSaving(true);
    startSaveLoopIfNeeded();
}

void WorkspaceCameraModel::presentTimeline(const scene::SceneCameraEvaluation& evaluation) {
    present(evaluation.settings, evaluation.orientation);
}

void WorkspaceCameraModel::presentCanonicalCamera(const SceneCameraSettings& settings) {
    present(settings, std::nullopt);
}

void WorkspaceCameraModel::present(
    SceneCameraSettings settings, const std::optional<scene::SceneCameraOrientation>& orientation) {
    discardRotationAnimationPreview();
    // What the person is editing or has queued stays shown over the project's camera.
    if (interaction_ || inspectorEditSession_ || queued_)
        return;
    if (pendingFocusBlurEnabled_)
        settings.lensEffects.focusBlur = switchedFocusBlur(*pendingFocusBlurEnabled_);
    setSettings(settings);
    setPresentationOrientation(orientation);
}

void WorkspaceCameraModel::presentTimelineSaveOutcome(std::exception_ptr failure) {
    setFailure(failure ? presentedEditFailure(failure, cameraSaveFailure(), outsideWriter())
                       : std::nullopt);
}

void WorkspaceCameraModel::cancelLiveInteraction() {
    cancelInteraction();
    Q_EMIT liveInteractionCancelled();
}

// MARK: - Focus

void WorkspaceCameraModel::configureTimelineFocusRouting(RouteFocusCommit routeFocusCommit,
                                                         std::function<void()> focusEditWillBegin) {
    routeFocusCommit_ = std::move(routeFocusCommit);
    focusEditWillBegin_ = std::move(focusEditWillBegin);
}

std::optional<WorkspaceCameraEditTarget> WorkspaceCameraModel::prepareForFocusEdit() {
    if (!routeFocusCommit_)
        return prepareForDirectEdit();
    cancelRotationAnimation();
    if (focusEditWillBegin_)
        focusEditWillBegin_();
    return currentEditTarget();
}

void WorkspaceCameraModel::setFocusTarget(scene::SceneCameraFocusTarget target, double distance) {
    if (!std::isfinite(distance))
        return;
    std::optional<WorkspaceCameraEditTarget> editTarget = prepareForFocusEdit();
    if (!editTarget)
        return;
    SceneCameraSettings::FocusBlur focusBlur = settings_.lensEffects.focusBlur;
    focusBlur.target = target;
    focusBlur.focusDistance = distance <= 0.01 ? 0.01 : std::min(distance, 10000.0);
    applyFocusBlur(focusBlur, *editTarget);
}

// Picking the focus on the canvas keeps the aperture, blur samples and blades the camera has:
// only the target becomes custom (and the blur on).
void WorkspaceCameraModel::beginCustomFocus() {
    std::optional<WorkspaceCameraEditTarget> editTarget = prepareForFocusEdit();
    if (!editTarget)
        return;
    SceneCameraSettings::FocusBlur focusBlur = settings_.lensEffects.focusBlur;
    focusBlur.enabled = true;
    focusBlur.target = scene::SceneCameraFocusTarget::custom;
    applyFocusBlur(focusBlur, *editTarget);
}

void WorkspaceCameraModel::applyFocusBlur(const SceneCameraSettings::FocusBlur& focusBlur,
                                          const WorkspaceCameraEditTarget& target) {
    const SceneCameraSettings before = settings_;
    SceneCameraSettings candidate = settings_;
    candidate.lensEffects.focusBlur = focusBlur;
    if (routeFocusCommit_) {
        // The framing on screen (and its orientation) stays; only the focus changes, and the
        // timeline writes it into the keyframes the playhead shows.
        SceneCameraSettings validated;
        try {
            validated = scene::SceneCameraSettingsValidator::validated(candidate);
        } catch (...) {
            return;
        }
        if (validated == before)
            return;
        setSettings(validated);
        if (!routeFocusCommit_(validated.lensEffects.focusBlur, target))
            commitTo(target, before);
        return;
    }
    if (validateAndPresent(candidate) && !(settings_ == before))
        commitTo(target, before);
}

// MARK: - Reset, focus-blur switch, flush, reload

void WorkspaceCameraModel::reset() {
    interaction_.reset();
    inspectorEditSession_.reset();
    Q_EMIT changed();
    std::optional<WorkspaceCameraEditTarget> target = prepareForDirectEdit();
    if (!target)
        return;
    const SceneCameraSettings before = settings_;
    SceneCameraSettings resetSettings = SceneCameraSettings::workspaceDefault();
    resetSettings.id = settings_.id;
    resetSettings.name = settings_.name;
    if (canonicalDocument_)
        resetSettings = scene::ResetAuthoredCameraUseCase::resetSettings(
            canonicalDocument_(), settings_, framingBounds_.get());
    setSettings(resetSettings);
    if (target->isAuthoredCamera()) {
        queueSettings(resetSettings, before);
        pendingFocusBlurEnabled_.reset();
        pendingReset_ = true;
        setSaving(true);
        Q_EMIT changed();
        startSaveLoopIfNeeded();
        return;
    }
    commitTo(*target, before);
}

void WorkspaceCameraModel::setFocusBlurEnabled(bool enabled) {
    cancelRotationAnimation();
    const SceneCameraSettings::FocusBlur focusBlur = switchedFocusBlur(enabled);
    if (pendingFocusBlurEnabled_ == enabled && settings_.lensEffects.focusBlur == focusBlur)
        return;
    pendingFocusBlurEnabled_ = enabled;
    const SceneCameraSettings before = settings_;
    SceneCameraSettings switched = settings_;
    switched.lensEffects.focusBlur = focusBlur;
    setSettings(switched, true);
    queueSettings(settings_, before);
    setSaving(true);
    startSaveLoopIfNeeded();
}

void WorkspaceCameraModel::flushPendingChanges(std::function<void()> done) {
    // Parked edits are tried once more.
    parked_ = false;
    if (burst_)
        finishRotationAnimation(burst_->id);
    if (inspectorEditSession_) {
        const InspectorEditSession session = *inspectorEditSession_;
        inspectorEditSession_.reset();
        Q_EMIT changed();
        if (session.editTarget && !(settings_ == session.commitBase))
            commitTo(*session.editTarget, committedBase(session));
    }
    if (interaction_) {
        const ActiveInteraction drag = *interaction_;
        interaction_.reset();
        Q_EMIT changed();
        if (!(settings_ == drag.baseline))
            commitTo(drag.editTarget, drag.baseline);
    }
    runFlush(std::move(done));
}

void WorkspaceCameraModel::runFlush(std::function<void()> done) {
    if (loop_ || (queued_ && !parked_)) {
        startSaveLoopIfNeeded();
        // Looks again once the running loop has moved on.
        std::weak_ptr<bool> alive = alive_;
        QTimer::singleShot(5, this,
                           [this, done = std::move(done)]() mutable { runFlush(std::move(done)); });
        return;
    }
    done();
}

void WorkspaceCameraModel::reloadFromCanonicalDocument(const scene::SceneDocument& document,
                                                       bool afterOutsideWrite) {
    dropQueue();
    pendingFocusBlurEnabled_.reset();
    pendingReset_ = false;
    if (loop_)
        loop_->stop.request_stop();
    interaction_.reset();
    inspectorEditSession_.reset();
    discardRotationAnimationPreview();
    setSettings(scene::SceneCameraProjection::settings(document));
    directBaseline_.reset();
    setPresentationOrientation(std::nullopt);
    setSaving(false);
    // After a write from outside, a refusal shown stays until it is dismissed or a save succeeds.
    if (!afterOutsideWrite)
        setFailure(std::nullopt);
    Q_EMIT changed();
}

void WorkspaceCameraModel::validateCanonical(const scene::SceneDocument& document) const {
    // Reading the active camera never fails: a stored value out of range falls back to the
    // default camera with the stored identity.
    (void)scene::SceneCameraProjection::settings(document);
}

void WorkspaceCameraModel::setCanonicalDocumentSource(
    std::function<const scene::SceneDocument&()> source) {
    canonicalDocument_ = std::move(source);
}

void WorkspaceCameraModel::setFramingBounds(
    std::shared_ptr<const scene::SceneFramingBoundsProviding> bounds) {
    framingBounds_ = std::move(bounds);
}

void WorkspaceCameraModel::reloadFromCanonical() {
    if (canonicalDocument_)
        reloadFromCanonicalDocument(canonicalDocument_());
}

bool WorkspaceCameraModel::hasUnsavedEdits() const {
    return loop_ || queued_ || pendingFocusBlurEnabled_ || pendingReset_ || interaction_ ||
           inspectorEditSession_ || burst_;
}

bool WorkspaceCameraModel::liveEditsStayOpen() const {
    // An edit of the authored camera or of the timeline's keyframes lands on the camera the
    // adoption leaves there; a preview the timeline saves nowhere ends with the adoption.
    const auto saved = [](const std::optional<WorkspaceCameraEditTarget>& target) {
        return !target ||
               !std::holds_alternative<WorkspaceCameraEditTarget::PreviewOnly>(target->value);
    };
    return (!interaction_ || saved(interaction_->editTarget)) &&
           (!inspectorEditSession_ || saved(inspectorEditSession_->editTarget)) &&
           (!directBaseline_ || saved(currentEditTarget()));
}

bool WorkspaceCameraModel::hasQueuedSaves() const {
    if (!liveEditsStayOpen())
        return hasUnsavedEdits();
    return loop_ || queued_ || pendingFocusBlurEnabled_ || pendingReset_ || burst_;
}

void WorkspaceCameraModel::flushQueuedSaves(std::function<void()> done) {
    if (!liveEditsStayOpen()) {
        flushPendingChanges(std::move(done));
        return;
    }
    // Parked edits are tried once more; a rotation burst ends and is saved.
    parked_ = false;
    if (burst_)
        finishRotationAnimation(burst_->id);
    runFlush(std::move(done));
}

void WorkspaceCameraModel::adoptOutsideWrite() {
    if (!canonicalDocument_)
        return;
    const scene::SceneDocument& document = canonicalDocument_();
    const SceneCameraSettings shown = settings_;
    std::optional<ActiveInteraction> drag = interaction_;
    std::optional<InspectorEditSession> session = inspectorEditSession_;
    std::optional<SceneCameraSettings> direct = directBaseline_;
    reloadFromCanonicalDocument(document, true);
    if (!drag && !session && !direct)
        return;
    // A live edit (a canvas drag, an inspector session, a one-shot preview) stays open: it shows
    // the adopted camera with its change on it and saves once, from its base, when the person
    // lets go. Its oldest base says what the person changed. An edit of the timeline's keyframes
    // lands on those keyframes as adopted, and its target then carries, for each keyframe, what
    // the person saw of the fields they changed and the adopted value of the others.
    const WorkspaceCameraEditTarget* editedTarget =
        session ? (session->editTarget ? &*session->editTarget : nullptr)
                : (drag ? &drag->editTarget : nullptr);
    const WorkspaceCameraEditTarget::AnimationEndpoints* edited =
        editedTarget
            ? std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&editedTarget->value)
            : nullptr;
    SceneCameraSettings adopted = settings_;
    std::optional<std::vector<SceneCameraSettings>> adoptedKeyframes;
    if (edited) {
        try {
            adoptedKeyframes = cameraKeyframesIn(*edited, document);
        } catch (...) {
            adoptedKeyframes.reset();
        }
        const auto primary =
            std::find(edited->targets.begin(), edited->targets.end(), edited->primary);
        if (!adoptedKeyframes || adoptedKeyframes->empty() ||
            edited->storedSettings.size() != adoptedKeyframes->size()) {
            // The keyframes are gone or moved to another camera: the other writer changed what
            // the edit writes. It goes on as a preview the timeline saves nowhere (its release
            // writes no other keyframe), and the person is told now.
            if (drag)
                drag->editTarget = WorkspaceCameraEditTarget::previewOnly();
            if (session && session->editTarget)
                session->editTarget = WorkspaceCameraEditTarget::previewOnly();
            setFailure(changedAlsoByFailure(outsideWriter()));
            interaction_ = drag;
            inspectorEditSession_ = session;
            directBaseline_ = direct;
            setSettings(shown);
            Q_EMIT changed();
            return;
        }
        adopted = (*adoptedKeyframes)[primary == edited->targets.end()
                                          ? 0
                                          : std::size_t(primary - edited->targets.begin())];
    }
    const SceneCameraSettings& oldest =
        session ? session->commitBase : (direct ? *direct : drag->baseline);
    const auto across = interactionAcrossAdoption(oldest, shown, adopted);
    const auto rebased = [&](const SceneCameraSettings& base) {
        return interactionAcrossAdoption(base, shown, adopted).base;
    };
    // A keyframe target once the write is adopted. The release writes the camera shown into
    // every keyframe, so each keyframe's base takes the shown value of every field the person
    // left alone there: that field is then no change of theirs, and the keyframe keeps what the
    // project holds of it (another writer's change of that one keyframe too).
    const auto rebasedTarget = [&](WorkspaceCameraEditTarget& target,
                                   const SceneCameraSettings& landedShown) {
        auto* endpoints = std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&target.value);
        if (!endpoints)
            return;
        std::optional<std::vector<SceneCameraSettings>> now;
        try {
            now = cameraKeyframesIn(*endpoints, document);
        } catch (...) {
            return;
        }
        if (!now || endpoints->storedSettings.size() != now->size())
            return;
        for (std::size_t index = 0; index < now->size(); ++index)
            endpoints->storedSettings[index] =
                interactionAcrossAdoption(endpoints->storedSettings[index], shown, landedShown)
                    .base;
        // The revision it began on stays: its save is landed from these cameras on the
        // keyframes as the project holds them then, so a later change of a field the person
        // changed is told.
    };
    SceneCameraSettings landed = shown;
    try {
        landed = scene::SceneCameraSettingsValidator::validated(across.shown);
        if (drag) {
            drag->baseline = rebased(drag->baseline);
            rebasedTarget(drag->editTarget, landed);
        }
        if (session) {
            if (!session->seenBase)
                session->seenBase = session->commitBase;
            session->baseline = rebased(session->baseline);
            session->commitBase = across.base;
            if (session->editTarget)
                rebasedTarget(*session->editTarget, landed);
        }
        if (direct)
            direct = rebased(*direct);
    } catch (...) {
        // The landing cannot be shown: the edit goes on as it was.
    }
    if (drag)
        drag->restore = adopted;
    if (session)
        session->restore = adopted;
    interaction_ = drag;
    inspectorEditSession_ = session;
    directBaseline_ = direct;
    setSettings(landed);
    Q_EMIT changed();
}

bool WorkspaceCameraModel::blocksProjectRemoval() const {
    return interaction_.has_value() || burst_.has_value();
}

// MARK: - Save loop

void WorkspaceCameraModel::startSaveLoopIfNeeded() {
    if (loop_ || parked_)
        return;
    auto loop = std::make_shared<SaveLoop>();
    loop_ = loop;
    Q_EMIT changed();
    // The loop first runs once the main thread is free, so the edits of one event coalesce.
    std::weak_ptr<bool> alive = alive_;
    QTimer::singleShot(0, this, [this, loop, alive] {
        if (alive.expired() || !*alive.lock())
            return;
        setSaving(true);
        runPass(loop);
    });
}

void WorkspaceCameraModel::runPass(std::shared_ptr<SaveLoop> loop) {
    if (!queued_ || loop->stop.stop_requested()) {
        endLoop(loop);
        return;
    }
    const CameraEdit taken = *queued_;
    queued_.reset();
    PassKind kind = PassKind::update;
    std::optional<bool> focusBlurValue;
    auto conflicts = std::make_shared<std::vector<std::string>>();
    auto landed = std::make_shared<std::optional<WorkspaceSaveLanding>>();
    auto refusedBy = std::make_shared<std::optional<WorkspaceOutsideWriter>>();
    if (pendingReset_) {
        pendingReset_ = false;
        kind = PassKind::reset;
    } else if (pendingFocusBlurEnabled_) {
        kind = PassKind::focusBlur;
        focusBlurValue = pendingFocusBlurEnabled_;
    }
    prepareInTurn(
        collaborators_.mutationQueue, this, loop->stop.get_token(),
        [this, kind, taken, focusBlurValue, conflicts, landed, refusedBy](std::stop_token stop) {
            return prepareCommit(kind, taken, focusBlurValue, conflicts, landed, refusedBy,
                                 std::move(stop));
        },
        [this, loop, kind, taken, focusBlurValue, conflicts,
         landed](std::optional<SceneCameraSettings> stored) {
            // The write from outside the update was built on is in the store: the editors show
            // it, and a conflict names its writer.
            if (*landed)
                collaborators_.mutationQueue.noteOutsideWriteLanded(
                    (*landed)->previousRevision, (*landed)->metRevision, (*landed)->writer);
            passSucceeded(loop, kind, taken.edited, focusBlurValue, stored, *conflicts);
        },
        [this, loop, kind, taken, refusedBy](std::exception_ptr failure) {
            passFailed(loop, kind, taken, std::move(failure), *refusedBy);
        });
}

std::function<std::optional<SceneCameraSettings>()> WorkspaceCameraModel::prepareCommit(
    PassKind kind, const CameraEdit& edit, std::optional<bool> focusBlurValue,
    const Conflicts& conflicts, const Landed& landed, const RefusedBy& refusedBy,
    std::stop_token stop) {
    // An update writes only what the person changed, landed on the camera as it is now; a reset
    // and the focus-blur switch act on the camera as it is.
    SceneCameraSettings taken = edit.edited;
    if (kind == PassKind::update) {
        auto landed = landInTurn(edit, [this] { return canonicalCamera(); });
        taken = std::move(landed.edit.edited);
        *conflicts = std::move(landed.conflicts);
    }
    // The request is filled inside the turn, after the commits queued ahead of it.
    const std::string projectID = collaborators_.projectID;
    const std::int64_t revision = collaborators_.currentRevision();
    const std::string requestID = (kind == PassKind::reset ? "camera_reset_" : "camera_update_") +
                                  support::makeLowercaseUUIDString();
    scene::SceneMutationIntentTransacting& transactor = collaborators_.transactor;
    auto work = [kind, taken, focusBlurValue, projectID, revision, requestID, &transactor, stop,
                 bounds = framingBounds_]() -> std::optional<SceneCameraSettings> {
        switch (kind) {
            case PassKind::reset:
                return scene::ResetAuthoredCameraUseCase(transactor, bounds.get())
                    .execute({projectID, revision, requestID, scene::SceneOperationAuthor::human},
                             stop)
                    .settings;
            case PassKind::focusBlur:
                scene::SetCameraFocusBlurEnabledUseCase(transactor)
                    .execute({projectID, revision, requestID, scene::SceneOperationAuthor::human,
                              *focusBlurValue},
                             stop);
                return std::nullopt;
            case PassKind::update:
                break;
        }
        return scene::UpdateAuthoredCameraUseCase(transactor)
            .execute({projectID, revision, requestID, scene::SceneOperationAuthor::human, taken},
                     stop)
            .settings;
    };
    // A write from outside met inside the transaction: the update lands on the camera as that
    // write left it, and the fields both changed are told from that landing. A reset and the
    // focus-blur switch are made again on that write where it left what they write (the camera,
    // its focus blur) as the person saw it; else they are refused, and the person is told that
    // the writer of that revision changed it too.
    auto result = std::make_shared<std::optional<SceneCameraSettings>>();
    WorkspaceRebuildWork rebuild =
        [kind, seen = canonicalCamera(), work, edit, conflicts, refusedBy, projectID, revision,
         requestID, &transactor, stop,
         writerOfRevision = collaborators_.mutationQueue.writerOfRevision()](
            const scene::SceneDocument& document) -> std::function<void()> {
        std::optional<SceneCameraSettings> section;
        try {
            section = scene::SceneCameraProjection::settings(document);
        } catch (...) {
            return {};
        }
        if (!section)
            return {};
        if (kind != PassKind::update) {
            const bool asSeen = seen && (kind == PassKind::reset ? *section == *seen
                                                                 : section->lensEffects.focusBlur ==
                                                                       seen->lensEffects.focusBlur);
            if (!asSeen) {
                // Read under the project lock, before any later receipt.
                *refusedBy = writerOfRevision ? writerOfRevision(revision, document.revision)
                                              : WorkspaceOutsideWriter::unknown;
                return {};
            }
            return [work] { (void)work(); };
        }
        auto again = edit.landedOn(*section);
        *conflicts = std::move(again.conflicts);
        return [taken = std::move(again.edit.edited), projectID, revision, requestID, &transactor,
                stop] {
            (void)scene::UpdateAuthoredCameraUseCase(transactor)
                .execute(
                    {projectID, revision, requestID, scene::SceneOperationAuthor::human, taken},
                    stop);
        };
    };
    std::function<void()> landing =
        landingSaveWork([work = std::move(work), result] { *result = work(); }, std::move(rebuild),
                        landed, collaborators_.mutationQueue.writerOfRevision());
    return work_.wrap([landing = std::move(landing), result] {
        landing();
        return *result;
    });
}

void WorkspaceCameraModel::passSucceeded(std::shared_ptr<SaveLoop> loop, PassKind kind,
                                         const SceneCameraSettings& taken,
                                         std::optional<bool> focusBlurValue,
                                         const std::optional<SceneCameraSettings>& stored,
                                         const std::vector<std::string>& conflicts) {
    switch (kind) {
        case PassKind::update:
            if (stored && settings_ == taken) {
                setSettings(*stored);
                setPresentationOrientation(std::nullopt);
            }
            break;
        case PassKind::reset:
            if (stored && settings_ == taken && !queued_ && !pendingFocusBlurEnabled_) {
                setSettings(*stored);
                setPresentationOrientation(std::nullopt);
            }
            if (pendingFocusBlurEnabled_ && !queued_)
                queueSettings(settings_, stored.value_or(taken));
            break;
        case PassKind::focusBlur:
            if (pendingFocusBlurEnabled_ == focusBlurValue)
                pendingFocusBlurEnabled_.reset();
            break;
    }
    if (collaborators_.canonicalDocumentDidChange)
        collaborators_.canonicalDocumentDidChange();
    // A field the other writer changed too keeps the project's value, and the person is told.
    if (kind == PassKind::update && !conflicts.empty())
        setFailure(changedAlsoByFailure(outsideWriter()));
    else
        setFailure(std::nullopt);
    runPass(std::move(loop));
}

void WorkspaceCameraModel::passFailed(std::shared_ptr<SaveLoop> loop, PassKind kind,
                                      const CameraEdit& taken, std::exception_ptr failure,
                                      std::optional<WorkspaceOutsideWriter> refusedBy) {
    // Overtaken by a write on disk the workspace has not adopted yet: the edit keeps its place
    // (and its base) and is saved, merged, once the write is adopted.
    if (kind == PassKind::update && isOvertakenByOutsideWrite(failure)) {
        // An edit queued meanwhile rests on this one: it now carries this change too.
        if (queued_)
            queued_->base = taken.base;
        else
            queued_ = taken;
        parked_ = true;
        endLoop(loop);
        collaborators_.mutationQueue.requestOutsideWriteAdoption();
        return;
    }
    dropQueue();
    interaction_.reset();
    pendingFocusBlurEnabled_.reset();
    pendingReset_ = false;
    Q_EMIT changed();
    if (collaborators_.canonicalDocumentDidChange)
        collaborators_.canonicalDocumentDidChange();
    if (refusedBy && isOvertakenByOutsideWrite(failure)) {
        // A reset or the switch the other writer's change of what it writes refused: told as a
        // field both changed, and the project's camera is read at once to be shown.
        setFailure(changedAlsoByFailure(*refusedBy));
        collaborators_.mutationQueue.requestOutsideWriteAdoption();
    } else {
        presentFailedEdit(this, failure, cameraSaveFailure(),
                          [this](std::optional<scene::ProjectOperationFailure> shown) {
                              setFailure(std::move(shown));
                          });
    }
    runPass(std::move(loop));
}

void WorkspaceCameraModel::endLoop(const std::shared_ptr<SaveLoop>& loop) {
    if (loop_ != loop)
        return;
    loop_.reset();
    pendingFocusBlurEnabled_.reset();
    setSaving(parked_ && queued_);
    Q_EMIT changed();
    if (queued_ && !parked_) {
        setSaving(true);
        startSaveLoopIfNeeded();
    }
}

void WorkspaceCameraModel::queueSettings(const SceneCameraSettings& settings,
                                         const SceneCameraSettings& base) {
    if (queued_)
        queued_->edited = settings;
    else
        queued_ = CameraEdit{base, settings};
}

void WorkspaceCameraModel::dropQueue() {
    queued_.reset();
    parked_ = false;
}

std::optional<SceneCameraSettings> WorkspaceCameraModel::canonicalCamera() const {
    if (!canonicalDocument_)
        return std::nullopt;
    return scene::SceneCameraProjection::settings(canonicalDocument_());
}

}  // namespace mirel::workspace
