#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QTimer>

#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::workspace {

namespace {

// The failure's sentences are shown as plain text whatever characters they hold.
QString informativeText(const QString& message) {
    return Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal);
}

// The title key the source gives this failure.
std::string sourceTitleKey(const WorkspaceFailureAlertSource& source,
                           const scene::ProjectOperationFailure& failure) {
    return source.titleKeyOf ? source.titleKeyOf(failure) : source.titleKey;
}

// A change refused because the project cannot be written says so under one title, whichever model
// met the refusal (opening the history, an edit, an import).
QString failureAlertTitle(const WorkspaceFailureAlertSource& source,
                          const scene::ProjectOperationFailure& failure) {
    if (WorkspaceFailureAlerts::isProjectMissing(failure)) {
        return widgets::localized("workspace.failure.projectMissingTitle");
    }
    const bool readOnly =
        failure.message == repository::RepositoryFailures::projectReadOnly().message;
    if (readOnly) {
        return widgets::localized("workspace.failure.readOnlyTitle");
    }
    return widgets::localized(sourceTitleKey(source, failure));
}

bool isShown(const std::optional<scene::ProjectOperationFailure>& failure) {
    return failure.has_value() && failure->code != scene::ProjectOperationFailure::Code::cancelled;
}

}  // namespace

WorkspaceFailureAlerts::WorkspaceFailureAlerts(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
}

bool WorkspaceFailureAlerts::eventFilter(QObject* watched, QEvent* event) {
    // Once the window is on screen (after its own show has been handled), a waiting failure opens.
    if (watched == window_ && event->type() == QEvent::Show && alert_.isNull()) {
        postRefresh();
    }
    return QObject::eventFilter(watched, event);
}

void WorkspaceFailureAlerts::postRefresh() {
    if (refreshPosted_) {
        return;
    }
    refreshPosted_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPosted_ = false;
        refresh();
    });
}

WorkspaceFailureAlerts::~WorkspaceFailureAlerts() {
    if (alert_) {
        // Closing with the window is not a dismissal by the user: the failure stays on its model.
        alert_->disconnect(this);
        delete alert_.data();
    }
}

void WorkspaceFailureAlerts::addSource(WorkspaceFailureAlertSource source) {
    sources_.push_back(std::move(source));
    if (sources_.back().observe) {
        sources_.back().observe(this, [this] { refresh(); });
    }
    refresh();
}

bool WorkspaceFailureAlerts::isProjectMissing(const scene::ProjectOperationFailure& failure) {
    return failure.code == scene::ProjectOperationFailure::Code::projectNotFound &&
           failure.message == repository::RepositoryFailures::mutationProjectNotFound().message;
}

QString WorkspaceFailureAlerts::message(const scene::ProjectOperationFailure& failure,
                                        WorkspaceFailureMessageStyle style) {
    // The failure keeps its sentences as raised; they are shown in the interface language.
    QStringList paragraphs{widgets::localizedSentence(failure.message)};
    if (style == WorkspaceFailureMessageStyle::detailed) {
        if (failure.projectUnchanged) {
            paragraphs.append(widgets::localized("workspace.failure.projectUnchanged"));
        }
        if (failure.suggestedAction) {
            paragraphs.append(widgets::localizedSentence(*failure.suggestedAction));
        }
    }
    return paragraphs.join(QStringLiteral("\n\n"));
}

std::optional<std::size_t> WorkspaceFailureAlerts::presentedSourceIndex() const {
    if (alert_.isNull()) {
        return std::nullopt;
    }
    return presentedIndex_;
}

void WorkspaceFailureAlerts::refresh() {
    if (alert_) {
        const auto& source = sources_[presentedIndex_];
        const auto current = source.failure ? source.failure() : std::nullopt;
        if (!isShown(current)) {
            // The model cleared its failure: the alert goes; dismissing again changes nothing.
            alert_->reject();
            return;
        }
        if (current != presentedFailure_) {
            presentedFailure_ = current;
            const QString title = failureAlertTitle(source, *current);
            alert_->setWindowTitle(title);
            alert_->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
            alert_->setInformativeText(informativeText(
                message(repository::RepositoryFailures::namingProject(*current, projectName_),
                        source.messageStyle)));
        }
        return;
    }
    // An alert opened before its window shows is not stacked over it (the window manager maps the
    // window later, on top, and the modal alert then hides behind it): it waits for the show.
    if (window_.isNull() || !window_->isVisible()) {
        return;
    }
    for (std::size_t index = 0; index < sources_.size(); ++index) {
        const auto failure = sources_[index].failure ? sources_[index].failure() : std::nullopt;
        if (isShown(failure)) {
            present(index, *failure);
            return;
        }
    }
}

void WorkspaceFailureAlerts::present(std::size_t index,
                                     const scene::ProjectOperationFailure& failure) {
    if (window_.isNull()) {
        return;
    }
    const auto& source = sources_[index];
    presentedIndex_ = index;
    presentedFailure_ = failure;
    // Said in the log too: a key meant for the window may dismiss the alert the moment it opens.
    support::log(support::LogLevel::warning, "workspace",
                 "showing the alert " + sourceTitleKey(source, failure) + " (" +
                     std::string(scene::toString(failure.code)) + "): " + failure.message);

    auto* alert = new QMessageBox(window_->window());
    alert->setObjectName(QStringLiteral("workspace.failureAlert"));
    widgets::applyWindowAppearance(*alert, widgets::Appearance::dark);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowModality(Qt::WindowModal);
    const QString title = failureAlertTitle(source, failure);
    alert->setWindowTitle(title);
    alert->setTextFormat(Qt::RichText);
    alert->setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    alert->setInformativeText(informativeText(
        message(repository::RepositoryFailures::namingProject(failure, projectName_),
                source.messageStyle)));
    QPushButton* dismiss =
        alert->addButton(widgets::localized("dashboard.dismiss"), QMessageBox::RejectRole);
    alert->setDefaultButton(dismiss);
    alert->setEscapeButton(dismiss);
    // A project whose package went away cannot be edited here any more: the way forward is the
    // dashboard, offered first.
    if (returnToDashboard_ && isProjectMissing(failure)) {
        QPushButton* leave = alert->addButton(widgets::localized("workspace.returnToDashboard"),
                                              QMessageBox::AcceptRole);
        leave->setObjectName(QStringLiteral("workspace.returnToDashboard"));
        alert->setDefaultButton(leave);
    }
    connect(alert, &QDialog::finished, this, &WorkspaceFailureAlerts::alertFinished);
    alert_ = alert;
    alert->open();
    Q_EMIT alertPresented();
}

void WorkspaceFailureAlerts::alertFinished() {
    if (alert_.isNull()) {
        return;
    }
    QMessageBox* alert = alert_;
    alert_ = nullptr;
    const bool returns =
        alert->clickedButton() != nullptr &&
        alert->clickedButton()->objectName() == QLatin1String("workspace.returnToDashboard");
    presentedFailure_.reset();
    alert->deleteLater();
    const auto& source = sources_[presentedIndex_];
    if (source.dismiss) {
        source.dismiss();
    }
    Q_EMIT alertClosed();
    if (returns && returnToDashboard_) {
        // The window may close here; nothing of this object is touched afterwards.
        QTimer::singleShot(0, this, [leave = returnToDashboard_] { leave(); });
        return;
    }
    // The next pending failure, once this alert has gone.
    postRefresh();
}

}  // namespace mirel::workspace
