#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Mirel/Repository/Transactions/SceneMutationReceiptIndex.h"
#include "Mirel/Repository/Transactions/SceneMutationRecovery.h"
#include "Mirel/Repository/Transactions/SceneMutationTransactionReceiptStore.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::SceneDocument;
using testing::RepositoryTestLibrary;

constexpr const char* kIndexProject = "project_receipt_index";

std::string fingerprintOf(const std::string& name) {
    return support::sha256Hex(name);
}

SceneMutationTransactionReceipt committedReceipt(const std::string& requestID,
                                                 std::int64_t previousRevision,
                                                 const std::string& previousDocument,
                                                 const std::string& committedDocument) {
    SceneMutationTransactionReceipt receipt;
    receipt.state = SceneMutationReceiptState::committed;
    receipt.key = {kIndexProject, "mirel.scene.background.update", 1, requestID};
    receipt.requestFingerprint = fingerprintOf("request " + requestID);
    receipt.previousDocumentFingerprint = fingerprintOf(previousDocument);
    receipt.committedDocumentFingerprint = fingerprintOf(committedDocument);
    receipt.result = {kIndexProject,
                      "mirel.scene.background.update",
                      1,
                      previousRevision,
                      previousRevision + 1,
                      requestID,
                      true,
                      1,
                      std::chrono::system_clock::time_point(std::chrono::seconds(1714557600))};
    receipt.responsePayload = R"({"revision":1})";
    receipt.responsePayloadFingerprint = support::sha256Hex(receipt.responsePayload);
    return receipt;
}

std::string fillerDocument(std::int64_t revision) {
    return "document " + std::to_string(revision);
}

// A journal of committed receipts of one change per revision from 0 to 40, but for the one that
// made revision 10, and the judgements of two changes to revision 10 whose outcome nothing
// recorded: "landed" (a later commit started from its document: present) and "lost" (another
// commit made revision 10 from its base: absent). The receipt that shows each, the evidence, is
// written by each case, with the index hurt as the case says.
class IndexedJournal {
public:
    IndexedJournal() {
        library.addPackage(kIndexProject, 0);
        for (std::int64_t revision = 0; revision < 40; ++revision) {
            if (revision != 9) {
                store().writeCommitted(committedReceipt("filler-" + std::to_string(revision),
                                                        revision, fillerDocument(revision),
                                                        fillerDocument(revision + 1)));
            }
        }
        settle();
    }

    // Dates every receipt a minute back and lets a judgement record them, as the index stands once
    // its receipts are older than a clock tick (a line of a receipt just written is not trusted).
    void settle() const {
        const timespec aMinuteAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 123456789}};
        for (const char* folder : {"committed", "unsettled"}) {
            if (fs::exists(journal() / folder)) {
                for (const auto& entry : fs::directory_iterator(journal() / folder)) {
                    ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), aMinuteAgo, 0), 0);
                }
            }
        }
        store().loadStartedFromRevision(-1);
    }

    SceneMutationTransactionReceiptStore store() const {
        return SceneMutationTransactionReceiptStore(library.packagePath(kIndexProject));
    }
    fs::path journal() const {
        return library.packagePath(kIndexProject) / ".transactions/scene-v1";
    }
    fs::path index() const { return journal() / SceneMutationReceiptIndex::kFileName; }
    fs::path committedPath(const SceneMutationTransactionReceipt& receipt) const {
        return journal() / "committed" /
               (SceneMutationTransactionReceiptStore::keyDigest(receipt.key) + ".json");
    }
    // Appends a well-formed line about the committed receipt of `receipt`'s key that says what
    // `claimed` holds.
    void appendIndexLine(const SceneMutationTransactionReceipt& receipt,
                         const SceneMutationTransactionReceipt& claimed) const {
        struct stat status {};
        ASSERT_EQ(::lstat(committedPath(receipt).c_str(), &status), 0);
        const std::string line = SceneMutationReceiptIndex::line(
            {SceneMutationReceiptIndexEntry::Folder::committed,
             SceneMutationTransactionReceiptStore::keyDigest(receipt.key),
             static_cast<std::uint64_t>(status.st_ino), claimed.result.previousRevision,
             claimed.result.revision, claimed.result.changed,
             static_cast<std::uint64_t>(status.st_size),
             static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 +
                 status.st_mtim.tv_nsec});
        RepositoryTestLibrary::writeText(index(), RepositoryTestLibrary::readText(index()) + line);
    }

    // The judgement of `subject` made by reading every receipt of the journal, as a reference.
    bool judgedFromEveryReceipt(bool present, const SceneMutationTransactionReceipt& subject) {
        bool shown = false;
        for (const char* folder : {"committed", "unsettled"}) {
            if (!fs::exists(journal() / folder)) {
                continue;
            }
            for (const auto& entry : fs::directory_iterator(journal() / folder)) {
                const auto other =
                    SceneMutationTransactionReceipt::fromJSON(scene::LosslessJSONValueCodec::decode(
                        RepositoryTestLibrary::readText(entry.path())));
                if (other.key == subject.key) {
                    continue;
                }
                shown = shown ||
                        (present ? other.result.previousRevision == subject.result.revision &&
                                       other.previousDocumentFingerprint ==
                                           subject.committedDocumentFingerprint
                                 : std::string(folder) == "committed" && other.result.changed &&
                                       other.result.revision == subject.result.revision &&
                                       other.previousDocumentFingerprint ==
                                           subject.previousDocumentFingerprint);
            }
        }
        return shown;
    }

    RepositoryTestLibrary library;
    const SceneDocument onDisk = RepositoryTestLibrary::document(kIndexProject, 45, "Now");
    const SceneMutationTransactionReceipt landed =
        committedReceipt("landed", 9, "landed base", "landed document");
    const SceneMutationTransactionReceipt witness =
        committedReceipt("witness", 10, "landed document", "witness document");
    const SceneMutationTransactionReceipt lost =
        committedReceipt("lost", 9, fillerDocument(9), "lost document");
    const SceneMutationTransactionReceipt superseder =
        committedReceipt("superseder", 9, fillerDocument(9), fillerDocument(10));
};

TEST(SceneMutationReceiptIndex, AnIndexMissingStaleTornOrLyingGivesTheAnswerOfEveryReceipt) {
    struct Case {
        const char* name;
        std::function<void(IndexedJournal&, const SceneMutationTransactionReceipt&)> arrange;
    };
    using Receipt = SceneMutationTransactionReceipt;
    const auto tearLastLine = [](IndexedJournal& test) {
        const std::string bytes = RepositoryTestLibrary::readText(test.index());
        const std::size_t lastLine = bytes.rfind('\n', bytes.size() - 2) + 1;
        fs::resize_file(test.index(), lastLine + (bytes.size() - lastLine) / 2);
    };
    const std::vector<Case> cases{
        {"kept by every writer",
         [](IndexedJournal& test, const Receipt& evidence) {
             test.store().writeCommitted(test.store().stageCommitted(evidence));
             test.settle();
         }},
        {"no evidence", [](IndexedJournal&, const Receipt&) {}},
        {"missing",
         [](IndexedJournal& test, const Receipt& evidence) {
             test.store().writeCommitted(evidence);
             fs::remove(test.index());
         }},
        {"stale: the evidence written by a writer that keeps no index",
         [](IndexedJournal& test, const Receipt& evidence) {
             RepositoryTestLibrary::writeText(
                 test.committedPath(evidence),
                 SceneMutationTransactionReceiptStore::encodeReceipt(evidence));
         }},
        {"stale: the evidence renamed over an older receipt of its key by such a writer",
         [](IndexedJournal& test, const Receipt& evidence) {
             Receipt older = evidence;
             older.result.previousRevision = 70;
             older.result.revision = 71;
             test.store().writeCommitted(older);
             const fs::path staged = test.journal() / "staged";
             RepositoryTestLibrary::writeText(
                 staged, SceneMutationTransactionReceiptStore::encodeReceipt(evidence));
             fs::rename(staged, test.committedPath(evidence));
         }},
        // A freed inode is commonly reused at once: a receipt removed and another written under
        // its name gets it, and the old line names the new file but for its modification time.
        {"stale: the evidence written in its key's older receipt's place by such a writer",
         [](IndexedJournal& test, const Receipt& evidence) {
             Receipt older = evidence;
             older.result.previousRevision = 70;
             older.result.revision = 71;
             test.store().writeCommitted(older);
             test.settle();
             struct stat was {};
             ASSERT_EQ(::lstat(test.committedPath(evidence).c_str(), &was), 0);
             RepositoryTestLibrary::writeText(
                 test.committedPath(evidence),
                 SceneMutationTransactionReceiptStore::encodeReceipt(evidence));
             const timespec later[2] = {{0, UTIME_OMIT}, {was.st_mtim.tv_sec + 1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, test.committedPath(evidence).c_str(), later, 0), 0);
             struct stat is {};
             ASSERT_EQ(::lstat(test.committedPath(evidence).c_str(), &is), 0);
             ASSERT_EQ(is.st_ino, was.st_ino);
         }},
        {"torn: the evidence's line cut in half",
         [&](IndexedJournal& test, const Receipt& evidence) {
             test.store().writeCommitted(evidence);
             test.settle();
             tearLastLine(test);
         }},
        {"torn, then appended to",
         [&](IndexedJournal& test, const Receipt& evidence) {
             test.store().writeCommitted(evidence);
             test.settle();
             tearLastLine(test);
             test.store().writeCommitted(committedReceipt("later", 80, "a", "b"));
             test.settle();
         }},
        {"lying: another receipt said to be the evidence",
         [](IndexedJournal& test, const Receipt& evidence) {
             test.appendIndexLine(committedReceipt("filler-3", 3, "", ""), evidence);
         }},
        // A line that hides the evidence passes its check: the judgement that finds nothing
        // through the index reads every receipt, and the index never decides the answer.
        {"lying: the evidence said to be of other revisions",
         [](IndexedJournal& test, const Receipt& evidence) {
             test.store().writeCommitted(evidence);
             test.settle();
             test.appendIndexLine(evidence, committedReceipt("elsewhere", 70, "", ""));
         }},
    };
    for (const bool present : {true, false}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(present ? "present, " : "absent, ") + test.name);
            IndexedJournal fixture;
            const Receipt& subject = present ? fixture.landed : fixture.lost;
            test.arrange(fixture, present ? fixture.witness : fixture.superseder);
            const auto judge = [&](bool whether) {
                return whether ? SceneMutationRecovery::changeProvablyPresent(
                                     fixture.store(), subject, fixture.onDisk)
                               : SceneMutationRecovery::changeProvablyAbsent(
                                     fixture.store(), subject, fixture.onDisk);
            };
            const bool expected = fixture.judgedFromEveryReceipt(present, subject);
            EXPECT_EQ(judge(present), expected);
            // Asked again, of the index the first judgement left.
            EXPECT_EQ(judge(present), expected);
            // Never both proved.
            if (expected) {
                EXPECT_FALSE(judge(!present));
            }
        }
    }
}

// With the index kept, a judgement reads only the receipts whose lines show the revisions it looks
// for: another receipt damaged in place (its name, inode, size and modification time unchanged) is
// never read.
TEST(SceneMutationReceiptIndex, AJudgementReadsOnlyTheReceiptsItsIndexPointsTo) {
    IndexedJournal journal;
    journal.store().writeUnsettled(journal.witness);
    const fs::path unrelated =
        journal.committedPath(committedReceipt("filler-30", 30, fillerDocument(30), ""));
    ASSERT_TRUE(fs::exists(unrelated));
    struct stat was {};
    ASSERT_EQ(::lstat(unrelated.c_str(), &was), 0);
    {
        std::ofstream damaging(unrelated, std::ios::binary | std::ios::in | std::ios::out);
        damaging << "not a receipt";
    }
    // Its size and modification time kept too.
    const timespec kept[2] = {{0, UTIME_OMIT}, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, unrelated.c_str(), kept, 0), 0);
    bool unreadable = false;
    const auto started = journal.store().loadStartedFromRevision(10, &unreadable);
    EXPECT_FALSE(unreadable);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_TRUE(SceneMutationRecovery::changeProvablyPresent(journal.store(), journal.landed,
                                                             journal.onDisk));
    // Without the index every receipt is read again, the damaged one too.
    fs::remove(journal.index());
    journal.store().loadStartedFromRevision(10, &unreadable);
    EXPECT_TRUE(unreadable);
}

// A receipt replaced within the clock tick of its line by one of the same size on its inode keeps
// the name, inode, size and modification time the line records. While the index was last written
// within a tick of that time the line is not trusted and the receipt is judged by its bytes; a
// later write of the index first checks its racy lines, so the line stays untrusted after it. A
// line older than a tick is trusted (a receipt changed in place, its time kept, is not read).
TEST(SceneMutationReceiptIndex, ALineOfAReceiptReplacedWithinItsTickIsNotTrusted) {
    // The same size as the receipts they replace, of other revisions.
    const auto replaceInPlace = [](const fs::path& receipt,
                                   const SceneMutationTransactionReceipt& replacement) {
        struct stat was {};
        ASSERT_EQ(::lstat(receipt.c_str(), &was), 0);
        const std::string bytes = SceneMutationTransactionReceiptStore::encodeReceipt(replacement);
        ASSERT_EQ(bytes.size(), static_cast<std::size_t>(was.st_size));
        {
            std::ofstream replacing(receipt, std::ios::binary | std::ios::in | std::ios::out);
            replacing << bytes;
        }
        const timespec sameTick[2] = {{0, UTIME_OMIT}, was.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, receipt.c_str(), sameTick, 0), 0);
    };
    const auto startedFrom12 = [](const IndexedJournal& journal) {
        std::vector<std::string> requests;
        for (const auto& found : journal.store().loadStartedFromRevision(12)) {
            requests.push_back(found.key.requestID);
        }
        std::sort(requests.begin(), requests.end());
        return requests;
    };
    const auto indexWrittenAMinuteAfter = [](const IndexedJournal& journal, const fs::path& file) {
        struct stat status {};
        ASSERT_EQ(::lstat(file.c_str(), &status), 0);
        const timespec later[2] = {{0, UTIME_OMIT}, {status.st_mtim.tv_sec + 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, journal.index().c_str(), later, 0), 0);
    };
    // Dates the index's last write at the receipt's time, as a write within its tick is: a loaded
    // machine may well pass a tick between the two writes (the receipt is flushed first).
    const auto indexWrittenInTheTickOf = [](const IndexedJournal& journal, const fs::path& file) {
        struct stat status {};
        ASSERT_EQ(::lstat(file.c_str(), &status), 0);
        const timespec sameTick[2] = {{0, UTIME_OMIT}, status.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, journal.index().c_str(), sameTick, 0), 0);
    };
    const SceneMutationTransactionReceipt filler30 =
        committedReceipt("filler-30", 30, fillerDocument(30), fillerDocument(31));
    const SceneMutationTransactionReceipt filler30From12 =
        committedReceipt("filler-30", 12, fillerDocument(30), fillerDocument(31));

    {
        SCOPED_TRACE("the index written within the tick");
        IndexedJournal journal;
        const fs::path receipt = journal.committedPath(filler30);
        const timespec now[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
        ASSERT_EQ(::utimensat(AT_FDCWD, receipt.c_str(), now, 0), 0);
        journal.appendIndexLine(filler30, filler30);
        indexWrittenInTheTickOf(journal, receipt);
        replaceInPlace(receipt, filler30From12);
        EXPECT_EQ(startedFrom12(journal), (std::vector<std::string>{"filler-12", "filler-30"}));
    }
    {
        SCOPED_TRACE("a commit's line, the index written again later");
        IndexedJournal journal;
        journal.store().writeCommitted(journal.witness);
        indexWrittenInTheTickOf(journal, journal.committedPath(journal.witness));
        SceneMutationTransactionReceipt witnessFrom12 = journal.witness;
        witnessFrom12.result.previousRevision = 12;
        witnessFrom12.result.revision = 13;
        replaceInPlace(journal.committedPath(journal.witness), witnessFrom12);
        journal.store().writeCommitted(committedReceipt("later", 80, "a", "b"));
        indexWrittenAMinuteAfter(journal, journal.committedPath(journal.witness));
        EXPECT_EQ(startedFrom12(journal), (std::vector<std::string>{"filler-12", "witness"}));
    }
    {
        SCOPED_TRACE("the index written a minute later");
        IndexedJournal journal;
        replaceInPlace(journal.committedPath(filler30), filler30From12);
        EXPECT_EQ(startedFrom12(journal), std::vector<std::string>{"filler-12"});
    }
}

// An index rebuilt from many receipts holds the line of a receipt modified within the tick of the
// rebuild anywhere, far from its tail. That receipt, replaced within the tick (same inode, size and
// time) after the rebuild read it, is still judged by its bytes once a commit has written the
// index again later.
TEST(SceneMutationReceiptIndex, ARacyLineOfARebuiltIndexIsNotTrustedAfterALaterWrite) {
    RepositoryTestLibrary library;
    library.addPackage(kIndexProject, 0);
    const SceneMutationTransactionReceiptStore store(library.packagePath(kIndexProject));
    const fs::path journal = library.packagePath(kIndexProject) / ".transactions/scene-v1";
    const fs::path index = journal / SceneMutationReceiptIndex::kFileName;
    // Enough receipts that the index's first line lies well before its last 16 KB.
    std::vector<SceneMutationTransactionReceipt> written;
    for (std::int64_t revision = 100; revision < 400; ++revision) {
        written.push_back(committedReceipt("r-" + std::to_string(revision), revision,
                                           fillerDocument(revision), fillerDocument(revision + 1)));
        store.writeCommitted(written.back());
    }
    // All dated a minute back but the one listed first in its folder, modified now: a rebuild
    // records the receipts in the order they are listed.
    const fs::path committed = journal / "committed";
    const fs::path receiptPath = fs::directory_iterator(committed)->path();
    const SceneMutationTransactionReceipt* first = nullptr;
    for (const auto& receipt : written) {
        if (receiptPath.stem() == SceneMutationTransactionReceiptStore::keyDigest(receipt.key)) {
            first = &receipt;
        }
    }
    ASSERT_NE(first, nullptr);
    const timespec aMinuteAgo[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 123456789}};
    for (const auto& entry : fs::directory_iterator(committed)) {
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), aMinuteAgo, 0), 0);
    }
    // Dated a little ahead, so that it is within the rebuild's tick however long the rebuild
    // takes to come on a loaded machine.
    const timespec now[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 30, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, receiptPath.c_str(), now, 0), 0);
    // A damaged index: the next judgement rebuilds it from the receipts.
    RepositoryTestLibrary::writeText(index, "damaged\n");
    store.loadStartedFromRevision(-1);
    ASSERT_TRUE(SceneMutationReceiptIndex::parseLines(RepositoryTestLibrary::readText(index)));
    SceneMutationTransactionReceipt replacement = *first;
    replacement.result.previousRevision = 700;
    replacement.result.revision = 701;
    struct stat was {};
    ASSERT_EQ(::lstat(receiptPath.c_str(), &was), 0);
    const std::string bytes = SceneMutationTransactionReceiptStore::encodeReceipt(replacement);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(was.st_size));
    {
        std::ofstream replacing(receiptPath, std::ios::binary | std::ios::in | std::ios::out);
        replacing << bytes;
    }
    const timespec sameTick[2] = {{0, UTIME_OMIT}, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, receiptPath.c_str(), sameTick, 0), 0);
    // The rebuild wrote the index within the tick the receipt was modified in.
    ASSERT_EQ(::utimensat(AT_FDCWD, index.c_str(), sameTick, 0), 0);
    // A commit writes the index again; it is dated a minute on, as a later write would be.
    store.writeCommitted(committedReceipt("later", 800, "a", "b"));
    const timespec later[2] = {{0, UTIME_OMIT}, {was.st_mtim.tv_sec + 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, index.c_str(), later, 0), 0);

    std::vector<std::string> requests;
    for (const auto& found : store.loadStartedFromRevision(700)) {
        requests.push_back(found.key.requestID);
    }
    EXPECT_EQ(requests, std::vector<std::string>{first->key.requestID});
}

// A FIFO in the index's place is never opened to be written into (with no reader, the commit
// would wait for one forever): the commit lands, and the next judgement puts a real index there.
TEST(SceneMutationReceiptIndex, ACommitNeverWritesIntoAnIndexThatIsNoFile) {
    IndexedJournal journal;
    fs::remove(journal.index());
    ASSERT_EQ(::mkfifo(journal.index().c_str(), 0644), 0);
    // A reader, so that a blocking open returns and shows what it would have written.
    const int reader = ::open(journal.index().c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    journal.store().writeCommitted(journal.witness);
    char byte = 0;
    // Nothing to read: none written (end of file, or no writer yet).
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);
    EXPECT_TRUE(journal.store().loadCommitted(journal.witness.key));
    EXPECT_TRUE(SceneMutationRecovery::changeProvablyPresent(journal.store(), journal.landed,
                                                             journal.onDisk));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(journal.index())));
}

// The index leaves out a torn last line but refuses a complete line that fails its check, and a
// line of each receipt's folder, name, inode and revisions reads back as it was made.
TEST(SceneMutationReceiptIndex, ALineReadsBackAndAnyDamageFailsItsCheck) {
    const SceneMutationReceiptIndexEntry entry{SceneMutationReceiptIndexEntry::Folder::unsettled,
                                               std::string(64, 'a'),
                                               1234567,
                                               41,
                                               42,
                                               true};
    const std::string line = SceneMutationReceiptIndex::line(entry);
    const auto parsed = SceneMutationReceiptIndex::parse(line + line.substr(0, 20));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, std::vector<SceneMutationReceiptIndexEntry>{entry});
    for (std::size_t offset = 0; offset + 1 < line.size(); ++offset) {
        std::string damaged = line;
        damaged[offset] = damaged[offset] == '1' ? '2' : '1';
        EXPECT_FALSE(SceneMutationReceiptIndex::parse(damaged)) << "damaged at " << offset;
    }
}

}  // namespace
}  // namespace mirel::repository
