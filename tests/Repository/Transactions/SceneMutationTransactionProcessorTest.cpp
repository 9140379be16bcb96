#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/BackgroundTask.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/RepositoryFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionProcessor.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/Log.h"
#include "Mirel/Support/UUID.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::JSONObject;
using scene::JSONValue;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using scene::SceneMutationIntentCommit;
using scene::SceneMutationIntentTransactionRequest;
using scene::SceneMutationTransactionResult;
using scene::SceneOperationPayload;
using support::FileOperationFaultInjector;
using support::FileOperationStep;
using testing::RepositoryTestLibrary;
using Code = ProjectOperationFailure::Code;
using Clock = std::chrono::system_clock;

constexpr const char* kTransactionsProject = "project_transactions";
constexpr const char* kUseCase = "mirel.scene.canvas.update";

// A whole-second time plus `milliseconds`.
Clock::time_point at(std::int64_t seconds, int milliseconds = 0) {
    return Clock::time_point(std::chrono::seconds(seconds)) +
           std::chrono::milliseconds(milliseconds);
}

std::int64_t counterOf(const SceneDocument& document) {
    const JSONValue* value = document.canvas.extensionFields.find("counter");
    return value == nullptr ? 0 : value->int64Value().value_or(-1);
}

// Sets the canvas's "counter" member: a change whose effect is visible in the document.
SceneOperationPayload settingCounter(const SceneDocument& document, std::int64_t counter) {
    SceneOperationPayload::SetCanvas payload{document.canvas};
    payload.canvas.extensionFields.set("counter", JSONValue::integer(counter));
    return payload;
}

SceneMutationIntentTransactionRequest request(const std::string& requestID,
                                              std::int64_t expectedRevision = 0,
                                              JSONValue intent = JSONObject{{"step", 1}}) {
    SceneMutationIntentTransactionRequest request;
    request.key = {kTransactionsProject, kUseCase, 1, requestID};
    request.expectedRevision = expectedRevision;
    request.author = scene::SceneOperationAuthor::human;
    request.intent = std::move(intent);
    return request;
}

JSONValue outputOf(const SceneDocument& committed, const SceneMutationTransactionResult& result) {
    return JSONObject{{"counter", JSONValue::integer(counterOf(committed))},
                      {"revision", JSONValue::integer(result.revision)},
                      {"changed", result.changed}};
}

void expectFailure(const std::function<void()>& action, Code code, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected " << message;
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, code) << failure.message;
        EXPECT_EQ(failure.message, message);
    }
}

class SceneMutationTransactionTest : public ::testing::Test {
public:
    SceneMutationTransactionTest() { library.addPackage(original); }
    ~SceneMutationTransactionTest() override { FileOperationFaultInjector::clear(); }

    SceneMutationTransactionProcessor processor(
        SceneMutationTransactionProcessor::Options options = {}) {
        if (!options.clock) {
            options.clock = [] { return at(1900000000, 750); };
        }
        return SceneMutationTransactionProcessor(repository.layout(), repository.locks(),
                                                 repository.documents(), std::move(options));
    }

    // Commits operations that set the counter to `values` in turn.
    SceneMutationIntentCommit commit(scene::SceneMutationIntentCommitTransacting& transactor,
                                     const SceneMutationIntentTransactionRequest& request,
                                     std::vector<std::int64_t> values = {1},
                                     std::stop_token stop = {}) {
        return transactor.commitSceneMutationIntent(
            request,
            [this, values](const SceneDocument& current) {
                ++buildCalls;
                std::vector<SceneOperationPayload> payloads;
                SceneDocument step = current;
                for (std::int64_t value : values) {
                    payloads.push_back(settingCounter(step, value));
                    step.canvas.extensionFields.set("counter", JSONValue::integer(value));
                }
                return payloads;
            },
            outputOf, std::move(stop));
    }
    SceneMutationIntentCommit commit(const SceneMutationIntentTransactionRequest& request,
                                     std::vector<std::int64_t> values = {1}) {
        auto transactor = processor();
        return commit(transactor, request, std::move(values));
    }

    fs::path journal() const {
        return library.packagePath(kTransactionsProject) / ".transactions" / "scene-v1";
    }
    bool hasPending() const { return fs::exists(journal() / "pending.json"); }
    SceneMutationTransactionReceiptStore store() const {
        return SceneMutationTransactionReceiptStore(library.packagePath(kTransactionsProject));
    }

    RepositoryTestLibrary library;
    SceneDocument original = RepositoryTestLibrary::document(kTransactionsProject, 0, "Original");
    FileProjectRepository repository{library.root()};
    int buildCalls = 0;
};

TEST_F(SceneMutationTransactionTest, CommitAppliesEveryOperationAsOneRevision) {
    const SceneMutationIntentCommit result = commit(request("edit-1"), {1, 2, 3});

    EXPECT_FALSE(result.wasReplayed);
    EXPECT_EQ(result.operations.size(), 3u);
    EXPECT_EQ(result.transaction.previousRevision, 0);
    EXPECT_EQ(result.transaction.revision, 1);
    EXPECT_TRUE(result.transaction.changed);
    EXPECT_EQ(result.transaction.operationCount, 3);
    EXPECT_EQ(result.transaction.requestID, "edit-1");
    EXPECT_EQ(result.transaction.useCase, kUseCase);
    // One whole-second timestamp for the transaction.
    EXPECT_EQ(result.transaction.updatedAt, at(1900000000));
    EXPECT_EQ(result.output, outputOf(result.document, result.transaction));

    const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
    EXPECT_EQ(onDisk, result.document);
    EXPECT_EQ(onDisk.revision, 1);
    EXPECT_EQ(counterOf(onDisk), 3);
    EXPECT_EQ(onDisk.metadata.updatedAt, at(1900000000));
    EXPECT_FALSE(hasPending());
    const auto committed = store().loadCommitted(request("edit-1").key);
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(committed->state, SceneMutationReceiptState::committed);
    EXPECT_FALSE(committed->preparedDocument.has_value());
    EXPECT_EQ(committed->result, result.transaction);
}

TEST_F(SceneMutationTransactionTest, UpdateTimeNeverMovesBackwards) {
    SceneDocument later = original;
    later.metadata.updatedAt = at(2000000000);
    library.addPackage(later);

    const auto result = commit(request("edit-1"));
    EXPECT_EQ(result.transaction.updatedAt, at(2000000000));
    EXPECT_EQ(library.documentOnDisk(kTransactionsProject).metadata.updatedAt, at(2000000000));
}

TEST_F(SceneMutationTransactionTest, UnchangedTransactionWritesOnlyACommittedReceipt) {
    const std::string before =
        RepositoryTestLibrary::readText(library.packagePath(kTransactionsProject) / "project.json");
    auto transactor = processor();
    const auto result = transactor.commitSceneMutationIntent(
        request("noop"),
        [](const SceneDocument& current) {
            return std::vector<SceneOperationPayload>{
                SceneOperationPayload::SetCanvas{current.canvas}};
        },
        outputOf, {});

    EXPECT_FALSE(result.transaction.changed);
    EXPECT_EQ(result.transaction.revision, 0);
    EXPECT_EQ(result.transaction.updatedAt, original.metadata.updatedAt);
    EXPECT_EQ(result.document, original);
    EXPECT_EQ(
        RepositoryTestLibrary::readText(library.packagePath(kTransactionsProject) / "project.json"),
        before);
    EXPECT_FALSE(hasPending());
    EXPECT_TRUE(store().loadCommitted(request("noop").key).has_value());
}

TEST_F(SceneMutationTransactionTest, RepeatedRequestReplaysItsStoredResult) {
    const auto first = commit(request("edit-1"), {5});
    commit(request("edit-2", 1), {6});
    buildCalls = 0;

    for (int repeat = 0; repeat < 2; ++repeat) {
        const auto replay = commit(request("edit-1"), {99});
        EXPECT_TRUE(replay.wasReplayed);
        EXPECT_TRUE(replay.operations.empty());
        EXPECT_EQ(replay.transaction, first.transaction);
        EXPECT_EQ(replay.output, first.output);
        // The document is the project's current one, not the one of the first answer.
        EXPECT_EQ(replay.document.revision, 2);
        EXPECT_EQ(counterOf(replay.document), 6);
    }
    EXPECT_EQ(buildCalls, 0);
    EXPECT_EQ(library.documentOnDisk(kTransactionsProject).revision, 2);

    // Through the repository's own port as well.
    EXPECT_EQ(repository.transactSceneMutationIntent(
                  request("edit-1"),
                  [](const SceneDocument&) { return std::vector<SceneOperationPayload>{}; },
                  outputOf, {}),
              first.output);
}

TEST_F(SceneMutationTransactionTest, ReusedKeyWithOtherInputIsRefused) {
    commit(request("edit-1"), {5});
    SceneMutationIntentTransactionRequest otherAuthor = request("edit-1");
    otherAuthor.author = scene::SceneOperationAuthor::automation;
    const std::vector<SceneMutationIntentTransactionRequest> variants{
        request("edit-1", 1), otherAuthor, request("edit-1", 0, JSONObject{{"step", 2}})};
    for (const auto& variant : variants) {
        try {
            commit(variant, {7});
            ADD_FAILURE() << "a reused key with other input committed";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::requestIDReused);
            EXPECT_EQ(failure.message, "This request key was already used with different input.");
            EXPECT_EQ(failure.suggestedAction, "Create a new request identifier.");
            EXPECT_FALSE(failure.retryable);
            EXPECT_TRUE(failure.projectUnchanged);
        }
    }
    EXPECT_EQ(counterOf(library.documentOnDisk(kTransactionsProject)), 5);
    EXPECT_EQ(buildCalls, 1);
}

TEST_F(SceneMutationTransactionTest, ReplayOfAChangedDocumentAtTheSameRevisionIsInconsistent) {
    commit(request("edit-1"), {5});
    SceneDocument tampered = library.documentOnDisk(kTransactionsProject);
    tampered.metadata.name = "Edited elsewhere";
    library.addPackage(tampered);

    expectFailure([&] { commit(request("edit-1"), {5}); }, Code::projectUnreadable,
                  "The scene transaction journal is inconsistent.");
}

TEST_F(SceneMutationTransactionTest, RequestsBreakingTheRulesAreRefusedBeforeAnythingIsWritten) {
    const auto keyed = [](std::string useCase, std::int64_t major = 1) {
        auto built = request("edit-1");
        built.key.useCase = std::move(useCase);
        built.key.contractMajor = major;
        return built;
    };
    struct Case {
        SceneMutationIntentTransactionRequest request;
        Code code;
        std::string message;
    };
    const std::string contract = "The scene mutation contract identity is invalid.";
    const std::vector<Case> cases{
        {keyed("mirel.a"), Code::invalidOperation, contract},
        {keyed("other.scene.update"), Code::invalidOperation, contract},
        {keyed("mirel..scene.update"), Code::invalidOperation, contract},
        {keyed("mirel.scene/update"), Code::invalidOperation, contract},
        {keyed("mirel." + std::string(155, 'a')), Code::invalidOperation, contract},
        {keyed(kUseCase, 2), Code::invalidOperation, contract},
        {request("edit-1", -1), Code::revisionConflict,
         "The selected project revision is invalid."},
        {request("edit-1", 0, JSONObject{{"blob", std::string(524288, 'x')}}),
         Code::operationLimitExceeded, "The scene transaction request is too large."},
        {request("edit..1"), Code::invalidRequestID, "The request identifier is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message + " / " + c.request.key.useCase);
        expectFailure([&] { commit(c.request); }, c.code, c.message);
    }
    EXPECT_EQ(buildCalls, 0);
    EXPECT_FALSE(fs::exists(library.packagePath(kTransactionsProject) / ".transactions"));
    // 160 characters is the longest accepted identifier.
    EXPECT_NO_THROW(commit(keyed("mirel." + std::string(154, 'a'))));
}

TEST_F(SceneMutationTransactionTest, OperationCountIsBounded) {
    const auto values = [](std::size_t count) {
        std::vector<std::int64_t> list(count);
        for (std::size_t index = 0; index < count; ++index) {
            list[index] = static_cast<std::int64_t>(index) + 1;
        }
        return list;
    };
    expectFailure([&] { commit(request("none"), {}); }, Code::invalidOperation,
                  "At least one scene operation is required.");
    expectFailure([&] { commit(request("many"), values(65)); }, Code::operationLimitExceeded,
                  "The scene transaction contains too many operations.");
    EXPECT_EQ(library.documentOnDisk(kTransactionsProject), original);

    const auto accepted = commit(request("most"), values(64));
    EXPECT_EQ(accepted.transaction.operationCount, 64);
    EXPECT_EQ(accepted.transaction.revision, 1);
    EXPECT_EQ(counterOf(library.documentOnDisk(kTransactionsProject)), 64);
}

TEST_F(SceneMutationTransactionTest, RevisionConflictReportsTheStoredRevision) {
    commit(request("edit-1"), {5});
    try {
        commit(request("edit-2", 0), {6});
        FAIL() << "a stale revision committed";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict);
        EXPECT_EQ(failure.message, "The project changed before the scene transaction committed.");
        EXPECT_EQ(failure.currentRevision, 1);
        EXPECT_TRUE(failure.retryable);
    }
    EXPECT_FALSE(store().loadCommitted(request("edit-2").key).has_value());
}

// Another writer committed revision 1 (the counter) after the caller read revision 0. A request
// that opts in to landing on a newer revision is built on the document on disk, so the other
// writer's counter stands beside its own field, and the commit names the document it met; one
// without the opt-in, and one expecting a revision the disk never reached, are refused.
TEST_F(SceneMutationTransactionTest, AnOptedInRequestLandsOnTheNewerDocumentOnDisk) {
    commit(request("other-writer"), {5});
    const auto landing = [](const std::string& requestID, std::int64_t expectedRevision,
                            bool optIn) {
        SceneMutationIntentTransactionRequest landed = request(requestID, expectedRevision);
        landed.landsOnNewerRevision = optIn;
        return landed;
    };
    // Sets the canvas's "mine" member on the document the transaction loaded.
    const auto settingMine = [](const SceneDocument& loaded) {
        SceneOperationPayload::SetCanvas payload{loaded.canvas};
        payload.canvas.extensionFields.set("mine", JSONValue::integer(7));
        return std::vector<SceneOperationPayload>{payload};
    };
    auto transactor = processor();
    struct Refused {
        const char* name;
        std::int64_t expectedRevision;
        bool optIn;
    };
    for (const Refused& refused : {Refused{"without the opt-in", 0, false},
                                   Refused{"expecting a revision the disk never had", 2, true}}) {
        SCOPED_TRACE(refused.name);
        expectFailure(
            [&] {
                transactor.commitSceneMutationIntent(
                    landing(std::string("refused-") + std::to_string(refused.expectedRevision),
                            refused.expectedRevision, refused.optIn),
                    settingMine, outputOf, {});
            },
            Code::revisionConflict, "The project changed before the scene transaction committed.");
        EXPECT_EQ(library.documentOnDisk(kTransactionsProject).revision, 1);
    }

    const SceneMutationIntentCommit landed =
        transactor.commitSceneMutationIntent(landing("landed", 0, true), settingMine, outputOf, {});
    EXPECT_EQ(landed.transaction.previousRevision, 1);
    EXPECT_EQ(landed.transaction.revision, 2);
    ASSERT_TRUE(landed.metDocument);
    EXPECT_EQ(landed.metDocument->revision, 1);
    EXPECT_EQ(counterOf(*landed.metDocument), 5);
    const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
    EXPECT_EQ(onDisk.revision, 2);
    EXPECT_EQ(counterOf(onDisk), 5);
    const JSONValue* mine = onDisk.canvas.extensionFields.find("mine");
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(mine->int64Value(), 7);
    // A commit on the revision it expected meets nothing.
    EXPECT_FALSE(
        transactor.commitSceneMutationIntent(landing("on-time", 2, true), settingMine, outputOf, {})
            .metDocument);
}

TEST_F(SceneMutationTransactionTest, FailuresBeforeThePreparedReceiptChangeNothing) {
    SceneDocument exhausted = original;
    exhausted.revision = std::numeric_limits<std::int64_t>::max();
    library.addPackage(exhausted);
    expectFailure([&] { commit(request("edit-1", std::numeric_limits<std::int64_t>::max())); },
                  Code::projectUnreadable, "The project revision can no longer advance.");
    library.addPackage(original);

    auto transactor = processor();
    const auto operations = [](const SceneDocument& current) {
        return std::vector<SceneOperationPayload>{settingCounter(current, 1)};
    };
    // An output over the payload limit.
    expectFailure(
        [&] {
            transactor.commitSceneMutationIntent(
                request("big-output"), operations,
                [](const SceneDocument&, const SceneMutationTransactionResult&) -> JSONValue {
                    return std::string(524288, 'x');
                },
                {});
        },
        Code::projectUnreadable, "The scene transaction response is invalid or too large.");
    // A domain failure of the operation builder is converted.
    expectFailure(
        [&] {
            transactor.commitSceneMutationIntent(
                request("domain"),
                [](const SceneDocument&) -> std::vector<SceneOperationPayload> {
                    throw scene::SceneDomainFailure(scene::SceneDomainFailure::Code::invalidDevice,
                                                    "The device is invalid.", true, true,
                                                    std::nullopt, std::nullopt);
                },
                outputOf, {});
        },
        Code::invalidDevice, "The device is invalid.");
    EXPECT_EQ(library.documentOnDisk(kTransactionsProject), original);
    EXPECT_FALSE(hasPending());
    EXPECT_FALSE(fs::exists(journal() / "committed") && !fs::is_empty(journal() / "committed"));
}

// No room at any write before the project changes (the request records, the prepared receipt):
// the project stays as it was and the failure says that the disk is full, naming the folder,
// never that a receipt could not be saved.
TEST_F(SceneMutationTransactionTest, AFullDiskBeforeTheProjectChangesSaysSo) {
    int failures = 0;
    for (int index = 0; index < 64; ++index) {
        SCOPED_TRACE(index);
        FileOperationFaultInjector::failAt(support::FileOperationStep::write, index, ENOSPC);
        std::optional<scene::ProjectOperationFailure> failure;
        try {
            commit(request("full-disk-" + std::to_string(index)));
        } catch (const scene::ProjectOperationFailure& caught) {
            failure = caught;
        }
        FileOperationFaultInjector::clear();
        if (!failure || !failure->projectUnchanged)
            break;  // the writes before the document are past
        ++failures;
        EXPECT_TRUE(RepositoryFailures::isNoSpaceLeft(*failure)) << failure->message;
        EXPECT_NE(failure->message.find(library.root().string()), std::string::npos)
            << failure->message;
        EXPECT_EQ(library.documentOnDisk(kTransactionsProject), original);
    }
    EXPECT_GT(failures, 0);
}

TEST_F(SceneMutationTransactionTest, CancellationDuringTheDocumentWriteLeavesTheProjectAsItWas) {
    std::stop_source stop;
    SceneMutationTransactionProcessor::Options options;
    options.stepCompleted = [&](SceneMutationTransactionStep step) {
        if (step == SceneMutationTransactionStep::preparedReceiptWritten) {
            stop.request_stop();
        }
    };
    auto transactor = processor(options);
    expectFailure([&] { commit(transactor, request("edit-1"), {1}, stop.get_token()); },
                  Code::cancelled, "The project operation was cancelled.");
    EXPECT_EQ(library.documentOnDisk(kTransactionsProject), original);
    EXPECT_FALSE(hasPending());
    EXPECT_FALSE(store().loadCommitted(request("edit-1").key).has_value());
    // The note written before the withdrawal goes once the withdrawal settled the outcome.
    EXPECT_FALSE(store().loadUnsettled(request("edit-1").key).has_value());
}

// A commit whose lock file (or the whole lock folder) is removed while it holds it lets another
// process lock a new file and commit. The first commit then never writes over that one: lost
// before its prepared receipt, it is refused as a revision conflict with nothing of it written;
// lost after, the other writer's recovery has finished it, and both commits stand.
TEST_F(SceneMutationTransactionTest, CommitThatLostItsLockNeverOverwritesAnotherCommit) {
    struct Case {
        const char* name;
        bool wholeFolder;
        bool afterPreparedReceipt;
    };
    const std::vector<Case> cases{
        {"lock file removed while building", false, false},
        {"lock folder removed while building", true, false},
        {"lock file removed after the prepared receipt", false, true},
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::int64_t start = library.documentOnDisk(kTransactionsProject).revision;
        const std::string suffix = std::to_string(round++);
        // What the other process does while this one believes it holds the lock.
        const auto otherWriterCommits = [&](std::int64_t revision) {
            fs::path lost = library.root() / ".locks";
            if (!test.wholeFolder) {
                lost /= std::string(kTransactionsProject) + ".lock";
            }
            fs::remove_all(lost);
            std::thread([&] {
                FileProjectRepository other(library.root());
                commit(other, request("other-" + suffix, revision), {500});
            }).join();
        };
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep step) {
            if (test.afterPreparedReceipt &&
                step == SceneMutationTransactionStep::preparedReceiptWritten) {
                otherWriterCommits(start + 1);
            }
        };
        auto transactor = processor(options);
        const auto mine = request("mine-" + suffix, start);
        const auto build = [&](const SceneDocument& current) {
            if (!test.afterPreparedReceipt) {
                otherWriterCommits(start);
            }
            return std::vector<SceneOperationPayload>{settingCounter(current, 7)};
        };
        if (test.afterPreparedReceipt) {
            const SceneMutationIntentCommit result =
                transactor.commitSceneMutationIntent(mine, build, outputOf, {});
            EXPECT_EQ(result.transaction.revision, start + 1);
            EXPECT_TRUE(store().loadCommitted(mine.key).has_value());
        } else {
            expectFailure([&] { transactor.commitSceneMutationIntent(mine, build, outputOf, {}); },
                          Code::revisionConflict,
                          "The project changed before the scene transaction committed.");
            EXPECT_FALSE(store().loadCommitted(mine.key).has_value());
        }
        // The other writer's commit is the last one on disk, whatever this one did.
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        EXPECT_EQ(counterOf(onDisk), 500);
        EXPECT_EQ(onDisk.revision, start + (test.afterPreparedReceipt ? 2 : 1));
        EXPECT_TRUE(store().loadCommitted(request("other-" + suffix).key).has_value());
        EXPECT_FALSE(hasPending());
        // And the project goes on.
        commit(request("next-" + suffix, onDisk.revision), {9});
    }
}

// A commit whose lock file goes while it holds it gives its write up with nothing on disk; it is
// made again at once under the lock taken anew instead of refused, on the document as it is
// then: a request that lands on newer revisions keeps another writer's change made meanwhile.
TEST_F(SceneMutationTransactionTest, ACommitThatLostItsLockBeforeItsDocumentIsMadeAgainAtOnce) {
    struct Case {
        const char* name;
        bool afterPreparedReceipt;
        bool otherWriterCommits;
    };
    const std::vector<Case> cases{
        {"lock file removed while building", false, false},
        {"lock file removed after the prepared receipt", true, false},
        {"another writer commits while this one builds", false, true},
    };
    const fs::path lockFile =
        library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
    const auto member = [](const SceneDocument& document, const char* name) {
        const JSONValue* value = document.canvas.extensionFields.find(name);
        return value == nullptr ? 0 : value->int64Value().value_or(-1);
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::int64_t start = library.documentOnDisk(kTransactionsProject).revision;
        const std::string suffix = std::to_string(round++);
        bool lost = false;
        const auto loseTheLockOnce = [&] {
            if (std::exchange(lost, true)) {
                return;
            }
            fs::remove(lockFile);
            if (test.otherWriterCommits) {
                std::thread([&] {
                    FileProjectRepository other(library.root());
                    SceneMutationTransactionProcessor theirs(other.layout(), other.locks(),
                                                             other.documents());
                    theirs.commitSceneMutationIntent(
                        request("theirs-" + suffix, start),
                        [&](const SceneDocument& current) {
                            SceneOperationPayload::SetCanvas payload{current.canvas};
                            payload.canvas.extensionFields.set("theirs", JSONValue::integer(round));
                            return std::vector<SceneOperationPayload>{payload};
                        },
                        outputOf, {});
                }).join();
            }
        };
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep step) {
            if (test.afterPreparedReceipt &&
                step == SceneMutationTransactionStep::preparedReceiptWritten) {
                loseTheLockOnce();
            }
        };
        auto transactor = processor(options);
        SceneMutationIntentTransactionRequest mine = request("mine-" + suffix, start);
        mine.landsOnNewerRevision = true;
        int builds = 0;
        const SceneMutationIntentCommit made = transactor.commitSceneMutationIntent(
            mine,
            [&](const SceneDocument& current) {
                ++builds;
                if (!test.afterPreparedReceipt) {
                    loseTheLockOnce();
                }
                SceneOperationPayload::SetCanvas payload{current.canvas};
                payload.canvas.extensionFields.set("mine", JSONValue::integer(round));
                return std::vector<SceneOperationPayload>{payload};
            },
            outputOf, {});
        EXPECT_EQ(builds, 2);
        const std::int64_t expected = start + (test.otherWriterCommits ? 2 : 1);
        EXPECT_EQ(made.transaction.revision, expected);
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        EXPECT_EQ(onDisk.revision, expected);
        EXPECT_EQ(member(onDisk, "mine"), round);
        if (test.otherWriterCommits) {
            EXPECT_EQ(member(onDisk, "theirs"), round);
            ASSERT_TRUE(made.metDocument);
            EXPECT_EQ(made.metDocument->revision, start + 1);
        }
        EXPECT_TRUE(store().loadCommitted(mine.key).has_value());
        EXPECT_FALSE(hasPending());
    }
}

// A commit made again after its lock went is built anew on the document it then meets, by the
// caller's own rules: another writer's change of the same field, committed while the lock was
// away, stands and the person is told; a request that did not opt in is refused without a build.
TEST_F(SceneMutationTransactionTest, ACommitMadeAgainNeverOverwritesAnotherWritersSameField) {
    struct Case {
        const char* name;
        bool landsOnNewerRevision;
        int builds;
    };
    const std::vector<Case> cases{
        {"landing on newer revisions", true, 2},
        {"bound to its revision", false, 1},
    };
    const fs::path lockFile =
        library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
    const auto shared = [](const SceneDocument& document) {
        const JSONValue* value = document.canvas.extensionFields.find("shared");
        return value == nullptr ? 0 : value->int64Value().value_or(-1);
    };
    int round = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ++round;
        const std::int64_t start = library.documentOnDisk(kTransactionsProject).revision;
        const std::int64_t seen = shared(library.documentOnDisk(kTransactionsProject));
        const std::int64_t mineValue = 100 + round;
        const std::int64_t theirValue = 200 + round;
        auto transactor = processor();
        SceneMutationIntentTransactionRequest mine =
            request("mine-same-" + std::to_string(round), start);
        mine.landsOnNewerRevision = test.landsOnNewerRevision;
        int builds = 0;
        expectFailure(
            [&] {
                transactor.commitSceneMutationIntent(
                    mine,
                    [&](const SceneDocument& current) {
                        if (++builds == 1) {
                            // The lock goes, and another writer sets the same field meanwhile.
                            fs::remove(lockFile);
                            std::thread([&] {
                                FileProjectRepository other(library.root());
                                SceneMutationTransactionProcessor theirs(
                                    other.layout(), other.locks(), other.documents());
                                theirs.commitSceneMutationIntent(
                                    request("theirs-same-" + std::to_string(round), start),
                                    [&](const SceneDocument& document) {
                                        SceneOperationPayload::SetCanvas payload{document.canvas};
                                        payload.canvas.extensionFields.set(
                                            "shared", JSONValue::integer(theirValue));
                                        return std::vector<SceneOperationPayload>{payload};
                                    },
                                    outputOf, {});
                            }).join();
                        }
                        // The caller's merge: a field changed since the person saw it is not
                        // written over.
                        if (shared(current) != seen) {
                            throw SceneMutationTransactionFailures::revisionConflict(
                                current.revision);
                        }
                        SceneOperationPayload::SetCanvas payload{current.canvas};
                        payload.canvas.extensionFields.set("shared", JSONValue::integer(mineValue));
                        return std::vector<SceneOperationPayload>{payload};
                    },
                    outputOf, {});
            },
            Code::revisionConflict, "The project changed before the scene transaction committed.");
        EXPECT_EQ(builds, test.builds);
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        EXPECT_EQ(onDisk.revision, start + 1);
        EXPECT_EQ(shared(onDisk), theirValue);
        EXPECT_FALSE(store().loadCommitted(mine.key).has_value());
        EXPECT_FALSE(store().loadUnsettled(mine.key).has_value());
        EXPECT_FALSE(hasPending());
    }
}

// A lock file that goes at every attempt ends the attempts after a bounded number: the person is
// told that the project could not be locked, with nothing of the change on disk.
TEST_F(SceneMutationTransactionTest, ACommitWhoseLockIsBrokenAtEveryAttemptIsToldSo) {
    const fs::path lockFile =
        library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
    // The lock goes while the change is built, or once its prepared receipt is down (which the
    // attempt then withdraws, noting its change first).
    for (const bool afterPreparedReceipt : {false, true}) {
        SCOPED_TRACE(afterPreparedReceipt ? "after the prepared receipt" : "while building");
        const std::string suffix = afterPreparedReceipt ? "-after" : "-building";
        const SceneDocument before = library.documentOnDisk(kTransactionsProject);
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep step) {
            if (afterPreparedReceipt &&
                step == SceneMutationTransactionStep::preparedReceiptWritten) {
                fs::remove(lockFile);
            }
        };
        auto transactor = processor(options);
        const auto mine = request("mine" + suffix, before.revision);
        int builds = 0;
        expectFailure(
            [&] {
                transactor.commitSceneMutationIntent(
                    mine,
                    [&](const SceneDocument& current) {
                        ++builds;
                        if (!afterPreparedReceipt) {
                            fs::remove(lockFile);
                        }
                        return std::vector<SceneOperationPayload>{settingCounter(current, 7)};
                    },
                    outputOf, {});
            },
            Code::projectLibraryUnavailable, "Mirel could not lock this project for editing.");
        EXPECT_GT(builds, 1);
        EXPECT_LE(builds, 16);
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        EXPECT_EQ(onDisk.revision, before.revision);
        EXPECT_EQ(counterOf(onDisk), counterOf(before));
        EXPECT_FALSE(store().loadCommitted(mine.key).has_value());
        EXPECT_FALSE(store().loadUnsettled(mine.key).has_value());
        EXPECT_FALSE(hasPending());
        // And the project goes on.
        EXPECT_EQ(commit(request("next" + suffix, before.revision), {counterOf(before) + 1})
                      .transaction.revision,
                  before.revision + 1);
    }
}

// A commit that lost its lock after its prepared receipt meets another writer whose recovery has
// judged that receipt and is about to roll it forward. What the commit reports is what the disk
// ends with: it waits for that writer's lock before it looks, so it is never told refused for a
// change that lands all the same.
TEST_F(SceneMutationTransactionTest, ACommitThatLostItsLockReportsWhatTheOtherWritersRecoveryLeft) {
    const ProjectLibraryLayout layout(library.root());
    const ProjectMediaFileCheck media;
    const ProjectDocumentStore documents(layout, media);
    std::atomic<bool> mineReturned{false};
    std::atomic<bool> recoveryPaused{false};
    // The other writer's recovery pauses between its judgement and its write until this commit
    // asks for the lock again or has returned.
    SceneMutationRecovery recovery(
        layout, documents, media, nullptr,
        [&](const std::vector<const SceneDocument*>&, const fs::path&) {
            if (recoveryPaused.exchange(true)) {
                return;
            }
            const long long attempts =
                FileOperationFaultInjector::consultationCount(FileOperationStep::lock);
            recoveryPaused.notify_all();
            while (!mineReturned && FileOperationFaultInjector::consultationCount(
                                        FileOperationStep::lock) == attempts) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    const ProjectLockManager otherLocks(layout, &recovery, nullptr);
    std::thread other;
    SceneMutationTransactionProcessor::Options options;
    options.stepCompleted = [&](SceneMutationTransactionStep step) {
        if (step != SceneMutationTransactionStep::preparedReceiptWritten) {
            return;
        }
        fs::remove(library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock"));
        other = std::thread([&] {
            support::ignoringFailure("test", "the other writer's lock", [&] {
                otherLocks.lockProjectForMutation(kTransactionsProject, {});
            });
        });
        recoveryPaused.wait(false);
    };
    auto transactor = processor(options);
    const auto mine = request("mine");
    std::optional<SceneMutationIntentCommit> result;
    std::optional<ProjectOperationFailure> refused;
    try {
        result = commit(transactor, mine, {7});
    } catch (const ProjectOperationFailure& failure) {
        refused = failure;
    }
    mineReturned = true;
    other.join();

    // Told made exactly when it is on disk; here the other writer's recovery made it.
    const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
    EXPECT_EQ(result.has_value(), counterOf(onDisk) == 7)
        << (refused ? refused->message : "made") << ", counter " << counterOf(onDisk);
    ASSERT_TRUE(result.has_value()) << refused->message;
    EXPECT_EQ(result->transaction.revision, 1);
    EXPECT_EQ(counterOf(onDisk), 7);
    EXPECT_EQ(onDisk.revision, 1);
    EXPECT_TRUE(store().loadCommitted(mine.key).has_value());
    EXPECT_FALSE(hasPending());
    // The lock taken again to settle sweeps nothing: the commit's own temporary files went with
    // its write, and no other writer's can be proven abandoned under it.
    waitForDetachedWork();
    const fs::path package = library.packagePath(kTransactionsProject);
    for (const fs::path& folder : {package, journal(), journal() / "committed"}) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
        }
    }
}

// A commit that lost its lock after its prepared receipt takes the lock again and finds the
// previous document; just after its last look at the lock, before it withdraws its receipt, that
// lock file goes too and another process, locking a new one, rolls the receipt forward. The
// commit is told made, as the disk holds it, and never refused.
TEST_F(SceneMutationTransactionTest,
       ACommitThatLostItsLockIsToldARollForwardThatBeatsItsWithdrawal) {
    enum Fault {
        refusedThoughMade = 1,
        otherFailure = 2,
        notOnDisk = 4,
        receiptsWrong = 8,
        notIntercepted = 16,
    };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto mine = static_cast<pid_t>(::gettid());
        const fs::path lockFile =
            library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
        std::atomic<bool> lost{false};
        int lockLooks = 0;
        std::optional<int> otherWriter;
        // The commit's thread looks at the lock path when it takes the lock again and when it
        // checks it before touching the journal; its next look at any other path is the journal's.
        const testing::SystemCallInterception interception(
            __NR_newfstatat, std::nullopt,
            testing::SystemCallInterception::ThreadHandler([&](pid_t thread,
                                                               const seccomp_data& call) {
                const auto* path = reinterpret_cast<const char*>(call.args[1]);
                if (thread != mine || !lost || otherWriter || path == nullptr || *path == '\0') {
                    return;
                }
                if (std::string_view(path).ends_with(lockFile.filename().string())) {
                    ++lockLooks;
                    return;
                }
                if (lockLooks < 2) {
                    return;
                }
                otherWriter = testing::exitCodeOfForkedChild([&] {
                    fs::remove(lockFile);
                    FileProjectRepository other(library.root());
                    other.locks().lockProjectForMutation(kTransactionsProject, {});
                    return 0;
                });
            }));
        if (!interception.installed()) {
            return notIntercepted;
        }
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep step) {
            if (step == SceneMutationTransactionStep::preparedReceiptWritten) {
                fs::remove(lockFile);
                lost = true;
            }
        };
        auto transactor = processor(options);
        int faults = 0;
        bool made = false;
        try {
            made = commit(transactor, request("mine"), {7}).transaction.revision == 1;
        } catch (const ProjectOperationFailure& failure) {
            if (failure.projectUnchanged) {
                faults |= refusedThoughMade;
            }
        } catch (...) {
            faults |= otherFailure;
        }
        if (otherWriter != std::optional<int>(0)) {
            faults |= notIntercepted;
        }
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        if (counterOf(onDisk) != 7 || onDisk.revision != 1 || !made) {
            faults |= notOnDisk;
        }
        if (!store().loadCommitted(request("mine").key) || hasPending()) {
            faults |= receiptsWrong;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// A commit that lost its lock after its prepared receipt takes the lock again and finds the
// previous document; as it takes its receipt away to withdraw it, another process (which locked a
// new lock file, the commit's going meanwhile) has rolled the receipt forward as far as the
// document and stopped there. The commit cannot tell at that moment, and is not told "needs
// recovery" for it: it looks again under the lock taken again and is told made, as the disk
// holds it, with its commit recorded; the same request sent again is answered from that record
// and applies nothing twice.
TEST_F(SceneMutationTransactionTest, ACommitThatCannotTellAtItsWithdrawalLooksAgainAndIsToldMade) {
    enum Fault {
        notMade = 1,
        notOnDisk = 2,
        receiptsWrong = 4,
        retryAppliedAgain = 8,
        notIntercepted = 16,
    };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto mine = static_cast<pid_t>(::gettid());
        const fs::path lockFile =
            library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
        std::atomic<bool> lost{false};
        bool rolledForward = false;
        // The withdrawal's taking of the receipt is the rename of "pending.json" in the journal.
        const testing::SystemCallInterception interception(
            __NR_renameat, std::nullopt,
            testing::SystemCallInterception::ThreadHandler([&](pid_t thread,
                                                               const seccomp_data& call) {
                const auto* from = reinterpret_cast<const char*>(call.args[1]);
                if (thread != mine || !lost || rolledForward || from == nullptr ||
                    std::string_view(from) != "pending.json") {
                    return;
                }
                rolledForward = true;
                fs::remove(lockFile);
                const auto pending = store().loadPending();
                if (pending && pending->preparedDocument) {
                    repository.documents().writeProjectDocumentAtomically(
                        *pending->preparedDocument, ProjectDocumentStore::CancellationPoint::none);
                }
            }));
        if (!interception.installed()) {
            return notIntercepted;
        }
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep step) {
            if (step == SceneMutationTransactionStep::preparedReceiptWritten) {
                fs::remove(lockFile);
                lost = true;
            }
        };
        auto transactor = processor(options);
        int faults = 0;
        std::optional<SceneMutationIntentCommit> made;
        try {
            made = commit(transactor, request("mine"), {7});
        } catch (const ProjectOperationFailure&) {
            faults |= notMade;
        }
        if (!rolledForward) {
            faults |= notIntercepted;
        }
        if (made && made->transaction.revision != 1) {
            faults |= notMade;
        }
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        if (counterOf(onDisk) != 7 || onDisk.revision != 1) {
            faults |= notOnDisk;
        }
        if (!store().loadCommitted(request("mine").key) || hasPending()) {
            faults |= receiptsWrong;
        }
        try {
            auto again = processor();
            const SceneMutationIntentCommit replay = commit(again, request("mine"), {7});
            if (!replay.wasReplayed || library.documentOnDisk(kTransactionsProject).revision != 1) {
                faults |= retryAppliedAgain;
            }
        } catch (...) {
            faults |= retryAppliedAgain;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// Writes the committed receipt of another request's commit that went from the document `mine`
// prepared to `onTop`, as that commit would have recorded it.
void recordCommitOnTop(const SceneMutationTransactionReceiptStore& store,
                       const SceneMutationTransactionReceipt& mine, const SceneDocument& onTop) {
    SceneMutationTransactionReceipt other = SceneMutationRecovery::committedReceipt(mine);
    other.key.requestID = "other";
    other.result.requestID = "other";
    other.result.previousRevision = mine.result.revision;
    other.result.revision = onTop.revision;
    other.previousDocumentFingerprint = mine.committedDocumentFingerprint;
    other.committedDocumentFingerprint = ProjectDocumentStore::documentFingerprint(onTop);
    const fs::path folder = *store.committedDirectory(true);
    std::ofstream(folder / (SceneMutationTransactionReceiptStore::keyDigest(other.key) + ".json"),
                  std::ios::binary)
        << SceneMutationTransactionReceiptStore::encodeReceipt(other);
}

// Writes `count` committed receipts of other requests of revisions far from any in the test, each
// newer than every receipt before it.
void recordUnrelatedCommits(const SceneMutationTransactionReceiptStore& store,
                            const SceneMutationTransactionReceipt& like, int count) {
    const fs::path folder = *store.committedDirectory(true);
    const auto newest = [&] {
        fs::file_time_type latest{};
        for (const auto& entry : fs::directory_iterator(folder)) {
            latest = std::max(latest, entry.last_write_time());
        }
        return latest;
    };
    for (int index = 0; index < count; ++index) {
        SceneMutationTransactionReceipt other = SceneMutationRecovery::committedReceipt(like);
        other.key.requestID = "unrelated-" + std::to_string(index);
        other.result.requestID = other.key.requestID;
        other.result.previousRevision = 1000 + index;
        other.result.revision = 1001 + index;
        const fs::path file =
            folder / (SceneMutationTransactionReceiptStore::keyDigest(other.key) + ".json");
        const fs::file_time_type after = newest() + std::chrono::seconds(1);
        std::ofstream(file, std::ios::binary)
            << SceneMutationTransactionReceiptStore::encodeReceipt(other);
        fs::last_write_time(file, after);
    }
}

// A commit that lost its lock after its prepared receipt withdraws it under the lock taken again;
// as it takes the receipt away that lock goes too, and the lock cannot be taken any more (a
// persistent failure of the lock file). Its own receipt is gone, so no recovery lands the change
// afterwards: what it is told is what the disk holds, and it is never told changed for a change
// that is not there. The same request sent once the lock works again makes the change once.
// Also when a recovery had landed the change just before the withdrawal, without recording it,
// and another commit went on top of it: the change is in the project and is not told refused. It
// is told made where the other commit's receipt shows it started from the change; else it is told
// the change needs recovery, and the same request sent again is answered as made once that
// receipt shows it (however many receipts came after it), or where the document holds what the
// request sets, and never applied twice nor refused as a conflict. Where neither the journal nor
// the document tells (the writer on top kept no receipt and set the member back), it is told
// again that the change needs recovery, with nothing applied.
TEST_F(SceneMutationTransactionTest, ACommitThatCannotTakeItsLockAgainIsToldWhatTheDiskHolds) {
    enum Fault {
        toldChangedNotOnDisk = 1,
        toldMadeNotOnDisk = 2,
        onDiskToldRefused = 4,
        receiptsLeft = 8,
        retryWrong = 16,
        notIntercepted = 32,
        recordedNotToldMade = 64,
    };
    const SceneDocument original = library.documentOnDisk(kTransactionsProject);
    enum class Landed { no, yesLockFails, yesLockKept };
    // When the receipt of the commit on top of the landed change is written.
    enum class OnTopRecorded { never, beforeTheAnswer, beforeTheResend, behindNewerReceipts };
    struct Case {
        const char* name;
        Landed landed;
        OnTopRecorded recorded;
        // The writer on top also set the counter back.
        bool undoneOnTop = false;
    };
    const std::vector<Case> cases{
        {"not landed", Landed::no, OnTopRecorded::never},
        {"landed and built on", Landed::yesLockFails, OnTopRecorded::never},
        {"landed and built on, the lock kept", Landed::yesLockKept, OnTopRecorded::never},
        {"landed and built on, recorded", Landed::yesLockFails, OnTopRecorded::beforeTheAnswer},
        {"landed and built on, the lock kept, recorded", Landed::yesLockKept,
         OnTopRecorded::beforeTheAnswer},
        {"landed and built on, recorded before the resend", Landed::yesLockFails,
         OnTopRecorded::beforeTheResend},
        {"landed and built on, recorded behind 70 newer receipts", Landed::yesLockFails,
         OnTopRecorded::behindNewerReceipts, true},
        {"landed and undone on top, never recorded", Landed::yesLockFails, OnTopRecorded::never,
         true},
    };
    for (const Case& test : cases) {
        const bool landedUnder = test.landed != Landed::no;
        const bool locksBreak = test.landed != Landed::yesLockKept;
        // Neither the journal nor the document tells whether the change landed.
        const bool staysUnknown =
            landedUnder && test.recorded == OnTopRecorded::never && test.undoneOnTop;
        SCOPED_TRACE(test.name);
        fs::remove_all(library.packagePath(kTransactionsProject) / ".transactions");
        repository.documents().writeProjectDocumentAtomically(
            original, ProjectDocumentStore::CancellationPoint::none);
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            const auto mine = static_cast<pid_t>(::gettid());
            const fs::path lockFile =
                library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
            std::atomic<bool> lost{false};
            bool locksFail = false;
            std::optional<SceneMutationTransactionReceipt> withdrawn;
            std::optional<SceneDocument> onTop;
            // The withdrawal's taking of the receipt is the rename of "pending.json" in the
            // journal.
            const testing::SystemCallInterception interception(
                __NR_renameat, std::nullopt,
                testing::SystemCallInterception::ThreadHandler([&](pid_t thread,
                                                                   const seccomp_data& call) {
                    const auto* from = reinterpret_cast<const char*>(call.args[1]);
                    if (thread != mine || !lost || locksFail || from == nullptr ||
                        std::string_view(from) != "pending.json") {
                        return;
                    }
                    locksFail = true;
                    if (locksBreak) {
                        fs::remove(lockFile);
                    }
                    if (landedUnder) {
                        withdrawn = store().loadPending();
                        if (withdrawn && withdrawn->preparedDocument) {
                            onTop = *withdrawn->preparedDocument;
                            onTop->revision += 1;
                            onTop->canvas.extensionFields.set("other", JSONValue::integer(1));
                            if (test.undoneOnTop) {
                                onTop->canvas.extensionFields.set("counter", JSONValue::integer(3));
                            }
                            repository.documents().writeProjectDocumentAtomically(
                                *onTop, ProjectDocumentStore::CancellationPoint::none);
                            if (test.recorded == OnTopRecorded::beforeTheAnswer) {
                                recordCommitOnTop(store(), *withdrawn, *onTop);
                            }
                        }
                    }
                    if (locksBreak) {
                        FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::lock);
                    }
                }));
            if (!interception.installed()) {
                return notIntercepted;
            }
            SceneMutationTransactionProcessor::Options options;
            options.stepCompleted = [&](SceneMutationTransactionStep step) {
                if (step == SceneMutationTransactionStep::preparedReceiptWritten) {
                    fs::remove(lockFile);
                    lost = true;
                }
            };
            auto transactor = processor(options);
            int faults = 0;
            std::optional<SceneMutationIntentCommit> made;
            std::optional<ProjectOperationFailure> refused;
            try {
                made = commit(transactor, request("mine"), {7});
            } catch (const ProjectOperationFailure& failure) {
                refused = failure;
            }
            FileOperationFaultInjector::clear();
            if (!locksFail) {
                faults |= notIntercepted;
            }
            // Whether the change is in the project (also under a change on top).
            const bool onDisk = counterOf(library.documentOnDisk(kTransactionsProject)) == 7 ||
                                (landedUnder && onTop.has_value());
            if (refused && !refused->projectUnchanged && !onDisk) {
                std::fprintf(stderr, "told: %s %s\n", refused->message.c_str(),
                             refused->suggestedAction.value_or("").c_str());
                faults |= toldChangedNotOnDisk;
            }
            if (made && !onDisk) {
                faults |= toldMadeNotOnDisk;
            }
            if (refused && refused->projectUnchanged && onDisk) {
                faults |= onDiskToldRefused;
            }
            if (test.recorded == OnTopRecorded::beforeTheAnswer &&
                (!made || made->transaction.revision != 1)) {
                faults |= recordedNotToldMade;
            }
            if (hasPending()) {
                faults |= receiptsLeft;
            }
            if (test.recorded == OnTopRecorded::beforeTheResend ||
                test.recorded == OnTopRecorded::behindNewerReceipts) {
                if (!withdrawn || !onTop) {
                    return faults | notIntercepted;
                }
                recordCommitOnTop(store(), *withdrawn, *onTop);
                if (test.recorded == OnTopRecorded::behindNewerReceipts) {
                    recordUnrelatedCommits(store(), *withdrawn, 70);
                }
            }
            const SceneDocument before = library.documentOnDisk(kTransactionsProject);
            try {
                auto again = processor();
                const SceneMutationIntentCommit retried = commit(again, request("mine"), {7});
                const SceneDocument after = library.documentOnDisk(kTransactionsProject);
                // Made once: the change lands now only where it was not there, else the answer
                // is the one recorded, and the project stays as it was.
                const bool madeOnce = landedUnder ? retried.wasReplayed && after == before &&
                                                        retried.transaction.revision == 1
                                                  : counterOf(after) == 7 && after.revision == 1 &&
                                                        retried.wasReplayed == onDisk;
                if (!madeOnce || staysUnknown) {
                    faults |= retryWrong;
                }
            } catch (const ProjectOperationFailure& failure) {
                // Still not known whether it landed: told so again, with nothing applied.
                const bool toldUnknown =
                    !failure.projectUnchanged && failure.code == Code::persistenceFailed;
                if (!(staysUnknown && toldUnknown &&
                      library.documentOnDisk(kTransactionsProject) == before)) {
                    std::fprintf(stderr, "the resend was told: %s\n", failure.message.c_str());
                    faults |= retryWrong;
                }
            } catch (...) {
                faults |= retryWrong;
            }
            return faults;
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
    }
}

// A note of a change whose outcome was not known answers the same request sent again from what
// the project holds: made afresh where the change provably never landed, answered as made (and
// recorded) where it did, refused as the conflict it is where another commit replaced its base,
// and told again that it is not known otherwise; other input under the key is refused as a reuse
// while the change may be there.
TEST_F(SceneMutationTransactionTest, AResendOfAnUnsettledChangeIsAnsweredFromWhatTheProjectHolds) {
    commit(request("mine"), {7});
    const SceneDocument landed = library.documentOnDisk(kTransactionsProject);
    const SceneMutationTransactionReceipt noted = *store().loadCommitted(request("mine").key);
    enum class Told { madeAfresh, replayed, conflict, unknown, reused };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        JSONValue intent;
        Told told;
    };
    const JSONValue same = JSONObject{{"step", 1}};
    const auto writeDocument = [&](const SceneDocument& document) {
        repository.documents().writeProjectDocumentAtomically(
            document, ProjectDocumentStore::CancellationPoint::none);
    };
    SceneDocument undone = landed;
    undone.revision += 1;
    undone.canvas.extensionFields.set("counter", JSONValue::integer(3));
    const std::vector<Case> cases{
        {"never landed", [&] { writeDocument(original); }, same, Told::madeAfresh},
        {"landed", [&] { writeDocument(landed); }, same, Told::replayed},
        {"its base replaced by a recorded commit",
         [&] {
             writeDocument(original);
             commit(request("other"), {5});
         },
         same, Told::conflict},
        {"landed and undone by a writer without receipts", [&] { writeDocument(undone); }, same,
         Told::unknown},
        {"other input, landed and undone", [&] { writeDocument(undone); }, JSONObject{{"step", 2}},
         Told::reused},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The retired receipt of the case before goes on a worker thread: gone before the folder.
        waitForDetachedWork();
        fs::remove_all(journal());
        test.arrange();
        store().writeUnsettled(noted);
        const SceneDocument before = library.documentOnDisk(kTransactionsProject);
        std::optional<SceneMutationIntentCommit> made;
        std::optional<ProjectOperationFailure> refused;
        try {
            made = commit(request("mine", 0, test.intent), {7});
        } catch (const ProjectOperationFailure& failure) {
            refused = failure;
        }
        const SceneDocument after = library.documentOnDisk(kTransactionsProject);
        const bool noteKept = store().loadUnsettled(noted.key).has_value();
        switch (test.told) {
            case Told::madeAfresh:
                ASSERT_TRUE(made);
                EXPECT_FALSE(made->wasReplayed);
                EXPECT_EQ(counterOf(after), 7);
                EXPECT_EQ(after.revision, 1);
                EXPECT_FALSE(noteKept);
                break;
            case Told::replayed:
                ASSERT_TRUE(made);
                EXPECT_TRUE(made->wasReplayed);
                EXPECT_EQ(after, before);
                EXPECT_TRUE(store().loadCommitted(noted.key).has_value());
                EXPECT_FALSE(noteKept);
                break;
            case Told::conflict:
                ASSERT_TRUE(refused);
                EXPECT_EQ(refused->code, Code::revisionConflict);
                EXPECT_EQ(after, before);
                EXPECT_FALSE(noteKept);
                break;
            case Told::unknown:
            case Told::reused:
                ASSERT_TRUE(refused);
                EXPECT_EQ(refused->code, test.told == Told::unknown ? Code::persistenceFailed
                                                                    : Code::requestIDReused);
                EXPECT_EQ(after, before);
                EXPECT_TRUE(noteKept);
                break;
        }
    }
}

// Two changes whose outcomes were not known, both made from the same document: one landed ("d",
// which also counts up), the other ("c") did not, and a writer that keeps no receipt went on top.
// "c" sent again changes nothing in the project (its member is set by "d") and is answered as made,
// but that is no proof that its document was ever on disk: recording it as the commit of that
// revision would prove "d" absent, and "d" sent again would count up a second time.
TEST_F(SceneMutationTransactionTest, AResendAnsweredFromTheDocumentRecordsNoCommitOfItsRevision) {
    const auto setting = [](bool countsUp) {
        return [countsUp](const SceneDocument& current) {
            SceneOperationPayload::SetCanvas payload{current.canvas};
            payload.canvas.extensionFields.set("member", JSONValue::integer(7));
            if (countsUp) {
                payload.canvas.extensionFields.set("counter",
                                                   JSONValue::integer(counterOf(current) + 1));
            }
            return std::vector<SceneOperationPayload>{payload};
        };
    };
    const auto send = [&](const std::string& id, bool countsUp) {
        auto transactor = processor();
        return transactor.commitSceneMutationIntent(request(id), setting(countsUp), outputOf, {});
    };
    const auto writeDocument = [&](const SceneDocument& document) {
        repository.documents().writeProjectDocumentAtomically(
            document, ProjectDocumentStore::CancellationPoint::none);
    };
    const auto leaveUnsettled = [&](const std::string& id) {
        const auto committed = *store().loadCommitted(request(id).key);
        fs::remove(*store().committedDirectory(false) /
                   (SceneMutationTransactionReceiptStore::keyDigest(committed.key) + ".json"));
        store().writeUnsettled(committed);
    };
    send("d", true);
    const SceneDocument landed = library.documentOnDisk(kTransactionsProject);
    leaveUnsettled("d");
    writeDocument(original);
    send("c", false);
    leaveUnsettled("c");
    SceneDocument onTop = landed;
    onTop.revision += 1;
    onTop.canvas.extensionFields.set("restored", JSONValue::integer(1));
    writeDocument(onTop);

    const SceneMutationIntentCommit c = send("c", false);
    EXPECT_TRUE(c.wasReplayed);
    EXPECT_EQ(library.documentOnDisk(kTransactionsProject), onTop);
    EXPECT_FALSE(store().loadCommitted(request("c").key));
    EXPECT_EQ(send("c", false).transaction, c.transaction);
    // "d" landed: answered as made or told again that it is not known, never refused as a
    // conflict nor made again.
    try {
        EXPECT_TRUE(send("d", true).wasReplayed);
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, Code::persistenceFailed) << failure.message;
    }
    EXPECT_EQ(counterOf(library.documentOnDisk(kTransactionsProject)), 1) << "counted up twice";
}

// A commit that lost its lock after its prepared receipt settles its failed document write under
// the lock taken again; its note of the change, which must be down before the withdrawal of the
// receipt may leave the outcome unknown, cannot be written (every rename into place fails). The
// receipt is then not withdrawn but left to the recovery, and the commit is told it needs
// recovery: the same request sent again is answered as made, once. Withdrawn without the note, a
// recovery that judged the receipt as it went could land the change with another commit on top,
// and the same request sent again, finding nothing, would be refused as a conflict.
TEST_F(SceneMutationTransactionTest, ACommitWhoseNoteCannotBeWrittenLeavesItsReceiptToTheRecovery) {
    enum Fault {
        toldRefused = 1,
        notToldUnknown = 2,
        retryWrong = 4,
        appliedTwice = 8,
    };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto mine = static_cast<pid_t>(::gettid());
        const fs::path lockFile =
            library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
        std::atomic<bool> lost{false};
        bool raced = false;
        // Taking the receipt away lets a recovery that judged it land it, and another writer
        // that keeps no receipt go on top, while the lock goes for good.
        const testing::SystemCallInterception interception(
            __NR_renameat, std::nullopt,
            testing::SystemCallInterception::ThreadHandler(
                [&](pid_t thread, const seccomp_data& call) {
                    const auto* from = reinterpret_cast<const char*>(call.args[1]);
                    if (thread != mine || !lost || raced || from == nullptr ||
                        std::string_view(from) != "pending.json") {
                        return;
                    }
                    raced = true;
                    fs::remove(lockFile);
                    FileOperationFaultInjector::clear(FileOperationStep::rename);
                    if (const auto pending = store().loadPending();
                        pending && pending->preparedDocument) {
                        SceneDocument onTop = *pending->preparedDocument;
                        onTop.revision += 1;
                        onTop.canvas.extensionFields.set("counter", JSONValue::integer(3));
                        repository.documents().writeProjectDocumentAtomically(
                            onTop, ProjectDocumentStore::CancellationPoint::none);
                    }
                    FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::rename);
                    FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::lock);
                }));
        if (!interception.installed()) {
            return 64;
        }
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep step) {
            if (step == SceneMutationTransactionStep::preparedReceiptWritten) {
                fs::remove(lockFile);
                lost = true;
                FileOperationFaultInjector::failAlwaysFrom(FileOperationStep::rename);
            }
        };
        int faults = 0;
        try {
            auto transactor = processor(options);
            commit(transactor, request("mine"), {7});
            faults |= notToldUnknown;
        } catch (const ProjectOperationFailure& failure) {
            if (failure.projectUnchanged) {
                faults |= toldRefused;
            }
            if (failure.code != Code::persistenceFailed) {
                faults |= notToldUnknown;
            }
        }
        FileOperationFaultInjector::clear();
        try {
            auto again = processor();
            const SceneMutationIntentCommit retried = commit(again, request("mine"), {7});
            const SceneDocument after = library.documentOnDisk(kTransactionsProject);
            if (!raced && (!retried.wasReplayed || retried.transaction.revision != 1 ||
                           counterOf(after) != 7 || after.revision != 1)) {
                faults |= retryWrong;
            }
            if (after.revision > 2) {
                faults |= appliedTwice;
            }
        } catch (const ProjectOperationFailure& failure) {
            std::fprintf(stderr, "the resend was told: %s\n", failure.message.c_str());
            faults |= retryWrong;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// Two writers (each with a repository of its own, as two processes) commit their own canvas member
// at once, and remove the project's lock file at seeded points of their commits (while building,
// after the prepared receipt, after the document write, after the commit), so that the other one
// locks a new file meanwhile. Every outcome told is the truth: each writer's member on disk is
// always the last value it was told is made (or changed, with its receipt to recover), never an
// older one (a commit of its overwritten) nor a later one it was told is refused; no other
// refusal than the revision conflict is told.
TEST_F(SceneMutationTransactionTest, OutcomesToldUnderLockFileChurnAreWhatTheDiskHolds) {
    constexpr int kCommitsPerWriter = 80;
    const fs::path lockFile =
        library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
    const auto memberOf = [](const SceneDocument& document, const std::string& member) {
        const JSONValue* value = document.canvas.extensionFields.find(member);
        return value == nullptr ? 0 : value->int64Value().value_or(-1);
    };
    struct Writer {
        std::string member;
        unsigned seed = 0;
        std::int64_t lastMade = 0;
        std::vector<std::string> faults;
    };
    std::vector<Writer> writers{{"first", 11, 0, {}}, {"second", 23, 0, {}}};
    const auto write = [&](Writer& writer) {
        std::mt19937 random(writer.seed);
        const auto maybeLoseTheLock = [&] {
            if (random() % 3 == 0) {
                std::error_code ignored;
                fs::remove(lockFile, ignored);
            }
        };
        FileProjectRepository own(library.root());
        SceneMutationTransactionProcessor::Options options;
        options.stepCompleted = [&](SceneMutationTransactionStep) { maybeLoseTheLock(); };
        SceneMutationTransactionProcessor transactor(own.layout(), own.locks(), own.documents(),
                                                     options);
        for (int value = 1; value <= kCommitsPerWriter; ++value) {
            SceneMutationIntentTransactionRequest edit =
                request(writer.member + "-" + std::to_string(value),
                        library.documentOnDisk(kTransactionsProject).revision);
            try {
                transactor.commitSceneMutationIntent(
                    edit,
                    [&](const SceneDocument& current) {
                        maybeLoseTheLock();
                        SceneOperationPayload::SetCanvas payload{current.canvas};
                        payload.canvas.extensionFields.set(writer.member,
                                                           JSONValue::integer(value));
                        return std::vector<SceneOperationPayload>{payload};
                    },
                    outputOf, {});
                writer.lastMade = value;
            } catch (const ProjectOperationFailure& failure) {
                if (!failure.projectUnchanged) {
                    // Told changed: after the next lock settles the journal, the value is there.
                    own.openLibraryProject({kTransactionsProject, std::nullopt}, {});
                    writer.lastMade = value;
                } else if (failure.message !=
                               "The project changed before the scene transaction committed." &&
                           failure.message != "Mirel could not lock this project for editing.") {
                    writer.faults.push_back(std::to_string(value) + ": " + failure.message);
                }
            }
            // Only this writer writes its member: the disk holds the last value made.
            const std::int64_t onDisk =
                memberOf(library.documentOnDisk(kTransactionsProject), writer.member);
            if (onDisk != writer.lastMade) {
                writer.faults.push_back(std::to_string(value) + ": disk holds " +
                                        std::to_string(onDisk) + ", last made " +
                                        std::to_string(writer.lastMade));
            }
        }
    };
    std::thread second([&] { write(writers[1]); });
    write(writers[0]);
    second.join();

    // Whatever is still pending is settled by the next lock, and nothing changes then.
    const SceneDocument settled =
        repository.openLibraryProject({kTransactionsProject, std::nullopt}, {}).document;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.member);
        EXPECT_TRUE(writer.faults.empty()) << ::testing::PrintToString(writer.faults);
        EXPECT_EQ(memberOf(settled, writer.member), writer.lastMade);
        EXPECT_GT(writer.lastMade, 0);
    }
}

// The first change after an open starts from the document the open read: the receipt carries
// the fingerprints of the codec's encodings and the file the codec's bytes, also when the file
// was not in the codec's own form. A change made by someone else after the open is still seen.
TEST_F(SceneMutationTransactionTest, FirstCommitAfterOpenStartsFromTheOpenedDocument) {
    const fs::path file = library.packagePath(kTransactionsProject) / "project.json";
    RepositoryTestLibrary::writeText(
        file, scene::LosslessJSONValueCodec::encode(original.toJSON(), false));
    const auto opened = repository.openLibraryProject({kTransactionsProject, 0}, {});
    const LoadedProjectDocument loaded =
        repository.documents().loadProjectForMutationWithFingerprint(kTransactionsProject);
    ASSERT_TRUE(loaded.fingerprint.has_value());
    EXPECT_EQ(*loaded.fingerprint, ProjectDocumentStore::documentFingerprint(opened.document));

    const SceneMutationIntentCommit result = commit(request("edit-1"));
    EXPECT_EQ(RepositoryTestLibrary::readText(file),
              scene::SceneDocumentCodec().encode(result.document));
    const auto committed = store().loadCommitted(request("edit-1").key);
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(committed->previousDocumentFingerprint,
              ProjectDocumentStore::documentFingerprint(opened.document));
    EXPECT_EQ(committed->committedDocumentFingerprint,
              ProjectDocumentStore::documentFingerprint(result.document));

    repository.openLibraryProject({kTransactionsProject, 1}, {});
    SceneDocument elsewhere = result.document;
    elsewhere.revision = 7;
    RepositoryTestLibrary::writeText(file, scene::SceneDocumentCodec().encode(elsewhere));
    expectFailure([&] { commit(request("edit-2", 1)); }, Code::revisionConflict,
                  "The project changed before the scene transaction committed.");
}

// A commit leaves the removal of the previous document's content and of the pending receipt
// (renamed out of the journal) to worker threads. Once they end, nothing temporary is left; when
// the process ends first, what they would have removed is swept by the next lock, and the
// project opens, replays and commits as usual.
TEST_F(SceneMutationTransactionTest, RemovalsLeftToWorkerThreadsAreSweptWhenTheProcessEndsFirst) {
    const fs::path package = library.packagePath(kTransactionsProject);
    const auto temporaryNames = [&] {
        std::vector<std::string> names;
        for (const fs::path& folder : {package, journal(), journal() / "committed"}) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.path().extension() == ".tmp") {
                    names.push_back(entry.path().filename().string());
                }
            }
        }
        return names;
    };
    const std::string previousContent = RepositoryTestLibrary::readText(package / "project.json");
    std::string preparedBytes;
    SceneMutationTransactionProcessor::Options options;
    options.stepCompleted = [&](SceneMutationTransactionStep step) {
        if (step == SceneMutationTransactionStep::preparedReceiptWritten) {
            preparedBytes = RepositoryTestLibrary::readText(journal() / "pending.json");
        }
    };
    auto transactor = processor(std::move(options));
    const SceneMutationIntentCommit first = commit(transactor, request("edit-1"));
    waitForDetachedWork();
    EXPECT_TRUE(temporaryNames().empty());
    EXPECT_FALSE(hasPending());
    ASSERT_FALSE(preparedBytes.empty());

    // What a process that ended before those removals leaves behind.
    RepositoryTestLibrary::writeText(
        package / (".project-" + support::makeLowercaseUUIDString() + ".json.tmp"),
        previousContent);
    RepositoryTestLibrary::writeText(
        journal() / (".receipt-" + support::makeLowercaseUUIDString() + ".tmp"), preparedBytes);
    ASSERT_EQ(temporaryNames().size(), 2U);

    FileProjectRepository reopened(library.root());
    EXPECT_EQ(reopened.openLibraryProject({kTransactionsProject, 1}, {}).document, first.document);
    SceneMutationTransactionProcessor again(reopened.layout(), reopened.locks(),
                                            reopened.documents(), {});
    const SceneMutationIntentCommit replay = commit(again, request("edit-1"));
    EXPECT_TRUE(replay.wasReplayed);
    EXPECT_EQ(replay.output, first.output);
    EXPECT_TRUE(temporaryNames().empty());
    EXPECT_EQ(commit(again, request("edit-2", 1), {2}).transaction.revision, 2);
    waitForDetachedWork();
    EXPECT_TRUE(temporaryNames().empty());
    EXPECT_FALSE(hasPending());
    EXPECT_EQ(counterOf(library.documentOnDisk(kTransactionsProject)), 2);
}

// ---- Crash safety ----

// What a clean run of the reference transaction produces, and how often it passes each file step.
struct ReferenceRun {
    SceneDocument committed;
    SceneMutationIntentCommit answer;
    std::vector<long long> consultations;
};

class SceneMutationTransactionCrashTest : public ::testing::Test {
public:
    ~SceneMutationTransactionCrashTest() override { FileOperationFaultInjector::clear(); }

    static SceneMutationIntentCommit run(const fs::path& root,
                                         SceneMutationTransactionProcessor::Options options = {}) {
        FileProjectRepository repository(root);
        options.clock = [] { return at(1900000000); };
        SceneMutationTransactionProcessor transactor(repository.layout(), repository.locks(),
                                                     repository.documents(), std::move(options));
        return transactor.commitSceneMutationIntent(
            request("crash-1"),
            [](const SceneDocument& current) {
                return std::vector<SceneOperationPayload>{settingCounter(current, 42)};
            },
            outputOf, {});
    }

    static ReferenceRun reference() {
        RepositoryTestLibrary library;
        library.addPackage(original());
        ReferenceRun reference;
        FileOperationFaultInjector::resetCounts();
        reference.answer = run(library.root());
        for (int step = 0; step < support::kFileOperationStepCount; ++step) {
            reference.consultations.push_back(FileOperationFaultInjector::consultationCount(
                static_cast<FileOperationStep>(step)));
        }
        reference.committed = library.documentOnDisk(kTransactionsProject);
        return reference;
    }

    static SceneDocument original() {
        return RepositoryTestLibrary::document(kTransactionsProject, 0, "Original");
    }

    // After an interruption: the disk holds the old or the new document, reopening settles the
    // journal, and the retried request ends with exactly one committed change and the stored
    // result.
    static void expectRecoverable(const RepositoryTestLibrary& library,
                                  const ReferenceRun& reference) {
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        EXPECT_TRUE(onDisk == original() || onDisk == reference.committed)
            << "revision " << onDisk.revision;

        FileProjectRepository reopened(library.root());
        const SceneDocument opened =
            reopened.openLibraryProject({kTransactionsProject, std::nullopt}, {}).document;
        EXPECT_TRUE(opened == original() || opened == reference.committed);

        const SceneMutationIntentCommit retried = run(library.root());
        EXPECT_EQ(retried.transaction, reference.answer.transaction);
        EXPECT_EQ(retried.output, reference.answer.output);
        EXPECT_EQ(library.documentOnDisk(kTransactionsProject), reference.committed);
        EXPECT_FALSE(fs::exists(library.packagePath(kTransactionsProject) /
                                ".transactions/scene-v1/pending.json"));
        // Once more: a pure replay, nothing advances.
        EXPECT_TRUE(run(library.root()).wasReplayed);
        EXPECT_EQ(library.documentOnDisk(kTransactionsProject).revision, 1);
    }
};

TEST_F(SceneMutationTransactionCrashTest, FailureAtEveryFileStepIsRecoverable) {
    const ReferenceRun clean = reference();
    int injected = 0;
    for (int step = 0; step < support::kFileOperationStepCount; ++step) {
        for (long long index = 0; index < clean.consultations[step]; ++index) {
            const auto fileStep = static_cast<FileOperationStep>(step);
            SCOPED_TRACE(std::string(support::toString(fileStep)) + " #" + std::to_string(index));
            RepositoryTestLibrary library;
            library.addPackage(original());
            FileOperationFaultInjector::failAt(fileStep, static_cast<int>(index), EIO);
            std::optional<ProjectOperationFailure> failure;
            try {
                run(library.root());
            } catch (const ProjectOperationFailure& caught) {
                failure = caught;
            }
            const bool fired = !FileOperationFaultInjector::isArmed(fileStep);
            FileOperationFaultInjector::clear();
            if (fired) {
                ++injected;
            }
            // What the answer says is what the disk holds: a success has committed; a failure
            // that reports the project unchanged leaves the old document and nothing that a later
            // recovery would roll forward.
            const bool pending = fs::exists(library.packagePath(kTransactionsProject) /
                                            ".transactions/scene-v1/pending.json");
            if (!failure) {
                EXPECT_EQ(library.documentOnDisk(kTransactionsProject), clean.committed);
                EXPECT_FALSE(pending);
            } else if (failure->projectUnchanged) {
                EXPECT_EQ(library.documentOnDisk(kTransactionsProject), original())
                    << failure->message;
                EXPECT_FALSE(pending) << failure->message;
            }
            expectRecoverable(library, clean);
            if (::testing::Test::HasFailure()) {
                return;
            }
        }
    }
    // Every step of the write path was reached: receipt and document writes, flushes, renames.
    for (FileOperationStep step :
         {FileOperationStep::write, FileOperationStep::fsync, FileOperationStep::rename,
          FileOperationStep::fsyncDirectory, FileOperationStep::remove}) {
        EXPECT_GT(clean.consultations[static_cast<int>(step)], 0) << support::toString(step);
    }
    EXPECT_GT(injected, 10);
}

// A change told "may have changed" must be one that can still be in the project: its document on
// disk, or a receipt the next open rolls forward. One failing
// file step at a time (EIO), and a disk that fills up at a step (every write from it on fails with
// ENOSPC, as on a full disk; the unsettled note cannot be written either).
TEST_F(SceneMutationTransactionCrashTest, AChangeToldMaybeMadeCanStillBeInTheProject) {
    const ReferenceRun clean = reference();
    int maybeMade = 0;
    for (const bool fullDisk : {false, true}) {
        for (int step = 0; step < support::kFileOperationStepCount; ++step) {
            for (long long index = 0; index < clean.consultations[step]; ++index) {
                const auto fileStep = static_cast<FileOperationStep>(step);
                SCOPED_TRACE(std::string(fullDisk ? "full disk from " : "") +
                             std::string(support::toString(fileStep)) + " #" +
                             std::to_string(index));

                RepositoryTestLibrary library;
                library.addPackage(original());
                if (fullDisk) {
                    FileOperationFaultInjector::failAlwaysFrom(fileStep, static_cast<int>(index),
                                                               ENOSPC);
                } else {
                    FileOperationFaultInjector::failAt(fileStep, static_cast<int>(index), EIO);
                }
                std::optional<ProjectOperationFailure> failure;
                try {
                    run(library.root());
                } catch (const ProjectOperationFailure& caught) {
                    failure = caught;
                }
                FileOperationFaultInjector::clear();
                if (!failure || failure->projectUnchanged) {
                    continue;
                }
                ++maybeMade;
                // The next open settles the journal: a change that could land has landed then.
                FileProjectRepository reopened(library.root());
                const SceneDocument opened =
                    reopened.openLibraryProject({kTransactionsProject, std::nullopt}, {}).document;
                EXPECT_EQ(opened, clean.committed) << failure->message;
            }
        }
    }
    EXPECT_GT(maybeMade, 0);
}

TEST_F(SceneMutationTransactionCrashTest, ProcessStoppedAfterEachDurableStepIsRecoverable) {
    const ReferenceRun clean = reference();
    for (SceneMutationTransactionStep stop :
         {SceneMutationTransactionStep::preparedReceiptWritten,
          SceneMutationTransactionStep::documentWritten, SceneMutationTransactionStep::committed}) {
        SCOPED_TRACE(static_cast<int>(stop));
        RepositoryTestLibrary library;
        library.addPackage(original());
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            SceneMutationTransactionProcessor::Options options;
            options.stepCompleted = [stop](SceneMutationTransactionStep step) {
                if (step == stop) {
                    ::_exit(0);
                }
            };
            try {
                run(library.root(), options);
            } catch (...) {
                return 2;
            }
            return 1;
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        ASSERT_EQ(*exitCode, 0) << "the child did not stop at the step";
        expectRecoverable(library, clean);
    }
}

// ---- Concurrency across processes ----

// Runs `body` in `count` forked processes released together; returns their exit codes, or fails
// the test when one does not finish within the deadline.
std::vector<int> runInProcesses(int count, const std::function<int(int)>& body) {
    int gate[2];
    if (::pipe(gate) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    std::vector<pid_t> children;
    for (int index = 0; index < count; ++index) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char go = 0;
            if (::read(gate[0], &go, 1) != 1) {
                ::_exit(90);
            }
            int code = 91;
            try {
                code = body(index);
            } catch (...) {
                code = 92;
            }
            ::_exit(code);
        }
        children.push_back(child);
    }
    ::close(gate[0]);
    const std::string go(static_cast<std::size_t>(count), 'g');
    EXPECT_EQ(::write(gate[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    ::close(gate[1]);

    std::vector<int> codes(children.size(), -1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (std::size_t index = 0; index < children.size(); ++index) {
        int status = 0;
        while (::waitpid(children[index], &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                for (pid_t child : children) {
                    ::kill(child, SIGKILL);
                    ::waitpid(child, nullptr, 0);
                }
                ADD_FAILURE() << "a process did not finish";
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        codes[index] = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
    return codes;
}

// 0 committed, 1 revision conflict, anything else a failure.
int commitInChild(const fs::path& root, const std::string& requestID, std::int64_t expected,
                  std::int64_t counter) {
    FileProjectRepository repository(root);
    try {
        repository.commitSceneMutationIntent(
            request(requestID, expected),
            [counter](const SceneDocument& current) {
                return std::vector<SceneOperationPayload>{settingCounter(current, counter)};
            },
            outputOf, {});
        return 0;
    } catch (const ProjectOperationFailure& failure) {
        return failure.code == Code::revisionConflict ? 1 : 3;
    }
}

TEST(SceneMutationTransactionConcurrencyTest, OneOfTwoProcessesAtTheSameRevisionWins) {
    RepositoryTestLibrary library;
    library.addPackage(RepositoryTestLibrary::document(kTransactionsProject, 0));
    for (int round = 0; round < 5; ++round) {
        const std::int64_t revision = library.documentOnDisk(kTransactionsProject).revision;
        const std::vector<int> codes = runInProcesses(2, [&](int index) {
            return commitInChild(library.root(),
                                 "r" + std::to_string(round) + "-" + std::to_string(index),
                                 revision, 100 * round + index + 1);
        });
        ASSERT_EQ(codes.size(), 2u);
        std::vector<int> sorted = codes;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1}));
        const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
        EXPECT_EQ(onDisk.revision, revision + 1);
        const int winner = codes[0] == 0 ? 0 : 1;
        EXPECT_EQ(counterOf(onDisk), 100 * round + winner + 1);
    }
}

TEST(SceneMutationTransactionConcurrencyTest, RetriedIncrementsFromTwoProcessesLoseNoUpdate) {
    RepositoryTestLibrary library;
    library.addPackage(RepositoryTestLibrary::document(kTransactionsProject, 0));
    constexpr int kIncrements = 15;
    const std::vector<int> codes = runInProcesses(2, [&](int index) {
        FileProjectRepository repository(library.root());
        std::int64_t expected = 0;
        int attempt = 0;
        for (int done = 0; done < kIncrements;) {
            const std::string requestID =
                "p" + std::to_string(index) + "-" + std::to_string(attempt++);
            try {
                const auto result = repository.commitSceneMutationIntent(
                    request(requestID, expected),
                    [](const SceneDocument& current) {
                        return std::vector<SceneOperationPayload>{
                            settingCounter(current, counterOf(current) + 1)};
                    },
                    outputOf, {});
                expected = result.transaction.revision;
                ++done;
            } catch (const ProjectOperationFailure& failure) {
                if (failure.code != Code::revisionConflict || !failure.currentRevision) {
                    return 3;
                }
                expected = *failure.currentRevision;
            }
        }
        return 0;
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
    EXPECT_EQ(onDisk.revision, 2 * kIncrements);
    EXPECT_EQ(counterOf(onDisk), 2 * kIncrements);
}

// Another program's document lands between a commit's last check and its rename (the rename
// exchanges the names, so the commit sees what it displaced). The commit is undone: the other
// document stays, no receipt of the commit is left, and the commit is told refused with the
// revision the disk holds, from which the project goes on.
TEST_F(SceneMutationTransactionTest, ACommitUndoneForAnotherWritersDocumentTellsItsRevision) {
    const fs::path document = library.packagePath(kTransactionsProject) / "project.json";
    SceneDocument outside = library.documentOnDisk(kTransactionsProject);
    outside.canvas.extensionFields.set("counter", JSONValue::integer(500));
    outside.revision += 1;
    const std::string outsideBytes = scene::SceneDocumentCodec().encode(outside);
    enum Fault {
        toldMade = 1,
        toldAnotherRevision = 2,
        otherFailure = 4,
        otherDocumentLost = 8,
        receiptLeft = 16,
        projectStuck = 32,
        notIntercepted = 64,
    };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        const auto interception = testing::landingOutsideDocuments(document, {outsideBytes});
        if (!interception.installed())
            return notIntercepted;
        int faults = 0;
        try {
            commit(request("mine"), {7});
            faults |= toldMade;
        } catch (const ProjectOperationFailure& failure) {
            if (failure.code != Code::revisionConflict ||
                failure.currentRevision != std::optional<std::int64_t>(outside.revision))
                faults |= toldAnotherRevision;
        } catch (...) {
            faults |= otherFailure;
        }
        if (interception.exchanges() == 0)
            faults |= notIntercepted;
        if (library.documentOnDisk(kTransactionsProject) != outside)
            faults |= otherDocumentLost;
        if (store().loadCommitted(request("mine").key) || hasPending())
            faults |= receiptLeft;
        try {
            commit(request("next", outside.revision), {9});
        } catch (...) {
            faults |= projectStuck;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// Waits until the entry `name` of the folder `watcher` watches is removed or renamed away.
void waitUntilGone(int watcher, const std::string& name) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(watcher, buffer, sizeof buffer);
        if (length <= 0) {
            return;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->len > 0 && name == event->name) {
                return;
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

// This commit's lock file is removed as it begins to write its prepared receipt, and another
// process, locking a new one, commits at once: it has built its change, or written its own
// prepared receipt, before this commit's receipt would land. A receipt written under a lost lock
// never lands: the writer that holds the lock is told made with its commit recorded, this one
// refused, and the disk holds the other change alone, with no receipt left pending.
TEST_F(SceneMutationTransactionTest, APreparedReceiptOfALostLockNeverLandsBesideTheLockHolders) {
    enum Fault {
        holderNotMade = 1,
        holderUnrecorded = 2,
        mineNotRefused = 4,
        diskWrong = 8,
        receiptLeft = 16,
        notIntercepted = 32,
    };
    struct Case {
        const char* name;
        // Where the other writer waits until this commit's receipt has left its temporary file:
        // after its own prepared receipt is written, else while it builds its change.
        bool afterItsReceipt;
    };
    const SceneDocument start = library.documentOnDisk(kTransactionsProject);
    for (const Case test : {Case{"the other writer builds its change", false},
                            Case{"the other writer's receipt is in place", true}}) {
        SCOPED_TRACE(test.name);
        fs::remove_all(library.packagePath(kTransactionsProject) / ".transactions");
        repository.documents().writeProjectDocumentAtomically(
            start, ProjectDocumentStore::CancellationPoint::none);
        fs::create_directories(journal());
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            const auto mine = static_cast<pid_t>(::gettid());
            const fs::path lockFile =
                library.root() / ".locks" / (std::string(kTransactionsProject) + ".lock");
            // `go` carries the name of this commit's temporary receipt file to the other
            // process; `ready` tells this one that the other holds the new lock.
            int go[2];
            int ready[2];
            if (::pipe(go) != 0 || ::pipe(ready) != 0) {
                return notIntercepted;
            }
            // The other process: it waits, at the point the case names, until this commit's
            // receipt file has gone from its temporary name (renamed into place or removed).
            const auto holderCommits = [&](const std::string& temporary) -> int {
                const int watcher = ::inotify_init1(IN_CLOEXEC);
                if (watcher < 0 || ::inotify_add_watch(watcher, journal().c_str(),
                                                       IN_DELETE | IN_MOVED_FROM) < 0) {
                    return notIntercepted;
                }
                const auto holdOn = [&] {
                    const char byte = 1;
                    if (::write(ready[1], &byte, 1) != 1) {
                        ::_exit(notIntercepted);
                    }
                    waitUntilGone(watcher, temporary);
                };
                FileProjectRepository own(library.root());
                SceneMutationTransactionProcessor::Options options;
                options.stepCompleted = [&](SceneMutationTransactionStep step) {
                    if (test.afterItsReceipt &&
                        step == SceneMutationTransactionStep::preparedReceiptWritten) {
                        holdOn();
                    }
                };
                SceneMutationTransactionProcessor transactor(own.layout(), own.locks(),
                                                             own.documents(), options);
                int faults = 0;
                try {
                    const SceneMutationIntentCommit made = transactor.commitSceneMutationIntent(
                        request("holder", start.revision),
                        [&](const SceneDocument& current) {
                            if (!test.afterItsReceipt) {
                                holdOn();
                            }
                            return std::vector<SceneOperationPayload>{settingCounter(current, 500)};
                        },
                        outputOf, {});
                    if (made.transaction.revision != start.revision + 1) {
                        faults |= holderNotMade;
                    }
                } catch (const ProjectOperationFailure& failure) {
                    std::fprintf(stderr, "the lock holder was told: %s\n", failure.message.c_str());
                    faults |= holderNotMade;
                }
                if (!store().loadCommitted(request("holder").key)) {
                    faults |= holderUnrecorded;
                }
                return faults;
            };
            // Forked while this process has one thread, before the interception starts its own:
            // a process forked beside other threads may inherit a lock one of them held (the
            // allocator's) and wait on it for ever.
            const pid_t holder = ::fork();
            if (holder == 0) {
                ::close(go[1]);
                ::close(ready[0]);
                std::string temporary;
                char byte = 0;
                while (::read(go[0], &byte, 1) == 1 && byte != '\n') {
                    temporary.push_back(byte);
                }
                ::_exit(byte == '\n' ? holderCommits(temporary) : notIntercepted);
            }
            if (holder < 0) {
                return notIntercepted;
            }
            ::close(go[0]);
            ::close(ready[1]);
            bool intercepted = false;
            bool handedOver = false;
            // The creation of this commit's receipt file, its temporary one.
            const testing::SystemCallInterception interception(
                __NR_openat,
                testing::SystemCallInterception::ArgumentFlags{2,
                                                               static_cast<std::uint32_t>(O_CREAT)},
                testing::SystemCallInterception::ThreadHandler(
                    [&](pid_t thread, const seccomp_data& call) {
                        const auto* path = reinterpret_cast<const char*>(call.args[1]);
                        if (thread != mine || intercepted || path == nullptr) {
                            return;
                        }
                        const std::string temporary = fs::path(path).filename().string();
                        if (!temporary.starts_with(".receipt-")) {
                            return;
                        }
                        intercepted = true;
                        fs::remove(lockFile);
                        const std::string line = temporary + "\n";
                        char byte = 0;
                        handedOver = ::write(go[1], line.data(), line.size()) ==
                                         static_cast<ssize_t>(line.size()) &&
                                     ::read(ready[0], &byte, 1) == 1;
                    }));
            if (!interception.installed()) {
                return notIntercepted;
            }
            int faults = 0;
            try {
                commit(request("mine", start.revision), {7});
                faults |= mineNotRefused;
            } catch (const ProjectOperationFailure& failure) {
                if (failure.code != Code::revisionConflict || !failure.projectUnchanged) {
                    std::fprintf(stderr, "this commit was told: %s\n", failure.message.c_str());
                    faults |= mineNotRefused;
                }
            }
            // Not handed over, the other process ends at once.
            ::close(go[1]);
            int status = 0;
            if (::waitpid(holder, &status, 0) != holder || !WIFEXITED(status) || !handedOver) {
                return faults | notIntercepted;
            }
            faults |= WEXITSTATUS(status);
            const SceneDocument onDisk = library.documentOnDisk(kTransactionsProject);
            if (counterOf(onDisk) != 500 || onDisk.revision != start.revision + 1) {
                faults |= diskWrong;
            }
            if (hasPending() || store().loadCommitted(request("mine").key)) {
                faults |= receiptLeft;
            }
            return faults;
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
    }
}

}  // namespace
}  // namespace mirel::repository
