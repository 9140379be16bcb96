/*
 * Turns a scene operation payload into the history action recorded for it, in two layers. A switch
 * over the payload's kind gives a fixed action; ahead of it, clip replacements and label updates
 * are compared with the document as it was before the change to find a narrower one. The old clip
 * or labels are read through the scene projections, and an exception from them ends in the broad
 * action. Nothing is stored between calls, so the result depends on the payload and that document
 * alone; with the document after the change there would be no difference left to find.
 */
#include "Mirel/Workspace/History/WorkspaceSceneHistoryActionMapping.h"

#include <optional>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"

namespace mirel::workspace {

namespace {

using Kind = SceneHistoryActionKind;
using PayloadKind = scene::SceneOperationPayloadKind;
using scene::SceneCameraAnimationClip;
using scene::SceneDirectionalLabelSettings;
using scene::SceneDocument;
using scene::SceneOperationPayload;

// A label update that changes nothing but the levitation of the stored (or default) labels.
Kind labelsAction(const SceneDirectionalLabelSettings& updated, const SceneDocument& previous) {
    // The optional lets the value be assigned inside the try and read after it. Everything past
    // the catch relies on it being filled.
    std::optional<SceneDirectionalLabelSettings> stored;
    try {
        stored = scene::SceneDirectionalLabelProjection::settings(previous);
    } catch (...) {
        return Kind::labels;  // two label records, or one that does not read
    }
    // With equal levitation, either another field changed or nothing did. Both cases get the broad
    // action, so an update identical to the stored labels is also `labels`.
    if (updated.levitation == stored->levitation) {
        return Kind::labels;
    }
    // Puts the old levitation back into a copy of the update. If the copy then equals the stored
    // settings, levitation was the only difference; if a text changed along with it, the copy
    // still differs and the action stays `labels`.
    SceneDirectionalLabelSettings withStoredLevitation = updated;
    withStoredLevitation.levitation = stored->levitation;
    return withStoredLevitation == *stored ? Kind::labelLevitation : Kind::labels;
}

// The narrowest action that describes replacing the stored clip of the same identifier.
Kind clipReplacementAction(const SceneCameraAnimationClip& replacement,
                           const SceneDocument& previous) {
    std::optional<SceneCameraAnimationClip> stored;
    try {
        // The lookup goes by the replacement's own identifier, so a clip is only compared with its
        // earlier self.
        stored = scene::SceneCameraAnimationProjection::clip(replacement.id, previous);
    } catch (...) {
        return Kind::timeline;
    }
    // The previous document has no such clip, so there is nothing to compare with and no narrower
    // name can be justified.
    if (!stored) {
        return Kind::timeline;
    }
    // No narrower action describes these fields, so a difference in one of them decides the result
    // whatever else changed: a clip that was both moved and renamed is `timeline`. Later steps
    // depend on this check, because they look only at name, end time and motion and take the start
    // time as equal.
    if (stored->targetCameraID != replacement.targetCameraID ||
        stored->startTime != replacement.startTime ||
        stored->startState != replacement.startState || stored->endState != replacement.endState ||
        stored->startLabelsPosition != replacement.startLabelsPosition ||
        stored->endLabelsPosition != replacement.endLabelsPosition ||
        stored->sourcePresetID != replacement.sourcePresetID) {
        return Kind::timeline;
    }

    const bool sameName = stored->name == replacement.name;
    const bool sameEndTime = stored->endTime == replacement.endTime;
    const bool sameMotion = stored->motionPayload == replacement.motionPayload;
    // A rename gets its own action only when it stands alone. A new name together with a new end
    // time or motion is `timeline`.
    if (!sameName) {
        return sameEndTime && sameMotion ? Kind::cameraAnimationName : Kind::timeline;
    }
    if (sameEndTime) {
        // Tested before the easing, so a switch into or out of a jump cut is named as such even
        // when the easing differs too.
        if (stored->isJumpCut() != replacement.isJumpCut()) {
            return Kind::cameraAnimationJumpCut;
        }
        // Either a different motion payload or a different resolved preset counts as an easing
        // change. When both match, none of the compared fields changed, and the replacement is
        // `timeline`.
        const bool sameEasing =
            stored->resolvedEasingPreset() == replacement.resolvedEasingPreset();
        return sameMotion && sameEasing ? Kind::timeline : Kind::cameraAnimationEasing;
    }
    // The start time is known to be equal here, so a new end time means a new length. For a clip
    // from 2 to 5 that now ends at 7, the action is the duration if the motion is unchanged and
    // the timing if it changed too. A jump cut switch is not looked at on this path.
    return sameMotion ? Kind::cameraAnimationDuration : Kind::cameraAnimationTiming;
}

}  // namespace

repository::SceneHistoryAction WorkspaceSceneHistoryActionMapping::action(
    const SceneOperationPayload& payload, const SceneDocument& previousDocument) const {
    // Needs the overload that takes the document; the other one would label every clip replacement
    // `timeline`.
    return sceneHistoryAction(actionKind(payload, previousDocument));
}

SceneHistoryActionKind WorkspaceSceneHistoryActionMapping::actionKind(
    const SceneOperationPayload& payload) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a payload kind added without an action.
    switch (payload.kind()) {
        case PayloadKind::setActiveCamera:
            return Kind::camera;
        case PayloadKind::setCameraFocusBlurEnabled:
            return Kind::focusBlur;
        case PayloadKind::setBackground:
            return Kind::background;
        case PayloadKind::setEnvironment:
            return Kind::environment;
        case PayloadKind::setDirectionalLabels:
            return Kind::labels;
        case PayloadKind::clearDirectionalLabels:
            return Kind::clearLabels;
        case PayloadKind::resetDirectionalLabelPlacement:
            return Kind::resetLabelPlacement;
        case PayloadKind::setDeviceAppearance:
            return Kind::deviceAppearance;
        case PayloadKind::importBackgroundMedia:
            return Kind::backgroundMedia;
        case PayloadKind::importEnvironmentImage:
            return Kind::environmentImage;
        case PayloadKind::importDeviceScreenMedia:
            return Kind::deviceScreenMedia;
        case PayloadKind::importBackgroundAudio:
            return Kind::importAudio;
        case PayloadKind::updateBackgroundAudio:
            return Kind::updateAudio;
        case PayloadKind::removeBackgroundAudio:
            return Kind::removeAudio;
        case PayloadKind::addDevice:
            return Kind::addDevice;
        case PayloadKind::duplicateDevice:
            return Kind::duplicateDevice;
        // A migration of resource identities appears in the history as a device replacement.
        case PayloadKind::replaceDevice:
        case PayloadKind::migrateResourceIdentities:
            return Kind::replaceDevice;
        case PayloadKind::removeDevice:
            return Kind::removeDevice;
        // Moving one device and moving several share an action, so the kind does not tell them
        // apart. The create and endpoint kinds of camera clips are paired in the same way.
        case PayloadKind::setDeviceTransform:
        case PayloadKind::setDeviceTransforms:
            return Kind::deviceTransform;
        case PayloadKind::setDeviceArticulation:
            return Kind::deviceArticulation;
        case PayloadKind::setDeviceColor:
            return Kind::deviceColor;
        case PayloadKind::setDeviceScreenPresentation:
            return Kind::deviceScreen;
        case PayloadKind::setCanvas:
            return Kind::canvas;
        case PayloadKind::createCameraAnimationClip:
        case PayloadKind::createCameraAnimationClips:
            return Kind::cameraAnimationCreate;
        case PayloadKind::updateCameraAnimationEndpoint:
        case PayloadKind::updateCameraAnimationEndpoints:
            return Kind::cameraAnimationEndpoints;
        case PayloadKind::updateDirectionalLabelAnimationEndpoints:
            return Kind::labelAnimationEndpoints;
        case PayloadKind::moveCameraAnimationClip:
            return Kind::cameraAnimationMove;
        case PayloadKind::resizeCameraAnimationClip:
            return Kind::cameraAnimationResize;
        case PayloadKind::replaceCameraAnimationClip:
            return Kind::timeline;
        case PayloadKind::removeCameraAnimationClip:
            return Kind::cameraAnimationRemove;
        case PayloadKind::createDeviceTransformAnimationClip:
            return Kind::deviceTransformAnimationCreate;
        case PayloadKind::updateDeviceTransformAnimationClip:
            return Kind::deviceTransformAnimationUpdate;
        case PayloadKind::removeDeviceTransformAnimationClip:
            return Kind::deviceTransformAnimationRemove;
        case PayloadKind::createDeviceArticulationAnimationClip:
            return Kind::deviceArticulationAnimationCreate;
        case PayloadKind::updateDeviceArticulationAnimationClip:
            return Kind::deviceArticulationAnimationUpdate;
        case PayloadKind::updateDeviceArticulationAnimationEndpoints:
            return Kind::deviceArticulationAnimationEndpoints;
        case PayloadKind::removeDeviceArticulationAnimationClip:
            return Kind::deviceArticulationAnimationRemove;
        case PayloadKind::createDeviceScreenScrollAnimationClip:
            return Kind::deviceScreenScrollAnimationCreate;
        case PayloadKind::updateDeviceScreenScrollAnimationClip:
            return Kind::deviceScreenScrollAnimationUpdate;
        case PayloadKind::removeDeviceScreenScrollAnimationClip:
            return Kind::deviceScreenScrollAnimationRemove;
        case PayloadKind::setTimelineDuration:
            return Kind::timelineDuration;
    }
    // Reached only by a value that matches none of the cases; it gets the broadest action instead
    // of an error.
    return Kind::timeline;
}

SceneHistoryActionKind WorkspaceSceneHistoryActionMapping::actionKind(
    const SceneOperationPayload& payload, const SceneDocument& previousDocument) {
    // `get` is used as a type test: a null result means the payload holds something else. Only
    // these two payload types need the previous document, and the rest go on to the fixed table.
    if (const auto* replacement =
            payload.get<SceneOperationPayload::ReplaceCameraAnimationClip>()) {
        return clipReplacementAction(replacement->clip, previousDocument);
    }
    if (const auto* labels = payload.get<SceneOperationPayload::SetDirectionalLabels>()) {
        return labelsAction(labels->settings, previousDocument);
    }
    return actionKind(payload);
}

}  // namespace mirel::workspace
