#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/Library/ProjectDocumentStore.h"
#include "Mirel/Repository/Library/ProjectWriteGuard.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Repository/SystemCallInterception.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using support::FileOperationStep;
using testing::RepositoryTestLibrary;

std::size_t entryCount(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

// Writes `mine` over "project_judged", given the file it loaded just before as the one it judged.
void documentStoreWriteJudged(const fs::path& root, const scene::SceneDocument& mine) {
    FileProjectRepository repository(root);
    const LoadedProjectDocument judged =
        repository.documents().loadProjectForMutationWithFingerprint("project_judged");
    repository.documents().writeProjectDocumentAtomically(
        mine, ProjectDocumentStore::CancellationPoint::none, {}, {}, judged.fileStamp);
}

// A failure injected at every file step of the write leaves the old document complete on disk,
// and the next write installs the new one whole.
TEST(ProjectDocumentStoreTest, FailureAtEveryWriteStepLeavesOldOrNewDocumentNeverAMix) {
    for (FileOperationStep step : {FileOperationStep::write, FileOperationStep::fsync,
                                   FileOperationStep::rename, FileOperationStep::fsyncDirectory}) {
        SCOPED_TRACE(std::string(support::toString(step)));
        RepositoryTestLibrary library;
        const auto original = RepositoryTestLibrary::document("project_crash", 4, "Before");
        const fs::path package = library.addPackage(original);
        FileProjectRepository repository(library.root());
        auto changed = RepositoryTestLibrary::document("project_crash", 5, "After");
        const std::size_t entriesBefore = entryCount(package);

        {
            support::ScopedFileOperationFault fault(step, 0, EIO);
            EXPECT_THROW(repository.documents().writeProjectDocumentAtomically(
                             changed, ProjectDocumentStore::CancellationPoint::beforeRename),
                         support::FileOperationFailure);
        }
        EXPECT_EQ(library.documentOnDisk("project_crash"), original);
        EXPECT_EQ(repository.documents().loadProjectForMutation("project_crash"), original);
        EXPECT_EQ(entryCount(package), entriesBefore) << "a temporary file was left behind";

        repository.documents().writeProjectDocumentAtomically(
            changed, ProjectDocumentStore::CancellationPoint::beforeRename);
        EXPECT_EQ(repository.documents().loadProjectForMutation("project_crash"), changed);
        EXPECT_EQ(entryCount(package), entriesBefore);
    }
}

// A writer's last check before its rename cannot keep another writer (one that locked a new lock
// file after this one's was removed) from committing in between. A write given the file it judged
// never replaces another one: it is undone, the other writer's document stays, and no temporary
// file is left. A write over the judged file lands.
TEST(ProjectDocumentStoreTest, AWriteOverAFileItDidNotJudgeIsUndone) {
    struct Case {
        const char* name;
        bool staged;
        bool otherWriterCommits;
    };
    for (const Case& c : {Case{"written, another commit between", false, true},
                          Case{"staged, another commit between", true, true},
                          Case{"written over the judged file", false, false},
                          Case{"staged over the judged file", true, false}}) {
        SCOPED_TRACE(c.name);
        RepositoryTestLibrary library;
        const auto original = RepositoryTestLibrary::document("project_judged", 4, "Before");
        const fs::path package = library.addPackage(original);
        FileProjectRepository repository(library.root());
        FileProjectRepository other(library.root());
        const ProjectDocumentStore& documents = repository.documents();
        const std::size_t entriesBefore = entryCount(package);
        const LoadedProjectDocument judged =
            documents.loadProjectForMutationWithFingerprint("project_judged");
        ASSERT_TRUE(judged.fileStamp.has_value());
        const auto theirs = RepositoryTestLibrary::document("project_judged", 5, "Theirs");
        const auto mine = RepositoryTestLibrary::document("project_judged", 5, "Mine");
        const auto otherWriterCommits = [&] {
            if (c.otherWriterCommits) {
                other.documents().writeProjectDocumentAtomically(
                    theirs, ProjectDocumentStore::CancellationPoint::none);
            }
        };
        const auto write = [&] {
            if (c.staged) {
                auto encoded =
                    std::make_shared<const std::string>(scene::SceneDocumentCodec().encode(mine));
                ProjectDocumentStore::StagedDocument staged =
                    documents.stageEncodedProjectDocument(mine, encoded);
                otherWriterCommits();
                documents.commitStagedProjectDocumentKeepingPrevious(
                    staged, ProjectDocumentStore::encodedDocumentFingerprint(*encoded),
                    ProjectDocumentStore::CancellationPoint::none, {}, judged.fileStamp);
                staged.removePrevious();
                return;
            }
            documents.writeProjectDocumentAtomically(mine,
                                                     ProjectDocumentStore::CancellationPoint::none,
                                                     {}, otherWriterCommits, judged.fileStamp);
        };
        if (c.otherWriterCommits) {
            EXPECT_THROW(write(), LostProjectWrite);
        } else {
            write();
        }
        EXPECT_EQ(library.documentOnDisk("project_judged"), c.otherWriterCommits ? theirs : mine);
        EXPECT_EQ(documents.loadProjectForMutation("project_judged"),
                  c.otherWriterCommits ? theirs : mine);
        EXPECT_EQ(entryCount(package), entriesBefore) << "a temporary file was left behind";
    }
}

// Other writers replace the document at the moment of this write's exchange (and of its undo).
// One that landed other bytes is put back; a third writer that landed its document before the
// undo keeps it in place (never removed), newest; one that landed this write's very bytes (its
// recovery rolled this write forward) leaves the write in place. No temporary file is left.
TEST(ProjectDocumentStoreTest, AnUndoPutsBackWhatOtherWritersLanded) {
    const auto first = RepositoryTestLibrary::document("project_judged", 5, "First");
    const auto latest = RepositoryTestLibrary::document("project_judged", 6, "Latest");
    const auto mine = RepositoryTestLibrary::document("project_judged", 5, "Mine");
    struct Case {
        const char* name;
        std::vector<scene::SceneDocument> landed;  // before the exchange, then before the undo
        bool givenUp;
        const scene::SceneDocument& expected;
    };
    const std::vector<Case> cases{
        {"another document", {first}, true, first},
        {"another, then a newer one before the undo", {first, latest}, true, latest},
        {"this write's own bytes", {mine}, false, mine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepositoryTestLibrary library;
        const fs::path package =
            library.addPackage(RepositoryTestLibrary::document("project_judged", 4, "Before"));
        const fs::path file = package / "project.json";
        const std::size_t entriesBefore = entryCount(package);
        enum Fault { wrongOutcome = 1, wrongDocument = 2, temporaryLeft = 4, notIntercepted = 8 };
        const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
            std::vector<std::string> landed;
            for (const auto& document : c.landed)
                landed.push_back(scene::SceneDocumentCodec().encode(document));
            const auto interception = testing::landingOutsideDocuments(file, std::move(landed));
            if (!interception.installed())
                return notIntercepted;
            int faults = 0;
            bool givenUp = false;
            try {
                documentStoreWriteJudged(library.root(), mine);
            } catch (const LostProjectWrite&) {
                givenUp = true;
            } catch (...) {
                faults |= wrongOutcome;
            }
            if (givenUp != c.givenUp)
                faults |= wrongOutcome;
            if (interception.exchanges() < static_cast<int>(c.landed.size()))
                faults |= notIntercepted;
            if (library.documentOnDisk("project_judged") != c.expected)
                faults |= wrongDocument;
            if (entryCount(package) != entriesBefore)
                faults |= temporaryLeft;
            return faults;
        });
        ASSERT_TRUE(exitCode) << "the child did not exit";
        EXPECT_EQ(*exitCode, 0) << "faults (see Fault)";
    }
}

TEST(ProjectDocumentStoreTest, CancellationIsHonouredOnlyWhenAskedFor) {
    RepositoryTestLibrary library;
    const auto original = RepositoryTestLibrary::document("project_cancel", 0, "Before");
    library.addPackage(original);
    FileProjectRepository repository(library.root());
    const auto changed = RepositoryTestLibrary::document("project_cancel", 1, "After");
    std::stop_source source;
    source.request_stop();

    EXPECT_THROW(
        repository.documents().writeProjectDocumentAtomically(
            changed, ProjectDocumentStore::CancellationPoint::beforeRename, source.get_token()),
        support::OperationCancelled);
    EXPECT_EQ(library.documentOnDisk("project_cancel"), original);

    repository.documents().writeProjectDocumentAtomically(
        changed, ProjectDocumentStore::CancellationPoint::none, source.get_token());
    EXPECT_EQ(library.documentOnDisk("project_cancel"), changed);
}

TEST(ProjectDocumentStoreTest, LoadForMutationRefusesUnsafeOrForeignDocuments) {
    RepositoryTestLibrary library;
    FileProjectRepository repository(library.root());
    const auto& documents = repository.documents();

    try {
        documents.loadProjectForMutation("project_absent");
        FAIL() << "a missing package loaded";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectNotFound);
        EXPECT_EQ(failure.message, "The selected project no longer exists.");
    }

    // A document whose identifier differs from its package; an empty and a damaged document.
    library.addPackage(RepositoryTestLibrary::document("project_other"));
    fs::rename(library.packagePath("project_other"), library.packagePath("project_renamed"));
    for (const auto& [projectID, text] :
         {std::pair{"project_empty", ""}, std::pair{"project_damaged", "{\"schemaVersion\": 1,"}}) {
        fs::create_directories(library.packagePath(projectID));
        RepositoryTestLibrary::writeText(library.packagePath(projectID) / "project.json", text);
    }
    const std::string damaged = "The project file is damaged, so Mirel cannot change the project.";
    for (const auto& [projectID, message] :
         {std::pair<const char*, std::string>{"project_renamed",
                                              "The project could not be updated safely."},
          std::pair<const char*, std::string>{"project_empty", damaged},
          std::pair<const char*, std::string>{"project_damaged", damaged}}) {
        SCOPED_TRACE(projectID);
        try {
            documents.loadProjectForMutation(projectID);
            FAIL() << "an unsafe document loaded";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::projectUnreadable);
            EXPECT_EQ(failure.message, message);
        }
    }

    // A newer schema is reported as such, not as an unsafe document.
    auto newer = RepositoryTestLibrary::document("project_newer");
    library.addPackage(newer);
    std::string text =
        RepositoryTestLibrary::readText(library.packagePath("project_newer") / "project.json");
    const auto position = text.find("\"minor\": 1");
    ASSERT_NE(position, std::string::npos);
    text.replace(position, 10, "\"minor\": 9");
    RepositoryTestLibrary::writeText(library.packagePath("project_newer") / "project.json", text);
    try {
        documents.loadProjectForMutation("project_newer");
        FAIL() << "a newer schema loaded";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, ProjectOperationFailure::Code::unsupportedFormat);
    }
}

// A load always reads the file: what another writer put there is what comes back, whether or not
// the store has just written or read the same project, and a document it remembers is still
// refused in a package of another identifier.
TEST(ProjectDocumentStoreTest, LoadFollowsTheFileAfterOtherWriters) {
    RepositoryTestLibrary library;
    const auto first = RepositoryTestLibrary::document("project_shared", 1, "First");
    library.addPackage(first);
    FileProjectRepository repository(library.root());
    const auto& documents = repository.documents();
    const fs::path file = library.packagePath("project_shared") / "project.json";

    const auto second = RepositoryTestLibrary::document("project_shared", 2, "Second");
    documents.writeProjectDocumentAtomically(second, ProjectDocumentStore::CancellationPoint::none);
    const std::string secondBytes = RepositoryTestLibrary::readText(file);
    EXPECT_EQ(documents.loadProjectForMutation("project_shared"), second);

    // Another process puts the first document back, then the second one again, byte for byte.
    const std::string firstBytes = scene::SceneDocumentCodec().encode(first);
    RepositoryTestLibrary::writeText(file, firstBytes);
    LoadedProjectDocument loaded =
        documents.loadProjectForMutationWithFingerprint("project_shared");
    EXPECT_EQ(loaded.document, first);
    RepositoryTestLibrary::writeText(file, secondBytes);
    loaded = documents.loadProjectForMutationWithFingerprint("project_shared");
    EXPECT_EQ(loaded.document, second);
    if (loaded.fingerprint) {
        EXPECT_EQ(*loaded.fingerprint, ProjectDocumentStore::documentFingerprint(second));
    }

    // A change of one byte that keeps the size is seen as well.
    const auto sameSize = RepositoryTestLibrary::document("project_shared", 2, "Sekond");
    const std::string sameSizeBytes = scene::SceneDocumentCodec().encode(sameSize);
    ASSERT_EQ(sameSizeBytes.size(), secondBytes.size());
    RepositoryTestLibrary::writeText(file, sameSizeBytes);
    EXPECT_EQ(documents.loadProjectForMutation("project_shared"), sameSize);

    // The same bytes in a package named otherwise.
    fs::create_directories(library.packagePath("project_copy"));
    RepositoryTestLibrary::writeText(library.packagePath("project_copy") / "project.json",
                                     secondBytes);
    try {
        documents.loadProjectForMutation("project_copy");
        FAIL() << "a document of another project loaded";
    } catch (const ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The project could not be updated safely.");
    }
}

// Makes renameat2 with RENAME_EXCHANGE fail with EINVAL in the calling thread, as on a file system
// that cannot exchange names. For a forked child only: the filter cannot be removed.
bool documentStoreRefuseNameExchange() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[4])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_EXCHANGE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where names cannot be exchanged, a write given the file it judged still lands (the rename
// replaces the file) and leaves no temporary file: nothing is refused for want of the exchange.
TEST(ProjectDocumentStoreTest, AJudgedWriteLandsWhereNamesCannotBeExchanged) {
    RepositoryTestLibrary library;
    const auto original = RepositoryTestLibrary::document("project_judged", 4, "Before");
    const fs::path package = library.addPackage(original);
    const std::size_t entriesBefore = entryCount(package);
    const auto mine = RepositoryTestLibrary::document("project_judged", 5, "Mine");
    enum Outcome { landed = 1, notLanded, refused, failed, noFilter, temporaryLeft = 16 };
    const std::optional<int> exitCode = testing::exitCodeOfForkedChild([&]() -> int {
        if (!documentStoreRefuseNameExchange())
            return noFilter;
        int outcome = failed;
        try {
            documentStoreWriteJudged(library.root(), mine);
            outcome = library.documentOnDisk("project_judged") == mine ? landed : notLanded;
        } catch (const LostProjectWrite&) {
            outcome = refused;
        } catch (...) {
        }
        if (entryCount(package) != entriesBefore)
            outcome |= temporaryLeft;
        return outcome;
    });
    ASSERT_TRUE(exitCode) << "the child did not exit";
    EXPECT_EQ(*exitCode, landed);
    EXPECT_EQ(library.documentOnDisk("project_judged"), mine);
}

}  // namespace
}  // namespace mirel::repository
