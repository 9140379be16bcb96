// Installing a 256 MiB resource package (download from memory, digest, unpack, verify, move)
// against the floor of reading the same package once with SHA-256: unpacked while it downloads
// (the package digest, the entries' digests and the writing on their own threads) and, side by
// side, unpacked from the package file afterwards. BM_InstallBesideHashedRead alternates one
// hashed read and one install in every iteration, so both see the same load on a shared
// machine, and reports their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <stdlib.h>
#include <sys/resource.h>

#include "Downloads/ResourcePackageBuilder.h"
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"
#include "Mirel/Support/SHA256.h"

namespace {

using namespace mirel::downloads;
using namespace mirel::downloads::testing;
namespace fs = std::filesystem;

struct LargePackage {
    std::map<std::string, std::string> files;
    std::string manifest;
    std::string archive;

    LargePackage() {
        // Four 64 MiB files of varied bytes (no entry may pass 256 MiB).
        for (int index = 0; index < 4; ++index) {
            std::string bytes(64u << 20, '\0');
            std::uint32_t state = 0x9E3779B9u + static_cast<std::uint32_t>(index);
            for (char& byte : bytes) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
            files["payload/device/part" + std::to_string(index) + ".bin"] = std::move(bytes);
        }
        manifest = manifestFor("device.large", "1", files);
        std::vector<TarEntry> entries{{"manifest.json", manifest}};
        for (const auto& [path, bytes] : files) {
            entries.emplace_back(path, bytes);
        }
        archive = tarArchive(entries);
    }
};

// A scratch folder removed with its contents.
struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        char pattern[] = "/tmp/mirel-install-bench-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

const LargePackage& largePackage() {
    static const LargePackage package;
    return package;
}

void BM_ReadPackageOnceWithSHA256(benchmark::State& state) {
    ScratchFolder folder;
    const fs::path file = folder.path / "package.mirelresource";
    std::ofstream(file, std::ios::binary) << largePackage().archive;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mirel::support::sha256HexOfFile(file));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(largePackage().archive.size()));
}
BENCHMARK(BM_ReadPackageOnceWithSHA256)->Unit(benchmark::kMillisecond)->Iterations(5);

void installPackage(benchmark::State& state, MirelResourcePackageInstaller::Unpacking unpacking) {
    auto transport = std::make_shared<MemoryPackageTransport>();
    const ResourceDownloadGrant grant =
        grantFor(*transport, "device.large", "1", largePackage().archive, largePackage().manifest);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<ScratchFolder>();
        MirelResourcePackageInstaller installer(transport, folder->path / "Mirel", unpacking);
        state.ResumeTiming();
        installer.install(grant, {}, {});
        state.PauseTiming();
        folder.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(largePackage().archive.size()));
}

void BM_InstallPackageUnpackingWhileDownloading(benchmark::State& state) {
    installPackage(state, MirelResourcePackageInstaller::Unpacking::whileDownloading);
}
BENCHMARK(BM_InstallPackageUnpackingWhileDownloading)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

void BM_InstallPackageUnpackingAfterDownload(benchmark::State& state) {
    installPackage(state, MirelResourcePackageInstaller::Unpacking::afterDownload);
}
BENCHMARK(BM_InstallPackageUnpackingAfterDownload)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// The processor time of every thread of the process so far.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The installer's whole call (staging, download, digests, unpacking, validation, receipt, move,
// staging removal) beside one read of the same bytes with SHA-256, taken in turns.
void BM_InstallBesideHashedRead(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    ScratchFolder packageFolder;
    const fs::path file = packageFolder.path / "package.mirelresource";
    std::ofstream(file, std::ios::binary) << largePackage().archive;
    benchmark::DoNotOptimize(mirel::support::sha256HexOfFile(file));  // in the page cache

    auto transport = std::make_shared<MemoryPackageTransport>();
    const ResourceDownloadGrant grant =
        grantFor(*transport, "device.large", "1", largePackage().archive, largePackage().manifest);
    double readSeconds = 0;
    double installSeconds = 0;
    double readProcessorSeconds = 0;
    double installProcessorSeconds = 0;
    for (auto _ : state) {
        auto folder = std::make_unique<ScratchFolder>();
        MirelResourcePackageInstaller installer(transport, folder->path / "Mirel");
        const double processorStart = processorSeconds();
        const Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(mirel::support::sha256HexOfFile(file));
        const Clock::time_point read = Clock::now();
        const double processorRead = processorSeconds();
        installer.install(grant, {}, {});
        const Clock::time_point installed = Clock::now();
        const double processorInstalled = processorSeconds();
        folder.reset();
        const double installTime = std::chrono::duration<double>(installed - read).count();
        readSeconds += std::chrono::duration<double>(read - start).count();
        installSeconds += installTime;
        readProcessorSeconds += processorRead - processorStart;
        installProcessorSeconds += processorInstalled - processorRead;
        state.SetIterationTime(installTime);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["read_ms"] = readSeconds * 1000 / iterations;
    state.counters["install_ms"] = installSeconds * 1000 / iterations;
    state.counters["install_per_read"] = installSeconds / readSeconds;
    // Processor time of all threads: what the install costs a machine with no core to spare.
    state.counters["read_cpu_ms"] = readProcessorSeconds * 1000 / iterations;
    state.counters["install_cpu_ms"] = installProcessorSeconds * 1000 / iterations;
}
BENCHMARK(BM_InstallBesideHashedRead)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->UseManualTime();

}  // namespace
