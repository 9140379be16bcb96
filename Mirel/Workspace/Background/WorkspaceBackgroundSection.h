#pragma once

#include <QWidget>

class QVBoxLayout;

namespace mirel::widgets {
class WorkspaceInspectorDisclosureGroup;
class WorkspaceInspectorChoicePicker;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceBackgroundModel;

// The background inspector: the mode picker and, below a divider, the controls of the active
// mode (colour well, linear and radial gradients, gradient presets, media and desktop
// wallpapers, sky; nothing for transparent), all bound to the workspace's background model. A
// mode choice first commits a live preview still open, then changes the mode. While an import
// runs the picker and every control but the media controls are disabled; while a save is queued
// or running a small progress indicator shows.
class WorkspaceBackgroundSection final : public QWidget {
    Q_OBJECT
public:
    WorkspaceBackgroundSection(WorkspaceBackgroundModel& model, bool showsHeader,
                               QWidget* parent = nullptr);

    widgets::WorkspaceInspectorChoicePicker& modePicker() const { return *picker_; }
    // The controls shown below the divider (null for the transparent mode).
    QWidget* modeControls() const { return controls_; }
    bool showsSavingIndicator() const;
    // The collapsible group of a section standing alone with its own title; null when embedded.
    widgets::WorkspaceInspectorDisclosureGroup* disclosureGroup() const { return group_; }

private:
    void modelChanged();
    void rebuildControls();

    WorkspaceBackgroundModel& model_;
    widgets::WorkspaceInspectorChoicePicker* picker_ = nullptr;
    QVBoxLayout* controlsLayout_ = nullptr;
    QWidget* controls_ = nullptr;
    int controlsMode_ = -1;
    QWidget* saving_ = nullptr;
    widgets::WorkspaceInspectorDisclosureGroup* group_ = nullptr;
};

}  // namespace mirel::workspace
