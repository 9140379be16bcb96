#pragma once

// The file through which the runtime host tells the `mirel` helper whether it holds a turn of the
// project live: one JSON object, {"live": true} while a turn runs (or starts) there and
// {"live": false} once the host has ended it, whatever Codex does with it afterwards. The host
// replaces it whole (written aside, then renamed); the helper refuses every change while it does
// not say live, or cannot be read.

namespace mirel::agenttool {

inline constexpr const char* kTurnStateFileName = "turn-state.json";
inline constexpr const char* kTurnStateLiveKey = "live";

}  // namespace mirel::agenttool
