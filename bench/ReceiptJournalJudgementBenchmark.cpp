// How long judging the outcome of a change nothing recorded takes (whether a later commit started
// from its document, or another commit made its revision from its base: the judgements of a resend
// of an unsettled change and of a commit that lost its lock) in a journal of 100 and of 4,000
// committed receipts. Each iteration judges both a change that landed and one that was lost,
// through the journal's receipt index and, in the same iteration, by reading every receipt (a
// store that only reads, beside an index that fails its check: what the judgement cost before the
// index); `every_receipt_ms`, `indexed_ms` and `ratio` (every receipt over indexed) are their
// medians. The iteration's time is the indexed judgement's.
//   build/release/bench/ReceiptJournalJudgementBenchmark
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchmarkProject.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Transactions/SceneMutationReceiptIndex.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/SHA256.h"

namespace {

namespace fs = std::filesystem;
using mirel::repository::SceneMutationReceiptState;
using mirel::repository::SceneMutationRecovery;
using mirel::repository::SceneMutationTransactionReceipt;
using mirel::repository::SceneMutationTransactionReceiptStore;
using Clock = std::chrono::steady_clock;

constexpr const char* kProject = "project_benchmark";

std::string fingerprintOf(const std::string& name) {
    return mirel::support::sha256Hex(name);
}

SceneMutationTransactionReceipt committedReceipt(const std::string& requestID,
                                                 std::int64_t previousRevision,
                                                 const std::string& previousDocument,
                                                 const std::string& committedDocument) {
    SceneMutationTransactionReceipt receipt;
    receipt.state = SceneMutationReceiptState::committed;
    receipt.key = {kProject, "mirel.scene.background.update", 1, requestID};
    receipt.requestFingerprint = fingerprintOf("request " + requestID);
    receipt.previousDocumentFingerprint = fingerprintOf(previousDocument);
    receipt.committedDocumentFingerprint = fingerprintOf(committedDocument);
    receipt.result = {kProject,
                      "mirel.scene.background.update",
                      1,
                      previousRevision,
                      previousRevision + 1,
                      requestID,
                      true,
                      1,
                      std::chrono::system_clock::time_point(std::chrono::seconds(1714557600))};
    receipt.responsePayload = R"({"revision":1,"section":"background"})";
    receipt.responsePayloadFingerprint = mirel::support::sha256Hex(receipt.responsePayload);
    return receipt;
}

std::string documentAt(std::int64_t revision) {
    return "document " + std::to_string(revision);
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_UnrecordedChangeJudgement(benchmark::State& state) {
    const auto receipts = static_cast<std::int64_t>(state.range(0));
    const mirel::bench::ScratchFolder scratch;
    const fs::path package = scratch.path() / (std::string(kProject) + ".mirel");
    const fs::path committed = package / ".transactions/scene-v1/committed";
    fs::create_directories(committed);
    // One commit per revision, written as bytes (no flush each). Two changes to the middle
    // revision were not recorded: "landed", on whose document a later commit ("witness") started,
    // and "lost", whose base the commit of that revision started from.
    const std::int64_t middle = receipts / 2;
    for (std::int64_t revision = 0; revision < receipts; ++revision) {
        const auto receipt = committedReceipt("filler-" + std::to_string(revision), revision,
                                              documentAt(revision), documentAt(revision + 1));
        writeBytes(
            committed / (SceneMutationTransactionReceiptStore::keyDigest(receipt.key) + ".json"),
            SceneMutationTransactionReceiptStore::encodeReceipt(receipt));
    }
    const auto landed = committedReceipt("landed", middle - 1, "landed base", "landed document");
    const auto lost = committedReceipt("lost", middle - 1, documentAt(middle - 1), "lost");
    const auto witness = committedReceipt("witness", middle, "landed document", "witness");
    writeBytes(committed / (SceneMutationTransactionReceiptStore::keyDigest(witness.key) + ".json"),
               SceneMutationTransactionReceiptStore::encodeReceipt(witness));
    mirel::scene::SceneDocument onDisk;
    onDisk.projectID = kProject;
    onDisk.revision = receipts + 5;
    onDisk.metadata.name = "Now";

    // Dated a minute back, as a journal's receipts stand once older than a clock tick: the index
    // records no receipt modified within a tick of its recording.
    const timespec aMinuteAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
    for (const auto& entry : fs::directory_iterator(committed)) {
        ::utimensat(AT_FDCWD, entry.path().c_str(), aMinuteAgo, 0);
    }
    const SceneMutationTransactionReceiptStore indexed(package);
    // The first judgement builds the index from the receipts.
    if (!SceneMutationRecovery::changeProvablyPresent(indexed, landed, onDisk)) {
        state.SkipWithError("the landed change was not found");
        return;
    }
    const fs::path index = package / ".transactions/scene-v1" /
                           std::string(mirel::repository::SceneMutationReceiptIndex::kFileName);
    const auto judge = [&](const SceneMutationTransactionReceiptStore& store) {
        const auto start = Clock::now();
        const bool right = SceneMutationRecovery::changeProvablyPresent(store, landed, onDisk) &&
                           !SceneMutationRecovery::changeProvablyPresent(store, lost, onDisk) &&
                           SceneMutationRecovery::changeProvablyAbsent(store, lost, onDisk);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return right ? seconds : -1.0;
    };
    const std::string indexBytes = [&] {
        std::ifstream stream(index, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(stream), {});
    }();
    std::vector<double> everyReceipt;
    std::vector<double> throughIndex;
    for (auto _ : state) {
        // Every receipt read: a store that only reads, and an index that fails its check.
        writeBytes(index, "damaged line\n");
        const double every = judge(SceneMutationTransactionReceiptStore(
            package, SceneMutationTransactionReceiptStore::Access::readOnly));
        writeBytes(index, indexBytes);
        const double through = judge(indexed);
        if (every < 0 || through < 0) {
            state.SkipWithError("a judgement differed");
            return;
        }
        everyReceipt.push_back(every * 1000);
        throughIndex.push_back(through * 1000);
        state.SetIterationTime(through);
    }
    state.counters["every_receipt_ms"] = median(everyReceipt);
    state.counters["indexed_ms"] = median(throughIndex);
    state.counters["ratio"] = median(everyReceipt) / std::max(median(throughIndex), 1e-9);
}

}  // namespace

BENCHMARK(BM_UnrecordedChangeJudgement)
    ->Arg(100)
    ->Arg(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
