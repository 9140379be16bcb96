// The bundled catalog scans: each runs once per process, so one scan is the cost a user waits for
// the first time the background inspector opens. Measured against the shipped Resources folder.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogScanner.h"
#include "Mirel/Catalog/Fonts/FontconfigDirectionalLabelFontCatalogProvider.h"
#include "Mirel/Catalog/Wallpapers/BundledWallpaperCatalog.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"

namespace {

const std::filesystem::path kResources = std::filesystem::path(MIREL_SOURCE_DIR) / "Resources";

void BM_WallpaperCatalogScan(benchmark::State& state) {
    for (auto _ : state) {
        auto catalog = mirel::catalog::BundledWallpaperCatalogScanner::scan(kResources);
        benchmark::DoNotOptimize(catalog);
    }
}
BENCHMARK(BM_WallpaperCatalogScan)->Unit(benchmark::kMillisecond);

// Lists, hashes and decodes all twelve presets' files (about 2 MB).
void BM_EnvironmentPresetCatalogScan(benchmark::State& state) {
    for (auto _ : state) {
        auto descriptors = mirel::catalog::BundledEnvironmentPresetCatalogScanner::scan(kResources);
        benchmark::DoNotOptimize(descriptors);
    }
}
BENCHMARK(BM_EnvironmentPresetCatalogScan)->Unit(benchmark::kMillisecond);

void BM_GradientPresetCatalogCheckAndList(benchmark::State& state) {
    const mirel::scene::ListGradientPresetsUseCase useCase;
    for (auto _ : state) {
        auto result = useCase.execute({std::nullopt, 180});
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GradientPresetCatalogCheckAndList)->Unit(benchmark::kMillisecond);

void BM_InstalledLabelFontList(benchmark::State& state) {
    const mirel::catalog::FontconfigDirectionalLabelFontCatalogProvider provider;
    for (auto _ : state) {
        auto snapshot = provider.loadInstalledDirectionalLabelFonts();
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_InstalledLabelFontList)->Unit(benchmark::kMillisecond);

}  // namespace
