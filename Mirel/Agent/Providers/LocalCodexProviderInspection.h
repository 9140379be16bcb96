#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Agent/Runtime/RuntimeContract.h"

namespace mirel::agent {

enum class LocalCodexProviderState { notInstalled, authenticationRequired, connected };
std::string_view toString(LocalCodexProviderState state);
std::optional<LocalCodexProviderState> localCodexProviderStateFromString(std::string_view text);

struct InspectLocalCodexProviderRequest {
    bool refreshAccount = false;
};

// One check of the local Codex CLI: not installed, needs sign-in, or connected with its models.
struct InspectLocalCodexProviderResult {
    AgentRuntimeID runtimeID = AgentRuntimeID::codex;
    LocalCodexProviderState state = LocalCodexProviderState::notInstalled;
    std::optional<AgentRuntimeAccount> account;
    std::vector<AgentRuntimeModel> models;
    RuntimeDate checkedAt;
    friend bool operator==(const InspectLocalCodexProviderResult&,
                           const InspectLocalCodexProviderResult&) = default;
};

// What the provider check needs of the runtime host.
class LocalCodexProviderProbing {
public:
    virtual ~LocalCodexProviderProbing() = default;
    virtual LocalCodexInstallationStatus inspectInstallation(std::stop_token stop) = 0;
    virtual LocalCodexProviderCatalog loadCatalog(bool refreshAccount, std::stop_token stop) = 0;
};

// The probe over the runtime host client; the application has one, with a client of its own.
class HostLocalCodexProviderProbe : public LocalCodexProviderProbing {
public:
    using ProxyResolver = std::function<CodexProcessProxyEnvironment()>;

    HostLocalCodexProviderProbe(std::string clientVersion, ProxyResolver proxyResolver,
                                std::shared_ptr<RuntimeHostCommandPerforming> client);

    LocalCodexInstallationStatus inspectInstallation(std::stop_token stop) override;
    LocalCodexProviderCatalog loadCatalog(bool refreshAccount, std::stop_token stop) override;

    static ProjectConversationFailure protocolFailure();

private:
    std::string clientVersion_;
    ProxyResolver proxyResolver_;
    std::shared_ptr<RuntimeHostCommandPerforming> client_;
};

// Asks whether Codex is installed and, if so, for its account and models; folds both answers into
// one result. Throws ProjectConversationFailure or support::OperationCancelled.
class InspectLocalCodexProviderUseCase {
public:
    explicit InspectLocalCodexProviderUseCase(std::shared_ptr<LocalCodexProviderProbing> probe);
    InspectLocalCodexProviderResult execute(const InspectLocalCodexProviderRequest& request,
                                            std::stop_token stop = {}) const;
    static ProjectConversationFailure protocolFailure();

private:
    std::shared_ptr<LocalCodexProviderProbing> probe_;
};

}  // namespace mirel::agent
