/*
 * Builds the card on which the user answers an agent's approval request. The static functions each
 * turn part of the request into display text, those returning an optional giving nullopt when the
 * kind or field has nothing to show, and the constructor adds a box or caption only for what comes
 * back. Text from the request is passed through helpers that make control characters visible
 * before it is put on the card. The card keeps no record of the answer: a button or the choice
 * view hands it to onResponse. After construction, only the queue counter and the enabled state
 * change, through the two setters.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationApprovalView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string_view>

#include "Mirel/Conversation/Panel/WorkspaceConversationChoiceView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationTextBox.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WidgetsAccessibility.h"

namespace mirel::conversation {

using ApprovalKind = agent::RuntimeApprovalKind;
using Decision = agent::RuntimeApprovalDecision;

namespace {

// Text of a command, or of a part of one, as the command box shows it: every character visible.
QString approvalVisibleCommand(const std::string& command) {
    // Passing "%1" as the count leaves a "%1" in each translated mark, because the length of a run
    // is not known here. The three marks are positional and all QString, so swapping two of them
    // would still compile and put the wrong wording on a run.
    return visibleCommandText(
        QString::fromStdString(command),
        widgets::localized("workspace.conversation.approval.command.emptyLines",
                           {{"count", QStringLiteral("%1")}}),
        widgets::localized("workspace.conversation.approval.command.blankLines",
                           {{"count", QStringLiteral("%1")}}),
        widgets::localized("workspace.conversation.approval.command.spaces",
                           {{"count", QStringLiteral("%1")}}));
}

// A part of a parsed action or of a proposed rule, shown as a command is (runs of empty lines and
// of spaces one mark each) and on one line: a line break in it is a token, so no part starts a
// line that reads as another action or rule. A part longer than `kLongestPart` characters (Codex's
// reading of a long command, which may be the whole of it) shows its start and how much more
// there is: the command box above shows every character once.
constexpr qsizetype kLongestPart = 1000;

// The cut comes first, the marks second and the "how much more" note last. So the limit counts
// characters of the original text, the shown part may grow past it once marks are in, and the note
// is not itself run through the marking.
QString approvalVisiblePart(const std::string& part) {
    QString text = QString::fromStdString(part);
    qsizetype more = 0;
    if (text.size() > kLongestPart) {
        // size() counts UTF-16 units, which are never fewer than the code points, so short text
        // skips this conversion. The real limit is in code points and a surrogate pair is never
        // split: 600 emoji have size 1200 but are shown whole, while 1200 plain letters show 1000
        // and give more = 200.
        const QList<uint> scalars = text.toUcs4();
        if (scalars.size() > kLongestPart) {
            more = scalars.size() - kLongestPart;
            text = QString::fromUcs4(reinterpret_cast<const char32_t*>(scalars.constData()),
                                     kLongestPart);
        }
    }
    // Line breaks are replaced only after the marking, which needs the real breaks to recognise
    // runs of empty lines. Replacing them earlier would leave one long line with no such runs to
    // mark.
    QString shown =
        approvalVisibleCommand(text.toStdString()).replace(u'\n', QStringLiteral("[U+000A]"));
    if (more > 0) {
        shown += widgets::localized("workspace.conversation.approval.command.partCut",
                                    {{"count", QString::number(more)}});
    }
    return shown;
}

// An absent part becomes an empty string, so callers can fill every placeholder without testing
// each field first.
QString approvalVisiblePart(const std::optional<std::string>& part) {
    return approvalVisiblePart(part.value_or(std::string()));
}

}  // namespace

QString WorkspaceConversationApprovalView::presentedToolAction(
    const agent::RuntimeApprovalPrompt& approval) {
    // Both the title and the summary of a tool request take their wording from here, so the two
    // name the same action. The text shown is looked up by key, and a request with no tool name
    // gets the unknown-action wording.
    if (!approval.toolName) {
        return widgets::localized("workspace.conversation.approval.mcp.unknownAction");
    }
    return widgets::localized(
        WorkspaceConversationToolPresentation::mirelToolKey(*approval.toolName));
}

QString WorkspaceConversationApprovalView::presentedTitle(
    const agent::RuntimeApprovalPrompt& approval) {
    switch (approval.kind) {
        case ApprovalKind::commandExecution:
            return widgets::localized("workspace.conversation.approval.command.title");
        case ApprovalKind::fileChange:
            return widgets::localized("workspace.conversation.approval.file.title");
        case ApprovalKind::mcpTool:
            return widgets::localized("workspace.conversation.approval.mcp.title",
                                      {{"action", presentedToolAction(approval)}});
        // The request's own title is used only when there is exactly one question. With none or
        // several, a single title could not speak for them all, so the general one is shown.
        case ApprovalKind::choice:
            if (approval.choiceRequests.size() == 1) {
                return QString::fromStdString(approval.title);
            }
            return widgets::localized("workspace.conversation.approval.input.title");
        case ApprovalKind::permissions:
            return widgets::localized("workspace.conversation.approval.permissions.title");
    }
    // Reached only by a kind that has no case above; a new kind needs its own case or its card has
    // an empty title.
    return {};
}

QString WorkspaceConversationApprovalView::presentedPermissionSummary(const QString& summary) {
    QStringList lines = summary.split('\n');
    // Each prefix ends with its space, so what remains is the bare path: "read: src/a" loses 6
    // characters and gives path "src/a". The prefixes are matched in their untranslated form and
    // must stay equal to what the summary is written with.
    const std::pair<QString, const char*> prefixes[] = {
        {QStringLiteral("read: "), "workspace.conversation.approval.permissions.read"},
        {QStringLiteral("write: "), "workspace.conversation.approval.permissions.write"},
        {QStringLiteral("deny: "), "workspace.conversation.approval.permissions.deny"},
    };
    for (QString& line : lines) {
        bool matched = false;
        for (const auto& [prefix, key] : prefixes) {
            if (line.startsWith(prefix)) {
                line = widgets::localized(key, {{"path", line.mid(prefix.size())}});
                matched = true;
                break;
            }
        }
        // The network switch must match the whole line, while a host line only has to start with
        // its prefix. A line that fits no form is kept as it came, so an unfamiliar permission is
        // still shown to the user rather than dropped.
        if (!matched && line == QStringLiteral("network: enabled")) {
            line = widgets::localized("workspace.conversation.approval.permissions.network");
        } else if (const QString host = QStringLiteral("network host: ");
                   !matched && line.startsWith(host)) {
            line = widgets::localized("workspace.conversation.approval.permissions.networkHost",
                                      {{"host", line.mid(host.size())}});
        }
    }
    return lines.join('\n');
}

std::optional<QString> WorkspaceConversationApprovalView::presentedSummary(
    const agent::RuntimeApprovalPrompt& approval) {
    // A tool request always gets this localized sentence, even when it carries a summary of its
    // own, which is then not shown.
    if (approval.kind == ApprovalKind::mcpTool) {
        return widgets::localized("workspace.conversation.approval.mcp.summary",
                                  {{"action", presentedToolAction(approval)}});
    }
    if (!approval.summary) {
        return std::nullopt;
    }
    return QString::fromStdString(*approval.summary);
}

std::optional<QString> WorkspaceConversationApprovalView::presentedSubject(
    const agent::RuntimeApprovalPrompt& approval) {
    // The subject is what the answer will apply to: the command, the changed files one per line,
    // or the permissions. Tool and choice requests have none, and their cards go straight from the
    // header to the summary and the answers.
    switch (approval.kind) {
        case ApprovalKind::commandExecution:
            if (approval.command) {
                return approvalVisibleCommand(*approval.command);
            }
            return std::nullopt;
        case ApprovalKind::fileChange: {
            if (approval.changedFiles.empty()) {
                return std::nullopt;
            }
            QStringList files;
            for (const std::string& file : approval.changedFiles) {
                files << QString::fromStdString(file);
            }
            return files.join('\n');
        }
        case ApprovalKind::permissions:
            if (approval.requestedPermissions) {
                return presentedPermissionSummary(
                    QString::fromStdString(*approval.requestedPermissions));
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::optional<QString> WorkspaceConversationApprovalView::presentedCommandSize(
    const agent::RuntimeApprovalPrompt& approval) {
    if (approval.kind != ApprovalKind::commandExecution || !approval.command) {
        return std::nullopt;
    }
    // Counts come from the raw command, not from its marked form, so marks never inflate them.
    // Lines are line breaks plus one: "a\nb" is 2 lines and 3 characters, a trailing break counts
    // one more line, and an empty command is 1 line and 0 characters. Characters are code points,
    // so an emoji outside the basic plane counts once.
    const QString command = QString::fromStdString(*approval.command);
    const auto lines = command.count(u'\n') + 1;
    const auto characters = command.toUcs4().size();
    return widgets::localized(
        "workspace.conversation.approval.command.size",
        {{"lines", QString::number(lines)}, {"characters", QString::number(characters)}});
}

std::optional<QString> WorkspaceConversationApprovalView::presentedGrants(
    const agent::RuntimeApprovalPrompt& approval) {
    // The same field is the subject of a permissions request but an addition to a command, so the
    // kind check keeps a permissions card from listing it twice. Callers also use the result as a
    // test for whether the command asks for extra permissions.
    if (approval.kind != ApprovalKind::commandExecution || !approval.requestedPermissions) {
        return std::nullopt;
    }
    return presentedPermissionSummary(QString::fromStdString(*approval.requestedPermissions));
}

std::optional<QString> WorkspaceConversationApprovalView::presentedCommandActions(
    const agent::RuntimeApprovalPrompt& approval) {
    if (approval.kind != ApprovalKind::commandExecution || approval.commandActions.empty()) {
        return std::nullopt;
    }
    QStringList lines;
    for (const agent::RuntimeCommandAction& action : approval.commandActions) {
        // A type not named below keeps this key, so an unfamiliar action still gets a line. For
        // the known types, the wording depends on which fields are present: a search with a path
        // but no query takes searchIn, with both searchForIn, with neither search.
        const char* key = "workspace.conversation.approval.command.action.unknown";
        if (action.type == "read") {
            key = "workspace.conversation.approval.command.action.read";
        } else if (action.type == "listFiles") {
            key = action.path ? "workspace.conversation.approval.command.action.listFilesIn"
                              : "workspace.conversation.approval.command.action.listFiles";
        } else if (action.type == "search") {
            key = action.query
                      ? (action.path ? "workspace.conversation.approval.command.action.searchForIn"
                                     : "workspace.conversation.approval.command.action.searchFor")
                      : (action.path ? "workspace.conversation.approval.command.action.searchIn"
                                     : "workspace.conversation.approval.command.action.search");
        }
        // All four values are handed over whichever key was chosen, so a translation may use any
        // of them. Each goes through the one-line form, which keeps one action to one line of the
        // joined text.
        lines << widgets::localized(key, {{"name", approvalVisiblePart(action.name)},
                                          {"path", approvalVisiblePart(action.path)},
                                          {"query", approvalVisiblePart(action.query)},
                                          {"command", approvalVisiblePart(action.command)}});
    }
    return lines.join('\n');
}

std::optional<QString> WorkspaceConversationApprovalView::presentedProposedRules(
    const agent::RuntimeApprovalPrompt& approval) {
    if (approval.kind != ApprovalKind::commandExecution || approval.proposedRules.empty()) {
        return std::nullopt;
    }
    const std::pair<std::string_view, const char*> prefixes[] = {
        {"commands starting: ", "workspace.conversation.approval.command.rule.prefix"},
        {"network allow: ", "workspace.conversation.approval.command.rule.networkAllow"},
        {"network deny: ", "workspace.conversation.approval.command.rule.networkDeny"},
    };
    QStringList lines;
    for (const std::string& rule : approval.proposedRules) {
        // The whole rule is the fallback line, kept when no prefix fits, so a rule of an
        // unfamiliar form is still shown.
        QString line = approvalVisiblePart(rule);
        for (const auto& [prefix, key] : prefixes) {
            // The prefix is tested on the raw rule, before any marks could alter it, and the rest
            // is then marked and cut on its own. For "commands starting: git push" 19 characters
            // go and "git push" fills the text. It is passed under both names because the prefix
            // rule speaks of words and the network rules of a host.
            if (std::string_view(rule).starts_with(prefix)) {
                const std::string rest = rule.substr(prefix.size());
                line = widgets::localized(key, {{"words", approvalVisiblePart(rest)},
                                                {"host", approvalVisiblePart(rest)}});
                break;
            }
        }
        lines << line;
    }
    return lines.join('\n');
}

std::optional<QString> WorkspaceConversationApprovalView::presentedFolder(
    const agent::RuntimeApprovalPrompt& approval) {
    if (approval.kind != ApprovalKind::commandExecution || !approval.workingDirectory) {
        return std::nullopt;
    }
    return widgets::localized("workspace.conversation.approval.command.folder",
                              {{"path", QString::fromStdString(*approval.workingDirectory)}});
}

QString WorkspaceConversationApprovalView::presentedAccessibleDescription(
    const agent::RuntimeApprovalPrompt& approval) {
    // Holds the context around the command but not the command itself. The size line is made of a
    // translation and two numbers, so it needs no marking, unlike the folder and the summary,
    // which carry text from the request.
    QStringList parts;
    if (const auto size = presentedCommandSize(approval)) {
        parts << *size;
    }
    if (const auto folder = presentedFolder(approval)) {
        parts << visibleTextControls(*folder);
    }
    if (const auto summary = presentedSummary(approval)) {
        parts << visibleTextControls(*summary);
    }
    return parts.join('\n');
}

WorkspaceConversationApprovalView::WorkspaceConversationApprovalView(
    agent::RuntimeApprovalPrompt approval, int queueCount, bool responseIsPending,
    std::function<void(const agent::RuntimeApprovalResponse&)> onResponse, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::fromStdString(approval.id));
    // Texts of the card and of its choice view read in the panel's primary text colour.
    QPalette cardPalette = palette();
    cardPalette.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
    cardPalette.setColor(QPalette::Text, widgets::Palette::textPrimary());
    setPalette(cardPalette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setTextFormat(Qt::PlainText);
    icon->setPixmap(
        widgets::Icons::icon("hand.raised.fill", widgets::Palette::warning()).pixmap(14, 14));
    header->addWidget(icon);
    // What the agent asks to run must read as it will run: reordering controls are shown.
    auto* title = new QLabel(this);
    widgets::markAccessibleHeading(title);  // the card's title, before its text
    // Without this a QLabel guesses the format and would render markup found in the request's text
    // instead of showing it. The other labels of the card set it for the same reason.
    title->setTextFormat(Qt::PlainText);
    title->setText(visibleTextControls(presentedTitle(approval)));
    title->setObjectName(QStringLiteral("approvalTitle"));
    title->setWordWrap(true);
    title->setFont(widgets::Typography::font(13, QFont::DemiBold));
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
    title->setPalette(titlePalette);
    header->addWidget(title, 1);
    counter_ = new QLabel(this);
    counter_->setTextFormat(Qt::PlainText);
    counter_->setObjectName(QStringLiteral("approvalQueue"));
    counter_->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    QPalette counterPalette = counter_->palette();
    counterPalette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    counter_->setPalette(counterPalette);
    header->addWidget(counter_);
    // Must come after counter_ is created, since the setter writes straight to it.
    setQueueCount(queueCount);
    layout->addLayout(header);
    // What will happen, whole and as it will run (monospaced for a command or paths), scrolling
    // when long; the reason the agent gave comes under it and never stands in for it.
    const auto caption = [this](const QString& text, const char* name) {
        auto* label = new QLabel(visibleTextControls(text), this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QString::fromLatin1(name));
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setFont(widgets::Typography::font(widgets::TextStyle::caption));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
        label->setPalette(palette);
        return label;
    };
    // A read-only box the keyboard reaches (Tab in, arrows and Page keys scroll it, Tab on), as
    // tall as its text up to eight lines; longer text scrolls inside. A command's box ends with a
    // mark, so what comes after a long filler is seen to be its last part. Assistive technologies
    // read the text from the box itself.
    const auto textBox = [this](const QString& text, bool monospaced, const QString& name,
                                const char* objectName, std::optional<QString> endMark) {
        QFont mark = widgets::Typography::font(widgets::TextStyle::caption);
        mark.setItalic(true);
        auto* box = new WorkspaceConversationTextBox(
            text,
            monospaced ? widgets::Typography::monospaced(widgets::TextStyle::caption)
                       : widgets::Typography::font(widgets::TextStyle::caption),
            std::move(endMark), mark, this);
        box->setObjectName(QString::fromLatin1(objectName));
        box->setAccessibleName(name);
        QPalette boxPalette = box->palette();
        boxPalette.setColor(QPalette::Base, widgets::Palette::control());
        boxPalette.setColor(QPalette::Text, widgets::Palette::textPrimary());
        boxPalette.setColor(QPalette::PlaceholderText, widgets::Palette::textSecondary());
        box->setPalette(boxPalette);
        return box;
    };
    // An existing but empty command still counts as a subject and gets its box. The captions and
    // boxes down to the library note are built only inside this branch.
    if (const auto subject = presentedSubject(approval)) {
        // A command arrives already marked by presentedSubject and is passed on as it is, while
        // file lists and permissions are marked here. Only the command's box gets an end mark, and
        // only permissions are set in the proportional font.
        const bool command = approval.kind == ApprovalKind::commandExecution;
        layout->addWidget(textBox(
            command ? *subject : visibleTextControls(*subject),
            approval.kind != ApprovalKind::permissions,
            widgets::localized(command
                                   ? "workspace.conversation.approval.command.label"
                                   : (approval.kind == ApprovalKind::fileChange
                                          ? "workspace.conversation.approval.file.label"
                                          : "workspace.conversation.approval.permissions.label")),
            "approvalSubject",
            command
                ? std::optional(widgets::localized("workspace.conversation.approval.command.end"))
                : std::nullopt));
        if (const auto size = presentedCommandSize(approval)) {
            layout->addWidget(caption(*size, "approvalCommandSize"));
        }
        if (const auto folder = presentedFolder(approval)) {
            layout->addWidget(caption(*folder, "approvalFolder"));
        }
        // What the command runs with beyond its sandbox, listed as a permission request's is.
        if (const auto grants = presentedGrants(approval)) {
            const QString name =
                widgets::localized("workspace.conversation.approval.command.grants");
            layout->addWidget(caption(name, "approvalGrantsTitle"));
            layout->addWidget(
                textBox(visibleTextControls(*grants), false, name, "approvalGrants", std::nullopt));
        }
        // What Codex read the command to do, under the command that alone says what runs.
        if (const auto actions = presentedCommandActions(approval)) {
            const QString name =
                widgets::localized("workspace.conversation.approval.command.actions");
            layout->addWidget(caption(name, "approvalActionsTitle"));
            // The actions, like the rules below, were marked part by part when their lines were
            // built. The grants above were not, which is why only they pass through
            // visibleTextControls here.
            layout->addWidget(textBox(*actions, true, name, "approvalActions", std::nullopt));
        }
        // The lasting rules Codex proposes, which no answer here chooses, and the card says so.
        if (const auto rules = presentedProposedRules(approval)) {
            const QString name =
                widgets::localized("workspace.conversation.approval.command.rules");
            layout->addWidget(caption(name, "approvalRulesTitle"));
            layout->addWidget(textBox(*rules, false, name, "approvalRules", std::nullopt));
        }
        if (approval.kind == ApprovalKind::permissions || presentedGrants(approval)) {
            layout->addWidget(caption(
                widgets::localized("workspace.conversation.approval.permissions.libraryNote"),
                "approvalLibraryNote"));
        }
    }
    setAccessibleName(presentedTitle(approval));
    setAccessibleDescription(presentedAccessibleDescription(approval));
    if (const auto summary = presentedSummary(approval)) {
        auto* text = new QLabel(visibleTextControls(*summary), this);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("approvalSummary"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(widgets::Typography::font(widgets::TextStyle::caption));
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
        text->setPalette(palette);
        layout->addWidget(text);
    }
    // A reference to the constructor's parameter, so it and the lambdas that capture by reference
    // are good only while the constructor runs. Handlers that outlive it copy onResponse and the
    // decision instead.
    const auto& decisions = approval.availableDecisions;
    const auto offers = [&](Decision d) {
        return std::find(decisions.begin(), decisions.end(), d) != decisions.end();
    };
    // The presence of questions decides this, not the kind: the choice view then takes the place
    // of the whole button row. Of the available decisions only cancel still matters, as a flag for
    // the view; the answers go out through the same onResponse.
    if (!approval.choiceRequests.empty()) {
        layout->addWidget(new WorkspaceConversationChoiceView(
            approval.choiceRequests, offers(Decision::cancel),
            [onResponse] { onResponse({Decision::cancel}); },
            [onResponse](std::vector<agent::ConversationChoiceResponse> responses) {
                onResponse({std::move(responses)});
            },
            this));
    } else {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        const auto addButton = [&](Decision decision, const char* key, bool prominent) {
            auto* button = new QPushButton(widgets::localized(key), this);
            button->setObjectName(QString::fromLatin1(key));
            // Never a default button (the look sees to it): Return or Space answers the card
            // only with the focus on this very button, never from elsewhere in the window.
            applyConversationButtonLook(*button, prominent);
            // The captures are copies because addButton's arguments are gone by the time of a
            // click. onResponse must hold a function, as calling an empty std::function throws.
            // The click does not disable the card; that is left to setResponseIsPending.
            connect(button, &QPushButton::clicked, this,
                    [onResponse, decision] { onResponse({decision}); });
            row->addWidget(button);
        };
        // Only offered decisions get a button. The stretch keeps cancel and decline at the left,
        // away from the accepting buttons at the right, and accept, added last, is the one
        // prominent button.
        if (offers(Decision::cancel)) {
            addButton(Decision::cancel, "workspace.conversation.approval.cancel", false);
        }
        if (offers(Decision::decline)) {
            // Turning down permissions grants nothing and the turn goes on; the button says so.
            addButton(Decision::decline,
                      approval.kind == ApprovalKind::permissions
                          ? "workspace.conversation.approval.permissions.decline"
                          : "workspace.conversation.approval.decline",
                      false);
        }
        row->addStretch(1);
        if (offers(Decision::acceptForSession)) {
            addButton(Decision::acceptForSession, "workspace.conversation.approval.session", false);
        }
        // The narrower wording is also used when a command merely proposes lasting rules: with no
        // extra permissions but one proposed rule the button reads acceptOnce, so accepting is not
        // taken for agreeing to the rule.
        if (offers(Decision::accept)) {
            // A permission is granted for this turn only, the permissions a command runs with for
            // that one run, and the button says so.
            addButton(Decision::accept,
                      approval.kind == ApprovalKind::permissions
                          ? "workspace.conversation.approval.permissions.accept"
                          : (presentedGrants(approval) || presentedProposedRules(approval)
                                 ? "workspace.conversation.approval.command.acceptOnce"
                                 : "workspace.conversation.approval.accept"),
                      true);
        }
        layout->addLayout(row);
    }
    setResponseIsPending(responseIsPending);
}

void WorkspaceConversationApprovalView::setQueueCount(int queueCount) {
    counter_->setText(QStringLiteral("1 / %1").arg(queueCount));
    // With one request or none the counter is hidden, as "1 / 1" would tell nothing; three waiting
    // requests show "1 / 3".
    counter_->setVisible(queueCount >= 2);
}

void WorkspaceConversationApprovalView::setResponseIsPending(bool responseIsPending) {
    // Qt passes the disabled state on to child widgets, so while a response is pending neither the
    // buttons nor the choice view can send a second answer. Passing false makes the card usable
    // again.
    setEnabled(!responseIsPending);
}

void WorkspaceConversationApprovalView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset is half the 0.5 pen width, because a stroke is centred on its path. In a card 100
    // wide the path runs from 0.25 to 99.75 and the stroke from 0 to 100, so the straight edges
    // are not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 12, 12);
    QColor fill = widgets::Palette::warning();
    fill.setAlphaF(0.09);
    painter.fillPath(shape, fill);
    QColor stroke = widgets::Palette::warning();
    stroke.setAlphaF(0.35);
    painter.setPen(QPen(stroke, 0.5));
    painter.drawPath(shape);
}

}  // namespace mirel::conversation
