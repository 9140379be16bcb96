#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace mirel::workspace {

// Why the device library panel is open: the chosen device becomes a new instance (compositions
// may be chosen too), or it takes the place of the selected instance.
enum class WorkspaceDeviceLibraryIntent { add, replace };

std::string_view toString(WorkspaceDeviceLibraryIntent intent);
std::optional<WorkspaceDeviceLibraryIntent> workspaceDeviceLibraryIntentFromString(
    std::string_view text);
// The accessibility label of a card choosing `displayName` for this intent, in the interface
// language.
QString accessibilityLabel(WorkspaceDeviceLibraryIntent intent, const QString& displayName);

}  // namespace mirel::workspace
