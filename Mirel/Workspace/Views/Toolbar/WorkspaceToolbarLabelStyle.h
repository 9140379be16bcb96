#pragma once

#include <optional>
#include <string_view>

class QSettings;

namespace mirel::workspace {

// How the controls of a workspace window's toolbar show themselves; the user chooses it from the
// toolbar's context menu and every workspace window follows the choice.
enum class WorkspaceToolbarLabelStyle {
    iconOnly,
    titleAndIcon,
    titleOnly,
};

// The settings key under which the choice is kept.
inline constexpr std::string_view kWorkspaceToolbarLabelStyleKey = "workspaceToolbarLabelStyle";

// "iconOnly", "titleAndIcon", "titleOnly", and back by exact match.
std::string_view toString(WorkspaceToolbarLabelStyle style);
std::optional<WorkspaceToolbarLabelStyle> workspaceToolbarLabelStyleFromString(
    std::string_view text);

// The stored choice; icon only when none (or an unknown one) is stored.
WorkspaceToolbarLabelStyle loadWorkspaceToolbarLabelStyle(const QSettings& settings);
void saveWorkspaceToolbarLabelStyle(QSettings& settings, WorkspaceToolbarLabelStyle style);

}  // namespace mirel::workspace
