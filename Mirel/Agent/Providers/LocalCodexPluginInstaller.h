#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Mirel/Agent/Providers/CodexPluginCommandRunner.h"
#include "Mirel/Agent/Providers/CodexPluginSettings.h"
#include "Mirel/Agent/Runtime/CodexProcessProxyEnvironment.h"

namespace mirel::agent {

enum class LocalCodexPluginSetupTrigger { applicationLaunch, userRefresh };
enum class LocalCodexPluginInstallationState {
    ready,
    codexNotInstalled,
    applicationLocationUnsupported,
    disabled
};

struct EnsureLocalCodexPluginRequest {
    LocalCodexPluginSetupTrigger trigger = LocalCodexPluginSetupTrigger::applicationLaunch;
};

struct EnsureLocalCodexPluginResult {
    LocalCodexPluginInstallationState state = LocalCodexPluginInstallationState::ready;
    std::optional<std::string> version;
    bool installedThisRun = false;
    std::chrono::system_clock::time_point checkedAt;
    friend bool operator==(const EnsureLocalCodexPluginResult&,
                           const EnsureLocalCodexPluginResult&) = default;
};

class LocalCodexPluginInstallationFailure : public std::exception {
public:
    enum class Code { marketplaceConflict, commandFailed, invalidResponse, cancelled };
    LocalCodexPluginInstallationFailure(Code code, std::string message,
                                        std::optional<std::string> suggestedAction, bool retryable)
        : code(code),
          message(std::move(message)),
          suggestedAction(std::move(suggestedAction)),
          retryable(retryable) {}
    Code code;
    std::string message;
    std::optional<std::string> suggestedAction;
    bool retryable;
    const char* what() const noexcept override { return message.c_str(); }
    friend bool operator==(const LocalCodexPluginInstallationFailure& lhs,
                           const LocalCodexPluginInstallationFailure& rhs) {
        return lhs.code == rhs.code && lhs.message == rhs.message &&
               lhs.suggestedAction == rhs.suggestedAction && lhs.retryable == rhs.retryable;
    }
};

class LocalCodexPluginInstalling {
public:
    virtual ~LocalCodexPluginInstalling() = default;
    virtual EnsureLocalCodexPluginResult ensure(const EnsureLocalCodexPluginRequest& request,
                                                std::stop_token stop) = 0;
};

// Makes sure the user's Codex CLI knows the application's marketplace and has its plugin, through
// Codex's own plugin commands (list, add); the application never writes Codex's files itself and
// never removes or replaces a marketplace or plugin of that name.
class LocalCodexPluginInstaller : public LocalCodexPluginInstalling {
public:
    struct Environment {
        std::filesystem::path applicationExecutable;  // where this application runs from
        // The installed location it must be.
        std::filesystem::path supportedApplicationExecutable =
            CodexPluginSettings::supportedApplicationExecutable();
        std::function<std::optional<std::filesystem::path>()> locateCodex;
        std::function<ProcessEnvironment()>
            processEnvironment;  // with the proxy merged in (may throw)
        CodexPluginMarketplaceSource marketplace = CodexPluginSettings::officialMarketplace();
    };

    LocalCodexPluginInstaller(Environment environment,
                              std::shared_ptr<CodexPluginCommandRunner> runner);
    // Throws LocalCodexPluginInstallationFailure or support::OperationCancelled.
    EnsureLocalCodexPluginResult ensure(const EnsureLocalCodexPluginRequest& request,
                                        std::stop_token stop) override;

private:
    std::string command(const std::filesystem::path& codex,
                        const std::vector<std::string>& arguments,
                        const ProcessEnvironment& environment, std::stop_token stop);
    // Adds the official marketplace when Codex has none of its name, then the plugin, and
    // answers ready once Codex lists the plugin enabled.
    EnsureLocalCodexPluginResult install(const std::filesystem::path& codex,
                                         const ProcessEnvironment& environment,
                                         std::stop_token stop);

    Environment environment_;
    std::shared_ptr<CodexPluginCommandRunner> runner_;
};

// Turns cancellation into the setup's own cancelled failure.
class EnsureLocalCodexPluginUseCase {
public:
    explicit EnsureLocalCodexPluginUseCase(std::shared_ptr<LocalCodexPluginInstalling> installer);
    EnsureLocalCodexPluginResult execute(const EnsureLocalCodexPluginRequest& request,
                                         std::stop_token stop = {}) const;

private:
    std::shared_ptr<LocalCodexPluginInstalling> installer_;
};

}  // namespace mirel::agent
