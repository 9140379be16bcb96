#pragma once

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"

class QLabel;
class QTextEdit;
class QTimer;

namespace mirel::widgets {
class WorkspaceInspectorIconButton;
}

namespace mirel::workspace {

class WorkspaceLabelsModel;
class WorkspaceLabelTextTools;

// The display-name key of a slot ("workspace.labels.slot.right_center").
std::string localizedTitleKey(scene::SceneDirectionalLabelSlot slot);

// Moves the keyboard focus into the text field lying under it whenever it is shown for a new
// request: up to six attempts 35 ms apart while the panel is still being laid out. Of the
// window's visible text fields the one overlapping it most wins (size breaks near-ties). It
// never takes pointer events.
class WorkspaceLabelTextFocusRequester final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceLabelTextFocusRequester(QWidget* parent = nullptr);

    void updateRequestID(scene::SceneDirectionalLabelSlot id);
    bool hasScheduledFocus() const { return hasScheduledFocus_; }
    bool isFocusing() const;
    // One attempt: focuses the best text field and puts the cursor at the end of its text.
    bool focusNearestTextView();

    static constexpr int kAttempts = 6;
    static constexpr int kRetryMilliseconds = 35;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleFocusIfNeeded();
    void cancelFocus();

    std::optional<scene::SceneDirectionalLabelSlot> requestID_;
    QTimer* timer_;
    int attemptsLeft_ = 0;
    bool hasScheduledFocus_ = false;
};

// The editor panel of one label slot: the slot's name with a close button, a multi-line field
// showing the text in the label's own font, colour and alignment (every keystroke a live preview,
// a rejected text put back), and the text tools. Leaving the screen commits the interaction.
class WorkspaceLabelTextEditor final : public QFrame {
    Q_OBJECT
public:
    WorkspaceLabelTextEditor(WorkspaceLabelsModel& model, scene::SceneDirectionalLabelSlot slot,
                             std::vector<std::string> availableFonts, std::function<void()> onClose,
                             QWidget* parent = nullptr);

    scene::SceneDirectionalLabelSlot slot() const { return slot_; }
    QTextEdit& textField() const { return *field_; }
    WorkspaceLabelTextTools& tools() const { return *tools_; }
    widgets::WorkspaceInspectorIconButton& closeButton() const { return *close_; }
    WorkspaceLabelTextFocusRequester& focusRequester() const { return *requester_; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void textEdited();

    WorkspaceLabelsModel& model_;
    scene::SceneDirectionalLabelSlot slot_;
    std::function<void()> onClose_;
    QLabel* title_;
    QTextEdit* field_;
    WorkspaceLabelTextFocusRequester* requester_;
    widgets::WorkspaceInspectorIconButton* close_;
    WorkspaceLabelTextTools* tools_;
    bool updating_ = false;
};

// A device outline with one button per label slot around it; the selected slot's button carries
// the text editor in a popover while `presentsEditor` is set. Shows the settings it is given.
class WorkspaceLabelAnchorDiagram final : public QWidget {
    Q_OBJECT
public:
    WorkspaceLabelAnchorDiagram(std::function<void(scene::SceneDirectionalLabelSlot)> onSelect,
                                std::function<QWidget*()> editorContent, QWidget* parent = nullptr);
    ~WorkspaceLabelAnchorDiagram() override;

    void setSettings(const scene::SceneDirectionalLabelSettings& settings);
    void setSelection(scene::SceneDirectionalLabelSlot slot);
    // Opens or closes the editor popover of the selected slot.
    void setPresentsEditor(bool presents);
    bool presentsEditor() const { return presentsEditor_; }
    // Called with false when the popover is dismissed from outside.
    void setOnPresentsEditorChanged(std::function<void(bool)> onChange) {
        onPresentsEditorChanged_ = std::move(onChange);
    }

    widgets::WorkspaceInspectorIconButton& button(scene::SceneDirectionalLabelSlot slot) const;
    // The symbol a slot's button shows now.
    std::string symbolName(scene::SceneDirectionalLabelSlot slot) const;
    QWidget* editor() const { return editor_; }
    QFrame* popover() const { return popover_; }

    static QPoint offset(scene::SceneDirectionalLabelSlot slot);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButtons();
    void placeButtons();
    void showPopover();
    void closePopover(bool notify);

    std::function<void(scene::SceneDirectionalLabelSlot)> onSelect_;
    std::function<QWidget*()> editorContent_;
    std::function<void(bool)> onPresentsEditorChanged_;
    scene::SceneDirectionalLabelSettings settings_;
    scene::SceneDirectionalLabelSlot selection_ = scene::SceneDirectionalLabelSlot::top;
    bool presentsEditor_ = false;
    std::map<scene::SceneDirectionalLabelSlot, widgets::WorkspaceInspectorIconButton*> buttons_;
    QPointer<QFrame> popover_;
    QPointer<QWidget> editor_;
    std::optional<scene::SceneDirectionalLabelSlot> popoverSlot_;
};

}  // namespace mirel::workspace
