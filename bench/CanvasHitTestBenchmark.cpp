// Canvas hit testing and gizmo drag previews among eight devices, as the canvas runs them for
// every click and pointer move.

#include <benchmark/benchmark.h>

#include "CanvasLive/CanvasLiveFixtures.h"

namespace {

using mirel::canvas::testing::CoordinatorFixture;
using mirel::canvas::testing::device;

// Eight devices, d0 to d7, are placed 0.4 apart from -1.4 to 1.4, which puts the selected d3 at
// -0.2. The inputs are filled before make() is called.
struct EightDevices : CoordinatorFixture {
    EightDevices() {
        for (int index = 0; index < 8; ++index) {
            inputs.devices.push_back(device("d" + std::to_string(index), -1.4 + 0.4 * index));
        }
        inputs.selectedDeviceInstanceID = "d3";
        make();
    }
};

void BM_HitTestAmongEightDevices(benchmark::State& state) {
    EightDevices f;
    // Projected once, outside the loop, so that only the lookup is timed.
    const auto point = f.screenPoint({-2, 0, 0.5f});
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.coordinator->deviceInstanceID(point));
    }
}
BENCHMARK(BM_HitTestAmongEightDevices)->Unit(benchmark::kMicrosecond);

void BM_GizmoDragPreview(benchmark::State& state) {
    EightDevices f;
    const auto start = f.screenPoint(
        f.coordinator->transformGizmoNode()->convertPositionTo({0.9f, 0, 0}, nullptr));
    // The previews need a drag in progress, so a start point that misses the gizmo skips the
    // benchmark.
    if (!f.coordinator->beginDeviceTransformInteraction(start)) {
        state.SkipWithError("the gizmo was not hit");
        return;
    }
    float offset = 0;
    for (auto _ : state) {
        // Climbs by 1 to 101, then returns to 0, so no preview repeats the offset of the one
        // before it.
        offset = offset > 100 ? 0 : offset + 1;
        benchmark::DoNotOptimize(f.coordinator->previewDeviceTransformInteraction({offset, 0}));
    }
}
BENCHMARK(BM_GizmoDragPreview)->Unit(benchmark::kMicrosecond);

}  // namespace
