/*
 * Reads the size of an image file or test-decodes it at reduced scale through Qt. Both entry
 * points build an OpenImage, which picks the format from the file name's extension, opens the file
 * without following a final link and binds a QImageReader to that descriptor. When a progress
 * object is given, the file may still be growing: a device between Qt and the descriptor then
 * makes reads wait for the writer. Failures to open or decode surface as MediaDecodingFailure.
 */
#include "Mirel/Repository/MediaImport/MediaImageFileReader.h"

#include <unistd.h>
#include <QFile>
#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "Mirel/Repository/MediaImport/MediaDecodingFailure.h"
#include "Mirel/Repository/MediaImport/MediaFileAccess.h"
#include "Mirel/Repository/MediaImport/MediaFileWriteProgress.h"
#include "Mirel/Scene/BackgroundMedia/MediaContentTypeTable.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::repository::MediaImageFileReader {

namespace {

// Pairs content types with Qt format names; a type absent here is refused even if the content type
// table calls it an image.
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
    // The limit is global to Qt, hence a single adjustment per process. A limit of 0 means
    // unlimited in Qt and is left alone, as is one that is already high enough.
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int kRequiredMegabytes = 520;
        if (QImageReader::allocationLimit() != 0 &&
            QImageReader::allocationLimit() < kRequiredMegabytes) {
            QImageReader::setAllocationLimit(kRequiredMegabytes);
        }
    });
}

// Goes from extension to content type to Qt format, without looking at the file's bytes. An
// unknown extension and a type that is not an image fail alike.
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

// A file that another thread is still writing, read through a window of up to 1 MiB: a read past
// the written bytes waits for them.
class GrowingFileDevice : public QIODevice {
public:
    // Borrows both arguments: the descriptor and the progress object must outlive the device.
    GrowingFileDevice(int descriptor, const MediaFileWriteProgress& progress)
        : descriptor_(descriptor), progress_(progress) {}

    bool isSequential() const override { return false; }
    // Reports the final size from the start, so a reader that seeks from the end works while the
    // file is still being written.
    qint64 size() const override { return progress_.expectedBytes(); }

protected:
    // Fills `data` whole unless the file ends first: some readers do not resume a short read.
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 copied = 0;
        // Suppose 400,000 bytes are wanted at 0 and 300,000 are written. The first pass loads and
        // copies 300,000; the next, at position 300,000, misses the window and waits. Once
        // 1,000,000 are written, it loads 700,000 and copies the 100,000 still wanted.
        while (copied < maxSize) {
            const qint64 position = pos() + copied;
            // The window starts with size 0, so the first read always loads it.
            if (position < windowStart_ ||
                position >= windowStart_ + static_cast<qint64>(windowSize_)) {
                const std::int64_t readable = progress_.readable(position, kWindowBytes);
                if (readable < 0) {
                    return -1;
                }
                // Nothing more will come at this position, so the bytes gathered so far are
                // returned as a short read.
                if (readable == 0) {
                    break;
                }
                window_.resize(kWindowBytes);
                ssize_t count = 0;
                do {
                    // pread takes its own offset, so the descriptor's file position is neither
                    // used nor moved.
                    count = ::pread(descriptor_, window_.data(), static_cast<std::size_t>(readable),
                                    position);
                } while (count < 0 && errno == EINTR);
                if (count < 0) {
                    return -1;
                }
                if (count == 0) {
                    break;
                }
                // The size is what pread delivered, which can be less than was asked for; the loop
                // then loads the rest from the next position.
                windowStart_ = position;
                windowSize_ = static_cast<std::size_t>(count);
            }
            const auto offset = static_cast<std::size_t>(position - windowStart_);
            const std::size_t count =
                std::min(static_cast<std::size_t>(maxSize - copied), windowSize_ - offset);
            std::copy_n(window_.data() + offset, count, data + copied);
            copied += static_cast<qint64>(count);
        }
        return copied;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr std::int64_t kWindowBytes = 1 << 20;

    int descriptor_;
    const MediaFileWriteProgress& progress_;
    std::vector<char> window_;
    qint64 windowStart_ = 0;
    std::size_t windowSize_ = 0;
};

// An open image file with a reader bound to its descriptor and to one explicit format.
class OpenImage {
public:
    // The format is settled in the initialiser, so a file with an unaccepted extension is refused
    // before it is opened.
    OpenImage(const std::filesystem::path& file, const MediaFileWriteProgress* progress)
        : format_(formatForFile(file)) {
        ensureAllocationLimit();
        std::optional<MediaFileAccess::RegularFile> opened = MediaFileAccess::openRegularFile(file);
        if (!opened) {
            throw MediaDecodingFailure("not a readable regular file: " + file.string());
        }
        source_ = std::move(*opened);
        if (progress != nullptr) {
            // Unbuffered, because the device already has its own window, and a second buffer in
            // QIODevice would only copy the bytes again.
            auto growing = std::make_unique<GrowingFileDevice>(source_.descriptor.get(), *progress);
            if (!growing->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                throw MediaDecodingFailure("cannot read " + file.string());
            }
            device_ = std::move(growing);
        } else {
            auto whole = std::make_unique<QFile>();
            // The descriptor stays owned by source_; without DontCloseHandle, QFile would close it
            // too.
            if (!whole->open(source_.descriptor.get(), QIODevice::ReadOnly,
                             QFileDevice::DontCloseHandle)) {
                throw MediaDecodingFailure("cannot read " + file.string());
            }
            device_ = std::move(whole);
        }
        reader_.setDevice(device_.get());
        reader_.setFormat(QByteArray::fromStdString(format_));
        // Both forms of detection are off, so data of another format under this name is not handed
        // to that format's reader.
        reader_.setAutoDetectImageFormat(false);
        reader_.setDecideFormatFromContent(false);
        if (!reader_.canRead()) {
            throw MediaDecodingFailure("no image in " + file.string());
        }
    }

    QImageReader& reader() { return reader_; }

private:
    std::string format_;
    // Declaration order matters: members are destroyed in reverse, so the reader goes before its
    // device, and the device before the descriptor it reads.
    MediaFileAccess::RegularFile source_;
    std::unique_ptr<QIODevice> device_;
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

// The size is the stored one, before any rotation. An image stored as 4000 by 3000 with a
// 90-degree turn reports those numbers with isQuarterTurned set, although it displays as 3000 by
// 4000.
MediaImageProperties readProperties(const std::filesystem::path& file,
                                    const MediaFileWriteProgress* progress) {
    OpenImage image(file, progress);
    const QSize size = image.reader().size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        throw MediaDecodingFailure("no pixel size in " + file.string());
    }
    MediaImageProperties properties;
    properties.pixelWidth = size.width();
    properties.pixelHeight = size.height();
    // Qt's transformations are bit flags, and a 270-degree turn contains the 90-degree bit, so
    // this one test covers both, mirrored or not.
    properties.isQuarterTurned =
        (image.reader().transformation() & QImageIOHandler::TransformationRotate90) != 0;
    return properties;
}

// Returns no image: the thumbnail is discarded, and returning normally means that the file
// decodes.
void decodeThumbnail(const std::filesystem::path& file, int maximumSide, std::stop_token stop,
                     const MediaFileWriteProgress* progress) {
    support::throwIfCancelled(stop);
    OpenImage image(file, progress);
    const QSize size = image.reader().size();
    if (!size.isValid() || size.isEmpty()) {
        throw MediaDecodingFailure("no pixel size in " + file.string());
    }
    const int longerSide = std::max(size.width(), size.height());
    // Larger images only are scaled. With a maximum of 512, 4000 by 3000 becomes 512 by 384; for
    // 10,000 by 5 the short side rounds to 0 and is raised to 1, since an empty size would be
    // invalid.
    if (longerSide > maximumSide) {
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
    // The decode itself is not interrupted; a stop requested during it takes effect here, after a
    // decoding failure has had its chance to be thrown.
    support::throwIfCancelled(stop);
}

}  // namespace mirel::repository::MediaImageFileReader
