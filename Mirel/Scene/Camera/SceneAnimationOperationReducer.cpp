/*
 * Builds new scene documents for adding camera clips and for replacing the camera states at clip
 * ends. Creation settles the canvas length first and then adds clips one at a time, each checked
 * against the result so far. Endpoint updates are gathered per clip, synchronised and validated in
 * full before any clip is written. Work happens on copies, so a failure at any step discards the
 * partial result.
 */
#include "Mirel/Scene/Camera/SceneAnimationOperationReducer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Scene/Camera/SceneCameraAnimationEndpointUpdateValidator.h"
#include "Mirel/Scene/Camera/SceneCameraMotionKeyframeSynchronization.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipMessages.h"
#include "Mirel/Scene/Clips/SceneAnimationClipValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneCanvasValidator.h"
#include "Mirel/Scene/Document/SceneDocument.h"

namespace mirel::scene::SceneAnimationOperationReducer {

namespace {

using DomainCode = SceneDomainFailure::Code;

constexpr std::string_view kDurationInvalid = "The animation duration is invalid.";
constexpr std::string_view kDurationInvalidAction = "Choose a supported animation range.";
constexpr std::string_view kInsertionSize = "The animation insertion is empty or too large.";
constexpr std::string_view kInsertionSizeAction = "Choose a supported animation preset.";
constexpr std::string_view kCameraChangedAction =
    "Choose a supported animation range and try again.";

// Being noreturn, it lets callers use a value straight after the check that guards it.
[[noreturn]] void fail(DomainCode code, std::string_view message, bool retryable,
                       std::string_view suggestedAction) {
    throw SceneDomainFailure(code, std::string(message), retryable, true, std::nullopt,
                             std::string(suggestedAction));
}

// One clip named by the updates: as stored in the input document, and with the new endpoint states.
struct EndpointEdit {
    // Stays untouched while updates are applied, so the old end states are still known when
    // keyframes are synchronised.
    SceneCameraAnimationClip stored;
    SceneCameraAnimationClip changed;
};

// An empty result means that this end didn't change; otherwise the state before the change is
// returned. Updating only the start from A to B gives A for the start and nothing for the end.
std::optional<SceneCameraSettings> previousStateIfChanged(const SceneCameraSettings& stored,
                                                          const SceneCameraSettings& changed) {
    if (stored == changed) {
        return std::nullopt;
    }
    return stored;
}

}  // namespace

SceneDocument create(const std::vector<SceneCameraAnimationClip>& clips,
                     double minimumCanvasDuration, const SceneDocument& document) {
    // Must precede std::max below, which would silently ignore a NaN minimum and let positive
    // infinity become the duration.
    if (!std::isfinite(minimumCanvasDuration)) {
        fail(DomainCode::invalidAnimationClip, kDurationInvalid, true, kDurationInvalidAction);
    }
    if (clips.empty() || clips.size() > kMaximumClipsPerCreation) {
        fail(DomainCode::invalidAnimationClip, kInsertionSize, true, kInsertionSizeAction);
    }

    SceneDocument result = document;
    SceneDocument::Canvas canvas = result.canvas;
    // With a canvas of 10, a minimum of 12 and clips ending at 8 and 15, the duration becomes 12
    // here and 15 after the loop.
    canvas.duration = std::max(canvas.duration, minimumCanvasDuration);
    for (const SceneCameraAnimationClip& clip : clips) {
        // A NaN end is left to the clip validator; it must not erase the duration here.
        if (clip.endTime > canvas.duration) {
            canvas.duration = clip.endTime;
        }
    }
    // The grown canvas is stored before any clip is checked, since the clips are validated against
    // this document and may end past the old duration.
    result.canvas = SceneCanvasValidator::validated(canvas);

    for (const SceneCameraAnimationClip& clip : clips) {
        // Because result already holds the earlier clips of the list, each new clip is checked
        // against those as well as the stored ones. The order of the list therefore matters.
        const SceneCameraAnimationClip validated =
            SceneAnimationClipValidator::validatedForCreation(clip, result);
        result = SceneCameraAnimationProjection::upserting(validated, result);
    }
    return result;
}

SceneDocument updateEndpoints(const std::vector<SceneCameraAnimationEndpointUpdate>& updates,
                              const SceneDocument& document) {
    const std::vector<SceneCameraAnimationEndpointUpdate> checked =
        SceneCameraAnimationEndpointUpdateValidator::validated(updates);

    // Clips in the order the updates first name them; a second update of a clip continues from the
    // first one's change.
    std::vector<EndpointEdit> edits;
    for (const SceneCameraAnimationEndpointUpdate& update : checked) {
        auto edit = std::find_if(edits.begin(), edits.end(), [&](const EndpointEdit& candidate) {
            return candidate.stored.id == update.clipID;
        });
        if (edit == edits.end()) {
            SceneCameraAnimationClip stored = SceneAnimationClipValidator::requireClip(
                update.clipID, update.targetCameraID, document);
            edits.push_back({stored, stored});
            // The iterator is taken again after push_back, which may move the elements and leave
            // older iterators dangling.
            edit = std::prev(edits.end());
        }
        // A reference into the edit, so the assignment below changes the gathered clip. Two
        // updates of the same end would leave the later one in place.
        SceneCameraSettings& endpointState = update.endpoint == SceneCameraAnimationEndpoint::start
                                                 ? edit->changed.startState
                                                 : edit->changed.endState;
        endpointState = update.settings;
    }

    // Endpoint updates never move clips, so every clip is validated against the input document.
    std::vector<SceneCameraAnimationClip> validatedClips;
    for (EndpointEdit& edit : edits) {
        SceneCameraAnimationClip& changed = edit.changed;
        // Runs after all updates are gathered, so a clip with both ends changed is synchronised
        // once with both old states. It comes before validation, so the keyframes are checked in
        // their final form.
        synchronizeMotionCameraKeyframes(
            changed, previousStateIfChanged(edit.stored.startState, changed.startState),
            previousStateIfChanged(edit.stored.endState, changed.endState));
        SceneAnimationClipValidator::ensureTypedAnimationPath(document);
        const auto current = SceneCameraAnimationProjection::clip(changed.id, document);
        if (!current) {
            fail(DomainCode::animationClipNotFound, kAnimationClipMissingMessage, false,
                 kReloadTimelineAction);
        }
        if (current->targetCameraID != changed.targetCameraID) {
            fail(DomainCode::invalidAnimationClip, kAnimationClipCameraChangedMessage, true,
                 kCameraChangedAction);
        }
        validatedClips.push_back(
            SceneAnimationClipValidator::validated(changed, document, changed.id));
    }

    // Writing starts only after every clip has passed, and each write builds on the one before so
    // that two changed clips both survive.
    SceneDocument result = document;
    for (const SceneCameraAnimationClip& clip : validatedClips) {
        result = SceneCameraAnimationProjection::upserting(clip, result);
    }
    return result;
}

}  // namespace mirel::scene::SceneAnimationOperationReducer
