// Timeline presentation and playback frames of the canvas coordinator.

#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"

#include <cmath>
#include <utility>

#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinatorInternals.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"

namespace mirel::canvas {

using scene_coordinator::sameLabelPosition;
using scene_coordinator::sameOrientation;

// Brings timeline values into the scene by two routes. Presentation updates store values and
// report whether anything changed, and the synchronize methods push stored values to the nodes; a
// playback frame evaluates the document itself and does both in one call. The routes share the
// stored timeline maps and the presented revision, and a playback frame is refused until a
// presentation with the same revision has been stored.
bool WorkspaceDeviceSceneCoordinator::updateDeviceTransformTimelinePresentation(
    const WorkspaceDeviceTransformTimelinePresentation& presentation) {
    std::map<std::string, scene::SceneDeviceTransform> transforms;
    for (const auto& evaluation : presentation.evaluations) {
        // If an instance is listed twice, the later evaluation wins.
        transforms.insert_or_assign(evaluation.targetInstanceID, evaluation.transform);
    }
    // A new revision (the person's own save, or a write from outside adopted) keeps an open drag
    // and a drag's save in flight: the drag goes on from the place the person pressed, and its
    // save carries the transform they saw then as its base.
    const bool answer = (presentedDocumentRevision_ &&
                         *presentedDocumentRevision_ != presentation.documentRevision) ||
                        transforms != timelineTransforms_ ||
                        presentation.locallyPreviewedInstanceIDs != locallyPreviewedTransformIDs_;
    // Stored after the comparison above, which needs the old values. On the first presentation
    // there is no old revision, so the revision alone does not count as a change.
    presentedDocumentRevision_ = presentation.documentRevision;
    timelineTransforms_ = std::move(transforms);
    locallyPreviewedTransformIDs_ = presentation.locallyPreviewedInstanceIDs;
    return answer;
}

bool WorkspaceDeviceSceneCoordinator::updateDeviceArticulationTimelinePresentation(
    const WorkspaceDeviceArticulationTimelinePresentation& presentation) {
    // Compared before the members are overwritten. The presented revision is left alone here; the
    // transform presentation sets it.
    const bool answer =
        presentation.valuesByInstanceID != timelineArticulationValues_ ||
        presentation.locallyPreviewedInstanceIDs != locallyPreviewedArticulationIDs_;
    timelineArticulationValues_ = presentation.valuesByInstanceID;
    locallyPreviewedArticulationIDs_ = presentation.locallyPreviewedInstanceIDs;
    return answer;
}

// Moves the nodes first, because the labels and the gizmo are placed from the nodes' new poses.
void WorkspaceDeviceSceneCoordinator::synchronizePresentedDeviceTransforms() {
    for (const auto& id : deviceInstanceOrder_) {
        const auto latest = latestDevices_.find(id);
        engine::Node* node = deviceNode(id);
        // An id may lack a latest record or a node; it is passed over and the others still move.
        if (latest != latestDevices_.end() && node != nullptr) {
            applyTransformToNode(displayedTransform(latest->second), *node);
        }
    }
    synchronizeLabels();
    synchronizeTransformGizmo();
    requestDisplay();
}

void WorkspaceDeviceSceneCoordinator::synchronizePresentedDeviceArticulations() {
    for (const auto& id : deviceInstanceOrder_) {
        if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
            applyDeviceArticulation(latest->second);
        }
    }
    requestDisplay();
}

// Applies the document at one moment in time. Returns false when the frame is refused, with the
// stored timeline values and the nodes as they were, and true once it is applied, even if nothing
// needed drawing.
bool WorkspaceDeviceSceneCoordinator::applyPlaybackFrame(const scene::SceneDocument& document,
                                                         double timeSeconds, bool isPlaying,
                                                         std::optional<double> hostTime) {
    // Cleared ahead of the checks, so a stop takes effect even if the frame is then refused.
    if (!isPlaying) {
        isDirectPlaybackActive_ = false;
    }
    // The document must be the one last presented: with revision 6 presented, a frame for revision
    // 7 is refused.
    if (!std::isfinite(timeSeconds) || view_ == nullptr || !presentedDocumentRevision_ ||
        *presentedDocumentRevision_ != document.revision) {
        return false;
    }
    std::vector<scene::SceneDeviceTransformEvaluation> transformEvaluations;
    std::vector<scene::SceneDeviceArticulationEvaluation> articulationEvaluations;
    std::vector<scene::SceneDeviceScreenScrollEvaluation> scrollEvaluations;
    // The results go to locals before any timeline member is written, so an exception here leaves
    // the previous frame whole.
    try {
        transformEvaluations =
            scene::SceneDeviceTransformTimelineEvaluator::evaluate(document, timeSeconds);
        articulationEvaluations =
            scene::SceneDeviceArticulationTimelineEvaluator::evaluate(document, timeSeconds);
        scrollEvaluations =
            scene::SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, timeSeconds);
    } catch (...) {
        return false;
    }
    const auto cameraEvaluation =
        scene::SceneCameraTimelineEvaluator::evaluate(document, timeSeconds);
    const auto labelPosition =
        scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document, timeSeconds);

    std::map<std::string, scene::SceneDeviceTransform> transforms;
    for (const auto& evaluation : transformEvaluations) {
        transforms.insert_or_assign(evaluation.targetInstanceID, evaluation.transform);
    }
    std::map<std::string, std::map<std::string, double>> articulations;
    for (const auto& evaluation : articulationEvaluations) {
        articulations.insert_or_assign(evaluation.targetInstanceID, evaluation.values);
    }
    std::map<std::string, std::map<std::string, double>> scroll;
    for (const auto& evaluation : scrollEvaluations) {
        scroll.insert_or_assign(evaluation.targetInstanceID,
                                evaluation.verticalProgressByScreenSlotID);
    }
    // All change flags are worked out before the assignments below, which overwrite the values
    // they compare with.
    const bool cameraChanged = cameraEvaluation.settings != camera_ ||
                               !sameOrientation(cameraEvaluation.orientation, orientationOverride_);
    const bool transformsChanged = transforms != timelineTransforms_;
    const bool articulationsChanged = articulations != timelineArticulationValues_;
    const bool labelChanged = !sameLabelPosition(labelPosition, labelsPosition_);
    const bool scrollChanged = scroll != timelineScrollProgress_;
    // The first applied frame counts as a play state change, which makes sure it is drawn.
    const bool playStateChanged = !hasAppliedSceneState_ || isPlaying != currentIsPlaying_;

    isDirectPlaybackActive_ = isPlaying;
    camera_ = cameraEvaluation.settings;
    orientationOverride_ = cameraEvaluation.orientation;
    timelineTime_ = timeSeconds;
    // The host time is kept during playback alone; a paused frame clears it.
    playbackHostTime_ = isPlaying ? hostTime : std::nullopt;
    timelineTransforms_ = std::move(transforms);
    timelineArticulationValues_ = std::move(articulations);
    timelineScrollProgress_ = std::move(scroll);
    labelsPosition_ = labelPosition;
    currentIsPlaying_ = isPlaying;
    hasAppliedSceneState_ = true;
    // Paired with endRenderUpdate at the end; a return added in between would leave the update
    // open.
    beginRenderUpdate();
    bool backgroundChanged = false;
    // Other background modes are not updated by a playback frame.
    if (backgroundSettings_.mode == scene::SceneBackgroundMode::video && background_) {
        background_->update(*scene_, backgroundSettings_, backgroundMediaFile_, canvasSize_,
                            timeSeconds, isPlaying, playbackHostTime_);
        backgroundChanged = background_->takePictureChange();
    }
    // Screens are updated on every applied frame, not just when scroll changed, since their
    // content may depend on the time.
    for (const auto& id : deviceInstanceOrder_) {
        if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
            updateDeviceScreen(latest->second);
        }
    }
    view_->setSceneTime(timeSeconds);
    // Nodes are touched only if some transform changed. They move before the labels and the gizmo,
    // which read their poses.
    if (transformsChanged) {
        for (const auto& id : deviceInstanceOrder_) {
            const auto latest = latestDevices_.find(id);
            engine::Node* node = deviceNode(id);
            if (latest != latestDevices_.end() && node != nullptr) {
                applyTransformToNode(displayedTransform(latest->second), *node);
            }
        }
    }
    if (articulationsChanged) {
        for (const auto& id : deviceInstanceOrder_) {
            if (const auto latest = latestDevices_.find(id); latest != latestDevices_.end()) {
                applyDeviceArticulation(latest->second);
            }
        }
    }
    // The camera goes before the gizmo steps below, whose octant and size depend on the camera's
    // position and projection.
    if (cameraChanged) {
        applyCamera();
    }
    // Full synchronization already applies the labelsPosition_ stored above, so the lighter update
    // is needed only when the devices stayed in place.
    if (transformsChanged) {
        synchronizeLabels();
    } else if (labelChanged) {
        updateLabelsPosition(labelPosition);
    }
    if (transformsChanged) {
        synchronizeTransformGizmo();
    }
    // A camera move leaves the gizmo's pose alone but changes which octant faces the viewer and
    // how large the gizmo looks.
    if (cameraChanged) {
        updateTransformGizmoArcOctant();
        updateTransformGizmoScale();
    }
    applyRenderPolicy();
    // A still scene is drawn again only for what changed in it: a video's new frame asks for its
    // own when it is installed, and the tick's time alone shows nothing new (exposure
    // adaptation, which follows the time, aside). Motion blur is drawn from the last frame's
    // poses: the tick after a move draws the scene at rest again.
    const bool adaptsExposure =
        camera_.lensEffects.hdr.enabled && camera_.lensEffects.hdr.exposureAdaptationEnabled;
    const bool moved = cameraChanged || transformsChanged || articulationsChanged || labelChanged;
    // The exchange stands first so that it runs even with motion blur off. It yields the previous
    // tick's flag and stores this one: with blur on, ticks that moved, rested and rested again
    // give true on the second and false on the third.
    const bool blurSettles = std::exchange(playbackTickMoved_, moved) &&
                             camera_.lensEffects.motionBlur.enabled &&
                             camera_.lensEffects.motionBlur.intensity > 0;
    // Scroll counts here but not in moved, so a scroll change draws this frame without asking for
    // a settling frame after it.
    if (moved || scrollChanged || playStateChanged || backgroundChanged || adaptsExposure ||
        blurSettles) {
        requestDisplay();
    }
    endRenderUpdate();
    return true;
}

}  // namespace mirel::canvas
