// Media costs of the repository, each against the least work that could do the same job:
//   (b) opening a project that holds 256 MiB of media, against hashing those bytes once with
//       SHA-256 (the open verifies every media file's digest);
//   (c) importing a 64 MiB image, against copying and hashing it once (the import also proves
//       the image decodes, writes the receipts and the document and moves the copy into place).
// The media are noise PNGs of 4096 x 4096 RGBA pixels (about 64 MiB each, incompressible) made at
// run time. Run from the release build on a disk-backed folder:
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/RepositoryMediaBenchmark
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/ProjectBackgroundMediaFileCopier.h"
#include "Mirel/Repository/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Repository/SceneHistoryAssetRetentionLease.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"

namespace {

namespace fs = std::filesystem;
using mirel::repository::FileProjectRepository;
using mirel::repository::ProjectBackgroundMediaFileCopier;
using mirel::repository::SceneBackgroundMediaImportCommand;
using mirel::scene::JSONValue;
using mirel::scene::SceneDocument;

constexpr const char* kProject = "project_media_benchmark";

fs::path benchmarkFolder() {
    const char* base = std::getenv("MIREL_BENCH_DIR");
    const fs::path folder = fs::path(base != nullptr ? base : fs::temp_directory_path().c_str()) /
                            ("mirel-media-bench-" + mirel::support::makeLowercaseUUIDString());
    fs::create_directories(folder);
    return folder;
}

// A PNG of random pixels, which compresses to about its raw size.
std::string noisePNG(int side, unsigned seed) {
    QImage image(side, side, QImage::Format_RGBA8888);
    std::mt19937 random(seed);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = random();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A library with one empty project and the media sources beside it.
class MediaLibrary {
public:
    explicit MediaLibrary(int sourceCount)
        : folder_(benchmarkFolder()), root_(folder_ / "library") {
        fs::create_directories(root_ / (std::string(kProject) + ".mirel") / "Assets");
        SceneDocument document;
        document.projectID = kProject;
        document.revision = 0;
        document.metadata.name = "Media benchmark";
        document.metadata.createdAt =
            std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
        document.metadata.updatedAt = document.metadata.createdAt;
        writeFile(root_ / (std::string(kProject) + ".mirel") / "project.json",
                  mirel::scene::SceneDocumentCodec().encode(document));
        for (int index = 0; index < sourceCount; ++index) {
            sources_.push_back(folder_ / ("noise-" + std::to_string(index) + ".png"));
            writeFile(sources_.back(), noisePNG(4096, static_cast<unsigned>(index + 1)));
        }
    }
    ~MediaLibrary() { fs::remove_all(folder_); }

    const fs::path& root() const { return root_; }
    const std::vector<fs::path>& sources() const { return sources_; }

    fs::path documentPath() const {
        return root_ / (std::string(kProject) + ".mirel") / "project.json";
    }

    // Imports source `index` as the background under a fresh request, through the repository
    // (which also deletes the copy the import replaced); returns the committed document.
    SceneDocument import(FileProjectRepository& repository, std::size_t index,
                         std::int64_t revision, const std::string& requestID) const {
        SceneBackgroundMediaImportCommand command;
        command.projectID = kProject;
        command.expectedRevision = revision;
        command.operationID = requestID;
        command.sourceURL = sources_.at(index);
        command.settings.reference = {"asset_" + requestID,
                                      mirel::scene::SceneBackgroundMediaKind::image,
                                      mirel::scene::SceneBackgroundMediaOrigin::importedFile};
        mirel::scene::SceneMutationIntentTransactionRequest request;
        request.key = {kProject, "mirel.scene.background.import_media", 1, requestID};
        request.expectedRevision = revision;
        request.intent = JSONValue(requestID);
        return repository
            .importSceneBackgroundMedia(
                command, request, [](const auto& commit) { return JSONValue(commit.sha256); }, {})
            .document;
    }

private:
    fs::path folder_;
    fs::path root_;
    std::vector<fs::path> sources_;
};

void BM_OpenProjectWith256MiBOfMedia(benchmark::State& state) {
    MediaLibrary library(4);
    FileProjectRepository repository(library.root());
    // Each import replaces the background; a history lease keeps every copy on disk, and the
    // records are put back so that the document lists all four.
    std::vector<SceneDocument> imported;
    imported.push_back(library.import(repository, 0, 0, "open0"));
    const auto lease = repository.retainSceneHistoryAssets(kProject, imported, {});
    for (std::size_t index = 1; index < 4; ++index) {
        imported.push_back(library.import(repository, index, static_cast<std::int64_t>(index),
                                          "open" + std::to_string(index)));
        repository.updateSceneHistoryAssetRetention(lease, imported, {});
    }
    SceneDocument document = imported.back();
    for (std::size_t index = 0; index + 1 < imported.size(); ++index) {
        const auto record = mirel::scene::SceneBackgroundAssetProjection::record(
            "asset_open" + std::to_string(index), imported[index]);
        document.assets.push_back(record->storageValue());
    }
    mirel::support::writeFileAtomically(library.documentPath(),
                                        mirel::scene::SceneDocumentCodec().encode(document));
    repository.releaseSceneHistoryAssetRetention(lease);
    std::int64_t mediaBytes = 0;
    for (const auto& record : mirel::scene::SceneBackgroundAssetProjection::validatedRecords(
             repository.openLibraryProject({kProject, std::nullopt}, {}).document)) {
        mediaBytes += record.byteCount;
    }
    state.counters["media_bytes"] = static_cast<double>(mediaBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(repository.openLibraryProject({kProject, std::nullopt}, {}));
    }
}

void BM_HashSame256MiB(benchmark::State& state) {
    MediaLibrary library(4);
    for (auto _ : state) {
        for (const fs::path& source : library.sources()) {
            benchmark::DoNotOptimize(mirel::support::sha256HexOfFile(source));
        }
    }
}

void BM_Import64MiBImage(benchmark::State& state) {
    MediaLibrary library(1);
    FileProjectRepository repository(library.root());
    std::int64_t revision = 0;
    for (auto _ : state) {
        library.import(repository, 0, revision, "import" + std::to_string(revision));
        ++revision;
    }
}

void BM_CopyAndHashSame64MiB(benchmark::State& state) {
    MediaLibrary library(1);
    const fs::path staging = library.root() / "copy.png";
    const ProjectBackgroundMediaFileCopier copier;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            copier.copySnapshot(library.sources().front(), staging,
                                ProjectBackgroundMediaFileCopier::kMaximumImageBytes));
        fs::remove(staging);
    }
}

BENCHMARK(BM_OpenProjectWith256MiBOfMedia)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HashSame256MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Import64MiBImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_CopyAndHashSame64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
