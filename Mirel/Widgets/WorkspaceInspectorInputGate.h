#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace mirel::widgets {

class WorkspaceImmediateHelp;

// Wraps a block of an inspector whose input depends on the state of another model (for example
// the camera controls while the timeline saves). While the gate is closed a transparent shield
// over the block swallows clicks and drags, the wheel scrolls what holds the block without
// reaching it, and a control of the block that has the keyboard focus keeps its keys: the gate
// holds the focus for it (named to the window's commands, so that no window shortcut runs on the
// keys it takes), keeps every key press in order and gives them to it once the gate opens again
// (none when the control went meanwhile, or the person took the focus elsewhere). The block keeps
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
    // While the gate holds the focus for a control: keys that control takes before the window's
    // shortcuts run none, and every key press (Tab among them) is kept for it.
    bool event(QEvent* event) override;
    // A gate hidden lets go of the keys it keeps; Qt hands the focus on.
    void hideEvent(QHideEvent* event) override;

private:
    // A key press kept while the gate is closed.
    struct HeldKey {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat = false;
    };

    // Takes the focus from `control`, a control of the block, and holds it for that control.
    void holdFocusFor(QWidget& control);
    // Gives the focus and the kept keys back to the control the gate held them for.
    void giveBackFocus();
    // Whether the gate holds the focus for a control now.
    bool holdsKeys() const;
    // Ends the hold: no control is named to the window's commands, no key is kept.
    void endHold();
    // Gives `keys` to the focus in turn; those still to come when the gate closes on a control
    // again are kept for that hold.
    void replayHeldKeys(std::vector<HeldKey> keys);

    QWidget* content_;
    QWidget* shield_;
    WorkspaceImmediateHelp* help_ = nullptr;  // a child of the gate
    std::optional<QString> hint_;
    bool acceptsInput_ = true;
    // The control the gate holds the focus for, and the presses kept for it in the order they came.
    // The gate holds on while the control goes, and gives the keys to none.
    bool holding_ = false;
    bool heldEditsText_ = false;
    bool replaying_ = false;  // a kept press is being given to the control
    QPointer<QWidget> heldControl_;
    std::vector<HeldKey> heldKeys_;
    QMetaObject::Connection focusWatch_;
};

}  // namespace mirel::widgets
