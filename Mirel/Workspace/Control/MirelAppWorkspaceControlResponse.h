#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::workspace {

struct WorkspaceControlPlaybackResult;
struct WorkspaceControlHistoryStepResult;

// The application's answer to one control request, written as "<id>.json" into the endpoint's
// Responses folder. Optional members are left out of the JSON form when they have no value.
struct MirelAppWorkspaceControlResponse {
    std::string id;
    std::string projectID;
    std::string requestID;
    bool succeeded = false;
    // The revision after the request; on failure the failure's current revision.
    std::optional<std::int64_t> revision;
    std::optional<bool> changed;
    // "playing" or "paused" after playback, "undo" or "redo" after a history step.
    std::optional<std::string> state;
    std::optional<double> currentTimeSeconds;
    std::optional<double> durationSeconds;
    std::optional<bool> canUndo;
    std::optional<bool> canRedo;
    std::optional<scene::ProjectOperationFailure> failure;

    friend bool operator==(const MirelAppWorkspaceControlResponse&,
                           const MirelAppWorkspaceControlResponse&) = default;

    // "id", "projectID", "requestID" and "succeeded" required. Throws JSONDecodingFailure.
    static MirelAppWorkspaceControlResponse fromJSON(const scene::JSONValue& value,
                                                     const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;

    // A request that was not carried out: identifiers from the request, the failure and its
    // current revision.
    static MirelAppWorkspaceControlResponse failed(std::string id, std::string projectID,
                                                   std::string requestID,
                                                   const scene::ProjectOperationFailure& failure);
    // Playback set: identifiers from the result.
    static MirelAppWorkspaceControlResponse playback(std::string id,
                                                     const WorkspaceControlPlaybackResult& result);
    // History stepped: identifiers from the result.
    static MirelAppWorkspaceControlResponse historyStep(
        std::string id, const WorkspaceControlHistoryStepResult& result);
};

// The failures of the channel itself. None carries a current revision.
namespace WorkspaceControlFailures {
// "invalid_operation", "The workspace control request is invalid."
const scene::ProjectOperationFailure& invalidRequest();
// "project_not_found", "The requested workspace is no longer open."
const scene::ProjectOperationFailure& workspaceUnavailable();
// "internal_error", "Mirel could not control the current workspace."
const scene::ProjectOperationFailure& internalFailure();
}  // namespace WorkspaceControlFailures

}  // namespace mirel::workspace
