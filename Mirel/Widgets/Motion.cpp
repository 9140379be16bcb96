/*
 * Moves a number towards a target over time and signals each new value, or jumps straight there
 * when reduced motion applies or the duration is not positive. The reduced answer comes from a
 * process-wide override, or from the desktop preference while none is set. Animation ticks, jumps
 * and run ends all pass through setValue, so listeners hear only of real changes.
 */
#include "Mirel/Widgets/Motion.h"

#include <QEasingCurve>
#include <QPointF>
#include <QVariantAnimation>
#include <atomic>

#include "Mirel/Widgets/DesktopPreferences.h"

namespace mirel::widgets {
namespace {

// -1: no override; 0 or 1: the forced answer.
std::atomic<int> reducedOverride{-1};

}  // namespace

bool Motion::isReduced() {
    const int forced = reducedOverride.load();
    if (forced >= 0)
        return forced == 1;
    return DesktopPreferences::shared().reducesMotion();
}

void Motion::setReducedOverride(std::optional<bool> reduced) {
    reducedOverride.store(reduced ? (*reduced ? 1 : 0) : -1);
}

QEasingCurve Motion::easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The second control point is level with the end, so the curve starts fast and flattens out to
    // a stop.
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

InteractionAnimation::InteractionAnimation(qreal initialValue, QObject* parent)
    : QObject(parent), value_(initialValue), target_(initialValue) {}

InteractionAnimation::InteractionAnimation(qreal initialValue, int milliseconds,
                                           const QEasingCurve& curve, QObject* parent)
    : QObject(parent),
      value_(initialValue),
      target_(initialValue),
      milliseconds_(milliseconds),
      curve_(std::make_unique<QEasingCurve>(curve)) {}

InteractionAnimation::~InteractionAnimation() = default;

bool InteractionAnimation::isRunning() const {
    return animation_ != nullptr && animation_->state() == QAbstractAnimation::Running;
}

void InteractionAnimation::setValue(qreal value) {
    if (value == value_)
        return;
    value_ = value;
    Q_EMIT valueChanged(value_);
}

void InteractionAnimation::jumpTo(qreal target) {
    // Stopping a QVariantAnimation by hand emits no finished signal, so a jump that cuts a run
    // short reports its end once, below.
    if (animation_ != nullptr)
        animation_->stop();
    target_ = target;
    setValue(target);
    Q_EMIT finished();
}

void InteractionAnimation::animateTo(qreal target) {
    // Asking again for the target of a current run lets it go on instead of restarting its
    // duration.
    if (target == target_ && (isRunning() || value_ == target))
        return;
    if ((Motion::isReduced() && !keepsMotionWhenReduced_) || milliseconds_ <= 0) {
        jumpTo(target);
        return;
    }
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(milliseconds_);
        animation_->setEasingCurve(curve_ ? *curve_ : Motion::easeOut());
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            if (!restarting_)
                setValue(value.toReal());
        });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            setValue(target_);
            Q_EMIT finished();
        });
    }
    // Changing the ends of a stopped run reports a value between them; shown, it would reach a
    // listener that animates again, and so on without end.
    restarting_ = true;
    animation_->stop();
    target_ = target;
    // A run starts from the value now shown, so reversing does not skip: at 0.4 on the way to 1,
    // animateTo(0) goes from 0.4 to 0 over the full duration.
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    restarting_ = false;
    animation_->start();
}

}  // namespace mirel::widgets
