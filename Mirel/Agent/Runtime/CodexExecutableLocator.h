#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"

namespace mirel::agent {

// Finds the user's `codex`: well-known install folders, nvm's Node versions (newest first), then
// the folders of PATH; the first executable regular file or symbolic link wins.
namespace CodexExecutableLocator {
std::optional<std::filesystem::path> locateIfInstalled(const ProcessEnvironment& environment,
                                                       const std::filesystem::path& home);
std::optional<std::filesystem::path> locateIfInstalled();
// Throws ProjectConversationFailure "A local Codex CLI installation was not found.".
std::filesystem::path locate();
// Compares version folder names the way people do (runs of digits by value), descending.
bool newerVersionFolderFirst(const std::string& lhs, const std::string& rhs);
}  // namespace CodexExecutableLocator

// The environment of a Codex process: the host's, with only the application's proxy settings and
// the executable's folder first on PATH (at most 128 entries, no repeats).
namespace CodexProcessLaunchEnvironment {
ProcessEnvironment prepare(ProcessEnvironment base, const std::filesystem::path& codexExecutable,
                           const std::optional<CodexProcessProxyEnvironment>& proxy);
// PATH with `folder` first (the part shared with the plugin command runner).
ProcessEnvironment withExecutableFolderFirst(ProcessEnvironment environment,
                                             const std::filesystem::path& executable);
}  // namespace CodexProcessLaunchEnvironment

}  // namespace mirel::agent
