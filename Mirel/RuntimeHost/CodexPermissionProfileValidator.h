#pragma once

#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::runtimehost {

// Accepts a permission profile only when it lies entirely within a small grammar the host fully
// understands, and describes it in plain lines.
namespace CodexPermissionProfileValidator {
bool accepts(const scene::JSONValue& profile);
std::optional<std::string> summary(const scene::JSONValue& profile);
}  // namespace CodexPermissionProfileValidator

}  // namespace mirel::runtimehost
