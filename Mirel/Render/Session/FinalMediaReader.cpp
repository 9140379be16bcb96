/*
 * Opens a project's picture through the package handle and decodes it with Qt into packed RGBA
 * rows. The size is read first, so that scaling and the allocation limit are set before pixels are
 * decoded, and the decoded size is checked again afterwards. Every failure, a stop included, comes
 * back as no value.
 */
#include "Mirel/Render/Session/FinalMediaReader.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace mirel::render::FinalMediaReader {

std::optional<repository::PackageMediaFileHandle> openMediaFile(
    const FinalMediaLocation& location) {
    return repository::PackageMediaFileHandle::open(location.contentRoot, location.relativePath);
}

std::optional<engine::ImageData> readImage(const FinalMediaLocation& location, std::stop_token stop,
                                           std::int64_t maximumPixels) {
    if (stop.stop_requested() || maximumPixels < 1) {
        return std::nullopt;
    }
    const auto handle = openMediaFile(location);
    if (!handle) {
        return std::nullopt;
    }
    QImageReader reader(QString::fromStdString(handle->path().string()));
    reader.setAutoTransform(true);
    // This is the size before the stored orientation is applied. A quarter turn swaps the sides of
    // the decoded image but leaves the pixel count, and so the cap, unaffected.
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1) {
        return std::nullopt;
    }
    const double pixels = static_cast<double>(stored.width()) * stored.height();
    if (pixels > static_cast<double>(maximumPixels)) {
        // The factor applies to both sides, hence the square root: 16384 x 8192 is four times the
        // default cap, so the factor is 0.5 and the result 8192 x 4096. A very thin picture held
        // at 1 pixel can still exceed the cap and is refused after decoding.
        const double factor = std::sqrt(static_cast<double>(maximumPixels) / pixels);
        const int width = std::max(1, static_cast<int>(std::floor(stored.width() * factor)));
        const int height = std::max(1, static_cast<int>(std::floor(stored.height() * factor)));
        reader.setScaledSize(QSize(width, height));
    }
    // The decoder may allocate no more than the capped picture needs (with headroom for its own
    // intermediate buffers), whatever the header claimed.
    const std::int64_t limitBytes = std::min<std::int64_t>(maximumPixels, 1LL << 30) * 8;
    // Qt counts this limit in megabytes and takes 0 as no limit, so the bytes are rounded up. The
    // default cap gives 33554432 * 8 bytes, which is 256.
    reader.setAllocationLimit(static_cast<int>(std::min<std::int64_t>(
        (limitBytes + (1 << 20) - 1) >> 20, std::numeric_limits<int>::max())));
    QImage image = reader.read();
    if (image.isNull() || stop.stop_requested()) {
        return std::nullopt;
    }
    if (static_cast<std::int64_t>(image.width()) * image.height() > maximumPixels) {
        return std::nullopt;
    }
    return imageData(image, false);
}

engine::ImageData imageData(const QImage& decoded, bool premultiplied) {
    const QImage image = decoded.convertToFormat(
        premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    engine::ImageData data;
    data.width = image.width();
    data.height = image.height();
    data.format = engine::PixelFormat::rgba8SRGB;
    const std::size_t rowBytes = static_cast<std::size_t>(data.width) * 4;
    data.bytes.resize(rowBytes * static_cast<std::size_t>(data.height));
    // Copying by scan line keeps the result packed at width * 4 bytes per row whatever stride the
    // QImage has.
    for (int row = 0; row < data.height; ++row) {
        std::memcpy(data.bytes.data() + rowBytes * static_cast<std::size_t>(row),
                    image.constScanLine(row), rowBytes);
    }
    return data;
}

}  // namespace mirel::render::FinalMediaReader
