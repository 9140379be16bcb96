/*
 * Turns build-time macros into the marketplace and executable path that the plugin setup checks
 * against; the path is normalised as text, without touching the disk.
 */
#include "Mirel/Agent/Providers/CodexPluginSettings.h"

namespace mirel::agent::CodexPluginSettings {

CodexPluginMarketplaceSource officialMarketplace() {
    return {MIREL_CODEX_PLUGIN_MARKETPLACE_HOST, MIREL_CODEX_PLUGIN_MARKETPLACE_ACCOUNT,
            MIREL_CODEX_PLUGIN_MARKETPLACE_REPOSITORY};
}

std::filesystem::path supportedApplicationExecutable() {
    return std::filesystem::path(MIREL_INSTALLED_EXECUTABLE).lexically_normal();
}

}  // namespace mirel::agent::CodexPluginSettings
