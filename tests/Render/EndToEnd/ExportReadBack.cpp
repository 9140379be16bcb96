/*
 * Turns finished exports back into plain values that tests can compare. Files, in-memory bytes and
 * the pictures inside a web animation all pass through one QImage conversion, so they share the
 * packed RGBA layout that the pixel comparison and the sRGB conversion rely on. Movies go through
 * the movie reader instead, once for stream facts and once for sound. An undecodable image comes
 * back empty rather than as an error, so callers check its size, while the movie and web readers
 * record test failures themselves.
 */
#include "Render/EndToEnd/ExportReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

namespace mirel::render::testing::endToEnd {
namespace {

namespace movie = mirel::testing::movie;

// The conversion fixes the byte order as R, G, B, A with alpha not premultiplied, whatever format
// the decoder chose. Copying width * 4 bytes per row keeps the result free of row padding, so
// pixel (x, y) starts at (y * width + x) * 4.
std::vector<std::uint8_t> rgbaBytes(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> bytes;
    for (int row = 0; row < rgba.height(); ++row) {
        const auto* line = rgba.constScanLine(row);
        bytes.insert(bytes.end(), line, line + rgba.width() * 4);
    }
    return bytes;
}

DecodedImage fromQImage(const QImage& image) {
    DecodedImage decoded;
    if (image.isNull()) {
        return decoded;
    }
    decoded.width = image.width();
    decoded.height = image.height();
    decoded.rgba = rgbaBytes(image);
    // The profile is read from the decoded image itself; the converted bytes carry none.
    decoded.hasColorProfile = image.colorSpace().isValid();
    decoded.iccProfile = image.colorSpace().iccProfile().toStdString();
    return decoded;
}

}  // namespace

DecodedImage decodeImage(const std::filesystem::path& file) {
    return fromQImage(QImage(QString::fromStdString(file.string())));
}

DecodedImage decodeImage(const std::vector<std::uint8_t>& bytes) {
    return fromQImage(QImage::fromData(QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<qsizetype>(bytes.size()))));
}

std::vector<std::uint8_t> convertedToSRGB(const DecodedImage& image,
                                          const std::string& iccProfile) {
    // This QImage borrows the vector's memory, so `image` must outlive it. Setting the colour
    // space only labels the pixels; the conversion below is what changes their values.
    QImage source(image.rgba.data(), image.width, image.height, QImage::Format_RGBA8888);
    source.setColorSpace(QColorSpace::fromIccProfile(QByteArray::fromStdString(iccProfile)));
    return rgbaBytes(source.convertedToColorSpace(QColorSpace::SRgb));
}

double meanDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int channels) {
    // 255 is the largest possible difference, so a failed decode or a size mismatch cannot slip
    // under a tolerance. It also keeps the division below away from zero pixels.
    if (a.size() != b.size() || a.empty()) {
        return 255;
    }
    double total = 0;
    const std::size_t pixels = a.size() / 4;
    for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
        for (int channel = 0; channel < channels; ++channel) {
            total += std::abs(int(a[pixel * 4 + channel]) - int(b[pixel * 4 + channel]));
        }
    }
    // Two pixels compared over 3 channels, with a single channel off by 12, give 12 / 6 = 2.
    return total / static_cast<double>(pixels * static_cast<std::size_t>(channels));
}

double firstClickSeconds(const movie::DecodedAudio& audio) {
    for (std::size_t index = 0; index < audio.samples.size(); ++index) {
        if (std::fabs(audio.samples[index]) > 0.3f) {
            // Each sample counts as one time step: index 9600 at 48000 Hz lies 0.2 s after the
            // track's start.
            return audio.startSeconds + static_cast<double>(index) / audio.sampleRate;
        }
    }
    return -1;
}

std::string sequenceFrameName(int index, const std::string& extension) {
    char number[16];
    // Zero padding makes alphabetical order match frame order up to 9999.
    std::snprintf(number, sizeof number, "%04d", index);
    return "frame-" + std::string(number) + "." + extension;
}

void expectMovie(const std::filesystem::path& file, const MovieFormat& format,
                 const MovieCanvas& canvas) {
    const movie::MovieInfo info = movie::readMovie(file);
    EXPECT_NE(info.formatName.find(format.formatName), std::string::npos) << info.formatName;
    EXPECT_EQ(info.videoTracks, 1);
    EXPECT_EQ(info.video.codecName, format.codecName);
    EXPECT_EQ(info.video.codecTag, format.codecTag);
    EXPECT_EQ(info.video.profile, format.profile);
    EXPECT_NE(
        std::find(format.pixelFormats.begin(), format.pixelFormats.end(), info.video.pixelFormat),
        format.pixelFormats.end())
        << info.video.pixelFormat;
    EXPECT_EQ(info.video.width, canvas.width);
    EXPECT_EQ(info.video.height, canvas.height);
    EXPECT_EQ(info.video.colorPrimaries, canvas.colorPrimaries);
    EXPECT_EQ(info.video.colorTransfer, 13);  // sRGB
    EXPECT_EQ(info.video.colorMatrix, 1);     // BT.709
    EXPECT_EQ(info.video.frameCount, canvas.frameCount);
    EXPECT_NEAR(info.video.durationSeconds, canvas.frameCount / canvas.frameRate, 1e-6);
    EXPECT_NEAR(info.video.frameRate, canvas.frameRate, 1e-6);
    EXPECT_EQ(info.audioTracks, 1);
    EXPECT_EQ(info.audio.codecName, "aac");
    EXPECT_EQ(info.audio.sampleRate, 48000);
    EXPECT_EQ(info.audio.channels, 2);
    // At 30 fps a click due at 0.2 s may lie between about 0.167 and 0.233 s; a silent track
    // yields -1 and fails.
    EXPECT_NEAR(firstClickSeconds(movie::decodeAudio(file)), canvas.clickSeconds,
                1 / canvas.frameRate);
}

WebAnimation readWebAnimation(const std::filesystem::path& file) {
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const scene::JSONValue animation = scene::LosslessJSONValueCodec::decode(text);
    const scene::JSONObject& root = *animation.object();
    WebAnimation read;
    read.width = root.at("w").int64Value();
    read.height = root.at("h").int64Value();
    read.frameRate = root.at("fr").doubleValue();
    read.frameCount = root.at("op").int64Value();
    read.layerCount = root.at("layers").array()->size();
    const std::string prefix = "data:image/jpeg;base64,";
    for (const scene::JSONValue& asset : *root.at("assets").array()) {
        const std::string& dataURL = *asset.object()->at("p").string();
        // Searching backwards from position 0 can match only at the start, making this a prefix
        // test. The empty image added on failure keeps frame indexes equal to asset indexes.
        if (dataURL.rfind(prefix, 0) != 0) {
            ADD_FAILURE() << "asset " << read.frames.size() << " embeds no JPEG";
            read.frames.emplace_back();
            continue;
        }
        const QByteArray jpeg =
            QByteArray::fromBase64(QByteArray::fromStdString(dataURL.substr(prefix.size())));
        read.frames.push_back(decodeImage(std::vector<std::uint8_t>(jpeg.begin(), jpeg.end())));
    }
    return read;
}

}  // namespace mirel::render::testing::endToEnd
