#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::catalog {

// The process's fontconfig configuration, initialised once (thread-safe), and the name queries
// both font adapters make of it.
namespace FontconfigSession {

// Loads the default configuration on first use; false when fontconfig cannot start.
bool initialised();

// The PostScript name of fontconfig's best match for a pattern naming `postScriptName` at 13
// points, or none when nothing matches.
std::optional<std::string> matchedPostScriptName(std::string_view postScriptName);

}  // namespace FontconfigSession

}  // namespace mirel::catalog
