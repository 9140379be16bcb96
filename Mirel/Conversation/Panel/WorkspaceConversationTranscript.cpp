#include "Mirel/Conversation/Panel/WorkspaceConversationTranscript.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "Mirel/Conversation/Panel/WorkspaceConversationActivityView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationDisplayText.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationEmptyState.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationMarkdownView.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolCard.h"
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"
#include "Mirel/Widgets/Icons.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/ScrollBarLook.h"
#include "Mirel/Widgets/Typography.h"
#include "Mirel/Widgets/WorkspaceInspectorIconButton.h"

namespace mirel::conversation {

namespace {

constexpr int kNearBottom = 52;

// A line of the application's own: centred, quiet, in the user's language when it is known.
QWidget* noticeLine(const ProjectConversationMessage& message, QWidget* parent) {
    auto* line = new QLabel(parent);
    line->setWordWrap(true);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignHCenter);
    line->setFont(widgets::Typography::font(widgets::TextStyle::caption));
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
    line->setPalette(palette);
    if (message.id.starts_with(kFreshThreadNoticeIDPrefix)) {
        widgets::Localization::shared().track(line, [line] {
            line->setText(widgets::localized("workspace.conversation.notice.freshThread"));
        });
    } else if (message.id.starts_with(kTurnNoteNoticeIDPrefix)) {
        const std::string text = message.text;
        widgets::Localization::shared().track(
            line, [line, text] { line->setText(widgets::localizedSentence(text)); });
    } else {
        line->setText(QString::fromStdString(message.text));
    }
    return line;
}

// A quiet line under an assistant answer, in the status line's style.
QLabel* answerNote(const char* key, const QString& objectName, QWidget* parent) {
    auto* note = new QLabel(parent);
    widgets::Localization::shared().track(note,
                                          [note, key] { note->setText(widgets::localized(key)); });
    note->setObjectName(objectName);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(widgets::Typography::font(widgets::TextStyle::caption2));
    QPalette palette = note->palette();
    palette.setColor(QPalette::WindowText, widgets::Palette::textTertiary());
    note->setPalette(palette);
    return note;
}

// The bubble of a user message: its text verbatim and one line per attachment.
QWidget* userBubble(const ProjectConversationMessage& message, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addSpacing(56);
    rowLayout->addStretch(1);
    auto* bubble = new QWidget(row);
    bubble->setObjectName(QStringLiteral("userBubble"));
    const QColor control = widgets::Palette::control();
    bubble->setStyleSheet(QStringLiteral("#userBubble { background: rgba(%1,%2,%3,199); "
                                         "border: 0.5px solid rgba(255,255,255,17); "
                                         "border-radius: 8px; } "
                                         "#userBubble:hover { background: rgba(%1,%2,%3,245); "
                                         "border-color: rgba(255,255,255,28); }")
                              .arg(control.red())
                              .arg(control.green())
                              .arg(control.blue()));
    auto* layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(11, 8, 11, 8);
    layout->setSpacing(8);
    if (!message.text.empty()) {
        auto* text = new QLabel(visibleTextControls(QString::fromStdString(message.text)), bubble);
        text->setWordWrap(true);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setFont(widgets::Typography::conversationMessage());
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, widgets::Palette::textPrimary());
        text->setPalette(palette);
        layout->addWidget(text);
    }
    for (const auto& attachment : message.attachments) {
        auto* line = new QWidget(bubble);
        auto* lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(0, 0, 0, 0);
        lineLayout->setSpacing(4);
        auto* icon = new QLabel(line);
        icon->setTextFormat(Qt::PlainText);
        icon->setPixmap(
            widgets::Icons::icon(
                attachment.kind == ProjectConversationAttachmentKind::video ? "film" : "photo",
                widgets::Palette::textSecondary())
                .pixmap(12, 12));
        auto* name = new QLabel(line);
        name->setTextFormat(Qt::PlainText);
        name->setFont(widgets::Typography::font(widgets::TextStyle::caption));
        name->setText(name->fontMetrics().elidedText(
            visibleTextControls(QString::fromStdString(attachment.displayName)), Qt::ElideMiddle,
            200));
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, widgets::Palette::textSecondary());
        name->setPalette(palette);
        lineLayout->addWidget(icon);
        lineLayout->addWidget(name);
        lineLayout->addStretch(1);
        layout->addWidget(line);
    }
    rowLayout->addWidget(bubble);
    return row;
}

}  // namespace

std::vector<WorkspaceConversationTranscript::Entry> WorkspaceConversationTranscript::entries(
    const WorkspaceConversationModel& model) {
    constexpr std::uint64_t kUnsaved = std::numeric_limits<std::uint64_t>::max();
    const auto& snapshot = model.snapshot();
    std::vector<Entry> all;
    all.reserve(snapshot.messages.size() + snapshot.tools.size() + 1);
    for (const auto& message : snapshot.messages) {
        all.push_back({"message-" + message.id, message.createdAt, message, message.sequence});
    }
    if (const auto& pending = model.pendingUserMessage()) {
        const bool stored =
            std::any_of(snapshot.messages.begin(), snapshot.messages.end(),
                        [&](const auto& m) { return m.requestID == pending->requestID; });
        if (!stored) {
            all.push_back({"message-" + pending->id, pending->createdAt, *pending, kUnsaved});
        }
    }
    std::vector<agent::ProjectConversationToolSummary> tools = snapshot.tools;
    if (const auto& latest = model.latestTool()) {
        const auto found = std::find_if(tools.begin(), tools.end(),
                                        [&](const auto& t) { return t.id == latest->id; });
        if (found != tools.end()) {
            const auto sequence = found->sequence;
            *found = *latest;
            found->sequence = sequence;
        } else {
            tools.push_back(*latest);
            tools.back().sequence = kUnsaved;
        }
    }
    for (const auto& tool : tools) {
        all.push_back({"tool-" + tool.id, tool.startedAt,
                       ToolEntry{"tool-" + tool.id, tool.startedAt, tool}, tool.sequence});
    }
    // A turn before the last that failed or lost its connection keeps its outcome in view.
    const auto& turns = snapshot.turns;
    for (std::size_t index = 0; index + 1 < turns.size(); ++index) {
        const auto& turn = turns[index];
        if (turn.state == ProjectConversationTurnState::failed ||
            turn.state == ProjectConversationTurnState::disconnected) {
            all.push_back(
                {"turn-outcome-" + turn.id, turn.completedAt.value_or(turn.startedAt),
                 TurnOutcomeEntry{turn.state, turn.failure ? std::optional(turn.failure->message)
                                                           : std::nullopt},
                 std::nullopt});
        }
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Entry& l, const Entry& r) { return l.date < r.date; });
    // Stored times have whole seconds, so one fast turn often shares one. Within a second, a
    // turn's outcome ends it; the rest keep the order they were stored in when every record
    // carries its position. Records stored before positions were kept fall back to: messages
    // first in stored order, then tool uses by identifier.
    for (auto first = all.begin(); first != all.end();) {
        const auto last =
            std::find_if(first, all.end(), [&](const Entry& e) { return e.date != first->date; });
        const auto outcomes = std::stable_partition(first, last, [](const Entry& e) {
            return !std::holds_alternative<TurnOutcomeEntry>(e.content);
        });
        const bool positioned =
            std::all_of(first, outcomes, [](const Entry& e) { return e.sequence.has_value(); });
        if (positioned) {
            std::stable_sort(first, outcomes, [](const Entry& l, const Entry& r) {
                return *l.sequence < *r.sequence;
            });
        } else {
            std::stable_sort(first, outcomes, [](const Entry& l, const Entry& r) {
                const bool lMessage = std::holds_alternative<ProjectConversationMessage>(l.content);
                const bool rMessage = std::holds_alternative<ProjectConversationMessage>(r.content);
                if (lMessage != rMessage) {
                    return lMessage;
                }
                return !lMessage && l.id < r.id;
            });
        }
        std::stable_sort(outcomes, last,
                         [](const Entry& l, const Entry& r) { return l.id < r.id; });
        first = last;
    }
    std::vector<Entry> merged;
    merged.reserve(all.size());
    for (auto& entry : all) {
        auto* tool = std::get_if<ToolEntry>(&entry.content);
        if (tool != nullptr && !merged.empty()) {
            if (auto* previous = std::get_if<ToolEntry>(&merged.back().content)) {
                if (WorkspaceConversationToolPresentation::canMergeAdjacent(previous->tool,
                                                                            tool->tool)) {
                    previous->tool = tool->tool;
                    previous->count += 1;
                    continue;
                }
            }
        }
        merged.push_back(std::move(entry));
    }
    return merged;
}

std::optional<std::string> WorkspaceConversationTranscript::messageID(
    const WorkspaceConversationModel& model, const std::string& turnID) {
    std::vector<std::string> turns{turnID};
    for (const auto& turn : model.snapshot().turns) {
        if (turn.id == turnID || turn.runtimeTurnID == turnID) {
            turns.push_back(turn.id);
            if (turn.runtimeTurnID) {
                turns.push_back(*turn.runtimeTurnID);
            }
            break;
        }
    }
    const auto& messages = model.snapshot().messages;
    for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
        if (message->turnID &&
            std::find(turns.begin(), turns.end(), *message->turnID) != turns.end()) {
            return message->id;
        }
    }
    return std::nullopt;
}

WorkspaceConversationTranscript::WorkspaceConversationTranscript(WorkspaceConversationModel& model,
                                                                 QWidget* parent)
    : QScrollArea(parent), model_(model) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    widgets::applyScrollBarLook(*this, widgets::Appearance::dark);
    // The content paints the panel's colour itself: an opaque widget scrolls by shifting its
    // drawn pixels, so following the output repaints only the newly exposed strip. Its drawing
    // is anchored at the top, so growing at the bottom repaints only what was added.
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("transcriptContent"));
    content_->setAutoFillBackground(true);
    content_->setAttribute(Qt::WA_StaticContents);
    QPalette contentPalette = content_->palette();
    contentPalette.setColor(QPalette::Window, widgets::Palette::panel());
    content_->setPalette(contentPalette);
    layout_ = new QVBoxLayout(content_);
    layout_->setContentsMargins(16, 16, 16, 16);
    layout_->setSpacing(16);
    emptyState_ = new WorkspaceConversationEmptyState(
        [this](const QString& prompt) { model_.submitSuggestion(prompt); }, content_);
    // The rows sit in a container of their own: the streaming text and the activity line below
    // it change size without laying the rows out again.
    rowsContainer_ = new QWidget(content_);
    rowsLayout_ = new QVBoxLayout(rowsContainer_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(16);
    live_ = new WorkspaceConversationMarkdownView(false, content_);
    live_->setObjectName(QStringLiteral("live-assistant"));
    // The streamed answer grows at its bottom: a taller one repaints only what was added.
    live_->setAttribute(Qt::WA_StaticContents);
    live_->viewport()->setAttribute(Qt::WA_StaticContents);
    activity_ = new WorkspaceConversationActivityView(content_);
    layout_->addWidget(emptyState_, 1);
    layout_->addWidget(rowsContainer_);
    layout_->addWidget(live_);
    layout_->addWidget(activity_);
    layout_->addStretch(0);
    setWidget(content_);
    viewport()->setAutoFillBackground(false);
    // The rule reaches the rows only: a style sheet background on the content itself would
    // turn its background filling off, and a widget that is not opaque repaints all it shows
    // when scrolled instead of shifting its pixels.
    content_->setStyleSheet(QStringLiteral("#transcriptContent * { background: transparent; }"));

    jump_ = new widgets::WorkspaceInspectorIconButton(28, this);
    jump_->setObjectName(QStringLiteral("jumpToLatest"));
    jump_->setFixedSize(28, 28);
    jump_->setIcon(widgets::Icons::icon("arrow.down", widgets::Palette::textPrimary()));
    jump_->hide();
    connect(jump_, &QAbstractButton::clicked, this, &WorkspaceConversationTranscript::jumpToLatest);
    widgets::Localization::shared().track(this, [this] {
        jump_->setToolTip(widgets::localized("workspace.conversation.jumpToLatest"));
        jump_->setAccessibleName(jump_->toolTip());
    });

    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (programmaticScroll_) {
            return;
        }
        if (value == 0 && order_.size() >= shownRowLimit_) {
            const int before = verticalScrollBar()->maximum();
            shownRowLimit_ += kRowPage;
            // Built at once: the scroll position below keeps the rows shown where they were.
            rebuild(false);
            content_->adjustSize();
            programmaticScroll_ = true;
            verticalScrollBar()->setValue(verticalScrollBar()->maximum() - before);
            programmaticScroll_ = false;
        }
        followsOutput_ = isNearBottom();
        if (followsOutput_) {
            hasUnseenOutput_ = false;
            jump_->hide();
        }
    });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (followsOutput_) {
            scrollToBottom();
        }
    });
    connect(&model_, &WorkspaceConversationModel::snapshotChanged, this,
            [this] { ++snapshotGeneration_; });
    connect(&model_, &WorkspaceConversationModel::changed, this, [this] { rebuild(); });
    connect(&model_, &WorkspaceConversationModel::liveAssistantTextChanged, this,
            &WorkspaceConversationTranscript::liveTextChanged);
    rebuild();
}

bool WorkspaceConversationTranscript::showsEmptyState() const {
    return model_.snapshot().messages.empty() && !model_.pendingUserMessage() &&
           model_.liveAssistantText().isEmpty() && !model_.latestTool() &&
           !model_.conversationActivity();
}

QWidget* WorkspaceConversationTranscript::makeRow(const Entry& entry) {
    if (const auto* message = std::get_if<ProjectConversationMessage>(&entry.content)) {
        QWidget* row = nullptr;
        if (message->role == ProjectConversationMessageRole::user) {
            row = userBubble(*message, rowsContainer_);
        } else if (message->role == ProjectConversationMessageRole::notice) {
            row = noticeLine(*message, rowsContainer_);
        } else {
            auto* view = new WorkspaceConversationMarkdownView(true, rowsContainer_);
            const bool cut = isCutAnswer(message->text);
            const QString text = QString::fromStdString(message->text);
            view->setSource(cut ? closedCutAnswer(text) : text);
            row = view;
            if (cut || message->unfinished) {
                // Notes under the answer: kept only up to the longest stored length, and the
                // agent stopped (Stop, Quit, a lost host) before finishing it.
                row = new QWidget(rowsContainer_);
                auto* column = new QVBoxLayout(row);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(6);
                view->setParent(row);
                column->addWidget(view);
                if (cut) {
                    column->addWidget(answerNote("workspace.conversation.answer.cut",
                                                 QStringLiteral("answerCut"), row));
                }
                if (message->unfinished) {
                    column->addWidget(answerNote("workspace.conversation.answer.unfinished",
                                                 QStringLiteral("answerUnfinished"), row));
                }
            }
        }
        row->setObjectName(QString::fromStdString(entry.id));
        return row;
    }
    if (const auto* outcome = std::get_if<TurnOutcomeEntry>(&entry.content)) {
        using Kind = WorkspaceConversationActivity::Kind;
        auto* line = new WorkspaceConversationActivityView(rowsContainer_);
        line->setObjectName(QString::fromStdString(entry.id));
        // The row says what stopped the turn, so it still reads after a restart.
        line->setActivity(
            {outcome->state == ProjectConversationTurnState::disconnected ? Kind::disconnected
                                                                          : Kind::failed,
             {},
             0,
             outcome->reason ? widgets::localizedSentence(*outcome->reason) : QString(),
             std::nullopt});
        return line;
    }
    const auto& tool = std::get<ToolEntry>(entry.content);
    auto* card =
        new WorkspaceConversationToolCard(model_.projectID(), model_.artifactResolver(), content_);
    card->setObjectName(QString::fromStdString(entry.id));
    card->setTool(tool.tool, WorkspaceConversationToolPresentation::title(tool.tool), tool.count);
    shownTools_[entry.id] = {tool.tool, tool.count};
    return card;
}

WorkspaceConversationTranscript::OutputRevision WorkspaceConversationTranscript::outputRevision()
    const {
    OutputRevision revision;
    revision.snapshotGeneration = snapshotGeneration_;
    if (const auto& pending = model_.pendingUserMessage())
        revision.pendingUserMessageID = pending->id;
    revision.liveAssistantPresentationRevision = model_.liveAssistantPresentationRevision();
    if (const auto activity = model_.conversationActivity())
        revision.activityID = activity->id();
    if (const auto& request = model_.navigationRequest())
        revision.navigationRequestID = request->id;
    revision.isLoading = model_.isLoading();
    return revision;
}

WorkspaceConversationTranscript::RowSources WorkspaceConversationTranscript::rowSources() const {
    RowSources sources;
    sources.snapshotGeneration = snapshotGeneration_;
    if (const auto& pending = model_.pendingUserMessage())
        sources.pendingUserMessageID = pending->id;
    sources.latestTool = model_.latestTool();
    sources.shownRowLimit = shownRowLimit_;
    return sources;
}

void WorkspaceConversationTranscript::rebuild(bool sliced) {
    const RowSources sources = rowSources();
    // The rows' list is derived again only when what it is made of changed or older rows wait
    // to be built: the model tells every change (a key typed in the composer too), and deriving
    // the list costs the length of the conversation.
    if (rowsIncomplete_ || builtRowSources_ != sources) {
        builtRowSources_ = sources;
        buildRows(sliced);
    }
    const bool empty = showsEmptyState();
    emptyState_->setVisible(empty);
    // Without rows the container takes no room, not even the spacing after the empty state,
    // so an empty conversation fits its column without scrolling.
    rowsContainer_->setVisible(!order_.empty());
    layout_->setStretchFactor(emptyState_, empty ? 1 : 0);
    showLiveText(false);
    const auto activity = model_.conversationActivity();
    activity_->setVisible(activity.has_value());
    if (activity) {
        activity_->setActivity(*activity);
    }
    // Only a change of what counts as output follows it or raises the jump button.
    const OutputRevision revision = outputRevision();
    const bool isNewOutput = shownRevision_ != revision;
    shownRevision_ = revision;
    if (!navigateFromSystemNotification() && isNewOutput) {
        outputChanged();
    }
}

void WorkspaceConversationTranscript::buildRows(bool sliced) {
    std::vector<Entry> next = entries(model_);
    ++rowListDerivations_;
    // Only the newest rows are built; scrolling to the top builds older ones in pages, so the
    // cost of new output does not grow with the length of the conversation.
    if (next.size() > shownRowLimit_) {
        next.erase(next.begin(), next.end() - static_cast<std::ptrdiff_t>(shownRowLimit_));
    }
    std::vector<std::string> ids;
    ids.reserve(next.size());
    for (const auto& entry : next) {
        ids.push_back(entry.id);
    }
    bool added = false;
    bool rowsLeft = false;
    if (ids != order_) {
        // Structural change: new rows are made, gone ones deleted, the rest kept and reordered.
        // New rows are made newest first; once a slice's time is spent, the rows older than the
        // next one to make wait for a later turn (the rows shown stay the newest, in order).
        std::map<std::string, QWidget*> kept;
        QElapsedTimer slice;
        slice.start();
        std::size_t sliceCharacters = 0;
        std::size_t first = next.size();
        while (first > 0) {
            const Entry& entry = next[first - 1];
            const auto found = rows_.find(entry.id);
            if (found != rows_.end()) {
                kept[entry.id] = found->second;
                rows_.erase(found);
            } else if (sliced && added &&
                       (slice.elapsed() >= kSliceMilliseconds ||
                        sliceCharacters >= kSliceCharacters)) {
                rowsLeft = true;
                break;
            } else {
                kept[entry.id] = makeRow(entry);
                added = true;
                const auto* message = std::get_if<ProjectConversationMessage>(&entry.content);
                sliceCharacters += message != nullptr ? message->text.size() : 0;
            }
            --first;
        }
        if (first > 0) {
            next.erase(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(first));
            ids.erase(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(first));
        }
        for (auto& [id, widget] : rows_) {
            shownTools_.erase(id);
            delete widget;
        }
        rows_ = std::move(kept);
        const bool appendOnly =
            order_.size() <= ids.size() && std::equal(order_.begin(), order_.end(), ids.begin());
        if (appendOnly) {
            for (std::size_t index = order_.size(); index < ids.size(); ++index) {
                rowsLayout_->addWidget(rows_[ids[index]]);
            }
        } else {
            for (const auto& id : ids) {
                rowsLayout_->removeWidget(rows_[id]);
            }
            for (const auto& id : ids) {
                rowsLayout_->addWidget(rows_[id]);
            }
        }
        order_ = ids;
    }
    for (const auto& entry : next) {
        if (const auto* tool = std::get_if<ToolEntry>(&entry.content)) {
            auto& shown = shownTools_[entry.id];
            if (!(shown.first == tool->tool) || shown.second != tool->count) {
                shown = {tool->tool, tool->count};
                static_cast<WorkspaceConversationToolCard*>(rows_[entry.id])
                    ->setTool(tool->tool, WorkspaceConversationToolPresentation::title(tool->tool),
                              tool->count);
            }
        }
    }
    rowsIncomplete_ = rowsLeft;
    if (rowsLeft) {
        scheduleSlice();
    }
}

void WorkspaceConversationTranscript::scheduleSlice() {
    if (sliceScheduled_) {
        return;
    }
    sliceScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        sliceScheduled_ = false;
        rebuild();
    });
}

void WorkspaceConversationTranscript::liveTextChanged() {
    showLiveText(true);
}

void WorkspaceConversationTranscript::showLiveText(bool signalsOutput) {
    const QString& text = model_.liveAssistantText();
    const bool wasShown = live_->isVisible();
    live_->setVisible(!text.isEmpty());
    if (text.isEmpty()) {
        return;
    }
    if (!signalsOutput) {
        live_->setSource(text);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    if (!wasShown || !followsOutput_ || bar->value() != bar->maximum()) {
        live_->setSource(text);
        outputChanged();
        return;
    }
    // Following the output, a taller answer scrolls first and grows after. The window shifts its
    // pixels for a scroll only where nothing on screen was resized or moved yet in this turn;
    // growing the answer (and moving the activity line under it) first would repaint the whole
    // transcript. Scrolled first, the shift costs the exposed strip, the new line and the
    // activity line.
    live_->setHeightHeld(true);
    live_->setSource(text);
    const int growth = live_->fittingHeight() - live_->height();
    if (growth > 0) {
        programmaticScroll_ = true;
        bar->setMaximum(bar->maximum() + growth);
        bar->setValue(bar->maximum());
        programmaticScroll_ = false;
    }
    live_->setHeightHeld(false);
    outputChanged();
}

bool WorkspaceConversationTranscript::isNearBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->maximum() - bar->value() <= kNearBottom;
}

void WorkspaceConversationTranscript::scrollToBottom() {
    programmaticScroll_ = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    programmaticScroll_ = false;
}

void WorkspaceConversationTranscript::outputChanged() {
    if (followsOutput_) {
        scrollToBottom();
        return;
    }
    if (!hasUnseenOutput_) {
        hasUnseenOutput_ = true;
        jump_->show();
        jump_->raise();
    }
}

void WorkspaceConversationTranscript::jumpToLatest() {
    followsOutput_ = true;
    hasUnseenOutput_ = false;
    jump_->hide();
    scrollToBottom();
}

bool WorkspaceConversationTranscript::navigateFromSystemNotification() {
    const auto request = model_.navigationRequest();
    if (!request) {
        return false;
    }
    // While loading, or while older rows are still being built, the row may not be there yet:
    // the request waits for the rebuild that follows.
    if (model_.isLoading() || sliceScheduled_) {
        return true;
    }
    const auto message = request->turnID ? messageID(model_, *request->turnID) : std::nullopt;
    const auto row = message ? rows_.find("message-" + *message) : rows_.end();
    if (message && row == rows_.end() && revealOlderRow("message-" + *message)) {
        return true;
    }
    hasUnseenOutput_ = false;
    jump_->hide();
    if (row != rows_.end()) {
        followsOutput_ = false;
        // Rows built in this turn have no place yet.
        content_->adjustSize();
        programmaticScroll_ = true;
        ensureWidgetVisible(row->second, 0, viewport()->height() / 2);
        programmaticScroll_ = false;
    } else {
        followsOutput_ = true;
        scrollToBottom();
    }
    const std::string id = request->id;
    QTimer::singleShot(0, &model_, [model = &model_, id] { model->consumeNavigationRequest(id); });
    // The request handled and gone is no new output.
    if (shownRevision_) {
        shownRevision_->navigationRequestID.reset();
    }
    return true;
}

bool WorkspaceConversationTranscript::revealOlderRow(const std::string& id) {
    const std::vector<Entry> all = entries(model_);
    ++rowListDerivations_;
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const Entry& entry) { return entry.id == id; });
    if (found == all.end()) {
        return false;
    }
    const auto fromNewest = static_cast<std::size_t>(all.end() - found);
    if (fromNewest <= shownRowLimit_) {
        return false;
    }
    // Whole pages down to the row, built at once; the rebuild then handles the request.
    shownRowLimit_ = (fromNewest + kRowPage - 1) / kRowPage * kRowPage;
    rebuild(false);
    return true;
}

void WorkspaceConversationTranscript::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    jump_->move(width() - jump_->width() - 12, height() - jump_->height() - 12);
    emptyState_->setMinimumHeight(std::max(0, viewport()->height() - 32));
}

}  // namespace mirel::conversation
