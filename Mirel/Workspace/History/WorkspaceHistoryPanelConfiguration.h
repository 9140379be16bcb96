#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mirel::workspace {

// One row of the history panel: a journal entry with the title of its action in the interface
// language.
struct WorkspaceHistoryPanelEntry {
    enum class Kind {
        baseline,   // the entry the history starts from
        operation,  // a recorded change
    };

    std::string id;
    Kind kind = Kind::operation;
    QString title;
    std::optional<QString> detail;  // a second line; the history model leaves it empty
    std::chrono::system_clock::time_point timestamp;

    friend bool operator==(const WorkspaceHistoryPanelEntry&,
                           const WorkspaceHistoryPanelEntry&) = default;
};

// Everything the history panel shows and every action it offers, built fresh from the history
// model on each read. The actions run on the main thread and do nothing once the model is gone.
struct WorkspaceHistoryPanelConfiguration {
    std::vector<WorkspaceHistoryPanelEntry> entries;  // baseline first, newest last
    std::optional<std::string> currentEntryID;
    bool canUndo = false;  // false while a navigation runs
    bool canRedo = false;
    bool isProcessing = false;
    std::function<void(const std::string& entryID)> onSelectEntry;
    std::function<void()> onUndo;
    std::function<void()> onRedo;
};

}  // namespace mirel::workspace
