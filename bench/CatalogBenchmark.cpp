// The shipped device catalog: a full scan (every manifest, rights record, model digest and
// preview) against a warm descriptor lookup of the fast index, which answers from memory
// without touching the model file.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"

namespace {

using namespace mirel::catalog;

// The catalog of the build (the source tree's Resources of a development build).
std::filesystem::path catalogRoot() {
    return BundledCatalogLocation::deviceAssetsRoot().value();
}

void BM_FullScan(benchmark::State& state) {
    const auto root = catalogRoot();
    for (auto _ : state) {
        auto index = BundledDeviceCatalogScanner::scan(root, {});
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond);

void BM_ColdDescriptorLookup(benchmark::State& state) {
    const auto root = catalogRoot();
    for (auto _ : state) {
        BundledDeviceCatalogFastIndex index(root, nullptr);
        auto descriptor = index.validatedDescriptor("mirel.laptop.fourteen", {});
        benchmark::DoNotOptimize(descriptor);
    }
}
BENCHMARK(BM_ColdDescriptorLookup)->Unit(benchmark::kMicrosecond);

void BM_WarmDescriptorLookup(benchmark::State& state) {
    BundledDeviceCatalogFastIndex index(catalogRoot(), nullptr);
    index.validatedDescriptor("mirel.laptop.fourteen", {});
    for (auto _ : state) {
        auto descriptor = index.validatedDescriptor("mirel.laptop.fourteen", {});
        benchmark::DoNotOptimize(descriptor);
    }
}
BENCHMARK(BM_WarmDescriptorLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
