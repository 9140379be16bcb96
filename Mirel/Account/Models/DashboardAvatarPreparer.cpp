/*
 * Turns a picked picture file into the avatar upload and its preview, and decodes downloaded
 * avatars at a bounded size. prepare runs a chain of checks, cheapest first: bounded read,
 * signature, stored dimensions, and only then the full decode, crop, drawing and JPEG encoding. A
 * failing step throws DashboardAvatarPreparationError, whose kind selects the sentence what()
 * returns. decodeDownloaded throws none of these errors and reports failure as a null image
 * instead.
 */
#include "Mirel/Account/Models/DashboardAvatarPreparer.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include <fstream>

namespace mirel::account {

namespace {

using Kind = DashboardAvatarPreparationError::Kind;

constexpr int kOutputSide = 512;
constexpr int kJPEGQuality = 88;

std::string readBoundedFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        throw DashboardAvatarPreparationError(Kind::unreadable);
    }
    // One byte over the limit is asked for, so an oversized file is noticed without being read
    // whole: exactly 5242880 bytes pass, while a larger file fills all 5242881 and is refused
    // below.
    std::string bytes(DashboardAvatarPreparer::kMaximumFileBytes + 1, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file shorter than the buffer ends the read with eofbit and failbit set, which is the
    // normal case here; only badbit means a real read error, and gcount() then gives the true
    // length.
    if (stream.bad()) {
        throw DashboardAvatarPreparationError(Kind::unreadable);
    }
    bytes.resize(static_cast<std::size_t>(stream.gcount()));
    if (bytes.empty()) {
        throw DashboardAvatarPreparationError(Kind::unreadable);
    }
    if (static_cast<std::int64_t>(bytes.size()) > DashboardAvatarPreparer::kMaximumFileBytes) {
        throw DashboardAvatarPreparationError(Kind::tooLarge);
    }
    return bytes;
}

bool isPNG(const std::string& bytes) {
    return bytes.starts_with(std::string("\x89PNG\r\n\x1a\n", 8));
}

bool isJPEG(const std::string& bytes) {
    return bytes.size() >= 3 && bytes.starts_with("\xFF\xD8\xFF");
}

}  // namespace

DashboardAvatarPreparationError::DashboardAvatarPreparationError(Kind kind) : kind(kind) {}

const char* DashboardAvatarPreparationError::what() const noexcept {
    switch (kind) {
        case Kind::unreadable:
            return "无法读取所选头像。";
        case Kind::tooLarge:
            return "头像文件不能超过 5 MB。";
        case Kind::unsupportedFormat:
            return "请选择 PNG 或 JPEG 图片。";
        case Kind::damaged:
            return "头像图片已损坏或无法完整解码。";
        case Kind::invalidDimensions:
            return "头像边长需为 128–4096 像素，且不超过 1600 万像素。";
        case Kind::encodeFailed:
            return "无法处理所选头像。";
    }
    return "无法处理所选头像。";
}

DashboardPreparedAvatar DashboardAvatarPreparer::prepare(const std::filesystem::path& file) {
    const std::string bytes = readBoundedFile(file);
    const bool png = isPNG(bytes);
    if (!png && !isJPEG(bytes)) {
        throw DashboardAvatarPreparationError(Kind::unsupportedFormat);
    }
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    // The stored dimensions decide, before any orientation is applied.
    const QSize stored = reader.size();
    // The count refuses files with several frames. It is compared with 1 from above because Qt may
    // report 0 for a format that cannot tell its count.
    if (!reader.canRead() || reader.imageCount() > 1 || !stored.isValid() || stored.width() < 1 ||
        stored.height() < 1) {
        throw DashboardAvatarPreparationError(Kind::damaged);
    }
    const auto within = [](int side) { return side >= 128 && side <= 4096; };
    // Both rules are needed: 4096 x 4096 passes the side check but has 16777216 pixels and is
    // refused, while 4000 x 4000 is exactly 16000000 and passes.
    if (!within(stored.width()) || !within(stored.height()) ||
        static_cast<std::int64_t>(stored.width()) * stored.height() > 16000000) {
        throw DashboardAvatarPreparationError(Kind::invalidDimensions);
    }
    reader.setAutoTransform(true);
    const QImage decoded = reader.read();
    if (decoded.isNull()) {
        throw DashboardAvatarPreparationError(Kind::encodeFailed);
    }
    const int side = std::min(decoded.width(), decoded.height());
    // Cuts the largest centred square: a 4000 x 3000 picture gives side 3000 at offset (500, 0).
    // When the difference is odd, the division drops the half pixel.
    const QImage square =
        decoded.copy((decoded.width() - side) / 2, (decoded.height() - side) / 2, side, side);
    QImage canvas(kOutputSide, kOutputSide, QImage::Format_RGB32);
    // The canvas has no alpha channel, so transparent parts of a PNG come out white.
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the canvas is saved below.
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRect(0, 0, kOutputSide, kOutputSide), square);
    }
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    if (square.isNull() || !canvas.save(&output, "JPEG", kJPEGQuality) || jpeg.isEmpty() ||
        jpeg.size() > kMaximumFileBytes) {
        throw DashboardAvatarPreparationError(Kind::encodeFailed);
    }
    // The preview is decoded from the encoded bytes, so the editor shows the picture as it is
    // uploaded, compression included.
    QImage preview = QImage::fromData(jpeg, "JPEG");
    if (preview.isNull()) {
        throw DashboardAvatarPreparationError(Kind::encodeFailed);
    }
    return {std::move(preview), AccountAvatarUpload{jpeg.toStdString(), "avatar.jpg", "image/jpeg",
                                                    kOutputSide, kOutputSide}};
}

QImage DashboardAvatarPreparer::decodeDownloaded(const std::string& bytes) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() &&
        (stored.width() > kMaximumDownloadedSide || stored.height() > kMaximumDownloadedSide)) {
        // The scaled size must be set before read(). Very flat pictures need the lower bound: 2048
        // x 1 scales to 512 x 0, an empty size, and expandedTo makes it 512 x 1.
        reader.setScaledSize(
            stored.scaled(kMaximumDownloadedSide, kMaximumDownloadedSide, Qt::KeepAspectRatio)
                .expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    // A format that scales only after a full decode may still hand back the stored size.
    if (!image.isNull() &&
        (image.width() > kMaximumDownloadedSide || image.height() > kMaximumDownloadedSide)) {
        image = image.scaled(kMaximumDownloadedSide, kMaximumDownloadedSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace mirel::account
