/*
 * Ties each menu action to its selector text through one constant table, which serves the list of
 * actions and the lookups in both directions. Adding an action means extending the enum, the count
 * and this table together.
 */
#include "Mirel/Workspace/Views/MirelWorkspaceMenuAction.h"

#include <utility>

namespace mirel::workspace {

namespace {

using Action = MirelWorkspaceMenuAction;

// Rows must stand in enum order, because `toString` uses the enum value as the row index:
// `togglePlayback` is 4 and so has to be the fifth row. Too many rows do not compile, but missing
// ones would leave rows with `removeProject` and an empty text at the end.
constexpr std::array<std::pair<Action, std::string_view>, kMirelWorkspaceMenuActionCount>
    kSelectors{{
        {Action::removeProject, "mirelRemoveProject:"},
        {Action::duplicateDevice, "mirelDuplicateDevice:"},
        {Action::removeDevice, "mirelRemoveDevice:"},
        {Action::resetDeviceLayout, "mirelResetDeviceLayout:"},
        {Action::togglePlayback, "mirelTogglePlayback:"},
        {Action::jumpToStart, "mirelJumpToStart:"},
        {Action::previousKeyframe, "mirelPreviousKeyframe:"},
        {Action::previousFrame, "mirelPreviousFrame:"},
        {Action::nextFrame, "mirelNextFrame:"},
        {Action::nextKeyframe, "mirelNextKeyframe:"},
        {Action::jumpToEnd, "mirelJumpToEnd:"},
        {Action::presentExport, "mirelPresentExport:"},
        {Action::toggleInspector, "mirelToggleInspector:"},
        {Action::toggleTimeline, "mirelToggleTimeline:"},
        {Action::togglePreview, "mirelTogglePreview:"},
        {Action::inspectorCamera, "mirelInspectorCamera:"},
        {Action::inspectorBackground, "mirelInspectorBackground:"},
        {Action::inspectorDevice, "mirelInspectorDevice:"},
        {Action::inspectorEnvironment, "mirelInspectorEnvironment:"},
        {Action::inspectorLabels, "mirelInspectorLabels:"},
        {Action::inspectorAudio, "mirelInspectorAudio:"},
        {Action::inspectorHistory, "mirelInspectorHistory:"},
    }};

}  // namespace

const std::array<MirelWorkspaceMenuAction, kMirelWorkspaceMenuActionCount>&
allMirelWorkspaceMenuActions() {
    // Filled on the first call and kept, so the returned reference stays valid.
    static const auto actions = [] {
        std::array<Action, kMirelWorkspaceMenuActionCount> result{};
        for (std::size_t index = 0; index < kSelectors.size(); ++index) {
            result[index] = kSelectors[index].first;
        }
        return result;
    }();
    return actions;
}

std::string_view toString(MirelWorkspaceMenuAction action) {
    // The index is not checked, so `action` must be one of the enumerators. The view points at a
    // literal and does not expire.
    return kSelectors[static_cast<std::size_t>(action)].second;
}

std::optional<MirelWorkspaceMenuAction> mirelWorkspaceMenuActionFromString(std::string_view text) {
    // The colon and the case count: "mirelJumpToEnd" without its colon finds nothing.
    for (const auto& [action, selector] : kSelectors) {
        if (selector == text) {
            return action;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::workspace
