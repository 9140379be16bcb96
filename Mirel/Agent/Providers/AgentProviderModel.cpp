/*
 * Holds the state of the local Codex provider and runs two independent background jobs, the
 * provider check and the plugin setup, each guarded by its own running flag. A job's outcome comes
 * back to the model, is stored as a result or a failure, and is announced with changed, after
 * which views read the state again. Callers waiting for a check are queued and answered after that
 * signal. Failures become display text in one shared function, which has to know whether a check
 * or a project connection failed.
 */
#include "Mirel/Agent/Providers/AgentProviderModel.h"

#include "Mirel/Agent/Runtime/MirelRuntimeHostClient.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::agent {

using Code = ProjectConversationFailure::Code;

namespace {

AgentProviderFailurePresentation presentation(const ProjectConversationFailure& failure,
                                              bool forConnection) {
    auto keys = [](const char* name) {
        const std::string base = std::string("agents.error.codexCLI.") + name;
        return AgentProviderFailurePresentation{widgets::localized(base + ".message"),
                                                widgets::localized(base + ".action")};
    };
    const auto ownSentences = [&failure] {
        return AgentProviderFailurePresentation{
            widgets::localizedSentence(failure.message),
            failure.suggestedAction
                ? std::optional(widgets::localizedSentence(*failure.suggestedAction))
                : std::nullopt};
    };
    // Another program at the host's address: neither Codex nor a restart of Mirel would help.
    if (const auto held = MirelRuntimeHostClient::addressHeldFailure();
        failure.code == held.code && failure.message == held.message) {
        // Returning ahead of the switch keeps this failure's own text, whichever case its code
        // would match.
        return ownSentences();
    }
    switch (failure.code) {
        case Code::runtimeUnavailable:
        case Code::runtimeFailed:
            return failure.retryable ? keys(forConnection ? "connectionInterrupted" : "unavailable")
                                     : keys("runtimeHost");
        case Code::runtimeHostTimedOut:
        case Code::internalError:
            return keys("runtimeHost");
        case Code::runtimeProxyUnavailable:
            return keys("proxy");
        case Code::runtimeRequestTimedOut:
            return keys("timeout");
        case Code::authenticationRequired:
            return keys("authentication");
        case Code::runtimeProtocolError:
            return failure.retryable ? keys("communication") : keys("check");
        case Code::operationOutcomeUnknown:
            if (forConnection) {
                return keys("outcomeUnknown");
            }
            break;
        default:
            break;
    }
    return ownSentences();
}

}  // namespace

// inspectProvider must not be null; ensurePlugin may be, which turns the plugin setup off.
AgentProviderModel::AgentProviderModel(
    std::shared_ptr<InspectLocalCodexProviderUseCase> inspectProvider,
    std::shared_ptr<EnsureLocalCodexPluginUseCase> ensurePlugin, QObject* parent)
    : QObject(parent),
      inspectProvider_(std::move(inspectProvider)),
      ensurePlugin_(std::move(ensurePlugin)) {}

AgentProviderModel::~AgentProviderModel() = default;

ProjectConversationFailure AgentProviderModel::internalFailure() {
    return {Code::internalError, "Mirel could not check the local Codex provider.", true, true,
            "Retry the connection check."};
}

AgentProviderFailurePresentation AgentProviderModel::providerInspectionPresentation(
    const ProjectConversationFailure& failure) {
    return presentation(failure, false);
}

AgentProviderFailurePresentation AgentProviderModel::projectConnectionPresentation(
    const ProjectConversationFailure& failure) {
    return presentation(failure, true);
}

std::optional<AgentProviderFailurePresentation> AgentProviderModel::failurePresentation() const {
    // When both failures are set, the failed check hides the failed connection.
    if (providerInspectionFailure_) {
        return providerInspectionPresentation(*providerInspectionFailure_);
    }
    if (projectConnectionFailure_) {
        return projectConnectionPresentation(*projectConnectionFailure_);
    }
    return std::nullopt;
}

void AgentProviderModel::setProjectConnectionFailure(
    std::optional<ProjectConversationFailure> failure) {
    // Reporting the same failure twice, or success after success, emits nothing.
    if (projectConnectionFailure_ == failure) {
        return;
    }
    projectConnectionFailure_ = std::move(failure);
    Q_EMIT changed();
}

// A cancelled job leaves neither a result nor a failure, so the next call here starts it again. A
// job that is still running is not started twice, thanks to the guards in inspect and
// ensureExternalAccess.
void AgentProviderModel::loadIfNeeded() {
    if (!result_ && !providerInspectionFailure_) {
        inspect({false});
    }
    if (!pluginResult_ && !pluginFailure_) {
        ensureExternalAccess({LocalCodexPluginSetupTrigger::applicationLaunch});
    }
}

void AgentProviderModel::loadOnOpen() {
    // Failures that only say the local service or Codex could not be reached may have passed.
    const auto reflectsHostState = [](const std::optional<ProjectConversationFailure>& failure) {
        return failure &&
               (failure->code == Code::runtimeUnavailable || failure->code == Code::runtimeFailed ||
                failure->code == Code::runtimeHostTimedOut || failure->code == Code::internalError);
    };
    if (reflectsHostState(providerInspectionFailure_) ||
        reflectsHostState(projectConnectionFailure_)) {
        inspect({false});
    }
    // When a repeat check has just begun, its old failure is already cleared, but the running flag
    // keeps this call from starting a second one.
    loadIfNeeded();
}

void AgentProviderModel::refresh() {
    inspect({true});
    ensureExternalAccess({LocalCodexPluginSetupTrigger::userRefresh});
}

// Calls done before returning when no check is running, otherwise from finishOperation. The answer
// is worked out at that moment, not at the time of the request, and the waiter's own bool argument
// is ignored. An older connected result is not enough once a later check has failed: the failure
// alone makes the answer false.
void AgentProviderModel::prepareForAutomaticConnection(std::function<void(bool)> done) {
    loadIfNeeded();
    auto answer = [this] {
        return !providerInspectionFailure_ && result_ &&
               result_->state == LocalCodexProviderState::connected;
    };
    if (operationRunning_) {
        checkWaiters_.push_back([done = std::move(done), answer](bool) { done(answer()); });
        return;
    }
    done(answer());
}

void AgentProviderModel::inspect(InspectLocalCodexProviderRequest request) {
    if (operationRunning_) {
        return;
    }
    // Set before changed is emitted, so a listener that asks for a check in response is turned
    // away by the guard above. The previous result_ stays readable while the new check runs.
    operationRunning_ = true;
    providerInspectionFailure_.reset();
    projectConnectionFailure_.reset();
    isChecking_ = true;
    Q_EMIT changed();
    // The background job gets its own shared pointer and does not touch the model, so the use case
    // stays alive even if the model goes first.
    auto useCase = inspectProvider_;
    support::runInBackground(
        this, [useCase, request] { return useCase->execute(request); },
        [this](support::Outcome<InspectLocalCodexProviderResult> outcome) {
            try {
                // get() rethrows what the job threw, which is why the outcomes are sorted by catch
                // clauses. Both forms of cancelling record no failure.
                auto result = outcome.get();
                if (!result_ || !(*result_ == result)) {
                    result_ = std::move(result);
                }
            } catch (const ProjectConversationFailure& failure) {
                if (failure.code != Code::cancelled) {
                    providerInspectionFailure_ = failure;
                }
            } catch (const support::OperationCancelled&) {
            } catch (...) {
                providerInspectionFailure_ = internalFailure();
            }
            finishOperation();
        });
}

void AgentProviderModel::finishOperation() {
    isChecking_ = false;
    operationRunning_ = false;
    Q_EMIT changed();
    // The list is moved out first, so a waiter that calls prepareForAutomaticConnection again adds
    // to a fresh list and not to the one being walked.
    auto waiters = std::move(checkWaiters_);
    checkWaiters_.clear();
    for (auto& waiter : waiters) {
        waiter(true);
    }
}

// An earlier pluginResult_ is kept when a later run fails, so a result and a failure can be set at
// the same time.
void AgentProviderModel::ensureExternalAccess(EnsureLocalCodexPluginRequest request) {
    if (pluginOperationRunning_ || !ensurePlugin_) {
        return;
    }
    pluginOperationRunning_ = true;
    pluginFailure_.reset();
    auto useCase = ensurePlugin_;
    support::runInBackground(
        this, [useCase, request] { return useCase->execute(request); },
        [this](support::Outcome<EnsureLocalCodexPluginResult> outcome) {
            try {
                pluginResult_ = outcome.get();
            } catch (const LocalCodexPluginInstallationFailure& failure) {
                if (failure.code != LocalCodexPluginInstallationFailure::Code::cancelled) {
                    pluginFailure_ = failure;
                }
            } catch (const support::OperationCancelled&) {
            } catch (...) {
                pluginFailure_ = LocalCodexPluginInstallationFailure(
                    LocalCodexPluginInstallationFailure::Code::commandFailed,
                    "Mirel could not check the external Codex integration.",
                    "Retry the Codex status check.", true);
            }
            pluginOperationRunning_ = false;
            Q_EMIT changed();
        });
}

}  // namespace mirel::agent
