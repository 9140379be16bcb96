/*
 * Turns a file, encoded bytes or clipboard data into a draft image ready to attach, or throws an
 * error that names the reason. Files and TIFF data are first brought to a byte string and then go
 * through prepare, which checks size, leading bytes and header dimensions in that order before it
 * decodes a preview. Clipboard content is sorted into a payload beforehand, without a check that
 * its image data is valid. Nothing is kept between calls.
 */
#include "Mirel/SupportChat/Models/DashboardSupportImagePreparer.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QMimeData>
#include <QMimeDatabase>
#include <QTextBoundaryFinder>
#include <QUrl>
#include <algorithm>
#include <fstream>

#include "Mirel/Support/UUID.h"
#include "Mirel/Support/UnicodeText.h"

namespace mirel::supportchat {
namespace {

using Error = DashboardSupportImagePreparationError;

// Marked noreturn so that detectedContentType can end in this call without a return value.
[[noreturn]] void fail(Error::Case value) {
    throw Error(value);
}

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace

std::string_view DashboardSupportImagePreparationError::textKey() const {
    switch (value) {
        case Case::unreadable:
            return "supportChat.image.unreadable";
        case Case::tooLarge:
            return "supportChat.image.tooLarge";
        case Case::unsupportedFormat:
            return "supportChat.image.unsupportedFormat";
        case Case::damaged:
            return "supportChat.image.damaged";
        case Case::excessiveDimensions:
            return "supportChat.image.excessiveDimensions";
    }
    return "supportChat.image.unreadable";
}

const char* DashboardSupportImagePreparationError::what() const noexcept {
    switch (value) {
        case Case::unreadable:
            return "无法读取所选图片，请重新选择。";
        case Case::tooLarge:
            return "这张图片超过 5 MB，请压缩后再试。";
        case Case::unsupportedFormat:
            return "请选择 PNG、JPEG 或 WebP 图片。";
        case Case::damaged:
            return "这张图片已损坏或无法完整预览。";
        case Case::excessiveDimensions:
            return "图片分辨率过高，请缩小后再试。";
    }
    return "";
}

namespace DashboardSupportImagePreparer {

// Asks for one byte more than the image limit, so a full buffer proves the file too large without
// reading the rest. A file of exactly the limit leaves one byte unfilled and passes.
std::string readBoundedFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        fail(Error::Case::unreadable);
    }
    std::string bytes(kMaximumFileRead, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Reaching the end before the buffer is full sets eofbit and failbit, which is the normal case
    // here; badbit alone means a real read error.
    if (file.bad()) {
        fail(Error::Case::unreadable);
    }
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (bytes.empty()) {
        fail(Error::Case::unreadable);
    }
    if (bytes.size() == kMaximumFileRead) {
        fail(Error::Case::tooLarge);
    }
    return bytes;
}

std::string detectedContentType(std::string_view bytes) {
    if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) {
        return "image/png";
    }
    if (bytes.substr(0, 3) == std::string_view("\xff\xd8\xff", 3)) {
        return "image/jpeg";
    }
    // Bytes 4 to 7 hold the RIFF chunk size and are skipped. The length test comes first because
    // substr(8, 4) throws std::out_of_range on fewer than 8 bytes.
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") {
        return "image/webp";
    }
    fail(Error::Case::unsupportedFormat);
}

// Separators become dashes before trimming, so "../a.png" turns into "..-a.png" and stays a single
// path component. A blank name or a dot entry gives way to a default whose extension follows the
// detected type.
std::string safeFileName(std::string_view proposed, std::string_view contentType) {
    std::string name(proposed);
    for (char& c : name) {
        if (c == '/' || c == '\\') {
            c = '-';
        }
    }
    name = support::trimmingWhitespaceAndNewlines(name);
    if (name.empty() || name == "." || name == "..") {
        if (contentType == "image/png") {
            return "support-image.png";
        }
        if (contentType == "image/webp") {
            return "support-image.webp";
        }
        return "support-image.jpg";
    }
    if (support::graphemeClusterCount(name) <= 255) {
        return name;
    }
    const QString text = QString::fromStdString(name);
    // Cuts after 255 grapheme clusters rather than bytes, so an emoji made of several code points
    // is kept whole or dropped whole.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int count = 0; count < 255; ++count) {
        end = finder.toNextBoundary();
    }
    return text.left(end).toStdString();
}

DashboardSupportDraftImage prepare(const std::string& data, std::string_view fileName) {
    if (data.empty()) {
        fail(Error::Case::unreadable);
    }
    if (data.size() > kSupportImageByteLimit) {
        fail(Error::Case::tooLarge);
    }
    const std::string contentType = detectedContentType(data);
    // Shares the caller's memory without copying it, which holds because bytes, buffer and reader
    // all end with this call while data is still alive.
    QByteArray bytes = QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        fail(Error::Case::damaged);
    }
    // The header's dimensions decide before any pixel is decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1) {
        fail(Error::Case::damaged);
    }
    // Dividing avoids the product of both sides, and the height is at least 1 by now. For 8000 by
    // 8000 the quotient is 8000 and the image passes; for 10000 by 7000 it is 9142 and the image
    // is refused.
    if (size.width() > kMaximumSide || size.height() > kMaximumSide ||
        size.width() > kMaximumPixels / size.height()) {
        fail(Error::Case::excessiveDimensions);
    }
    // Only the preview is decoded, scaled to at most 640 pixels on its longer side and turned
    // upright by the image's orientation.
    reader.setAllocationLimit(320);
    reader.setAutoTransform(true);
    // The size is the stored one, before rotation. Fitting it into a square keeps the bound valid
    // after a quarter turn: 4000 by 3000 becomes 640 by 480, then 480 by 640 when upright. Smaller
    // images are not enlarged.
    const int longer = std::max(size.width(), size.height());
    if (longer > kPreviewSide) {
        reader.setScaledSize(size.scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio));
    }
    QImage preview = reader.read();
    if (preview.isNull()) {
        fail(Error::Case::damaged);
    }
    return {support::makeLowercaseUUIDString(),
            SupportImageUpload{data, safeFileName(fileName, contentType), contentType},
            DashboardSupportImagePreview{preview}};
}

DashboardSupportDraftImage prepareFile(const std::filesystem::path& path) {
    return prepare(readBoundedFile(path), path.filename().string());
}

// detectedContentType does not accept TIFF, so the image is encoded again as PNG and passed
// through prepare. The larger limit applies to the TIFF input only; the resulting PNG must still
// fit the ordinary limit and can fail as too large.
DashboardSupportDraftImage prepareClipboardTIFF(const std::string& data) {
    if (data.empty()) {
        fail(Error::Case::unreadable);
    }
    if (data.size() > kMaximumTIFFBytes) {
        fail(Error::Case::tooLarge);
    }
    QImage image;
    if (!image.loadFromData(
            QByteArray::fromRawData(data.data(), static_cast<qsizetype>(data.size())), "TIFF")) {
        fail(Error::Case::damaged);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        fail(Error::Case::damaged);
    }
    return prepare(png.toStdString(), "pasted-screenshot.png");
}

std::optional<QImage> dragPreview(const std::filesystem::path& path) {
    try {
        return prepareFile(path).preview.image;
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace DashboardSupportImagePreparer

// Accepts more than prepare does: image/gif, for example, passes here and is refused later as an
// unsupported format. The extension counts only when the contents yield no specific type.
bool isSupportImageFile(const std::filesystem::path& path) {
    const QString file = pathText(path);
    QMimeDatabase database;
    QMimeType type = database.mimeTypeForFile(file, QMimeDatabase::MatchContent);
    if (!type.isValid() || type.isDefault()) {
        type = database.mimeTypeForFile(file, QMimeDatabase::MatchExtension);
    }
    return type.isValid() && type.name().startsWith(QLatin1String("image/"));
}

// The order decides which form wins when the clipboard offers several: local files, then encoded
// bytes that can be uploaded unchanged, then TIFF, and last a decoded image that must be encoded
// again.
std::optional<DashboardSupportImagePastePayload> DashboardSupportImagePastePayload::from(
    const QMimeData* mimeData) {
    if (mimeData == nullptr) {
        return std::nullopt;
    }
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : mimeData->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    if (!files.empty()) {
        for (const std::filesystem::path& file : files) {
            if (isSupportImageFile(file)) {
                return DashboardSupportImagePastePayload{File{file}};
            }
        }
        // Files without an image among them end the search here, so a picture offered alongside
        // them is not attached in their place.
        return DashboardSupportImagePastePayload{UnsupportedFile{}};
    }
    const std::pair<const char*, const char*> encoded[] = {
        {"image/png", "pasted-image.png"},
        {"image/jpeg", "pasted-image.jpg"},
        {"image/webp", "pasted-image.webp"},
    };
    for (const auto& [type, name] : encoded) {
        const QByteArray data = mimeData->data(QString::fromLatin1(type));
        if (!data.isEmpty()) {
            return DashboardSupportImagePastePayload{Encoded{data.toStdString(), name}};
        }
    }
    const QByteArray tiff = mimeData->data(QStringLiteral("image/tiff"));
    if (!tiff.isEmpty()) {
        return DashboardSupportImagePastePayload{TIFF{tiff.toStdString()}};
    }
    // An image another Qt application copied as image data only.
    if (mimeData->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mimeData->imageData());
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.isNull() && image.save(&buffer, "PNG")) {
            return DashboardSupportImagePastePayload{
                Encoded{png.toStdString(), "pasted-image.png"}};
        }
    }
    return std::nullopt;
}

}  // namespace mirel::supportchat
