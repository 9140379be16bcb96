#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/AbandonedTemporaryFileRemover.h"
#include "Mirel/Repository/Library/CompactDocumentText.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectLibraryLayout.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Repository/MediaImport/ProjectMediaCopyJournal.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileLock.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/SHA256.h"
#include "Mirel/Support/UUID.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"
#include "TestSupport/UnprivilegedChild.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using testing::RepositoryTestLibrary;

constexpr const char* kJournalProject = "project_journal";

// A prepared receipt of a change from `previous` to `prepared`, as a scene transaction writes it
// before replacing the document.
SceneMutationTransactionReceipt preparedReceipt(const SceneDocument& previous,
                                                const SceneDocument& prepared) {
    SceneMutationTransactionReceipt receipt;
    receipt.state = SceneMutationReceiptState::prepared;
    receipt.key = {kJournalProject, "mirel.scene.background.update", 1, "edit-1"};
    receipt.requestFingerprint = support::sha256Hex("request");
    receipt.previousDocumentFingerprint = ProjectDocumentStore::documentFingerprint(previous);
    receipt.committedDocumentFingerprint = ProjectDocumentStore::documentFingerprint(prepared);
    receipt.result = {kJournalProject,
                      "mirel.scene.background.update",
                      1,
                      previous.revision,
                      prepared.revision,
                      "edit-1",
                      true,
                      1,
                      std::chrono::system_clock::time_point(std::chrono::seconds(1714557600))};
    receipt.responsePayload = R"({"revision":1})";
    receipt.responsePayloadFingerprint = support::sha256Hex(receipt.responsePayload);
    receipt.preparedDocument = prepared;
    return receipt;
}

class SceneMutationRecoveryTest : public ::testing::Test {
public:
    SceneMutationRecoveryTest() { library.addPackage(previous); }

    SceneMutationTransactionReceiptStore store() const {
        return SceneMutationTransactionReceiptStore(library.packagePath(kJournalProject));
    }
    fs::path pendingPath() const {
        return library.packagePath(kJournalProject) / ".transactions/scene-v1/pending.json";
    }
    void expectInconsistentOnOpen() {
        try {
            repository.openLibraryProject({kJournalProject, std::nullopt}, {});
            FAIL() << "an inconsistent project opened";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectUnreadable);
            EXPECT_EQ(failure.message, "The scene transaction journal is inconsistent.");
            EXPECT_FALSE(failure.projectUnchanged);
        }
    }

    // An import copy recorded in the package's copy journal that no document names.
    fs::path recordedLeakedCopy() const {
        return library.packagePath(kJournalProject) / kLeakedCopy;
    }
    fs::path recordLeakedCopy() const {
        const std::string bytes = "the bytes of an import copy";
        fs::create_directories(recordedLeakedCopy().parent_path());
        RepositoryTestLibrary::writeText(recordedLeakedCopy(), bytes);
        ProjectMediaCopyJournal(library.packagePath(kJournalProject))
            .record({kLeakedCopy, static_cast<std::int64_t>(bytes.size()),
                     "sha256:" + support::sha256Hex(bytes)});
        return recordedLeakedCopy();
    }

    static constexpr const char* kLeakedCopy = "Assets/Backgrounds/asset_leaked.png";
    RepositoryTestLibrary library;
    SceneDocument previous = RepositoryTestLibrary::document(kJournalProject, 0, "Before");
    SceneDocument prepared = RepositoryTestLibrary::document(kJournalProject, 1, "After");
    FileProjectRepository repository{library.root()};
};

TEST_F(SceneMutationRecoveryTest, PackageWithoutJournalIsLeftUntouched) {
    EXPECT_EQ(repository.openLibraryProject({kJournalProject, 0}, {}).document, previous);
    EXPECT_FALSE(fs::exists(library.packagePath(kJournalProject) / ".transactions"));
}

TEST_F(SceneMutationRecoveryTest, PreparedButUnwrittenTransactionIsCompletedOnTheNextMutationLock) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);

    const auto opened = repository.openLibraryProject({kJournalProject, std::nullopt}, {});
    EXPECT_EQ(opened.document, prepared);
    EXPECT_EQ(opened.summary.revision, 1);
    EXPECT_EQ(library.documentOnDisk(kJournalProject), prepared);
    EXPECT_FALSE(fs::exists(pendingPath()));
    const auto committed = store().loadCommitted(receipt.key);
    ASSERT_TRUE(committed.has_value());
    EXPECT_EQ(committed->state, SceneMutationReceiptState::committed);
    EXPECT_FALSE(committed->preparedDocument.has_value());
    EXPECT_EQ(committed->result, receipt.result);
    EXPECT_EQ(committed->responsePayload, receipt.responsePayload);
}

TEST_F(SceneMutationRecoveryTest, WrittenButUnrecordedTransactionIsOnlyCommitted) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);
    repository.documents().writeProjectDocumentAtomically(
        prepared, ProjectDocumentStore::CancellationPoint::none);
    const auto modified =
        fs::last_write_time(library.packagePath(kJournalProject) / "project.json");

    EXPECT_EQ(repository.openLibraryProject({kJournalProject, 1}, {}).document, prepared);
    EXPECT_EQ(fs::last_write_time(library.packagePath(kJournalProject) / "project.json"), modified);
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_TRUE(store().loadCommitted(receipt.key).has_value());
}

TEST_F(SceneMutationRecoveryTest, MatchingCommittedReceiptOnlyRemovesThePendingOne) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);
    repository.documents().writeProjectDocumentAtomically(
        prepared, ProjectDocumentStore::CancellationPoint::none);
    auto committed = receipt;
    committed.state = SceneMutationReceiptState::committed;
    committed.preparedDocument.reset();
    // Written beside the pending receipt, as a crash between the two steps leaves it.
    const fs::path committedFolder =
        library.packagePath(kJournalProject) / ".transactions/scene-v1/committed";
    fs::create_directories(committedFolder);
    const fs::path pendingCopy = library.outside() / "pending.json";
    fs::copy_file(pendingPath(), pendingCopy);
    store().writeCommitted(committed);
    fs::copy_file(pendingCopy, pendingPath());

    EXPECT_EQ(repository.openLibraryProject({kJournalProject, 1}, {}).document, prepared);
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_EQ(store().loadCommitted(receipt.key), committed);
}

TEST_F(SceneMutationRecoveryTest, DisagreementsWithTheJournalRefuseTheProjectAndChangeNothing) {
    struct Case {
        const char* name;
        void (*prepare)(SceneMutationRecoveryTest& test, SceneMutationTransactionReceipt& receipt);
    };
    const Case cases[] = {
        {"document changed by someone else",
         [](SceneMutationRecoveryTest& test, SceneMutationTransactionReceipt&) {
             test.repository.documents().writeProjectDocumentAtomically(
                 RepositoryTestLibrary::document(kJournalProject, 0, "Elsewhere"),
                 ProjectDocumentStore::CancellationPoint::none);
         }},
        {"previous revision differs",
         [](SceneMutationRecoveryTest&, SceneMutationTransactionReceipt& receipt) {
             receipt.result.previousRevision = 5;
             receipt.result.revision = 6;
         }},
        {"response payload fingerprint differs",
         [](SceneMutationRecoveryTest&, SceneMutationTransactionReceipt& receipt) {
             receipt.responsePayload = R"({"revision":2})";
         }},
        // The prepared document must be the result's: same revision, same modification time.
        {"prepared document at another revision",
         [](SceneMutationRecoveryTest&, SceneMutationTransactionReceipt& receipt) {
             receipt.preparedDocument->revision = 2;
             receipt.committedDocumentFingerprint =
                 ProjectDocumentStore::documentFingerprint(*receipt.preparedDocument);
         }},
        {"prepared document modified at another time",
         [](SceneMutationRecoveryTest&, SceneMutationTransactionReceipt& receipt) {
             receipt.preparedDocument->metadata.updatedAt += std::chrono::seconds(1);
             receipt.committedDocumentFingerprint =
                 ProjectDocumentStore::documentFingerprint(*receipt.preparedDocument);
         }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        RepositoryTestLibrary::writeText(library.packagePath(kJournalProject) / "project.json", "");
        repository.documents().writeProjectDocumentAtomically(
            previous, ProjectDocumentStore::CancellationPoint::none);
        fs::remove_all(library.packagePath(kJournalProject) / ".transactions");
        auto receipt = preparedReceipt(previous, prepared);
        testCase.prepare(*this, receipt);
        store().writePrepared(receipt);
        const std::string before =
            RepositoryTestLibrary::readText(library.packagePath(kJournalProject) / "project.json");
        // A copy this library recorded that no document names: a recovery that went ahead would
        // sweep it, a refused one must not.
        const fs::path leaked = recordLeakedCopy();

        expectInconsistentOnOpen();
        EXPECT_EQ(
            RepositoryTestLibrary::readText(library.packagePath(kJournalProject) / "project.json"),
            before);
        EXPECT_TRUE(fs::exists(pendingPath()));
        EXPECT_TRUE(fs::exists(leaked));
    }
}

// A prepared receipt written, by a writer that lost its lock, over a document that another
// request's acknowledged commit has replaced since (it committed the same revision from the same
// document) can never be rolled forward: the next lock withdraws it and the project opens with that
// commit. Without that commit's receipt the same disagreement still refuses the project.
TEST_F(SceneMutationRecoveryTest, AReceiptWrittenOverAReplacedBaseIsWithdrawnNotRefused) {
    SceneDocument elsewhere = RepositoryTestLibrary::document(kJournalProject, 1, "Elsewhere");
    SceneMutationTransactionReceipt other = preparedReceipt(previous, elsewhere);
    other.key.requestID = other.result.requestID = "edit-other";
    for (const bool otherRecorded : {true, false}) {
        SCOPED_TRACE(otherRecorded ? "the other commit recorded" : "no record of it");
        fs::remove_all(library.packagePath(kJournalProject) / ".transactions");
        if (otherRecorded) {
            store().writeCommitted(SceneMutationRecovery::committedReceipt(other));
        }
        repository.documents().writeProjectDocumentAtomically(
            elsewhere, ProjectDocumentStore::CancellationPoint::none);
        store().writePrepared(preparedReceipt(previous, prepared));
        if (!otherRecorded) {
            expectInconsistentOnOpen();
            EXPECT_TRUE(fs::exists(pendingPath()));
            continue;
        }
        EXPECT_EQ(repository.openLibraryProject({kJournalProject, std::nullopt}, {}).document,
                  elsewhere);
        EXPECT_FALSE(fs::exists(pendingPath()));
        EXPECT_EQ(library.documentOnDisk(kJournalProject), elsewhere);
    }
}

// The same receipt whose own commit was recorded as well was acknowledged, and its document is not
// on disk: that is not withdrawn as if it had never been made, the project is refused.
TEST_F(SceneMutationRecoveryTest, AnAcknowledgedReceiptOverAReplacedBaseIsNotWithdrawn) {
    SceneDocument elsewhere = RepositoryTestLibrary::document(kJournalProject, 1, "Elsewhere");
    SceneMutationTransactionReceipt other = preparedReceipt(previous, elsewhere);
    other.key.requestID = other.result.requestID = "edit-other";
    store().writeCommitted(SceneMutationRecovery::committedReceipt(other));
    repository.documents().writeProjectDocumentAtomically(
        elsewhere, ProjectDocumentStore::CancellationPoint::none);
    const SceneMutationTransactionReceipt own = preparedReceipt(previous, prepared);
    store().writeCommitted(SceneMutationRecovery::committedReceipt(own));
    store().writePrepared(own);
    expectInconsistentOnOpen();
    EXPECT_TRUE(fs::exists(pendingPath()));
    EXPECT_EQ(library.documentOnDisk(kJournalProject), elsewhere);
}

TEST_F(SceneMutationRecoveryTest, ReceiptWithAnInvalidKeyFailsWithTheKeysOwnFailure) {
    auto receipt = preparedReceipt(previous, prepared);
    receipt.key.requestID = "edit..1";
    receipt.result.requestID = receipt.key.requestID;
    store().writePrepared(receipt);
    try {
        repository.openLibraryProject({kJournalProject, std::nullopt}, {});
        FAIL() << "a receipt with an invalid key was accepted";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::invalidRequestID);
        EXPECT_EQ(failure.message, "The request identifier is invalid.");
    }
    EXPECT_TRUE(fs::exists(pendingPath()));
}

TEST_F(SceneMutationRecoveryTest, CommittedReceiptThatDiffersByOneByteIsInconsistent) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);
    const fs::path pendingCopy = library.outside() / "pending.json";
    fs::copy_file(pendingPath(), pendingCopy);
    auto committed = receipt;
    committed.state = SceneMutationReceiptState::committed;
    committed.preparedDocument.reset();
    committed.responsePayload = R"({"revision":2})";
    committed.responsePayloadFingerprint = support::sha256Hex(committed.responsePayload);
    store().writeCommitted(committed);
    fs::copy_file(pendingCopy, pendingPath());

    expectInconsistentOnOpen();
    EXPECT_EQ(library.documentOnDisk(kJournalProject), previous);
}

// ---- The receipt store's own encoding, verification and path checks ----

TEST_F(SceneMutationRecoveryTest, PreparedReceiptWithTheDocumentSplicedInIsTheReceiptsOwnEncoding) {
    // Texts that the pretty form must carry through unchanged: spaces, escapes, quotes and
    // braces inside strings, and text outside ASCII.
    SceneDocument tricky = prepared;
    tricky.metadata.name = "A \"quoted\" {name} : [with] , spaces\\ and \u00e9";
    tricky.extensionFields.set("notes", scene::JSONObject{{"line", "one\ntwo\tthree"},
                                                          {"empty", scene::JSONObject{}},
                                                          {"list", scene::JSONArray{}},
                                                          {"previousDocumentFingerprint",
                                                           "\"previousDocumentFingerprint\":"}});
    for (const bool withMedia : {false, true}) {
        SCOPED_TRACE(withMedia);
        auto receipt = preparedReceipt(previous, tricky);
        if (withMedia) {
            receipt.mediaRecovery =
                scene::JSONObject{{"a b", "c , d"}, {"nested", scene::JSONArray{1, 2}}};
        }
        // Made with a stand-in fingerprint, completed afterwards.
        auto provisional = receipt;
        provisional.committedDocumentFingerprint = std::string(64, '0');
        std::string spliced = SceneMutationTransactionReceiptStore::encodePreparedReceipt(
            provisional, scene::SceneDocumentCodec().encode(tricky));
        SceneMutationTransactionReceiptStore::replaceCommittedDocumentFingerprint(
            spliced, receipt.committedDocumentFingerprint);
        EXPECT_EQ(spliced, SceneMutationTransactionReceiptStore::encodeReceipt(receipt));
        // The same bytes from the document's compact text.
        const auto compact = CompactDocumentText::of(
            std::make_shared<const std::string>(scene::SceneDocumentCodec().encode(tricky)));
        ASSERT_NE(compact, nullptr);
        std::string fromCompact =
            SceneMutationTransactionReceiptStore::encodePreparedReceiptWithCompactDocument(
                provisional, compact->text());
        SceneMutationTransactionReceiptStore::replaceCommittedDocumentFingerprint(
            fromCompact, receipt.committedDocumentFingerprint);
        EXPECT_EQ(fromCompact, spliced);
        EXPECT_EQ(SceneMutationTransactionReceipt::fromJSON(
                      scene::LosslessJSONValueCodec::decode(spliced)),
                  receipt);
    }
}

// Withdrawing takes only the receipt of the same key and request: another request's stays in
// place byte for byte, and with none there is nothing to withdraw. Nothing is left beside it.
TEST_F(SceneMutationRecoveryTest, WithdrawingAPendingReceiptTakesOnlyItsOwn) {
    const auto receipt = preparedReceipt(previous, prepared);
    auto otherRequest = receipt;
    otherRequest.requestFingerprint = support::sha256Hex("another request");
    auto otherKey = receipt;
    otherKey.key.requestID = "edit-2";

    EXPECT_FALSE(store().withdrawPending(receipt));
    store().writePrepared(receipt);
    const std::string stored = RepositoryTestLibrary::readText(pendingPath());
    // What is checked just after the taking does not keep another's receipt from going back.
    const auto failing = [] { throw std::runtime_error("lost"); };
    for (const auto* other : {&otherRequest, &otherKey}) {
        EXPECT_FALSE(store().withdrawPending(*other));
        EXPECT_FALSE(store().withdrawPending(*other, failing));
        EXPECT_EQ(RepositoryTestLibrary::readText(pendingPath()), stored);
    }
    // This transaction's is gone also when the check fails, which is told.
    EXPECT_THROW(store().withdrawPending(receipt, failing), std::runtime_error);
    EXPECT_FALSE(fs::exists(pendingPath()));
    store().writePrepared(receipt);
    int checks = 0;
    EXPECT_TRUE(store().withdrawPending(receipt, [&] {
        ++checks;
        EXPECT_FALSE(fs::exists(pendingPath()));
    }));
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_FALSE(store().withdrawPending(receipt));
    const fs::path journal = library.packagePath(kJournalProject) / ".transactions/scene-v1";
    for (const auto& entry : fs::directory_iterator(journal)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    // A recovery that puts the taken receipt back while it is away may roll it forward: the
    // withdrawal is not told, and the receipt stays where the recovery put it.
    store().writePrepared(receipt);
    EXPECT_ANY_THROW(store().withdrawPending(receipt, [&] {
        for (const auto& entry : fs::directory_iterator(journal)) {
            if (entry.is_regular_file()) {
                fs::rename(entry.path(), pendingPath());
            }
        }
    }));
    EXPECT_TRUE(fs::exists(pendingPath()));
}

// Another request's receipt taken by a withdrawal is never lost: the sweep of a lock taken while
// it is away leaves it alone, and when a new receipt took its place it is kept beside that one,
// which stays as it was, rather than being swept away as a temporary file this code staged.
TEST_F(SceneMutationRecoveryTest, AnotherRequestsWithdrawnReceiptOutlivesTheSweep) {
    const auto receipt = preparedReceipt(previous, prepared);
    auto other = receipt;
    other.requestFingerprint = support::sha256Hex("another request");
    const fs::path package = library.packagePath(kJournalProject);
    const auto sweep = [&] {
        AbandonedTemporaryFileRemover::removeAbandonedTemporaryFiles(package);
    };
    const auto journalFilesHolding = [&](const std::string& bytes) {
        int found = 0;
        for (const auto& entry : fs::directory_iterator(package / ".transactions/scene-v1")) {
            found +=
                entry.is_regular_file() && RepositoryTestLibrary::readText(entry.path()) == bytes;
        }
        return found;
    };

    store().writePrepared(receipt);
    const std::string stored = RepositoryTestLibrary::readText(pendingPath());
    // A lock taken by another writer while the receipt is away sweeps the journal.
    EXPECT_FALSE(store().withdrawPending(other, sweep));
    EXPECT_EQ(RepositoryTestLibrary::readText(pendingPath()), stored);
    EXPECT_EQ(journalFilesHolding(stored), 1);

    // A new receipt lands before the put-back: it is not replaced, and the taken one survives.
    const std::string newer = "{\"newer\":true}";
    EXPECT_THROW(store().withdrawPending(
                     other, [&] { RepositoryTestLibrary::writeText(pendingPath(), newer); }),
                 support::FileOperationFailure);
    EXPECT_EQ(RepositoryTestLibrary::readText(pendingPath()), newer);
    sweep();
    EXPECT_EQ(RepositoryTestLibrary::readText(pendingPath()), newer);
    EXPECT_EQ(journalFilesHolding(stored), 1);
}

// Two writers that lost their locks withdraw at once: one takes the other's receipt from its place
// and, while it holds it aside, a third writer's prepared receipt lands there (before or after the
// receipt's own writer looks), so that it cannot be put back. The receipt's own writer takes it
// from aside and is told withdrawn, never that it is gone; the other finds nothing to put back and
// leaves the third receipt as it is; nothing stays aside.
TEST_F(SceneMutationRecoveryTest, AReceiptHeldAsideByAnotherWithdrawalIsWithdrawnByItsOwnWriter) {
    const auto receipt = preparedReceipt(previous, prepared);
    auto other = receipt;
    other.key.requestID = "edit-2";
    auto third = receipt;
    third.key.requestID = "edit-3";
    const fs::path journal = library.packagePath(kJournalProject) / ".transactions/scene-v1";
    for (const bool thirdFirst : {false, true}) {
        SCOPED_TRACE(thirdFirst ? "third receipt first" : "own writer first");
        fs::remove(pendingPath());
        store().writePrepared(receipt);
        std::optional<bool> ownWithdrawn;
        EXPECT_FALSE(store().withdrawPending(other, [&] {
            if (thirdFirst) {
                store().writePrepared(third);
            }
            ownWithdrawn = store().withdrawPending(receipt);
            if (!thirdFirst) {
                store().writePrepared(third);
            }
        }));
        EXPECT_EQ(ownWithdrawn, std::optional<bool>(true));
        const auto pending = store().loadPending();
        ASSERT_TRUE(pending.has_value());
        EXPECT_EQ(pending->key, third.key);
        for (const auto& entry : fs::directory_iterator(journal)) {
            EXPECT_TRUE(entry.is_directory() || entry.path() == pendingPath()) << entry.path();
        }
    }
}

// A writer killed while it had a receipt taken away to withdraw it leaves it under its temporary
// name: the next lock's recovery judges it as it would have judged pending.json and rolls the
// change forward. One whose documents the package no longer holds is left untouched.
TEST_F(SceneMutationRecoveryTest, ReceiptLeftByAKilledWithdrawalIsRecovered) {
    const auto receipt = preparedReceipt(previous, prepared);
    const fs::path journal = library.packagePath(kJournalProject) / ".transactions/scene-v1";
    auto stale = receipt;
    stale.key.requestID = "edit-0";
    stale.previousDocumentFingerprint = support::sha256Hex("an older document");
    stale.committedDocumentFingerprint = support::sha256Hex("another older document");
    store().writePrepared(stale);
    const fs::path staleLeft =
        journal / (".withdrawn-" + support::makeLowercaseUUIDString() + ".tmp");
    fs::rename(pendingPath(), staleLeft);
    const std::string staleBytes = RepositoryTestLibrary::readText(staleLeft);
    store().writePrepared(receipt);
    fs::rename(pendingPath(),
               journal / (".withdrawn-" + support::makeLowercaseUUIDString() + ".tmp"));

    EXPECT_EQ(repository.openLibraryProject({kJournalProject, std::nullopt}, {}).document,
              prepared);
    EXPECT_EQ(library.documentOnDisk(kJournalProject), prepared);
    EXPECT_TRUE(store().loadCommitted(receipt.key).has_value());
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_EQ(RepositoryTestLibrary::readText(staleLeft), staleBytes);
    EXPECT_FALSE(store().loadCommitted(stale.key).has_value());
}

// A prepared receipt written before its committed document fingerprint is known holds, once
// stored, exactly the bytes of the receipt made with that fingerprint from the start.
TEST_F(SceneMutationRecoveryTest, PreparedReceiptCompletedWithItsFingerprintIsTheReceiptsEncoding) {
    const auto receipt = preparedReceipt(previous, prepared);
    auto provisional = receipt;
    provisional.committedDocumentFingerprint = std::string(64, '0');
    const std::string standIn = SceneMutationTransactionReceiptStore::encodeReceipt(provisional);
    int asked = 0;
    store().writePreparedCompletingFingerprint(provisional, standIn, [&] {
        ++asked;
        return receipt.committedDocumentFingerprint;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(RepositoryTestLibrary::readText(pendingPath()),
              SceneMutationTransactionReceiptStore::encodeReceipt(receipt));
    EXPECT_EQ(store().loadPending(), receipt);
    store().discardPending(receipt);

    // A fingerprint of another length, or bytes without the stand-in in front, write nothing.
    EXPECT_THROW(store().writePreparedCompletingFingerprint(provisional, standIn,
                                                            [] { return std::string(63, 'a'); }),
                 std::logic_error);
    EXPECT_THROW(store().writePreparedCompletingFingerprint(provisional, "{\"formatVersion\":1}",
                                                            [&] { return std::string(64, 'a'); }),
                 std::logic_error);
    EXPECT_FALSE(fs::exists(pendingPath()));
    for (const auto& entry :
         fs::directory_iterator(library.packagePath(kJournalProject) / ".transactions/scene-v1")) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
}

TEST_F(SceneMutationRecoveryTest, ReceiptThatDoesNotReadBackEqualIsRefusedAndLeavesNothing) {
    const auto receipt = preparedReceipt(previous, prepared);
    const fs::path journal = library.packagePath(kJournalProject) / ".transactions/scene-v1";
    {
        const support::ScopedFileOperationFault unreadable(support::FileOperationStep::read);
        EXPECT_THROW(store().writePrepared(receipt), support::FileOperationFailure);
    }
    EXPECT_FALSE(fs::exists(pendingPath()));
    for (const auto& entry : fs::directory_iterator(journal)) {
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    // Bytes that are not the receipt's encoding are stored as given only when they read back
    // equal; the next load then refuses them.
    store().writePrepared(receipt, std::string("{\"formatVersion\":1}"));
    EXPECT_THROW(store().loadPending(), ProjectOperationFailure);
}

TEST_F(SceneMutationRecoveryTest, JournalEntriesReachedThroughLinksAreRefused) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);
    const fs::path journal = library.packagePath(kJournalProject) / ".transactions/scene-v1";
    const fs::path outsidePending = library.outside() / "pending.json";
    fs::create_directories(library.outside());
    fs::rename(pendingPath(), outsidePending);
    fs::create_symlink(outsidePending, pendingPath());
    const auto expectRefused = [&](const std::string& message) {
        try {
            store().loadPending();
            FAIL() << "a linked journal entry was read";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, message);
        }
    };
    expectRefused("A scene transaction path is unsafe.");
    fs::remove(pendingPath());
    // A link that stays inside the package is still no regular file of the journal.
    fs::copy_file(outsidePending, journal / "real.json");
    fs::create_symlink(journal / "real.json", pendingPath());
    expectRefused("A scene transaction receipt is unsafe.");
    fs::remove(pendingPath());
    // A linked journal folder.
    fs::rename(journal, library.outside() / "scene-v1");
    fs::create_directory_symlink(library.outside() / "scene-v1", journal);
    expectRefused("The scene transaction store is unsafe.");
}

// Another writer (another process, the agent's helper, a recovery) changes the journal between the
// store's look at a receipt and its read: at the second look at the entry, or just before the read
// opens it, with what it did put back (or not) at the first look after that open. A receipt it
// removed or took aside is no receipt, as it was when the read opened it, and one it put back
// stays as it was; a hostile entry that stays in its place, or a journal folder that became a
// file or a link (which hides whether a receipt is there), is refused.
TEST_F(SceneMutationRecoveryTest, ReceiptChangedBetweenItsLookAndItsReadIsJudgedAsItWasRead) {
    const fs::path journal = library.packagePath(kJournalProject) / ".transactions/scene-v1";
    const fs::path aside = journal / (".withdrawn-" + support::makeLowercaseUUIDString() + ".tmp");
    using Action = void (*)(const fs::path& pending, const fs::path& aside);
    const auto removeIt = [](const fs::path& pending, const fs::path&) { fs::remove(pending); };
    const auto takeItAside = [](const fs::path& pending, const fs::path& aside) {
        fs::rename(pending, aside);
    };
    const auto putItBack = [](const fs::path& pending, const fs::path& aside) {
        fs::rename(aside, pending);
    };
    // Only root can give a file away; the copy is left to a read as the user's where that fails.
    const Action handACopyToAnotherUser = [](const fs::path& pending, const fs::path& aside) {
        fs::rename(pending, aside);
        fs::copy_file(aside, pending);
        [[maybe_unused]] const int given = ::chown(pending.c_str(), 65534, 65534);
    };
    const auto replaceFolderByDanglingLink = [](const fs::path& pending, const fs::path&) {
        const fs::path folder = pending.parent_path();
        fs::rename(folder, folder.string() + ".away");
        fs::create_symlink(folder.string() + ".nowhere", folder);
    };
    struct Case {
        const char* name;
        int look;  // the look at the entry that `atLook` comes before
        Action atLook;
        Action beforeOpen;
        Action afterOpen;
        const char* outcome;  // "none", "read", or the refusal
        bool receiptStays;
    };
    const Case cases[] = {
        {"removed after the first look", 2, removeIt, nullptr, nullptr, "none", false},
        {"removed just before the read", 0, nullptr, removeIt, nullptr, "none", false},
        {"taken aside before the read and put back", 0, nullptr, takeItAside, putItBack, "none",
         true},
        {"a link to a receipt inside the package put in its place", 0, nullptr,
         [](const fs::path& pending, const fs::path& aside) {
             fs::rename(pending, aside);
             fs::create_symlink(aside, pending);
         },
         nullptr, "A scene transaction receipt is unsafe.", false},
        {"a folder put in its place", 0, nullptr,
         [](const fs::path& pending, const fs::path& aside) {
             fs::rename(pending, aside);
             fs::create_directory(pending);
         },
         nullptr, "A scene transaction receipt is unsafe.", false},
        {"its journal folder replaced by a file before the first look", 1,
         [](const fs::path& pending, const fs::path&) {
             const fs::path folder = pending.parent_path();
             fs::rename(folder, folder.string() + ".away");
             RepositoryTestLibrary::writeText(folder, "not a folder");
         },
         nullptr, nullptr, "A scene transaction receipt is unsafe.", false},
        {"another user's copy put in its place just before the read", 0, nullptr,
         handACopyToAnotherUser, nullptr, "A scene transaction receipt is unsafe.", false},
        // A link that leads nowhere hides the receipt as a file does, before the look or after.
        {"its journal folder replaced by a dangling link before the first look", 1,
         replaceFolderByDanglingLink, nullptr, nullptr, "A scene transaction receipt is unsafe.",
         false},
        {"its journal folder replaced by a dangling link after the first look", 2,
         replaceFolderByDanglingLink, nullptr, nullptr, "A scene transaction receipt is unsafe.",
         false},
    };
    const auto receipt = preparedReceipt(previous, prepared);
    const fs::path outcomeFile = library.outside() / "outcome.txt";
    fs::create_directories(library.outside());
    for (const Case& testCase : cases) {
        if (testCase.beforeOpen == handACopyToAnotherUser && ::geteuid() != 0) {
            continue;
        }
        SCOPED_TRACE(testCase.name);
        fs::remove_all(library.packagePath(kJournalProject) / ".transactions");
        store().writePrepared(receipt);
        const std::string bytes = RepositoryTestLibrary::readText(pendingPath());
        const std::string pending = pendingPath().string();
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            const auto mine = static_cast<pid_t>(::gettid());
            int looks = 0;
            bool opened = false;
            int acted = 0;
            const testing::SystemCallInterception interception(
                {__NR_newfstatat, __NR_openat},
                testing::SystemCallInterception::ThreadHandler(
                    [&](pid_t thread, const seccomp_data& call) {
                        const auto* path = reinterpret_cast<const char*>(call.args[1]);
                        if (thread != mine || path == nullptr ||
                            !std::string_view(path).ends_with("pending.json")) {
                            return;
                        }
                        if (call.nr == __NR_openat) {
                            // The read's open (a write's would create the file).
                            if ((call.args[2] & O_CREAT) == 0 && looks > 0) {
                                if (testCase.beforeOpen != nullptr && acted == 0) {
                                    testCase.beforeOpen(pending, aside);
                                    ++acted;
                                }
                                opened = true;
                            }
                        } else if (opened) {
                            if (testCase.afterOpen != nullptr) {
                                testCase.afterOpen(pending, aside);
                                ++acted;
                            }
                            opened = false;
                        } else if (path == pending && ++looks == testCase.look &&
                                   testCase.atLook != nullptr) {
                            testCase.atLook(pending, aside);
                            ++acted;
                        }
                    }));
            if (!interception.installed()) {
                return 2;
            }
            std::string outcome;
            try {
                const auto loaded = store().loadPending();
                outcome = !loaded ? "none" : *loaded == receipt ? "read" : "another receipt";
            } catch (const ProjectOperationFailure& failure) {
                outcome = failure.message;
            } catch (...) {
                outcome = "another failure";
            }
            RepositoryTestLibrary::writeText(outcomeFile, outcome);
            const int expectedActions = (testCase.atLook != nullptr) +
                                        (testCase.beforeOpen != nullptr) +
                                        (testCase.afterOpen != nullptr);
            return acted == expectedActions ? 0 : 2;
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "the other writer did not act where the case says";
        EXPECT_EQ(RepositoryTestLibrary::readText(outcomeFile), testCase.outcome);
        if (testCase.receiptStays) {
            EXPECT_EQ(RepositoryTestLibrary::readText(pendingPath()), bytes);
            EXPECT_EQ(store().loadPending(), receipt);
        }
        fs::remove(outcomeFile);
        std::error_code ignored;
        fs::remove(aside, ignored);
        fs::remove_all(journal.string() + ".away");
    }
}

// A package its user cannot write (permissions that an ordinary user cannot override) is judged
// as a writable one is: a transaction that can be settled waits and the project opens as it lies
// on disk, an inconsistent or unsafe journal refuses it. Nothing in the package changes.
TEST_F(SceneMutationRecoveryTest, ReadOnlyPackageIsJudgedAsAWritableOneIs) {
    struct Case {
        const char* name;
        void (*prepare)(SceneMutationRecoveryTest& test);
        const char* refusal;  // nothing: opens with the document on disk
    };
    const Case cases[] = {
        {"transaction that can be settled", [](SceneMutationRecoveryTest&) {}, nullptr},
        {"document changed by someone else",
         [](SceneMutationRecoveryTest& test) {
             test.repository.documents().writeProjectDocumentAtomically(
                 RepositoryTestLibrary::document(kJournalProject, 0, "Elsewhere"),
                 ProjectDocumentStore::CancellationPoint::none);
         },
         "The scene transaction journal is inconsistent."},
        {"pending receipt through a link",
         [](SceneMutationRecoveryTest& test) {
             fs::create_directories(test.library.outside());
             const fs::path outside = test.library.outside() / "pending.json";
             fs::rename(test.pendingPath(), outside);
             fs::create_symlink(outside, test.pendingPath());
         },
         "A scene transaction path is unsafe."},
    };
    const fs::path package = library.packagePath(kJournalProject);
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(package / ".transactions");
        repository.documents().writeProjectDocumentAtomically(
            previous, ProjectDocumentStore::CancellationPoint::none);
        store().writePrepared(preparedReceipt(previous, prepared));
        testCase.prepare(*this);
        recordLeakedCopy();
        const std::string before = RepositoryTestLibrary::readText(package / "project.json");

        mirel::testing::setTreeWritable(package, false);
        const int status = mirel::testing::runUnprivileged(package, [&] {
            try {
                const SceneDocument opened =
                    FileProjectRepository(library.root())
                        .openLibraryProject({kJournalProject, std::nullopt}, {})
                        .document;
                return testCase.refusal == nullptr && opened.metadata.name == "Before" ? 0 : 3;
            } catch (const ProjectOperationFailure& failure) {
                std::fprintf(stderr, "refused: %s\n", failure.message.c_str());
                return testCase.refusal != nullptr && failure.message == testCase.refusal ? 0 : 4;
            }
        });
        mirel::testing::setTreeWritable(package, true);
        if (status == mirel::testing::kUnprivilegedChildUnavailable) {
            GTEST_SKIP() << "file permissions cannot be made to hold here";
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(RepositoryTestLibrary::readText(package / "project.json"), before);
        EXPECT_TRUE(fs::is_symlink(pendingPath()) || fs::exists(pendingPath()));
        EXPECT_TRUE(fs::exists(recordedLeakedCopy()));
    }
}

// A recovery that judged an interrupted transaction is paused before its write while its lock file
// is removed: another writer locks a new file, finishes that transaction itself and commits one
// more change, which it is told is made. The paused recovery then writes nothing over that
// commit: its lock is taken again, and finds nothing left to settle.
TEST_F(SceneMutationRecoveryTest, ARecoveryThatLostItsLockNeverOverwritesAnAcknowledgedCommit) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);

    std::optional<scene::JSONValue> acknowledged;
    const auto anotherWriterCommits = [&] {
        fs::remove(library.root() / ".locks" / (std::string(kJournalProject) + ".lock"));
        std::thread([&] {
            FileProjectRepository other(library.root());
            scene::SceneMutationIntentTransactionRequest request;
            request.key = {kJournalProject, "mirel.scene.canvas.update", 1, "other-1"};
            request.expectedRevision = prepared.revision;
            request.author = scene::SceneOperationAuthor::human;
            request.intent = scene::JSONObject{{"counter", 500}};
            acknowledged = other.transactSceneMutationIntent(
                request,
                [](const SceneDocument& current) {
                    scene::SceneOperationPayload::SetCanvas payload{current.canvas};
                    payload.canvas.extensionFields.set("counter", scene::JSONValue::integer(500));
                    return std::vector<scene::SceneOperationPayload>{payload};
                },
                [](const SceneDocument& committed, const scene::SceneMutationTransactionResult&) {
                    return scene::JSONValue::integer(committed.revision);
                },
                {});
        }).join();
    };
    const ProjectLibraryLayout layout(library.root());
    const ProjectMediaFileCheck media;
    const ProjectDocumentStore documents(layout, media);
    bool paused = false;
    // The removal of unreferenced copies runs between the judgement and the document write.
    SceneMutationRecovery recovery(layout, documents, media, nullptr,
                                   [&](const std::vector<const SceneDocument*>&, const fs::path&) {
                                       if (!std::exchange(paused, true)) {
                                           anotherWriterCommits();
                                       }
                                   });
    const ProjectLockManager locks(layout, &recovery, nullptr);
    const support::FileLock lock = locks.lockProjectForMutation(kJournalProject, {});
    ASSERT_TRUE(paused);
    ASSERT_TRUE(acknowledged.has_value());
    EXPECT_TRUE(lock.stillNamesLockedFile());

    const SceneDocument onDisk = library.documentOnDisk(kJournalProject);
    EXPECT_EQ(onDisk.revision, prepared.revision + 1);
    EXPECT_EQ(*acknowledged, scene::JSONValue::integer(onDisk.revision));
    const scene::JSONValue* counter = onDisk.canvas.extensionFields.find("counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->int64Value(), 500);
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_TRUE(store().loadCommitted(receipt.key).has_value());
}

// A recovery that judged a writer's prepared receipt is paused after its last check, just before
// its document's rename, while its lock file is removed and the writer, which lost its own lock,
// withdraws the receipt and finds the previous document: it is told refused. The paused recovery
// then lands nothing (its staged document went with the receipt): the lock is taken again and
// finds nothing to settle, the project holds the previous document and no receipt answers the
// request. Nothing staged is left beside the document.
TEST_F(SceneMutationRecoveryTest, ARecoveryPausedBeforeItsRenameLandsNothingAfterAWithdrawal) {
    const auto receipt = preparedReceipt(previous, prepared);
    store().writePrepared(receipt);
    const ProjectLibraryLayout layout(library.root());
    const ProjectMediaFileCheck media;
    const ProjectDocumentStore documents(layout, media);
    const fs::path package = library.packagePath(kJournalProject);
    std::optional<bool> withdrawn;
    SceneMutationRecovery recovery(layout, documents, media, nullptr);
    recovery.setBeforeDocumentRename([&] {
        if (withdrawn) {
            return;
        }
        fs::remove(library.root() / ".locks" / (std::string(kJournalProject) + ".lock"));
        const auto judged = documents.documentFileStamp(kJournalProject);
        withdrawn = store().withdrawPending(receipt, [&] {
            if (documents.documentFileStamp(kJournalProject) != judged) {
                throw LostProjectWrite();
            }
        });
    });
    const ProjectLockManager locks(layout, &recovery, nullptr);
    const support::FileLock lock = locks.lockProjectForMutation(kJournalProject, {});
    ASSERT_EQ(withdrawn, std::optional<bool>(true));
    EXPECT_EQ(library.documentOnDisk(kJournalProject), previous);
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_FALSE(store().loadCommitted(receipt.key).has_value());
    for (const auto& entry : fs::directory_iterator(package)) {
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    }
}

// A recovery that holds the lock and is about to rename its document while a writer that lost
// its lock withdraws its own receipt and takes this one instead (another request's): that writer
// puts the receipt back and leaves the recovery's staged document alone, which it did not make;
// the recovery lands at once, with nothing left beside the document.
TEST_F(SceneMutationRecoveryTest, AWithdrawalOfAnotherReceiptLeavesALiveRecoverysDocument) {
    const auto receipt = preparedReceipt(previous, prepared);
    auto other = receipt;
    other.key.requestID = "edit-2";
    store().writePrepared(receipt);
    const ProjectLibraryLayout layout(library.root());
    const ProjectMediaFileCheck media;
    const ProjectDocumentStore documents(layout, media);
    const fs::path package = library.packagePath(kJournalProject);
    const auto stagedDocuments = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(package)) {
            count += entry.path().filename().string().starts_with(".settling-") ? 1 : 0;
        }
        return count;
    };
    int renames = 0;
    SceneMutationRecovery recovery(layout, documents, media, nullptr);
    recovery.setBeforeDocumentRename([&] {
        if (renames++ > 0) {
            return;
        }
        ASSERT_EQ(stagedDocuments(), 1);
        EXPECT_FALSE(store().withdrawPending(other));
        EXPECT_EQ(stagedDocuments(), 1);
    });
    const ProjectLockManager locks(layout, &recovery, nullptr);
    const support::FileLock lock = locks.lockProjectForMutation(kJournalProject, {});
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(library.documentOnDisk(kJournalProject), prepared);
    EXPECT_FALSE(fs::exists(pendingPath()));
    EXPECT_TRUE(store().loadCommitted(receipt.key).has_value());
    EXPECT_EQ(stagedDocuments(), 0);
}

// A recovery judged a prepared receipt and, as it stages its document, the receipt's writer
// withdraws it and another writer's prepared receipt takes its place (its file may well get the
// number the withdrawn one had). The recovery lands nothing of the withdrawn receipt: the lock
// taken again rolls the new receipt forward, and no receipt answers the withdrawn request.
TEST_F(SceneMutationRecoveryTest, ARecoveryLandsNothingOnceItsReceiptMadeWayForANewOne) {
    enum Fault {
        withdrawnLanded = 1,
        newReceiptLost = 2,
        notIntercepted = 4,
        otherFailure = 8,
    };
    const auto receipt = preparedReceipt(previous, prepared);
    auto next =
        preparedReceipt(previous, RepositoryTestLibrary::document(kJournalProject, 1, "Next"));
    next.key.requestID = "edit-2";
    next.result.requestID = "edit-2";
    next.requestFingerprint = support::sha256Hex("another request");
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        store().writePrepared(receipt);
        const auto mine = static_cast<pid_t>(::gettid());
        bool replaced = false;
        const testing::SystemCallInterception interception(
            __NR_openat, testing::SystemCallInterception::ArgumentFlags{2, O_CREAT},
            testing::SystemCallInterception::ThreadHandler(
                [&](pid_t thread, const seccomp_data& call) {
                    const auto* name = reinterpret_cast<const char*>(call.args[1]);
                    if (thread != mine || replaced || name == nullptr ||
                        !std::string_view(name).starts_with(".settling-")) {
                        return;
                    }
                    replaced = true;
                    store().withdrawPending(receipt);
                    store().writePrepared(next);
                }));
        if (!interception.installed()) {
            return notIntercepted;
        }
        int faults = 0;
        try {
            const ProjectLibraryLayout layout(library.root());
            const ProjectMediaFileCheck media;
            const ProjectDocumentStore documents(layout, media);
            SceneMutationRecovery recovery(layout, documents, media, nullptr);
            const ProjectLockManager locks(layout, &recovery, nullptr);
            const support::FileLock lock = locks.lockProjectForMutation(kJournalProject, {});
        } catch (...) {
            faults |= otherFailure;
        }
        if (!replaced) {
            faults |= notIntercepted;
        }
        if (store().loadCommitted(receipt.key).has_value() ||
            library.documentOnDisk(kJournalProject) == prepared) {
            faults |= withdrawnLanded;
        }
        if (!store().loadCommitted(next.key).has_value() ||
            library.documentOnDisk(kJournalProject) != *next.preparedDocument) {
            faults |= newReceiptLost;
        }
        return faults;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
}

// A journal found inconsistent by a recovery whose lock file went meanwhile is no verdict: another
// process that locked the new file may be changing it. The recovery gives up (LostProjectWrite,
// for the lock to be taken again) and leaves the journal as it is; under a lock that stands the
// verdict holds.
TEST_F(SceneMutationRecoveryTest, AJournalJudgedUnderALostLockIsLeftToBeJudgedAgain) {
    store().writePrepared(preparedReceipt(previous, prepared));
    const ProjectLibraryLayout layout(library.root());
    const ProjectMediaFileCheck media;
    const ProjectDocumentStore documents(layout, media);
    SceneDocument another = previous;
    another.revision += 7;
    documents.writeProjectDocumentAtomically(another,
                                             ProjectDocumentStore::CancellationPoint::none);
    SceneMutationRecovery recovery(layout, documents, media, nullptr);
    const ProjectLockManager locks(layout, nullptr, nullptr);
    const support::FileLock lock = locks.lockProject(kJournalProject, {});
    try {
        recovery.recoverPreparedSceneMutationIfNeeded(kJournalProject, {}, lock);
        ADD_FAILURE() << "an inconsistent journal was recovered";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The scene transaction journal is inconsistent.");
    }
    fs::remove(library.root() / ".locks" / (std::string(kJournalProject) + ".lock"));
    EXPECT_THROW(recovery.recoverPreparedSceneMutationIfNeeded(kJournalProject, {}, lock),
                 LostProjectWrite);
    EXPECT_TRUE(fs::exists(pendingPath()));
    EXPECT_EQ(library.documentOnDisk(kJournalProject), another);
}

}  // namespace
}  // namespace mirel::repository
