#include "Mirel/Engine/GL/RadianceImageReader.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Mirel/Engine/EngineFailure.h"
#include "Mirel/Engine/HalfFloat.h"

namespace mirel::engine {
namespace {

[[noreturn]] void radianceUnreadable(const char* detail) {
    throw EngineFailure("image_unreadable",
                        std::string("The image could not be read: the Radiance data ") + detail);
}

// The half of one colour of an RGBE pixel: the mantissa byte times two to the exponent less 136
// (as a float, the precision the colour was stored at), rounded as the driver rounds; an exponent
// of zero is black.
std::uint16_t radianceHalfOf(std::uint8_t mantissa, float scale) {
    const float value = static_cast<float>(mantissa) * scale;
    return std::isfinite(value) ? halfOf(halfPrecision(value)) : std::uint16_t{0};
}

void writeRadiancePixels(const std::uint8_t* rgbe, int count, std::uint16_t* halves) {
    const std::uint16_t opaque = halfOf(halfPrecision(1.0F));
    for (int pixel = 0; pixel < count; ++pixel, rgbe += 4, halves += 4) {
        if (rgbe[3] == 0) {
            halves[0] = halves[1] = halves[2] = 0;
        } else {
            const float scale = std::ldexp(1.0F, static_cast<int>(rgbe[3]) - 136);
            halves[0] = radianceHalfOf(rgbe[0], scale);
            halves[1] = radianceHalfOf(rgbe[1], scale);
            halves[2] = radianceHalfOf(rgbe[2], scale);
        }
        halves[3] = opaque;
    }
}

}  // namespace

void readRadianceHalves(std::span<const std::byte> pixelData, int width, int height,
                        std::uint16_t* halves) {
    const auto* next = reinterpret_cast<const std::uint8_t*>(pixelData.data());
    const std::uint8_t* const end = next + pixelData.size();
    const auto rowPixels = static_cast<std::size_t>(width);
    // A flat row makes the rest flat too: a flat pixel may look like an encoded row's header.
    bool flat = width < 8 || width >= 32768;
    std::vector<std::uint8_t> scanline(rowPixels * 4);
    for (int row = 0; row < height; ++row, halves += rowPixels * 4) {
        flat = flat || end - next < 4 || next[0] != 2 || next[1] != 2 || (next[2] & 0x80) != 0;
        if (flat) {
            if (static_cast<std::size_t>(end - next) < rowPixels * 4) {
                radianceUnreadable("ends early.");
            }
            writeRadiancePixels(next, width, halves);
            next += rowPixels * 4;
            continue;
        }
        if (((next[2] << 8) | next[3]) != width) {
            radianceUnreadable("has a scanline of the wrong length.");
        }
        next += 4;
        // Each channel of the row in turn: a count above 128 repeats the next byte (count - 128)
        // times, any other count copies that many bytes (none for a count of zero).
        for (int channel = 0; channel < 4; ++channel) {
            std::size_t filled = 0;
            while (filled < rowPixels) {
                if (next == end) {
                    radianceUnreadable("ends early.");
                }
                std::size_t count = *next++;
                const bool run = count > 128;
                count = run ? count - 128 : count;
                if (count > rowPixels - filled) {
                    radianceUnreadable("has damaged runs.");
                }
                if (static_cast<std::size_t>(end - next) < (run ? 1 : count)) {
                    radianceUnreadable("ends early.");
                }
                for (std::size_t index = 0; index < count; ++index) {
                    scanline[(filled + index) * 4 + channel] = run ? *next : next[index];
                }
                next += run ? 1 : count;
                filled += count;
            }
        }
        writeRadiancePixels(scanline.data(), width, halves);
    }
}

}  // namespace mirel::engine
