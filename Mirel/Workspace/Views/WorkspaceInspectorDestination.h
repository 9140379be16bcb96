#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::workspace {

// The inspector a workspace window shows in its sidebar, in rail order (the order of the
// "view.inspector.*" menu items).
enum class WorkspaceInspectorDestination {
    camera,
    background,
    device,
    environment,
    labels,
    audio,
    history,
};

inline constexpr std::size_t kWorkspaceInspectorDestinationCount = 7;

const std::array<WorkspaceInspectorDestination, kWorkspaceInspectorDestinationCount>&
allWorkspaceInspectorDestinations();

// The stored text is the case name ("history"); any other text, "History" included, names none.
std::string_view toString(WorkspaceInspectorDestination destination);
std::optional<WorkspaceInspectorDestination> workspaceInspectorDestinationFromString(
    std::string_view text);

// Text keys and the symbol of a destination's rail button and header.
std::string_view titleKey(WorkspaceInspectorDestination destination);
std::string_view helpKey(WorkspaceInspectorDestination destination);
std::string hoverHelpKey(WorkspaceInspectorDestination destination);
std::string_view railSymbolName(WorkspaceInspectorDestination destination);

}  // namespace mirel::workspace
