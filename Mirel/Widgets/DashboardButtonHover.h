#pragma once

#include <QColor>
#include <QObject>
#include <QtGlobal>

class QAbstractButton;
class QWidget;

namespace mirel::widgets {

class DashboardButtonHoverOverlay;
class InteractionAnimation;

// The tint laid over a dashboard button while the pointer is on it.
enum class DashboardButtonHoverTone { standard, inverted, accent, destructive };

// The tint for `tone`: black 5.5 %, white 11 %, the dashboard blue or danger red at 10 %, and
// fully transparent unless the button is hovered and enabled.
QColor dashboardButtonHoverTint(DashboardButtonHoverTone tone, bool hovering, bool enabled);

// A plain dashboard button draws its whole label at this opacity while pressed.
inline constexpr qreal kDashboardPlainButtonPressedOpacity = 0.82;

// The hover tint of a dashboard control that draws itself with a stock style: a rounded surface
// of `cornerRadius` laid over the whole control in the tint of `tone` while the pointer is on it
// and the control is enabled. The surface takes no clicks. The tint eases in and out over 0.12 s,
// at once while motion is reduced. Main thread; it lives as long as the control.
class DashboardButtonHoverModifier final : public QObject {
    Q_OBJECT
public:
    static DashboardButtonHoverModifier* apply(QWidget& control, qreal cornerRadius,
                                               DashboardButtonHoverTone tone);
    // The modifier applied to `control`, or null.
    static DashboardButtonHoverModifier* of(const QWidget& control);

    bool isHovering() const { return hovering_; }
    // While inactive no tint shows, as for a row that is no button (active at first).
    void setActive(bool active);
    void setTone(DashboardButtonHoverTone tone);
    // The tint drawn now (transparent while not hovered, partway while easing).
    QColor currentTint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DashboardButtonHoverModifier(QWidget& control, qreal cornerRadius,
                                 DashboardButtonHoverTone tone);
    void setHovering(bool hovering);

    QWidget& control_;
    DashboardButtonHoverTone tone_;
    bool hovering_ = false;
    bool active_ = true;
    InteractionAnimation* progress_ = nullptr;
    DashboardButtonHoverOverlay* overlay_ = nullptr;
};

// Where a plain dashboard button takes clicks.
enum class DashboardButtonHitArea {
    roundedRect,  // inside the rounded rectangle of the style's radius only
    wholeRect,    // anywhere on the button (a small icon button whose frame is its target)
};

// The plain button style of the dashboard for a stock button that has no chrome of its own
// (borderless icon buttons, text links, close buttons): the hover tint above over a rounded
// rectangle of `cornerRadius`, clicks taken inside that rectangle only (unless `hitArea` says
// otherwise), and the whole button at 82 % opacity while pressed, easing over 0.1 s (also while
// motion is reduced). The button keeps its own background, border and padding.
void applyDashboardPlainButtonStyle(
    QAbstractButton& button, qreal cornerRadius, DashboardButtonHoverTone tone,
    DashboardButtonHitArea hitArea = DashboardButtonHitArea::roundedRect);

// Makes `button` take presses only inside the rounded rectangle of `cornerRadius` over its
// whole rect: a press in a corner outside it goes on to the widget beneath, and a drag from the
// inside into a corner lets the button go as a drag off its edge does.
void acceptClicksInsideRoundedRect(QAbstractButton& button, qreal cornerRadius);

// Draws the whole of `button` at `opacity` and scaled about its centre by `scale` while it is held
// down, and at full opacity and size otherwise, easing over `milliseconds` (0: at once). While
// another graphics effect holds the button (a disabled look) that effect stays and the button is
// neither dimmed nor scaled.
void dimWhilePressed(QAbstractButton& button, qreal opacity, int milliseconds, qreal scale = 1);

// The opacity `button` is drawn at now (1 for a button that is not dimmed).
qreal pressedOpacityOf(const QAbstractButton& button);
// The scale `button` is drawn at now (1 for a button that is not scaled).
qreal pressedScaleOf(const QAbstractButton& button);

}  // namespace mirel::widgets
