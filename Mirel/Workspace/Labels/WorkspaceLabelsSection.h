#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSlot.h"

class QLabel;

namespace mirel::scene {
class ListInstalledDirectionalLabelFontsUseCase;
}
namespace mirel::widgets {
class WorkspaceInspectorChoicePicker;
class WorkspaceInspectorDisclosureGroup;
class WorkspaceInspectorHeaderActionButton;
}  // namespace mirel::widgets

namespace mirel::workspace {

class WorkspaceDeviceValueField;
class WorkspaceLabelAnchorDiagram;
class WorkspaceLabelsModel;
class WorkspaceLabelsPositionEditing;
class WorkspaceLabelTextEditor;

// The labels section: the slot diagram (whose selected slot opens the text editor), the anchor
// mode with its reset, the levitation field and the clear button. The installed fonts the font
// picker offers are loaded each time the section is shown; a load that fails, is cancelled by
// hiding, or whose pages do not advance stores nothing.
class WorkspaceLabelsSection final : public QWidget {
    Q_OBJECT
public:
    WorkspaceLabelsSection(
        WorkspaceLabelsModel& model, bool showsHeader,
        std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> listInstalledFonts,
        QWidget* parent = nullptr);
    ~WorkspaceLabelsSection() override;

    scene::SceneDirectionalLabelSlot selectedSlot() const { return selectedSlot_; }
    bool showsTextEditor() const { return showsTextEditor_; }
    const std::vector<std::string>& installedFontNames() const { return installedFontNames_; }
    // The fonts the picker offers for the selected slot: the slot's font first unless installed.
    std::vector<std::string> availableFonts() const;
    bool isLoadingFonts() const { return loadGeneration_ == activeLoad_ && activeLoad_ != 0; }

    void selectSlot(scene::SceneDirectionalLabelSlot slot);
    void setShowsTextEditor(bool shows);

    WorkspaceLabelAnchorDiagram& diagram() const { return *diagram_; }
    WorkspaceLabelTextEditor* textEditor() const;
    widgets::WorkspaceInspectorChoicePicker& modePicker() const { return *modePicker_; }
    widgets::WorkspaceInspectorHeaderActionButton& resetButton() const { return *reset_; }
    widgets::WorkspaceInspectorHeaderActionButton& clearButton() const { return *clear_; }
    WorkspaceDeviceValueField& levitationField() const { return *levitation_; }
    widgets::WorkspaceInspectorDisclosureGroup* disclosureGroup() const { return group_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void loadInstalledFonts();
    void requestFontPage(std::uint64_t generation, std::int64_t offset,
                         std::shared_ptr<std::vector<std::string>> names);

    WorkspaceLabelsModel& model_;
    // Shared with the font loads on workers, which may outlive the section and its workspace.
    std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> listInstalledFonts_;
    scene::SceneDirectionalLabelSlot selectedSlot_ = scene::SceneDirectionalLabelSlot::top;
    bool showsTextEditor_ = false;
    std::vector<std::string> installedFontNames_;
    std::uint64_t loadGeneration_ = 0;
    std::uint64_t activeLoad_ = 0;
    WorkspaceLabelAnchorDiagram* diagram_;
    widgets::WorkspaceInspectorChoicePicker* modePicker_;
    widgets::WorkspaceInspectorHeaderActionButton* reset_;
    widgets::WorkspaceInspectorHeaderActionButton* clear_;
    WorkspaceDeviceValueField* levitation_;
    widgets::WorkspaceInspectorDisclosureGroup* group_ = nullptr;
};

// The X and Y of the labels at the selected camera keyframe with a reset to (0, 0), disabled
// while the timeline cannot edit them.
class WorkspaceLabelsPositionControls final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceLabelsPositionControls(WorkspaceLabelsPositionEditing& model,
                                             QWidget* parent = nullptr);
    WorkspaceDeviceValueField& xField() const { return *x_; }
    WorkspaceDeviceValueField& yField() const { return *y_; }
    QWidget& resetButton() const { return *reset_; }

private:
    void refresh();

    WorkspaceLabelsPositionEditing& model_;
    QWidget* reset_;
    WorkspaceDeviceValueField* x_;
    WorkspaceDeviceValueField* y_;
};

// The labels panel of the inspector: the section without its header, and below a divider the
// position controls when the timeline offers label position editing.
class WorkspaceLabelsInspectorContent final : public QWidget {
    Q_OBJECT
public:
    WorkspaceLabelsInspectorContent(
        WorkspaceLabelsModel& labelsModel,
        std::shared_ptr<const scene::ListInstalledDirectionalLabelFontsUseCase> listInstalledFonts,
        WorkspaceLabelsPositionEditing* timelineModel, QWidget* parent = nullptr);
    WorkspaceLabelsSection& section() const { return *section_; }
    WorkspaceLabelsPositionControls* positionControls() const { return position_; }

private:
    WorkspaceLabelsSection* section_;
    WorkspaceLabelsPositionControls* position_ = nullptr;
};

}  // namespace mirel::workspace
