#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Mirel/Repository/Coordinator/SceneHistoryJournaling.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"
#include "Mirel/Scene/Project/SceneOperationAuthor.h"

namespace mirel::workspace {

// One step through the history, as automation asks for it.
enum class WorkspaceHistoryStepDirection {
    undo,
    redo,
};

// "undo", "redo", and back by exact match.
std::string_view toString(WorkspaceHistoryStepDirection direction);
std::optional<WorkspaceHistoryStepDirection> workspaceHistoryStepDirectionFromString(
    std::string_view text);

// One receipted undo or redo step of the open workspace, for the project at `expectedRevision`.
struct NavigateWorkspaceHistoryStepRequest {
    std::string projectID;
    std::int64_t expectedRevision = 0;
    std::string requestID;
    scene::SceneOperationAuthor author = scene::SceneOperationAuthor::automation;
    WorkspaceHistoryStepDirection direction = WorkspaceHistoryStepDirection::undo;

    friend bool operator==(const NavigateWorkspaceHistoryStepRequest&,
                           const NavigateWorkspaceHistoryStepRequest&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static NavigateWorkspaceHistoryStepRequest fromJSON(const scene::JSONValue& value,
                                                        const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The step taken (or, with nothing to undo or redo, not taken: `changed` false and both revisions
// the expected one), the workspace's document after it and the history.
struct NavigateWorkspaceHistoryStepResult {
    std::string projectID;
    std::int64_t previousRevision = 0;
    std::int64_t revision = 0;
    std::string requestID;
    bool changed = false;
    WorkspaceHistoryStepDirection direction = WorkspaceHistoryStepDirection::undo;
    scene::SceneDocument document;
    repository::SceneHistoryState history;

    friend bool operator==(const NavigateWorkspaceHistoryStepResult&,
                           const NavigateWorkspaceHistoryStepResult&) = default;
    // Keys are the field names, all required. Throws JSONDecodingFailure.
    static NavigateWorkspaceHistoryStepResult fromJSON(const scene::JSONValue& value,
                                                       const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

}  // namespace mirel::workspace
