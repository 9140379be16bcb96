#include "Mirel/Dashboard/Views/DashboardAnimatedValue.h"

#include <QVariantAnimation>

#include "Mirel/Widgets/Motion.h"

namespace mirel::dashboard {

DashboardAnimatedValue::DashboardAnimatedValue(int milliseconds, QEasingCurve curve,
                                               QObject* parent)
    : QObject(parent), milliseconds_(milliseconds), curve_(std::move(curve)) {}

bool DashboardAnimatedValue::isRunning() const {
    return animation_ != nullptr && animation_->state() == QAbstractAnimation::Running;
}

void DashboardAnimatedValue::setValue(qreal value) {
    if (value == value_) {
        return;
    }
    value_ = value;
    Q_EMIT valueChanged(value_);
}

void DashboardAnimatedValue::jumpTo(qreal target) {
    if (animation_ != nullptr) {
        animation_->stop();
    }
    target_ = target;
    setValue(target);
    Q_EMIT finished();
}

void DashboardAnimatedValue::animateTo(qreal target) {
    if (target == target_ && (isRunning() || value_ == target)) {
        return;
    }
    if (widgets::Motion::isReduced() && !keepsMotionWhenReduced_) {
        jumpTo(target);
        return;
    }
    if (animation_ == nullptr) {
        animation_ = new QVariantAnimation(this);
        animation_->setDuration(milliseconds_);
        animation_->setEasingCurve(curve_);
        connect(animation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { setValue(value.toReal()); });
        connect(animation_, &QVariantAnimation::finished, this, [this] {
            setValue(target_);
            Q_EMIT finished();
        });
    }
    animation_->stop();
    target_ = target;
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->start();
}

}  // namespace mirel::dashboard
