#pragma once

#include <chrono>
#include <string>
#include <string_view>

// How the `mirel` helper asks the runtime host whether the turn of a tool call is live. The live
// word is the host's alone: it lives only in the host's memory, and the helper asks for it over the
// host's socket (the runtime frame format of RuntimeHostTransport.h), one question a connection:
//   question: {"turnLive": {"session": "...", "projectID": "...", "turnID": "..."}}
//   answer:   {"session": "...", "projectID": "...", "turnID": "...", "live": true|false}
// The session names one Codex session of the host (given to the helper on its command line). The
// host answers only the `mirel` executable beside it, run by its user; the helper believes only
// the `MirelRuntimeHost` executable beside it, run by its user, that is an ancestor of the helper.
// The host writes a turn not live under the project lock before it reports the turn's end, and
// answers without that lock; the helper asks under the project lock, just before its commit. So a
// commit that heard "live" lands before the end is reported, and any later question hears "not
// live". No answer within the bound, or any other answer, refuses the change.

namespace mirel::agenttool {

inline constexpr const char* kTurnQueryKey = "turnLive";
inline constexpr const char* kTurnQuerySessionKey = "session";
inline constexpr const char* kTurnQueryProjectKey = "projectID";
inline constexpr const char* kTurnQueryTurnKey = "turnID";
inline constexpr const char* kTurnQueryLiveKey = "live";
// Questions and answers are small; a longer frame is refused.
inline constexpr unsigned kMaximumTurnQueryBytes = 4096;
// How long either side waits for the other.
inline constexpr std::chrono::milliseconds kTurnQueryTimeout{2000};
// Where Codex names the turn of an MCP tool call: params._meta[<metadata>][<turn>].
inline constexpr const char* kCodexTurnMetadataKey = "x-codex-turn-metadata";
inline constexpr const char* kCodexTurnMetadataTurnKey = "turn_id";

// The app carries out the helper's workspace control requests (undo, redo, playback) later, on
// its own: it carries one out only while its turn is live. For that the host also writes its
// word, into the library's lock folder, for each session:
//   "<projectID>.agent-turn-<session>.json": {"projectID": "...", "turnID": "..." | null}
// written (replaced whole) before the word is given to the helper, and before the end of a turn
// is reported. The app holds "<projectID>.agent-control.lock" shared from before it reads that
// file until the request was carried out; the host takes it exclusive once after writing "not
// live" and before it reports the end. So a request carried out after the end is never carried
// out, and one carried out while live has landed before the end is reported.
inline constexpr const char* kTurnMarkerProjectKey = "projectID";
inline constexpr const char* kTurnMarkerTurnKey = "turnID";
inline constexpr unsigned kMaximumTurnMarkerBytes = 4096;

inline std::string agentTurnMarkerFileName(std::string_view projectID, std::string_view session) {
    return std::string(projectID) + ".agent-turn-" + std::string(session) + ".json";
}

// Held exclusive by the host of a session for as long as it lives (the system releases it when
// the host dies): a file of a session whose lock no one holds is the word of a host that is gone.
inline std::string agentHostLockFileName(std::string_view projectID, std::string_view session) {
    return std::string(projectID) + ".agent-host-" + std::string(session) + ".lock";
}

inline std::string agentControlLockFileName(std::string_view projectID) {
    return std::string(projectID) + ".agent-control.lock";
}

}  // namespace mirel::agenttool
