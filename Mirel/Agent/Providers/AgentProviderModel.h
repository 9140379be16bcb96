#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Mirel/Agent/Providers/LocalCodexPluginInstaller.h"
#include "Mirel/Agent/Providers/LocalCodexProviderInspection.h"

namespace mirel::agent {

// What the agents interface shows for a failure, ready to display.
struct AgentProviderFailurePresentation {
    QString message;
    std::optional<QString> suggestedAction;
    friend bool operator==(const AgentProviderFailurePresentation&,
                           const AgentProviderFailurePresentation&) = default;
};

// The application's one view of its agent provider, the local Codex CLI: it runs the provider
// check and the plugin setup off the main thread, keeps their outcomes, turns failures into
// localized sentences and tells the conversation panel whether it may connect on its own.
// Main thread only; `changed` follows every change of what it shows.
class AgentProviderModel : public QObject {
    Q_OBJECT

public:
    AgentProviderModel(std::shared_ptr<InspectLocalCodexProviderUseCase> inspectProvider,
                       std::shared_ptr<EnsureLocalCodexPluginUseCase> ensurePlugin,
                       QObject* parent = nullptr);
    ~AgentProviderModel() override;

    // Starts the check and the plugin setup if neither has produced an outcome in this launch.
    void loadIfNeeded();
    // What the Agents sheet asks for when it opens: like loadIfNeeded, and a check again when the
    // last check or project connection failed to reach the runtime host or Codex, so a host
    // that was not responding then is not shown as still failing.
    void loadOnOpen();
    // The user's request to check again (account refresh) and to run the plugin setup again.
    void refresh();
    // Whether the conversation panel may connect now without asking; `done` runs on the main
    // thread once a running check has ended (dropped when the model is gone).
    void prepareForAutomaticConnection(std::function<void(bool)> done);

    const std::optional<InspectLocalCodexProviderResult>& result() const { return result_; }
    bool isChecking() const { return isChecking_; }
    bool hasProviderInspectionFailure() const { return providerInspectionFailure_.has_value(); }
    std::optional<AgentProviderFailurePresentation> failurePresentation() const;

    // The conversation panel reports its connection attempt here (nothing after a success).
    void setProjectConnectionFailure(std::optional<ProjectConversationFailure> failure);
    const std::optional<EnsureLocalCodexPluginResult>& pluginResult() const {
        return pluginResult_;
    }
    const std::optional<LocalCodexPluginInstallationFailure>& pluginFailure() const {
        return pluginFailure_;
    }

    static ProjectConversationFailure internalFailure();
    static AgentProviderFailurePresentation providerInspectionPresentation(
        const ProjectConversationFailure& failure);
    static AgentProviderFailurePresentation projectConnectionPresentation(
        const ProjectConversationFailure& failure);

Q_SIGNALS:
    void changed();

private:
    void inspect(InspectLocalCodexProviderRequest request);
    void ensureExternalAccess(EnsureLocalCodexPluginRequest request);
    void finishOperation();

    std::shared_ptr<InspectLocalCodexProviderUseCase> inspectProvider_;
    std::shared_ptr<EnsureLocalCodexPluginUseCase> ensurePlugin_;
    std::optional<InspectLocalCodexProviderResult> result_;
    bool isChecking_ = false;
    std::optional<ProjectConversationFailure> providerInspectionFailure_;
    std::optional<ProjectConversationFailure> projectConnectionFailure_;
    std::optional<EnsureLocalCodexPluginResult> pluginResult_;
    std::optional<LocalCodexPluginInstallationFailure> pluginFailure_;
    bool operationRunning_ = false;
    bool pluginOperationRunning_ = false;
    std::vector<std::function<void(bool)>> checkWaiters_;
};

}  // namespace mirel::agent
