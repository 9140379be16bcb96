/*
 * Encodes small generated images as PNG, JPEG, GIF and TIFF and decodes them again with Qt, an
 * implementation independent of the helpers here. Input pixels are premultiplied sRGB as the
 * engine delivers them, so the expected values pass through the two transfer functions below
 * whenever averaging or alpha is involved. Further tests cover colour profiles, rejected samples,
 * cancellation and writing to a path. Comparisons of whole files rely on equal input giving equal
 * bytes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Raster/OutputColorProfile.h"
#include "Mirel/Render/Raster/RasterFrameEncoder.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using engine::ImageData;
using engine::PixelFormat;
using Format = RasterFrameFormat;

// A premultiplied 8-bit sRGB image, as the engine reads frames back, filled by `pixel(x, y)`.
template <typename Pixel>
ImageData makeImage(int width, int height, Pixel pixel) {
    // Pixels follow row by row without padding, four bytes each, so the buffer ends at width *
    // height * 4 bytes.
    ImageData image{width, height, PixelFormat::rgba8SRGB, 1, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<std::uint8_t, 4> rgba = pixel(x, y);
            image.bytes.insert(image.bytes.end(), rgba.begin(), rgba.end());
        }
    }
    return image;
}

// The colour must already be premultiplied, since it is stored as given.
ImageData solid(int width, int height, std::array<std::uint8_t, 4> rgba) {
    return makeImage(width, height, [&](int, int) { return rgba; });
}

// Decodes from memory, where no file name can hint at the type, so the format is recognised from
// the content. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value; a failed decode returns a null image.
QImage decode(const std::vector<std::uint8_t>& bytes, const char* expectedFormat) {
    QByteArray data(reinterpret_cast<const char*>(bytes.data()),
                    static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), QByteArray(expectedFormat));
    QImage image = reader.read();
    EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
    return image;
}

// Each call makes its own encoder, so two equal results cannot come from state kept in a shared
// one.
std::vector<std::uint8_t> encode(FinalOutputColorSpace space, std::vector<ImageData> samples,
                                 Format format, double quality = 0.85) {
    RasterFrameEncoder encoder(space);
    return encoder.data(samples, format, quality, {});
}

// The sRGB transfer function from encoded to linear, for values from 0 to 1, with its straight
// part near black.
double srgbToLinear(double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// The inverse of the function above. Linear 0.5 gives about 0.7354, which is 188 in 8 bits.
double linearToSRGB(double v) {
    return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

TEST(OutputColorProfileTest, ProfilesDescribeTheirSpacesAndAreReproducible) {
    const std::string& srgb = outputICCProfile(FinalOutputColorSpace::sRGB);
    const std::string& p3 = outputICCProfile(FinalOutputColorSpace::displayP3);
    // An ICC profile header carries this signature at bytes 36 to 39.
    EXPECT_EQ(srgb.substr(36, 4), "acsp");
    EXPECT_EQ(srgb.size() % 4, 0u);
    EXPECT_NE(srgb, p3);
    const QColorSpace qtSRGB =
        QColorSpace::fromIccProfile(QByteArray(srgb.data(), static_cast<qsizetype>(srgb.size())));
    const QColorSpace qtP3 =
        QColorSpace::fromIccProfile(QByteArray(p3.data(), static_cast<qsizetype>(p3.size())));
    ASSERT_TRUE(qtSRGB.isValid());
    ASSERT_TRUE(qtP3.isValid());
    // Comparing with Qt's built-in spaces checks primaries and transfer curve without fixing the
    // profile's bytes.
    EXPECT_EQ(qtSRGB, QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(qtP3, QColorSpace(QColorSpace::DisplayP3));
    EXPECT_EQ(qtP3.description(), "Display P3");
}

TEST(RasterFrameEncoderTest, EveryFormatIsWritable) {
    for (Format format : {Format::png, Format::jpeg, Format::gif, Format::tiff}) {
        EXPECT_TRUE(RasterFrameEncoder::supports(format));
    }
}

// PNG and TIFF keep alpha and the exact straight colours; both carry the output profile.
TEST(RasterFrameEncoderTest, AlphaFormatsKeepPixelsAlphaAndProfile) {
    // Half-transparent red, premultiplied in linear light as the engine stores it.
    const auto halfRed = static_cast<std::uint8_t>(std::lround(linearToSRGB(0.5) * 255));
    // The columns are half transparent, opaque and fully transparent.
    const ImageData sample = makeImage(3, 2, [&](int x, int) -> std::array<std::uint8_t, 4> {
        if (x == 0)
            return {halfRed, 0, 0, 128};
        if (x == 1)
            return {10, 200, 30, 255};
        return {0, 0, 0, 0};
    });
    for (const auto& [format, name] : {std::pair{Format::png, "png"}, {Format::tiff, "tiff"}}) {
        SCOPED_TRACE(name);
        // The conversion gives straight, not premultiplied, alpha whatever layout the decoder
        // chose, so both formats can be compared with the same values.
        const QImage image = decode(encode(FinalOutputColorSpace::sRGB, {sample}, format), name)
                                 .convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.size(), QSize(3, 2));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 128);
        EXPECT_NEAR(image.pixelColor(0, 0).red(), 255, 1);
        EXPECT_EQ(image.pixel(1, 1), qRgba(10, 200, 30, 255));
        // Only alpha is checked here, as a fully transparent pixel has no visible colour.
        EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0);
        const std::string& profile = outputICCProfile(FinalOutputColorSpace::sRGB);
        EXPECT_EQ(image.colorSpace().iccProfile(),
                  QByteArray(profile.data(), static_cast<qsizetype>(profile.size())));
    }
}

TEST(RasterFrameEncoderTest, JPEGDropsAlphaCarriesProfileAndClampsQuality) {
    // The gradient reaches 31 * 8 = 248, which still fits a byte, and its detail lets the quality
    // setting change the file size.
    const ImageData sample = makeImage(32, 32, [](int x, int y) -> std::array<std::uint8_t, 4> {
        return {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8), 90, 255};
    });
    const auto space = FinalOutputColorSpace::displayP3;
    const QImage image = decode(encode(space, {sample}, Format::jpeg, 1.0), "jpeg");
    EXPECT_FALSE(image.hasAlphaChannel());
    const std::string& profile = outputICCProfile(space);
    EXPECT_EQ(image.colorSpace().iccProfile(),
              QByteArray(profile.data(), static_cast<qsizetype>(profile.size())));
    // Quality is limited to the range 0 to 1: 1.4 must give the same bytes as 1.0, and -0.2 the
    // same as 0.
    EXPECT_EQ(encode(space, {sample}, Format::jpeg, 1.4),
              encode(space, {sample}, Format::jpeg, 1.0));
    EXPECT_EQ(encode(space, {sample}, Format::jpeg, -0.2),
              encode(space, {sample}, Format::jpeg, 0));
    EXPECT_LT(encode(space, {sample}, Format::jpeg, 0).size(),
              encode(space, {sample}, Format::jpeg, 1).size());
    // The other formats ignore the quality, and every format is reproducible.
    for (Format format : {Format::png, Format::gif, Format::tiff}) {
        EXPECT_EQ(encode(space, {sample}, format, 0.1), encode(space, {sample}, format, 0.9));
    }
}

TEST(RasterFrameEncoderTest, GIFKeepsFewColoursExactlyAndQuantisesMany) {
    // Four colours fit in a GIF palette, which holds at most 256, so none of them may shift.
    const ImageData few = makeImage(4, 4, [](int x, int) -> std::array<std::uint8_t, 4> {
        return {static_cast<std::uint8_t>(x * 60), 20, 200, 255};
    });
    QImage image = decode(encode(FinalOutputColorSpace::sRGB, {few}, Format::gif), "gif")
                       .convertToFormat(QImage::Format_RGBA8888);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(image.pixel(x, 3), qRgba(x * 60, 20, 200, 255));
    }
    // A smooth gradient of 4096 colours comes back within the quantiser's step.
    const ImageData many = makeImage(64, 64, [](int x, int y) -> std::array<std::uint8_t, 4> {
        return {static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 128, 255};
    });
    image = decode(encode(FinalOutputColorSpace::sRGB, {many}, Format::gif), "gif")
                .convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(image.size(), QSize(64, 64));
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Keeps the largest error of a single channel over the whole image, so one bad pixel
            // is enough to fail the limit.
            worst = std::max({worst, std::abs(qRed(pixel) - x * 4), std::abs(qGreen(pixel) - y * 4),
                              std::abs(qBlue(pixel) - 128)});
        }
    }
    EXPECT_LE(worst, 12);
}

TEST(RasterFrameEncoderTest, DisplayP3ConvertsFromTheEnginePrimaries) {
    const QImage image = decode(
        encode(FinalOutputColorSpace::displayP3, {solid(2, 2, {255, 0, 0, 255})}, Format::png),
        "png");
    // Pure sRGB red in Display P3 is (0.9175, 0.2003, 0.1387) after encoding.
    const QColor color = image.pixelColor(0, 0);
    // The components above times 255 give 234, 51 and 35. Leaving out the conversion would give
    // 255, 0 and 0.
    EXPECT_NEAR(color.red(), 234, 1);
    EXPECT_NEAR(color.green(), 51, 1);
    EXPECT_NEAR(color.blue(), 35, 1);
    EXPECT_EQ(image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

// Samples average with equal weights in linear light.
TEST(RasterFrameEncoderTest, SamplesAverageInLinearLight) {
    // The third sample is used only in the second call, so the same list checks an average of two
    // and one of three.
    const std::vector<ImageData> samples{solid(2, 2, {255, 0, 0, 255}), solid(2, 2, {0, 0, 0, 255}),
                                         solid(2, 2, {0, 0, 255, 255})};
    const auto expected = [](double linear) {
        return static_cast<int>(std::lround(linearToSRGB(linear) * 255));
    };
    // One encoder serves both calls, so the second result also shows that nothing of the first
    // average is carried over.
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    QImage image = decode(encoder.data(std::span(samples).first(2), Format::png, 1, {}), "png");
    // Linear 0.5 encodes to 188, where averaging the encoded bytes would give about 128.
    EXPECT_EQ(image.pixelColor(1, 1).red(), expected(0.5));
    image = decode(encoder.data(samples, Format::png, 1, {}), "png");
    // A third of full light encodes to 156, not the 85 that a third of the byte value would be.
    EXPECT_EQ(image.pixelColor(1, 1).red(), expected(1.0 / 3));
    EXPECT_EQ(image.pixelColor(1, 1).blue(), expected(1.0 / 3));
    EXPECT_EQ(image.pixelColor(1, 1).green(), 0);
}

// Every 8-bit value of a single opaque sample comes back unchanged, and a linear half-float
// read-back gives the same image as its 8-bit sRGB twin.
TEST(RasterFrameEncoderTest, OneSampleRoundTripsAndHalfFloatsMatch) {
    // Green runs against red and blue, so a swap of green with another channel would show as well
    // as a rounding error.
    const ImageData ramp = makeImage(256, 1, [](int x, int) -> std::array<std::uint8_t, 4> {
        const auto v = static_cast<std::uint8_t>(x);
        return {v, static_cast<std::uint8_t>(255 - x), v, 255};
    });
    const QImage image = decode(encode(FinalOutputColorSpace::sRGB, {ramp}, Format::png), "png")
                             .convertToFormat(QImage::Format_RGBA8888);
    for (int x = 0; x < 256; ++x) {
        // ASSERT stops at the first wrong value, which the message names.
        ASSERT_EQ(image.pixel(x, 0), qRgba(x, 255 - x, x, 255)) << x;
    }

    // Each pixel takes 8 bytes in this format, four channels of 16 bits, and the values are linear
    // and not sRGB encoded.
    ImageData half{4, 1, PixelFormat::rgba16Float, 1, {}};
    // 0.5, 0.25, 1.0 and 0 as half floats, alpha 1.
    const std::uint16_t halfValues[4] = {0x3800, 0x3400, 0x3C00, 0x3C00};
    for (int x = 0; x < 4; ++x) {
        // Copies the values in the machine's own byte order, four equal pixels in a row.
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(halfValues);
        half.bytes.insert(half.bytes.end(), bytes, bytes + 8);
    }
    const QImage fromHalf = decode(encode(FinalOutputColorSpace::sRGB, {half}, Format::png), "png");
    EXPECT_EQ(fromHalf.pixelColor(0, 0).red(), std::lround(linearToSRGB(0.5) * 255));
    EXPECT_EQ(fromHalf.pixelColor(0, 0).green(), std::lround(linearToSRGB(0.25) * 255));
    EXPECT_EQ(fromHalf.pixelColor(0, 0).blue(), 255);
    // Checks the helper in the other direction: 188 decodes to about 0.503, inside the tolerance
    // that 8-bit rounding needs.
    EXPECT_NEAR(srgbToLinear(fromHalf.pixelColor(0, 0).red() / 255.0), 0.5, 0.005);
}

TEST(RasterFrameEncoderTest, BadSamplesFailWithTheEncodingFailure) {
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    // No samples at all, two samples of different width, and a 4 by 4 image with 10 bytes in place
    // of the 64 it needs.
    const std::vector<std::vector<ImageData>> cases{
        {},
        {solid(4, 4, {0, 0, 0, 255}), solid(5, 4, {0, 0, 0, 255})},
        {ImageData{4, 4, PixelFormat::rgba8SRGB, 1, std::vector<std::uint8_t>(10)}},
    };
    for (const auto& samples : cases) {
        try {
            encoder.data(samples, Format::png, 1, {});
            ADD_FAILURE() << "accepted bad samples";
        } catch (const scene::ProjectOperationFailure& failure) {
            // Bad samples must surface as a typed, retryable failure that leaves the project
            // unchanged, not as a decoder or library error.
            EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::internalError);
            EXPECT_TRUE(failure.retryable);
            EXPECT_TRUE(failure.projectUnchanged);
        }
    }
    // The encoder stays usable after a failed frame.
    const std::vector<ImageData> good{solid(4, 4, {1, 2, 3, 255})};
    EXPECT_FALSE(encoder.data(good, Format::png, 1, {}).empty());
}

TEST(RasterFrameEncoderTest, CancellationIsNotAnEncodingFailure) {
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    std::stop_source source;
    // The stop is requested before the call, so the encoder meets it without depending on timing.
    source.request_stop();
    const std::vector<ImageData> samples{solid(4, 4, {0, 0, 0, 255})};
    // The samples are valid, so the exception can only stem from the stop. Its separate type lets
    // a caller tell cancellation from a failed encode.
    EXPECT_THROW(encoder.data(samples, Format::png, 1, source.get_token()),
                 support::OperationCancelled);
}

TEST(RasterFrameEncoderTest, WriteReplacesTheFileAndRefusesSymbolicLinks) {
    mirel::testing::TemporaryDirectory folder;
    const auto file = folder.path() / "frame.tiff";
    // The temporary stream closes at the end of the statement, so the old contents are on disk
    // before the encoder writes.
    std::ofstream(file) << "old contents";
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    const std::vector<ImageData> samples{solid(8, 8, {40, 50, 60, 255})};
    encoder.write(samples, Format::tiff, 1, file, {});
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> written((std::istreambuf_iterator<char>(in)), {});
    // Equality with the in-memory result shows that nothing of the old contents remains and that
    // both ways of encoding agree.
    EXPECT_EQ(written, encoder.data(samples, Format::tiff, 1, {}));

    const auto link = folder.path() / "link.png";
    // The link points to a file that does not exist. A write that followed it would create that
    // file, which the last check rules out.
    std::filesystem::create_symlink(folder.path() / "elsewhere.png", link);
    EXPECT_THROW(encoder.write(samples, Format::png, 1, link, {}), scene::ProjectOperationFailure);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere.png"));
}

}  // namespace
}  // namespace mirel::render
