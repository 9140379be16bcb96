// The bundled background-music scan (once per process) and a listing of the user's audio folder
// (every list and install scans it again, probing each file with FFmpeg). The user folder holds
// 128 MP3 files, the most a listing accepts; "cold" drops the files' pages from the page cache
// before each listing, "warm" lists with the files cached.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogScanner.h"
#include "Mirel/Catalog/Music/UserBackgroundAudioLibraryScanner.h"
#include "Mirel/Catalog/Music/ValidatedBundledBackgroundAudioIndex.h"
#include "Mirel/Scene/Audio/ValidatedUserBackgroundAudioIndex.h"

namespace {

namespace fs = std::filesystem;

const fs::path kResources = fs::path(MIREL_SOURCE_DIR) / "Resources";

void BM_BundledMusicCatalogScan(benchmark::State& state) {
    for (auto _ : state) {
        auto index = mirel::catalog::BundledBackgroundAudioCatalogScanner::scan(kResources);
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_BundledMusicCatalogScan)->Unit(benchmark::kMillisecond);

// A private folder of 128 copies of the shipped tracks, removed at exit.
class UserFolder {
public:
    UserFolder() {
        root_ = fs::temp_directory_path() / ("mirel-music-bench-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        fs::permissions(root_, fs::perms::owner_all);
        const fs::path tracks = kResources / "BackgroundAudio/Tracks";
        const fs::path sources[] = {
            tracks / "calm/calm-morning-light.mp3", tracks / "calm/calm-still-water.mp3",
            tracks / "upbeat/upbeat-launch-day.mp3", tracks / "upbeat/upbeat-bright-screens.mp3"};
        for (int index = 0; index < 128; ++index) {
            fs::copy_file(sources[index % 4], root_ / ("Track " + std::to_string(index) + ".mp3"));
        }
    }
    ~UserFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& root() const { return root_; }
    void dropCachedPages() const {
        for (const auto& entry : fs::directory_iterator(root_)) {
            const int descriptor = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (descriptor >= 0) {
                ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
                ::close(descriptor);
            }
        }
    }

private:
    fs::path root_;
};

const UserFolder& userFolder() {
    static const UserFolder folder;
    return folder;
}

void BM_UserAudioFolderList128(benchmark::State& state) {
    const bool cold = state.range(0) != 0;
    const UserFolder& folder = userFolder();
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            folder.dropCachedPages();
            state.ResumeTiming();
        }
        auto index = mirel::catalog::UserBackgroundAudioLibraryScanner::scan(folder.root());
        if (index.snapshot().audio.size() != 128) {
            state.SkipWithError("the folder did not list 128 tracks");
            break;
        }
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_UserAudioFolderList128)
    ->ArgName("cold")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
