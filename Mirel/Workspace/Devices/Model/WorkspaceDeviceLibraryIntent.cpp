/*
 * Converts the intent to and from its text form and picks the localized card label for it; the two
 * conversions must keep the same spellings to round-trip.
 */
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceLibraryIntent.h"

#include "Mirel/Widgets/Localization.h"

namespace mirel::workspace {

std::string_view toString(WorkspaceDeviceLibraryIntent intent) {
    // Anything but `add` reads as "replace", so a new enumerator would silently take that text.
    return intent == WorkspaceDeviceLibraryIntent::add ? "add" : "replace";
}

std::optional<WorkspaceDeviceLibraryIntent> workspaceDeviceLibraryIntentFromString(
    std::string_view text) {
    if (text == "add")
        return WorkspaceDeviceLibraryIntent::add;
    if (text == "replace")
        return WorkspaceDeviceLibraryIntent::replace;
    // Matching is exact: "Add" or an empty text ends here, leaving the fallback to the caller.
    return std::nullopt;
}

QString accessibilityLabel(WorkspaceDeviceLibraryIntent intent, const QString& displayName) {
    return widgets::localized(intent == WorkspaceDeviceLibraryIntent::add
                                  ? "workspace.device.library.addAccessibilityFormat"
                                  : "workspace.device.library.replaceAccessibilityFormat",
                              {{"name", displayName}});
}

}  // namespace mirel::workspace
