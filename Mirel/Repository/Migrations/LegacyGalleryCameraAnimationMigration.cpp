/*
 * Brings the active camera and the template clip of a gallery project into line with the bundled
 * template it came from. The loader names the template and supplies its camera and clip; the two
 * parts are then judged independently, each giving at most one payload, and the payloads are
 * applied together as one revision. Matching is strict, so a part that differs from the template
 * in anything but the known legacy traits is left as it is.
 */
#include "Mirel/Repository/Migrations/LegacyGalleryCameraAnimationMigration.h"

#include <cmath>
#include <vector>

#include "Mirel/Repository/Migrations/LegacyCameraIdentifiers.h"
#include "Mirel/Repository/Migrations/LegacyDocumentMigrationRules.h"
#include "Mirel/Repository/Migrations/LegacyGalleryCameraReferenceLoader.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::repository::LegacyGalleryCameraAnimationMigration {

using namespace LegacyCameraIdentifiers;
using namespace LegacyDocumentMigrationRules;
using scene::SceneCameraAnimationClip;
using scene::SceneCameraSettings;

namespace {

constexpr std::string_view kTemplateCameraName = "Original Camera";
constexpr double kLegacyDistance = 3.052000045776367;
constexpr double kExplicitTurnDegrees = 359;

bool isLegacyDistance(const SceneCameraSettings::Vector3& position) {
    return nearZero(position.x) && nearZero(position.y) && near(position.z, kLegacyDistance);
}

// Works on the raw angles because a quaternion cannot tell a full turn from none. One axis is
// enough and the sign does not matter: -360 counts, 358 does not.
bool isExplicitTurn(const SceneCameraSettings::EulerAngles& angles) {
    return std::fabs(angles.x) >= kExplicitTurnDegrees ||
           std::fabs(angles.y) >= kExplicitTurnDegrees ||
           std::fabs(angles.z) >= kExplicitTurnDegrees;
}

}  // namespace

// The reference's own camera position is not compared, as that is the value the replacement brings
// in. Any other edit to the camera, such as a moved pivot or a new field of view, makes the match
// fail.
bool matchesLegacyBase(const SceneCameraSettings& camera, const SceneCameraSettings& reference) {
    return sameNonRig(camera, reference) && sameVector(camera.rig.pivot, reference.rig.pivot) &&
           isLegacyDistance(camera.rig.cameraLocalPosition) &&
           sameOrientation(camera.rig.orbitRotationDegrees, reference.rig.orbitRotationDegrees);
}

std::optional<SceneCameraAnimationClip> exactLegacyClip(const scene::SceneDocument& document) {
    std::optional<SceneCameraAnimationClip> found;
    // Matches are counted instead of stopping at the first, because with two fitting clips there
    // is no telling which one came from the template; the result is then nothing.
    int matches = 0;
    for (const auto& clip : scene::SceneCameraAnimationProjection::clips(document)) {
        const auto& motion = clip.motionPayload;
        if (clip.id == kTemplateClipID && clip.targetCameraID == kTemplateCameraID &&
            clip.name == kTemplateClipName && !clip.sourcePresetID && motion.schemaVersion == 2 &&
            !motion.keyframes &&
            motion.rotationInterpolation ==
                scene::SceneCameraRotationInterpolation::shortestQuaternion &&
            clip.startState.id == kTemplateCameraID &&
            clip.startState.name == kTemplateCameraName && clip.endState.id == kTemplateCameraID &&
            clip.endState.name == kTemplateCameraName) {
            found = clip;
            ++matches;
        }
    }
    return matches == 1 ? found : std::nullopt;
}

// The start position may be the old distance or the reference's, but the end position must be the
// reference's. The end orbit is deliberately not part of the match: `replacement` chooses its
// course by it.
bool matchesLegacyClip(const SceneCameraAnimationClip& legacy,
                       const SceneCameraAnimationClip& reference) {
    const auto& start = legacy.startState.rig;
    const auto& end = legacy.endState.rig;
    return legacy.id == reference.id && legacy.targetCameraID == reference.targetCameraID &&
           legacy.name == reference.name && near(legacy.startTime, reference.startTime) &&
           near(legacy.endTime, reference.endTime) &&
           legacy.startLabelsPosition == reference.startLabelsPosition &&
           legacy.endLabelsPosition == reference.endLabelsPosition &&
           legacy.motionPayload.timing == reference.motionPayload.timing &&
           sameNonRig(legacy.startState, reference.startState) &&
           sameNonRig(legacy.endState, reference.endState) &&
           sameVector(start.pivot, reference.startState.rig.pivot) &&
           sameOrientation(start.orbitRotationDegrees,
                           reference.startState.rig.orbitRotationDegrees) &&
           sameVector(end.pivot, reference.endState.rig.pivot) &&
           sameVector(end.cameraLocalPosition, reference.endState.rig.cameraLocalPosition) &&
           (isLegacyDistance(start.cameraLocalPosition) ||
            sameVector(start.cameraLocalPosition, reference.startState.rig.cameraLocalPosition));
}

bool hasExplicitAuthoredTurn(const SceneCameraAnimationClip& clip) {
    return isExplicitTurn(clip.startState.rig.orbitRotationDegrees) ||
           isExplicitTurn(clip.endState.rig.orbitRotationDegrees);
}

// Gives nothing both when the clip does not match and when no field would change, so the caller
// adds a payload only for a real edit.
std::optional<SceneCameraAnimationClip> replacement(const SceneCameraAnimationClip& legacy,
                                                    const SceneCameraAnimationClip& reference) {
    if (!matchesLegacyClip(legacy, reference)) {
        return std::nullopt;
    }
    SceneCameraAnimationClip result = legacy;
    if (isLegacyDistance(legacy.startState.rig.cameraLocalPosition)) {
        // Pivot, orientation and optics have already matched, so taking the whole state brings in
        // the new position together with the reference's exact angles.
        result.startState = reference.startState;
    }
    // This test must precede the orientation test. A legacy end at 360 degrees has the same
    // orientation as a reference end at 0, and the other branch would overwrite the authored turn.
    // Here the end angles stay and only the interpolation changes, since the shortest arc from 0
    // to 360 is no movement at all.
    if (hasExplicitAuthoredTurn(legacy)) {
        result.motionPayload.rotationInterpolation =
            scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    } else if (sameOrientation(legacy.endState.rig.orbitRotationDegrees,
                               reference.endState.rig.orbitRotationDegrees)) {
        // The end faces the same way as the reference's but may lack its turns: a legacy end of 0
        // takes over a reference end of 360. An end that faces elsewhere reaches neither branch
        // and keeps its state and its shortest-arc interpolation.
        result.endState = reference.endState;
        result.motionPayload.rotationInterpolation =
            scene::SceneCameraRotationInterpolation::authoredEulerTurns;
    }
    if (result == legacy) {
        return std::nullopt;
    }
    return result;
}

scene::SceneOperationResult applyingIfNeeded(const scene::SceneDocument& document,
                                             std::chrono::system_clock::time_point timestamp,
                                             const LegacyGalleryCameraReferenceLoader& loader) {
    const auto templateID = LegacyGalleryCameraReferenceLoader::sourceTemplateID(document);
    if (!templateID) {
        return {document, false};
    }
    const auto reference = loader.bundledReference(*templateID);
    if (!reference) {
        return {document, false};
    }
    std::vector<scene::SceneOperationPayload> payloads;
    const SceneCameraSettings active = scene::SceneCameraProjection::settings(document);
    // The inequality matters when the template's own camera sits at the old distance: it would
    // match as legacy on each run and ask for a replacement by itself.
    if (matchesLegacyBase(active, reference->baseCamera) && !(active == reference->baseCamera)) {
        payloads.push_back(scene::SceneOperationPayload::SetActiveCamera{reference->baseCamera});
    }
    // The clip is considered only if the template has one that uses authored turns, because
    // `replacement` may switch the project's clip to that mode.
    if (reference->clip && reference->clip->motionPayload.rotationInterpolation ==
                               scene::SceneCameraRotationInterpolation::authoredEulerTurns) {
        if (const auto legacy = exactLegacyClip(document)) {
            if (auto replaced = replacement(*legacy, *reference->clip)) {
                payloads.push_back(
                    scene::SceneOperationPayload::ReplaceCameraAnimationClip{*replaced});
            }
        }
    }
    return applyingPayloads(payloads, document, kOperationIdentifier, timestamp);
}

}  // namespace mirel::repository::LegacyGalleryCameraAnimationMigration
