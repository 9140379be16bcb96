#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationMutationKind.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Common/ApplicationWarning.h"

namespace mirel::scene {

struct SceneDocument;
struct SceneMutationTransactionResult;

// What every camera-animation change answers: the revision step, what kind of change it was,
// the clips it names, the one clip it is about as now stored, and the timeline's length.
struct CameraAnimationMutationResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    std::chrono::system_clock::time_point updatedAt;
    CameraAnimationMutationKind kind = CameraAnimationMutationKind::create;
    std::optional<std::string> targetCameraID;
    std::optional<std::string> clipID;
    // Ascending by character code, without duplicates.
    std::vector<std::string> updatedClipIDs;
    // Absent without `clipID` or after the clip was removed.
    std::optional<SceneCameraAnimationClip> clip;
    double canvasDuration = 0;
    std::vector<ApplicationWarning> warnings;

    friend bool operator==(const CameraAnimationMutationResult&,
                           const CameraAnimationMutationResult&) = default;
    std::size_t hash() const;

    // The result of a committed transaction: its revision fields, the given kind and identifiers
    // (the list sorted and without duplicates), `clipID`'s clip in the committed document and
    // that document's canvas duration.
    static CameraAnimationMutationResult committed(
        const SceneDocument& document, const SceneMutationTransactionResult& transaction,
        CameraAnimationMutationKind kind, const std::optional<std::string>& targetCameraID,
        const std::optional<std::string>& clipID, std::vector<std::string> updatedClipIDs);

    // Keys are the field names; "targetCameraID", "clipID" and "clip" are left out when absent. A
    // missing "updatedClipIDs" reads as [clipID] (or empty without one), a missing "warnings" as
    // empty; every other key is required; "updatedAt" is ISO 8601 UTC text. Throws
    // JSONDecodingFailure.
    static CameraAnimationMutationResult fromJSON(const JSONValue& value,
                                                  const JSONCodingPath& path = {});
    JSONValue toJSON() const;
};

}  // namespace mirel::scene
