// The layout resolver runs on every inspector change as a preview; these measure it for 8, 64
// and 1,024 participants in each mode (the device editor's frame budget is about 16 ms).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"

namespace {

using namespace mirel::scene;

// Builds participants with distinct IDs, each one unit further along the first axis than the one
// before, so index 3 stands at (3, 1, 2).
std::vector<SceneDeviceLayoutParticipant> participants(std::size_t count) {
    std::vector<SceneDeviceLayoutParticipant> made(count);
    for (std::size_t index = 0; index < count; ++index) {
        made[index].instanceID = "device_request-" + std::to_string(index);
        made[index].transform.position = {static_cast<double>(index), 1, 2, {}};
        // The two non-zero parts are the sine and cosine of 22.5 degrees, so this is a unit
        // quaternion for a 45-degree turn about the second axis.
        made[index].transform.rotation = {0, 0.38268343236, 0, 0.92387953251, {}};
    }
    return made;
}

// The participants and settings are built once, before the loop, so only the resolver's call is
// timed. Both the cartesian and the radial values are filled in whatever the mode, which lets the
// four benchmarks share this body.
void layout(benchmark::State& state, SceneDeviceLayoutMode mode) {
    const auto list = participants(static_cast<std::size_t>(state.range(0)));
    SceneDeviceLayoutSettings settings;
    settings.mode = mode;
    settings.cartesian.spacing = 50;
    settings.cartesian.rotationOffsetRadians = {0, 0.01, 0};
    settings.radial.radius = 500;
    settings.radial.fullnessPercent = 75;
    for (auto _ : state) {
        // Keeps the compiler from dropping the call, since nothing else uses its result.
        benchmark::DoNotOptimize(SceneDeviceLayoutResolver::updates(list, settings));
    }
    // Reports throughput per participant, so sizes compare directly: 100 iterations over 64
    // participants count as 6,400 items.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LayoutAcross(benchmark::State& state) {
    layout(state, SceneDeviceLayoutMode::across);
}
void BM_LayoutDown(benchmark::State& state) {
    layout(state, SceneDeviceLayoutMode::down);
}
void BM_LayoutGrid(benchmark::State& state) {
    layout(state, SceneDeviceLayoutMode::grid);
}
void BM_LayoutRadial(benchmark::State& state) {
    layout(state, SceneDeviceLayoutMode::radial);
}

}  // namespace

BENCHMARK(BM_LayoutAcross)->Arg(8)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutDown)->Arg(8)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutGrid)->Arg(8)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LayoutRadial)->Arg(8)->Arg(64)->Arg(1024)->Unit(benchmark::kMicrosecond);
