#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationResult.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::scene {

class SceneMutationIntentTransacting;
class ProjectOperationFailure;
struct MoveCameraAnimationClipRequest;
struct ResizeCameraAnimationClipRequest;

// What the camera clip use cases share: the request checks, the intent of a change that commits
// one fixed payload, and that commit.
namespace CameraAnimationUseCaseSupport {

// The intent of a one-payload change, fingerprinted by the transactor for idempotency.
struct Intent {
    SceneOperationPayload payload;
    CameraAnimationMutationKind kind = CameraAnimationMutationKind::create;
    std::optional<std::string> targetCameraID;
    std::optional<std::string> clipID;
    std::vector<std::string> updatedClipIDs;

    friend bool operator==(const Intent&, const Intent&) = default;
    // Keys are the field names; absent optionals are left out.
    JSONValue toJSON() const;
};

// The project identifier, a non-negative revision and the request identifier, in that order.
// Throws ProjectOperationFailure.
void validateCommon(const std::string& projectID, std::int64_t revision,
                    const std::string& requestID);

// Finite times. Throw unsupportedValuesFailure().
void validate(const MoveCameraAnimationClipRequest& request);
void validate(const ResizeCameraAnimationClipRequest& request);
// A finite timeline length above 0. Throws unsupportedValuesFailure().
void validateTimelineDuration(double duration);

// "invalid_animation_clip", "The animation request contains unsupported values."
ProjectOperationFailure unsupportedValuesFailure();

// Commits `payload` under the contract of its kind with the intent built from the arguments, after
// a last cancellation check, and answers with the committed result. A cancellation leaves as the
// cancelled project failure; every other failure passes unchanged.
CameraAnimationMutationResult transact(
    SceneMutationIntentTransacting& transactor, const std::string& projectID,
    std::int64_t expectedRevision, const std::string& requestID, SceneOperationAuthor author,
    const SceneOperationPayload& payload, CameraAnimationMutationKind kind,
    const std::optional<std::string>& targetCameraID, const std::optional<std::string>& clipID,
    const std::vector<std::string>& updatedClipIDs, std::stop_token stop);

}  // namespace CameraAnimationUseCaseSupport

}  // namespace mirel::scene
