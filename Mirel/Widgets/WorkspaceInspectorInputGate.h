#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

namespace mirel::widgets {

class WorkspaceImmediateHelp;
class WorkspaceKeyKeeper;

// Wraps a block of an inspector whose input depends on the state of another model (for example
// the camera controls while the timeline saves). While the gate is closed a transparent shield
// over the block swallows clicks and drags, the wheel scrolls what holds the block without
// reaching it, and a control of the block that has the keyboard focus keeps its keys: the gate
// holds the focus for it (named to the window's commands, so that no window shortcut runs on the
// keys it takes), keeps every key press in order and gives them to it once the gate opens again
// (none when the control went meanwhile, is hidden or disabled then, or the person took the
// focus elsewhere; a block hidden and shown again meanwhile gets them). The block keeps
// its enabled look; `setContentEnabled(false)` draws it disabled as well. An
// optional hint is shown as immediate help while the pointer is over the block, whatever the
// gate's state (set none to attach no help).
class WorkspaceInspectorInputGate final : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceInspectorInputGate(QWidget* content, QWidget* parent = nullptr);
    ~WorkspaceInspectorInputGate() override;

    QWidget* content() const { return content_; }
    bool acceptsInput() const { return acceptsInput_; }
    void setAcceptsInput(bool accepts);
    void setContentEnabled(bool enabled);
    void setHint(std::optional<QString> hint);
    const std::optional<QString>& hint() const { return hint_; }
    // The help while a hint is set.
    WorkspaceImmediateHelp* help() const { return help_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the focus and the kept keys back to the control the gate held them for.
    void giveBackFocus();

    QWidget* content_;
    QWidget* shield_;
    WorkspaceImmediateHelp* help_ = nullptr;  // a child of the gate
    std::optional<QString> hint_;
    bool acceptsInput_ = true;
    // Holds the focus for a focused control of the block while the gate is closed, and keeps the
    // presses for it. It holds on while the control goes, and gives the keys to none.
    std::unique_ptr<WorkspaceKeyKeeper> keeper_;
};

}  // namespace mirel::widgets
