#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::workspace {

// One request of the workspace control channel, as the agent's helper writes it into the
// endpoint's Requests folder: a file "<id>.json" holding this record.
struct MirelAppWorkspaceControlRequest {
    static constexpr std::string_view kPlaybackSetKind = "playback.set";
    static constexpr std::string_view kHistoryNavigateKind = "history.navigate";
    static constexpr std::size_t kMaximumIdentifierCharacters = 160;
    static constexpr std::size_t kMaximumValueCharacters = 32;

    // The request file's name without ".json".
    std::string id;
    std::string projectID;
    // The idempotency key handed to the workspace's use case.
    std::string requestID;
    // "playback.set" or "history.navigate" (checked when the request is handled).
    std::string kind;
    // The document revision the sender saw.
    std::int64_t expectedRevision = 0;
    // "playing" or "paused" for playback, "undo" or "redo" for history.
    std::string value;
    // The host's session of the helper's Codex and the turn of the call that asked: the request
    // is carried out only while that turn is live (see WorkspaceAgentTurnGate.h). Empty when the
    // request names none, which is never carried out.
    std::string session;
    std::string turnID;

    friend bool operator==(const MirelAppWorkspaceControlRequest&,
                           const MirelAppWorkspaceControlRequest&) = default;

    // The first six keys required with their JSON types, "session" and "turnID" optional
    // strings; other keys are ignored. Throws
    // JSONDecodingFailure.
    static MirelAppWorkspaceControlRequest fromJSON(const scene::JSONValue& value,
                                                    const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;

    // Whether the record keeps the channel's rules: a library project identifier, request and
    // file identifiers of 1 to 160 letters, digits, "-", "." or "_", a revision of 0 or more and
    // a value of at most 32 characters.
    bool isWellFormed() const;
    // The identifier rule of "id" and "requestID".
    static bool isValidIdentifier(std::string_view identifier);
};

}  // namespace mirel::workspace
