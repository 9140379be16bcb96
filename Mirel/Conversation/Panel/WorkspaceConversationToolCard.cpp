#include "Mirel/Conversation/Panel/WorkspaceConversationToolCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Conversation/Panel/WorkspaceConversationActivityView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationArtifactView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTextColor.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

using ToolState = agent::ProjectConversationToolState;

namespace {

std::string_view statusKey(ToolState state) {
    switch (state) {
        case ToolState::running:
            return "workspace.conversation.tool.running";
        case ToolState::completed:
            return "workspace.conversation.tool.completed";
        case ToolState::failed:
            return "workspace.conversation.tool.failed";
        case ToolState::declined:
            return "workspace.conversation.tool.declined";
        case ToolState::cancelled:
            return "workspace.conversation.tool.cancelled";
    }
    return "workspace.conversation.tool.running";
}

}  // namespace

bool WorkspaceConversationToolCard::hasDetails(const agent::ProjectConversationToolSummary& tool) {
    return tool.failureMessage.has_value() || (tool.artifacts && !tool.artifacts->empty());
}

WorkspaceConversationToolCard::WorkspaceConversationToolCard(
    std::string projectID, std::shared_ptr<ProjectConversationArtifactResolving> resolver,
    QWidget* parent)
    : QWidget(parent), projectID_(std::move(projectID)), resolver_(std::move(resolver)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(8);
    auto* label = new QWidget(this);
    label->setMinimumHeight(20);
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    disclosure_ = new QToolButton(label);
    disclosure_->setAutoRaise(true);
    disclosure_->setFixedSize(16, 16);
    QPalette arrow = disclosure_->palette();
    arrow.setColor(QPalette::ButtonText, widgets::Palette::textTertiary());
    arrow.setColor(QPalette::WindowText, widgets::Palette::textTertiary());
    disclosure_->setPalette(arrow);
    connect(disclosure_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded_); });
    orb_ = new WorkspaceConversationWorkingOrb(20, label);
    orb_->setFixedSize(16, 16);
    title_ = new QLabel(label);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(12));
    status_ = new QLabel(label);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
    row->addWidget(disclosure_);
    row->addWidget(orb_);
    row->addWidget(title_);
    row->addWidget(status_);
    row->addStretch(1);
    layout->addWidget(label);
    details_ = new QWidget(this);
    detailsLayout_ = new QVBoxLayout(details_);
    detailsLayout_->setContentsMargins(20, 0, 0, 0);
    detailsLayout_->setSpacing(8);
    layout->addWidget(details_);
}

void WorkspaceConversationToolCard::setTool(const agent::ProjectConversationToolSummary& tool,
                                            const QString& title) {
    const bool first = !hasTool_;
    const bool stateChanged = hasTool_ && tool.state != tool_.state;
    const bool detailsChanged =
        first || tool.failureMessage != tool_.failureMessage || tool.artifacts != tool_.artifacts;
    tool_ = tool;
    hasTool_ = true;
    const bool running = tool.state == ToolState::running;
    const bool completed = tool.state == ToolState::completed;
    orb_->setVisible(running);
    title_->setText(title);
    setConversationTextColor(
        title_, completed ? widgets::Palette::textSecondary() : widgets::Palette::textPrimary());
    status_->setVisible(!completed);
    status_->setText(widgets::localized(statusKey(tool.state)));
    setConversationTextColor(status_, tool.state == ToolState::failed
                                          ? widgets::Palette::destructive()
                                          : widgets::Palette::textTertiary());
    setAccessibleName(title + QStringLiteral(" ") + status_->text());
    if (detailsChanged) {
        rebuildDetails();
    }
    if (first) {
        isExpanded_ = hasDetails(tool);
    } else if (stateChanged &&
               (tool.state == ToolState::failed || (tool.artifacts && !tool.artifacts->empty()))) {
        isExpanded_ = true;
    }
    setExpanded(isExpanded_);
}

void WorkspaceConversationToolCard::rebuildDetails() {
    while (QLayoutItem* item = detailsLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (tool_.failureMessage) {
        auto* message = new QLabel(QString::fromStdString(*tool_.failureMessage), details_);
        message->setTextFormat(Qt::PlainText);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        message->setFont(widgets::Typography::font(widgets::TextStyle::caption));
        setConversationTextColor(message, widgets::Palette::destructive());
        detailsLayout_->addWidget(message);
    }
    if (tool_.artifacts) {
        for (const auto& artifact : *tool_.artifacts) {
            detailsLayout_->addWidget(
                new WorkspaceConversationArtifactView(artifact, projectID_, resolver_, details_));
        }
    }
}

void WorkspaceConversationToolCard::setExpanded(bool expanded) {
    isExpanded_ = expanded;
    const bool details = hasDetails(tool_);
    disclosure_->setVisible(details);
    disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(details && expanded);
}

}  // namespace mirel::conversation
