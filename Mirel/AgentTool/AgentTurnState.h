#pragma once

// The file through which the runtime host tells the `mirel` helper which turn of the project it
// holds live. It lies in the host's private runtime folder (mode 0700, never Codex's working
// folder), one file for each Codex session of one host process, and is one JSON object:
//   {"live": true|false, "projectID": "...", "hostProcessID": <pid>,
//    "turnID": "..." (the live turn, when known), "endedTurnIDs": ["...", ...]}
// "live" with no "turnID" means a turn/start waits for its answer: a call of any turn but the
// ended ones passes. The host replaces it whole (written aside, then renamed), and writes it not
// live under the project lock, so a commit that saw it live has landed before the host reports
// the turn's end. The helper refuses every change unless the file says live for the turn of the
// call (the turn Codex names in the call's metadata), names the helper's project and an ancestor
// process of the helper, and lies in a private folder of the helper's user.

namespace mirel::agenttool {

inline constexpr const char* kTurnStateFolderName = "TurnState";
inline constexpr const char* kTurnStateLiveKey = "live";
inline constexpr const char* kTurnStateProjectKey = "projectID";
inline constexpr const char* kTurnStateHostProcessKey = "hostProcessID";
inline constexpr const char* kTurnStateTurnKey = "turnID";
inline constexpr const char* kTurnStateEndedTurnsKey = "endedTurnIDs";
// Where Codex names the turn of an MCP tool call: params._meta[<metadata>][<turn>].
inline constexpr const char* kCodexTurnMetadataKey = "x-codex-turn-metadata";
inline constexpr const char* kCodexTurnMetadataTurnKey = "turn_id";

}  // namespace mirel::agenttool
