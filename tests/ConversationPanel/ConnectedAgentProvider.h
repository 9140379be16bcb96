#pragma once

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"

namespace mirel::conversation::testing {

// A local Codex that is installed and signed in, with a fast model and a deeper one that offers
// two reasoning efforts (the default).
class ConnectedProbe final : public agent::LocalCodexProviderProbing {
public:
    agent::LocalCodexInstallationStatus inspectInstallation(std::stop_token) override {
        return agent::LocalCodexInstallationStatus::installed;
    }
    agent::LocalCodexProviderCatalog loadCatalog(bool, std::stop_token) override {
        agent::LocalCodexProviderCatalog catalog;
        catalog.account.status = agent::AgentRuntimeAccountStatus::authenticated;
        agent::AgentRuntimeModel fast{"fast", "Fast", false, false, std::nullopt, {}, {}};
        agent::AgentRuntimeModel deep{"deep",   "Deep",
                                      false,    true,
                                      "medium", {{"low", std::nullopt}, {"medium", std::nullopt}},
                                      {}};
        catalog.models = {fast, deep};
        return catalog;
    }
};

// The `mirel` plugin is in place.
class ReadyPlugin final : public agent::LocalCodexPluginInstalling {
public:
    agent::EnsureLocalCodexPluginResult ensure(const agent::EnsureLocalCodexPluginRequest&,
                                               std::stop_token) override {
        return {};
    }
};

}  // namespace mirel::conversation::testing
