#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Project/ProjectOperationFailure.h"

#include <QMessageBox>

namespace mirel::workspace {

// How an alert words its failure: the failure's message alone, or up to three paragraphs — the
// message, the project-unchanged reassurance when it holds, and the suggested action.
enum class WorkspaceFailureMessageStyle { plain, detailed };

// One failure slot of the open workspace that the window shows as an alert: an editor model's
// failure, the history's, or the session's external synchronisation failure.
struct WorkspaceFailureAlertSource {
    // The alert's title key ("workspace.history.failureTitle").
    std::string titleKey;
    WorkspaceFailureMessageStyle messageStyle = WorkspaceFailureMessageStyle::plain;
    // The failure held now, or none.
    std::function<std::optional<scene::ProjectOperationFailure>()> failure;
    // Clears the failure in its model when the alert is dismissed; harmless when already clear.
    std::function<void()> dismiss;
    // Calls `onChange` on the main thread whenever the failure may have changed, for as long as
    // `context` lives.
    std::function<void(const QObject* context, std::function<void()> onChange)> observe;
    // When set, the title key for a given failure, in place of `titleKey`: a source whose
    // failures are not all of one kind titles each truthfully.
    std::function<std::string(const scene::ProjectOperationFailure&)> titleKeyOf = nullptr;
};

// The alert source of an editor model that holds its last failure (`failure()`), clears it
// through `dismiss` and announces it through `changed`. The model is watched, so one destroyed
// before the window reads as holding no failure.
template <typename Model, typename Signal>
WorkspaceFailureAlertSource modelFailureAlertSource(std::string titleKey,
                                                    WorkspaceFailureMessageStyle style,
                                                    Model* model, void (Model::*dismiss)(),
                                                    Signal changed) {
    QPointer<Model> watched(model);
    WorkspaceFailureAlertSource source;
    source.titleKey = std::move(titleKey);
    source.messageStyle = style;
    source.failure = [watched]() -> std::optional<scene::ProjectOperationFailure> {
        return watched ? watched->failure() : std::nullopt;
    };
    source.dismiss = [watched, dismiss] {
        if (watched)
            (watched.data()->*dismiss)();
    };
    source.observe = [watched, changed](const QObject* context, std::function<void()> onChange) {
        if (watched)
            QObject::connect(watched.data(), changed, context, std::move(onChange));
    };
    return source;
}

// The failure alerts of a workspace window. Each source's failure is shown as a modal alert of
// the window as soon as its model holds it, one alert at a time in the order the sources were
// added, with a localised title, the failure's own English sentences as the message and one
// dismiss button; dismissing the alert (by its button or otherwise) clears the failure in its
// model, after which the next pending failure is shown. A model that clears or replaces its
// failure meanwhile closes or updates the alert. A cancelled failure is never shown.
class WorkspaceFailureAlerts final : public QObject {
    Q_OBJECT
public:
    // Alerts are modal to `window`'s window. A failure met before `window` shows (a project
    // opened read-only) waits for it, so the alert opens over its window rather than under it.
    explicit WorkspaceFailureAlerts(QWidget* window);
    ~WorkspaceFailureAlerts() override;

    void addSource(WorkspaceFailureAlertSource source);
    // Shows the dashboard and closes the window. When set, the alert of a project whose package
    // no longer exists offers it as its default button.
    void setReturnToDashboard(std::function<void()> returnToDashboard) {
        returnToDashboard_ = std::move(returnToDashboard);
    }
    // The failure of a change or refresh that found the project's package gone.
    static bool isProjectMissing(const scene::ProjectOperationFailure& failure);
    // The open project's name: a full disk is said of the project by this name, not of the
    // folders the library keeps inside it.
    void setProjectName(std::string projectName) { projectName_ = std::move(projectName); }

    // The alert's message for `failure`, in the current interface language where it is ours.
    static QString message(const scene::ProjectOperationFailure& failure,
                           WorkspaceFailureMessageStyle style);

    // The alert shown now and the index of its source, or none.
    QMessageBox* presentedAlert() const { return alert_; }
    std::optional<std::size_t> presentedSourceIndex() const;

    // Shows, updates or closes the alert to match the sources' failures.
    void refresh();

Q_SIGNALS:
    void alertPresented();
    void alertClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void postRefresh();
    void present(std::size_t index, const scene::ProjectOperationFailure& failure);
    void alertFinished();

    QPointer<QWidget> window_;
    std::string projectName_;
    std::vector<WorkspaceFailureAlertSource> sources_;
    QPointer<QMessageBox> alert_;
    std::size_t presentedIndex_ = 0;
    std::optional<scene::ProjectOperationFailure> presentedFailure_;
    bool refreshPosted_ = false;
    std::function<void()> returnToDashboard_;
};

}  // namespace mirel::workspace
