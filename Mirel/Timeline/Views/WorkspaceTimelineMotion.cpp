/*
 * Turns a TimelineMotion into a Qt easing curve and plays the entrance and exit of floating panels
 * as a scaled, fading picture. An entrance photographs the panel, veils the live widget and lifts
 * the veil when the progress value finishes; an exit photographs it and runs the same progress
 * from 1 to 0. Either picture is a sibling of the panel and deletes itself at the end. The picture
 * has to be taken while no veil is on.
 */
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QPointF>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "Mirel/Widgets/Motion.h"

namespace mirel::timeline {

namespace {

// A critically damped spring of 0.3 s response released at rest, over the 0.5 s the motion
// lasts: x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / 0.3, scaled so that it ends exactly at 1.
qreal criticalSpring(qreal progress) {
    constexpr double kResponse = 0.3;
    constexpr double kSeconds = TimelineMotion::spring().milliseconds / 1000.0;
    constexpr double omega = 2 * std::numbers::pi / kResponse;
    const auto at = [](double t) { return 1 - (1 + omega * t) * std::exp(-omega * t); };
    // at(0.5) is about 0.9997, so the division lifts the end to exactly 1. Half way, at 0.25 s, ωt
    // is about 5.24 and the result about 0.967.
    return at(std::clamp<double>(progress, 0, 1) * kSeconds) / at(kSeconds);
}

}  // namespace

QEasingCurve TimelineMotion::easingCurve() const {
    switch (curve) {
        case Curve::easeOut:
            return widgets::Motion::easeOut();
        case Curve::easeInOut: {
            QEasingCurve easing(QEasingCurve::BezierSpline);
            easing.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
            return easing;
        }
        case Curve::criticalSpring: {
            QEasingCurve easing;
            easing.setCustomType(&criticalSpring);
            return easing;
        }
    }
    return widgets::Motion::easeOut();
}

// MARK: Animated value

TimelineAnimatedValue::TimelineAnimatedValue(qreal initialValue, TimelineMotion motion,
                                             QObject* parent)
    : InteractionAnimation(initialValue, motion.milliseconds, motion.easingCurve(), parent) {}

// MARK: Panel transition

namespace {
constexpr const char* kEntranceVeil = "mirel.timeline.panelEntranceVeil";

// Activating the layout first puts the children in their places even if the panel has not been
// shown yet.
QPixmap pictureOf(QWidget* panel) {
    if (QLayout* layout = panel->layout())
        layout->activate();
    return panel->grab();
}

// The live panel is drawn by its entrance's picture until the entrance ends: it shows (and takes
// the keys and readers) from the start, unseen under a veil of no opacity.
void veil(QWidget* panel) {
    auto* effect = new QGraphicsOpacityEffect(panel);
    effect->setObjectName(kEntranceVeil);
    effect->setOpacity(0);
    panel->setGraphicsEffect(effect);
}

void unveil(QWidget* panel) {
    // The name tells this veil from another effect on the panel, which is left in place.
    if (QGraphicsEffect* effect = panel->graphicsEffect();
        effect != nullptr && effect->objectName() == QLatin1String(kEntranceVeil))
        panel->setGraphicsEffect(nullptr);
}
}  // namespace

TimelinePanelTransition::TimelinePanelTransition(QWidget* panel, QPixmap picture, QPointF anchor,
                                                 qreal fromScale, bool entering,
                                                 TimelineMotion motion)
    : QWidget(panel->parentWidget()),
      panel_(panel),
      picture_(std::move(picture)),
      anchor_(anchor),
      fromScale_(fromScale),
      entering_(entering) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(panel->geometry());
    progress_ = new TimelineAnimatedValue(entering ? 0 : 1, motion, this);
    connect(progress_, &TimelineAnimatedValue::valueChanged, this, [this] { update(); });
    // The panel may have been deleted meanwhile, hence the test of panel_. Deletion is deferred
    // because the signal comes from a child of this widget.
    connect(progress_, &TimelineAnimatedValue::finished, this, [this] {
        if (entering_ && panel_) {
            unveil(panel_);
            panel_->raise();
        }
        hide();
        deleteLater();
    });
    show();
    raise();
    progress_->animateTo(entering ? 1 : 0);
}

void TimelinePanelTransition::present(QWidget* panel, QPointF anchor, qreal fromScale,
                                      TimelineMotion motion) {
    if (panel == nullptr)
        return;
    if (widgets::Motion::isReduced() || panel->parentWidget() == nullptr) {
        panel->show();
        panel->raise();
        return;
    }
    panel->hide();
    QPixmap picture = pictureOf(panel);
    // The veil goes on while the panel is hidden and after its picture is taken, so no frame shows
    // it at full strength and the picture is not blank.
    veil(panel);
    panel->show();
    panel->raise();
    new TimelinePanelTransition(panel, std::move(picture), anchor, fromScale, true, motion);
}

void TimelinePanelTransition::dismiss(QWidget* panel, QPointF anchor, qreal fromScale,
                                      TimelineMotion motion) {
    if (panel == nullptr || panel->parentWidget() == nullptr || widgets::Motion::isReduced())
        return;
    // An entrance still under way is replaced by the exit.
    if (TimelinePanelTransition* entering = running(panel)) {
        // Detached first, so that running() no longer finds it and its finished handler cannot
        // raise the panel the caller is about to hide.
        entering->panel_ = nullptr;
        // The veil has to go before pictureOf(), which would otherwise capture a transparent
        // panel.
        unveil(panel);
        entering->deleteLater();
        entering->hide();
    } else if (!panel->isVisible()) {
        return;
    }
    new TimelinePanelTransition(panel, pictureOf(panel), anchor, fromScale, false, motion);
}

TimelinePanelTransition* TimelinePanelTransition::running(const QWidget* panel) {
    if (panel == nullptr || panel->parentWidget() == nullptr)
        return nullptr;
    for (auto* transition : panel->parentWidget()->findChildren<TimelinePanelTransition*>(
             Qt::FindDirectChildrenOnly)) {
        // A finished transition is hidden but lives until its deferred deletion; the visibility
        // test leaves it out.
        if (transition->entering_ && transition->panel_ == panel && transition->isVisible())
            return transition;
    }
    return nullptr;
}

void TimelinePanelTransition::paintEvent(QPaintEvent*) {
    const qreal t = std::clamp<qreal>(progress_->value(), 0, 1);
    if (t <= 0 || picture_.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(t);
    // With fromScale 0.9 and t 0.5 the scale is 0.95. The anchor stays fixed because the painter
    // moves there, scales and moves back.
    const qreal scale = fromScale_ + (1 - fromScale_) * t;
    const QPointF corner(anchor_.x() * width(), anchor_.y() * height());
    painter.translate(corner);
    painter.scale(scale, scale);
    painter.translate(-corner);
    // The source rectangle is in the pixmap's own pixels, which outnumber the widget's points on a
    // high-density screen.
    painter.drawPixmap(QRectF(rect()), picture_, QRectF(picture_.rect()));
}

}  // namespace mirel::timeline
