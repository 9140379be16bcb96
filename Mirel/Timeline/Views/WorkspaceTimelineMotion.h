#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "Mirel/Widgets/Motion.h"

class QEasingCurve;

namespace mirel::timeline {

// How a change of the timeline panel animates: a duration and a curve. Every animation of the
// panel happens at once while the desktop asks for reduced motion.
struct TimelineMotion {
    enum class Curve { easeOut, easeInOut, criticalSpring };
    int milliseconds = 160;
    Curve curve = Curve::easeOut;

    // Hover, presentation and play-state changes of the bars and panels.
    static constexpr TimelineMotion interaction() { return {160, Curve::easeOut}; }
    // The hover and drag states of the duration bar and the trim handles.
    static constexpr TimelineMotion quickState() { return {100, Curve::easeOut}; }
    // Showing or hiding the camera animation track.
    static constexpr TimelineMotion trackReveal() { return {480, Curve::easeInOut}; }
    // A critically damped spring of 0.3 s response (it settles within about half a second).
    static constexpr TimelineMotion spring() { return {500, Curve::criticalSpring}; }

    QEasingCurve easingCurve() const;
};

// A number that moves to its target with a TimelineMotion, or jumps there while motion is
// reduced. Views keep one per animated state and repaint on `valueChanged`. Main thread only.
class TimelineAnimatedValue final : public widgets::InteractionAnimation {
public:
    TimelineAnimatedValue(qreal initialValue, TimelineMotion motion, QObject* parent = nullptr);
};

// The entrance and exit of a floating panel (the motion preset browser, the track picker, the
// trim tools): a picture of the panel scales from `fromScale` about an anchor while it fades,
// then the live panel takes its place. Under reduced motion the panel simply shows or hides. The
// anchor is a point of the panel in units of its size ((0, 0) top-leading, (1, 1) bottom-trailing).
class TimelinePanelTransition final : public QWidget {
    Q_OBJECT
public:
    static constexpr QPointF kTopLeading{0, 0};
    static constexpr QPointF kLeading{0, 0.5};
    static constexpr QPointF kBottomLeading{0, 1};

    // Shows `panel` (already placed) with the entrance.
    static void present(QWidget* panel, QPointF anchor, qreal fromScale,
                        TimelineMotion motion = TimelineMotion::interaction());
    // Plays the exit over a picture of `panel` taken now; the caller hides or deletes the panel
    // right after. Does nothing for a hidden panel.
    static void dismiss(QWidget* panel, QPointF anchor, qreal fromScale,
                        TimelineMotion motion = TimelineMotion::interaction());
    // The entrance running for `panel`, if any.
    static TimelinePanelTransition* running(const QWidget* panel);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TimelinePanelTransition(QWidget* panel, QPixmap picture, QPointF anchor, qreal fromScale,
                            bool entering, TimelineMotion motion);

    QPointer<QWidget> panel_;
    QPixmap picture_;
    QPointF anchor_;
    qreal fromScale_;
    bool entering_;
    TimelineAnimatedValue* progress_ = nullptr;
};

}  // namespace mirel::timeline
