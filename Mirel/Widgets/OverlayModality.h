#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;
class QWidget;

namespace mirel::widgets {

// Makes `overlay` (a sheet, dialog or popover drawn inside its window over other content) the
// only part of its window the keyboard and assistive technologies reach while it shows, however
// it was opened: on show the focus goes to its first control (or the one `setInitialFocus`
// names), and again whenever its window takes the keys back while the focus is outside it; Tab
// and Shift+Tab come round inside it; what it covers (every other widget of its window beside
// the overlay's own ancestors) is disabled and hidden from assistive technologies; on hide the
// covered content is given back and the focus returns where it was before. Escape and a Return
// no control inside took reach `setEscape` and `setReturn` when they are set; otherwise they
// travel on as usual (a focused button presses itself, see `installKeyboardActivation`). A click
// of the pointer on what it covers reaches `setOutsidePress` (run on its release) when it is set
// (a popover closes) and nothing else; such a popover leaves what it covers enabled, looking as it
// was, since neither the pointer nor the focus reaches it. The keys of its window are the
// overlay's: a shortcut of what it covers or of the window itself (close, undo, delete, play) does
// not run, and its key goes to the focused control inside instead, as if no shortcut held it; the
// overlay's own shortcuts run, and so do those marked by `passOverlays`. An overlay that is a popup
// window of its own (which holds the pointer and the keys itself) takes the focus and keeps Tab the
// same way, and the window it opened from is hidden from assistive technologies while it shows. The
// object belongs to the overlay.
class OverlayModality final : public QObject {
    Q_OBJECT
public:
    explicit OverlayModality(QWidget& overlay);
    ~OverlayModality() override;

    // The control the focus goes to when the overlay shows, instead of its first one.
    void setInitialFocus(QWidget* widget);
    // What Escape does inside the overlay (nothing of the covered content sees it).
    void setEscape(std::function<void()> escape);
    // What Return or Enter does when no control inside the overlay took it.
    void setReturn(std::function<void()> accept);
    // What a click on the covered content does, on its release (it goes no further).
    void setOutsidePress(std::function<void()> press);

    bool isCovering() const { return covering_; }
    // The overlay modality of `overlay`, if it has one.
    static OverlayModality* of(const QWidget& overlay);
    // Whether an overlay covers `window` now: one inside it, or a popup window opened from it.
    static bool coversWindow(const QWidget& window);
    // Whether an overlay covering `window` keeps the shortcut of `owner` (an action, a shortcut
    // or a widget) from running, for whatever delivers a key to that window by itself.
    static bool keepsShortcutFrom(const QWidget& window, const QObject& owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cover();
    void coverSurroundings();
    void uncover();
    void focusInside();
    bool isInside(const QObject* object) const;
    // Whether `object` lies in an overlay that began covering after this one.
    bool isInsideNewer(const QObject* object) const;
    // Whether the shortcut `owner` (a shortcut, an action or a widget's own) answers while the
    // overlay holds the keys of its window.
    bool answersShortcut(const QObject& owner) const;
    bool coversWindowItself(const QWidget& window) const;

    QWidget& overlay_;
    QPointer<QWidget> initialFocus_;
    QPointer<QWidget> focusBefore_;
    std::vector<QPointer<QWidget>> disabled_;
    std::vector<QPointer<QWidget>> hidden_;
    std::function<void()> escape_;
    std::function<void()> accept_;
    std::function<void()> outsidePress_;
    // The key Qt last offered the focused control before looking it up among the shortcuts.
    std::unique_ptr<QKeyEvent> offeredKey_;
    // That key is being given to the focused control.
    bool redeliveringKey_ = false;
    bool covering_ = false;
    // A pointer press on the covered content is under way.
    bool pressedOutside_ = false;
};

// Marks the shortcut of `shortcut` (a QAction or a QShortcut) as one that keeps running while an
// overlay holds the keys of its window: a command of the application, not of what is covered.
void passOverlays(QObject& shortcut);

}  // namespace mirel::widgets
