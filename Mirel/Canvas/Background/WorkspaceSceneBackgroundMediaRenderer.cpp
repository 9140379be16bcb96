#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundSourceImage.h"
#include "Mirel/Canvas/Background/WorkspaceSceneHalfFloat.h"
#include "Mirel/Engine/Color.h"
#include "Mirel/Scene/Background/SceneBackgroundColor.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas {

namespace {

using Source = WorkspaceSceneBackgroundSourceImage;

constexpr double kMinimumBlurRadius = 0.01;
constexpr double kSaturationTolerance = 0.0001;
// Rec. 709 luma weights of the saturation filter, applied to linear values.
constexpr float kLumaRed = 0.2125f;
constexpr float kLumaGreen = 0.7154f;
constexpr float kLumaBlue = 0.0721f;

// A range of a picture's columns, first to last.
struct MediaRendererColumns {
    int first = 0;
    int last = 0;

    int count() const { return last - first + 1; }
};

// Averages blocks of `factor` x `factor` pixels (partial blocks at the edges average what they
// hold): a picture much larger than its drawn size is reduced before filtering, which keeps the
// work proportional to the raster and avoids aliasing when it is drawn small. Only the result's
// `columns` are made (the result is that many columns wide).
Source reduced(const Source& source, int factor, MediaRendererColumns columns) {
    Source result;
    result.width = columns.count();
    result.height = (source.height + factor - 1) / factor;
    result.pixelScale = source.pixelScale / factor;
    result.pixels.assign(static_cast<std::size_t>(result.width) * result.height * 4, 0.0f);
    for (int row = 0; row < result.height; ++row) {
        const int rowEnd = std::min(source.height, (row + 1) * factor);
        for (int column = columns.first; column <= columns.last; ++column) {
            const int columnEnd = std::min(source.width, (column + 1) * factor);
            std::array<double, 4> sum{};
            int count = 0;
            for (int y = row * factor; y < rowEnd; ++y) {
                const float* from =
                    source.pixels.data() + (static_cast<std::size_t>(y) * source.width) * 4;
                for (int x = column * factor; x < columnEnd; ++x) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        sum[k] += from[static_cast<std::size_t>(x) * 4 + k];
                    }
                    ++count;
                }
            }
            float* to =
                result.pixels.data() +
                (static_cast<std::size_t>(row) * result.width + (column - columns.first)) * 4;
            for (std::size_t k = 0; k < 4; ++k) {
                to[k] = static_cast<float>(sum[k] / count);
            }
        }
    }
    return result;
}

// reduced() of fromImageData(frame), made from the frame's pixels one row at a time: each sum
// takes the same values in the same order, so the result is the same without the conversion of
// the whole frame (133 MB of floats for a 4K video frame); only the source columns under the
// result's `columns` are converted.
Source reducedMediaFrame(const engine::ImageData& frame, double pixelScale, int factor,
                         MediaRendererColumns columns) {
    Source result;
    result.width = columns.count();
    result.height = (frame.height + factor - 1) / factor;
    result.pixelScale = pixelScale / factor;
    result.pixels.assign(static_cast<std::size_t>(result.width) * result.height * 4, 0.0f);
    const auto frameWidth = static_cast<std::size_t>(frame.width);
    const int firstX = columns.first * factor;
    const int endX = std::min(frame.width, (columns.last + 1) * factor);
    std::vector<float> row(static_cast<std::size_t>(endX - firstX) * 4);
    std::vector<double> sums(static_cast<std::size_t>(result.width) * 4);
    for (int resultRow = 0; resultRow < result.height; ++resultRow) {
        const int rowEnd = std::min(frame.height, (resultRow + 1) * factor);
        std::fill(sums.begin(), sums.end(), 0.0);
        for (int y = resultRow * factor; y < rowEnd; ++y) {
            Source::convertPixels(frame, static_cast<std::size_t>(y) * frameWidth + firstX,
                                  static_cast<std::size_t>(endX - firstX), row.data());
            for (int column = columns.first; column <= columns.last; ++column) {
                const int columnEnd = std::min(frame.width, (column + 1) * factor);
                double* sum = sums.data() + static_cast<std::size_t>(column - columns.first) * 4;
                for (int x = column * factor; x < columnEnd; ++x) {
                    for (std::size_t k = 0; k < 4; ++k) {
                        sum[k] += row[static_cast<std::size_t>(x - firstX) * 4 + k];
                    }
                }
            }
        }
        const int rows = rowEnd - resultRow * factor;
        for (int column = columns.first; column <= columns.last; ++column) {
            const int count =
                (std::min(frame.width, (column + 1) * factor) - column * factor) * rows;
            const double* sum = sums.data() + static_cast<std::size_t>(column - columns.first) * 4;
            float* to =
                result.pixels.data() +
                (static_cast<std::size_t>(resultRow) * result.width + (column - columns.first)) * 4;
            for (std::size_t k = 0; k < 4; ++k) {
                to[k] = static_cast<float>(sum[k] / count);
            }
        }
    }
    return result;
}

// What a composition draws: a converted picture, or a 2D engine image converted only as far as
// the composition needs it.
struct MediaRendererPicture {
    int width = 0;
    int height = 0;
    const Source* converted = nullptr;
    const engine::ImageData* frame = nullptr;
    double framePixelScale = 1;

    Source whole() const {
        if (converted) {
            return *converted;
        }
        Source result = *Source::fromImageData(*frame);
        result.pixelScale = framePixelScale;
        return result;
    }
    Source reducedBy(int factor, MediaRendererColumns columns) const {
        return converted ? reduced(*converted, factor, columns)
                         : reducedMediaFrame(*frame, framePixelScale, factor, columns);
    }
};

// The rows of a picture as composition samples them, from column `firstColumn` on: straight
// from a converted picture, or `columns` of them converted from an engine image's pixels when
// first asked for and kept while the raster goes down (bilinear sampling needs two rows at a
// time), so a frame drawn near its own size is never converted whole (133 MB of floats for a 4K
// video frame).
class MediaRendererRows {
public:
    MediaRendererRows(const Source* converted, const engine::ImageData* frame, int firstColumn,
                      int columns)
        : converted_(converted), frame_(frame), firstColumn_(firstColumn), columns_(columns) {}

    // The row's four floats per pixel from the first column on; valid until row() has been
    // asked for two other rows.
    const float* row(int y) {
        if (converted_ != nullptr) {
            return converted_->pixels.data() +
                   (static_cast<std::size_t>(y) * static_cast<std::size_t>(converted_->width) +
                    static_cast<std::size_t>(firstColumn_)) *
                       4;
        }
        for (std::size_t slot = 0; slot < 2; ++slot) {
            if (rowIndex_[slot] == y) {
                lastSlot_ = slot;
                return rows_[slot].data();
            }
        }
        // The slot not handed out last, so the row asked for just before stays valid.
        const std::size_t slot = 1 - lastSlot_;
        const auto count = static_cast<std::size_t>(columns_);
        rows_[slot].resize(count * 4);
        Source::convertPixels(
            *frame_,
            static_cast<std::size_t>(y) * static_cast<std::size_t>(frame_->width) +
                static_cast<std::size_t>(firstColumn_),
            count, rows_[slot].data());
        rowIndex_[slot] = y;
        lastSlot_ = slot;
        return rows_[slot].data();
    }

private:
    const Source* converted_;
    const engine::ImageData* frame_;
    int firstColumn_;
    int columns_;
    std::array<std::vector<float>, 2> rows_;
    std::array<int, 2> rowIndex_{-1, -1};
    std::size_t lastSlot_ = 1;
};

// Box widths whose three successive passes approximate a Gaussian of deviation sigma
// (W. M. Wells, "Efficient synthesis of Gaussian filters by cascaded uniform filters", 1986).
std::array<int, 3> boxRadii(double sigma) {
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double idealCount =
        (12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4.0 * lower - 4);
    const long count = std::lround(idealCount);
    std::array<int, 3> radii{};
    for (int i = 0; i < n; ++i) {
        radii[static_cast<std::size_t>(i)] = ((i < count ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One box pass along rows (stride 1) or columns, edges clamped.
void boxPass(std::vector<float>& pixels, std::vector<float>& scratch, int width, int height,
             int radius, bool horizontal) {
    if (radius < 1) {
        return;
    }
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const std::size_t step = horizontal ? 4 : static_cast<std::size_t>(width) * 4;
    const float scale = 1.0f / static_cast<float>(2 * radius + 1);
    scratch.resize(static_cast<std::size_t>(length) * 4);
    for (int line = 0; line < lines; ++line) {
        float* base = pixels.data() + (horizontal ? static_cast<std::size_t>(line) * width * 4
                                                  : static_cast<std::size_t>(line) * 4);
        const auto at = [&](int index) {
            return base + static_cast<std::size_t>(std::clamp(index, 0, length - 1)) * step;
        };
        std::array<double, 4> sum{};
        for (int i = -radius; i <= radius; ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                sum[k] += at(i)[k];
            }
        }
        for (int i = 0; i < length; ++i) {
            for (std::size_t k = 0; k < 4; ++k) {
                scratch[static_cast<std::size_t>(i) * 4 + k] = static_cast<float>(sum[k]) * scale;
                sum[k] += at(i + radius + 1)[k] - at(i - radius)[k];
            }
        }
        for (int i = 0; i < length; ++i) {
            std::copy_n(scratch.data() + static_cast<std::size_t>(i) * 4, 4,
                        base + static_cast<std::size_t>(i) * step);
        }
    }
}

void saturate(Source& image, float saturation) {
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        float* p = image.pixels.data() + i;
        const float luma = kLumaRed * p[0] + kLumaGreen * p[1] + kLumaBlue * p[2];
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] = luma + saturation * (p[k] - luma);
        }
    }
}

// One row's part of a bilinear sample at a position in pixel units (centres at half-integers),
// edges clamped: the two source rows around it and the weight of the lower one.
struct MediaRendererSampleRows {
    const float* upper = nullptr;
    const float* lower = nullptr;
    float weight = 0;
};

MediaRendererSampleRows sampleRows(MediaRendererRows& rows, int height, double y) {
    const double fy = std::clamp(y - 0.5, 0.0, static_cast<double>(height - 1));
    const int y0 = static_cast<int>(fy);
    const int y1 = std::min(y0 + 1, height - 1);
    MediaRendererSampleRows result;
    result.upper = rows.row(y0);
    result.lower = rows.row(y1);
    result.weight = static_cast<float>(fy - y0);
    return result;
}

// Where a raster column samples the picture: the two picture columns around its position and
// the weight of the right one.
struct MediaRendererSampleColumn {
    int left = 0;
    int right = 0;
    float weight = 0;
};

// Bilinear sample between the two rows at a column, the rows holding the picture's columns from
// `firstColumn` on.
void sample(const MediaRendererSampleRows& rows, const MediaRendererSampleColumn& column,
            int firstColumn, float out[4]) {
    const float tx = column.weight;
    const float ty = rows.weight;
    const auto left = static_cast<std::size_t>(column.left - firstColumn) * 4;
    const auto right = static_cast<std::size_t>(column.right - firstColumn) * 4;
    const float* a = rows.upper + left;
    const float* b = rows.upper + right;
    const float* c = rows.lower + left;
    const float* d = rows.lower + right;
    for (std::size_t k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx;
        const float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
}

// Straight colour of a premultiplied pixel (black where it is fully transparent).
void unpremultiplied(const float premultiplied[4], float straight[4]) {
    const float alpha = premultiplied[3];
    // An opaque pixel (nearly every one of a photo or a video) is its own straight colour.
    if (alpha == 1) {
        std::copy_n(premultiplied, 4, straight);
        return;
    }
    for (std::size_t k = 0; k < 3; ++k) {
        straight[k] = alpha > 0 ? premultiplied[k] / alpha : 0.0f;
    }
    straight[3] = alpha;
}

void writeHalfPixel(std::uint8_t* to, const float premultiplied[4]) {
    float straight[4];
    unpremultiplied(premultiplied, straight);
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint16_t half = halfFromFloat(straight[k]);
        std::memcpy(to + k * 2, &half, 2);
    }
}

// Rounding of the filters may step this far past 0...1 for values that stay within it.
constexpr float kUnitRangeTolerance = 1e-4f;

// Writes the pixel as 8-bit sRGB, straight alpha; false (nothing written) when a component lies
// outside 0...1, which 8 bits cannot hold.
bool writeSRGBPixel(std::uint8_t* to, const float premultiplied[4],
                    const engine::SRGBEncoder& encoder) {
    float straight[4];
    unpremultiplied(premultiplied, straight);
    for (const float value : straight) {
        if (!(value >= -kUnitRangeTolerance && value <= 1 + kUnitRangeTolerance)) {
            return false;
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        to[k] = encoder.code(straight[k]);
    }
    to[3] =
        straight[3] == 1
            ? std::uint8_t{255}
            : static_cast<std::uint8_t>(std::lround(std::clamp(straight[3], 0.0f, 1.0f) * 255.0f));
    return true;
}

// The raster's columns that show the picture (those whose centres lie between `left` and
// `left + drawnWidth`, one run of them) with where each samples a picture `pictureWidth` wide
// (positions in pixel units, centres at half-integers, edges clamped), and the picture columns
// they read (a picture filling a raster of another shape shows only part of its width).
struct MediaRendererSampledColumns {
    int firstRasterColumn = 0;
    std::vector<MediaRendererSampleColumn> columns;
    MediaRendererColumns read;
};

MediaRendererSampledColumns sampledColumns(int rasterWidth, double left, double drawnWidth,
                                           double toSourceX, int pictureWidth) {
    MediaRendererSampledColumns result;
    result.read = {pictureWidth, -1};
    for (int column = 0; column < rasterWidth; ++column) {
        const double x = column + 0.5;
        if (!(x >= left && x < left + drawnWidth)) {
            continue;
        }
        if (result.columns.empty()) {
            result.firstRasterColumn = column;
        }
        const double fx =
            std::clamp((x - left) * toSourceX - 0.5, 0.0, static_cast<double>(pictureWidth - 1));
        const int x0 = static_cast<int>(fx);
        const int x1 = std::min(x0 + 1, pictureWidth - 1);
        result.columns.push_back({x0, x1, static_cast<float>(fx - x0)});
        result.read.first = std::min(result.read.first, x0);
        result.read.last = std::max(result.read.last, x1);
    }
    if (result.columns.empty()) {
        result.read = {0, 0};
    }
    return result;
}

// A raster size rounded to whole pixels, when a composition can make it.
struct MediaRendererRaster {
    int width = 0;
    int height = 0;
};

std::optional<MediaRendererRaster> mediaRendererWholeRaster(WorkspaceSceneSize rasterSize) {
    const double rasterWidth = std::round(rasterSize.width);
    const double rasterHeight = std::round(rasterSize.height);
    constexpr int kMaximumSide = WorkspaceSceneBackgroundMediaRenderer::kMaximumSide;
    if (!std::isfinite(rasterWidth) || !std::isfinite(rasterHeight) || !(rasterSize.width >= 1) ||
        !(rasterSize.height >= 1) || rasterWidth > kMaximumSide || rasterHeight > kMaximumSide) {
        return std::nullopt;
    }
    return MediaRendererRaster{static_cast<int>(rasterWidth), static_cast<int>(rasterHeight)};
}

// The picture's drawn size and position in raster pixels, origin at the top left; `draws` is
// false when they are not finite and positive.
struct MediaRendererDrawnRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool draws = false;
};

MediaRendererDrawnRect mediaRendererDrawn(
    int pictureWidth, int pictureHeight,
    const scene::SceneBackgroundMediaPresentation& presentation, MediaRendererRaster raster,
    std::optional<double> verticalScrollProgress) {
    const auto rasterWidth = static_cast<double>(raster.width);
    const auto rasterHeight = static_cast<double>(raster.height);
    MediaRendererDrawnRect result;
    result.width = rasterWidth;
    result.height = rasterHeight;
    if (presentation.contentMode != scene::SceneBackgroundMediaContentMode::stretch) {
        const double sx = rasterWidth / pictureWidth;
        const double sy = rasterHeight / pictureHeight;
        const double factor =
            presentation.contentMode == scene::SceneBackgroundMediaContentMode::fit
                ? std::min(sx, sy)
                : std::max(sx, sy);
        result.width = pictureWidth * factor;
        result.height = pictureHeight * factor;
    }
    result.width *= presentation.scale;
    result.height *= presentation.scale;
    result.left = (rasterWidth - result.width) * 0.5;
    const double overflow = std::max(result.height - rasterHeight, 0.0);
    result.top = (rasterHeight - result.height) * 0.5;
    if (overflow > 0 && verticalScrollProgress && std::isfinite(*verticalScrollProgress)) {
        result.top = -std::clamp(*verticalScrollProgress, 0.0, 1.0) * overflow;
    }
    result.draws = std::isfinite(result.width) && std::isfinite(result.height) &&
                   result.width > 0 && result.height > 0 && std::isfinite(result.left) &&
                   std::isfinite(result.top);
    return result;
}

std::optional<engine::ImageData> composedMediaPicture(
    const MediaRendererPicture& source, const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress, std::stop_token stop);

}  // namespace

std::optional<WorkspaceSceneMediaPlacement> WorkspaceSceneBackgroundMediaRenderer::placement(
    int pictureWidth, int pictureHeight,
    const scene::SceneBackgroundMediaPresentation& presentation, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress) {
    const std::optional<MediaRendererRaster> raster = mediaRendererWholeRaster(rasterSize);
    if (!raster || pictureWidth < 1 || pictureHeight < 1 ||
        presentation.blurRadius > kMinimumBlurRadius ||
        std::abs(presentation.saturation - 1) > kSaturationTolerance) {
        return std::nullopt;
    }
    const MediaRendererDrawnRect drawn = mediaRendererDrawn(
        pictureWidth, pictureHeight, presentation, *raster, verticalScrollProgress);
    if (!drawn.draws) {
        return std::nullopt;
    }
    return WorkspaceSceneMediaPlacement{drawn.left / raster->width, drawn.top / raster->height,
                                        drawn.width / raster->width, drawn.height / raster->height};
}

bool WorkspaceSceneBackgroundMediaRenderer::coversRaster(
    const WorkspaceSceneMediaPlacement& placement, WorkspaceSceneSize rasterSize) {
    const std::optional<MediaRendererRaster> raster = mediaRendererWholeRaster(rasterSize);
    if (!raster) {
        return false;
    }
    const double width = raster->width;
    const double height = raster->height;
    const double left = placement.left * width;
    const double top = placement.top * height;
    // The first and last pixel centres of each side lie within the picture.
    return left <= 0.5 && left + placement.width * width > width - 0.5 && top <= 0.5 &&
           top + placement.height * height > height - 0.5;
}

std::optional<WorkspaceSceneDecodedMediaPlacement>
WorkspaceSceneBackgroundMediaRenderer::decodedPlacement(
    int pictureWidth, int pictureHeight, bool opaque,
    const scene::SceneBackgroundMediaPresentation& presentation, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress) {
    if (!opaque) {
        return std::nullopt;
    }
    const auto placed =
        placement(pictureWidth, pictureHeight, presentation, rasterSize, verticalScrollProgress);
    if (!placed) {
        return std::nullopt;
    }
    return WorkspaceSceneDecodedMediaPlacement{*placed, !coversRaster(*placed, rasterSize)};
}

std::optional<WorkspaceSceneMediaPlacement> WorkspaceSceneBackgroundMediaRenderer::directPlacement(
    int pictureWidth, int pictureHeight,
    const scene::SceneBackgroundMediaPresentation& presentation, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress) {
    auto placed =
        placement(pictureWidth, pictureHeight, presentation, rasterSize, verticalScrollProgress);
    if (!placed || !coversRaster(*placed, rasterSize)) {
        return std::nullopt;
    }
    return placed;
}

void WorkspaceSceneBackgroundMediaRenderer::blur(Source& image, double radius) {
    if (image.isEmpty() || !(radius > 0) || !std::isfinite(radius)) {
        return;
    }
    std::vector<float> scratch;
    for (const int box : boxRadii(radius)) {
        boxPass(image.pixels, scratch, image.width, image.height, box, true);
        boxPass(image.pixels, scratch, image.width, image.height, box, false);
    }
}

std::optional<engine::ImageData> WorkspaceSceneBackgroundMediaRenderer::image(
    const Source& source, const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress, std::stop_token stop) {
    if (source.isEmpty() ||
        source.pixels.size() != static_cast<std::size_t>(source.width) * source.height * 4) {
        return std::nullopt;
    }
    return composedMediaPicture({source.width, source.height, &source, nullptr}, presentation,
                                backgroundColor, rasterSize, verticalScrollProgress, stop);
}

std::optional<engine::ImageData> WorkspaceSceneBackgroundMediaRenderer::image(
    const engine::ImageData& frame, const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress, std::stop_token stop, double pixelScale) {
    if (!Source::convertible(frame)) {
        return std::nullopt;
    }
    return composedMediaPicture({frame.width, frame.height, nullptr, &frame, pixelScale},
                                presentation, backgroundColor, rasterSize, verticalScrollProgress,
                                stop);
}

namespace {

std::optional<engine::ImageData> composedMediaPicture(
    const MediaRendererPicture& source, const scene::SceneBackgroundMediaPresentation& presentation,
    const scene::SceneBackgroundColor& backgroundColor, WorkspaceSceneSize rasterSize,
    std::optional<double> verticalScrollProgress, std::stop_token stop) {
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    const std::optional<MediaRendererRaster> raster = mediaRendererWholeRaster(rasterSize);
    if (!raster) {
        return std::nullopt;
    }
    const int width = raster->width;
    const int height = raster->height;
    const MediaRendererDrawnRect drawn = mediaRendererDrawn(
        source.width, source.height, presentation, *raster, verticalScrollProgress);
    const double drawnWidth = drawn.width;
    const double drawnHeight = drawn.height;
    const double left = drawn.left;
    const double top = drawn.top;
    const bool drawsPicture = drawn.draws;

    // The picture as drawn, `workingWidth` x `workingHeight`: the source itself unless it is
    // reduced or filtered first; an engine image drawn as it is is converted row by row as it is
    // sampled. Only the `sampled` columns are made (all of them for a blur, which reads beyond),
    // and `working`'s rows hold them from column `rowsFirstColumn` on.
    const Source* working = source.converted;
    int workingWidth = source.width;
    int workingHeight = source.height;
    MediaRendererSampledColumns drawnColumns;
    MediaRendererColumns sampled{0, source.width - 1};
    int rowsFirstColumn = 0;
    Source filtered;
    if (drawsPicture) {
        const double reduction = std::min(source.width / drawnWidth, source.height / drawnHeight);
        const int factor = reduction >= 2 ? static_cast<int>(std::min(reduction, 65536.0)) : 1;
        const bool blurs = presentation.blurRadius > kMinimumBlurRadius;
        const bool saturates = std::abs(presentation.saturation - 1) > kSaturationTolerance;
        workingWidth = (source.width + factor - 1) / factor;
        workingHeight = (source.height + factor - 1) / factor;
        drawnColumns =
            sampledColumns(width, left, drawnWidth, workingWidth / drawnWidth, workingWidth);
        sampled = blurs || (factor == 1 && saturates) ? MediaRendererColumns{0, workingWidth - 1}
                                                      : drawnColumns.read;
        rowsFirstColumn = sampled.first;
        if (factor > 1 || blurs || saturates) {
            filtered = factor > 1 ? source.reducedBy(factor, sampled) : source.whole();
            rowsFirstColumn = 0;
            if (blurs) {
                WorkspaceSceneBackgroundMediaRenderer::blur(
                    filtered, presentation.blurRadius * filtered.pixelScale);
            }
            if (saturates) {
                saturate(filtered, static_cast<float>(presentation.saturation));
            }
            working = &filtered;
        }
        if (stop.stop_requested()) {
            return std::nullopt;
        }
    }

    const float backgroundAlpha = static_cast<float>(backgroundColor.alpha);
    const float background[4] = {
        engine::srgbToLinear(static_cast<float>(backgroundColor.red)) * backgroundAlpha,
        engine::srgbToLinear(static_cast<float>(backgroundColor.green)) * backgroundAlpha,
        engine::srgbToLinear(static_cast<float>(backgroundColor.blue)) * backgroundAlpha,
        backgroundAlpha};

    const double toSourceY = drawsPicture ? workingHeight / drawnHeight : 0;
    MediaRendererRows rows(working, working != nullptr ? nullptr : source.frame, rowsFirstColumn,
                           sampled.count());
    // Composes every pixel through `write`; false when stopped or when `write` refuses a pixel.
    const auto compose = [&](auto write) {
        for (int row = 0; row < height; ++row) {
            if (row % 64 == 0 && stop.stop_requested()) {
                return false;
            }
            const double y = row + 0.5;
            const bool rowInside = drawsPicture && y >= top && y < top + drawnHeight;
            MediaRendererSampleRows pictureRows;
            if (rowInside) {
                pictureRows = sampleRows(rows, workingHeight, (y - top) * toSourceY);
            }
            for (int column = 0; column < width; ++column) {
                float pixel[4] = {background[0], background[1], background[2], background[3]};
                const auto drawn =
                    static_cast<std::size_t>(column - drawnColumns.firstRasterColumn);
                if (rowInside && column >= drawnColumns.firstRasterColumn &&
                    drawn < drawnColumns.columns.size()) {
                    float picture[4];
                    sample(pictureRows, drawnColumns.columns[drawn], sampled.first, picture);
                    const float keep = 1 - std::clamp(picture[3], 0.0f, 1.0f);
                    for (std::size_t k = 0; k < 4; ++k) {
                        pixel[k] = picture[k] + pixel[k] * keep;
                    }
                }
                if (!write(static_cast<std::size_t>(row) * width + column, pixel)) {
                    return false;
                }
            }
        }
        return true;
    };

    // 8-bit sRGB holds pictures from 8-bit files and videos (nearly all of them) in half the
    // memory and upload of half floats; a picture with a value outside 0...1 (an HDR file, a
    // saturation boost past the gamut) is composed again in half floats, which keep it.
    engine::ImageData image;
    image.width = width;
    image.height = height;
    image.format = engine::PixelFormat::rgba8SRGB;
    image.bytes.resize(static_cast<std::size_t>(width) * height * 4);
    const engine::SRGBEncoder& encoder = engine::SRGBEncoder::shared();
    const bool fitsEightBits = compose([&](std::size_t index, const float pixel[4]) {
        return writeSRGBPixel(image.bytes.data() + index * 4, pixel, encoder);
    });
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    if (!fitsEightBits) {
        image.format = engine::PixelFormat::rgba16Float;
        image.bytes.assign(static_cast<std::size_t>(width) * height * 8, 0);
        compose([&](std::size_t index, const float pixel[4]) {
            writeHalfPixel(image.bytes.data() + index * 8, pixel);
            return true;
        });
    }
    if (stop.stop_requested()) {
        return std::nullopt;
    }
    return image;
}

}  // namespace

}  // namespace mirel::canvas
