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

// One box-blur pass over rows (or columns) of an 8-bit alpha plane.
void boxBlur(std::vector<float>& plane, int width, int height, int radius, bool horizontal) {
    if (radius <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return horizontal ? plane[static_cast<std::size_t>(l * width + i)]
                              : plane[static_cast<std::size_t>(i * width + l)];
        };
        for (int i = 0; i < length; ++i)
            line[static_cast<std::size_t>(i)] = at(i);
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[static_cast<std::size_t>(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * scale;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= line[static_cast<std::size_t>(leaving)];
            if (entering < length)
                sum += line[static_cast<std::size_t>(entering)];
        }
    }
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
    std::vector<float> plane(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x)
            plane[static_cast<std::size_t>(y * width + x)] = row[x];
    }
    // Three box passes approximate a Gaussian whose standard deviation is half the radius.
    const qreal sigma = blurRadius * ratio / 2;
    const int boxRadius = static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(plane, width, height, boxRadius, true);
        boxBlur(plane, width, height, boxRadius, false);
    }
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    const float alpha = static_cast<float>(colour.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float coverage =
                std::clamp(plane[static_cast<std::size_t>(y * width + x)] / 255.0f, 0.0f, 1.0f) *
                alpha;
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(),
                                        static_cast<int>(std::lround(coverage * 255))));
        }
    }
    shadow.setDevicePixelRatio(ratio);
    return shadow;
}

}  // namespace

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
        shadow = new QImage(makeShadow(rect.size(), cornerRadius, colour, blurRadius, ratio));
        cache.insert(key, shadow);
    }
    const qreal extent = shadowExtent(blurRadius);
    painter.drawImage(rect.topLeft() + offset - QPointF(extent, extent), *shadow);
}

}  // namespace mirel::widgets
