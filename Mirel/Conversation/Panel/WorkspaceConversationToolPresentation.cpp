/*
 * Turns a tool summary into a localization key and a title, and decides whether two neighbouring
 * uses collapse into one transcript row. The key comes from the kind of tool, and for MCP tools
 * from a table searched by name; the title adds an ending for the state and looks the result up.
 * The merge test is separate and compares the summaries themselves, so two tools that share a
 * title are not merged for that reason. Nothing here keeps state between calls.
 */
#include "Mirel/Conversation/Panel/WorkspaceConversationToolPresentation.h"

#include <array>
#include <utility>

#include "Mirel/Widgets/Localization.h"

namespace mirel::conversation::WorkspaceConversationToolPresentation {

namespace {

// Serves both a name missing from the table and a kind without an action of its own. Like the
// other keys, it is also looked up with the endings that `title` appends.
constexpr std::string_view kGeneric = "workspace.conversation.tool.action.generic";

// The length is spelled out and must match the rows. One row too many does not compile; a length
// set too high leaves empty pairs at the end, and an empty tool name would then match one and get
// an empty key. Several names may share a key, as the device updates do, so tools can be told
// apart by name but not by key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 63> kActions{{
    {"mirel.project.list", "workspace.conversation.tool.action.projectList"},
    {"mirel.project.inspect", "workspace.conversation.tool.action.projectInspect"},
    {"mirel.project.create", "workspace.conversation.tool.action.projectCreate"},
    {"mirel.project.create_from_device", "workspace.conversation.tool.action.projectCreate"},
    {"mirel.preferences.inspect", "workspace.conversation.tool.action.preferencesInspect"},
    {"mirel.preferences.update", "workspace.conversation.tool.action.preferencesUpdate"},
    {"mirel.storage.inspect", "workspace.conversation.tool.action.storageInspect"},
    {"mirel.storage.preview_cache.clear", "workspace.conversation.tool.action.previewCacheClear"},
    {"mirel.catalog.devices.list", "workspace.conversation.tool.action.deviceCatalog"},
    {"mirel.resource_access.preflight",
     "workspace.conversation.tool.action.resourceAccessPreflight"},
    {"mirel.catalog.environment_presets.list", "workspace.conversation.tool.action.presetCatalog"},
    {"mirel.catalog.gradient_presets.list", "workspace.conversation.tool.action.presetCatalog"},
    {"mirel.catalog.camera_motion_presets.list",
     "workspace.conversation.tool.action.presetCatalog"},
    {"mirel.catalog.background_audio.list", "workspace.conversation.tool.action.audioCatalog"},
    {"mirel.scene.device.add", "workspace.conversation.tool.action.deviceAdd"},
    {"mirel.scene.device.replace", "workspace.conversation.tool.action.deviceReplace"},
    {"mirel.scene.device.duplicate", "workspace.conversation.tool.action.deviceDuplicate"},
    {"mirel.scene.device.remove", "workspace.conversation.tool.action.deviceRemove"},
    {"mirel.scene.device_transform.update", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_articulation.update", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_color.update", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_appearance.update", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.orientation.update",
     "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.media.import", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.media.clear", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.content_mode.update",
     "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.video.inspect", "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.video_trim.update",
     "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.device_screen.video_audio_volume.update",
     "workspace.conversation.tool.action.deviceUpdate"},
    {"mirel.scene.background.update", "workspace.conversation.tool.action.backgroundUpdate"},
    {"mirel.scene.camera.update", "workspace.conversation.tool.action.cameraUpdate"},
    {"mirel.scene.camera.reset", "workspace.conversation.tool.action.cameraUpdate"},
    {"mirel.scene.camera.focus_blur", "workspace.conversation.tool.action.cameraUpdate"},
    {"mirel.scene.environment.update", "workspace.conversation.tool.action.environmentUpdate"},
    {"mirel.scene.labels.update", "workspace.conversation.tool.action.labelsUpdate"},
    {"mirel.scene.labels.clear", "workspace.conversation.tool.action.labelsUpdate"},
    {"mirel.scene.labels.reset_placement", "workspace.conversation.tool.action.labelsUpdate"},
    {"mirel.scene.timeline.update_duration", "workspace.conversation.tool.action.timelineUpdate"},
    {"mirel.scene.background_audio.install", "workspace.conversation.tool.action.audioInstall"},
    {"mirel.scene.background_audio.import", "workspace.conversation.tool.action.audioInstall"},
    {"mirel.scene.background_audio.update", "workspace.conversation.tool.action.audioUpdate"},
    {"mirel.scene.background_audio.remove", "workspace.conversation.tool.action.audioRemove"},
    {"mirel.scene.camera_animation.create_at_time",
     "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.camera_animation.update_endpoints",
     "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.device_articulation_animation.update_endpoints",
     "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.camera_animation.move", "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.camera_animation.resize", "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.camera_animation.update_timing",
     "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.camera_animation.remove", "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.scene.camera_animation.insert_preset",
     "workspace.conversation.tool.action.animationUpdate"},
    {"mirel.preview.render", "workspace.conversation.tool.action.previewRender"},
    {"mirel.scene.validate", "workspace.conversation.tool.action.sceneValidate"},
    {"mirel.render.submit", "workspace.conversation.tool.action.renderSubmit"},
    {"mirel.render.status", "workspace.conversation.tool.action.renderStatus"},
    {"mirel.render.cancel", "workspace.conversation.tool.action.renderCancel"},
    {"mirel.render.retry", "workspace.conversation.tool.action.renderRetry"},
    {"mirel.workspace.playback.set", "workspace.conversation.tool.action.workspacePlayback"},
    {"mirel.workspace.history.navigate", "workspace.conversation.tool.action.workspaceHistory"},
    // The tools the bundled helper publishes.
    {"mirel.project.read", "workspace.conversation.tool.action.projectInspect"},
    {"mirel.scene.apply", "workspace.conversation.tool.action.sceneChange"},
    {"mirel.scene.operations.apply", "workspace.conversation.tool.action.sceneChange"},
    {"mirel.workspace.playback", "workspace.conversation.tool.action.workspacePlayback"},
    {"mirel.workspace.history", "workspace.conversation.tool.action.workspaceHistory"},
}};

// Reads of the project change nothing, so repeating one adds nothing to the transcript.
bool isProjectRead(const agent::ProjectConversationToolSummary& tool) {
    // The kind is checked as well as the name, because the names in the table are meaningful for
    // MCP tools only. Just these two names count: other tools that list or inspect something keep
    // a row per use.
    return tool.kind == agent::ProjectConversationToolKind::mcp &&
           (tool.toolName == "mirel.project.inspect" || tool.toolName == "mirel.project.read");
}

}  // namespace

// The returned view points at a string literal, so it stays valid after the summary that held the
// name is gone.
std::string_view mirelToolKey(std::string_view toolName) {
    // A plain search from the top, where the first equal name wins. A prefix does not match:
    // "mirel.workspace.playback" and "mirel.workspace.playback.set" each need their own row,
    // though both lead to the same key.
    for (const auto& [name, key] : kActions) {
        if (name == toolName) {
            return key;
        }
    }
    return kGeneric;
}

// Only an MCP tool is looked up by name. A command, file change or web search gets one fixed key,
// whatever its tool name says.
std::string_view actionKey(const agent::ProjectConversationToolSummary& tool) {
    using Kind = agent::ProjectConversationToolKind;
    switch (tool.kind) {
        case Kind::mcp:
            // The server's name plays no part, so a tool of any server takes the table's action if
            // its name matches, and the generic one otherwise.
            return mirelToolKey(tool.toolName);
        case Kind::command:
            return "workspace.conversation.tool.action.execute";
        case Kind::fileChange:
            return "workspace.conversation.tool.action.files";
        case Kind::webSearch:
            return "workspace.conversation.tool.action.search";
        // Leaves the switch for the generic key below, which also covers a value outside the
        // enumerators.
        case Kind::other:
            break;
    }
    return kGeneric;
}

// A failed "mirel.scene.camera.reset" maps to the `cameraUpdate` key and is looked up as that key
// plus ".attempt"; while running it uses the bare key, and once completed the key plus ".done". A
// new action therefore needs all three strings in the catalogue.
QString title(const agent::ProjectConversationToolSummary& tool) {
    // Only a view, so it is copied into a string below before the ending can be appended.
    const std::string_view key = actionKey(tool);
    // A running use is told by its action; an ended one in the past tense: what it did when it
    // completed, what it tried when it failed, was declined or was cancelled.
    using State = agent::ProjectConversationToolState;
    const char* suffix = tool.state == State::running     ? ""
                         : tool.state == State::completed ? ".done"
                                                          : ".attempt";
    // A tool without a title of its own takes the generic title: its raw name is not a title.
    return widgets::localized(std::string(key) + suffix);
}

// The transcript calls this with the tool last put in a row and the next entry, then stores the
// later tool there and adds 1 to the count. Three matching reads in a row thus become one row with
// a count of 3, while any entry between them starts a new row. Identifiers, start times and
// durations are not compared, so they may differ within a run.
bool canMergeAdjacent(const agent::ProjectConversationToolSummary& earlier,
                      const agent::ProjectConversationToolSummary& later) {
    using State = agent::ProjectConversationToolState;
    // Both uses must have completed, so a running use keeps a row of its own and can join the
    // earlier one only when the list is derived again after it ends. The optional fields compare
    // as optionals: two unset sections are equal, but an unset one differs from an empty string.
    if (earlier.turnID != later.turnID || earlier.kind != later.kind ||
        earlier.serverName != later.serverName || earlier.toolName != later.toolName ||
        earlier.section != later.section || earlier.state != State::completed ||
        later.state != State::completed || earlier.failureMessage || later.failureMessage) {
        return false;
    }
    // An unset list is read as an empty one, so the two forms of "made no files" do not keep uses
    // apart.
    const auto earlierArtifacts =
        earlier.artifacts.value_or(std::vector<agent::ProjectConversationArtifact>{});
    const auto laterArtifacts =
        later.artifacts.value_or(std::vector<agent::ProjectConversationArtifact>{});
    // Once either use made files, the lists alone decide, even for a project read. The comparison
    // covers length and order: one file against the same file plus another gives two rows, as does
    // one file against none.
    if (!earlierArtifacts.empty() || !laterArtifacts.empty()) {
        return earlierArtifacts == laterArtifacts;
    }
    // Testing the later use is enough, since the kind and tool name were found equal above.
    // Without files only project reads merge, so two completed "mirel.scene.apply" uses remain two
    // rows, each standing for a change of its own.
    return isProjectRead(later);
}

}  // namespace mirel::conversation::WorkspaceConversationToolPresentation
