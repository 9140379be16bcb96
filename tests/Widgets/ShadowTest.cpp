/*
 * Compares the painted rounded-rectangle shadow, pixel by pixel, with a slow reference blur. For
 * each shape the test sizes an image from shadowExtent, paints the shadow into it, derives a box
 * radius from the blur and has referenceShadowAlpha blur the same shape on a plane of the same
 * size. Both sides place the shape at (extent, extent), which is what lets the pixels be compared
 * one to one.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Mirel/Widgets/Shadow.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// The shadow's alpha worked out the plain way: the shape's coverage averaged over each box
// directly (no running sums), three times along rows and three times along columns.
std::vector<float> referenceShadowAlpha(int width, int height, QSizeF size, qreal corner,
                                        qreal extent, int boxRadius) {
    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The painter lives in its own block so that it has finished with the mask before the
        // pixels are read.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The mask stores alpha only, so what counts is that the brush is opaque: covered pixels
        // become 255, and antialiased edges lie in between.
        painter.setBrush(Qt::black);
        painter.drawRoundedRect(QRectF(QPointF(extent, extent), size), corner, corner);
    }
    std::vector<float> plane(static_cast<std::size_t>(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows of a QImage may be padded, so each is fetched by its own scan line, while the
            // plane is packed at exactly width values per row.
            plane[static_cast<std::size_t>(y * width + x)] = mask.constScanLine(y)[x];
        }
    }
    const auto at = [&](const std::vector<float>& values, int x, int y) {
        // Everything beyond the image counts as clear.
        return x < 0 || y < 0 || x >= width || y >= height
                   ? 0.0f
                   : values[static_cast<std::size_t>(y * width + x)];
    };
    // Even passes average along rows and odd ones along columns. Three box averages in each
    // direction come close to a Gaussian blur.
    for (int pass = 0; pass < 6; ++pass) {
        const bool rows = pass % 2 == 0;
        // Results go to a second plane, because neighbours still have to read the values of the
        // previous pass.
        std::vector<float> next(plane.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float sum = 0;
                for (int d = -boxRadius; d <= boxRadius; ++d) {
                    sum += rows ? at(plane, x + d, y) : at(plane, x, y + d);
                }
                // The divisor is the full box even at the border, so a box hanging over the edge
                // fades out: radius 3 always divides by 7.
                next[static_cast<std::size_t>(y * width + x)] =
                    sum / static_cast<float>(2 * boxRadius + 1);
            }
        }
        plane = std::move(next);
    }
    return plane;
}

TEST(ShadowTest, BlurredShapeMatchesTheBoxAveragesWorkedOutDirectly) {
    testing::ensureWidgetsTestApplication();
    struct Case {
        QSizeF size;
        qreal corner;
        qreal blur;
        int alpha;
    };
    // A wide card, a tall one, a circle, a blur wider than the shape, a card large enough that
    // its middle is stretched from a smaller one's, and one as large on part pixels.
    const Case cases[] = {{{60, 24}, 8, 6, 200},    {{20, 52}, 6, 10, 255},
                          {{16, 16}, 8, 4, 77},     {{6, 4}, 2, 9, 255},
                          {{160, 124}, 16, 18, 71}, {{150.5, 119.5}, 12, 10, 128}};
    for (const Case& shape : cases) {
        const qreal extent = shadowExtent(shape.blur);
        // Rounded up so that a shape on part pixels, such as 150.5 wide, still fits with its
        // margin on both sides.
        const int width = static_cast<int>(std::ceil(shape.size.width() + 2 * extent));
        const int height = static_cast<int>(std::ceil(shape.size.height() + 2 * extent));
        QImage painted(width, height, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, and the shadow is blended over what is there.
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            paintRoundedRectShadow(painter, QRectF(QPointF(extent, extent), shape.size),
                                   shape.corner, QColor(10, 20, 30, shape.alpha), shape.blur,
                                   QPointF(0, 0));
        }
        const qreal sigma = shape.blur / 2;
        // Three boxes of radius r have a variance of r * (r + 1), and this solves that for sigma
        // squared. A blur of 6 gives sigma 3, then (sqrt(37) - 1) / 2 = 2.54, rounded to 3.
        const int boxRadius =
            static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
        const std::vector<float> expected =
            referenceShadowAlpha(width, height, shape.size, shape.corner, extent, boxRadius);
        int worst = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const float coverage = std::clamp(
                    expected[static_cast<std::size_t>(y * width + x)] / 255.0f, 0.0f, 1.0f);
                // Scales the shadow colour's alpha by the coverage: half coverage of a colour with
                // alpha 200 gives 100.
                const int alpha = static_cast<int>(
                    std::lround(coverage * static_cast<float>(shape.alpha) / 255.0f * 255));
                // Only alpha is compared, and the largest difference is kept so that a bad shape
                // reports one failure instead of one per pixel.
                worst = std::max(worst, std::abs(qAlpha(painted.pixel(x, y)) - alpha));
            }
        }
        EXPECT_LE(worst, 1) << shape.size.width() << "x" << shape.size.height();
        // The blur spreads the shape out: the middle stays the darkest, the image's edge clear.
        EXPECT_EQ(qAlpha(painted.pixel(0, 0)), 0);
        EXPECT_GT(qAlpha(painted.pixel(width / 2, height / 2)),
                  qAlpha(painted.pixel(width / 2, 2)));
    }
}

}  // namespace
}  // namespace mirel::widgets
