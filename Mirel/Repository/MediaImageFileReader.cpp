/*
 * Opens image files through Qt with the format fixed by the file name's extension, not by looking
 * at the content. Both entry points that take a file build an OpenImage, which resolves the
 * format, raises the allocation limit and binds a reader to an open descriptor. readProperties
 * then asks that reader for size and orientation, while decodeThumbnail has it decode the pixels.
 * A file found unusable on the way ends in MediaDecodingFailure.
 */
#include "Mirel/Repository/MediaImageFileReader.h"

#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

#include "Mirel/Repository/MediaDecodingFailure.h"
#include "Mirel/Repository/MediaFileAccess.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository::MediaImageFileReader {

namespace {

// A content type without a row here has no reader, even if the type table counts it as an image.
// public.heic and public.heif share one reader.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kImageFormats{{
    {"public.jpeg", "jpeg"},
    {"public.png", "png"},
    {"com.compuserve.gif", "gif"},
    {"com.microsoft.bmp", "bmp"},
    {"org.webmproject.webp", "webp"},
    {"public.tiff", "tiff"},
    {"public.heic", "heif"},
    {"public.heif", "heif"},
    {"public.avif", "avif"},
}};

// Qt refuses by default to allocate images above 256 MiB; the accepted pixel bounds reach
// 134,217,728 pixels (512 MiB at four bytes per pixel), so the cap is raised to cover them.
void ensureAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kRequiredMegabytes = 520;
        // Zero means no limit in Qt and must stay as it is; a limit already above 520 is kept too.
        // The setting applies to the whole process.
        if (QImageReader::allocationLimit() != 0 &&
            QImageReader::allocationLimit() < kRequiredMegabytes) {
            QImageReader::setAllocationLimit(kRequiredMegabytes);
        }
    });
}

std::string formatForFile(const std::filesystem::path& file) {
    const scene::MediaContentTypeTable types;
    const std::optional<std::string> type =
        types.typeForFilenameExtension(MediaFileAccess::lowercasedExtension(file));
    if (!type || !types.conforms(*type, scene::MediaContentFamily::image)) {
        throw MediaDecodingFailure("not an accepted image type: " + file.string());
    }
    std::optional<std::string> format = formatForContentType(*type);
    if (!format) {
        throw MediaDecodingFailure("no image reader for " + *type);
    }
    return *format;
}

// An open image file with a reader bound to its descriptor and to one explicit format.
class OpenImage {
public:
    explicit OpenImage(const std::filesystem::path& file) : format_(formatForFile(file)) {
        ensureAllocationLimit();
        std::optional<MediaFileAccess::RegularFile> opened = MediaFileAccess::openRegularFile(file);
        if (!opened) {
            throw MediaDecodingFailure("not a readable regular file: " + file.string());
        }
        source_ = std::move(*opened);
        // source_ keeps ownership of the descriptor; if QFile closed it as well, the same number
        // would be closed twice.
        if (!device_.open(source_.descriptor.get(), QIODevice::ReadOnly,
                          QFileDevice::DontCloseHandle)) {
            throw MediaDecodingFailure("cannot read " + file.string());
        }
        reader_.setDevice(&device_);
        reader_.setFormat(QByteArray::fromStdString(format_));
        // With both kinds of detection off, a file whose content does not match its extension is
        // refused instead of being decoded in another format.
        reader_.setAutoDetectImageFormat(false);
        reader_.setDecideFormatFromContent(false);
        if (!reader_.canRead()) {
            throw MediaDecodingFailure("no image in " + file.string());
        }
    }

    QImageReader& reader() { return reader_; }

private:
    std::string format_;
    // Members are destroyed in reverse order, so the reader goes before the device it reads from,
    // and the device before the descriptor beneath it. Keep this order.
    MediaFileAccess::RegularFile source_;
    QFile device_;
    QImageReader reader_;
};

}  // namespace

std::optional<std::string> formatForContentType(std::string_view contentTypeIdentifier) {
    for (const auto& [type, format] : kImageFormats) {
        if (type == contentTypeIdentifier) {
            return std::string(format);
        }
    }
    return std::nullopt;
}

MediaImageProperties readProperties(const std::filesystem::path& file) {
    OpenImage image(file);
    const QSize size = image.reader().size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        throw MediaDecodingFailure("no pixel size in " + file.string());
    }
    MediaImageProperties properties;
    properties.pixelWidth = size.width();
    properties.pixelHeight = size.height();
    // Qt's 270 degree value includes the Rotate90 bit, so turns either way are caught. Width and
    // height stay as stored: a quarter-turned image of 4000 by 3000 is reported as 4000 by 3000
    // with the flag set.
    properties.isQuarterTurned =
        (image.reader().transformation() & QImageIOHandler::TransformationRotate90) != 0;
    return properties;
}

void decodeThumbnail(const std::filesystem::path& file, int maximumSide, std::stop_token stop) {
    support::throwIfCancelled(stop);
    OpenImage image(file);
    const QSize size = image.reader().size();
    if (!size.isValid() || size.isEmpty()) {
        throw MediaDecodingFailure("no pixel size in " + file.string());
    }
    const int longerSide = std::max(size.width(), size.height());
    if (longerSide > maximumSide) {
        // 4000 by 3000 with a maximumSide of 256 gives a scale of 0.064 and a size of 256 by 192.
        // For 10000 by 10 the short side rounds to 0, and the floor of 1 keeps the size usable.
        // Smaller images are not enlarged.
        const double scale = static_cast<double>(maximumSide) / longerSide;
        image.reader().setScaledSize(
            QSize(std::max(1, static_cast<int>(std::lround(size.width() * scale))),
                  std::max(1, static_cast<int>(std::lround(size.height() * scale)))));
    }
    image.reader().setAutoTransform(true);
    const QImage thumbnail = image.reader().read();
    if (thumbnail.isNull()) {
        throw MediaDecodingFailure("cannot decode " + file.string() + ": " +
                                   image.reader().errorString().toStdString());
    }
    // The token does not interrupt read(), so a stop requested during decoding is noticed only
    // here.
    support::throwIfCancelled(stop);
}

}  // namespace mirel::repository::MediaImageFileReader
