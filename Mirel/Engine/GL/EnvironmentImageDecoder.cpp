/*
 * Recognises a picture by its first bytes and decodes it into one ImageData, with OpenEXR going
 * through its own library and the other formats through stb_image. Each path checks the declared
 * size before it allocates pixels, so a small damaged file cannot claim a huge picture. Radiance
 * files get extra checks of their pixel order and data length, and their rows are read by a
 * separate reader after stb_image has parsed the header. Failures found here all leave through one
 * helper, which gives them the same error code and opening words.
 */
#include "Mirel/Engine/GL/EnvironmentImageDecoder.h"

#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/GL/RadianceImageReader.h"

namespace mirel::engine {
namespace {

// At this limit a half-float picture takes 16384 x 16384 x 8 bytes, which is 2 GiB, so byte counts
// are worked out in size_t rather than int.
constexpr int kMaximumSide = 16384;

// Being noreturn lets functions that return a value end in a call to this without a return
// statement.
[[noreturn]] void unreadable(const std::string& detail) {
    throw EngineFailure("image_unreadable", "The image could not be read: " + detail);
}

// Takes long because an OpenEXR window is given by its corners, and the difference of two int
// corners may not fit an int.
void checkEnvironmentImageSize(long width, long height) {
    if (width <= 0 || height <= 0 || width > kMaximumSide || height > kMaximumSide) {
        unreadable("its size of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels is not supported.");
    }
}

// Where a Radiance file's pixel data starts: after the blank line that ends its header and the
// resolution line that follows.
size_t radiancePixelStart(std::span<const std::byte> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t blank = text.find("\n\n");
    if (blank == std::string_view::npos) {
        unreadable("the Radiance header is damaged.");
    }
    // In "#?RGBE\n\n-Y 1 +X 8\n" the blank is found at 6, the resolution line starts at 8 and its
    // newline is at 17, so pixels start at 18. Without that newline the result is the end of the
    // data, which leaves no pixels rather than an offset out of range.
    const size_t resolutionEnd = text.find('\n', blank + 2);
    return resolutionEnd == std::string_view::npos ? text.size() : resolutionEnd + 1;
}

// A resolution line of another pixel order ("+Y 512 +X 1024", "-Y 512 -X 1024", "+X 1024 +Y 512",
// …) is a whole picture we do not read, not damaged data: it is refused saying so.
void checkRadianceOrder(std::span<const std::byte> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t blank = text.find("\n\n");
    if (blank == std::string_view::npos) {
        // A missing blank line is not reported here; this check speaks only about pixel order and
        // leaves damaged headers to the later ones.
        return;
    }
    // A resolution line is short ("-Y 16384 +X 16384" has 17 characters), so 48 are enough to hold
    // it and the search never runs on into pixel data.
    std::string_view line = text.substr(blank + 2, 48);
    line = line.substr(0, line.find('\n'));
    const bool order = line.size() >= 2 && (line[0] == '+' || line[0] == '-') &&
                       (line[1] == 'X' || line[1] == 'Y');
    if (order && !line.starts_with("-Y ")) {
        const std::string_view axes = line.starts_with("+Y ")   ? "+Y"
                                      : line.starts_with("-X ") ? "-X"
                                      : line.starts_with("+X ") ? "+X"
                                                                : "";
        // A sign and letter without a space after them, as in "-X512", match no known order and
        // are left for the header parser to judge.
        if (!axes.empty()) {
            unreadable("its pixel order (" + std::string(axes) +
                       " first) is not supported: only rows from the top, each from the left "
                       "(\"-Y … +X …\"), are.");
        }
    }
    if (line.starts_with("-Y ") && line.find(" -X ") != std::string_view::npos) {
        unreadable(
            "its pixel order (rows from the right) is not supported: only rows from the "
            "top, each from the left (\"-Y … +X …\"), are.");
    }
}

// Refuse pixel data shorter than the smallest encoding of the declared size (flat RGBE for widths
// the run-length scheme does not cover, else a scanline header and one run per 127 pixels per
// channel) before the picture's memory is taken.
void checkRadianceLength(std::span<const std::byte> bytes, int width, int height) {
    const size_t pixelStart = radiancePixelStart(bytes);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto w = static_cast<uint64_t>(width);
    // A run takes 2 bytes in each of 4 channels, hence 8 per 127 pixels, rounded up. A width of
    // 1024 needs 9 runs, so 4 + 72 = 76 bytes a line, and 512 lines need at least 38912 bytes. A
    // width of 4 is stored flat at 16 bytes a line.
    const uint64_t perLine = (width < 8 || width > 32767) ? 4 * w : 4 + 8 * ((w + 126) / 127);
    // The start is never beyond the end of the text, so this unsigned subtraction cannot wrap.
    if (text.size() - pixelStart < perLine * static_cast<uint64_t>(height)) {
        unreadable("the Radiance data ends early.");
    }
}

bool startsWith(std::span<const std::byte> bytes, const char* signature, size_t length) {
    // The length is tested first so that memcmp never reads past a file shorter than the
    // signature.
    return bytes.size() >= length && std::memcmp(bytes.data(), signature, length) == 0;
}

// OpenEXR reads through a stream; this one reads the bytes already in memory.
class MemoryStream : public Imf::IStream {
public:
    // Only a view is kept, so the bytes must outlive the stream.
    explicit MemoryStream(std::span<const std::byte> bytes)
        : Imf::IStream("memory"), bytes_(bytes) {}
    bool read(char c[], int n) override {
        // OpenEXR expects an exception when fewer than n bytes remain, not a partial read.
        if (n < 0 || position_ + static_cast<uint64_t>(n) > bytes_.size()) {
            throw Iex::InputExc("Unexpected end of file.");
        }
        std::memcpy(c, bytes_.data() + position_, static_cast<size_t>(n));
        position_ += static_cast<uint64_t>(n);
        // False means the last byte has just been consumed, not that this read failed.
        return position_ < bytes_.size();
    }
    uint64_t tellg() override { return position_; }
    void seekg(uint64_t position) override { position_ = position; }

private:
    std::span<const std::byte> bytes_;
    uint64_t position_ = 0;
};

ImageData decodeEXR(std::span<const std::byte> bytes) {
    try {
        // Declared before the file that reads through it, so it is destroyed after that file.
        MemoryStream stream(bytes);
        Imf::RgbaInputFile file(stream);
        const Imath::Box2i window = file.dataWindow();
        // The window's corners are inclusive, hence the 1: from 0 to 1023 is 1024 pixels. They
        // need not start at zero and may be negative.
        const long width = static_cast<long>(window.max.x) - window.min.x + 1;
        const long height = static_cast<long>(window.max.y) - window.min.y + 1;
        checkEnvironmentImageSize(width, height);
        // Read straight into the picture: a pixel of RGBA halves is a texel of the texture.
        ImageData image;
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.format = PixelFormat::rgba16Float;
        image.bytes.resize(static_cast<size_t>(width * height) * sizeof(Imf::Rgba));
        // The picture is written as Rgba and then walked as 16-bit values, which holds only if a
        // pixel is exactly four halves with no padding.
        static_assert(sizeof(Imf::Rgba) == 4 * sizeof(std::uint16_t));
        auto* pixels = reinterpret_cast<Imf::Rgba*>(image.bytes.data());
        // OpenEXR addresses a pixel as base + x + y * width in window coordinates, so the base is
        // moved back by the window's origin. With an origin of (10, 20) and a width of 100 it
        // moves back 2010 pixels, and pixel (10, 20) lands on the first one of the buffer.
        file.setFrameBuffer(pixels - window.min.x - static_cast<long>(window.min.y) * width, 1,
                            static_cast<size_t>(width));
        file.readPixels(window.min.y, window.max.y);
        auto* halves = reinterpret_cast<std::uint16_t*>(image.bytes.data());
        for (size_t index = 0; index < image.bytes.size() / sizeof(std::uint16_t); ++index) {
            // These five bits are a half's exponent, and all of them set marks an infinity or NaN.
            // Alpha values are tested like the colours.
            if ((halves[index] & 0x7c00u) == 0x7c00u) {
                halves[index] = 0;  // an infinity or NaN
            }
        }
        return image;
    } catch (const EngineFailure&) {
        // Passes the size refusal on unchanged, so that it is not reported as damaged data below.
        throw;
    } catch (const std::exception& error) {
        unreadable(std::string("the OpenEXR data is damaged (") + error.what() + ").");
    }
}

ImageData decodeWithSTB(std::span<const std::byte> bytes, bool highDynamicRange) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    // The cast keeps the value because decode has already refused anything larger than an int can
    // hold.
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (highDynamicRange) {
        // Must come before stb_image parses the header: it rejects other pixel orders too, and the
        // file would then be reported as damaged.
        checkRadianceOrder(bytes);
    }
    // Reads only the header, so the size can be checked before any pixel is decoded.
    if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
        unreadable(std::string("the data is damaged (") + stbi_failure_reason() + ").");
    }
    checkEnvironmentImageSize(width, height);
    if (highDynamicRange) {
        checkRadianceLength(bytes, width, height);
    }
    ImageData image;
    image.width = width;
    image.height = height;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (highDynamicRange) {
        // Radiance pixels are read row by row straight into the halves: no picture of floats is
        // held beside them.
        image.format = PixelFormat::rgba16Float;
        image.bytes.resize(count * sizeof(std::uint16_t));
        // The reader is handed only what follows the resolution line, and writes four halves a
        // pixel into the buffer sized above.
        readRadianceHalves(bytes.subspan(radiancePixelStart(bytes)), width, height,
                           reinterpret_cast<std::uint16_t*>(image.bytes.data()));
        return image;
    }
    image.format = PixelFormat::rgba8SRGB;
    // Asking for 4 channels makes stb_image expand grey and RGB pictures to RGBA, opaque where the
    // file has no alpha, so the buffer always matches count. The deleter frees it even if the copy
    // below throws.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels) {
        unreadable(std::string("the data is damaged (") + stbi_failure_reason() + ").");
    }
    image.bytes.assign(pixels.get(), pixels.get() + count);
    return image;
}

}  // namespace

ImageData EnvironmentImageDecoder::decode(std::span<const std::byte> bytes) {
    // stb_image takes its length as an int, so larger files are refused before any format is
    // tried.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        unreadable("the file is too large.");
    }
    if (startsWith(bytes, "\x76\x2f\x31\x01", 4)) {
        return decodeEXR(bytes);
    }
    if (startsWith(bytes, "#?RADIANCE", 10) || startsWith(bytes, "#?RGBE", 6)) {
        // The flag chooses the Radiance path with its extra checks and half-float output; PNG and
        // JPEG pass false and get 8-bit pixels.
        return decodeWithSTB(bytes, true);
    }
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n", 8) || startsWith(bytes, "\xff\xd8\xff", 3)) {
        return decodeWithSTB(bytes, false);
    }
    unreadable("it is not a Radiance HDR, OpenEXR, PNG or JPEG image.");
}

}  // namespace mirel::engine
