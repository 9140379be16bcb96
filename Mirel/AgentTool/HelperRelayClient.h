#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirel::agenttool {

// The relay Codex starts in place of the helper while it runs inside its bounds: hands this
// process's standard input, output and error and `arguments` to the host at `relaySocket`, which
// starts the real helper with them outside, and waits for its end. Returns the helper's exit
// status (1 when the host cannot be reached or refused).
int runHelperRelay(const std::filesystem::path& relaySocket,
                   const std::vector<std::string>& arguments);

}  // namespace mirel::agenttool
