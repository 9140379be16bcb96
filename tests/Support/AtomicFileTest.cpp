/*
 * Exercises atomic file replacement against a real temporary folder, through the one-call write,
 * the staged form with a separate commit, and the rename and folder flush helpers. Most tests
 * follow one pattern: put known content in place, run an operation that succeeds or is made to
 * fail, then compare both the destination's bytes and the folder's entry names, so that a leftover
 * temporary file counts as a failure too. Failures come from real file system states or from a
 * fault injector whose state is static and therefore shared between tests. A fault must be armed
 * after the setup writes, since these pass through the same steps and would use it up.
 */
#include "Mirel/Support/AtomicFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/StagedFileReplacement.h"
#include "TestSupport/TestSupport.h"

namespace mirel::support {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode so that bytes compare exactly. A file that can't be opened also yields an
// empty string, so an empty result doesn't prove that the file exists; pair it with entriesOf()
// where that matters.
std::string readAll(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// Lists names of one level, hidden ones included, without descending into subfolders. The set
// makes comparisons independent of the order in which the file system returns entries.
std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class AtomicFileTest : public ::testing::Test {
protected:
    // Runs even after a failed assertion, so a fault that was armed but never reached can't strike
    // the next test.
    void TearDown() override { FileOperationFaultInjector::clear(); }

    fs::path destination() const { return directory_.path() / "project.json"; }

    mirel::testing::TemporaryDirectory directory_;
};

TEST_F(AtomicFileTest, CreatesAndReplacesWithTheExactMode) {
    // A mask of 077 would cut a mode passed merely at creation from 0644 to 0600. Finding 0644
    // afterwards shows that the mode is applied regardless of the mask. The mask belongs to the
    // whole process, hence the restore right after the write.
    const mode_t previousMask = ::umask(077);
    writeFileAtomically(destination(), "first", 0644);
    ::umask(previousMask);
    EXPECT_EQ(readAll(destination()), "first");
    EXPECT_EQ(fs::status(destination()).permissions(), fs::perms(0644));

    writeFileAtomically(destination(), "second, longer", 0600);
    EXPECT_EQ(readAll(destination()), "second, longer");
    EXPECT_EQ(fs::status(destination()).permissions(), fs::perms(0600));

    writeFileAtomically(destination(), "");
    EXPECT_EQ(readAll(destination()), "");
    // This also proves that the empty write left a file behind, which readAll() alone can't tell
    // from a missing one.
    EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
}

TEST_F(AtomicFileTest, FailureAtAnyStepLeavesTheDestinationAsItWas) {
    struct Case {
        FileOperationStep step;
        // Number of times the step may pass before it fails: with open and 1, the first open
        // succeeds and the second fails.
        int afterCount;
    };
    const Case cases[] = {
        {FileOperationStep::open, 0},  // the folder
        {FileOperationStep::open, 1},  // the temporary file
        {FileOperationStep::write, 0},  {FileOperationStep::setPermissions, 0},
        {FileOperationStep::fsync, 0},  {FileOperationStep::close, 0},
        {FileOperationStep::rename, 0}, {FileOperationStep::fsyncDirectory, 0},
    };
    // Both starting states matter: undoing a replacement must bring back the old bytes, while
    // undoing a creation must leave no entry at all.
    for (const bool existed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(toString(c.step)) + " after " + std::to_string(c.afterCount) +
                         (existed ? ", replacing" : ", creating"));
            // Does nothing if the file is absent, so each case starts from the same state whatever
            // the previous one left.
            fs::remove(destination());
            if (existed) {
                writeFileAtomically(destination(), "old");
            }
            // Armed after the "old" write; otherwise that write would hit the fault outside the
            // try block.
            FileOperationFaultInjector::failAt(c.step, c.afterCount, ENOSPC);
            try {
                writeFileAtomically(destination(), "new");
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "expected a failure";
            } catch (const FileOperationFailure& failure) {
                EXPECT_EQ(failure.step(), c.step);
                EXPECT_EQ(failure.errorNumber(), ENOSPC);
            }
            // A fault disarms once it fires. This shows that the failure came from the injected
            // step and that nothing carries over into the next case.
            EXPECT_FALSE(FileOperationFaultInjector::isArmed(c.step));
            if (existed) {
                EXPECT_EQ(readAll(destination()), "old");
                EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
            } else {
                EXPECT_TRUE(entriesOf(directory_.path()).empty());
            }
        }
    }
}

TEST_F(AtomicFileTest, CancellationBeforeTheRenameLeavesTheDestinationAlone) {
    writeFileAtomically(destination(), "old");
    std::stop_source source;
    // Stopping before the call makes the outcome independent of timing.
    source.request_stop();
    EXPECT_THROW(writeFileAtomically(destination(), "new", 0644, source.get_token()),
                 OperationCancelled);
    EXPECT_EQ(readAll(destination()), "old");
    EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
}

TEST_F(AtomicFileTest, RefusesToReplaceAFolder) {
    fs::create_directory(destination());
    // The inner folder makes the destination non-empty, and its survival shows that the contents
    // weren't touched either.
    fs::create_directory(destination() / "inside");
    try {
        writeFileAtomically(destination(), "new");
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::rename);
        EXPECT_EQ(failure.errorNumber(), EISDIR);
    }
    EXPECT_TRUE(fs::is_directory(destination() / "inside"));
    EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
}

TEST_F(AtomicFileTest, ReplacesASymbolicLinkItselfNotItsTarget) {
    const fs::path target = directory_.path() / "target.txt";
    writeFileAtomically(target, "target");
    fs::create_symlink(target, destination());
    writeFileAtomically(destination(), "new");
    EXPECT_FALSE(fs::is_symlink(destination()));
    EXPECT_EQ(readAll(destination()), "new");
    EXPECT_EQ(readAll(target), "target");
}

TEST_F(AtomicFileTest, StagedContentIsReadableBeforeCommitAndRemovedWhenAbandoned) {
    writeFileAtomically(destination(), "old");
    // Declared outside the block so that the path can still be checked after the staged object is
    // destroyed.
    fs::path temporary;
    {
        StagedFileReplacement staged = StagedFileReplacement::stage(destination(), "new", 0600);
        temporary = staged.temporaryPath();
        // The temporary file must share the destination's folder, because a rename is atomic only
        // within one file system.
        EXPECT_EQ(temporary.parent_path(), directory_.path());
        EXPECT_EQ(readAll(temporary), "new");
        EXPECT_EQ(readAll(destination()), "old");
    }
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(readAll(destination()), "old");

    StagedFileReplacement staged = StagedFileReplacement::stage(destination(), "new", 0600);
    staged.commit();
    EXPECT_EQ(readAll(destination()), "new");
    EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
    // A staged file can be committed once; a repeat is a caller's error and reported as
    // logic_error, not as a file operation failure.
    EXPECT_THROW(staged.commit(), std::logic_error);

    // A store may name its temporary files itself.
    StagedFileReplacement named =
        StagedFileReplacement::stage(destination(), "newer", 0600, {".project-", ".json.tmp"});
    const std::string name = named.temporaryPath().filename().string();
    EXPECT_TRUE(name.starts_with(".project-") && name.ends_with(".json.tmp")) << name;
    // Prefix and suffix have 9 characters each, so the whole name has 18 + 36 = 54.
    EXPECT_EQ(name.size(), std::string(".project-.json.tmp").size() + 36);
    named.commit();
    EXPECT_EQ(readAll(destination()), "newer");
}

// The previous content can outlive the commit under the temporary name, for its owner to free
// later; the destination holds the new content from the commit on.
TEST_F(AtomicFileTest, CommitKeepingPreviousLeavesTheOldContentUntilDiscarded) {
    writeFileAtomically(destination(), "old");
    fs::path temporary;
    {
        StagedFileReplacement staged = StagedFileReplacement::stage(destination(), "new", 0600);
        temporary = staged.temporaryPath();
        // After this call the two names have traded roles: the destination reads "new" and the
        // temporary path reads "old".
        staged.commitKeepingPrevious();
        EXPECT_EQ(readAll(destination()), "new");
        EXPECT_EQ(readAll(temporary), "old");
        // Either kind of commit uses up the staged state, so both are refused from here on.
        EXPECT_THROW(staged.commit(), std::logic_error);
        EXPECT_THROW(staged.commitKeepingPrevious(), std::logic_error);
        // After the commit this removes the previous content under the temporary name, not the new
        // destination.
        staged.discard();
        EXPECT_FALSE(fs::exists(temporary));
    }
    // Without a previous file, nothing is left either; the destructor removes what is.
    fs::remove(destination());
    {
        StagedFileReplacement staged = StagedFileReplacement::stage(destination(), "first", 0600);
        staged.commitKeepingPrevious();
    }
    {
        // This time "first" is the previous content. With no discard() call, removing it falls to
        // the destructor, which the entry check below confirms.
        StagedFileReplacement staged = StagedFileReplacement::stage(destination(), "second", 0600);
        staged.commitKeepingPrevious();
    }
    EXPECT_EQ(readAll(destination()), "second");
    EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
}

// Bytes known only after the rest is written are in place before the flush: the staged file
// holds exactly the completed content, and a patch that fails or falls outside it leaves nothing.
TEST_F(AtomicFileTest, LatePatchIsInPlaceBeforeTheContentIsFlushed) {
    std::string content = "fingerprint=????????;rest";
    bool flushedBeforePatch = false;
    // Counts are shared state, so earlier flushes must be cleared for the check inside the patch
    // to mean anything.
    FileOperationFaultInjector::resetCounts();
    const StagedFileReplacement::LatePatch patch{
        12, [&]() -> std::string_view {
            // Runs while stage() is still working; a count above zero here would mean that the
            // content was flushed with the placeholder in it.
            flushedBeforePatch =
                FileOperationFaultInjector::consultationCount(FileOperationStep::fsync) > 0;
            content.replace(12, 8, "0123abcd");
            // "fingerprint=" takes 12 characters, so the placeholder covers offsets 12 to 19. The
            // view is taken from a string_view because substr() on the string itself would return
            // a temporary and leave the result dangling.
            return std::string_view(content).substr(12, 8);
        }};
    {
        StagedFileReplacement staged =
            StagedFileReplacement::stage(destination(), content, 0600, {}, patch);
        EXPECT_FALSE(flushedBeforePatch);
        EXPECT_EQ(readAll(staged.temporaryPath()), "fingerprint=0123abcd;rest");
        staged.commit();
    }
    EXPECT_EQ(readAll(destination()), "fingerprint=0123abcd;rest");

    // "short content" has 13 characters, so offset 20 already lies past its end.
    const StagedFileReplacement::LatePatch outside{20, [] { return std::string_view("toolong"); }};
    EXPECT_THROW(StagedFileReplacement::stage(destination(), "short content", 0600, {}, outside),
                 std::logic_error);
    const StagedFileReplacement::LatePatch failing{
        0, []() -> std::string_view { throw std::runtime_error("no fingerprint"); }};
    EXPECT_THROW(StagedFileReplacement::stage(destination(), "other", 0600, {}, failing),
                 std::runtime_error);
    // The write of the patch is a write step of its own.
    FileOperationFaultInjector::failAt(FileOperationStep::write, 1, EIO);
    // The armed fault lets the first write, the content, pass and fails the second, the patch.
    EXPECT_THROW(StagedFileReplacement::stage(destination(), content, 0600, {}, patch),
                 FileOperationFailure);
    EXPECT_EQ(readAll(destination()), "fingerprint=0123abcd;rest");
    EXPECT_EQ(entriesOf(directory_.path()), std::set<std::string>{"project.json"});
}

TEST_F(AtomicFileTest, MissingFolderIsReportedAtOpen) {
    try {
        writeFileAtomically(directory_.path() / "absent" / "file", "x");
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::open);
        EXPECT_EQ(failure.errorNumber(), ENOENT);
        // The message must name the path, so that a reader can tell which folder was missing.
        EXPECT_NE(std::string(failure.what()).find("absent"), std::string::npos);
    }
}

TEST_F(AtomicFileTest, RenameNoReplaceRefusesAnyExistingEntry) {
    const fs::path source = directory_.path() / "source";
    writeFileAtomically(source, "payload");
    const fs::path emptyFolder = directory_.path() / "empty";
    fs::create_directory(emptyFolder);
    const fs::path existingFile = directory_.path() / "existing";
    writeFileAtomically(existingFile, "keep");

    // The source must survive both refusals, since the final move below still needs it. A plain
    // rename would silently replace the existing file, and would report EISDIR rather than EEXIST
    // for the folder.
    for (const fs::path& occupied : {emptyFolder, existingFile}) {
        try {
            renameNoReplace(source, occupied);
            ADD_FAILURE() << "expected a failure for " << occupied;
        } catch (const FileOperationFailure& failure) {
            EXPECT_EQ(failure.step(), FileOperationStep::rename);
            EXPECT_EQ(failure.errorNumber(), EEXIST);
        }
    }
    EXPECT_TRUE(fs::is_directory(emptyFolder));
    EXPECT_EQ(readAll(existingFile), "keep");

    renameNoReplace(source, directory_.path() / "moved");
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readAll(directory_.path() / "moved"), "payload");
}

TEST_F(AtomicFileTest, FsyncDirectoryReportsItsStep) {
    // The unarmed call comes first to show that the folder can be flushed, so the failure below is
    // due to the fault.
    EXPECT_NO_THROW(fsyncDirectory(directory_.path()));
    FileOperationFaultInjector::failAt(FileOperationStep::fsyncDirectory);
    try {
        fsyncDirectory(directory_.path());
        FAIL() << "expected a failure";
    } catch (const FileOperationFailure& failure) {
        EXPECT_EQ(failure.step(), FileOperationStep::fsyncDirectory);
        EXPECT_EQ(failure.path(), directory_.path());
    }
}

}  // namespace
}  // namespace mirel::support
