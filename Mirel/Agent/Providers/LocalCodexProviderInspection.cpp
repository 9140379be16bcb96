/*
 * Checks the local Codex CLI in two steps through the runtime host: whether it is installed and,
 * only if it is, what account and models it has. The use case drives a probe, and the host probe
 * sends each question as a command and accepts only the payload type that belongs to it. Both
 * layers test the stop token before and after each call, so a cancelled check ends in an
 * exception, not a result.
 */
#include "Mirel/Agent/Providers/LocalCodexProviderInspection.h"

#include "Mirel/Support/OperationCancelled.h"

namespace mirel::agent {

using Code = ProjectConversationFailure::Code;

std::string_view toString(LocalCodexProviderState state) {
    switch (state) {
        case LocalCodexProviderState::notInstalled:
            return "not_installed";
        case LocalCodexProviderState::authenticationRequired:
            return "authentication_required";
        case LocalCodexProviderState::connected:
            return "connected";
    }
    return "not_installed";
}

std::optional<LocalCodexProviderState> localCodexProviderStateFromString(std::string_view text) {
    // Parsing compares against toString, so the two directions cannot drift apart. A new state
    // must also join this list, or its own text gives nullopt.
    for (const auto state :
         {LocalCodexProviderState::notInstalled, LocalCodexProviderState::authenticationRequired,
          LocalCodexProviderState::connected}) {
        if (toString(state) == text) {
            return state;
        }
    }
    return std::nullopt;
}

HostLocalCodexProviderProbe::HostLocalCodexProviderProbe(
    std::string clientVersion, ProxyResolver proxyResolver,
    std::shared_ptr<RuntimeHostCommandPerforming> client)
    : clientVersion_(std::move(clientVersion)),
      proxyResolver_(std::move(proxyResolver)),
      client_(std::move(client)) {
    // Calling an empty std::function throws, so the default is put in here and loadCatalog can
    // call the resolver without a check.
    if (!proxyResolver_) {
        proxyResolver_ = [] { return CodexProcessProxyEnvironmentResolver().current(); };
    }
}

ProjectConversationFailure HostLocalCodexProviderProbe::protocolFailure() {
    return {Code::runtimeProtocolError,
            "Mirel Runtime Host returned an invalid Codex provider response.", true, true,
            "Restart Mirel and retry."};
}

LocalCodexInstallationStatus HostLocalCodexProviderProbe::inspectInstallation(
    std::stop_token stop) {
    support::throwIfCancelled(stop);
    const auto payload = client_->perform(RuntimeInspectInstallationRequest{}, stop);
    const auto* status = std::get_if<LocalCodexInstallationStatus>(&payload);
    if (status == nullptr) {
        client_->invalidate();
        throw protocolFailure();
    }
    support::throwIfCancelled(stop);
    return *status;
}

LocalCodexProviderCatalog HostLocalCodexProviderProbe::loadCatalog(bool refreshAccount,
                                                                   std::stop_token stop) {
    support::throwIfCancelled(stop);
    // Resolved on every call, so a proxy change reaches the next catalog load.
    const CodexProcessProxyEnvironment proxy = proxyResolver_();
    const auto payload = client_->perform(
        LocalCodexProviderCatalogProbeRequest{{clientVersion_, proxy}, refreshAccount}, stop);
    const auto* catalog = std::get_if<LocalCodexProviderCatalog>(&payload);
    if (catalog == nullptr) {
        client_->invalidate();
        throw protocolFailure();
    }
    support::throwIfCancelled(stop);
    return *catalog;
}

InspectLocalCodexProviderUseCase::InspectLocalCodexProviderUseCase(
    std::shared_ptr<LocalCodexProviderProbing> probe)
    : probe_(std::move(probe)) {}

ProjectConversationFailure InspectLocalCodexProviderUseCase::protocolFailure() {
    return {Code::runtimeProtocolError, "Mirel received an invalid local Codex provider response.",
            true, true, "Refresh the Codex CLI status in Mirel, then retry."};
}

InspectLocalCodexProviderResult InspectLocalCodexProviderUseCase::execute(
    const InspectLocalCodexProviderRequest& request, std::stop_token stop) const {
    support::throwIfCancelled(stop);
    const LocalCodexInstallationStatus status = probe_->inspectInstallation(stop);
    support::throwIfCancelled(stop);
    InspectLocalCodexProviderResult result;
    // The result's defaults already say not installed, with no account or models, so only the time
    // is filled in and the catalog is never asked for.
    if (status == LocalCodexInstallationStatus::notInstalled) {
        result.checkedAt = std::chrono::system_clock::now();
        return result;
    }
    const LocalCodexProviderCatalog catalog = probe_->loadCatalog(request.refreshAccount, stop);
    support::throwIfCancelled(stop);
    // Set before the sign-in branch so that both outcomes carry the account; the models stay empty
    // when sign-in is needed.
    result.account = catalog.account;
    if (catalog.account.status == AgentRuntimeAccountStatus::authenticationRequired) {
        result.state = LocalCodexProviderState::authenticationRequired;
        result.checkedAt = std::chrono::system_clock::now();
        return result;
    }
    // One hidden model rejects the whole catalog instead of being filtered out: three models with
    // one hidden give a failure, not two models.
    for (const auto& model : catalog.models) {
        if (model.hidden) {
            throw protocolFailure();
        }
    }
    result.state = LocalCodexProviderState::connected;
    result.models = catalog.models;
    result.checkedAt = std::chrono::system_clock::now();
    return result;
}

}  // namespace mirel::agent
