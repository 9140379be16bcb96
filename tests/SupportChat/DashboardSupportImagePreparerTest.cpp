/*
 * Takes images through preparation for the support chat: type detection, pixel and byte limits,
 * previews, file names, bounded file reads and pasted TIFFs. encoded() and png() make real image
 * bytes in memory with Qt. failureOf() turns a thrown preparation error into an optional, where
 * nullopt means that the call succeeded, so one comparison covers success and failure.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <fstream>

#include "Mirel/SupportChat/Models/DashboardSupportImagePreparer.h"
#include "TestSupport/TestSupport.h"

namespace mirel::supportchat {
namespace {

namespace Preparer = DashboardSupportImagePreparer;
using Error = DashboardSupportImagePreparationError;

std::string encoded(
    const QImage& image, const char* format,
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For JPEG, Qt stores the transformation as orientation metadata and leaves the pixels as they
    // are, which gives the preview test an image that has to be turned when it is read.
    writer.setTransformation(transformation);
    // ASSERT_TRUE can't be used in a function that returns a value, so after a failed write the
    // helper goes on and returns what the buffer holds.
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes.toStdString();
}

std::string png(int width, int height) {
    // One bit per pixel keeps the largest case, 8000 x 8000, at about 8 MB in memory, and a single
    // colour compresses to a small file.
    QImage image(width, height, QImage::Format_Mono);
    image.fill(0);
    return encoded(image, "png");
}

// Only the preparation error is caught; another exception fails the test.
std::optional<Error::Case> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Error& error) {
        return error.value;
    }
    return std::nullopt;
}

TEST(DashboardSupportImagePreparer, PixelLimitsAreCheckedFromTheHeader) {
    struct Case {
        int width;
        int height;
        std::optional<Error::Case> failure;
    };
    // Two inclusive limits are at work. A side may have 16384 pixels, so 16385 x 1 fails in spite
    // of its tiny area. The area may reach 8000 * 8000 = 64,000,000, while 8001 * 8000 =
    // 64,008,000 is too much; 16384 * 3906 = 63,995,904 just fits both.
    const std::vector<Case> cases = {
        {16384, 3906, std::nullopt},
        {16385, 1, Error::Case::excessiveDimensions},
        {8001, 8000, Error::Case::excessiveDimensions},
        {8000, 8000, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failureOf([&] { Preparer::prepare(png(c.width, c.height), "a.png"); }), c.failure)
            << c.width << "x" << c.height;
    }
}

TEST(DashboardSupportImagePreparer, PreviewsAreSmallAndUpright) {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // The photo shrinks by the same factor on both sides, 640 / 4000 = 480 / 3000 = 0.16. The 300
    // x 200 image after it is not enlarged.
    EXPECT_EQ(Preparer::prepare(encoded(photo, "jpeg"), "p.jpg").preview.image.size(),
              QSize(640, 480));
    EXPECT_EQ(Preparer::prepare(png(300, 200), "s.png").preview.image.size(), QSize(300, 200));
    QImage wide(40, 20, QImage::Format_RGB32);
    wide.fill(Qt::green);
    const DashboardSupportDraftImage rotated =
        Preparer::prepare(encoded(wide, "jpeg", QImageIOHandler::TransformationRotate90), "r.jpg");
    EXPECT_EQ(rotated.preview.image.size(), QSize(20, 40));
    EXPECT_EQ(rotated.upload.contentType, "image/jpeg");
}

TEST(DashboardSupportImagePreparer, TypeComesFromTheBytesAndNamesAreMadeSafe) {
    // The extension says JPEG but the bytes are PNG: the bytes decide the type, and the name is
    // kept as given.
    const DashboardSupportDraftImage image = Preparer::prepare(png(2, 2), "photo.jpg");
    EXPECT_EQ(image.upload.contentType, "image/png");
    EXPECT_EQ(image.upload.fileName, "photo.jpg");
    EXPECT_EQ(image.id.size(), 36u);
    EXPECT_EQ(failureOf([] { Preparer::prepare("hello, not an image", "a.png"); }),
              Error::Case::unsupportedFormat);
    // Eleven bytes, one short of the WebP signature (RIFF, four size bytes, WEBP), so no type is
    // recognised. The next input completes the signature but has no image after it, and so is
    // damaged instead.
    EXPECT_EQ(failureOf([] { Preparer::prepare("RIFF0000WEB", "a.webp"); }),
              Error::Case::unsupportedFormat);
    EXPECT_EQ(failureOf([] { Preparer::prepare("RIFF0000WEBP", "a.webp"); }), Error::Case::damaged);
    // The separator is replaced, so the name can't point into another folder. Names with nothing
    // usable fall back to a default whose extension follows the content type.
    EXPECT_EQ(Preparer::safeFileName("../x", "image/png"), "..-x");
    EXPECT_EQ(Preparer::safeFileName(" .. ", "image/png"), "support-image.png");
    EXPECT_EQ(Preparer::safeFileName("", "image/jpeg"), "support-image.jpg");
    EXPECT_EQ(Preparer::safeFileName("", "image/webp"), "support-image.webp");
    EXPECT_EQ(Preparer::safeFileName(std::string(300, 'n'), "image/png").size(), 255u);
}

TEST(DashboardSupportImagePreparer, FilesAreReadWithABound) {
    mirel::testing::TemporaryDirectory folder;
    auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return folder.path() / name;
    };
    const std::string header = png(2, 2);
    // The limit of 5,242,880 bytes (5 * 1024 * 1024) is inclusive. Zeros after the small PNG bring
    // the file to the exact size, and the next case is one byte longer.
    EXPECT_EQ(Preparer::readBoundedFile(
                  write("exact.png", header + std::string(5'242'880 - header.size(), '\0')))
                  .size(),
              5'242'880u);
    EXPECT_EQ(failureOf([&] {
                  Preparer::readBoundedFile(
                      write("over.png", header + std::string(5'242'881 - header.size(), '\0')));
              }),
              Error::Case::tooLarge);
    EXPECT_EQ(failureOf([&] { Preparer::readBoundedFile(write("empty.png", "")); }),
              Error::Case::unreadable);
    EXPECT_EQ(failureOf([&] { Preparer::readBoundedFile(folder.path() / "missing.png"); }),
              Error::Case::unreadable);
    // The content decides here as well, so a missing extension does no harm.
    EXPECT_TRUE(isSupportImageFile(write("no-extension", header)));
    EXPECT_FALSE(isSupportImageFile(write("notes.txt", "plain words")));
    // The previews reuse files written earlier in this test, so the order matters. An oversized
    // file yields an empty result here, not an exception.
    EXPECT_TRUE(Preparer::dragPreview(folder.path() / "no-extension"));
    EXPECT_FALSE(Preparer::dragPreview(folder.path() / "over.png"));
}

TEST(DashboardSupportImagePreparer, PastedTIFFBecomesPNG) {
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    const DashboardSupportDraftImage pasted =
        Preparer::prepareClipboardTIFF(encoded(image, "tiff"));
    EXPECT_EQ(pasted.upload.contentType, "image/png");
    EXPECT_EQ(pasted.upload.fileName, "pasted-screenshot.png");
    // Unrecognisable bytes count as damaged here, whereas prepare() reports them as an unsupported
    // format.
    EXPECT_EQ(failureOf([] { Preparer::prepareClipboardTIFF("not a tiff"); }),
              Error::Case::damaged);
}

}  // namespace
}  // namespace mirel::supportchat
