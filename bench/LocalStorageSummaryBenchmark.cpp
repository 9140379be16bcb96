// The settings' local storage summary over a library of 1,000 generated projects (about 19,000
// files: each package holds its document, eight asset files and a short edit history) and a
// preview cache of 1,500 images: the wait before the local files section shows its figures.
// Target: at most 2 s per scan.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Settings/Storage/FileLocalStorageAdapter.h"
#include "Mirel/Settings/Storage/LocalStorage.h"

namespace {

namespace fs = std::filesystem;

// Sets the number of packages and of thumbnails, and half as many previews: 1000 + 1000 / 2 gives
// the 1,500 cached images. The check after the timed loop compares with it too, so data and check
// change together.
constexpr int kProjectCount = 1000;

// Writes in chunks of at most 4,096 bytes: 1,200 bytes go out as one partial block, 40,960 as ten
// whole ones. The parent folder must exist already, since O_CREAT makes only the file itself.
void writeFile(const fs::path& path, std::size_t bytes) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        throw std::runtime_error("cannot create " + path.string());
    }
    const std::vector<char> block(4096, 'm');
    for (std::size_t written = 0; written < bytes;) {
        const std::size_t chunk = std::min(block.size(), bytes - written);
        // A write that takes fewer bytes than asked ends the setup just as -1 does. The descriptor
        // is a plain int that no object closes, so it is closed by hand before the throw.
        if (::write(descriptor, block.data(), chunk) != static_cast<ssize_t>(chunk)) {
            ::close(descriptor);
            throw std::runtime_error("cannot write " + path.string());
        }
        written += chunk;
    }
    ::close(descriptor);
}

// <root>/data/Mirel/Projects with the packages and <root>/cache/Mirel with the preview caches.
struct GeneratedLibrary {
    // Has to stay the first member: members are initialised in declaration order, and both paths
    // below are built from it.
    mirel::bench::ScratchFolder scratch;
    fs::path projects = scratch.path() / "data" / "Mirel" / "Projects";
    fs::path caches = scratch.path() / "cache" / "Mirel";

    GeneratedLibrary() {
        // Every package gets a copy of a real template document, while its assets and history
        // steps are filler of the right size and name only.
        const fs::path document = fs::path(MIREL_SOURCE_DIR) / "Resources" / "Templates" /
                                  "template_project_launch.mirel" / "project.json";
        for (int index = 0; index < kProjectCount; ++index) {
            const fs::path package =
                projects / ("project_bench_" + std::to_string(index) + ".mirel");
            fs::create_directories(package / "Assets" / "Media");
            fs::create_directories(package / "Assets" / "Audio");
            fs::create_directories(package / "History");
            fs::copy_file(document, package / "project.json");
            // Sizes climb from 16,384 bytes for image 0 to 36,864 for image 5. With the music, the
            // screen recording and the history a package takes about 368 KB beside its document,
            // so the library needs roughly 370 MB of disk.
            for (int media = 0; media < 6; ++media) {
                writeFile(
                    package / "Assets" / "Media" / ("image_" + std::to_string(media) + ".png"),
                    16'384 + 4096 * static_cast<std::size_t>(media));
            }
            writeFile(package / "Assets" / "Audio" / "music.m4a", 65'536);
            writeFile(package / "Assets" / "screen.mp4", 131'072);
            for (int step = 0; step < 10; ++step) {
                writeFile(package / "History" / ("step_" + std::to_string(step) + ".json"), 1'200);
            }
        }
        fs::create_directories(caches / "ProjectThumbnails");
        fs::create_directories(caches / "Previews");
        for (int index = 0; index < kProjectCount; ++index) {
            writeFile(
                caches / "ProjectThumbnails" / ("project_bench_" + std::to_string(index) + ".png"),
                24'576);
        }
        for (int index = 0; index < kProjectCount / 2; ++index) {
            writeFile(caches / "Previews" / ("preview_" + std::to_string(index) + ".jpg"), 40'960);
        }
    }
};

void BM_LocalStorageSummaryOfAThousandProjects(benchmark::State& state) {
    // Built before the loop, so generating the files is not timed.
    const GeneratedLibrary library;
    mirel::settings::FileLocalStorageAdapter adapter(library.projects, library.caches, std::nullopt,
                                                     false, nullptr);
    const mirel::settings::LoadLocalStorageSummaryUseCase useCase(adapter);
    std::int64_t projects = 0;
    for (auto _ : state) {
        const auto summary = useCase.execute();
        projects = summary.projectCount;
        benchmark::DoNotOptimize(summary);
    }
    // A scan that missed packages would finish sooner and look like a gain, so a wrong count from
    // the last iteration marks the run as failed.
    if (projects != kProjectCount) {
        state.SkipWithError("the summary did not count every generated project");
    }
    state.counters["projects"] = static_cast<double>(projects);
}
BENCHMARK(BM_LocalStorageSummaryOfAThousandProjects)->Unit(benchmark::kMillisecond);

}  // namespace
