#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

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
// was, since neither the pointer nor the focus reaches it. An overlay that is a popup window of its
// own (which holds the pointer and the keys itself) takes the focus and keeps Tab the same way, and
// the window it opened from is hidden from assistive technologies while it shows. The object
// belongs to the overlay.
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

    QWidget& overlay_;
    QPointer<QWidget> initialFocus_;
    QPointer<QWidget> focusBefore_;
    std::vector<QPointer<QWidget>> disabled_;
    std::vector<QPointer<QWidget>> hidden_;
    std::function<void()> escape_;
    std::function<void()> accept_;
    std::function<void()> outsidePress_;
    bool covering_ = false;
    // A pointer press on the covered content is under way.
    bool pressedOutside_ = false;
};

}  // namespace mirel::widgets
