/*
 * Ties one conversation model to one workspace session and serves as the link between that model
 * and the workspace window. `install` creates the object as a named child of the session, and `of`
 * finds it again by that name, so no separate registry is kept. The constructor starts the model
 * before any view exists. A view then comes in through `attach`, optionally preceded by `prepare`,
 * and everything built for it shares the same model.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationComposition.h"

#include <QPointer>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationSidebar.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::conversation {

namespace {
constexpr const char* kObjectName = "workspace.conversation.composition";
}

// A second call for the same session returns the existing object and ignores the `services` passed
// with it. The `new` needs no matching delete, because the constructor makes the session the
// parent.
WorkspaceConversationComposition& WorkspaceConversationComposition::install(
    workspace::WorkspaceSession& session, const WorkspaceConversationServices& services) {
    if (auto* existing = of(session)) {
        return *existing;
    }
    return *new WorkspaceConversationComposition(session, services);
}

// Returns null when nothing is installed on the session.
WorkspaceConversationComposition* WorkspaceConversationComposition::of(
    workspace::WorkspaceSession& session) {
    return session.findChild<WorkspaceConversationComposition*>(kObjectName,
                                                                Qt::FindDirectChildrenOnly);
}

WorkspaceConversationComposition::WorkspaceConversationComposition(
    workspace::WorkspaceSession& session, const WorkspaceConversationServices& services)
    : QObject(&session) {
    setObjectName(kObjectName);
    model_ = std::make_unique<WorkspaceConversationModel>(
        session.projectID(), session.summary().name, services.useCases, *services.providerModel,
        services.artifactResolver, services.notifications);
    // Read before connecting, so the check already known at construction does not count as a new
    // one.
    lastProviderCheck_ = model_->providerCheckedAt();
    // A new provider check that found Codex connected reconnects the conversation.
    connect(services.providerModel, &agent::AgentProviderModel::changed, this, [this] {
        const auto checked = model_->providerCheckedAt();
        // `changed` alone does not prove a new check, so the times are compared. The new time is
        // stored before reconnecting, so a nested signal with the same time does nothing.
        if (checked != lastProviderCheck_) {
            lastProviderCheck_ = checked;
            model_->reconnectAfterProviderRefresh();
        }
    });
    model_->start();
}

// Defined here because destroying the `unique_ptr` needs the complete model type, which the header
// only forward-declares.
WorkspaceConversationComposition::~WorkspaceConversationComposition() = default;

void WorkspaceConversationComposition::prepare(workspace::WorkspaceView& view) {
    // The QPointer reads null if the previous view has already destroyed its transcript, so it is
    // not deleted twice.
    delete preparedTranscript_.data();
    auto* transcript = new WorkspaceConversationTranscript(*model_, &view);
    transcript->hide();
    preparedTranscript_ = transcript;
    preparedFor_ = &view;
}

void WorkspaceConversationComposition::attach(workspace::WorkspaceView& view,
                                              std::function<void()> onOpenAgents) {
    WorkspaceConversationTranscript* transcript =
        preparedFor_ == &view ? preparedTranscript_.data() : nullptr;
    if (transcript == nullptr) {
        delete preparedTranscript_.data();
    }
    // Forgotten before the column is built with it; otherwise a later `prepare` or `attach` would
    // delete a transcript handed to a column.
    preparedTranscript_ = nullptr;
    preparedFor_ = nullptr;
    auto* column = new WorkspaceConversationSidebar(*model_, onOpenAgents, nullptr, transcript);
    auto* control =
        new WorkspaceConversationSidebarControl(view.editorPresentation(), *model_, onOpenAgents);
    view.setConversation(this, this, column, control);
}

void WorkspaceConversationComposition::close(std::function<void()> done) {
    model_->close(std::move(done));
}

// Stays true after the turn ends for as long as live text remains.
bool WorkspaceConversationComposition::isReceivingOutput() const {
    return model_->isTurnActive() || !model_->liveAssistantText().isEmpty();
}

// A fresh ID makes two requests for the same turn distinct from each other.
void WorkspaceConversationComposition::revealTurn(std::optional<std::string> turnID) {
    model_->setNavigationRequest(WorkspaceConversationNavigationRequest{
        support::makeLowercaseUUIDString(), std::move(turnID)});
}

// The connection ends when `context` is destroyed, so `onChange` may use what lives as long as
// `context`.
void WorkspaceConversationComposition::observe(const QObject* context,
                                               std::function<void()> onChange) {
    connect(model_.get(), &WorkspaceConversationModel::changed, context,
            [onChange = std::move(onChange)] { onChange(); });
}

}  // namespace mirel::conversation
