#pragma once

#include <QObject>
#include <memory>
#include <optional>

class QEasingCurve;
class QVariantAnimation;

namespace mirel::widgets {

// Whether animations run. Hover and press feedback, toggles, bubbles and panel transitions
// animate over a short ease-out curve, and all of them happen at once while the desktop asks for
// reduced motion (see DesktopPreferences for where that is read).
class Motion {
public:
    static bool isReduced();
    // Forces the answer, e.g. in tests; nullopt returns to the desktop's setting.
    static void setReducedOverride(std::optional<bool> reduced);

    // The duration of hover, press, toggle and bubble transitions.
    static constexpr int kInteractionMilliseconds = 160;
    // The ease-out curve of those transitions (a cubic Bézier from (0, 0) through (0.58, 1)).
    static QEasingCurve easeOut();
};

// A value that eases to its target over Motion::kInteractionMilliseconds along Motion::easeOut()
// (or over a duration and curve of its own), or jumps there at once while motion is reduced.
// Widgets keep one per animated state (hover, on/off, presentation) and repaint on
// `valueChanged`. Main thread only.
class InteractionAnimation : public QObject {
    Q_OBJECT

public:
    explicit InteractionAnimation(qreal initialValue, QObject* parent = nullptr);
    // Eases over `milliseconds` along `curve`; a duration of 0 or less always jumps.
    InteractionAnimation(qreal initialValue, int milliseconds, const QEasingCurve& curve,
                         QObject* parent = nullptr);
    ~InteractionAnimation() override;

    qreal value() const { return value_; }
    qreal target() const { return target_; }
    bool isRunning() const;
    // Animates also while motion is reduced (a fade, or a press dim, that stays).
    void setKeepsMotionWhenReduced(bool keeps) { keepsMotionWhenReduced_ = keeps; }

    // Eases from the present value to `target` (at once when motion is reduced).
    void animateTo(qreal target);
    // Sets the value without animating.
    void jumpTo(qreal target);

Q_SIGNALS:
    void valueChanged(qreal value);
    // The value reached its target.
    void finished();

private:
    void setValue(qreal value);

    qreal value_;
    qreal target_;
    int milliseconds_ = Motion::kInteractionMilliseconds;
    // None: Motion::easeOut().
    std::unique_ptr<QEasingCurve> curve_;
    bool keepsMotionWhenReduced_ = false;
    QVariantAnimation* animation_ = nullptr;
    // Set while a new run is set up: the values the animation reports then are not this one's.
    bool restarting_ = false;
};

}  // namespace mirel::widgets
