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

// The plain button style of the dashboard for a stock button that has no chrome of its own
// (borderless icon buttons, text links, close buttons): the hover tint above over a rounded
// rectangle of `cornerRadius`, and the whole button at 82 % opacity while pressed, easing over
// 0.1 s (also while motion is reduced). The button keeps its own background, border and padding.
void applyDashboardPlainButtonStyle(QAbstractButton& button, qreal cornerRadius,
                                    DashboardButtonHoverTone tone);

// Draws the whole of `button` at `opacity` while it is held down and at full opacity otherwise,
// easing over `milliseconds` (0: at once). While another graphics effect holds the button (a
// disabled look) that effect stays and the button is not dimmed.
void dimWhilePressed(QAbstractButton& button, qreal opacity, int milliseconds);

// The opacity `button` is drawn at now (1 for a button that is not dimmed).
qreal pressedOpacityOf(const QAbstractButton& button);

}  // namespace mirel::widgets
