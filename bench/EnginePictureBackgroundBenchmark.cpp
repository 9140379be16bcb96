// The first frame over a picture background (a gradient, a wallpaper, an image), against a later
// frame of the same scene, in renderers that readied picture backgrounds beforehand and in ones
// that did not, alternating in one run. The graphics system builds the shader state a picture
// needs the first time it draws one (most of a second on a software renderer); the live canvas
// readies it while it is still, so the first picture a person picks shows at the pace of any
// frame. Off screen (EGL), the reference scene at 1280 x 720 with 4x multisampling:
//   build/release/bench/EnginePictureBackgroundBenchmark
#include <benchmark/benchmark.h>

#include <chrono>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/ImageData.h"
#include "Mirel/Engine/Renderer.h"

namespace {

using namespace mirel::engine;
using Clock = std::chrono::steady_clock;

// A gradient the size the canvas rasterises background gradients at.
std::shared_ptr<Image> gradientPicture() {
    ImageData data;
    data.width = 768;
    data.height = 432;
    data.bytes.resize(static_cast<std::size_t>(data.width) * data.height * 4);
    for (int y = 0; y < data.height; ++y) {
        for (int x = 0; x < data.width; ++x) {
            std::uint8_t* p = &data.bytes[(static_cast<std::size_t>(y) * data.width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 255 / data.width);
            p[1] = static_cast<std::uint8_t>(y * 255 / data.height);
            p[2] = 128;
            p[3] = 255;
        }
    }
    return Image::make(std::move(data));
}

void BM_FirstPictureBackgroundFrame(benchmark::State& state) {
    const bool readied = state.range(0) != 0;
    double firstTotal = 0;
    double laterTotal = 0;
    for (auto _ : state) {
        auto reference = test::makeReferenceScene();
        reference->scene.background = Background::ofColor({0.2f, 0.3f, 0.4f, 1});
        Renderer renderer;
        RenderRequest request;
        request.width = 1280;
        request.height = 720;
        request.multisampling = Multisampling::x4;
        const auto frame = [&] {
            request.time += 1.0 / 30;
            renderer.setNeedsDisplay();
            const auto start = Clock::now();
            renderer.render(reference->scene, request, 0);
            renderer.finish();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        frame();
        if (readied) {
            while (renderer.preparePictureBackground()) {
            }
        }
        reference->scene.background = Background::ofImage(gradientPicture());
        const double first = frame();
        frame();
        const double later = frame();
        firstTotal += first;
        laterTotal += later;
        state.SetIterationTime(first);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["first_ms"] = firstTotal / iterations * 1000;
    state.counters["later_ms"] = laterTotal / iterations * 1000;
    state.counters["first_frames"] = firstTotal / laterTotal;
}
// Alternating, so that what the graphics system keeps between renderers favours neither.
BENCHMARK(BM_FirstPictureBackgroundFrame)
    ->ArgName("readied")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
