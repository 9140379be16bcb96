/*
 * Maps each inspector destination to its stored name, text keys and rail symbol through one
 * constant table, so the lookups cannot disagree with each other. Going from a destination to its
 * texts is a direct index by enum value; going from stored text back to a destination is a search
 * by name. The returned views point at string literals and stay valid for the life of the program.
 */
#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

namespace mirel::workspace {

namespace {

using Destination = WorkspaceInspectorDestination;

struct DestinationTexts {
    Destination destination;
    std::string_view name;
    std::string_view titleKey;
    std::string_view helpKey;
    std::string_view railSymbol;
};

// The rows must stand in enum order, because textsOf indexes by the enum's value: history has the
// value 6 and reads kDestinations[6]. The destination field does not correct a wrong order; only
// the search by name reads it.
constexpr std::array<DestinationTexts, kWorkspaceInspectorDestinationCount> kDestinations{{
    {Destination::camera, "camera", "workspace.camera.title", "workspace.inspector.help.camera",
     "camera"},
    {Destination::background, "background", "workspace.background.title",
     "workspace.inspector.help.background", "square.3.layers.3d.down.right"},
    {Destination::device, "device", "workspace.device.title", "workspace.inspector.help.device",
     "iphone.gen3"},
    {Destination::environment, "environment", "workspace.environment.title",
     "workspace.inspector.help.environment", "globe.americas"},
    {Destination::labels, "labels", "workspace.labels.title", "workspace.inspector.help.labels",
     "character.textbox"},
    {Destination::audio, "audio", "workspace.audio.title", "workspace.inspector.help.audio",
     "speaker.wave.2"},
    {Destination::history, "history", "workspace.history.title", "workspace.history.help",
     "clock.arrow.circlepath"},
}};

const DestinationTexts& textsOf(Destination destination) {
    return kDestinations[static_cast<std::size_t>(destination)];
}

}  // namespace

const std::array<WorkspaceInspectorDestination, kWorkspaceInspectorDestinationCount>&
allWorkspaceInspectorDestinations() {
    static const std::array<Destination, kWorkspaceInspectorDestinationCount> destinations{
        Destination::camera,      Destination::background, Destination::device,
        Destination::environment, Destination::labels,     Destination::audio,
        Destination::history,
    };
    return destinations;
}

std::string_view toString(WorkspaceInspectorDestination destination) {
    return textsOf(destination).name;
}

std::optional<WorkspaceInspectorDestination> workspaceInspectorDestinationFromString(
    std::string_view text) {
    for (const auto& texts : kDestinations) {
        if (texts.name == text) {
            return texts.destination;
        }
    }
    return std::nullopt;
}

std::string_view titleKey(WorkspaceInspectorDestination destination) {
    return textsOf(destination).titleKey;
}

std::string_view helpKey(WorkspaceInspectorDestination destination) {
    return textsOf(destination).helpKey;
}

// Built from the stored name, so camera gives "workspace.inspector.hover.camera". Renaming a
// destination in the table therefore changes this key along with the stored text.
std::string hoverHelpKey(WorkspaceInspectorDestination destination) {
    return "workspace.inspector.hover." + std::string(toString(destination));
}

std::string_view railSymbolName(WorkspaceInspectorDestination destination) {
    return textsOf(destination).railSymbol;
}

}  // namespace mirel::workspace
