/*
 * Runs a one-time check of the Codex CLI: it prepares a private working folder, launches the app
 * server there and asks it for the account and the visible models. The configuration is built and
 * validated first; inspectCatalog then starts the transport, moves the state from idle to running
 * and sends its requests in a fixed order through request(). mutex_ guards state_ and transport_,
 * which shutdown() also changes, while configuration_ is constant and read without the lock. A
 * session does not return to idle once it has left it. Failures of the check surface as
 * ProjectConversationFailure, except cancellation, which keeps its own type.
 */
#include "Mirel/RuntimeHost/CodexProviderProbeSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "Mirel/Agent/Runtime/CodexExecutableLocator.h"
#include "Mirel/Agent/Runtime/ProjectConversationBounds.h"
#include "Mirel/RuntimeHost/CodexAppServerCatalogMapper.h"
#include "Mirel/RuntimeHost/CodexAppServerConfiguration.h"
#include "Mirel/RuntimeHost/CodexRuntimeHostPolicy.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::runtimehost {

using namespace agent;
using Code = ProjectConversationFailure::Code;
namespace fs = std::filesystem;

namespace {

const char* kCheckAction =
    "Open Codex CLI in Terminal, complete sign-in or update it if prompted, then retry.";

ProjectConversationFailure permissionFailure() {
    return {Code::runtimeUnavailable,
            "Mirel could not prepare its private Codex provider workspace.", false, true,
            "Restart Mirel and retry."};
}
ProjectConversationFailure invalidConfiguration() {
    return {Code::runtimeProtocolError, "The local Codex provider probe configuration is invalid.",
            false, true, "Restart Mirel and retry."};
}
ProjectConversationFailure closedFailure() {
    return {Code::cancelled, "The local Codex provider check was cancelled.", true, true,
            "Retry when ready."};
}
ProjectConversationFailure probeProtocol(std::string message) {
    return {Code::runtimeProtocolError, std::move(message), true, true, "Restart Codex and retry."};
}

// Returns the folder `name` directly under `parent`, creating it if needed. The name must be a
// single path component, so "a/b" or ".." throws, and the parent must already pass the privacy
// check; nested folders therefore have to be prepared from the outside in.
fs::path preparePrivateChild(const std::string& name, const fs::path& parent) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\n') != std::string::npos ||
        !CodexRuntimeHostPolicy::isPrivateDirectory(parent)) {
        throw permissionFailure();
    }
    const fs::path child = (parent / name).lexically_normal();
    // lstat does not follow a symbolic link, so a link at this path counts as existing and mkdir
    // is skipped. Mode 0700 gives access to the owner alone.
    struct stat status {};
    if (::lstat(child.c_str(), &status) != 0 && ::mkdir(child.c_str(), 0700) != 0) {
        throw permissionFailure();
    }
    // Checked for a new and an existing folder alike, because an entry that was already there may
    // be a file or have wider permissions.
    if (!CodexRuntimeHostPolicy::isPrivateDirectory(child)) {
        throw permissionFailure();
    }
    return child;
}

}  // namespace

// Throws on the first value out of range. It runs when the policy builds a configuration and again
// in inspectCatalog, since a session can be constructed from a configuration made elsewhere and
// the disk may have changed in between.
void CodexProviderProbeConfiguration::validate() const {
    if (!isValidLaunchPath(codexExecutable) || !isValidLaunchPath(workingDirectory) ||
        ::access(codexExecutable.c_str(), X_OK) != 0) {
        throw invalidConfiguration();
    }
    // With an error code, is_directory returns false on a file system error instead of throwing,
    // so that case ends in the same failure. The limits are inclusive: lines of 64 KiB to 16 MiB
    // and timeouts of 1 to 120 seconds.
    std::error_code error;
    if (!fs::is_directory(workingDirectory, error) || maximumJSONLineBytes < 65536 ||
        maximumJSONLineBytes > 16777216 || requestTimeoutSeconds < 1 ||
        requestTimeoutSeconds > 120) {
        throw invalidConfiguration();
    }
    for (const std::string* token : {&clientName, &clientTitle, &clientVersion}) {
        ProjectConversationBounds::validateRuntimeToken(*token, Code::runtimeProtocolError);
    }
    if (proxyEnvironment) {
        proxyEnvironment->validate();
    }
}

// For an applicationSupport of /a the working folder becomes /a/Runtime/ProviderWorkspaces/codex.
// Any exception from the first two folders is replaced by the general workspace failure;
// preparePrivateChild already throws that one itself.
CodexProviderProbeConfiguration CodexProviderProbePolicy::configuration(
    const LocalCodexProviderProbeBootstrap& bootstrap, const fs::path& applicationSupport,
    const std::optional<fs::path>& codexExecutable) {
    fs::path runtime;
    try {
        support::preparePrivateDirectory(applicationSupport);
        runtime = (applicationSupport / "Runtime").lexically_normal();
        support::preparePrivateDirectory(runtime);
    } catch (...) {
        throw permissionFailure();
    }
    const fs::path workspaces = preparePrivateChild("ProviderWorkspaces", runtime);
    const fs::path folder = preparePrivateChild("codex", workspaces);
    CodexProviderProbeConfiguration configuration;
    // An explicit executable wins and the search is skipped. This stands outside the try block, so
    // a failure to locate Codex keeps its own message instead of being reported as a folder
    // problem.
    configuration.codexExecutable =
        codexExecutable ? *codexExecutable : CodexExecutableLocator::locate();
    configuration.workingDirectory = folder;
    configuration.clientVersion = bootstrap.clientVersion;
    configuration.proxyEnvironment = bootstrap.proxyEnvironment;
    configuration.validate();
    return configuration;
}

CodexProviderProbeSession::CodexProviderProbeSession(CodexProviderProbeConfiguration configuration)
    : configuration_(std::move(configuration)) {}

// Covers a session dropped without shutdown(). After shutdown() transport_ is empty and nothing is
// closed a second time.
CodexProviderProbeSession::~CodexProviderProbeSession() {
    if (transport_) {
        transport_->close(closedFailure(), false);
    }
}

// A proxy environment may be present and still name no proxy; that counts as not configured.
bool CodexProviderProbeSession::proxyConfigured() const {
    return configuration_.proxyEnvironment && configuration_.proxyEnvironment->hasProxy();
}

// Supplies the failures the transport reports, worded for this check. The callbacks capture at
// most the proxy flag, by value, so they stay valid even if they outlive the session.
CodexRPCTransportTexts CodexProviderProbeSession::texts() const {
    const bool proxy = proxyConfigured();
    CodexRPCTransportTexts texts;
    texts.notRunning = [] { return closedFailure(); };
    texts.requestTooLarge = [] {
        return probeProtocol("The Codex provider probe request is too large.");
    };
    texts.endOfFile = [] {
        return ProjectConversationFailure(
            Code::runtimeUnavailable,
            "The Codex CLI provider connection closed before Mirel completed the check.", true,
            true, kCheckAction);
    };
    texts.readError = [] {
        return ProjectConversationFailure(Code::runtimeProtocolError,
                                          "Mirel could not read the Codex CLI provider response.",
                                          true, true, "Update Codex CLI, then retry.");
    };
    texts.oversized = [] {
        return probeProtocol("Codex produced an oversized provider response.");
    };
    texts.invalidLine = [](const ProjectConversationFailure* thrown) {
        return thrown ? *thrown : probeProtocol("Codex produced an invalid provider response.");
    };
    // The proxy message needs both a configured proxy and the word "proxy" in the error, in any
    // letter case: "Proxy refused" matches only when a proxy is set. Otherwise Codex's own message
    // is passed on, cut to 4000 characters.
    texts.errorResponse = [proxy](const CodexRPCErrorPayload& error) {
        std::string lower = error.message;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (proxy && lower.find("proxy") != std::string::npos) {
            return ProjectConversationFailure(
                Code::runtimeProxyUnavailable,
                "Codex could not connect through the configured network proxy.", true, true,
                "Check the system proxy settings and retry.");
        }
        return ProjectConversationFailure(
            Code::runtimeProtocolError, prefixCharacters(error.message, 4000), error.code == -32001,
            true, "Review the Codex CLI installation and configuration, then retry.");
    };
    texts.exited = [](int status) {
        return ProjectConversationFailure(
            Code::runtimeUnavailable,
            status == 0 ? "The Codex CLI exited during the provider check."
                        : "The Codex CLI exited with an error during the provider check.",
            true, true, kCheckAction);
    };
    return texts;
}

// Sends one request and waits for its response. Only a timeout is translated here; other
// exceptions go on to inspectCatalog, which decides what to do with them.
JSONValue CodexProviderProbeSession::request(const std::string& method, const JSONValue& params,
                                             std::stop_token stop) {
    std::shared_ptr<CodexRPCProcess> transport;
    {
        // The lock covers just the copy. Holding it during the wait would block shutdown() for up
        // to the whole timeout, and the copy keeps the transport object alive if shutdown() clears
        // the member meanwhile.
        std::lock_guard lock(mutex_);
        transport = transport_;
    }
    // Empty before the transport is stored and again after shutdown(), so a check that is shut
    // down between two requests ends as cancelled.
    if (!transport) {
        throw closedFailure();
    }
    try {
        return transport->sendRequest(
            method, params, std::chrono::seconds(configuration_.requestTimeoutSeconds), stop);
    } catch (const CodexRequestTimedOut&) {
        // The method decides the wording: a timed-out "model/list" with a proxy gives "Loading the
        // Codex model list timed out. A network proxy is configured."
        std::string message = method == "initialize"
                                  ? "Codex did not finish starting before the timeout."
                              : method == "account/read" ? "The Codex account check timed out."
                              : method == "model/list"   ? "Loading the Codex model list timed out."
                                                         : "The Codex provider check timed out.";
        if (proxyConfigured()) {
            message += " A network proxy is configured.";
        }
        throw ProjectConversationFailure(
            Code::runtimeRequestTimedOut, message, true, true,
            proxyConfigured() ? "Check the system proxy and local Codex connection, then retry."
                              : "Check the local Codex CLI connection and retry.");
    }
}

LocalCodexProviderCatalog CodexProviderProbeSession::inspectCatalog(bool refreshAccount,
                                                                    std::stop_token stop) {
    {
        // Refuses a used or shut-down session before any process is launched. The state is not
        // claimed yet, so it has to be tested again once the process has started.
        std::lock_guard lock(mutex_);
        if (state_ != State::idle) {
            throw ProjectConversationFailure(Code::runtimeProtocolError,
                                             "The local Codex provider probe was already used.",
                                             false, true, "Retry the provider check.");
        }
    }
    try {
        configuration_.validate();
        support::throwIfCancelled(stop);
        // The session passes itself as a weak reference, because it owns the transport and a
        // strong one back could keep both alive. This requires the session to be held by a
        // shared_ptr.
        auto transport = CodexRPCProcess::start(
            CodexRPCProcess::appServerLaunch(configuration_.codexExecutable,
                                             configuration_.workingDirectory,
                                             configuration_.proxyEnvironment),
            static_cast<std::size_t>(configuration_.maximumJSONLineBytes), texts(),
            weak_from_this());
        {
            // shutdown() or another inspectCatalog may have run while the process was starting.
            // The new process is then closed here, since no member refers to it yet and shutdown()
            // could not have reached it.
            std::lock_guard lock(mutex_);
            if (state_ != State::idle) {
                transport->close(closedFailure(), true);
                throw closedFailure();
            }
            transport_ = transport;
            state_ = State::running;
        }
        // The handshake comes first: the "initialize" response must arrive before "initialized" is
        // sent, and the account and model requests follow. The response content is not used; only
        // a failure matters.
        request("initialize",
                codexInitializeParams(configuration_.clientName, configuration_.clientTitle,
                                      configuration_.clientVersion, false),
                stop);
        support::throwIfCancelled(stop);
        transport->writeLine(encodeCodexNotification("initialized", JSONValue(JSONObject{})));
        support::throwIfCancelled(stop);
        const AgentRuntimeAccount account = CodexAppServerCatalogMapper::account(
            request("account/read",
                    JSONValue(JSONObject{{"refreshToken", JSONValue(refreshAccount)}}), stop));
        // Without a sign-in the model list is not requested; the caller gets the account status
        // and an empty list.
        if (account.status == AgentRuntimeAccountStatus::authenticationRequired) {
            return {account, {}};
        }
        support::throwIfCancelled(stop);
        // Asks for a single page of at most 100 models and does not follow it with another.
        const CodexModelPage page = CodexAppServerCatalogMapper::modelPage(request(
            "model/list",
            JSONValue(JSONObject{{"limit", JSONValue(100)}, {"includeHidden", JSONValue(false)}}),
            stop));
        LocalCodexProviderCatalog catalog{account, {}};
        // Hidden models are dropped here as well, so the result does not depend on the server
        // honouring includeHidden.
        for (const auto& model : page.models) {
            if (!model.hidden) {
                catalog.models.push_back(model);
            }
        }
        return catalog;
    } catch (const ProjectConversationFailure&) {
        throw;
    } catch (const support::OperationCancelled&) {
        throw;
    } catch (...) {
        throw ProjectConversationFailure(Code::runtimeUnavailable,
                                         "Mirel could not start or communicate with Codex CLI.",
                                         true, true, kCheckAction);
    }
}

// Can be called at any time. From idle it makes a later inspectCatalog fail; a second call returns
// at once, possibly while the first is still closing the transport.
void CodexProviderProbeSession::shutdown() {
    std::shared_ptr<CodexRPCProcess> transport;
    {
        std::lock_guard lock(mutex_);
        if (state_ == State::stopping || state_ == State::stopped) {
            return;
        }
        state_ = State::stopping;
        // Moving the pointer out leaves transport_ empty, so new requests fail as cancelled and
        // the destructor has nothing to close. The close itself then runs without the lock.
        transport = std::move(transport_);
    }
    if (transport) {
        transport->close(closedFailure(), true);
    }
    std::lock_guard lock(mutex_);
    state_ = State::stopped;
}

void CodexProviderProbeSession::handleNotification(const std::string&, const JSONValue&) {}

void CodexProviderProbeSession::handleServerRequest(const CodexRPCID&, const std::string&,
                                                    const JSONValue&) {
    throw probeProtocol("Codex requested an unsupported operation during provider discovery.");
}

// Only a running session is marked stopped. During stopping the final step belongs to shutdown(),
// and transport_ stays set until shutdown() or the destructor deals with it.
void CodexProviderProbeSession::transportEnded(const ProjectConversationFailure&, bool) {
    std::lock_guard lock(mutex_);
    if (state_ == State::running) {
        state_ = State::stopped;
    }
}

}  // namespace mirel::runtimehost
