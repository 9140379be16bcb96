#pragma once

#include <QScrollArea>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Mirel/Conversation/Panel/WorkspaceConversationModel.h"

class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorIconButton;
}

namespace mirel::conversation {

class WorkspaceConversationActivityView;
class WorkspaceConversationEmptyState;
class WorkspaceConversationMarkdownView;

// The scrolling record of the conversation: stored messages and tool uses merged in time order,
// the message still being sent, the streaming answer and the activity line, or the empty state
// with suggestions. It follows new output while the user keeps it at the bottom and offers a
// jump-to-latest button when output arrives while scrolled away; it reveals a turn when a
// notification asks. Rows are kept by identity, so new output adds rows instead of rebuilding.
// Many new rows (a stored conversation shown) are built newest first in slices of a few
// milliseconds on event-loop turns of their own, so a long conversation never holds the window.
class WorkspaceConversationTranscript final : public QScrollArea {
    Q_OBJECT
public:
    struct ToolEntry {
        std::string id;  // "tool-" + the first use's id
        RuntimeDate date;
        agent::ProjectConversationToolSummary tool;
        std::size_t count = 1;  // how many consecutive uses the row stands for
    };
    // How an earlier turn ended when it failed or lost its connection: the activity line shows
    // only the last turn's outcome, so earlier ones stay in the transcript as a row of their own.
    struct TurnOutcomeEntry {
        ProjectConversationTurnState state = ProjectConversationTurnState::failed;
        std::optional<std::string> reason;  // the stored failure's message
    };
    struct Entry {
        std::string id;  // "message-<id>", the tool entry's id or "turn-outcome-<turn id>"
        RuntimeDate date;
        std::variant<ProjectConversationMessage, ToolEntry, TurnOutcomeEntry> content;
        // The stored position; the unsaved message and an unsaved tool use come after every
        // stored record, and an earlier turn's outcome has none.
        std::optional<std::uint64_t> sequence;
    };

    explicit WorkspaceConversationTranscript(WorkspaceConversationModel& model,
                                             QWidget* parent = nullptr);

    // The rows of a model, in order (messages, merged tool uses and earlier turns' failures).
    static std::vector<Entry> entries(const WorkspaceConversationModel& model);
    static std::optional<std::string> messageID(const WorkspaceConversationModel& model,
                                                const std::string& turnID);
    bool showsEmptyState() const;
    bool followsOutput() const { return followsOutput_; }
    bool hasUnseenOutput() const { return hasUnseenOutput_; }
    // The rows built now (the newest ones; older pages are built when scrolled to).
    std::size_t rowCount() const { return rows_.size(); }
    // Whether older rows are still to be built on a later turn.
    bool isBuildingRows() const { return sliceScheduled_; }
    // The longest one slice of row building may run, and the most text it builds rows of (their
    // layout and first paint follow in the same turn): at least one row is built each time.
    static constexpr int kSliceMilliseconds = 8;
    static constexpr std::size_t kSliceCharacters = 8000;
    WorkspaceConversationMarkdownView* liveAssistantView() const { return live_; }
    // How many times the rows' list was derived from the model: a change that shows no other
    // row (a draft typed, an attachment chosen) derives none.
    std::size_t rowListDerivations() const { return rowListDerivations_; }
    void jumpToLatest();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What counts as new output: a change of any of these follows it or raises the jump button;
    // nothing else the model tells (the composer's draft, for one) does.
    struct OutputRevision {
        std::uint64_t snapshotGeneration = 0;
        std::optional<std::string> pendingUserMessageID;
        std::int64_t liveAssistantPresentationRevision = 0;
        std::optional<std::string> activityID;
        std::optional<std::string> navigationRequestID;
        bool isLoading = false;
        friend bool operator==(const OutputRevision&, const OutputRevision&) = default;
    };
    // What the rows are made from besides the snapshot.
    struct RowSources {
        std::uint64_t snapshotGeneration = 0;
        std::optional<std::string> pendingUserMessageID;
        std::optional<agent::ProjectConversationToolSummary> latestTool;
        std::size_t shownRowLimit = 0;
        friend bool operator==(const RowSources&, const RowSources&) = default;
    };
    OutputRevision outputRevision() const;
    RowSources rowSources() const;
    // Builds the rows; `sliced` builds the missing ones newest first only until a slice's time
    // is spent and leaves the older ones to a later turn.
    void rebuild(bool sliced = true);
    void buildRows(bool sliced);
    void scheduleSlice();
    void liveTextChanged();
    // Shows the streamed text; `signalsOutput` when it is new output.
    void showLiveText(bool signalsOutput);
    void outputChanged();
    bool navigateFromSystemNotification();
    // Builds the older rows down to the row `id` when it is older than the rows built; false
    // when it is built already or is no row.
    bool revealOlderRow(const std::string& id);
    bool isNearBottom() const;
    void scrollToBottom();
    QWidget* makeRow(const Entry& entry);

    WorkspaceConversationModel& model_;
    QWidget* content_;
    QVBoxLayout* layout_;
    QWidget* rowsContainer_;
    QVBoxLayout* rowsLayout_;
    WorkspaceConversationEmptyState* emptyState_;
    WorkspaceConversationMarkdownView* live_;
    WorkspaceConversationActivityView* activity_;
    widgets::WorkspaceInspectorIconButton* jump_;
    std::vector<std::string> order_;
    std::map<std::string, QWidget*> rows_;
    // What each tool row shows: the tool use and how many uses the row stands for.
    std::map<std::string, std::pair<agent::ProjectConversationToolSummary, std::size_t>>
        shownTools_;
    bool followsOutput_ = true;
    bool hasUnseenOutput_ = false;
    bool programmaticScroll_ = false;
    bool sliceScheduled_ = false;
    // Older rows wait to be built on a later turn.
    bool rowsIncomplete_ = false;
    static constexpr std::size_t kRowPage = 120;
    std::size_t shownRowLimit_ = kRowPage;
    std::uint64_t snapshotGeneration_ = 0;
    std::optional<OutputRevision> shownRevision_;
    std::optional<RowSources> builtRowSources_;
    std::size_t rowListDerivations_ = 0;
};

}  // namespace mirel::conversation
