// A scene transaction on a project whose document is about 1 MiB, against a plain atomic replace
// of the same bytes (temporary file, write, fsync, rename, folder fsync). The transaction also
// loads and validates the document, applies the operation, fingerprints both documents and writes
// a prepared receipt (which embeds the document) and a committed receipt. Also the history
// retention update that follows each change of a workspace. Run from the release build, on a
// disk-backed folder (fsync costs nothing on tmpfs, which hides what dominates):
//   MIREL_BENCH_DIR=/var/tmp build/release/bench/RepositoryBenchmark
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Support/AtomicFile.h"
#include "Mirel/Support/UUID.h"

namespace {

namespace fs = std::filesystem;
using mirel::repository::FileProjectRepository;
using mirel::scene::JSONObject;
using mirel::scene::JSONValue;
using mirel::scene::SceneDocument;
using mirel::scene::SceneOperationPayload;

constexpr const char* kProject = "project_benchmark";

// A library folder with one project whose document encodes to about 1 MiB of scene-like data.
class BenchmarkLibrary {
public:
    BenchmarkLibrary() {
        fs::create_directories(root() / (std::string(kProject) + ".mirel") / "Assets");
        bytes_ = mirel::scene::SceneDocumentCodec().encode(mirel::bench::largeDocument(kProject));
        mirel::support::writeFileAtomically(documentPath(), bytes_);
    }

    const fs::path& root() const { return folder_.path(); }
    const std::string& bytes() const { return bytes_; }
    fs::path documentPath() const {
        return root() / (std::string(kProject) + ".mirel") / "project.json";
    }

private:
    mirel::bench::ScratchFolder folder_;
    std::string bytes_;
};

// One transaction that sets a canvas member to `counter`.
void commitOnce(FileProjectRepository& repository, std::int64_t& revision, std::int64_t counter) {
    mirel::scene::SceneMutationIntentTransactionRequest request;
    request.key = {kProject, "mirel.scene.canvas.update", 1, "bench-" + std::to_string(counter)};
    request.expectedRevision = revision;
    request.intent = JSONObject{{"counter", JSONValue::integer(counter)}};
    const auto commit = repository.commitSceneMutationIntent(
        request,
        [counter](const SceneDocument& current) {
            SceneOperationPayload::SetCanvas payload{current.canvas};
            payload.canvas.extensionFields.set("counter", JSONValue::integer(counter));
            return std::vector<SceneOperationPayload>{payload};
        },
        [](const SceneDocument&, const mirel::scene::SceneMutationTransactionResult& result) {
            return JSONValue::integer(result.revision);
        },
        {});
    revision = commit.transaction.revision;
}

// Accumulated wall times of transactions, of the file removals they left to worker threads, and
// of atomic replaces.
struct PairedTimes {
    std::chrono::nanoseconds transaction{0};
    std::chrono::nanoseconds detached{0};
    std::chrono::nanoseconds replace{0};
};

// One transaction, then the wait for the removals it left running (as the caller sees it, the
// transaction has ended; the wait keeps that work out of the replace's time), then one atomic
// replace of the same bytes.
void commitThenReplace(FileProjectRepository& repository, std::int64_t& revision,
                       std::int64_t counter, const std::string& replaceTarget,
                       const std::string& bytes, PairedTimes& times) {
    const auto start = std::chrono::steady_clock::now();
    commitOnce(repository, revision, counter);
    const auto committed = std::chrono::steady_clock::now();
    mirel::repository::waitForDetachedWork();
    const auto quiet = std::chrono::steady_clock::now();
    mirel::support::writeFileAtomically(replaceTarget, bytes);
    const auto end = std::chrono::steady_clock::now();
    times.transaction += committed - start;
    times.detached += quiet - committed;
    times.replace += end - quiet;
}

// Per-iteration times and the transaction's cost in atomic replaces ("ratio"), also counting the
// removals it left running ("ratio_with_detached").
void reportRatio(benchmark::State& state, const PairedTimes& times) {
    const double iterations = static_cast<double>(state.iterations());
    const auto milliseconds = [iterations](std::chrono::nanoseconds time) {
        return std::chrono::duration<double, std::milli>(time).count() / iterations;
    };
    const auto over = [&times](std::chrono::nanoseconds time) {
        return times.replace.count() > 0
                   ? static_cast<double>(time.count()) / static_cast<double>(times.replace.count())
                   : 0.0;
    };
    state.counters["transaction_ms"] = milliseconds(times.transaction);
    state.counters["detached_ms"] = milliseconds(times.detached);
    state.counters["replace_ms"] = milliseconds(times.replace);
    state.counters["ratio"] = over(times.transaction);
    state.counters["ratio_with_detached"] = over(times.transaction + times.detached);
}

void BM_SceneTransaction1MiB(benchmark::State& state) {
    BenchmarkLibrary library;
    FileProjectRepository repository(library.root());
    std::int64_t revision = 0;
    std::int64_t counter = 0;
    for (auto _ : state) {
        commitOnce(repository, revision, ++counter);
    }
    mirel::repository::waitForDetachedWork();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(library.bytes().size()));
}

void BM_AtomicReplace1MiB(benchmark::State& state) {
    BenchmarkLibrary library;
    for (auto _ : state) {
        mirel::support::writeFileAtomically(library.documentPath(), library.bytes());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(library.bytes().size()));
}

// Both in alternation on the same folder, reported as the transaction's cost in atomic replaces
// ("ratio"; the target is at most 3).
void BM_SceneTransactionOverAtomicReplace(benchmark::State& state) {
    BenchmarkLibrary library;
    FileProjectRepository repository(library.root());
    std::int64_t revision = 0;
    std::int64_t counter = 0;
    PairedTimes times;
    const std::string replaceTarget = (library.root() / "replace.json").string();
    for (auto _ : state) {
        commitThenReplace(repository, revision, ++counter, replaceTarget, library.bytes(), times);
    }
    reportRatio(state, times);
    state.counters["document_bytes"] = static_cast<double>(library.bytes().size());
}

// The first transaction of a freshly constructed repository (nothing cached: the process has just
// opened the project) against the same atomic replace, in alternation. The open itself is not
// timed.
void BM_FirstCommitAfterOpenOverAtomicReplace(benchmark::State& state) {
    BenchmarkLibrary library;
    std::int64_t revision = 0;
    std::int64_t counter = 0;
    PairedTimes times;
    const std::string replaceTarget = (library.root() / "replace.json").string();
    for (auto _ : state) {
        state.PauseTiming();
        auto repository = std::make_unique<FileProjectRepository>(library.root());
        repository->openLibraryProject({kProject, revision}, {});
        state.ResumeTiming();
        commitThenReplace(*repository, revision, ++counter, replaceTarget, library.bytes(), times);
        state.PauseTiming();
        repository.reset();
        state.ResumeTiming();
    }
    reportRatio(state, times);
}

// Opening the project in a freshly constructed repository: the read, decode and checks, and what
// the open hands to the document store for the first change.
void BM_OpenProject1MiB(benchmark::State& state) {
    BenchmarkLibrary library;
    for (auto _ : state) {
        state.PauseTiming();
        auto repository = std::make_unique<FileProjectRepository>(library.root());
        state.ResumeTiming();
        repository->openLibraryProject({kProject, 0}, {});
        state.PauseTiming();
        repository.reset();
        state.ResumeTiming();
    }
}

// The retention update that follows every change and every adopted write: the history hands in
// its retained documents (here 24 of the 1 MiB project, as 24 changes leave them), one of them new
// since the last update.
void BM_HistoryRetentionUpdateAfterOneChange(benchmark::State& state) {
    BenchmarkLibrary library;
    FileProjectRepository repository(library.root());
    repository.openLibraryProject({kProject, 0}, {});
    std::vector<SceneDocument> history;
    for (std::int64_t revision = 0; revision < 24; ++revision) {
        history.push_back(mirel::bench::largeDocument(kProject, revision));
    }
    const auto lease = repository.retainSceneHistoryAssets(kProject, history, {});
    std::int64_t next = static_cast<std::int64_t>(history.size());
    for (auto _ : state) {
        state.PauseTiming();
        history.erase(history.begin());
        history.push_back(mirel::bench::largeDocument(kProject, next++));
        state.ResumeTiming();
        repository.updateSceneHistoryAssetRetention(lease, history, {});
    }
    repository.releaseSceneHistoryAssetRetention(lease);
}

}  // namespace

BENCHMARK(BM_SceneTransaction1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtomicReplace1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SceneTransactionOverAtomicReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCommitAfterOpenOverAtomicReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject1MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryRetentionUpdateAfterOneChange)->Unit(benchmark::kMillisecond);
