#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/EnvironmentImageDecoder.h"
#include "Mirel/Engine/HalfFloat.h"

namespace mirel::engine {
namespace {

std::vector<std::byte> bytesOf(const std::string& text) {
    std::vector<std::byte> bytes(text.size());
    if (!text.empty()) {
        std::memcpy(bytes.data(), text.data(), text.size());
    }
    return bytes;
}

// The value of the half at `index` of a half-float picture.
float floatAt(const ImageData& image, size_t index) {
    std::uint16_t half = 0;
    std::memcpy(&half, image.bytes.data() + index * sizeof half, sizeof half);
    return floatFromHalf(half);
}

// What a Radiance file's pixels were as stb_image's floats with an alpha of one, each as the half
// its texture holds.
std::vector<std::uint16_t> halvesOfTheFloatsOf(const std::string& text) {
    int width = 0;
    int height = 0;
    int channels = 0;
    float* floats =
        stbi_loadf_from_memory(reinterpret_cast<const stbi_uc*>(text.data()),
                               static_cast<int>(text.size()), &width, &height, &channels, 4);
    if (floats == nullptr) {
        ADD_FAILURE() << stbi_failure_reason();
        return {};
    }
    const std::size_t count = static_cast<std::size_t>(width) * height * 4;
    std::vector<std::uint16_t> halves(count);
    for (std::size_t index = 0; index < count; ++index) {
        halves[index] = std::isfinite(floats[index]) ? halfOf(halfPrecision(floats[index])) : 0;
    }
    stbi_image_free(floats);
    return halves;
}

std::vector<std::uint16_t> halvesOf(const ImageData& image) {
    std::vector<std::uint16_t> halves(image.bytes.size() / sizeof(std::uint16_t));
    std::memcpy(halves.data(), image.bytes.data(), halves.size() * sizeof(std::uint16_t));
    return halves;
}

// A run-length encoded row of eight pixels: dumps, runs and a count of zero (a dump of nothing);
// exponents of zero (black), of one (colours below the smallest normal float), 136 (the mantissa
// as it is) and 255 (beyond the largest half).
std::string encodedRow(char seed) {
    std::string row("\x02\x02\x00\x08", 4);
    row += std::string("\x08", 1) + seed + "\x01\x7f\x80\xff\x10\x20\x30";  // red: a dump of 8
    row += std::string("\x88", 1) + static_cast<char>(seed + 1);            // green: a run of 8
    row += std::string("\x03\x05\x06\x07\x00\x85\x40", 7);                  // blue: dump, zero, run
    row += std::string("\x08\x00\x01\x88\x80\xff\x90\x7a\x02", 9);  // exponents: a dump of 8
    return row;
}

// Decoded as the half-float texture holds it: each value a half rounded as the driver rounds,
// those beyond the largest half as the largest.
TEST(RenderEnvironmentImage, DecodesRadianceHDRToLinearHalves) {
    // Three flat RGBE pixels: (1, 0.5, 0.25), (4, 0, 0) and about 2^31 in every channel.
    std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 3\n";
    file += std::string("\x80\x40\x20\x81\x80\x00\x00\x83\x80\x80\x80\xa0", 12);
    const ImageData image = EnvironmentImageDecoder::decode(bytesOf(file));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 1);
    EXPECT_EQ(image.format, PixelFormat::rgba16Float);
    ASSERT_EQ(image.bytes.size(), 3u * 4 * sizeof(std::uint16_t));
    EXPECT_NEAR(floatAt(image, 0), 1.0f, 0.01f);
    EXPECT_NEAR(floatAt(image, 1), 0.5f, 0.01f);
    EXPECT_NEAR(floatAt(image, 2), 0.25f, 0.01f);
    EXPECT_EQ(floatAt(image, 3), 1.0f);
    EXPECT_NEAR(floatAt(image, 4), 4.0f, 0.04f);
    for (size_t channel = 0; channel < 3; ++channel) {
        EXPECT_EQ(floatAt(image, 8 + channel), 65504.0f);
    }
}

// The bundled Radiance environments decode to the same halves as their floats read with an
// alpha of one: every channel of every pixel, alpha included.
TEST(RenderEnvironmentImage, DecodesTheBundledRadianceEnvironmentsToTheirFloatsAsHalves) {
    for (const char* preset : {"mirel.environment.ibl-hdr", "mirel.environment.ref-hdr"}) {
        std::ifstream in(std::string(MIREL_TEST_FIXTURES) +
                             "/../../Resources/Environments/EnvironmentPresets/" + preset +
                             "/environment.hdr",
                         std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty()) << preset;
        EXPECT_EQ(halvesOf(EnvironmentImageDecoder::decode(bytesOf(text))),
                  halvesOfTheFloatsOf(text))
            << preset;
    }
}

// Rows encoded in runs, rows too narrow to encode, and a wide file written flat (a pixel of it
// like an encoded row's header) all decode to the same halves as their floats.
TEST(RenderEnvironmentImage, DecodesEncodedAndFlatRadianceRowsToTheirFloatsAsHalves) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    std::string flatWide;
    for (int pixel = 0; pixel < 18; ++pixel) {
        const char exponent = static_cast<char>(pixel * 15);
        flatWide += std::string{static_cast<char>(0x80 + pixel), '\x02', '\x02', exponent};
    }
    // The second row of the flat file starts with a pixel that reads as an encoded row's header.
    flatWide.replace(36, 4, "\x02\x02\x05\x82");
    const std::string cases[] = {
        header + "-Y 2 +X 8\n" + encodedRow('\x11') + encodedRow('\xee'),
        header + "-Y 2 +X 9\n" + flatWide,
        header + "-Y 3 +X 3\n" + flatWide.substr(0, 36),
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const ImageData image = EnvironmentImageDecoder::decode(bytesOf(cases[index]));
        EXPECT_EQ(halvesOf(image), halvesOfTheFloatsOf(cases[index])) << "case " << index;
    }
}

TEST(RenderEnvironmentImage, DecodesOpenEXRWithValuesAboveOne) {
    std::ifstream in(std::string(MIREL_TEST_FIXTURES) + "/Engine/RenderEnvironment.exr",
                     std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ImageData image = EnvironmentImageDecoder::decode(bytesOf(text));
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.format, PixelFormat::rgba16Float);
    EXPECT_FLOAT_EQ(floatAt(image, 3 * 4 + 0), 0.75f);  // red of (3, 0)
    EXPECT_FLOAT_EQ(floatAt(image, 4 * 4 + 1), 8.0f);   // green of (0, 1)
    EXPECT_FLOAT_EQ(floatAt(image, 2), 2.0f);
}

TEST(RenderEnvironmentImage, KeepsPNGBytesAsSRGB) {
    const unsigned char png[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xf4,
        0x22, 0x7f, 0x8a, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
        0xdf, 0xc0, 0xf0, 0x9f, 0x81, 0xe1, 0x7f, 0x03, 0x00, 0x12, 0xfa, 0x03, 0xfe, 0x11, 0x32,
        0x9f, 0x89, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    std::vector<std::byte> bytes(sizeof png);
    std::memcpy(bytes.data(), png, sizeof png);
    const ImageData image = EnvironmentImageDecoder::decode(bytes);
    EXPECT_EQ(image.format, PixelFormat::rgba8SRGB);
    EXPECT_EQ(image.bytes, (std::vector<std::uint8_t>{255, 128, 0, 255, 0, 0, 255, 128}));
}

TEST(RenderEnvironmentImage, RefusesUnknownDamagedAndOversizedFiles) {
    const std::string cases[] = {
        "GIF89a not an environment",
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\n\x01",  // truncated pixels
        // Encoded rows whose data ends within the second row, longer than the shortest encoding.
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n" + encodedRow('\x11') +
            encodedRow('\x22').substr(0, 8),
        // A run longer than the row, and a row that declares another width.
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n" +
            std::string("\x02\x02\x00\x08\x89\x01", 6) + std::string(20, '\x88'),
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n" + std::string("\x02\x02\x00\x09", 4) +
            std::string(20, '\x88'),
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 20000 +X 40000\n",
        // Run-length encoded lines 8 wide: the second cut short after a run, though the file is
        // as long as two lines of runs; a line whose first count is zero.
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n" + std::string("\x02\x02\x00\x08", 4) +
            std::string("\x08\x01\x02\x03\x04\x05\x06\x07\x08", 9) +
            std::string("\x08\x01\x02\x03\x04\x05\x06\x07\x08", 9) +
            std::string("\x08\x01\x02\x03\x04\x05\x06\x07\x08", 9) +
            std::string("\x08\x81\x81\x81\x81\x81\x81\x81\x81", 9) +
            std::string("\x02\x02\x00\x08\x88\x01", 6),
        "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 8\n" + std::string("\x02\x02\x00\x08", 4) +
            std::string(20, '\0'),
        std::string("\x76\x2f\x31\x01\x02\x00\x00\x00", 8),  // an OpenEXR header cut short
        "",
    };
    for (const std::string& file : cases) {
        try {
            EnvironmentImageDecoder::decode(bytesOf(file));
            ADD_FAILURE() << file;
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.code, "image_unreadable");
        }
    }
}

// A Radiance picture stored in another pixel order is refused as such, not as damaged data.
TEST(RenderEnvironmentImage, RefusesOtherRadiancePixelOrdersByName) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    const std::string pixels(4 * 4 * 4, '\x80');
    for (const char* resolution :
         {"+Y 4 +X 4", "-Y 4 -X 4", "+Y 4 -X 4", "+X 4 +Y 4", "-X 4 -Y 4"}) {
        try {
            EnvironmentImageDecoder::decode(bytesOf(header + resolution + "\n" + pixels));
            ADD_FAILURE() << resolution;
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.code, "image_unreadable");
            EXPECT_NE(failure.message.find("pixel order"), std::string::npos)
                << resolution << ": " << failure.message;
        }
    }
    EXPECT_EQ(EnvironmentImageDecoder::decode(bytesOf(header + "-Y 4 +X 4\n" + pixels)).width, 4);
}

// Every cut of an encoded and of a flat file, within its header or its pixels, is refused with
// a clear error: none reads past the data, none spins, none gives a picture.
TEST(RenderEnvironmentImage, RefusesEveryCutOfARadianceFile) {
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n";
    const std::string files[] = {
        header + "-Y 2 +X 8\n" + encodedRow('\x11') + encodedRow('\xee'),
        header + "-Y 3 +X 3\n" + std::string(36, '\x81'),
    };
    for (const std::string& file : files) {
        ASSERT_NO_THROW(EnvironmentImageDecoder::decode(bytesOf(file)));
        for (std::size_t cut = 0; cut < file.size(); ++cut) {
            try {
                EnvironmentImageDecoder::decode(bytesOf(file.substr(0, cut)));
                ADD_FAILURE() << "a cut at " << cut << " gave a picture";
            } catch (const EngineFailure& failure) {
                EXPECT_EQ(failure.code, "image_unreadable") << cut;
            }
        }
    }
}

}  // namespace
}  // namespace mirel::engine
