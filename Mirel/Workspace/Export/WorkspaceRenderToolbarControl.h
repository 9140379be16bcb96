#pragma once

#include <QPointer>

#include "Mirel/Workspace/Views/Toolbar/WorkspaceToolbarButton.h"

namespace mirel::workspace {

class WorkspaceRenderModel;

// The export button of the workspace toolbar: opens the export popover; while an export renders
// it shows the job's progress as a ring in place of its icon. Disabled while the popover is shown
// or an export renders.
class WorkspaceRenderToolbarControl final : public WorkspaceToolbarButton {
    Q_OBJECT
public:
    explicit WorkspaceRenderToolbarControl(WorkspaceRenderModel& model, QWidget* parent = nullptr);
    // The whole percentage while rendering ("99%" at 0.999), empty otherwise.
    QString accessibilityValue() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<WorkspaceRenderModel> model_;
};

}  // namespace mirel::workspace
