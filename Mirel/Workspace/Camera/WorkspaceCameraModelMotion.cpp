// Canvas drags and rotation bursts of WorkspaceCameraModel.
#include <cmath>

#include "Mirel/Scene/Camera/SceneCameraFraming.h"
#include "Mirel/Scene/Camera/SceneCameraSettingsValidator.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"

namespace mirel::workspace {

using scene::SceneCameraSettings;

// MARK: - Canvas drags

void WorkspaceCameraModel::previewInteraction(CanvasInteractionKind kind, QSizeF translation,
                                              QSizeF viewportSize) {
    // The first call of a drag, or one of another kind, opens the interaction; later calls of the
    // same kind skip this and keep the baseline and edit target captured then.
    if (!interaction_ || interaction_->kind != kind) {
        std::optional<WorkspaceCameraEditTarget> target = prepareForDirectEdit();
        if (!target)
            return;
        interaction_ = ActiveInteraction{kind, settings_, *target, std::nullopt};
        Q_EMIT changed();
    }
    // The translation is applied to the baseline, not to the last preview, so it has to be the
    // whole distance since the drag began: calls with 10 and then 25 end at 25, not 35.
    validateAndPresent(WorkspaceCameraInteractionProjection::applying(
        kind, translation, viewportSize, interaction_->baseline));
}

void WorkspaceCameraModel::endInteraction(CanvasInteractionKind kind) {
    if (!interaction_ || interaction_->kind != kind)
        return;
    // Copied because the reset below destroys the baseline and target that the commit still needs.
    const ActiveInteraction drag = *interaction_;
    interaction_.reset();
    Q_EMIT changed();
    if (!(settings_ == drag.baseline)) {
        // The commit goes to the target captured when the drag opened, with the baseline as the
        // state before the edit.
        commitTo(drag.editTarget, drag.baseline);
    } else if (drag.restore) {
        // Taken back to its base: nothing to save, the adopted camera shows.
        setSettings(*drag.restore);
        Q_EMIT changed();
    }
}

// The depth at which the current lens keeps the scene's devices and labels in frame, as the
// camera reset places it; none without anything to measure.
std::optional<double> WorkspaceCameraModel::framedDepth() const {
    if (!framingBounds_ || !canonicalDocument_)
        return std::nullopt;
    const scene::SceneDocument& document = canonicalDocument_();
    const auto sphere = framingBounds_->framingSphere(document);
    const double aspect = scene::SceneCameraFraming::aspect(document);
    // A sphere with a NaN, infinite, zero or negative radius, or a lens and aspect without half
    // angles, gives no depth, and resetInteraction then falls back to the default one.
    if (!sphere || !std::isfinite(sphere->radius) || !(sphere->radius > 0) ||
        !scene::SceneCameraFraming::halfAngles(settings_.fieldOfViewDegrees, aspect))
        return std::nullopt;
    return scene::SceneCameraFraming::framed(settings_, *sphere, aspect).rig.cameraLocalPosition.z;
}

void WorkspaceCameraModel::resetInteraction(CanvasInteractionKind kind) {
    interaction_.reset();
    Q_EMIT changed();
    std::optional<WorkspaceCameraEditTarget> target = prepareForDirectEdit();
    if (!target)
        return;
    const SceneCameraSettings before = settings_;
    SceneCameraSettings candidate = settings_;
    const auto& home = SceneCameraSettings::workspaceDefault().rig.cameraLocalPosition;
    switch (kind) {
        // Only the sideways position goes home; the depth reached by dollying stays.
        case CanvasInteractionKind::pan:
            candidate.rig.cameraLocalPosition.x = home.x;
            candidate.rig.cameraLocalPosition.y = home.y;
            break;
        case CanvasInteractionKind::dolly:
            candidate.rig.cameraLocalPosition.z = framedDepth().value_or(home.z);
            break;
        case CanvasInteractionKind::orbit:
            break;
    }
    validateAndPresent(candidate);
    // Compared with what validateAndPresent left in settings_, not with the candidate, so a reset
    // that changed nothing commits nothing.
    if (!(settings_ == before))
        commitTo(*target, before);
}

void WorkspaceCameraModel::cancelInteraction() {
    cancelRotationAnimation();
    if (!interaction_)
        return;
    // A restore camera, where the interaction holds one, wins over the baseline the drag was
    // measured from.
    const SceneCameraSettings restored = interaction_->restore.value_or(interaction_->baseline);
    interaction_.reset();
    setSettings(restored);
    setPresentationOrientation(std::nullopt);
    Q_EMIT changed();
}

// MARK: - Rotation bursts

void WorkspaceCameraModel::applyRotationPreview(
    const SceneCameraSettings& settings,
    const std::optional<scene::SceneCameraOrientation>& orientation) {
    setSettings(settings);
    setPresentationOrientation(orientation);
}

// Folds a separately presented orientation into the Euler angles of settings_ and clears it, so
// that a new segment starts from the rotation on screen rather than from the angles stored beneath
// it.
SceneCameraSettings WorkspaceCameraModel::rotationSegmentStart() {
    SceneCameraSettings start = settings_;
    if (presentationOrientation_) {
        start.rig.orbitRotationDegrees = presentationOrientation_->eulerDegrees();
        applyRotationPreview(start, std::nullopt);
    }
    return start;
}

// Returns false only when no burst is running and there is no edit target or the command changes
// nothing. Otherwise the command starts a burst or retargets the running one, which
// frameTimerDidFire then advances.
bool WorkspaceCameraModel::applyRotationCommand(scene::SceneCameraRotationCommand command,
                                                bool reduceMotion) {
    const bool isReset = command == scene::SceneCameraRotationCommand::reset;
    if (!burst_) {
        cancelInteraction();
        std::optional<WorkspaceCameraEditTarget> target = prepareForDirectEdit();
        if (!target)
            return false;
        // Read after cancelInteraction, which may have put settings_ back, and before
        // rotationSegmentStart, which may rewrite its angles. The finished burst is compared with
        // this value.
        const SceneCameraSettings baseline = settings_;
        SceneCameraSettings next = scene::SceneCameraSettingsValidator::applying(command, baseline);
        if (next == baseline)
            return false;
        const SceneCameraSettings start = rotationSegmentStart();
        burst_ =
            Burst{support::makeUUIDString(),
                  *target,
                  baseline,
                  start,
                  scene::SceneCameraOrientation::fromEulerDegrees(start.rig.orbitRotationDegrees),
                  next,
                  std::nullopt,
                  std::nullopt,
                  isReset,
                  reduceMotion};
        Q_EMIT changed();
        if (reduceMotion)
            applyRotationPreview(next, std::nullopt);
        return true;
    }
    // Commands build on the logical target, not on the frame shown, so a second command given
    // halfway through the first still counts in full.
    SceneCameraSettings next =
        scene::SceneCameraSettingsValidator::applying(command, burst_->logicalTarget);
    if (next == burst_->logicalTarget)
        return true;
    const SceneCameraSettings start = rotationSegmentStart();
    // Only the segment is replaced; id, edit target and commit baseline stay, so the whole burst
    // ends in a single commit.
    burst_->segmentStart = start;
    burst_->segmentStartOrientation =
        scene::SceneCameraOrientation::fromEulerDegrees(start.rig.orbitRotationDegrees);
    burst_->logicalTarget = next;
    // Clearing both clocks makes the next tick the start of the new segment and puts off a commit
    // that was already settling.
    burst_->segmentStartedAt.reset();
    burst_->settleStartedAt.reset();
    burst_->usesShortestOrientation = isReset;
    burst_->reduceMotion = reduceMotion;
    if (reduceMotion)
        applyRotationPreview(next, std::nullopt);
    return true;
}

void WorkspaceCameraModel::frameTimerDidFire(double t) {
    if (!std::isfinite(t) || !burst_)
        return;
    // The ticks change a copy that is written back at the end. The paths that finish the burst
    // return before that, since writing back would revive it.
    Burst burst = *burst_;
    // With reduced motion the target shows at once and only the settle wait remains before the
    // commit.
    if (burst.reduceMotion) {
        applyRotationPreview(burst.logicalTarget, std::nullopt);
        if (!burst.settleStartedAt) {
            burst.settleStartedAt = t;
        } else if (t - *burst.settleStartedAt >= kRotationSettleSeconds) {
            finishRotationAnimation(burst.id);
            return;
        }
        burst_ = burst;
        return;
    }
    // The segment has already reached its target, so these ticks just wait out the settle time.
    if (burst.settleStartedAt) {
        if (t - *burst.settleStartedAt >= kRotationSettleSeconds)
            finishRotationAnimation(burst.id);
        return;
    }
    if (!burst.segmentStartedAt)
        burst.segmentStartedAt = t;
    // Progress is held to 0 through 1, so a late tick lands on the target instead of overshooting.
    const double p = std::clamp((t - *burst.segmentStartedAt) / kRotationSegmentSeconds, 0.0, 1.0);
    // A cubic ease-out, fast first and slow at the end: p = 0.5 gives 1 - 0.125 = 0.875 of the
    // turn.
    const double e = 1 - std::pow(1 - p, 3);
    SceneCameraSettings frame = burst.segmentStart;
    const auto& from = burst.segmentStart.rig.orbitRotationDegrees;
    const auto& to = burst.logicalTarget.rig.orbitRotationDegrees;
    // Each angle is interpolated as a plain number, so going from 0 to 350 degrees sweeps through
    // all 350 instead of turning back by 10.
    frame.rig.orbitRotationDegrees = {from.x + (to.x - from.x) * e, from.y + (to.y - from.y) * e,
                                      from.z + (to.z - from.z) * e};
    std::optional<scene::SceneCameraOrientation> orientation;
    // A reset presents the slerp between the two orientations in place of that sweep, while the
    // settings still carry the Euler angles.
    if (burst.usesShortestOrientation)
        orientation = scene::SceneCameraTimelineEvaluator::slerp(
            burst.segmentStartOrientation, scene::SceneCameraOrientation::fromEulerDegrees(to), e);
    applyRotationPreview(frame, orientation);
    if (p >= 1)
        burst.settleStartedAt = t;
    burst_ = burst;
}

void WorkspaceCameraModel::finishRotationAnimation(const std::string& burstID) {
    // An id that is not the running burst's is ignored, so a late finish cannot end a newer burst.
    if (!burst_ || burst_->id != burstID)
        return;
    const Burst burst = *burst_;
    burst_.reset();
    Q_EMIT changed();
    applyRotationPreview(burst.logicalTarget, std::nullopt);
    // A burst that turned back to where it began saves nothing.
    if (!(burst.logicalTarget == burst.commitBaseline))
        commitTo(burst.editTarget, burst.commitBaseline);
}

// Puts back the settings from before the burst's first command and commits nothing.
void WorkspaceCameraModel::cancelRotationAnimation() {
    if (!burst_)
        return;
    const SceneCameraSettings baseline = burst_->commitBaseline;
    burst_.reset();
    Q_EMIT changed();
    applyRotationPreview(baseline, std::nullopt);
}

// Unlike cancelling, this leaves settings_ and the presented orientation as the last frame set
// them.
void WorkspaceCameraModel::discardRotationAnimationPreview() {
    if (!burst_)
        return;
    burst_.reset();
    Q_EMIT changed();
}

}  // namespace mirel::workspace
