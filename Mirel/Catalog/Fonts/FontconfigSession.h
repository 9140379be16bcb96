#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirel::catalog {

// The name queries both font adapters make of the process's fontconfig configuration (through
// engine::FontconfigConfiguration, which keeps it alive while it is used).
namespace FontconfigSession {

// False when fontconfig cannot load a configuration.
bool initialised();

// The PostScript name of fontconfig's best match for a pattern naming `postScriptName` at 13
// points, or none when nothing matches.
std::optional<std::string> matchedPostScriptName(std::string_view postScriptName);

}  // namespace FontconfigSession

}  // namespace mirel::catalog
