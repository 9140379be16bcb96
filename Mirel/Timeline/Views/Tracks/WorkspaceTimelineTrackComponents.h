#pragma once

#include <QBrush>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"

class QPainter;

namespace mirel::timeline {

struct WorkspaceTimelineGeometry;

// The drawing pieces every track of the timeline is made of. They draw only from the values they
// are given; a time's x is 28 + pointsPerSecond × t, t clamped into [0, duration]. Main thread.

// The shared fills: camera clips, track lanes and primary track bodies (top-to-bottom gradients
// over `rect`).
namespace WorkspaceTimelineTrackSurface {
QColor camera();
QBrush lane(const QRectF& rect);
QBrush primary(const QColor& color, const QRectF& rect);
}  // namespace WorkspaceTimelineTrackSurface

// The lit, inset look of a track body, a clip, the duration bar or a trim selection: a shading
// gradient, an inner shadow, a rim light tinted by `accent` and the state outline.
struct WorkspaceTimelineTrackBevel {
    double cornerRadius = 12;
    QColor accentColor;
    bool isHovered = false;
    bool isSelected = false;
    bool isDragging = false;

    void paint(QPainter& painter, const QRectF& rect) const;
};

// A camera clip's body: fill, bevel, drop shadow and (at least 24 pt high, with a preset) a
// miniature of its easing curve.
struct WorkspaceTimelineClipSurface {
    double fillOpacity = 1;
    bool isHovered = false;
    bool isSelected = false;
    bool isDragging = false;
    std::optional<scene::SceneCameraAnimationEasingPreset> easingPreset;

    static double cornerRadius(double width, double height);
    // Draws the clip into `rect`; clips of one size and state share one cached image.
    void paint(QPainter& painter, const QRectF& rect) const;
    // Draws the clip's shapes directly, without the cache.
    void paintShape(QPainter& painter, const QRectF& rect) const;
};

// The points of an easing curve's miniature in a w × h box: max(24, ⌊w / 3⌋) segments, progress
// 0 a seventh of the height above the bottom and 1 a seventh below the top.
namespace WorkspaceTimelineClipEasingCurve {
int segmentCount(double width);
std::vector<QPointF> points(scene::SceneCameraAnimationEasingPreset preset, double width,
                            double height);
}  // namespace WorkspaceTimelineClipEasingCurve

// The ruler, the grid and the pointers (playhead and skimmer), drawn for the visible x range only.
namespace WorkspaceTimelineRuler {
// The closed range of tick indexes to draw for ticks `interval` seconds apart, one interval of
// margin on each side; never empty.
std::pair<long long, long long> visibleTickIndexes(const WorkspaceTimelineGeometry& geometry,
                                                   std::pair<double, double> visibleXRange,
                                                   double interval);
// The label of a major tick at `time` seconds: whole minutes and seconds. Where major ticks are
// less than a second apart, a tick between whole seconds also shows the fraction ("0:01.5") with
// as many decimals as the spacing needs, so that no label repeats the second before it.
std::string majorTickLabel(double time, double majorInterval);
// Dots for minor ticks (and a larger one at 0), time labels for the other major ticks, within a
// band `height` high from the top.
void paintRuler(QPainter& painter, const WorkspaceTimelineGeometry& geometry,
                std::pair<double, double> visibleXRange, double height);
void paintGrid(QPainter& painter, const WorkspaceTimelineGeometry& geometry,
               std::pair<double, double> visibleXRange, double top, double height);
// A line with a drop-shaped head at the top; thinner for the skimmer.
void paintPointer(QPainter& painter, double x, double height, const QColor& color, bool isSkimmer);
}  // namespace WorkspaceTimelineRuler

}  // namespace mirel::timeline
