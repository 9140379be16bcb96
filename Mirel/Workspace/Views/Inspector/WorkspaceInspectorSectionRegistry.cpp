#include "Mirel/Workspace/Views/Inspector/WorkspaceInspectorSectionRegistry.h"

namespace mirel::workspace {

WorkspaceInspectorSectionRegistry::WorkspaceInspectorSectionRegistry(QObject* parent)
    : QObject(parent) {}

void WorkspaceInspectorSectionRegistry::registerSection(WorkspaceInspectorDestination destination,
                                                        WorkspaceInspectorSection section) {
    sections_[static_cast<std::size_t>(destination)] = std::move(section);
    emit sectionChanged(destination);
}

void WorkspaceInspectorSectionRegistry::unregisterSection(
    WorkspaceInspectorDestination destination) {
    if (!contains(destination)) {
        return;
    }
    sections_[static_cast<std::size_t>(destination)] = {};
    emit sectionChanged(destination);
}

bool WorkspaceInspectorSectionRegistry::contains(WorkspaceInspectorDestination destination) const {
    return section(destination) != nullptr;
}

const WorkspaceInspectorSection* WorkspaceInspectorSectionRegistry::section(
    WorkspaceInspectorDestination destination) const {
    const auto& section = sections_[static_cast<std::size_t>(destination)];
    return section.makeContent ? &section : nullptr;
}

}  // namespace mirel::workspace
