/*
 * Applies one or two label position updates to the camera clips of a document and returns the
 * result as a new document, leaving the given one untouched. A first pass gathers the edits per
 * clip in `edited`, with the clip as it was before in `prior`. A second pass synchronises the
 * label keyframes of each changed clip and validates it. Only then are the clips written, so a
 * clip that fails validation leaves no partly updated result.
 */
#include "Mirel/Scene/Labels/SceneDirectionalLabelEndpointReducer.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Clips/SceneClipFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationValidator.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelKeyframeSynchronization.h"

namespace mirel::scene::SceneDirectionalLabelEndpointReducer {

namespace {

using DomainCode = SceneDomainFailure::Code;
using CameraClip = SceneCameraAnimationClip;
using Position = SceneDirectionalLabelPosition;

constexpr std::string_view kRangeAction = "Choose a supported animation range and try again.";
constexpr std::string_view kLabelKeyframeUpdateNotPrepared =
    "Mirel could not prepare the label keyframe update.";
constexpr std::string_view kNotPreparedAction = "Close and reopen the project.";

// The stored camera clip with the identifier, read only from typed, checked animation data.
CameraClip storedClip(const std::string& clipID, const SceneDocument& document) {
    SceneAnimationClipValidator::ensureTypedAnimationPath(document);
    std::optional<CameraClip> clip = SceneCameraAnimationProjection::clip(clipID, document);
    if (!clip) {
        throwClipFailure(DomainCode::animationClipNotFound, kAnimationClipMissingMessage, false,
                         kReloadTimelineAction);
    }
    // Returning plain `*clip` would copy the clip, since the language moves implicitly only from a
    // local named directly.
    return std::move(*clip);
}

// Returns a reference into the clip, so assigning through it edits the clip itself.
Position& positionAt(CameraClip& clip, SceneCameraAnimationEndpoint endpoint) {
    return endpoint == SceneCameraAnimationEndpoint::start ? clip.startLabelsPosition
                                                           : clip.endLabelsPosition;
}

// The old position when the edit changed it, else absent (the end did not move).
std::optional<Position> previousIfChanged(const Position& prior, const Position& edited) {
    return prior == edited ? std::nullopt : std::optional<Position>(prior);
}

}  // namespace

SceneDocument updateDirectionalLabelEndpoints(
    const std::vector<SceneDirectionalLabelAnimationEndpointUpdate>& updates,
    const SceneDocument& document) {
    // Called for its exceptions only. Its guarantee of a single camera is what lets the loop below
    // compare cameras just when a clip is read from the document.
    SceneDirectionalLabelAnimationValidator::validated(updates);

    std::map<std::string, CameraClip> prior;
    std::map<std::string, CameraClip> edited;
    std::vector<std::string> changeOrder;
    for (const auto& update : updates) {
        CameraClip clip;
        // A second update of the same clip must build on the first: with the start and then the
        // end of clip A, reading the document again would lose the new start.
        if (const auto found = edited.find(update.clipID); found != edited.end()) {
            clip = found->second;
        } else {
            clip = storedClip(update.clipID, document);
            if (clip.targetCameraID != update.targetCameraID) {
                throwClipFailure(DomainCode::invalidAnimationClip, kAnimationClipWrongCameraMessage,
                                 true, kRangeAction);
            }
        }
        Position& position = positionAt(clip, update.endpoint);
        // An update that repeats the current position does not mark the clip as changed, so it
        // causes no keyframe work or write by itself.
        if (position == update.labelsPosition) {
            continue;
        }
        // The copy for `prior` must be taken before the assignment below, because `position`
        // refers into `clip`. Only a clip's first change gets here, so `prior` keeps the
        // document's values and `changeOrder` names each clip once.
        if (!edited.contains(update.clipID)) {
            changeOrder.push_back(update.clipID);
            prior.emplace(update.clipID, clip);
        }
        position = update.labelsPosition;
        edited.insert_or_assign(update.clipID, std::move(clip));
    }
    if (changeOrder.empty()) {
        return document;
    }

    std::vector<CameraClip> validatedClips;
    validatedClips.reserve(changeOrder.size());
    for (const std::string& clipID : changeOrder) {
        const auto editedEntry = edited.find(clipID);
        const auto priorEntry = prior.find(clipID);
        if (editedEntry == edited.end() || priorEntry == prior.end()) {
            throwClipFailure(DomainCode::internalError, kLabelKeyframeUpdateNotPrepared, false,
                             kNotPreparedAction);
        }
        CameraClip clip = editedEntry->second;
        const CameraClip& before = priorEntry->second;
        // Runs once per clip, after all its edits are gathered, so both ends are handled together.
        // If only the start moved, the call gets the old start and nothing for the end.
        synchronizeMotionLabelKeyframes(
            clip, previousIfChanged(before.startLabelsPosition, clip.startLabelsPosition),
            previousIfChanged(before.endLabelsPosition, clip.endLabelsPosition));

        const CameraClip stored = storedClip(clipID, document);
        if (stored.targetCameraID != clip.targetCameraID) {
            throwClipFailure(DomainCode::invalidAnimationClip, kAnimationClipCameraChangedMessage,
                             true, kRangeAction);
        }
        validatedClips.push_back(SceneAnimationClipValidator::validated(clip, document, clipID));
    }

    SceneDocument result = document;
    for (const CameraClip& clip : validatedClips) {
        // Each write builds on the result of the one before; starting from `document` each time
        // would keep only the last clip's change.
        result = SceneCameraAnimationProjection::upserting(clip, result);
    }
    return result;
}

}  // namespace mirel::scene::SceneDirectionalLabelEndpointReducer
