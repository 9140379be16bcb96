/*
 * Draws the timeline's pieces with a caller's painter: lane and body fills, the bevel, camera
 * clips with their easing miniature, the ruler, the grid and the pointers. A clip goes through
 * `paint`, which copies a cached image where it can and otherwise falls to `paintShape`, which
 * layers shadow, fill, bevel and curve. The ruler and the grid both pick tick indexes with
 * `visibleTickIndexes` and place them with `positionX`, so labels and grid lines agree. Apart from
 * the passed values and the palette, the state kept between calls is the clip image cache and the
 * camera colour, both function statics used without a lock, hence one thread.
 */
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineTrackComponents.h"

#include <QCache>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>

#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineGeometry.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTimecode.h"
#include "Mirel/Widgets/Palette.h"
#include "Mirel/Widgets/Shadow.h"
#include "Mirel/Widgets/Typography.h"

namespace mirel::timeline {

namespace {
using widgets::Palette;
constexpr double kInset = WorkspaceTimelineGeometry::kLeadingInset;

// Replaces the colour's alpha rather than multiplying it, so a palette colour that is already
// translucent takes exactly the given opacity.
QColor withClampedAlpha(QColor color, double opacity) {
    color.setAlphaF(std::clamp(opacity, 0.0, 1.0));
    return color;
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Strokes the band just inside a rounded rectangle's edge, `width` wide, with `brush` (a pen
// centred half the width inside the edge; cheaper than subtracting shapes).
void strokeInside(QPainter& painter, const QRectF& rect, double radius, double width,
                  const QBrush& brush) {
    // A pen paints half its width on each side of its path: at width 5 the path runs 2.5 inside
    // the edge and the band covers 0 to 5. A rectangle no larger than the band in either direction
    // gets nothing.
    const double half = width / 2;
    const QRectF path = rect.adjusted(half, half, -half, -half);
    if (path.width() <= 0 || path.height() <= 0)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    // The radius shrinks with the inset, which keeps the band's outer edge on the original rounded
    // corner; corners tighter than half the width become square.
    const double r = std::max(0.0, radius - half);
    painter.drawRoundedRect(path, r, r);
    // Leaves the painter with no pen and no brush, so a caller that needs either must set it
    // again.
    painter.setPen(Qt::NoPen);
}

// Times outside the timeline land on its start or end. The inner `max` keeps the upper bound at 0
// or more, because `std::clamp` is undefined when its bounds are reversed.
double positionX(const WorkspaceTimelineGeometry& geometry, double time) {
    return kInset +
           geometry.pointsPerSecond * std::clamp(time, 0.0, std::max(geometry.duration, 0.0));
}
}  // namespace

// MARK: Surfaces

QColor WorkspaceTimelineTrackSurface::camera() {
    // Read from the palette on the first call and kept for the life of the process; later palette
    // changes do not reach it.
    static const QColor color = Palette::timelineCamera();
    return color;
}

// The gradient is fixed to the coordinates of `rect`, so the brush has to fill that same rectangle
// in the same coordinate system; elsewhere the shading would be shifted.
QBrush WorkspaceTimelineTrackSurface::lane(const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, Palette::workspace());
    gradient.setColorAt(0.5, withClampedAlpha(Palette::timelineLane(), 0.34));
    gradient.setColorAt(1, Palette::workspace());
    return gradient;
}

QBrush WorkspaceTimelineTrackSurface::primary(const QColor& color, const QRectF& rect) {
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, withClampedAlpha(color, 0.86));
    gradient.setColorAt(0.3, withClampedAlpha(color, 0.94));
    gradient.setColorAt(0.62, withClampedAlpha(color, 0.99));
    // The last stop keeps the alpha `color` came with, while the three above it replace that alpha
    // with their own.
    gradient.setColorAt(1, color);
    return gradient;
}

// MARK: Bevel

void WorkspaceTimelineTrackBevel::paint(QPainter& painter, const QRectF& rect) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPainterPath shape = rounded(rect, cornerRadius);

    // 1. Shading, darker at the top and bottom.
    struct Stop {
        double location, hovered, resting;
    };
    // Offsets run from top to bottom with the black opacity for each state. The shade vanishes at
    // 0.52 and hovering lightens every other stop, so a hovered body looks brighter without a
    // change to its fill.
    static constexpr Stop kStops[] = {
        {0, 0.12, 0.18},      {0.16, 0.085, 0.13}, {0.32, 0.045, 0.075},
        {0.44, 0.012, 0.025}, {0.52, 0, 0},        {0.62, 0.01, 0.02},
        {0.76, 0.03, 0.05},   {0.9, 0.05, 0.08},   {1, 0.065, 0.1}};
    QLinearGradient base(rect.topLeft(), rect.bottomLeft());
    for (const Stop& stop : kStops)
        base.setColorAt(stop.location,
                        withClampedAlpha(Qt::black, isHovered ? stop.hovered : stop.resting));
    painter.fillPath(shape, base);

    // 2. Inner shadow: a soft dark band inside the edge.
    const double shadow = isDragging ? 0.1 : isHovered ? 0.12 : isSelected ? 0.15 : 0.17;
    // The bands are 5, 3.5 and 2 wide and all start at the edge, so they pile up there and fake a
    // blur. At rest each has opacity 0.085: the inner 1.5 gets one layer, the next 1.5 two (about
    // 0.16) and the outer 2 all three (about 0.23).
    for (int ring = 0; ring < 3; ++ring)
        strokeInside(painter, rect, cornerRadius, 5.0 - ring * 1.5,
                     withClampedAlpha(Qt::black, shadow / 2));

    // 3. Rim light: white at the top fading into the accent.
    const double white = isDragging ? 0.52 : isHovered ? 0.38 : 0.2;
    const double middle = isDragging ? 0.18 : isHovered ? 0.1 : 0.08;
    const double bottom = isDragging ? 0.36 : isHovered ? 0.28 : 0.24;
    QLinearGradient rim(rect.topLeft(), rect.bottomLeft());
    rim.setColorAt(0, withClampedAlpha(Qt::white, white));
    rim.setColorAt(0.46, withClampedAlpha(accentColor, middle));
    rim.setColorAt(1, withClampedAlpha(accentColor, bottom));
    // Drawn after the shadow bands, which would otherwise darken this one-point line.
    strokeInside(painter, rect, cornerRadius, 1, rim);

    // 4. State outline.
    if (isDragging)
        strokeInside(painter, rect, cornerRadius, 1.5, withClampedAlpha(Qt::white, 0.82));
    else if (isHovered || isSelected)
        strokeInside(painter, rect, cornerRadius, 1, withClampedAlpha(Qt::white, 0.66));
    painter.restore();
}

// MARK: Clips

double WorkspaceTimelineClipSurface::cornerRadius(double width, double height) {
    // Half the shorter side keeps the corners from overlapping, and 12 caps them: a 100 × 42 clip
    // gets 12, while one 10 wide gets 5 and ends in full half circles.
    return std::min({width / 2, height / 2, 12.0});
}

void WorkspaceTimelineClipSurface::paintShape(QPainter& painter, const QRectF& rect) const {
    const double radius = cornerRadius(rect.width(), rect.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (rect.width() >= 2)
        widgets::paintRoundedRectShadow(painter, rect, radius,
                                        withClampedAlpha(Qt::black, isDragging ? 0.3 : 0.44),
                                        isDragging ? 2 : 3, QPointF(0, 1));
    const QPainterPath shape = rounded(rect, radius);
    painter.fillPath(shape, withClampedAlpha(WorkspaceTimelineTrackSurface::camera(), fillOpacity));
    WorkspaceTimelineTrackBevel{radius, Palette::timelineCameraBorder(), isHovered, isSelected,
                                isDragging}
        .paint(painter, rect);
    if (rect.height() >= 24 && easingPreset) {
        // Five points are kept free above and below the curve, so the lowest clip that shows one,
        // 24 high, leaves it a box 14 high.
        const QRectF box = rect.adjusted(0, 5, 0, -5);
        const auto points =
            WorkspaceTimelineClipEasingCurve::points(*easingPreset, box.width(), box.height());
        QPainterPath curve;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const QPointF p = points[i] + box.topLeft();
            if (i == 0)
                curve.moveTo(p);
            else
                curve.lineTo(p);
        }
        // The clip is set only now because the drop shadow lies outside the shape and would be cut
        // away. It keeps the curve's round caps, which reach past the left and right edges, inside
        // the body; the final `restore` lifts it.
        painter.setClipPath(shape);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withClampedAlpha(Qt::white, 0.3), 1.5, Qt::SolidLine, Qt::RoundCap,
                            Qt::RoundJoin));
        painter.drawPath(curve);
    }
    painter.restore();
}

namespace {
// Clips wider than this are drawn directly: their images would cost more memory than they save.
constexpr double kMaximumCachedClipWidth = 2048;
// The room around a cached clip image for its drop shadow (blur reach plus its offset).
constexpr double kClipImageMargin = 8;
}  // namespace

void WorkspaceTimelineClipSurface::paint(QPainter& painter, const QRectF& rect) const {
    if (rect.isEmpty())
        return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    const QTransform& transform = painter.worldTransform();
    // Only a plain translation keeps a cached image pixel-exact.
    if (rect.width() > kMaximumCachedClipWidth || transform.type() > QTransform::TxTranslate) {
        paintShape(painter, rect);
        return;
    }
    // Every clip of one size and state looks the same: its drawing (shadow, fill, bevel, curve)
    // is made once as an image and then only copied, which keeps painting a long timeline cheap.
    static QCache<QString, QImage> cache(24 * 1024 * 1024);
    // The key must hold every field `paintShape` reads plus the size and the pixel ratio; a new
    // field that changes the drawing but is not added here would show stale images. The position
    // is left out because the image is drawn at a fixed origin and placed later.
    const QString key = QStringLiteral("%1 %2 %3 %4%5%6 %7 %8")
                            .arg(rect.width(), 0, 'g', 10)
                            .arg(rect.height(), 0, 'g', 10)
                            .arg(fillOpacity, 0, 'g', 6)
                            .arg(int(isHovered))
                            .arg(int(isSelected))
                            .arg(int(isDragging))
                            .arg(easingPreset ? int(*easingPreset) : -1)
                            .arg(ratio);
    QImage* image = cache.object(key);
    if (image == nullptr) {
        // The margin is added on both sides before scaling to device pixels: a 100 × 42 clip at
        // ratio 2 needs (100 + 16) × 2 = 232 by (42 + 16) × 2 = 116 pixels. Rounding up avoids
        // cutting off a partial last pixel.
        const QSize pixels(int(std::ceil((rect.width() + 2 * kClipImageMargin) * ratio)),
                           int(std::ceil((rect.height() + 2 * kClipImageMargin) * ratio)));
        auto made = std::make_unique<QImage>(pixels, QImage::Format_ARGB32_Premultiplied);
        made->setDevicePixelRatio(ratio);
        made->fill(Qt::transparent);
        {
            // The inner scope ends this painter before the image is handed over; an image must not
            // be destroyed while a painter is still active on it, and a refused insert deletes it
            // at once.
            QPainter imagePainter(made.get());
            paintShape(imagePainter,
                       QRectF(QPointF(kClipImageMargin, kClipImageMargin), rect.size()));
        }
        // Bytes, the same unit as the cache's 24 MiB limit. The 232 × 116 image above costs
        // 107,648, so a little over 230 of that size fit before the least recently used are
        // dropped.
        const qsizetype cost = made->sizeInBytes();
        image = made.get();
        // The cache owns the image from here on, whether or not it accepts it. After a refusal
        // `image` dangles, so that branch must return without touching it.
        if (!cache.insert(key, made.release(), cost)) {
            // Too large for the cache (it deleted the image): draw directly.
            paintShape(painter, rect);
            return;
        }
    }
    // Snap to the device pixel grid so that the copy stays sharp.
    const QPointF device = transform.map(rect.topLeft());
    // At ratio 2 the grid step is half a point: a left edge at 10.3 becomes round(20.6) / 2 =
    // 10.5.
    const QPointF snapped(std::round(device.x() * ratio) / ratio,
                          std::round(device.y() * ratio) / ratio);
    // The transform is a pure translation here, so a shift measured in device space is the same
    // shift in the painter's coordinates. Taking off the margin puts the clip's body, not its
    // shadow room, on `rect`.
    const QPointF origin =
        rect.topLeft() + (snapped - device) - QPointF(kClipImageMargin, kClipImageMargin);
    painter.drawImage(origin, *image);
}

// Segments stay about 3 points long on wide clips (300 gives 100), while anything under 75 wide
// keeps 24 so that a short curve still looks smooth.
int WorkspaceTimelineClipEasingCurve::segmentCount(double width) {
    return std::max(24, static_cast<int>(width / 3));
}

std::vector<QPointF> WorkspaceTimelineClipEasingCurve::points(
    scene::SceneCameraAnimationEasingPreset preset, double width, double height) {
    const scene::SceneMotionTiming& timing = scene::timing(preset);
    const int n = segmentCount(width);
    std::vector<QPointF> result;
    result.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const double u = static_cast<double>(i) / n;
        // Linear progress is the fallback for a timing that is neither a jump nor a cubic Bézier.
        double p = u;
        if (timing.kind() == scene::SceneMotionTiming::Kind::jump)
            p = u > 0 ? 1 : 0;
        else if (const scene::SceneCubicBezierTiming* curve = timing.cubicBezierCurve())
            p = scene::SceneCameraTimelineEvaluator::cubicBezierProgress(u, *curve);
        // Maps progress −0.2 … 1.2 onto the full height, which leaves room for curves that
        // overshoot; anything beyond is flattened at the box edge. In a box 14 high, progress 0
        // gives k = 1/7 and y = 12, progress 1 gives k = 6/7 and y = 2, since y grows downwards.
        const double k = std::clamp((p + 0.2) / 1.4, 0.0, 1.0);
        result.emplace_back(u * width, height * (1 - k));
    }
    return result;
}

// MARK: Ruler, grid and pointers

std::pair<long long, long long> WorkspaceTimelineRuler::visibleTickIndexes(
    const WorkspaceTimelineGeometry& geometry, std::pair<double, double> visibleXRange,
    double interval) {
    const double divisor = geometry.pointsPerSecond > 1 ? geometry.pointsPerSecond : 1;
    const double start = (visibleXRange.first - kInset) / divisor;
    const double end = (visibleXRange.second - kInset) / divisor;
    // With 100 points per second, an interval of 1, a duration of 60 and x from 528 to 1028, the
    // visible times are 5 to 10, `low` is 4 and `high` 11, so indexes 4 to 11 are returned.
    // `interval` must be above zero, as it divides below.
    const double low = std::max(0.0, std::max(start, 0.0) - interval);
    const double high = std::min(geometry.duration, std::max(end, 0.0)) + interval;
    const long long last =
        std::max(0LL, static_cast<long long>(std::ceil(geometry.duration / interval)));
    // `first` is held at or below `last`, and `upper` at or above `first`, so a view scrolled past
    // the end still yields the final tick. Rounding up can put that tick beyond the duration (10.5
    // s at interval 1 gives index 11), which is why the callers cap its time.
    const long long first =
        std::min(std::max(0LL, static_cast<long long>(std::floor(low / interval))), last);
    const long long upper = std::min(
        last,
        std::max(static_cast<long long>(std::ceil(std::min(geometry.duration, high) / interval)),
                 first));
    return {first, upper};
}

std::string WorkspaceTimelineRuler::majorTickLabel(double time, double majorInterval) {
    constexpr double kWholeSecondTolerance = 1e-6;
    // The negated test also sends a NaN interval to the plain label. Rounding to a millionth
    // removes the drift of index times interval, so 2.9999999999 is passed on as 3.
    if (!(majorInterval > 0 && majorInterval < 1) || !std::isfinite(time) || time <= 0 ||
        std::fabs(time - std::round(time)) <= kWholeSecondTolerance)
        return WorkspaceTimelineTimecode::rulerString(std::round(time * 1e6) / 1e6);
    // Spacings are 1, 2 or 5 times a power of ten: 0.5 s needs one decimal, 0.05 s two.
    const int decimals =
        std::clamp(static_cast<int>(std::ceil(-std::log10(majorInterval) - 1e-9)), 1, 3);
    // Rounding to whole units before splitting lets a carry reach the minutes: with one decimal,
    // 59.96 s becomes 600 units and reads "1:00.0", not "0:60.0". Likewise 61.5 s becomes 615
    // units, then 1 minute and 15 units, "1:01.5".
    const auto scale = static_cast<long long>(std::llround(std::pow(10, decimals)));
    const long long units = std::llround(time * static_cast<double>(scale));
    const long long minutes = units / (60 * scale);
    const long long rest = units % (60 * scale);
    const std::string seconds = std::to_string(rest / scale);
    std::string fraction = std::to_string(rest % scale);
    // Restores leading zeros: 1.05 s with two decimals leaves 5, which must read "05". The
    // remainder is below `scale`, so it has no more digits than `decimals` and the unsigned
    // subtraction cannot wrap.
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    return std::to_string(minutes) + ":" + (seconds.size() < 2 ? "0" : "") + seconds + "." +
           fraction;
}

void WorkspaceTimelineRuler::paintRuler(QPainter& painter,
                                        const WorkspaceTimelineGeometry& geometry,
                                        std::pair<double, double> visibleXRange, double height) {
    const double major = geometry.majorTickInterval();
    const double minor = major / 5;
    // Indexes count minor ticks, five to a major one, so a multiple of 5 is a major tick.
    const auto [first, last] = visibleTickIndexes(geometry, visibleXRange, minor);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(widgets::Typography::font(11));
    for (long long i = first; i <= last; ++i) {
        const double t = std::min(geometry.duration, static_cast<double>(i) * minor);
        const double x = positionX(geometry, t);
        // Index 0 is a major tick too, but it takes the dot branch and gets a larger, stronger dot
        // in place of a label.
        if (i % 5 != 0 || i == 0) {
            const double radius = i == 0 ? 2 : 1.25;
            painter.setPen(Qt::NoPen);
            painter.setBrush(withClampedAlpha(Palette::textTertiary(), i == 0 ? 0.7 : 0.34));
            painter.drawEllipse(QPointF(x, height - 8), radius, radius);
        } else {
            painter.setPen(Palette::textTertiary());
            // The 80-point box is centred on the tick and runs from y 5 to 21, which centres the
            // text on y 13, above the dots when the band is tall enough.
            painter.drawText(QRectF(x - 40, 13 - 8, 80, 16), Qt::AlignCenter,
                             QString::fromStdString(majorTickLabel(t, major)));
        }
    }
    painter.restore();
}

void WorkspaceTimelineRuler::paintGrid(QPainter& painter, const WorkspaceTimelineGeometry& geometry,
                                       std::pair<double, double> visibleXRange, double top,
                                       double height) {
    const double major = geometry.majorTickInterval();
    // Steps by the major interval, so lines fall under the ruler's labels and none under its minor
    // dots.
    const auto [first, last] = visibleTickIndexes(geometry, visibleXRange, major);
    painter.save();
    painter.setPen(QPen(Palette::timelineDivider(), 0.5));
    for (long long i = first; i <= last; ++i) {
        const double x =
            positionX(geometry, std::min(geometry.duration, static_cast<double>(i) * major));
        painter.drawLine(QPointF(x, top), QPointF(x, top + height));
    }
    painter.restore();
}

void WorkspaceTimelineRuler::paintPointer(QPainter& painter, double x, double height,
                                          const QColor& color, bool isSkimmer) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double lineWidth = isSkimmer ? 0.75 : 1;
    // The line starts at y 11, inside the head, so no gap shows between them; a height below 11
    // leaves just the head.
    painter.drawRect(QRectF(x - lineWidth / 2, 11, lineWidth, std::max(0.0, height - 11)));
    // The head: a drop pointing down onto the line.
    const double size = isSkimmer ? 10 : 12;
    QPainterPath drop;
    // For the playhead, size 12 gives r = 4.56, a circle centred at y 6.56 and a point at 6.56 +
    // 8.64 = 15.2, well below where the line begins.
    const double r = size * 0.38;
    const QPointF centre(x, 2 + r);
    drop.addEllipse(centre, r, r);
    QPainterPath tip;
    // The triangle's upper corners lie just inside the circle (0.92² + 0.35² ≈ 0.97 of r²), so the
    // sides leave the round part without a notch.
    tip.moveTo(x - r * 0.92, centre.y() + r * 0.35);
    tip.lineTo(x, centre.y() + size * 0.72);
    tip.lineTo(x + r * 0.92, centre.y() + r * 0.35);
    tip.closeSubpath();
    // Uniting the two shapes fills them once, so a translucent colour does not darken where circle
    // and triangle overlap.
    painter.drawPath(drop.united(tip));
    painter.restore();
}

}  // namespace mirel::timeline
