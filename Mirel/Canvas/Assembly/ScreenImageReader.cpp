/*
 * Turns an image file from the project package into tightly packed RGBA pixels for the engine. The
 * cheap checks run first: the extension, then a size-capped read of the bytes, then the picture
 * size from the header, and only after that are pixels decoded. The decoded picture is capped
 * again, brought to sRGB and copied row by row. Refusals at these steps leave as
 * SceneAssemblyFailure of the screenMedia kind, while cancellation is polled between the slow
 * steps and passes through as its own exception.
 */
#include "Mirel/Canvas/Assembly/ScreenImageReader.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "Mirel/Canvas/Assembly/SceneAssemblyFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileRead.h"

namespace mirel::canvas::ScreenImageReader {

namespace {

// Keys are lower case and keep the leading dot, as path::extension() returns it; the values are
// Qt's format names.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kFormatsByExtension{{
    {".jpg", "jpeg"},
    {".jpeg", "jpeg"},
    {".png", "png"},
    {".gif", "gif"},
    {".bmp", "bmp"},
    {".webp", "webp"},
    {".tif", "tiff"},
    {".tiff", "tiff"},
    {".heic", "heif"},
    {".heif", "heif"},
    {".avif", "avif"},
}};

SceneAssemblyFailure failure(const std::filesystem::path& file, const std::string& why) {
    return SceneAssemblyFailure(SceneAssemblyFailure::Kind::screenMedia,
                                "Screen image " + file.string() + ": " + why);
}

}  // namespace

engine::ImageData read(const std::filesystem::path& file, const std::filesystem::path& packageRoot,
                       std::stop_token stop, int maximumSide) {
    support::throwIfCancelled(stop);
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto format = std::find_if(kFormatsByExtension.begin(), kFormatsByExtension.end(),
                                     [&](const auto& entry) { return entry.first == extension; });
    if (format == kFormatsByExtension.end()) {
        throw failure(file, "not a still image type");
    }
    std::string bytes;
    try {
        bytes = support::readFileSafely(file, packageRoot, kMaximumFileBytes);
    } catch (const support::SafeFileReadFailure& refused) {
        throw failure(file, refused.what());
    }
    support::throwIfCancelled(stop);

    // fromRawData does not copy, so `bytes` must stay alive and unchanged until the reader has
    // finished.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(
        &buffer, QByteArray(format->second.data(), static_cast<qsizetype>(format->second.size())));
    // With both kinds of detection off, only the handler named by the extension is tried: a PNG
    // stored as .jpg is refused, not decoded.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        throw failure(file, "no picture size");
    }
    // Widened to 64 bits before multiplying, so large sides cannot overflow int. 16384 x 8192 is
    // exactly the limit and still passes.
    if (static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height()) >
        kMaximumSourcePixels) {
        throw failure(file, "the picture is larger than the pixel limit");
    }
    const int longer = std::max(size.width(), size.height());
    const int side = std::max(maximumSide, 1);
    // For example, 8000 x 6000 with a cap of 4096 gives scale 0.512 and decodes to 4096 x 3072.
    // The lower bound of 1 keeps very thin pictures alive: 10000 x 1 would otherwise round to a
    // height of 0.
    if (longer > side) {
        const double scale = static_cast<double>(side) / longer;
        reader.setScaledSize(
            QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                  std::max(1, static_cast<int>(std::lround(size.height() * scale)))));
    }
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        throw failure(file, "cannot decode: " + reader.errorString().toStdString());
    }
    support::throwIfCancelled(stop);
    // Orientation may have turned the picture; the cap holds for the turned size as well.
    if (std::max(image.width(), image.height()) > side) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // A picture without a colour space keeps its values and is passed on as if they were sRGB.
    if (image.colorSpace().isValid() && image.colorSpace() != QColorSpace(QColorSpace::SRgb)) {
        image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    }
    image = image.convertToFormat(QImage::Format_RGBA8888);
    engine::ImageData result;
    result.width = image.width();
    result.height = image.height();
    result.format = engine::PixelFormat::rgba8SRGB;
    const std::size_t rowBytes = static_cast<std::size_t>(result.width) * 4;
    result.bytes.resize(rowBytes * static_cast<std::size_t>(result.height));
    // Each row is fetched through constScanLine, so the result has no padding whatever stride
    // QImage uses.
    for (int y = 0; y < result.height; ++y) {
        std::memcpy(result.bytes.data() + rowBytes * static_cast<std::size_t>(y),
                    image.constScanLine(y), rowBytes);
    }
    return result;
}

}  // namespace mirel::canvas::ScreenImageReader
