#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace mirel::widgets {

// Keeps the key presses that a widget (the holder) takes while it holds the keyboard focus for a
// control that cannot hold it for now (a field disabled while its typed value saves, a block whose
// input is closed), and gives them to that control in order once it can take them again.
//
// While the hold lasts and the holder has its window's focus, the keys the control takes before
// the window's shortcuts run no shortcut, every press is kept with the control it was meant for
// (Tab and Backtab as steps of the focus, meant for whichever control the focus goes back to),
// and the releases go with their presses. A press meant for a control that went meanwhile stays
// that control's: it is given to no other. The hold ends, its keys dropped, when the person moves
// the focus elsewhere in the window or the holder is hidden; another window taking the focus
// leaves the hold for the person's return.
class WorkspaceKeyKeeper final : public QObject {
public:
    explicit WorkspaceKeyKeeper(QWidget& holder);
    ~WorkspaceKeyKeeper() override;

    // Told, at once, when the person comes back from another window while the hold lasts.
    void setOnReturn(std::function<void()> onReturn);
    // Told whenever the hold ends.
    void setOnEnd(std::function<void()> onEnd);
    // Takes a kept step of the focus (`next`, else previous) from the control the focus is on;
    // without one the step is given to the focus as the key that was pressed.
    void setFocusStep(std::function<void(bool next)> step);
    // Asked after a kept key reached `target` with more to come: whether the key asked for a save
    // that takes its turn later. The rest then wait for that save, kept for `target`.
    void setStartsSave(std::function<bool(QWidget& target)> startsSave);

    bool holds() const { return holding_; }
    bool hasKeys() const { return !keys_.empty(); }
    // The control the keys pressed now are meant for; none once it has gone.
    QWidget* control() const { return control_; }

    // Holds the keyboard for `control`, starting the hold or moving it: the keys pressed from now
    // are meant for it, it is named to the window's commands (before the focus moves: they are
    // validated on the focus change) and the holder takes the focus with a reason that scrolls
    // nothing. Keys kept so far stay.
    void hold(QWidget& control);
    // As `hold`, with the focus left where it is.
    void holdFor(QWidget& control);
    // Ends the hold: no control is named, no key is kept.
    void end();
    // Ends the hold, gives `control` the focus and then the kept keys meant for it, in order. A
    // kept step first goes on from `control` without bringing it into view on the way. The keys
    // still to come when the control is held again (a kept Return saved again) are kept for it.
    void giveTo(QWidget& control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Key {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool autoRepeat = false;
        bool step = false;          // Tab or Backtab, meant for no control of its own
        QPointer<QWidget> control;  // the control the press was meant for
    };

    // Whether a key reaching the holder now is kept: the hold lasts, the holder has its window's
    // focus, and no kept key is being given (the press a control leaves unaccepted climbs back).
    bool keeps() const;
    bool editsText() const;
    // Names `control` (or none) to the window's commands.
    void name(QWidget* control);
    // Gives `keys`, meant for `given`, to the focus in turn; those still to come when a control is
    // held again are kept, meant for the control the keys were reaching then.
    void replay(QWidget& given, std::vector<Key> keys);

    QWidget& holder_;
    bool holding_ = false;
    bool replaying_ = false;
    bool editsTextAtHold_ = false;  // of the control held, for the keys once it has gone
    QPointer<QWidget> control_;
    std::vector<Key> keys_;
    std::function<void()> onReturn_;
    std::function<void()> onEnd_;
    std::function<void(bool)> focusStep_;
    std::function<bool(QWidget&)> startsSave_;
    QMetaObject::Connection focusWatch_;
};

}  // namespace mirel::widgets
