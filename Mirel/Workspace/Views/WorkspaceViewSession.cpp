// The workspace view of an open WorkspaceSession: what the view reads from the session's history
// model and its external synchronisation. Kept apart from WorkspaceView.cpp so that the view
// itself depends on the session only through WorkspaceViewParts.
#include <QPointer>

#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Sync/WorkspaceExternalSynchronization.h"
#include "Mirel/Workspace/Views/WorkspaceHistoryPresenting.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"

namespace mirel::workspace {

namespace {

// The history model as the view's commands and history inspector use it.
class SessionHistoryPresenter final : public QObject, public WorkspaceHistoryPresenting {
public:
    // The presenter starts without a parent; the WorkspaceView constructor at the end of this file
    // adopts it.
    explicit SessionHistoryPresenter(WorkspaceHistoryModel& model) : model_(&model) {}

    // Once the model is gone this reads false, so undo is reported as unavailable.
    bool canUndo() const override { return model_ && model_->canUndo(); }
    bool canRedo() const override { return model_ && model_->canRedo(); }
    void undo() override {
        if (model_) {
            model_->undo();
        }
    }
    void redo() override {
        if (model_) {
            model_->redo();
        }
    }
    // Without a model this gives a default-constructed configuration, so callers need no null
    // check of their own.
    WorkspaceHistoryPanelConfiguration panelConfiguration() override {
        return model_ ? model_->panelConfiguration() : WorkspaceHistoryPanelConfiguration{};
    }
    // Four separate signals lead to the one callback, so a change that emits two of them runs
    // onChange twice; it must bear repeated calls. The connections end when either the model or
    // context is destroyed. If the model is already gone nothing is connected and onChange never
    // runs.
    void observe(const QObject* context, std::function<void()> onChange) override {
        if (!model_) {
            return;
        }
        QObject::connect(model_, &WorkspaceHistoryModel::stateChanged, context, onChange);
        QObject::connect(model_, &WorkspaceHistoryModel::processingChanged, context, onChange);
        QObject::connect(model_, &WorkspaceHistoryModel::keptChangeChanged, context, onChange);
        QObject::connect(model_, &WorkspaceHistoryModel::liveInteractionChanged, context, onChange);
    }

private:
    // Guarded because the view owns this presenter and may outlive the model, which is reached
    // through the session.
    QPointer<WorkspaceHistoryModel> model_;
};

// The parts keep only a raw pointer to history, so the presenter must live as long as they are
// used.
WorkspaceViewParts partsOf(WorkspaceSession& session, SessionHistoryPresenter& history) {
    WorkspaceViewParts parts;
    // A copy taken once: a later change of the session's name does not reach these parts.
    parts.projectName = QString::fromStdString(session.summary().name);
    parts.owner = &session;
    parts.history = &history;

    // The lambdas below each hold a copy of this guarded pointer, not a reference to the session,
    // so they may be called after the model is destroyed and then do nothing or report no failure.
    QPointer<WorkspaceHistoryModel> historyModel(&session.historyModel());
    // Pushed before the session's source because the order of this list is the order of the
    // alerts.
    parts.failureAlerts.push_back(WorkspaceFailureAlertSource{
        .titleKey = "workspace.history.failureTitle",
        .messageStyle = WorkspaceFailureMessageStyle::plain,
        .failure = [historyModel]() -> std::optional<scene::ProjectOperationFailure> {
            return historyModel ? historyModel->failure() : std::nullopt;
        },
        .dismiss =
            [historyModel] {
                if (historyModel) {
                    historyModel->setFailure(std::nullopt);
                }
            },
        .observe =
            [historyModel](const QObject* context, std::function<void()> onChange) {
                if (historyModel) {
                    QObject::connect(historyModel, &WorkspaceHistoryModel::failureChanged, context,
                                     onChange);
                }
            },
        // Undoing another writer's change is told, not failed.
        .titleKeyOf = [](const scene::ProjectOperationFailure& failure) -> std::string {
            // Chosen for each failure: the undo notice gets its own title, and any other failure
            // gets the same key as titleKey above.
            return WorkspaceHistoryModel::isUndidOutsideWriteNotice(failure)
                       ? "workspace.history.undidOutsideTitle"
                       : "workspace.history.failureTitle";
        },
    });

    // The second source watches the session itself, since synchronisation failures are kept there
    // and not in the history model.
    QPointer<WorkspaceSession> weakSession(&session);
    parts.failureAlerts.push_back(WorkspaceFailureAlertSource{
        .titleKey = "workspace.history.failureTitle",
        .messageStyle = WorkspaceFailureMessageStyle::detailed,
        .failure = [weakSession]() -> std::optional<scene::ProjectOperationFailure> {
            return weakSession ? weakSession->externalSynchronizationFailure() : std::nullopt;
        },
        .dismiss =
            [weakSession] {
                if (weakSession) {
                    weakSession->clearExternalSynchronizationFailure();
                }
            },
        .observe =
            [weakSession](const QObject* context, std::function<void()> onChange) {
                if (weakSession) {
                    QObject::connect(weakSession,
                                     &WorkspaceSession::externalSynchronizationFailureChanged,
                                     context, onChange);
                }
            },
        // The notice of a change from outside is no failure of History.
        .titleKeyOf = [](const scene::ProjectOperationFailure& failure) -> std::string {
            // The notice is recognised by comparing the whole failure value, so a failure that
            // differs from it in a compared field falls back to the history title.
            return failure == WorkspaceExternalSynchronization::changedOutsideNotice()
                       ? "workspace.failure.changedOutsideMirelTitle"
                       : "workspace.history.failureTitle";
        },
    });
    return parts;
}

}  // namespace

// Delegates to the parts constructor. The lambda runs while the arguments are evaluated, before
// the QWidget base exists, so the presenter cannot be given this view as its parent there.
WorkspaceView::WorkspaceView(WorkspaceSession& session, QWidget* parent)
    : WorkspaceView(
          [&session] {
              // The presenter is handed to the parts first and adopted by the view below.
              auto* history = new SessionHistoryPresenter(session.historyModel());
              return partsOf(session, *history);
          }(),
          parent) {
    // The downcast holds because partsOf stored exactly this type in parts.history on this path;
    // handing over another presenter there would make it undefined. From here on the presenter is
    // deleted with the view as its child.
    static_cast<SessionHistoryPresenter*>(parts_.history)->setParent(this);
}

}  // namespace mirel::workspace
