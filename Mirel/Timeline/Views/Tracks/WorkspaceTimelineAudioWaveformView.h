#pragma once

#include <QPolygonF>
#include <optional>

class QPainter;
class QRectF;

namespace mirel::timeline {

struct WorkspaceTimelineAudioPresentation;

// Draws a sound's waveform along a stretch of the timeline: the peaks as a filled area rising
// from the bottom edge, with a thin outline, heights scaled by the volume (capped at 1). A muted,
// silent-volume or empty presentation draws nothing. Without looping the sound starts at its
// start time and the drawing stops where the sound ends; with looping it repeats from 0.
class WorkspaceTimelineAudioWaveformView {
public:
    static constexpr int kMaximumPoints = 2400;

    // The outline's points in `area` (at most kMaximumPoints whatever its width), for
    // `timelineDuration` seconds across its width; nothing when there is nothing to draw.
    static std::optional<QPolygonF> points(const QRectF& area,
                                           const WorkspaceTimelineAudioPresentation& presentation,
                                           double timelineDuration);
    static void paint(QPainter& painter, const QRectF& area,
                      const WorkspaceTimelineAudioPresentation& presentation,
                      double timelineDuration);
};

}  // namespace mirel::timeline
