/*
 * Reads a picture file into memory and turns it into tightly packed 8-bit sRGB pixels, reduced to
 * the given limits. The target size is worked out from the size the file states, before any pixel
 * is decoded, so that oversized pictures can be reduced or refused early. Refusals and decoding
 * failures give an empty result, while cancellation leaves as an exception, checked between the
 * costly steps. The scale of the reduction travels with the pixels.
 */
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageDecoder.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::canvas {

namespace {

using Decoder = WorkspaceSceneBackgroundImageDecoder;

// Qt refuses allocations above its own limit (256 MiB by default); the hard full-decode limit at
// four bytes per pixel needs a little more. The limit is process-wide, so it is only ever raised.
void ensureAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kRequiredMegabytes = 520;
        // Qt reads a limit of 0 as no limit at all, so setting 520 in that case would lower it.
        if (QImageReader::allocationLimit() != 0 &&
            QImageReader::allocationLimit() < kRequiredMegabytes) {
            QImageReader::setAllocationLimit(kRequiredMegabytes);
        }
    });
}

// The size within the limits, keeping the aspect ratio; the stored size when it fits.
QSize cappedSize(QSize stored, const Decoder::Limits& limits) {
    // Multiplied as doubles, so large sides cannot overflow an int. A 4096 x 2048 picture has
    // exactly 8,388,608 pixels and passes the default limit unchanged; with a long edge of 256 the
    // factor is 256 / 4096 = 0.0625, giving 256 x 128.
    const double pixels = static_cast<double>(stored.width()) * stored.height();
    double factor = 1;
    if (pixels > static_cast<double>(limits.maximumPixelCount)) {
        factor = std::sqrt(static_cast<double>(limits.maximumPixelCount) / pixels);
    }
    if (limits.maximumLongEdge) {
        const double longer = std::max(stored.width(), stored.height());
        factor = std::min(factor, std::max(*limits.maximumLongEdge, 1) / longer);
    }
    if (factor >= 1) {
        return stored;
    }
    // Rounding down keeps the result within the limits; the minimum of 1 keeps a very thin picture
    // from losing a side.
    return QSize(std::max(1, static_cast<int>(std::floor(stored.width() * factor))),
                 std::max(1, static_cast<int>(std::floor(stored.height() * factor))));
}

}  // namespace

std::optional<WorkspaceSceneBackgroundSourceImage> Decoder::decode(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    std::stop_token stop) {
    return decode(file, packageRoot, stop, Limits{});
}

std::optional<WorkspaceSceneBackgroundSourceImage> Decoder::decode(
    const std::filesystem::path& file, const std::filesystem::path& packageRoot,
    std::stop_token stop, const Limits& limits) {
    const std::optional<Pixels> decoded = decodePixels(file, packageRoot, stop, limits);
    if (!decoded) {
        return std::nullopt;
    }
    std::optional<WorkspaceSceneBackgroundSourceImage> source =
        WorkspaceSceneBackgroundSourceImage::fromImageData(decoded->image);
    if (source) {
        // The conversion sees just the pixels, so the scale has to be carried over by hand.
        source->pixelScale = decoded->pixelScale;
    }
    support::throwIfCancelled(stop);
    return source;
}

std::optional<Decoder::Pixels> Decoder::decodePixels(const std::filesystem::path& file,
                                                     const std::filesystem::path& packageRoot,
                                                     std::stop_token stop, const Limits& limits) {
    support::throwIfCancelled(stop);
    std::string bytes;
    try {
        bytes = support::readFileSafely(file, packageRoot, limits.maximumFileBytes);
    } catch (const support::SafeFileReadFailure&) {
        return std::nullopt;
    }
    support::throwIfCancelled(stop);

    ensureAllocationLimit();
    // The array refers to the memory of `bytes` without copying it, so `bytes` must stay unchanged
    // and outlive the buffer and the reader.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A picture whose size is not known before decoding is refused, because the limits could not
    // be applied to it.
    if (!stored.isValid() || stored.width() < 1 || stored.height() < 1) {
        return std::nullopt;
    }
    const QSize target = cappedSize(stored, limits);
    const bool reduces = target != stored;
    // Qt's JPEG reader decodes straight to a reduced size (libjpeg's DCT scaling); other readers
    // that accept a scaled size still decode the whole picture first.
    const QByteArray format = reader.format();
    const bool reducesWhileDecoding = format == "jpeg" || format == "jpg";
    // With the default limits a 10000 x 8000 PNG (80,000,000 pixels) is refused here, while one of
    // 8000 x 6000 (48,000,000) is decoded whole and then reduced.
    if (reduces && !reducesWhileDecoding &&
        static_cast<double>(stored.width()) * stored.height() >
            static_cast<double>(limits.maximumFullDecodePixelCount)) {
        return std::nullopt;
    }
    if (reduces && reader.supportsOption(QImageIOHandler::ScaledSize)) {
        reader.setScaledSize(target);
    }
    QImage image = reader.read();
    support::throwIfCancelled(stop);
    if (image.isNull()) {
        return std::nullopt;
    }
    // The orientation tag may have swapped the sides; compare sizes in the stored orientation.
    const bool quarterTurned =
        (reader.transformation() & QImageIOHandler::TransformationRotate90) != 0;
    // reader.size() and `target` ignore the orientation tag, but read() has applied it. A 4096 x
    // 2048 file with target 256 x 128 and a quarter turn arrives as 128 x 256; transposed back it
    // matches, so it is not scaled a second time.
    const QSize decodedStored = quarterTurned ? image.size().transposed() : image.size();
    if (decodedStored != target) {
        const QSize wanted = quarterTurned ? target.transposed() : target;
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // A picture without a colour space skips this and its values are taken as sRGB.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    // Opaque pictures (what the JPEG reader gives) are copied out in one pass, without the
    // 8-bit RGBA picture in between.
    const bool opaque = image.format() == QImage::Format_RGB32;
    if (!opaque) {
        image = image.convertToFormat(QImage::Format_RGBA8888);
    }
    // Catches a failed scaling or format conversion, both of which give a null image.
    if (image.isNull()) {
        return std::nullopt;
    }

    Pixels decoded;
    engine::ImageData& pixels = decoded.image;
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.format = engine::PixelFormat::rgba8SRGB;
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 4;
    pixels.bytes.resize(rowBytes * static_cast<std::size_t>(image.height()));
    for (int row = 0; row < image.height(); ++row) {
        std::uint8_t* to = pixels.bytes.data() + rowBytes * static_cast<std::size_t>(row);
        if (!opaque) {
            std::memcpy(to, image.constScanLine(row), rowBytes);
            continue;
        }
        // RGB32 pixels are 32-bit words whose byte order depends on the machine, so the channels
        // are extracted by value instead of copied as bytes.
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(row));
        for (int column = 0; column < pixels.width; ++column, to += 4) {
            to[0] = static_cast<std::uint8_t>(qRed(from[column]));
            to[1] = static_cast<std::uint8_t>(qGreen(from[column]));
            to[2] = static_cast<std::uint8_t>(qBlue(from[column]));
            to[3] = 255;
        }
    }
    image = QImage();
    // Both widths are in the stored orientation, so a quarter turn does not distort the ratio: 256
    // / 4096 gives 0.0625.
    decoded.pixelScale = static_cast<double>(target.width()) / stored.width();
    support::throwIfCancelled(stop);
    return decoded;
}

}  // namespace mirel::canvas
