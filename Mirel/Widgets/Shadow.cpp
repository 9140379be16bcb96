#include "Mirel/Widgets/Shadow.h"

#include <QCache>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

namespace mirel::widgets {
namespace {

// One box-blur pass along the rows of a plane: each value becomes the mean of the 2 × radius + 1
// values around it in its row (outside the plane counts as zero).
void boxBlurRows(std::vector<float>& plane, int width, int height, int radius) {
    if (radius <= 0)
        return;
    std::vector<float> line(static_cast<std::size_t>(width));
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y < height; ++y) {
        float* row = plane.data() + static_cast<std::ptrdiff_t>(y) * width;
        std::copy(row, row + width, line.begin());
        float sum = 0;
        for (int i = 0; i <= std::min(radius, width - 1); ++i)
            sum += line[static_cast<std::size_t>(i)];
        for (int x = 0; x < width; ++x) {
            row[x] = sum * scale;
            const int leaving = x - radius;
            const int entering = x + radius + 1;
            if (leaving >= 0)
                sum -= line[static_cast<std::size_t>(leaving)];
            if (entering < width)
                sum += line[static_cast<std::size_t>(entering)];
        }
    }
}

// The same pass along the columns. The running sums of all columns advance together, row by
// row, so the plane is read in memory order; each column's sums are the same as walking it
// alone.
void boxBlurColumns(std::vector<float>& plane, int width, int height, int radius) {
    if (radius <= 0)
        return;
    const auto rowAt = [width](std::vector<float>& source, int y) {
        return source.data() + static_cast<std::ptrdiff_t>(y) * width;
    };
    std::vector<float> source = plane;
    std::vector<float> sums(static_cast<std::size_t>(width), 0.0f);
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int y = 0; y <= std::min(radius, height - 1); ++y) {
        const float* row = rowAt(source, y);
        for (int x = 0; x < width; ++x)
            sums[static_cast<std::size_t>(x)] += row[x];
    }
    for (int y = 0; y < height; ++y) {
        float* target = rowAt(plane, y);
        for (int x = 0; x < width; ++x)
            target[x] = sums[static_cast<std::size_t>(x)] * scale;
        const int leaving = y - radius;
        const int entering = y + radius + 1;
        if (leaving >= 0) {
            const float* row = rowAt(source, leaving);
            for (int x = 0; x < width; ++x)
                sums[static_cast<std::size_t>(x)] -= row[x];
        }
        if (entering < height) {
            const float* row = rowAt(source, entering);
            for (int x = 0; x < width; ++x)
                sums[static_cast<std::size_t>(x)] += row[x];
        }
    }
}

int shadowBoxRadius(qreal blurRadius, qreal ratio) {
    // Three box passes approximate a Gaussian whose standard deviation is half the radius.
    const qreal sigma = blurRadius * ratio / 2;
    return static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
}

// The alpha mask blurred (three box passes in each direction) and tinted `colour`, at `ratio`.
QImage blurredTint(const QImage& mask, const QColor& colour, qreal blurRadius, qreal ratio) {
    const int width = mask.width();
    const int height = mask.height();
    std::vector<float> plane(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y * width + x)] = row[x];
    }
    const int boxRadius = shadowBoxRadius(blurRadius, ratio);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(plane, width, height, boxRadius);
        boxBlurColumns(plane, width, height, boxRadius);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float alpha = static_cast<float>(colour.alphaF());
    const int red = colour.red();
    const int green = colour.green();
    const int blue = colour.blue();
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const float* values = plane.data() + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const float coverage = std::clamp(values[x] / 255.0f, 0.0f, 1.0f) * alpha;
            row[x] = qPremultiply(
                qRgba(red, green, blue, static_cast<int>(std::lround(coverage * 255))));
        }
    }
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

QImage makeShadow(QSizeF size, qreal cornerRadius, const QColor& colour, qreal blurRadius,
                  qreal ratio) {
    const qreal extent = shadowExtent(blurRadius);
    const int width = static_cast<int>(std::ceil((size.width() + 2 * extent) * ratio));
    const int height = static_cast<int>(std::ceil((size.height() + 2 * extent) * ratio));
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(ratio, ratio);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(extent, extent), size), cornerRadius, cornerRadius);
    }
    return blurredTint(mask, colour, blurRadius, ratio);
}

// Away from the corners a blurred rounded rectangle repeats one row (between its top and bottom
// corners) and one column (between its left and right ones). On whole pixels, a large shape's
// shadow is the shadow of a shape just wider and taller than its two corners and their blur,
// with the middle row and column repeated: the blur runs over a small image instead of the whole
// card. Other shapes are blurred whole.
QImage makeStretchedShadow(QSizeF size, qreal cornerRadius, const QColor& colour, qreal blurRadius,
                           qreal ratio) {
    const qreal extent = shadowExtent(blurRadius);
    // The columns (rows) next to a corner that its curve or its blur reaches, from the shape's
    // edge inwards.
    const int cornerReach =
        static_cast<int>(std::ceil(cornerRadius)) + 2 + 3 * shadowBoxRadius(blurRadius, ratio);
    const int smallSide = 2 * cornerReach + 1;
    const bool wholePixels = ratio == 1 && size.width() == std::floor(size.width()) &&
                             size.height() == std::floor(size.height()) &&
                             extent == std::floor(extent);
    if (!wholePixels || size.width() <= smallSide || size.height() <= smallSide) {
        return makeShadow(size, cornerRadius, colour, blurRadius, ratio);
    }
    const QImage small =
        makeShadow(QSizeF(smallSide, smallSide), cornerRadius, colour, blurRadius, ratio);
    const int width = static_cast<int>(size.width() + 2 * extent);
    const int height = static_cast<int>(size.height() + 2 * extent);
    // The small image's index for a full-size index: the leading part as it is, the trailing
    // part from the small image's end, the middle from its middle.
    const int lead = static_cast<int>(extent) + cornerReach;
    const auto sourceIndex = [lead](int index, int full, int smallLength) {
        if (index < lead) {
            return index;
        }
        const int fromEnd = full - 1 - index;
        return fromEnd < smallLength - 1 - lead ? smallLength - 1 - fromEnd : lead;
    };
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(
            small.constScanLine(sourceIndex(y, height, small.height())));
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        const int trailing = small.width() - 1 - lead;
        std::copy(source, source + lead, row);
        std::fill(row + lead, row + width - trailing, source[lead]);
        std::copy(source + lead + 1, source + small.width(), row + width - trailing);
    }
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

}  // namespace

QImage layerShadow(const QImage& layer, const QColor& colour, qreal blurRadius) {
    const qreal ratio = layer.devicePixelRatio();
    const int pad = static_cast<int>(std::ceil(shadowExtent(blurRadius) * ratio));
    QImage mask(layer.width() + 2 * pad, layer.height() + 2 * pad, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        QImage unscaled = layer;
        unscaled.setDevicePixelRatio(1);
        painter.drawImage(QPoint(pad, pad), unscaled);
    }
    return blurredTint(mask, colour, blurRadius, ratio);
}

qreal shadowExtent(qreal blurRadius) {
    return std::ceil(blurRadius * 1.5) + 1;
}

void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius,
                            const QColor& colour, qreal blurRadius, QPointF offset) {
    if (rect.isEmpty() || colour.alpha() == 0)
        return;
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
    static QCache<QString, QImage> cache(64);
    const QString key = QStringLiteral("%1x%2 r%3 b%4 c%5 d%6")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(cornerRadius)
                            .arg(blurRadius)
                            .arg(colour.rgba(), 0, 16)
                            .arg(ratio);
    QImage* shadow = cache.object(key);
    if (shadow == nullptr) {
        shadow =
            new QImage(makeStretchedShadow(rect.size(), cornerRadius, colour, blurRadius, ratio));
        cache.insert(key, shadow);
    }
    const qreal extent = shadowExtent(blurRadius);
    painter.drawImage(rect.topLeft() + offset - QPointF(extent, extent), *shadow);
}

}  // namespace mirel::widgets
