#pragma once

#include <QObject>
#include <QWidget>
#include <array>
#include <functional>

#include "Mirel/Workspace/Views/WorkspaceInspectorDestination.h"

namespace mirel::workspace {

// The inspector shown for one destination of a workspace window.
struct WorkspaceInspectorSection {
    // Builds the section's content; the inspector host owns it and keeps it while the window
    // lives. Called once, the first time the destination is shown.
    std::function<QWidget*()> makeContent;
    // Optionally builds the widgets at the trailing end of the inspector's header row (a count, a
    // reset button), owned by the host likewise.
    std::function<QWidget*()> makeHeaderAccessory;
};

// The inspector sections of one workspace window by destination. The workspace view registers
// the history inspector; each editor registers its own when it is built. A destination without a
// section shows an empty panel; the history destination has a rail button only while a section
// is registered for it. Main thread only.
class WorkspaceInspectorSectionRegistry final : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceInspectorSectionRegistry(QObject* parent = nullptr);

    // Replaces the section of `destination`; the host rebuilds that destination.
    void registerSection(WorkspaceInspectorDestination destination,
                         WorkspaceInspectorSection section);
    void unregisterSection(WorkspaceInspectorDestination destination);
    bool contains(WorkspaceInspectorDestination destination) const;
    // The section of `destination`, or null.
    const WorkspaceInspectorSection* section(WorkspaceInspectorDestination destination) const;

Q_SIGNALS:
    void sectionChanged(WorkspaceInspectorDestination destination);

private:
    std::array<WorkspaceInspectorSection, kWorkspaceInspectorDestinationCount> sections_;
};

}  // namespace mirel::workspace
