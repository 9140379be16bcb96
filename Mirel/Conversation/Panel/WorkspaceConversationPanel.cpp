/*
 * Lays out the conversation panel as a column: the transcript, a slot for one approval card, a
 * failure banner, and at the bottom either the composer or a connection recovery row. The widgets
 * hold little state of their own; the model's change signal drives their refresh methods, which
 * read the model again and update what is shown. User actions go the other way, as calls on the
 * model or through the callback that opens the agents. Texts are also set again when the interface
 * language changes.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Mirel/Agent/Providers/AgentProviderModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationApprovalView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationComposer.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTextColor.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"
#include "Mirel/Widgets/ActivitySpinner.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

namespace mirel::conversation {

// A row that takes the composer's place while the conversation cannot be opened. It shows a
// spinner during a check and a warning otherwise, next to a button that calls onOpenAgents.
WorkspaceConversationConnectionRecovery::WorkspaceConversationConnectionRecovery(
    WorkspaceConversationModel& model, std::function<void()> onOpenAgents, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("connectionRecovery"));
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // object name in the selector keeps the rule from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    const QColor control = widgets::Palette::control();
    // The alpha of 107 out of 255 makes the control colour about 42% opaque.
    setStyleSheet(QStringLiteral("#connectionRecovery { background: rgba(%1,%2,%3,107); "
                                 "border-radius: 8px; }")
                      .arg(control.red())
                      .arg(control.green())
                      .arg(control.blue()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    spinner_ = new widgets::ActivitySpinner(16, this);
    warning_ = new QLabel(this);
    warning_->setTextFormat(Qt::PlainText);
    warning_->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle.fill", widgets::Palette::warning())
            .pixmap(14, 14));
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setFont(widgets::Typography::metadata());
    setConversationTextColor(title_, widgets::Palette::textSecondary());
    auto* open = new QPushButton(this);
    open->setObjectName(QStringLiteral("openAgents"));
    connect(open, &QPushButton::clicked, this, [onOpenAgents] {
        // The callback may be empty, and calling an empty std::function would throw.
        if (onOpenAgents) {
            onOpenAgents();
        }
    });
    layout->addWidget(spinner_);
    layout->addWidget(warning_);
    // The stretch gives the title the spare width and keeps the button at the right edge. The
    // spinner and the warning share the left place, since a hidden widget takes no room in a
    // layout.
    layout->addWidget(title_, 1);
    layout->addWidget(open);
    // The button gets its text nowhere else, and refresh sets the title again because a label
    // keeps the string it was given, not the key.
    widgets::Localization::shared().track(this, [this, open] {
        open->setText(widgets::localized("agents.open"));
        refresh();
    });
    connect(&model_, &WorkspaceConversationModel::changed, this,
            &WorkspaceConversationConnectionRecovery::refresh);
}

// Returns a localization key, not display text. Its condition must match the one in refresh, or
// the title would disagree with the icon beside it.
QString WorkspaceConversationConnectionRecovery::titleKey() const {
    return model_.isConnecting() || model_.providerModel().isChecking()
               ? QStringLiteral("workspace.conversation.connection.checking")
               : QStringLiteral("workspace.conversation.connection.unavailable");
}

void WorkspaceConversationConnectionRecovery::refresh() {
    const bool busy = model_.isConnecting() || model_.providerModel().isChecking();
    spinner_->setVisible(busy);
    warning_->setVisible(!busy);
    title_->setText(widgets::localized(titleKey().toStdString()));
}

// A transcript made earlier can be handed in, and the panel becomes its parent; with null the
// panel makes its own. Nothing here binds a given transcript to the model, so it must already show
// the same one.
WorkspaceConversationPanel::WorkspaceConversationPanel(WorkspaceConversationModel& model,
                                                       std::function<void()> onOpenAgents,
                                                       QWidget* parent,
                                                       WorkspaceConversationTranscript* transcript)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("conversationPanel"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#conversationPanel { background: %1; }")
                      .arg(widgets::Palette::panel().name()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (transcript != nullptr) {
        // Made hidden beneath another widget: it shows with the panel from now on.
        transcript->setParent(this);
        // Qt hides a widget when its parent changes, so show has to follow setParent.
        transcript->show();
        transcript_ = transcript;
    } else {
        transcript_ = new WorkspaceConversationTranscript(model_, this);
    }
    // Only the transcript has a stretch factor, so it takes the spare height while the rows below
    // keep their own.
    layout->addWidget(transcript_, 1);
    approvalSlot_ = new QVBoxLayout;
    approvalSlot_->setContentsMargins(16, 12, 16, 0);
    layout->addLayout(approvalSlot_);

    banner_ = new QWidget(this);
    auto* bannerLayout = new QHBoxLayout(banner_);
    bannerLayout->setContentsMargins(16, 12, 16, 0);
    bannerLayout->setSpacing(8);
    auto* bannerIcon = new QLabel(banner_);
    bannerIcon->setTextFormat(Qt::PlainText);
    bannerIcon->setPixmap(
        widgets::Icons::icon("exclamationmark.triangle.fill", widgets::Palette::warning())
            .pixmap(14, 14));
    bannerLayout->addWidget(bannerIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    bannerMessage_ = new QLabel(banner_);
    bannerMessage_->setTextFormat(Qt::PlainText);
    bannerMessage_->setWordWrap(true);
    bannerMessage_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    setConversationTextColor(bannerMessage_, widgets::Palette::textSecondary());
    bannerAction_ = new QLabel(banner_);
    bannerAction_->setTextFormat(Qt::PlainText);
    bannerAction_->setWordWrap(true);
    bannerAction_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    setConversationTextColor(bannerAction_, widgets::Palette::textSecondary());
    texts->addWidget(bannerMessage_);
    texts->addWidget(bannerAction_);
    bannerLayout->addLayout(texts, 1);
    auto* dismiss = new widgets::WorkspaceInspectorIconButton(28, banner_);
    dismiss->setObjectName(QStringLiteral("dismissFailure"));
    dismiss->setIcon(widgets::Icons::icon("xmark", widgets::Palette::textSecondary()));
    // The banner is not hidden directly. It follows the model's failure, so clearing that keeps
    // the two in step.
    connect(dismiss, &QAbstractButton::clicked, this, [this] { model_.setFailure(std::nullopt); });
    bannerLayout->addWidget(dismiss, 0, Qt::AlignTop);
    layout->addWidget(banner_);
    widgets::Localization::shared().track(dismiss, [dismiss] {
        dismiss->setToolTip(widgets::localized("common.dismiss"));
        // The button has only an icon, so screen readers need the tooltip's text as its name.
        dismiss->setAccessibleName(dismiss->toolTip());
    });

    auto* bottom = new QVBoxLayout;
    bottom->setContentsMargins(10, 6, 10, 10);
    composer_ = new WorkspaceConversationComposer(model_, this);
    recovery_ = new WorkspaceConversationConnectionRecovery(model_, std::move(onOpenAgents), this);
    bottom->addWidget(composer_);
    bottom->addWidget(recovery_);
    layout->addLayout(bottom);
    connect(&model_, &WorkspaceConversationModel::changed, this,
            &WorkspaceConversationPanel::refresh);
    // The failure banner shows its sentence in the interface language.
    connect(&widgets::Localization::shared(), &widgets::Localization::languageChanged, this,
            &WorkspaceConversationPanel::refresh);
    // Sets the first state without waiting for a signal. It must come last, because refresh uses
    // the banner, the composer and the recovery row.
    refresh();
}

// Null while no approval is queued. The pointer should not be kept, since refresh deletes the card
// when the front approval changes.
QWidget* WorkspaceConversationPanel::approvalView() const {
    return approval_;
}

void WorkspaceConversationPanel::refresh() {
    const auto& approvals = model_.approvals();
    const bool pending = model_.approvalResponseIsPending();
    // A card lives as long as its approval: a new approval gets a fresh card, while the queue
    // count and the pending answer update the shown one and keep its choices.
    const std::string key = approvals.empty() ? std::string() : approvals.front().id;
    // If the queue grows from A to A, B, the card for A stays and its count becomes 2. If A is
    // then answered, the key changes to B and a new card with count 1 replaces it.
    if (approval_ != nullptr && key == approvalID_) {
        approval_->setQueueCount(static_cast<int>(approvals.size()));
        approval_->setResponseIsPending(pending);
    } else if (key != approvalID_) {
        // Deleting the card also takes it out of the slot's layout. This does not happen inside
        // the card's own answer callback: respondToApproval emits at once but removes the approval
        // only when the background answer arrives.
        delete approval_;
        approval_ = nullptr;
        approvalID_ = key;
        if (!approvals.empty()) {
            approval_ = new WorkspaceConversationApprovalView(
                approvals.front(), static_cast<int>(approvals.size()), pending,
                [this](const agent::RuntimeApprovalResponse& response) {
                    model_.respondToApproval(response);
                },
                this);
            approvalSlot_->addWidget(approval_);
        }
    }
    if (const auto& failure = model_.failure()) {
        bannerMessage_->setText(widgets::localizedSentence(failure->message));
        bannerAction_->setText(widgets::localizedSentence(failure->suggestedAction.value_or("")));
        // Without a suggested action the label is hidden, so the layout leaves no gap under the
        // message.
        bannerAction_->setVisible(failure->suggestedAction.has_value());
        banner_->show();
    } else {
        banner_->hide();
    }
    const bool open = model_.canOpenConversation();
    // Exactly one of the two is visible at a time. Both exist throughout, so switching between
    // them does not rebuild the composer.
    composer_->setVisible(open);
    recovery_->setVisible(!open);
}

}  // namespace mirel::conversation
