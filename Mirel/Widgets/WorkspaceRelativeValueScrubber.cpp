/*
 * Wraps the thumb control in a strip of fixed height, passes its three drag signals on and answers
 * them by moving the thumb: a damped offset during the drag, an animation back to the centre
 * afterwards. The current offset lives in the thumb control alone, which is where both
 * `handleOffset` and `springBack` read it.
 */
#include "Mirel/Widgets/WorkspaceRelativeValueScrubber.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/WorkspaceRelativeSliderThumbControl.h"

namespace mirel::widgets {

namespace {
constexpr double kGain = 0.12 * 0.88;
constexpr double kLimit = 8;
// A spring of response 0.18 s and damping 0.76 settles in about a third of a second with a
// small overshoot.
constexpr int kSpringMilliseconds = 320;
}  // namespace

WorkspaceRelativeValueScrubber::WorkspaceRelativeValueScrubber(QWidget* parent)
    : QWidget(parent), thumb_(new WorkspaceRelativeSliderThumbControl(this)) {
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(thumb_);
    thumb_->setFixedHeight(kHeight);
    setAccessibleName(QString());
    connect(thumb_, &WorkspaceRelativeSliderThumbControl::dragChanged, this, [this](QSizeF t) {
        // A new drag can begin while the thumb is still springing back; left running, the
        // animation would overwrite the offset set below. It is null until the first spring.
        if (spring_)
            spring_->stop();
        thumb_->setVisualOffset(handleOffsetFor(t.width(), Motion::isReduced()));
        // The owner gets the full translation; gain and limit affect only the drawn thumb.
        Q_EMIT dragChanged(t);
    });
    connect(thumb_, &WorkspaceRelativeSliderThumbControl::dragEnded, this, [this](QSizeF t) {
        // Emitted before the spring starts, so a slot still reads the dragged offset from
        // `handleOffset()`.
        Q_EMIT dragEnded(t);
        springBack();
    });
    connect(thumb_, &WorkspaceRelativeSliderThumbControl::dragCancelled, this, [this] {
        Q_EMIT dragCancelled();
        springBack();
    });
}

double WorkspaceRelativeValueScrubber::handleOffsetFor(double dx, bool reduceMotion) {
    if (reduceMotion)
        return 0;
    // A drag of 50 pixels gives 5.28; one of 100 would give 10.56 and is held at 8, a limit
    // reached at about 76 pixels.
    return std::clamp(dx * kGain, -kLimit, kLimit);
}

double WorkspaceRelativeValueScrubber::handleOffset() const {
    return thumb_->visualOffset();
}

void WorkspaceRelativeValueScrubber::setStripVisible(bool visible) {
    if (visible == isStripVisible_)
        return;
    isStripVisible_ = visible;
    // Transparent and click-through while hidden, keeping its space in the layout.
    thumb_->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    // The strip covers the same area as the thumb control, so it has to let the pointer through as
    // well.
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(thumb_->graphicsEffect());
    // Created on the first change of visibility and reused after that; the thumb control owns it.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(thumb_);
        thumb_->setGraphicsEffect(effect);
    }
    effect->setOpacity(visible ? 1.0 : 0.0);
}

void WorkspaceRelativeValueScrubber::setDragging(bool dragging) {
    thumb_->setDragging(dragging);
}

void WorkspaceRelativeValueScrubber::setHelp(const QString& help) {
    setToolTip(help);
}

void WorkspaceRelativeValueScrubber::springBack() {
    // With no distance to cover, or with motion reduced, the thumb is put at the centre without an
    // animation.
    if (Motion::isReduced() || thumb_->visualOffset() == 0) {
        thumb_->setVisualOffset(0);
        return;
    }
    if (!spring_) {
        // Built once and owned by the strip, so `valueChanged` is connected a single time however
        // many drags follow.
        spring_ = new QVariantAnimation(this);
        spring_->setDuration(kSpringMilliseconds);
        // OutBack runs past its end value before settling: a thumb released at 8 goes slightly
        // below 0 and then returns to it.
        QEasingCurve curve(QEasingCurve::OutBack);
        curve.setOvershoot(0.6);
        spring_->setEasingCurve(curve);
        connect(spring_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { thumb_->setVisualOffset(v.toDouble()); });
    }
    spring_->stop();
    // Each run starts from where the thumb is now, so it does not jump when the spring begins.
    spring_->setStartValue(thumb_->visualOffset());
    spring_->setEndValue(0.0);
    spring_->start();
}

}  // namespace mirel::widgets
