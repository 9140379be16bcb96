/*
 * Keeps one slot per destination in a fixed array indexed by the enum value, and emits
 * `sectionChanged` once a slot has been filled or emptied, so a listener that calls `section`
 * reads the new state.
 */
#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"

namespace mirel::workspace {

WorkspaceInspectorSectionRegistry::WorkspaceInspectorSectionRegistry(QObject* parent)
    : QObject(parent) {}

void WorkspaceInspectorSectionRegistry::registerSection(WorkspaceInspectorDestination destination,
                                                        WorkspaceInspectorSection section) {
    sections_[static_cast<std::size_t>(destination)] = std::move(section);
    Q_EMIT sectionChanged(destination);
}

void WorkspaceInspectorSectionRegistry::unregisterSection(
    WorkspaceInspectorDestination destination) {
    // Emptying an empty slot emits nothing.
    if (!contains(destination)) {
        return;
    }
    sections_[static_cast<std::size_t>(destination)] = {};
    Q_EMIT sectionChanged(destination);
}

bool WorkspaceInspectorSectionRegistry::contains(WorkspaceInspectorDestination destination) const {
    return section(destination) != nullptr;
}

const WorkspaceInspectorSection* WorkspaceInspectorSectionRegistry::section(
    WorkspaceInspectorDestination destination) const {
    const auto& section = sections_[static_cast<std::size_t>(destination)];
    // `makeContent` decides whether a slot counts as registered; a header accessory alone reads as
    // null. The pointer leads into the array, so a later registration changes what it shows.
    return section.makeContent ? &section : nullptr;
}

}  // namespace mirel::workspace
