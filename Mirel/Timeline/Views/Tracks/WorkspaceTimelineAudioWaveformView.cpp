/*
 * Turns a sound's stored samples into an outline and paints it as a translucent area under a thin
 * line. points() does the checking and geometry without a painter, and paint() closes its result
 * down to the bottom edge. No state is kept between calls, so both rely solely on their arguments.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineAudioWaveformView.h"

#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <algorithm>
#include <cmath>

#include "Mirel/Timeline/Model/WorkspaceTimelineAudioPresenting.h"
#include "Mirel/Widgets/Palette.h"

namespace mirel::timeline {

std::optional<QPolygonF> WorkspaceTimelineAudioWaveformView::points(
    const QRectF& area, const WorkspaceTimelineAudioPresentation& p, double timelineDuration) {
    const double source = p.sourceDurationSeconds;
    // The negated comparisons also reject NaN, which a plain `<= 0` test would let through.
    if (!(area.width() > 0) || !(area.height() > 0) || !(timelineDuration > 0) || !(source > 0) ||
        !std::isfinite(p.sourceStartSeconds) || p.sourceStartSeconds < 0 ||
        p.sourceStartSeconds >= source || p.waveformSamples.empty() || !std::isfinite(p.volume) ||
        !(p.volume > 0) || p.isMuted)
        return std::nullopt;
    // About one point per unit of width plus the closing one: a width of 100.5 gives 102 points.
    // The lower bound of 2 keeps the division by `count - 1` valid.
    const int count = std::clamp(static_cast<int>(std::ceil(area.width())) + 1, 2, kMaximumPoints);
    const double amplitude = std::min(p.volume, 1.0);
    const double usable = std::max(area.height() - 4, 0.0);
    const auto samples = static_cast<double>(p.waveformSamples.size());
    QPolygonF line;
    line.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double x = double(i) / double(count - 1);
        const double t = timelineDuration * x;
        double s = 0;
        // A 4 s looping source at t = 9 s reads its position 1 s.
        if (p.loops) {
            s = std::fmod(t, source);
        } else {
            // A 10 s source starting at 7 s ends the line after 3 s of timeline.
            if (t > source - p.sourceStartSeconds)
                break;
            s = p.sourceStartSeconds + t;
        }
        // At the very end of the source the ratio is 1, so with 4 samples the floor gives 4; the
        // minimum brings it back to index 3.
        const auto index = static_cast<std::size_t>(
            std::min(samples - 1, std::floor(std::clamp(s / source, 0.0, 1.0) * samples)));
        line.append(QPointF(area.left() + area.width() * x,
                            area.bottom() - usable * amplitude * p.waveformSamples[index]));
    }
    return line;
}

void WorkspaceTimelineAudioWaveformView::paint(QPainter& painter, const QRectF& area,
                                               const WorkspaceTimelineAudioPresentation& p,
                                               double timelineDuration) {
    const auto line = points(area, p, timelineDuration);
    if (!line || line->isEmpty())
        return;
    QPainterPath fill;
    fill.moveTo(line->front().x(), area.bottom());
    for (const QPointF& point : *line)
        fill.lineTo(point);
    fill.lineTo(line->back().x(), area.bottom());
    fill.closeSubpath();
    QColor ink = widgets::Palette::timelineTextSecondary();
    painter.save();
    ink.setAlphaF(0.18);
    painter.fillPath(fill, ink);
    ink.setAlphaF(0.48);
    painter.setPen(QPen(ink, 0.8));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(*line);
    painter.restore();
}

}  // namespace mirel::timeline
