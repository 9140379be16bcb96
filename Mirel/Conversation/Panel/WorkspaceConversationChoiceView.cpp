/*
 * Builds a form from a list of choice requests and hands back one response per request when the
 * user submits. Each request becomes a text field, a picker or a set of check boxes, depending on
 * its options and its maximum count. The controls write into maps and sets keyed by request id,
 * and each accepted change ends in refresh(), which shows or hides the own-answer fields and
 * enables the submit button. response() reads the same state to check one request against its
 * bounds, and canSubmit() holds when all requests pass. Request ids therefore have to be distinct,
 * or two requests would share one answer.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationChoiceView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "Mirel/Conversation/Panel/WorkspaceConversationTextColor.h"
#include "Mirel/Support/UnicodeText.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::conversation {

namespace {

// Return or Enter on a card's focused button presses it, as Space does; the button is never a
// default, so the keys answer a card only with the focus on that very button.
class FocusedButtonReturn final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        // The Enter key of the number pad carries the keypad modifier, so that one is let through.
        // With Shift, Ctrl or another modifier the key is left to the button's normal handling.
        if (button == nullptr || key->modifiers() & ~Qt::KeypadModifier ||
            (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)) {
            return false;
        }
        // A held key repeats, and the repeats do not click, so holding Return presses the button
        // once.
        if (button->hasFocus() && button->isEnabled() && !key->isAutoRepeat()) {
            button->click();
        }
        // The key is consumed even when it did not click, so that a repeat does not travel on to a
        // parent widget and act there.
        return true;
    }
};

}  // namespace

void applyConversationButtonLook(QPushButton& button, bool prominent) {
    using widgets::Palette;
    // Both must be off: inside a dialog, push buttons are auto-default unless told otherwise, and
    // Return in another field could then press one.
    button.setDefault(false);
    button.setAutoDefault(false);
    if (button.findChild<FocusedButtonReturn*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        // The button is the filter's parent, so the two are destroyed together.
        button.installEventFilter(new FocusedButtonReturn(&button));
    }
    const QColor fill = prominent ? Palette::workspaceAccent() : Palette::control();
    const QColor text = prominent ? Palette::onWorkspaceAccent() : Palette::textPrimary();
    button.setCursor(Qt::PointingHandCursor);
    // Hover is the fill made lighter and pressed the fill made darker, while disabled uses the
    // plain control colour for prominent buttons too.
    button.setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                       "padding: 4px 12px; min-height: 18px; } "
                       "QPushButton:hover { background: %3; } "
                       "QPushButton:pressed { background: %4; } "
                       "QPushButton:disabled { background: %5; color: %6; }")
            .arg(fill.name(), text.name(), fill.lighter(115).name(), fill.darker(112).name(),
                 Palette::control().name(), Palette::textDisabled().name()));
}

namespace {
// The bound for an own answer, in whole characters as a reader sees them and not in bytes or
// UTF-16 units.
constexpr int kMaximumCustomCharacters = 4000;

// QString::size() would count an emoji or a letter with a combining accent as several, so the
// length is taken in grapheme clusters.
std::size_t customResponseLength(const QString& text) {
    return support::graphemeClusterCount(text.toStdString());
}

// `edited`, longer than is sent, made from `before` by one edit: the characters of `before` that
// the edit kept, with the start of what it put in between them that fits; and where the cursor
// goes, after what went in.
std::pair<QString, qsizetype> customResponseFitting(const QString& before, const QString& edited) {
    // The edit is found by comparing from both ends: from "abcd" to "abXYcd" the head is 2 and the
    // tail is 2, which leaves "XY" as what came in. Positions are UTF-16 units, as in QString.
    qsizetype head = 0;
    const qsizetype most = std::min(before.size(), edited.size());
    while (head < most && before[head] == edited[head]) {
        ++head;
    }
    qsizetype tail = 0;
    // The tail may use only what the head left over. From "aaa" to "aaaa" the head takes 3, so the
    // tail stays 0 and the same letters are not counted twice.
    while (tail < most - head &&
           before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail]) {
        ++tail;
    }
    // The edit starts and ends between whole characters.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, edited);
    // The comparison can stop inside a character, as two different emoji may share their first
    // UTF-16 unit. The head then moves back to the start of that character. toPreviousBoundary()
    // gives -1 when there is none, hence the 0.
    finder.setPosition(head);
    if (!finder.isAtBoundary()) {
        head = std::max<qsizetype>(0, finder.toPreviousBoundary());
    }
    // The end of the edit moves forward in the same way, which shortens the tail. It stays at or
    // after the head, so that the two kept parts do not overlap.
    finder.setPosition(edited.size() - tail);
    if (!finder.isAtBoundary()) {
        tail = edited.size() - std::max(head, finder.toNextBoundary());
    }
    const QString left = edited.left(head);
    const QString right = edited.right(tail);
    const std::size_t kept = customResponseLength(left + right);
    QString added;
    // With 3990 characters kept there is room for the first 10 of a paste. With no room left
    // nothing is added, and this check also keeps the unsigned subtraction below from wrapping.
    if (kept < static_cast<std::size_t>(kMaximumCustomCharacters)) {
        added = QString::fromStdString(
            agent::prefixCharacters(edited.mid(head, edited.size() - head - tail).toStdString(),
                                    static_cast<std::size_t>(kMaximumCustomCharacters) - kept));
    }
    // The kept count was taken with left and right touching. Two halves of a flag emoji count as
    // one there but as two once text stands between them, so the whole is measured again.
    QString fitted = left + added + right;
    if (customResponseLength(fitted) > static_cast<std::size_t>(kMaximumCustomCharacters)) {
        // Characters joined across the edit: keep the start, as is sent.
        fitted = QString::fromStdString(
            agent::prefixCharacters(fitted.toStdString(), kMaximumCustomCharacters));
    }
    // The cursor goes right after the accepted text, but not past the end if the text was
    // shortened once more.
    return {fitted, std::min(fitted.size(), head + added.size())};
}

}  // namespace

WorkspaceConversationChoiceView::WorkspaceConversationChoiceView(
    std::vector<agent::ConversationChoiceRequest> requests, bool canCancel,
    std::function<void()> onCancel,
    std::function<void(std::vector<agent::ConversationChoiceResponse>)> onSubmit, QWidget* parent)
    : QWidget(parent), requests_(std::move(requests)), onSubmit_(std::move(onSubmit)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(240);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    // One function per request whose own-answer field comes and goes with the selection. refresh()
    // runs them all.
    std::vector<std::function<void()>> refreshers;
    // Reads requests_, because the parameter was moved from in the initialiser list.
    for (const auto& request : requests_) {
        // Copied, as the handlers below outlive this loop and use the id as their key.
        const std::string id = request.id;
        auto* title = new QLabel(QString::fromStdString(request.title), body);
        title->setTextFormat(Qt::PlainText);
        title->setFont(widgets::Typography::font(12, QFont::DemiBold));
        bodyLayout->addWidget(title);
        auto* prompt = new QLabel(QString::fromStdString(request.prompt), body);
        prompt->setTextFormat(Qt::PlainText);
        prompt->setWordWrap(true);
        prompt->setFont(widgets::Typography::font(widgets::TextStyle::caption));
        setConversationTextColor(prompt, widgets::Palette::textSecondary());
        bodyLayout->addWidget(prompt);
        // The own answer and, under it, the sentence a cut paste brings: the field keeps only as
        // much as is sent, and says so.
        auto* answer = new QWidget(body);
        auto* answerLayout = new QVBoxLayout(answer);
        answerLayout->setContentsMargins(0, 0, 0, 0);
        answerLayout->setSpacing(4);
        auto* field = new QLineEdit(answer);
        answerLayout->addWidget(field);
        auto* note =
            new QLabel(widgets::localized("workspace.conversation.approval.response.cut",
                                          {{"count", QString::number(kMaximumCustomCharacters)}}),
                       answer);
        note->setObjectName(QStringLiteral("choiceResponseCut"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
        setConversationTextColor(note, widgets::Palette::textSecondary());
        note->hide();
        answerLayout->addWidget(note);
        customNotes_[id] = note;
        field->setPlaceholderText(widgets::localized("workspace.conversation.approval.response"));
        field->setEchoMode(request.isSensitive ? QLineEdit::Password : QLineEdit::Normal);
        // textEdited comes only from the user's typing and pasting. setCustomResponse() can
        // therefore call setText() on the field without being called again.
        connect(field, &QLineEdit::textEdited, this,
                [this, id](const QString& text) { setCustomResponse(id, text); });
        customFields_[id] = field;
        // With no options the field is the whole answer, so it stays visible and needs no
        // refresher.
        if (request.options.empty()) {
            bodyLayout->addWidget(answer);
            continue;
        }
        if (request.maximumSelectionCount == 1) {
            auto* picker = new QComboBox(body);
            // Entry 0 is the placeholder. It carries no data, and choosing it takes the answer
            // back.
            picker->addItem(widgets::localized("workspace.conversation.approval.choose"));
            for (const auto& option : request.options) {
                picker->addItem(QString::fromStdString(option.label),
                                QString::fromStdString(option.id));
            }
            if (request.allowsCustomResponse) {
                // The leading control character sets this entry apart from ordinary option ids. An
                // option with exactly this id would be taken for the own answer.
                picker->addItem(widgets::localized("workspace.conversation.approval.other"),
                                QStringLiteral("\x01custom"));
            }
            auto* description = new QLabel(body);
            description->setTextFormat(Qt::PlainText);
            description->setWordWrap(true);
            description->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
            setConversationTextColor(description, widgets::Palette::textSecondary());
            description->hide();
            connect(picker, qOverload<int>(&QComboBox::activated), this,
                    [this, id, picker, description](int index) {
                        const QString data = picker->itemData(index).toString();
                        // An entry with empty data counts as no choice, just like the placeholder.
                        if (index == 0 || data.isEmpty()) {
                            selectSingle(id, std::nullopt);
                        } else if (data == QStringLiteral("\x01custom")) {
                            selectSingle(id, Custom{});
                        } else {
                            selectSingle(id, data.toStdString());
                        }
                        const auto* req = this->request(id);
                        QString text;
                        // The placeholder shifts the entries by one, so entry 1 describes
                        // options[0]. The own-answer entry lies past the last option and gets no
                        // description.
                        if (req != nullptr && index >= 1 &&
                            index <= static_cast<int>(req->options.size())) {
                            text = QString::fromStdString(req->options[index - 1].description);
                        }
                        description->setText(text);
                        description->setVisible(!text.isEmpty());
                    });
            bodyLayout->addWidget(picker);
            bodyLayout->addWidget(description);
            bodyLayout->addWidget(answer);
            // The field shows only while the own answer is the chosen entry. When the request does
            // not allow one, that entry is absent and the field stays hidden.
            refreshers.push_back([this, id, answer] {
                const auto found = singleSelections_.find(id);
                answer->setVisible(found != singleSelections_.end() &&
                                   std::holds_alternative<Custom>(found->second));
            });
            continue;
        }
        for (const auto& option : request.options) {
            auto* box = new QCheckBox(QString::fromStdString(option.label), body);
            const std::string optionID = option.id;
            connect(box, &QCheckBox::clicked, this, [this, id, optionID, box](bool ticked) {
                // A refused tick is undone in the box, which has already changed by the time
                // clicked arrives. setChecked() does not emit clicked, so this does not come back
                // here.
                if (!setOptionTicked(id, optionID, ticked)) {
                    box->setChecked(false);
                }
            });
            bodyLayout->addWidget(box);
            if (!option.description.empty()) {
                auto* description = new QLabel(QString::fromStdString(option.description), body);
                description->setTextFormat(Qt::PlainText);
                description->setWordWrap(true);
                description->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
                setConversationTextColor(description, widgets::Palette::textSecondary());
                bodyLayout->addWidget(description);
            }
        }
        if (request.allowsCustomResponse) {
            auto* other =
                new QCheckBox(widgets::localized("workspace.conversation.approval.other"), body);
            connect(other, &QCheckBox::clicked, this, [this, id, other](bool ticked) {
                if (!setCustomTicked(id, ticked)) {
                    other->setChecked(false);
                }
            });
            bodyLayout->addWidget(other);
            bodyLayout->addWidget(answer);
            refreshers.push_back([this, id, answer] {
                answer->setVisible(customSelectionRequestIDs_.count(id) != 0);
            });
        } else {
            // Not in any layout here, so it is hidden explicitly; otherwise it would appear at the
            // top left of the body.
            answer->hide();
        }
    }
    bodyLayout->addStretch(1);
    // The scroll area takes ownership of the body, which was created without a parent.
    scroll->setWidget(body);
    layout->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    if (canCancel) {
        auto* cancel =
            new QPushButton(widgets::localized("workspace.conversation.approval.cancel"), this);
        applyConversationButtonLook(*cancel, false);
        connect(cancel, &QPushButton::clicked, this, [onCancel] {
            if (onCancel) {
                onCancel();
            }
        });
        buttons->addWidget(cancel);
    }
    buttons->addStretch(1);
    submit_ = new QPushButton(widgets::localized("workspace.conversation.approval.submit"), this);
    applyConversationButtonLook(*submit_, true);
    connect(submit_, &QPushButton::clicked, this, [this] {
        // Checked again at the press, so that onSubmit_ gets a complete set of responses whatever
        // state the button shows.
        if (canSubmit() && onSubmit_) {
            onSubmit_(resolvedResponses());
        }
    });
    buttons->addWidget(submit_);
    layout->addLayout(buttons);
    refreshControls_ = [refreshers] {
        for (const auto& refresher : refreshers) {
            refresher();
        }
    };
    // Brings the first state in line: own-answer fields hidden where nothing is chosen, and submit
    // enabled only if the requests already accept an empty answer.
    refresh();
}

// The pointer leads into requests_ and is null for an unknown id. If two requests had the same id,
// the first would be found.
const agent::ConversationChoiceRequest* WorkspaceConversationChoiceView::request(
    const std::string& id) const {
    for (const auto& candidate : requests_) {
        if (candidate.id == id) {
            return &candidate;
        }
    }
    return nullptr;
}

void WorkspaceConversationChoiceView::refresh() {
    if (refreshControls_) {
        refreshControls_();
    }
    if (submit_) {
        submit_->setEnabled(canSubmit());
    }
}

// No selection is stored as a missing entry, which response() reads as nothing chosen. Text typed
// as an own answer is kept, so it is there again when the user returns to that entry.
void WorkspaceConversationChoiceView::selectSingle(const std::string& requestID,
                                                   std::optional<SingleSelection> selection) {
    if (selection) {
        singleSelections_[requestID] = *selection;
    } else {
        singleSelections_.erase(requestID);
    }
    refresh();
}

bool WorkspaceConversationChoiceView::setOptionTicked(const std::string& requestID,
                                                      const std::string& optionID, bool ticked) {
    const auto* req = request(requestID);
    if (req == nullptr) {
        return false;
    }
    auto& set = multipleSelections_[requestID];
    if (ticked) {
        // The own answer takes up one place of the maximum. With a maximum of 2, one ticked option
        // and the own answer ticked, the count is 2 and another option is refused.
        const auto count = static_cast<std::int64_t>(set.size()) +
                           (customSelectionRequestIDs_.count(requestID) != 0 ? 1 : 0);
        if (count >= req->maximumSelectionCount) {
            return false;
        }
        set.insert(optionID);
    } else {
        // Unticking has no lower bound; response() checks the minimum, and submit stays disabled
        // until it is met.
        set.erase(optionID);
    }
    refresh();
    return true;
}

bool WorkspaceConversationChoiceView::setCustomTicked(const std::string& requestID, bool ticked) {
    const auto* req = request(requestID);
    if (req == nullptr) {
        return false;
    }
    if (ticked) {
        // Counts only the options, since the own answer is the one being added. With a maximum of
        // 2 and two options ticked it is refused.
        const auto count = static_cast<std::int64_t>(multipleSelections_[requestID].size());
        if (count >= req->maximumSelectionCount) {
            return false;
        }
        customSelectionRequestIDs_.insert(requestID);
    } else {
        customSelectionRequestIDs_.erase(requestID);
    }
    refresh();
    return true;
}

void WorkspaceConversationChoiceView::setCustomResponse(const std::string& requestID,
                                                        const QString& text) {
    const std::string utf8 = text.toStdString();
    // Cutting is detected by size: the prefix is shorter in bytes exactly when something had to
    // go.
    const bool cut = agent::prefixCharacters(utf8, kMaximumCustomCharacters).size() < utf8.size();
    // A longer text (a paste, or a key at the bound) stops at what is sent: what was there stays
    // and only as much of what came in as there is room for is kept; a sentence says so.
    const auto fitted = cut ? customResponseFitting(customResponses_[requestID], text)
                            : std::pair<QString, qsizetype>(text, -1);
    // Stored only after the fitting above, which needs the previous text to tell what the edit
    // brought in.
    customResponses_[requestID] = fitted.first;
    // The field is rewritten only when its text differs, because setText() moves the cursor to the
    // end and clears the undo history.
    if (auto* field = qobject_cast<QLineEdit*>(customFields_[requestID]);
        field != nullptr && field->text() != fitted.first) {
        field->setText(fitted.first);
        field->setCursorPosition(static_cast<int>(fitted.second));
    }
    if (QLabel* note = customNotes_[requestID]) {
        // The next edit that fits hides the sentence again.
        note->setVisible(cut);
    }
    refresh();
}

// Gives the answer to one request, or nothing while the number of chosen items lies outside its
// bounds. An own answer counts as one item.
std::optional<agent::ConversationChoiceResponse> WorkspaceConversationChoiceView::response(
    const agent::ConversationChoiceRequest& request) const {
    std::vector<std::string> identifiers;
    std::optional<std::string> own;
    const auto custom = [&]() -> std::optional<std::string> {
        const auto found = customResponses_.find(request.id);
        // An empty field is no answer, so choosing the own answer without typing anything adds
        // nothing to the count.
        if (found == customResponses_.end() || found->second.isEmpty()) {
            return std::nullopt;
        }
        return found->second.toStdString();
    };
    if (request.options.empty()) {
        own = custom();
    } else if (request.maximumSelectionCount == 1) {
        const auto found = singleSelections_.find(request.id);
        if (found != singleSelections_.end()) {
            if (const auto* option = std::get_if<std::string>(&found->second)) {
                identifiers.push_back(*option);
            } else {
                own = custom();
            }
        }
    } else {
        const auto found = multipleSelections_.find(request.id);
        // Goes through the request's options and not the ticked set, so the identifiers come in
        // the order the request lists them, whatever order they were ticked in.
        for (const auto& option : request.options) {
            if (found != multipleSelections_.end() && found->second.count(option.id) != 0) {
                identifiers.push_back(option.id);
            }
        }
        if (customSelectionRequestIDs_.count(request.id) != 0) {
            own = custom();
        }
    }
    const auto total = static_cast<std::int64_t>(identifiers.size()) + (own ? 1 : 0);
    // With a minimum of 2, one ticked option plus an own answer left empty makes 1 and gives
    // nothing. With a minimum of 0 an untouched request passes with an empty response.
    if (total < request.minimumSelectionCount || total > request.maximumSelectionCount) {
        return std::nullopt;
    }
    return agent::ConversationChoiceResponse{request.id, identifiers, own};
}

std::vector<agent::ConversationChoiceResponse> WorkspaceConversationChoiceView::resolvedResponses()
    const {
    std::vector<agent::ConversationChoiceResponse> responses;
    for (const auto& request : requests_) {
        // Unanswered requests are skipped, so the list can be shorter than requests_; the order
        // stays that of the requests.
        if (auto answered = response(request)) {
            responses.push_back(std::move(*answered));
        }
    }
    return responses;
}

// Each request adds at most one response, so equal sizes mean that all are answered. An empty list
// of requests can be submitted at once.
bool WorkspaceConversationChoiceView::canSubmit() const {
    return resolvedResponses().size() == requests_.size();
}

}  // namespace mirel::conversation
