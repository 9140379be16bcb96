/*
 * Builds one row of widgets once and then refills it each time a tool summary is set. Setting a
 * tool first compares the new summary with the stored one, then stores it, and updates the labels
 * and facts from the stored copy. The failure message and artifact views are remade only when one
 * of them changed. Expansion is applied last, because whether there is anything to disclose
 * depends on the stored summary. A click on the arrow goes through the same expansion step, so the
 * arrow and the details stay in agreement.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationToolCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include "Mirel/Conversation/Panel/WorkspaceConversationActivityView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationArtifactView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTextColor.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::conversation {

using ToolState = agent::ProjectConversationToolState;

namespace {

// Gives the catalogue key of a state's word. The switch has no default, so a compiler that warns
// about unhandled enumerators can point here when a state is added.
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
    // Reached only by a value outside the enumerators above, which then reads as running.
    return "workspace.conversation.tool.running";
}

}  // namespace

// An artifact list that is present but empty counts as no files, while a failure message counts as
// soon as it is set, whatever its text. The first expansion and the visibility of the arrow both
// rest on this answer.
bool WorkspaceConversationToolCard::hasDetails(const agent::ProjectConversationToolSummary& tool) {
    return tool.failureMessage.has_value() || (tool.artifacts && !tool.artifacts->empty());
}

// The widgets made here live as long as the card and are owned through their Qt parents. Texts and
// visibility come from the first `setTool`, which must run before the card has anything to show.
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
    // The arrow asks for the opposite of the stored flag, so a click also takes back an expansion
    // the card made by itself.
    connect(disclosure_, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded_); });
    orb_ = new WorkspaceConversationWorkingOrb(20, label);
    orb_->setFixedSize(16, 16);
    widgets::markAccessibleHidden(orb_);  // the card's name says the tool is running
    title_ = new QLabel(label);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(widgets::Typography::font(12));
    count_ = new QLabel(label);
    count_->setObjectName(QStringLiteral("toolCount"));
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
    setConversationTextColor(count_, widgets::Palette::textSecondary());
    status_ = new QLabel(label);
    status_->setTextFormat(Qt::PlainText);
    status_->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
    row->addWidget(disclosure_);
    row->addWidget(orb_);
    row->addWidget(title_);
    row->addWidget(count_);
    row->addWidget(status_);
    row->addStretch(1);
    layout->addWidget(label);
    details_ = new QWidget(this);
    detailsLayout_ = new QVBoxLayout(details_);
    // The indent of 20 is the arrow's width of 16 plus the row's spacing of 4, so the details
    // start where the item after the arrow does.
    detailsLayout_->setContentsMargins(20, 0, 0, 0);
    detailsLayout_->setSpacing(8);
    facts_ = new QLabel(details_);
    facts_->setObjectName(QStringLiteral("toolDetails"));
    facts_->setTextFormat(Qt::PlainText);
    facts_->setWordWrap(true);
    facts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    facts_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    setConversationTextColor(facts_, widgets::Palette::textSecondary());
    // The facts must be the first item of this layout: `rebuildDetails` keeps index 0 and removes
    // what follows.
    detailsLayout_->addWidget(facts_);
    layout->addWidget(details_);
}

void WorkspaceConversationToolCard::setTool(const agent::ProjectConversationToolSummary& tool,
                                            const QString& title, std::size_t count) {
    // These three comparisons need the previous summary, so they have to come before `tool_` is
    // overwritten.
    const bool first = !hasTool_;
    const bool stateChanged = hasTool_ && tool.state != tool_.state;
    // A change of state or duration alone leaves the existing message and artifact views in place,
    // along with whatever state they hold.
    const bool detailsChanged =
        first || tool.failureMessage != tool_.failureMessage || tool.artifacts != tool_.artifacts;
    tool_ = tool;
    hasTool_ = true;
    const bool running = tool.state == ToolState::running;
    const bool completed = tool.state == ToolState::completed;
    orb_->setVisible(running);
    const QString shownTitle = visibleTextControls(title);
    title_->setText(shownTitle);
    setConversationTextColor(
        title_, completed ? widgets::Palette::textSecondary() : widgets::Palette::textPrimary());
    // A count of 1 is hidden and its text cleared; a count of 3 shows the localized text with 3 in
    // it.
    count_->setVisible(count > 1);
    count_->setText(count > 1 ? widgets::localized("workspace.conversation.tool.count",
                                                   {{"count", QString::number(count)}})
                              : QString());
    // A completed tool shows no state word, yet the text is still set because the accessible name
    // below reads it from the label.
    status_->setVisible(!completed);
    status_->setText(widgets::localized(statusKey(tool.state)));
    setConversationTextColor(status_, tool.state == ToolState::failed
                                          ? widgets::Palette::destructive()
                                          : widgets::Palette::textTertiary());
    QString accessible = shownTitle;
    if (count > 1) {
        accessible += QStringLiteral(" ") + count_->text();
    }
    setAccessibleName(accessible + QStringLiteral(" ") + status_->text());
    // Runs on every call, since the name, section or duration may change without touching the
    // failure message or files.
    updateFacts();
    if (detailsChanged) {
        rebuildDetails();
    }
    // The first summary decides by its details alone. Later ones open the card only when the state
    // changes, so a failed card that the user closed stays closed when the same failed state is
    // set again. A change to completed without files leaves the flag as it was.
    if (first) {
        isExpanded_ = hasDetails(tool);
    } else if (stateChanged &&
               (tool.state == ToolState::failed || (tool.artifacts && !tool.artifacts->empty()))) {
        // A failure without a message sets the flag too, though nothing shows yet; a message that
        // arrives later then appears already open.
        isExpanded_ = true;
    }
    // Needed even when the flag is unchanged, because the new summary may have gained or lost the
    // details that make the arrow visible.
    setExpanded(isExpanded_);
}

void WorkspaceConversationToolCard::updateFacts() {
    // What ran, on what and for how long, as plain facts above the failure message and files.
    QStringList facts;
    if (!tool_.toolName.empty()) {
        QString name = QString::fromStdString(tool_.toolName);
        // The server's name goes before the tool's, as in "server · tool", for MCP tools only;
        // another kind shows the tool name alone.
        if (tool_.serverName && !tool_.serverName->empty() &&
            tool_.kind == agent::ProjectConversationToolKind::mcp) {
            name = QString::fromStdString(*tool_.serverName) + QStringLiteral(" · ") + name;
        }
        facts << widgets::localized("workspace.conversation.tool.detail.tool", {{"name", name}});
    }
    if (tool_.section && !tool_.section->empty()) {
        facts << widgets::localized("workspace.conversation.tool.detail.section",
                                    {{"section", QString::fromStdString(*tool_.section)}});
    }
    // A running tool, a missing duration and a negative one give no line. Otherwise 1540
    // milliseconds become 1.54 and show as 1.5, with the decimal mark of the default locale.
    if (tool_.durationMilliseconds && *tool_.durationMilliseconds >= 0 &&
        tool_.state != ToolState::running) {
        facts << widgets::localized(
            "workspace.conversation.tool.detail.duration",
            {{"seconds", QLocale().toString(
                             static_cast<double>(*tool_.durationMilliseconds) / 1000.0, 'f', 1)}});
    }
    facts_->setText(visibleTextControls(facts.join(QLatin1Char('\n'))));
    facts_->setVisible(!facts.isEmpty());
}

void WorkspaceConversationToolCard::rebuildDetails() {
    // The facts stay first; the failure message and the files after them are made anew.
    while (detailsLayout_->count() > 1) {
        // Removing an item shifts the later ones down, so index 1 is always the next to go.
        // `takeAt` only detaches the item, and a layout item does not own its widget, hence the
        // two deletes.
        QLayoutItem* item = detailsLayout_->takeAt(1);
        delete item->widget();
        delete item;
    }
    if (tool_.failureMessage) {
        auto* message = new QLabel(
            visibleTextControls(widgets::localizedSentence(*tool_.failureMessage)), details_);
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

// The wish is stored even when there is nothing to disclose. The details show only when both hold,
// so a card without details stays a plain label whatever the flag says.
void WorkspaceConversationToolCard::setExpanded(bool expanded) {
    isExpanded_ = expanded;
    // Only a failure message or files make a disclosure; the facts alone leave a plain label.
    const bool details = hasDetails(tool_);
    disclosure_->setVisible(details);
    disclosure_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    details_->setVisible(details && expanded);
}

}  // namespace mirel::conversation
