/*
 * Turns the sample images of one frame into a single 8-bit RGBA image. All samples are checked
 * first; then, row by row, each one is added to a shared row of float sums as linear premultiplied
 * colour, whatever its pixel format. The sums are averaged, converted to the output primaries,
 * divided by alpha if straight colour is wanted, and encoded with the sRGB curve. The averaging
 * and the matrix come before the encoding because both are valid on linear values only.
 */
#include "Mirel/Render/Raster/RasterFrameComposite.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Mirel/Engine/Color.h"
#include "Mirel/Engine/HalfFloat.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Raster/OutputColorProfile.h"

namespace mirel::render {
namespace {

using engine::ImageData;
using engine::PixelFormat;

// An 8-bit code has 256 possible values, so the curve is evaluated once for each and then looked
// up per channel. Alpha is not looked up here, as it is linear already.
const std::array<float, 256>& decodeTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int code = 0; code < 256; ++code) {
            values[static_cast<std::size_t>(code)] =
                engine::srgbToLinear(static_cast<float>(code) / 255.0f);
        }
        return values;
    }();
    return table;
}

// One NaN or infinity in a sum would spoil the averaged pixel. Replacing it by zero limits the
// loss to that channel of that sample.
float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// Adds one row of a sample to `sums` as linear, premultiplied RGBA.
void accumulateRow(const ImageData& sample, int row, RasterSampleAlpha alpha,
                   const std::array<float, 256>& decode, std::vector<float>& sums) {
    const std::size_t width = static_cast<std::size_t>(sample.width);
    // Rows are taken as tightly packed, with no padding between them.
    const std::uint8_t* bytes =
        sample.bytes.data() + static_cast<std::size_t>(row) * width * bytesPerPixel(sample.format);
    float* sum = sums.data();
    switch (sample.format) {
        case PixelFormat::rgba8SRGB:
            for (std::size_t x = 0; x < width * 4; x += 4) {
                const float a = bytes[x + 3] * (1.0f / 255.0f);
                // Straight colour is multiplied by its alpha after decoding, in linear light.
                // Premultiplied colour is decoded as it stands, which means its alpha was applied
                // before the curve.
                const float scale = alpha == RasterSampleAlpha::straight ? a : 1.0f;
                sum[x] += decode[bytes[x]] * scale;
                sum[x + 1] += decode[bytes[x + 1]] * scale;
                sum[x + 2] += decode[bytes[x + 2]] * scale;
                sum[x + 3] += a;
            }
            return;
        case PixelFormat::rgba8Linear:
            for (std::size_t x = 0; x < width * 4; x += 4) {
                const float a = bytes[x + 3] * (1.0f / 255.0f);
                // The colour codes are linear, so the division by 255 is folded into the scale and
                // no table is needed.
                const float scale = (alpha == RasterSampleAlpha::straight ? a : 1.0f) / 255.0f;
                sum[x] += bytes[x] * scale;
                sum[x + 1] += bytes[x + 1] * scale;
                sum[x + 2] += bytes[x + 2] * scale;
                sum[x + 3] += a;
            }
            return;
        // Both float formats share the loop after the switch.
        case PixelFormat::rgba16Float:
        case PixelFormat::rgba32Float:
            break;
    }
    const bool half = sample.format == PixelFormat::rgba16Float;
    for (std::size_t x = 0; x < width * 4; x += 4) {
        float pixel[4];
        if (half) {
            std::uint16_t halves[4];
            // x counts channels, so the byte offset is x * 2 for halves and x * 4 for floats.
            // Copying avoids reading the byte buffer through a pointer of another type.
            std::memcpy(halves, bytes + x * 2, sizeof halves);
            for (int c = 0; c < 4; ++c) {
                pixel[c] = finiteOrZero(engine::floatFromHalf(halves[c]));
            }
        } else {
            std::memcpy(pixel, bytes + x * 4, sizeof pixel);
            for (float& value : pixel) {
                value = finiteOrZero(value);
            }
        }
        const float scale = alpha == RasterSampleAlpha::straight ? pixel[3] : 1.0f;
        sum[x] += pixel[0] * scale;
        sum[x + 1] += pixel[1] * scale;
        sum[x + 2] += pixel[2] * scale;
        sum[x + 3] += pixel[3];
    }
}

}  // namespace

std::optional<RasterFrameImage> compositeRasterFrame(std::span<const ImageData> samples,
                                                     RasterSampleAlpha alpha,
                                                     FinalOutputColorSpace colorSpace,
                                                     RasterSampleAlpha output) {
    if (samples.empty()) {
        return std::nullopt;
    }
    const int width = samples.front().width;
    const int height = samples.front().height;
    // Every sample is checked before anything is allocated, since accumulateRow indexes all of
    // them with the size of the first.
    for (const ImageData& sample : samples) {
        if (sample.width != width || sample.height != height || sample.isCubeMap() ||
            !sample.isValid() || width <= 0 || height <= 0) {
            return std::nullopt;
        }
    }
    const std::array<double, 9> toOutput = linearSRGBToOutputMatrix(colorSpace);
    const bool convertsPrimaries = colorSpace != FinalOutputColorSpace::sRGB;
    const float weight = 1.0f / static_cast<float>(samples.size());

    RasterFrameImage image{width, height, {}};
    image.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const std::array<float, 256>& decode = decodeTable();
    const engine::SRGBEncoder& encoder = engine::SRGBEncoder::shared();
    std::vector<float> sums(static_cast<std::size_t>(width) * 4);
    for (int row = 0; row < height; ++row) {
        // The row buffer is reused, so the sums of the previous row must be cleared.
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (const ImageData& sample : samples) {
            accumulateRow(sample, row, alpha, decode, sums);
        }
        // sums.size() is width * 4, which is also the length of an output row, at one byte per
        // channel.
        std::uint8_t* out = image.rgba.data() + static_cast<std::size_t>(row) * sums.size();
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            float r = sums[x * 4] * weight;
            float g = sums[x * 4 + 1] * weight;
            float b = sums[x * 4 + 2] * weight;
            const float a = std::clamp(sums[x * 4 + 3] * weight, 0.0f, 1.0f);
            if (convertsPrimaries) {
                // The old values are kept because r is overwritten before g and b are computed.
                // Premultiplied colour can go through the matrix directly: a common alpha factor
                // passes through a linear map unchanged.
                const float pr = r;
                const float pg = g;
                const float pb = b;
                r = static_cast<float>(toOutput[0] * pr + toOutput[1] * pg + toOutput[2] * pb);
                g = static_cast<float>(toOutput[3] * pr + toOutput[4] * pg + toOutput[5] * pb);
                b = static_cast<float>(toOutput[6] * pr + toOutput[7] * pg + toOutput[8] * pb);
            }
            // An opaque sample with red 1.0 averaged with a fully transparent one gives red 0.5
            // and alpha 0.5; dividing restores red 1.0 at half alpha, so the edge does not darken.
            if (a > 0.0f && output == RasterSampleAlpha::straight) {
                const float unpremultiply = 1.0f / a;
                out[x * 4] = encoder.code(r * unpremultiply);
                out[x * 4 + 1] = encoder.code(g * unpremultiply);
                out[x * 4 + 2] = encoder.code(b * unpremultiply);
            } else if (a > 0.0f) {
                // Within the range straight colour is clamped to, then premultiplied again.
                out[x * 4] = encoder.code(std::clamp(r, 0.0f, a));
                out[x * 4 + 1] = encoder.code(std::clamp(g, 0.0f, a));
                out[x * 4 + 2] = encoder.code(std::clamp(b, 0.0f, a));
            } else {
                // With no coverage there is no colour to recover, and dividing by alpha would be a
                // division by zero.
                out[x * 4] = out[x * 4 + 1] = out[x * 4 + 2] = 0;
            }
            // Adding 0.5 rounds to nearest: alpha 0.5 gives 128. The clamp above keeps the result
            // within 255.
            out[x * 4 + 3] = static_cast<std::uint8_t>(a * 255.0f + 0.5f);
        }
    }
    return image;
}

}  // namespace mirel::render
