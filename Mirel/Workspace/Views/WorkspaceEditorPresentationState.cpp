/*
 * Reads and writes the editor layout as JSON and maps layout actions to and from their text names.
 * A presentation state holds one visibility record, plus a second one during preview, and each is
 * converted by the visibility type's own functions. Reading and writing share the key constants,
 * so changing a key's text makes JSON written earlier unreadable or, for the restoration key,
 * drops its preview mode.
 */
#include "Mirel/Workspace/Views/WorkspaceEditorPresentationState.h"

#include <array>
#include <utility>

#include "Mirel/Scene/JSON/JSONRecordReader.h"

namespace mirel::workspace {

namespace {

constexpr std::string_view kShowsSidebarKey = "showsSidebar";
constexpr std::string_view kShowsTimelineKey = "showsTimeline";
constexpr std::string_view kVisibilityKey = "visibility";
constexpr std::string_view kRestorationVisibilityKey = "restorationVisibility";

using PresentationAction = WorkspaceEditorPresentationAction;

// Must list the actions in enumerator order, since toString uses the value as index: enterPreview
// is 4 and reads the fifth entry. A new action needs an entry here, or the index runs past the
// end.
constexpr std::array<std::pair<PresentationAction, std::string_view>, 6> kActionTexts{{
    {PresentationAction::showSidebar, "show_sidebar"},
    {PresentationAction::hideSidebar, "hide_sidebar"},
    {PresentationAction::showTimeline, "show_timeline"},
    {PresentationAction::hideTimeline, "hide_timeline"},
    {PresentationAction::enterPreview, "enter_preview"},
    {PresentationAction::exitPreview, "exit_preview"},
}};

}  // namespace

WorkspaceEditorVisibility WorkspaceEditorVisibility::fromJSON(const scene::JSONValue& value,
                                                              const scene::JSONCodingPath& path) {
    scene::JSONRecordReader reader(value, path);
    // Braced initialisers run in order, so when both members are missing the failure concerns
    // showsSidebar.
    return WorkspaceEditorVisibility{
        .showsSidebar = reader.boolean(kShowsSidebarKey),
        .showsTimeline = reader.boolean(kShowsTimelineKey),
    };
}

scene::JSONValue WorkspaceEditorVisibility::toJSON() const {
    return scene::JSONObject{
        {std::string(kShowsSidebarKey), showsSidebar},
        {std::string(kShowsTimelineKey), showsTimeline},
    };
}

WorkspaceEditorPresentationState WorkspaceEditorPresentationState::fromJSON(
    const scene::JSONValue& value, const scene::JSONCodingPath& path) {
    scene::JSONRecordReader reader(value, path);
    WorkspaceEditorPresentationState state;
    state.visibility = WorkspaceEditorVisibility::fromJSON(reader.value(kVisibilityKey),
                                                           reader.pathFor(kVisibilityKey));
    // Leaving the optional empty matters, because its presence alone makes isPreviewMode true,
    // whatever the flags inside it say.
    if (const auto* restoration = reader.optionalValue(kRestorationVisibilityKey)) {
        state.restorationVisibility = WorkspaceEditorVisibility::fromJSON(
            *restoration, reader.pathFor(kRestorationVisibilityKey));
    }
    return state;
}

scene::JSONValue WorkspaceEditorPresentationState::toJSON() const {
    scene::JSONObject object{{std::string(kVisibilityKey), visibility.toJSON()}};
    // Written only during preview, so a normal layout reads back as normal. Preview entered with
    // both panels shown gives two false flags under visibility and two true ones under
    // restorationVisibility.
    if (restorationVisibility) {
        object.set(std::string(kRestorationVisibilityKey), restorationVisibility->toJSON());
    }
    return object;
}

std::string_view toString(WorkspaceEditorPresentationAction action) {
    return kActionTexts[static_cast<std::size_t>(action)].second;
}

std::optional<WorkspaceEditorPresentationAction> workspaceEditorPresentationActionFromString(
    std::string_view text) {
    // Compares whole names, case included, so "Show_Sidebar" finds no action and gives nullopt.
    for (const auto& [action, name] : kActionTexts) {
        if (name == text) {
            return action;
        }
    }
    return std::nullopt;
}

}  // namespace mirel::workspace
