#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "Mirel/Agent/Runtime/RuntimeContract.h"
#include "Mirel/RuntimeHost/CodexRPCProcess.h"

namespace mirel::runtimehost {

struct CodexProviderProbeConfiguration {
    std::filesystem::path codexExecutable;
    std::filesystem::path workingDirectory;
    std::string clientName = "mirel_linux";
    std::string clientTitle = "Mirel for Linux";
    std::string clientVersion;
    std::int64_t maximumJSONLineBytes = 8388608;
    std::int64_t requestTimeoutSeconds = 30;
    std::optional<agent::CodexProcessProxyEnvironment> proxyEnvironment;

    void validate() const;  // throws ProjectConversationFailure
};

// Builds the probe's configuration: Runtime/ProviderWorkspaces/codex as its private working
// folder and the located Codex CLI.
namespace CodexProviderProbePolicy {
CodexProviderProbeConfiguration configuration(
    const agent::LocalCodexProviderProbeBootstrap& bootstrap,
    const std::filesystem::path& applicationSupport,
    const std::optional<std::filesystem::path>& codexExecutable = std::nullopt);
}

// One short private Codex app-server session that reads the account and the first model page.
// Used for exactly one check; accepts no server requests and emits no events.
class CodexProviderProbeSession : public CodexRPCInboundHandling,
                                  public std::enable_shared_from_this<CodexProviderProbeSession> {
public:
    explicit CodexProviderProbeSession(CodexProviderProbeConfiguration configuration);
    ~CodexProviderProbeSession() override;

    // Throws ProjectConversationFailure or support::OperationCancelled.
    agent::LocalCodexProviderCatalog inspectCatalog(bool refreshAccount, std::stop_token stop = {});
    void shutdown();

    void handleNotification(const std::string& method, const JSONValue& params) override;
    void handleServerRequest(const CodexRPCID& id, const std::string& method,
                             const JSONValue& params) override;
    // The probe ignores such a message instead of ending the check.
    void handleMessageWithoutIdentifierOrMethod() override {}
    void transportEnded(const ProjectConversationFailure& failure, bool processExited) override;

private:
    enum class State { idle, running, stopping, stopped };
    JSONValue request(const std::string& method, const JSONValue& params, std::stop_token stop);
    CodexRPCTransportTexts texts() const;
    bool proxyConfigured() const;

    const CodexProviderProbeConfiguration configuration_;
    std::mutex mutex_;
    State state_ = State::idle;
    std::shared_ptr<CodexRPCProcess> transport_;
};

}  // namespace mirel::runtimehost
