/*
 * Puts the conversation panel in a fixed-width column and gives the toolbar a checkable button for
 * it. The two widgets do not call each other: the button writes visibility into the presentation
 * model, and the column starts the conversation model when it is shown. The button's look follows
 * both models, whose signals lead back to refresh(). Models are held by reference, so they must
 * outlive both widgets.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationSidebar.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationPanel.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationModel.h"

namespace mirel::conversation {

WorkspaceConversationSidebar::WorkspaceConversationSidebar(
    WorkspaceConversationModel& model, std::function<void()> onOpenAgents, QWidget* parent,
    WorkspaceConversationTranscript* transcript)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("workspace.conversation.sidebar"));
    setMinimumWidth(kWidth);
    setMaximumWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    // The panel gets 319 of the 320 pixels; the free one on the right keeps it from covering the
    // hairline drawn in paintEvent().
    layout->setContentsMargins(0, 0, 1, 0);
    panel_ = new WorkspaceConversationPanel(model_, std::move(onOpenAgents), this, transcript);
    layout->addWidget(panel_);
}

// Runs at each show, not just the first, so start() is called again whenever the column comes
// back.
void WorkspaceConversationSidebar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.start();
}

void WorkspaceConversationSidebar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = widgets::Palette::separator();
    line.setAlphaF(line.alphaF() * 0.48);
    // Half a logical pixel, from 319.5 to 320 at full width, which is one device pixel on a
    // display scaled by two.
    painter.fillRect(QRectF(width() - 0.5, 0, 0.5, height()), line);
}

WorkspaceConversationSidebarControl::WorkspaceConversationSidebarControl(
    workspace::WorkspaceEditorPresentationModel& presentation,
    WorkspaceConversationModel& conversation, std::function<void()> onOpenAgents, QWidget* parent)
    : QToolButton(parent),
      presentation_(presentation),
      conversation_(conversation),
      onOpenAgents_(std::move(onOpenAgents)) {
    setObjectName(QStringLiteral("conversationSidebarControl"));
    setAutoRaise(true);
    setCheckable(true);
    setFixedHeight(38);
    setIcon(widgets::Icons::icon("sidebar.left", widgets::Palette::textPrimary()));
    setIconSize(QSize(19, 19));
    connect(this, &QToolButton::clicked, this, &WorkspaceConversationSidebarControl::activate);
    connect(&presentation_, &workspace::WorkspaceEditorPresentationModel::stateChanged, this,
            &WorkspaceConversationSidebarControl::refresh);
    connect(&presentation_,
            &workspace::WorkspaceEditorPresentationModel::conversationSidebarChanged, this,
            &WorkspaceConversationSidebarControl::refresh);
    connect(&conversation_, &WorkspaceConversationModel::changed, this,
            &WorkspaceConversationSidebarControl::refresh);
    widgets::Localization::shared().track(this, [this] { refresh(); });
}

// Tests the same conditions in the same order as activate(), so the tooltip tells what a click
// will do. Change the two together.
QString WorkspaceConversationSidebarControl::helpKey() const {
    if (presentation_.showsConversationSidebar()) {
        return QStringLiteral("workspace.conversation.sidebar.hide");
    }
    if (conversation_.canOpenConversation()) {
        return QStringLiteral("workspace.conversation.sidebar.show");
    }
    return QStringLiteral("agents.open");
}

void WorkspaceConversationSidebarControl::activate() {
    // Hiding comes first, so an open column can be closed even when the conversation can no longer
    // be opened.
    if (presentation_.showsConversationSidebar()) {
        presentation_.setConversationSidebarVisible(false);
    } else if (conversation_.canOpenConversation()) {
        presentation_.setConversationSidebarVisible(true);
    } else if (onOpenAgents_) {
        onOpenAgents_();
    }
    // Qt has already flipped the check mark of a checkable button by the time it is clicked. When
    // the click opens the agents, the column stays hidden and no visibility change corrects the
    // mark, so it is set again here.
    refresh();
}

void WorkspaceConversationSidebarControl::refresh() {
    setChecked(presentation_.showsConversationSidebar());
    setEnabled(!presentation_.state().isPreviewMode());
    setToolTip(widgets::localized(helpKey().toStdString()));
    // Named by its title, what it does said by its own description: while it opens the agents
    // it does not repeat the words of the agents button beside it.
    setText(widgets::localized("workspace.conversation.sidebar.title"));
    setAccessibleName(text());
    // The description falls back to the tooltip, so the tooltip must be set before this.
    const QString key = helpKey();
    setAccessibleDescription(key == QStringLiteral("agents.open")
                                 ? widgets::localized("workspace.conversation.sidebar.setUpHelp")
                                 : toolTip());
}

}  // namespace mirel::conversation
