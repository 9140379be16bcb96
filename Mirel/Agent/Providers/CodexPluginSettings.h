#pragma once

#include <filesystem>
#include <string>

namespace mirel::agent {

// The official marketplace of the application's Codex plugin: a git repository over HTTPS on a
// code host, named to Codex by its short form "<account>/<repository>".
struct CodexPluginMarketplaceSource {
    std::string host;
    std::string account;
    std::string repository;
    std::string shortForm() const { return account + "/" + repository; }
    bool isOfficial(const std::string& sourceType, const std::string& source) const;
};

// The build's settings of the plugin setup. Packagers set them with the CMake cache variables
// MIREL_CODEX_PLUGIN_MARKETPLACE ("<host>/<account>/<repository>") and MIREL_INSTALLED_EXECUTABLE
// (the absolute path an installed application runs from); the defaults stand in until the
// plugin's marketplace is published.
namespace CodexPluginSettings {

CodexPluginMarketplaceSource officialMarketplace();
// The only executable location from which the setup installs the plugin: a copy run from anywhere
// else (a build folder, a mounted image) would register a plugin that points at it.
std::filesystem::path supportedApplicationExecutable();

}  // namespace CodexPluginSettings

}  // namespace mirel::agent
