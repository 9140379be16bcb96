/*
 * Shows a centred sentence about the video's length, with a turning ring before it until reading
 * the length has failed. Being shown and a change through setFailed() both lead to
 * refreshTurning(), which alone starts the timer; each tick advances the angle that paintEvent()
 * draws. The sentence painted and the accessible name both come from text(), so they agree.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineVideoTrimStatusView.h"

#include <QPainter>
#include <QTimer>

#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
constexpr int kIndicatorDiameter = 12;
constexpr int kIndicatorSpacing = 12;
}  // namespace

WorkspaceTimelineVideoTrimStatusView::WorkspaceTimelineVideoTrimStatusView(QWidget* parent)
    : QWidget(parent), turn_(new QTimer(this)) {
    setObjectName("workspace.timeline.videoTrimStatus");
    setMinimumHeight(4);
    turn_->setInterval(50);
    connect(turn_, &QTimer::timeout, this, [this] {
        // Twelve ticks of 50 ms make a full turn, so the ring goes round in 0.6 s and the angle
        // stays within 0 … 330.
        angle_ = (angle_ + 30) % 360;
        update();
    });
    widgets::Localization::shared().track(this, [this] {
        setAccessibleName(text());
        update();
    });
}

QString WorkspaceTimelineVideoTrimStatusView::text() const {
    return widgets::localized(failed_ ? "workspace.timeline.videoDurationUnavailable"
                                      : "workspace.timeline.loadingVideoDuration");
}

void WorkspaceTimelineVideoTrimStatusView::setFailed(bool failed) {
    if (failed == failed_)
        return;
    failed_ = failed;
    setAccessibleName(text());
    refreshTurning();
    update();
}

void WorkspaceTimelineVideoTrimStatusView::refreshTurning() {
    if (isVisible() && !failed_ && !widgets::Motion::isReduced())
        turn_->start();
    else
        turn_->stop();
}

void WorkspaceTimelineVideoTrimStatusView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshTurning();
}

void WorkspaceTimelineVideoTrimStatusView::hideEvent(QHideEvent* event) {
    // Stopped directly rather than through refreshTurning(): when the window system hides the
    // widget, as on minimising, isVisible() stays true and the timer would be started again.
    turn_->stop();
    QWidget::hideEvent(event);
}

void WorkspaceTimelineVideoTrimStatusView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillRect(area, WorkspaceTimelineTrackSurface::lane(area));
    const QFont& font = widgets::Typography::metadata();
    const QString shown = text();
    const double textWidth = QFontMetricsF(font).horizontalAdvance(shown);
    const double indicator = failed_ ? 0 : kIndicatorDiameter + kIndicatorSpacing;
    // Ring and text are centred as one group: in a 300 pt lane with a 120 pt sentence the ring's
    // box starts at 78 and the text at 102; after a failure the text alone starts at 90.
    double left = (area.width() - textWidth - indicator) / 2;
    const QColor ink = widgets::Palette::timelineTextSecondary();
    if (!failed_) {
        const QRectF circle(left + 1, area.center().y() - kIndicatorDiameter / 2.0 + 1,
                            kIndicatorDiameter - 2, kIndicatorDiameter - 2);
        QColor track = ink;
        track.setAlphaF(track.alphaF() * 0.3);
        painter.setPen(QPen(track, 1.5));
        painter.drawEllipse(circle);
        painter.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negated start
        // turns the 100° arc clockwise.
        painter.drawArc(circle, -angle_ * 16, 100 * 16);
        left += indicator;
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(left, 0, textWidth + 1, area.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

}  // namespace mirel::timeline
