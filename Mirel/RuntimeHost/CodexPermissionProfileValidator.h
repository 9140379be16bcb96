#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::runtimehost {

// Accepts a permission profile only when it lies entirely within a small grammar the host fully
// understands, and describes it in plain lines.
namespace CodexPermissionProfileValidator {
bool accepts(const scene::JSONValue& profile);
// The most characters a profile's lines may hold: a longer list is not shown, so not granted.
inline constexpr std::size_t kMaximumSummaryCharacters = 4000;
// The profile's lines, each once ("read: /a", "write: /b", "deny: /c", "network: enabled"): Codex
// sends a path both in the read and write lists and among the entries. None when the profile is
// not accepted, grants nothing, or its lines are longer than can be shown whole.
std::optional<std::string> summary(const scene::JSONValue& profile);
// The first write grant of an accepted `profile` that reaches `folder` (lies in it or holds it),
// as its summary line names it; nothing when none does. A write grant that cannot be placed (a
// glob's pattern, a relative path) counts as reaching it; the project roots are `projectRoot`.
std::optional<std::string> writeReaching(const scene::JSONValue& profile,
                                         const std::filesystem::path& folder,
                                         const std::optional<std::filesystem::path>& projectRoot);
}  // namespace CodexPermissionProfileValidator

}  // namespace mirel::runtimehost
