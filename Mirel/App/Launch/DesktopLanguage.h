#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mirel::app::DesktopLanguage {

// Reads one environment variable; nothing when it is unset.
using EnvironmentReader = std::function<std::optional<std::string>(const char* name)>;

// Whether the desktop asks for Chinese: the first of LANGUAGE (its first entry), LC_ALL,
// LC_MESSAGES and LANG that is set and not empty decides, and it does when it starts with "zh".
// The interface then starts in Simplified Chinese, otherwise in English.
bool prefersSimplifiedChinese(const EnvironmentReader& environment);

// The same on the process environment.
bool prefersSimplifiedChinese();

}  // namespace mirel::app::DesktopLanguage
