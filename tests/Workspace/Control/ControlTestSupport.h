#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlRequest.h"
#include "Mirel/Workspace/Control/MirelAppWorkspaceControlResponse.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

std::string readText(const std::filesystem::path& file);
void writeText(const std::filesystem::path& file, const std::string& text);

// The session and turn every request below names.
inline constexpr const char* kControlSession = "session_control";
inline constexpr const char* kLiveTurn = "turn_live";

// A well-formed request of the project, with the same "id" and "requestID", of the turn above.
MirelAppWorkspaceControlRequest controlRequest(const std::string& id,
                                               const std::string& kind = "playback.set",
                                               const std::string& value = "playing",
                                               const std::string& projectID = "project_control");
std::string encoded(const MirelAppWorkspaceControlRequest& request);
// Writes the request the way the helper does: a temporary name, then a rename to "<id>.json".
void deliver(const std::filesystem::path& requests, const MirelAppWorkspaceControlRequest& request);

// The response "<id>.json" in `responses`, with its raw JSON object.
struct ReadResponse {
    MirelAppWorkspaceControlResponse response;
    scene::JSONValue json;
};
std::optional<ReadResponse> readResponse(const std::filesystem::path& responses,
                                         const std::string& id);

}  // namespace mirel::workspace::testing
