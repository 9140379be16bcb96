#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

#include "Mirel/Conversation/Service/ProjectConversationUseCases.h"
#include "Mirel/Workspace/Views/WorkspaceConversationPresenting.h"

namespace mirel::agent {
class AgentProviderModel;
}
namespace mirel::workspace {
class WorkspaceSession;
class WorkspaceView;
}  // namespace mirel::workspace

namespace mirel::conversation {

class ConversationNotificationScheduling;
class ProjectConversationArtifactResolving;
class WorkspaceConversationModel;
class WorkspaceConversationTranscript;

// What every workspace's conversation needs of the application: the use cases over the one
// conversation service, the agent provider model, the library's artifact resolver and the
// notification poster (optional).
struct WorkspaceConversationServices {
    ProjectConversationUseCases useCases;
    agent::AgentProviderModel* providerModel = nullptr;
    std::shared_ptr<ProjectConversationArtifactResolving> artifactResolver;
    std::shared_ptr<ConversationNotificationScheduling> notifications;
};

// The agent conversation of one open workspace: the conversation model (started at once) and,
// once a window shows the workspace, its conversation column and toolbar control. It is the
// window's WorkspaceConversationPresenting. Owned by the session (a child QObject).
class WorkspaceConversationComposition final : public QObject,
                                               public workspace::WorkspaceConversationPresenting {
    Q_OBJECT
public:
    static WorkspaceConversationComposition& install(workspace::WorkspaceSession& session,
                                                     const WorkspaceConversationServices& services);
    static WorkspaceConversationComposition* of(workspace::WorkspaceSession& session);
    ~WorkspaceConversationComposition() override;

    WorkspaceConversationModel& model() const { return *model_; }
    // Makes the column's transcript for `view` ahead of `attach`, hidden beneath the view (which
    // owns it until then), so that the column is built over two turns rather than one.
    void prepare(workspace::WorkspaceView& view);
    // Puts the column and the toolbar control into `view`; `onOpenAgents` shows the agents sheet.
    // A transcript prepared for this view is used; one prepared for another view is not.
    void attach(workspace::WorkspaceView& view, std::function<void()> onOpenAgents);
    // Stops the conversation and closes its session; `done` runs afterwards on the main thread.
    void close(std::function<void()> done);

    bool isReceivingOutput() const override;
    void revealTurn(std::optional<std::string> turnID) override;
    void observe(const QObject* context, std::function<void()> onChange) override;

private:
    WorkspaceConversationComposition(workspace::WorkspaceSession& session,
                                     const WorkspaceConversationServices& services);
    std::unique_ptr<WorkspaceConversationModel> model_;
    std::optional<RuntimeDate> lastProviderCheck_;
    // The transcript `prepare` made and the view it was made for, until `attach` takes it.
    QPointer<WorkspaceConversationTranscript> preparedTranscript_;
    QPointer<workspace::WorkspaceView> preparedFor_;
};

}  // namespace mirel::conversation
