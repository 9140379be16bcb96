// Frame time of the reference scene (four device-like models with screens, image-based
// lighting, a shadow-casting sun, 4x multisampling) drawn by our renderer off screen.
#include <benchmark/benchmark.h>

#include "Engine/RenderReferenceScene.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Renderer.h"

namespace {

using namespace mirel::engine;

// Renders frames of the reference scene, turning the devices a little each frame so motion blur
// and exposure adaptation have work to do; waits for each frame to finish.
void renderFrames(benchmark::State& state, bool everyEffect, bool readBack) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    auto reference = test::makeReferenceScene();
    if (everyEffect) {
        test::enableEveryEffect(reference->camera->camera->effects);
    }
    Renderer renderer;
    RenderRequest request;
    request.width = width;
    request.height = height;
    request.multisampling = Multisampling::x4;
    renderer.renderImage(reference->scene, request);  // uploads and prefilters once
    double time = 0;
    for (auto _ : state) {
        time += 1.0 / 30;
        request.time = time;
        for (Node* device : reference->devices) {
            device->orientation = Quaternion::fromAxisAngle({0, 1, 0}, 0.01f) * device->orientation;
        }
        if (readBack) {
            benchmark::DoNotOptimize(renderer.renderImage(reference->scene, request));
        } else {
            renderer.render(reference->scene, request, 0);
            renderer.finish();
        }
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReferenceSceneEffectsOff(benchmark::State& state) {
    renderFrames(state, false, false);
}
void BM_ReferenceSceneEveryEffect(benchmark::State& state) {
    renderFrames(state, true, false);
}
void BM_ReferenceSceneReadBack(benchmark::State& state) {
    renderFrames(state, false, true);
}

BENCHMARK(BM_ReferenceSceneEffectsOff)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_ReferenceSceneEveryEffect)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);
BENCHMARK(BM_ReferenceSceneReadBack)
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

}  // namespace
