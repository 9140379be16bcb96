#pragma once

#include <optional>
#include <string_view>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/JSONValue.h"

namespace mirel::workspace {

// Which editor panels a workspace window shows.
struct WorkspaceEditorVisibility {
    bool showsSidebar = true;
    bool showsTimeline = true;

    friend bool operator==(const WorkspaceEditorVisibility&,
                           const WorkspaceEditorVisibility&) = default;
    // Both members are required. Throws JSONDecodingFailure.
    static WorkspaceEditorVisibility fromJSON(const scene::JSONValue& value,
                                              const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The editor layout of one window. `restorationVisibility` is present exactly while preview mode
// is on and holds what leaving preview mode restores.
struct WorkspaceEditorPresentationState {
    WorkspaceEditorVisibility visibility;
    std::optional<WorkspaceEditorVisibility> restorationVisibility;

    bool isPreviewMode() const { return restorationVisibility.has_value(); }

    friend bool operator==(const WorkspaceEditorPresentationState&,
                           const WorkspaceEditorPresentationState&) = default;
    // "restorationVisibility" is absent when missing or null. Throws JSONDecodingFailure.
    static WorkspaceEditorPresentationState fromJSON(const scene::JSONValue& value,
                                                     const scene::JSONCodingPath& path = {});
    scene::JSONValue toJSON() const;
};

// The transitions of the editor layout.
enum class WorkspaceEditorPresentationAction {
    showSidebar,
    hideSidebar,
    showTimeline,
    hideTimeline,
    enterPreview,
    exitPreview,
};

// "show_sidebar", "hide_sidebar", "show_timeline", "hide_timeline", "enter_preview",
// "exit_preview", and back by exact match.
std::string_view toString(WorkspaceEditorPresentationAction action);
std::optional<WorkspaceEditorPresentationAction> workspaceEditorPresentationActionFromString(
    std::string_view text);

}  // namespace mirel::workspace
