// The raster frame encoder on 3840 × 2160 frames: compositing the engine's samples into the
// output colour space, then each still format. Frames hold smooth gradients with some grain, so
// the lossless formats compress about as they do on rendered scenes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Mirel/Engine/ImageData.h"
#include "Mirel/Render/Raster/RasterFrameComposite.h"
#include "Mirel/Render/Raster/RasterFrameEncoder.h"

namespace {

using mirel::engine::ImageData;
using mirel::engine::PixelFormat;
using namespace mirel::render;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;

// Fills an opaque RGBA frame of 33,177,600 bytes: red grows with x, green with y and blue along
// the diagonal. The same seed gives the same frame, so runs encode equal input.
ImageData renderedFrame(std::uint32_t seed) {
    ImageData image{kWidth, kHeight, PixelFormat::rgba8SRGB, 1, {}};
    image.bytes.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::uint32_t noise = seed;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits give a grain of 0 to 7, added to red and green alike; blue stays
            // smooth and reaches at most 198.
            const int grain = static_cast<int>(noise >> 29);
            std::uint8_t* pixel = &image.bytes[(static_cast<std::size_t>(y) * kWidth + x) * 4];
            pixel[0] = static_cast<std::uint8_t>((x * 255 / kWidth + grain) & 0xFF);
            pixel[1] = static_cast<std::uint8_t>((y * 255 / kHeight + grain) & 0xFF);
            pixel[2] = static_cast<std::uint8_t>(((x + y) * 127 / kWidth) & 0xFF);
            pixel[3] = 255;
        }
    }
    return image;
}

void BM_EncodeFrame(benchmark::State& state) {
    const auto format = static_cast<RasterFrameFormat>(state.range(0));
    // The frame and the encoder are made before the loop, so the time covers only the data() call.
    // That call still composites its one sample before encoding.
    const std::vector<ImageData> samples{renderedFrame(1)};
    RasterFrameEncoder encoder(FinalOutputColorSpace::sRGB);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = encoder.data(samples, format, 0.85, {}).size();
        benchmark::DoNotOptimize(bytes);
    }
    // The size of the last encoded file, in units of 1,000,000 bytes.
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(std::string(containerTypeName(format)));
}
BENCHMARK(BM_EncodeFrame)
    ->Arg(static_cast<int>(RasterFrameFormat::png))
    ->Arg(static_cast<int>(RasterFrameFormat::jpeg))
    ->Arg(static_cast<int>(RasterFrameFormat::tiff))
    ->Arg(static_cast<int>(RasterFrameFormat::gif))
    ->Unit(benchmark::kMillisecond);

// Averaging samples and converting them to Display P3, without encoding.
void BM_CompositeSamples(benchmark::State& state) {
    // Seeds 1, 2, 3 and so on give each sample its own grain over the same gradients, as repeated
    // samples of one scene would differ. Building them stays outside the timed loop.
    std::vector<ImageData> samples;
    for (int index = 0; index < state.range(0); ++index) {
        samples.push_back(renderedFrame(static_cast<std::uint32_t>(index + 1)));
    }
    for (auto _ : state) {
        auto frame = compositeRasterFrame(samples, RasterSampleAlpha::premultiplied,
                                          FinalOutputColorSpace::displayP3);
        benchmark::DoNotOptimize(frame);
    }
}
// One sample shows the cost of conversion alone; four add the averaging.
BENCHMARK(BM_CompositeSamples)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
