/*
 * Follows a picture file or video frame on its way to a composed scene background, using real
 * files that Qt writes into a temporary package folder. The first tests cover decoding alone: size
 * caps, refusals, which come back empty, and cancellation, which throws. The later ones run the
 * render worker and compare its bytes with a longer route, in which the source is converted to
 * linear floats, turned where needed and then given to the media renderer. Those comparisons are
 * exact, so a shortcut in the worker has to reproduce the longer route's arithmetic, not just come
 * close.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stop_token>

#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundImageDecoder.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderWorker.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundMediaRenderer.h"
#include "Mirel/Canvas/Background/WorkspaceSceneBackgroundVideoRenderRequest.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

using Decoder = WorkspaceSceneBackgroundImageDecoder;

// Gives each test its own package folder inside a temporary one. The level between them matters: a
// file beside the package is readable but lies outside the root that the decoder is told to stay
// within.
class WorkspaceSceneBackgroundImageDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        package_ = folder_.path() / "Project.mirel";
        std::filesystem::create_directories(package_ / "Assets" / "Backgrounds");
    }

    // Writes a picture whose left half is red and right half blue.
    std::filesystem::path writePicture(const std::string& name, int width, int height,
                                       const char* format) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Integer division puts the middle column of an odd width in the blue half.
                image.setPixelColor(x, y, x < width / 2 ? QColor(255, 0, 0) : QColor(0, 0, 255));
            }
        }
        const auto path = package_ / "Assets" / "Backgrounds" / name;
        // A fatal ASSERT works only in a function returning void, so a failed save is recorded
        // here without ending the test. The format is passed by name, so the file name does not
        // choose it.
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format));
        return path;
    }

    mirel::testing::TemporaryDirectory folder_;
    std::filesystem::path package_;
};

TEST_F(WorkspaceSceneBackgroundImageDecoderTest, DecodesAPictureInsideThePackage) {
    const auto file = writePicture("a.png", 6, 4, "PNG");
    const auto image = Decoder::decode(file, package_);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 6);
    EXPECT_EQ(image->height, 4);
    EXPECT_EQ(image->pixelScale, 1);
    EXPECT_FLOAT_EQ(image->pixels[0], 1);                    // red, linear
    // Pixels are four floats each, row by row: column 5 of row 0 starts at 20, so its blue channel
    // is at 22. Reading the last column as well as the first would expose a mirrored picture.
    EXPECT_FLOAT_EQ(image->pixels[(5 + 0 * 6) * 4 + 2], 1);  // blue
    EXPECT_FLOAT_EQ(image->pixels[3], 1);                    // opaque
}

TEST_F(WorkspaceSceneBackgroundImageDecoderTest, ReducesLargePicturesWhileDecoding) {
    Decoder::Limits limits;
    limits.maximumPixelCount = 600;  // 300 x 200 = 60000 pixels: a tenth of each side
    for (const char* format : {"PNG", "JPEG"}) {
        const auto file = writePicture(std::string("big.") + format, 300, 200, format);
        const auto image = Decoder::decode(file, package_, {}, limits);
        ASSERT_TRUE(image) << format;
        EXPECT_EQ(image->width, 30) << format;
        EXPECT_EQ(image->height, 20) << format;
        // The scale is decoded size over file size, 30 / 300. It is needed to turn lengths given
        // in file pixels, such as a blur radius, into lengths in the reduced picture.
        EXPECT_DOUBLE_EQ(image->pixelScale, 0.1) << format;
    }
    // The pixel cap is now far above the 60000 pixels of the file, so the long edge alone decides:
    // 60 / 300 = 0.2, which takes 200 down to 40.
    limits.maximumPixelCount = 16'777'216;
    limits.maximumLongEdge = 60;
    // This reads the file saved by the loop, which used the format name in capitals as the suffix.
    const auto preview =
        Decoder::decode(package_ / "Assets/Backgrounds/big.PNG", package_, {}, limits);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width, 60);
    EXPECT_EQ(preview->height, 40);
}

TEST_F(WorkspaceSceneBackgroundImageDecoderTest, RefusesWhatCannotBeDecodedWithinTheCap) {
    // PNG cannot be reduced while decoding: beyond the full-decode limit it is refused.
    Decoder::Limits limits;
    limits.maximumPixelCount = 600;
    // The file has 60000 pixels, six times this limit. What the limit bounds is the full picture
    // held on the way to the 600-pixel result, not the result itself.
    limits.maximumFullDecodePixelCount = 10'000;
    const auto file = writePicture("huge.png", 300, 200, "PNG");
    EXPECT_FALSE(Decoder::decode(file, package_, {}, limits));
    // JPEG reduces while decoding, so the same picture decodes.
    const auto jpeg = writePicture("huge.jpg", 300, 200, "JPEG");
    EXPECT_TRUE(Decoder::decode(jpeg, package_, {}, limits));
}

TEST_F(WorkspaceSceneBackgroundImageDecoderTest, RefusesFilesTheSafeReadRefuses) {
    const auto inside = writePicture("a.png", 4, 4, "PNG");
    // Outside the package.
    const auto outside = folder_.path() / "outside.png";
    // The copy is a valid picture, so only its location can be the reason for the refusal.
    std::filesystem::copy_file(inside, outside);
    EXPECT_FALSE(Decoder::decode(outside, package_));
    // This path begins with the package folder and then climbs out of it: two steps up from Assets
    // is the folder beside the package. A comparison of prefixes that left the dots unresolved
    // would accept it.
    EXPECT_FALSE(Decoder::decode(package_ / "Assets/../../outside.png", package_));
    // Through a symbolic link inside the package.
    std::filesystem::create_symlink(outside, package_ / "Assets" / "link.png");
    EXPECT_FALSE(Decoder::decode(package_ / "Assets" / "link.png", package_));
    // A folder, a missing file, and bytes that are no picture.
    EXPECT_FALSE(Decoder::decode(package_ / "Assets", package_));
    EXPECT_FALSE(Decoder::decode(package_ / "Assets" / "missing.png", package_));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // decoder opens it. The .png suffix alone must not make it a picture.
    std::ofstream(package_ / "Assets" / "text.png") << "not a picture";
    EXPECT_FALSE(Decoder::decode(package_ / "Assets" / "text.png", package_));
}

TEST_F(WorkspaceSceneBackgroundImageDecoderTest, CancellationIsReportedAsSuch) {
    const auto file = writePicture("a.png", 4, 4, "PNG");
    std::stop_source stop;
    stop.request_stop();
    // Throwing sets an abandoned decode apart from an unusable file, which gives an empty result.
    // The file is valid and the stop comes before the call, so neither content nor timing plays a
    // part.
    EXPECT_THROW(Decoder::decode(file, package_, stop.get_token()), support::OperationCancelled);
}

TEST_F(WorkspaceSceneBackgroundImageDecoderTest, WorkerComposesFilesAndUprightVideoFrames) {
    WorkspaceSceneBackgroundMediaRenderWorker worker;
    scene::SceneBackgroundMediaPresentation stretch;
    stretch.contentMode = scene::SceneBackgroundMediaContentMode::stretch;
    const auto file = writePicture("a.png", 4, 2, "PNG");
    const auto image = worker.image(file, package_, stretch, {0, 0, 0, 1}, {4, 2}, std::nullopt);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->format, engine::PixelFormat::rgba8SRGB);
    // A file that cannot be read gives an empty result, not a picture of the background colour
    // alone.
    EXPECT_FALSE(worker.image(folder_.path() / "none.png", package_, stretch, {0, 0, 0, 1}, {4, 2},
                              std::nullopt));

    // A 2 x 1 frame, red then blue, with a quarter-turn track transform shows red above blue.
    auto frame = std::make_shared<engine::ImageData>();
    frame->width = 2;
    frame->height = 1;
    frame->bytes = {255, 0, 0, 255, 0, 0, 255, 255};
    WorkspaceSceneBackgroundVideoRenderRequest request;
    request.frame = frame;
    request.presentation = stretch;
    request.rasterSize = {1, 2};
    // The transform maps (x, y) to (1 - y, x). The red pixel stays in the top row and the blue
    // one, at x = 1...2, moves to the row below. The translation of 1 brings the turned picture
    // back to x = 0...1.
    request.sourceTransform = {0, 1, -1, 0, 1, 0};
    const auto upright = worker.image(request);
    ASSERT_TRUE(upright);
    ASSERT_EQ(upright->format, engine::PixelFormat::rgba8SRGB);
    // The raster is one pixel wide, so a row is four bytes. Reading single bytes as channels
    // depends on the format asserted just above.
    const auto channel = [&](int row, int k) { return upright->bytes[row * 4 + k]; };
    EXPECT_EQ(channel(0, 0), 255);
    EXPECT_EQ(channel(1, 2), 255);
    request.frame = nullptr;
    EXPECT_FALSE(worker.image(request));
}

// The decoded pixels are the file's colours as 8-bit RGBA with straight alpha, whichever form the
// reader gives them in: opaque colour, colour with alpha, grey.
TEST_F(WorkspaceSceneBackgroundImageDecoderTest, DecodedPixelsAreTheFilesRGBA) {
    const auto write = [&](const char* name, QImage::Format format, const char* type) {
        QImage image(23, 11, format);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The products modulo 256 make the channels of a pixel and its neighbours differ,
                // so swapped channels or a shifted row would show.
                image.setPixelColor(
                    x, y,
                    QColor((x * 41) % 256, (y * 23) % 256, (x * y * 7) % 256, (x * 11) % 256));
            }
        }
        const auto path = package_ / "Assets" / "Backgrounds" / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), type));
        return path;
    };
    for (const auto& file : {write("opaque.jpg", QImage::Format_RGB32, "JPEG"),
                             write("opaque.png", QImage::Format_RGB32, "PNG"),
                             write("alpha.png", QImage::Format_ARGB32, "PNG"),
                             write("grey.png", QImage::Format_Grayscale8, "PNG")}) {
        SCOPED_TRACE(file.filename().string());
        const auto decoded = Decoder::decodePixels(file, package_, {}, Decoder::Limits{});
        ASSERT_TRUE(decoded);
        // The reference is read back from the file and not kept from the image written, because
        // JPEG changes colours when it saves.
        const QImage expected =
            QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(decoded->image.width, expected.width());
        ASSERT_EQ(decoded->image.height, expected.height());
        EXPECT_EQ(decoded->image.format, engine::PixelFormat::rgba8SRGB);
        const auto* bits = expected.constBits();
        // RGBA8888 rows are a multiple of four bytes long, so QImage pads none of them and both
        // buffers compare as one run of 23 * 4 * 11 = 1012 bytes.
        EXPECT_TRUE(std::equal(decoded->image.bytes.begin(), decoded->image.bytes.end(), bits,
                               bits + expected.sizeInBytes()));
        EXPECT_EQ(decoded->image.bytes.size(), static_cast<std::size_t>(expected.sizeInBytes()));
    }
}

// The worker composes a file from its decoded 8-bit pixels exactly as composing the converted
// picture does, with a picture reduced while decoding keeping its blur radius in file pixels.
TEST_F(WorkspaceSceneBackgroundImageDecoderTest, WorkerComposesFilesAsTheirConvertedPictures) {
    QImage photo(61, 37, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            photo.setPixelColor(x, y, QColor((x * 37) % 256, (y * 53) % 256, (x * y) % 256));
        }
    }
    const auto file = package_ / "Assets" / "Backgrounds" / "photo.jpg";
    ASSERT_TRUE(photo.save(QString::fromStdString(file.string()), "JPEG"));
    Decoder::Limits reducing;
    // This takes the 61-pixel side down to 30, a scale of about one half, so the blur radius of 3
    // set below has to shrink along with the picture.
    reducing.maximumLongEdge = 30;
    scene::SceneBackgroundMediaPresentation fill;
    fill.contentMode = scene::SceneBackgroundMediaContentMode::fill;
    auto blurred = fill;
    blurred.blurRadius = 3;
    WorkspaceSceneBackgroundMediaRenderWorker worker;
    for (const Decoder::Limits& limits : {Decoder::Limits{}, reducing}) {
        // The reference route decodes to linear floats first and composes afterwards. Both routes
        // need the same limits, as a different decoded size would change the pixels.
        const auto converted = Decoder::decode(file, package_, {}, limits);
        ASSERT_TRUE(converted);
        for (const auto& presentation : {fill, blurred}) {
            // The photo's aspect is 61 / 37, about 1.65. Filling 50 x 40 (1.25) crops its sides,
            // and filling 64 x 20 (3.2) crops its top and bottom.
            for (const WorkspaceSceneSize raster :
                 {WorkspaceSceneSize{50, 40}, WorkspaceSceneSize{64, 20}}) {
                const auto composed = worker.image(file, package_, presentation, {0, 0, 0, 1},
                                                   raster, std::nullopt, {}, limits);
                const auto expected = WorkspaceSceneBackgroundMediaRenderer::image(
                    *converted, presentation, {0, 0, 0, 1}, raster, std::nullopt);
                ASSERT_TRUE(composed);
                ASSERT_TRUE(expected);
                EXPECT_EQ(composed->bytes, expected->bytes);
            }
        }
    }
}

// A frame with a track transform (quarter turns, mirrors, a scale) is composed exactly as its
// converted picture transformed, in 8-bit and half-float frames, blurred or not.
TEST_F(WorkspaceSceneBackgroundImageDecoderTest, WorkerComposesTurnedFramesAsTheirTurnedPictures) {
    auto eightBit = std::make_shared<engine::ImageData>();
    *eightBit = {29, 17, engine::PixelFormat::rgba8SRGB, 1, {}};
    // Every fourth pixel gets alpha 40 and the rest 255, which brings blending with the background
    // into the comparison.
    for (int i = 0; i < eightBit->width * eightBit->height; ++i) {
        eightBit->bytes.insert(
            eightBit->bytes.end(),
            {static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i * 3),
             static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i % 4 ? 255 : 40)});
    }
    auto halves = std::make_shared<engine::ImageData>();
    *halves = {13, 9, engine::PixelFormat::rgba16Float, 1, {}};
    for (int i = 0; i < halves->width * halves->height; ++i) {
        // These are half-float bit patterns: 0x3c00 is 1.0, 0x3800 is 0.5 and 0x4000 is 2.0.
        // Adding i, at most 116 here, stays within the 10-bit fraction, so red climbs from 1 and
        // blue from 2, past what 8-bit output can hold.
        for (const std::uint16_t half : {std::uint16_t(0x3c00 + i), std::uint16_t(0x3800),
                                         std::uint16_t(0x4000 + i), std::uint16_t(0x3c00)}) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&half);
            halves->bytes.insert(halves->bytes.end(), bytes, bytes + 2);
        }
    }
    // In order: two opposite quarter turns, a half turn, a left-right mirror, a top-bottom mirror,
    // a quarter turn at double size and a shift alone. Except for the shift, the translations
    // bring the 29 x 17 frame back to the origin, as 17 - y does in the first. They do not fit the
    // 13 x 9 frame, so results lying away from the origin are covered too.
    const WorkspaceSceneAffineTransform transforms[] = {
        {0, 1, -1, 0, 17, 0}, {0, -1, 1, 0, 0, 29}, {-1, 0, 0, -1, 29, 17}, {-1, 0, 0, 1, 29, 0},
        {1, 0, 0, -1, 0, 17}, {0, 2, -2, 0, 34, 0}, {1, 0, 0, 1, 5, 3},
    };
    scene::SceneBackgroundMediaPresentation fill;
    fill.contentMode = scene::SceneBackgroundMediaContentMode::fill;
    auto blurred = fill;
    blurred.blurRadius = 1.5;
    WorkspaceSceneBackgroundMediaRenderWorker worker;
    for (const auto& frame : {eightBit, halves}) {
        for (const auto& transform : transforms) {
            SCOPED_TRACE(::testing::Message() << transform.a << " " << transform.b << " "
                                              << transform.c << " " << transform.d);
            const auto turned =
                WorkspaceSceneBackgroundSourceImage::fromImageData(*frame)->transformed(transform);
            ASSERT_TRUE(turned);
            for (const auto& presentation : {fill, blurred}) {
                WorkspaceSceneBackgroundVideoRenderRequest request;
                request.frame = frame;
                request.presentation = presentation;
                request.rasterSize = {11, 14};
                request.sourceTransform = transform;
                const auto composed = worker.image(request);
                const auto expected = WorkspaceSceneBackgroundMediaRenderer::image(
                    *turned, presentation, request.backgroundColor, request.rasterSize,
                    std::nullopt);
                ASSERT_TRUE(composed);
                ASSERT_TRUE(expected);
                EXPECT_EQ(composed->format, expected->format);
                EXPECT_EQ(composed->bytes, expected->bytes);
            }
        }
    }
    // Frame and raster are usable, so the transform causes the refusal: all zeros collapse the
    // picture to a point, and no inverse leads from the raster back to the frame.
    WorkspaceSceneBackgroundVideoRenderRequest singular;
    singular.frame = eightBit;
    singular.rasterSize = {4, 4};
    singular.sourceTransform = {0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(worker.image(singular));
}

}  // namespace
}  // namespace mirel::canvas
