/*
 * Runs the store that remembers the chosen project folder against real directories under a
 * temporary home. A choice goes through a compare-and-swap that names the revision the caller last
 * saw, and a chosen folder stays pending until activateForApplicationStartup finds it usable. A
 * change raises the revision by one, so successive choose calls in a test have to count up from 0
 * in order. Refusals arrive as ProjectLibraryLocationFailure, and the tests compare its code and
 * often its message. The last two tests need no store: they check the contract's validation and
 * the JSON form of a selection.
 */
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <vector>

#include "Mirel/Support/UUID.h"
#include "Settings/SettingsTestSupport.h"

namespace mirel::settings {
namespace {

using Code = ProjectLibraryLocationFailure::Code;

// A new identifier per call keeps separate choices from being taken for repeats of one another.
// The 17-character prefix plus a UUID stays inside the 8 to 96 characters that validateRequestID
// accepts.
std::string requestID() {
    return "settings-library-" + support::makeLowercaseUUIDString();
}

// gtest builds a new fixture for each test, so each one starts with its own home and with revision
// 0.
class LocationStoreTest : public ::testing::Test {
protected:
    // The explicit chmod is needed because the mode create_directories gives is cut down by the
    // umask and would vary between machines.
    LocationStoreTest() {
        std::filesystem::create_directories(home.projects());
        ::chmod(home.projects().c_str(), 0700);
    }

    // The managed folder is passed as the running library whatever has been activated since, so
    // effectiveState in the result is judged against it. The default identifier is evaluated on
    // each call, so leaving it out gives a new request and passing one in allows a repeat.
    UpdateProjectLibraryLocationResult choose(const std::filesystem::path& folder,
                                              std::int64_t revision, std::string id = requestID()) {
        return store.compareAndSwapProjectLibraryLocation(
            {revision, ProjectLibraryLocationSelection::userSelected(folder), std::move(id)},
            home.projects(), {});
    }

    // Only the store's own failure type is caught; another exception leaves the helper and fails
    // the test through gtest.
    Code failureOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const ProjectLibraryLocationFailure& failure) {
            return failure.code;
        }
        // The code returned next is only there to give the function a value: the test has already
        // failed at this point, even if a caller expected that very code.
        ADD_FAILURE() << "no failure";
        return Code::cancelled;
    }

    // Must stay above the store, whose initializer reads home.projects(); members are built in the
    // order they are declared.
    testing::TemporaryHome home;
    FileProjectLibraryLocationStore store{home.projects()};
};

TEST_F(LocationStoreTest, AFreshInstallationLoadsTheManagedLibraryWithoutWritingTheFile) {
    const ProjectLibraryLocationSnapshot snapshot =
        store.loadProjectLibraryLocation(home.projects(), {});
    EXPECT_EQ(snapshot.revision, 0);
    EXPECT_EQ(snapshot.libraryID, "managed-default");
    EXPECT_EQ(snapshot.source, ProjectLibraryLocationSource::managedDefault);
    EXPECT_EQ(snapshot.configuredDirectory, home.projects());
    EXPECT_EQ(snapshot.effectiveState, ProjectLibraryEffectiveState::active);
    EXPECT_FALSE(std::filesystem::exists(store.file()));
    // A load without a settings file still creates the Settings folder and its lock file, so both
    // stat calls have to succeed. Masking with 0777 drops the file type bits and leaves the
    // permissions to compare.
    struct stat status {};
    ASSERT_EQ(::stat((home.data() / "Settings").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((home.data() / "Settings/.project-library-location.lock").c_str(), &status),
              0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(LocationStoreTest, AChosenFolderWaitsForARelaunchAndChoosingTheActiveOneWithdrawsIt) {
    const auto chosen = home.folder("Library B");
    const UpdateProjectLibraryLocationResult pending = choose(chosen, 0);
    EXPECT_TRUE(pending.changed);
    EXPECT_TRUE(pending.requiresApplicationRestart);
    EXPECT_EQ(pending.snapshot.revision, 1);
    EXPECT_EQ(pending.snapshot.source, ProjectLibraryLocationSource::userSelected);
    EXPECT_EQ(pending.snapshot.configuredDirectory, chosen);
    EXPECT_EQ(pending.snapshot.displayPath, chosen.string());
    EXPECT_EQ(pending.snapshot.effectiveState, ProjectLibraryEffectiveState::requiresRelaunch);
    // An empty folder gives this loop nothing to visit, so a single leftover entry is enough to
    // fail.
    for (const auto& entry : std::filesystem::directory_iterator(chosen)) {
        ADD_FAILURE() << "the write probe left " << entry.path();
    }

    // The managed folder is the one running, so nothing is left to relaunch for. It still counts
    // as a change, because it replaces the pending choice and moves the revision from 1 to 2.
    const UpdateProjectLibraryLocationResult back = choose(home.projects(), 1);
    EXPECT_TRUE(back.changed);
    EXPECT_FALSE(back.requiresApplicationRestart);
    EXPECT_EQ(back.snapshot.revision, 2);
    EXPECT_EQ(back.snapshot.libraryID, "managed-default");

    // This request has a new identifier, so it is not a replay: it reports no change because the
    // folder is already configured, and the revision stays at 2.
    const UpdateProjectLibraryLocationResult same = choose(home.projects(), 2);
    EXPECT_FALSE(same.changed);
    EXPECT_EQ(same.snapshot.revision, 2);
}

TEST_F(LocationStoreTest, ARepeatedRequestReplaysAndAReusedIdentifierOrStaleRevisionIsRefused) {
    const auto chosen = home.folder("B");
    const std::string id = requestID();
    const auto first = choose(chosen, 0, id);
    // Moves the revision on to 2, so that the repeat below carries an outdated 0.
    choose(home.folder("C"), 1);
    // The same identifier, folder and revision give back the first result unchanged. Replay
    // therefore has to be looked up before the revision is compared, or the 0 would be refused as
    // a conflict.
    EXPECT_EQ(choose(chosen, 0, id), first);
    // Revision 0 is outdated here too, yet the reused identifier with a different folder is what
    // gets reported.
    EXPECT_EQ(failureOf([&] { choose(home.folder("D"), 0, id); }), Code::requestIDReused);
    try {
        // With a new identifier the revision decides: 1 is refused against the stored 2, and the
        // failure carries that 2 so the caller can catch up.
        choose(home.folder("E"), 1);
        ADD_FAILURE();
    } catch (const ProjectLibraryLocationFailure& failure) {
        EXPECT_EQ(failure.code, Code::revisionConflict);
        EXPECT_EQ(failure.currentRevision, 2);
        EXPECT_EQ(failure.message, "项目文件夹设置已在其他操作中更改。");
    }
}

TEST_F(LocationStoreTest, UnusableFoldersAreRefusedWithTheirMessages) {
    const auto file = home.root() / "user" / "plain-file";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "x";
    // The chosen folder is Assets, whose own name is harmless; it has to be refused because of the
    // package above it.
    const auto package = home.folder("Trip.mirel/Assets");
    const auto link = home.root() / "user" / "link";
    std::filesystem::create_directory_symlink(home.folder("target"), link);
    struct Case {
        std::filesystem::path folder;
        Code code;
        std::string message;
    };
    // Trip.MIREL shows that the package extension is matched without regard to case, and the link
    // is refused although it leads to an ordinary folder.
    const std::vector<Case> cases = {
        {home.root() / "user" / "missing", Code::directoryUnavailable, "所选项目文件夹不存在。"},
        {file, Code::unsafeDirectory, "所选项目文件夹不安全或格式无效。"},
        {package, Code::unsafeDirectory, "所选项目文件夹不安全或格式无效。"},
        {home.folder("Trip.MIREL"), Code::unsafeDirectory, "所选项目文件夹不安全或格式无效。"},
        {link, Code::unsafeDirectory, "所选项目文件夹不安全或格式无效。"},
        {home.data() / "Settings", Code::unsafeDirectory, "所选项目文件夹不安全或格式无效。"},
        {"/tmp", Code::unsafeDirectory, "所选项目文件夹不安全或格式无效。"},
    };
    // The Settings folder has to exist before the loop, since nothing has used the store yet.
    // Otherwise its case could be refused as missing instead of unsafe.
    std::filesystem::create_directories(home.data() / "Settings");
    for (const Case& test : cases) {
        try {
            choose(test.folder, 0);
            ADD_FAILURE() << test.folder;
        } catch (const ProjectLibraryLocationFailure& failure) {
            EXPECT_EQ(failure.code, test.code) << test.folder;
            EXPECT_EQ(failure.message, test.message) << test.folder;
        }
    }
    // Root is not held back by permission bits, so the read-only folder would be accepted and the
    // check would fail. Mode 0500 still allows listing and entering, which leaves writing as the
    // only thing denied.
    if (::geteuid() != 0) {
        const auto readOnly = home.folder("read-only");
        ::chmod(readOnly.c_str(), 0500);
        EXPECT_EQ(failureOf([&] { choose(readOnly, 0); }), Code::permissionDenied);
        ::chmod(readOnly.c_str(), 0700);
    }
    // No refusal has written anything, which is also why each attempt above could pass revision 0.
    EXPECT_FALSE(std::filesystem::exists(store.file()));
}

TEST_F(LocationStoreTest, ActivationMakesAUsablePendingFolderActiveAndKeepsTheRevision) {
    const auto chosen = home.folder("B");
    choose(chosen, 0);
    const ActivatedProjectLibraryLocation activated = store.activateForApplicationStartup();
    EXPECT_EQ(activated.directory, chosen);
    EXPECT_EQ(activated.source, ProjectLibraryLocationSource::userSelected);
    EXPECT_TRUE(activated.libraryID.starts_with("library-"));
    EXPECT_FALSE(activated.pendingFailure);
    // The chosen folder is now passed as the running one, as an application started on it would
    // do, so the state is active and no longer requiresRelaunch.
    const auto snapshot = store.loadProjectLibraryLocation(chosen, {});
    // Activation does not count as a change of the setting: the choice made revision 1, and a
    // caller that read it before startup can still write with it.
    EXPECT_EQ(snapshot.revision, 1);
    EXPECT_EQ(snapshot.effectiveState, ProjectLibraryEffectiveState::active);
    EXPECT_EQ(snapshot.libraryID, activated.libraryID);
}

// A full disk is not a folder that cannot be read and written: the chosen folder stays the one
// started on, and the writes that find no room say so themselves. Needs a small tmpfs.
TEST_F(LocationStoreTest, AFolderOnAFullDiskIsStillStartedOn) {
    const auto chosen = home.folder("Full");
    if (::mount("tmpfs", chosen.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    // The choice has to follow the mount. The mounted root is a different directory from the one
    // it covers, so a bookmark taken earlier would not match the folder found at startup.
    choose(chosen, 0);
    {
        // At 4096 bytes a block, no more than 16 blocks fit into 64k, so the loop ends when a
        // write finds no room. The inner scope closes the file before activation runs.
        std::ofstream filler(chosen / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())))
            ;
    }
    const ActivatedProjectLibraryLocation activated = store.activateForApplicationStartup();
    EXPECT_EQ(activated.directory, chosen);
    EXPECT_EQ(activated.source, ProjectLibraryLocationSource::userSelected);
    EXPECT_FALSE(activated.pendingFailure);
    ::umount2(chosen.c_str(), MNT_DETACH);
}

TEST_F(LocationStoreTest, AnUnusablePendingFolderStaysPendingWhileTheActiveLibraryRuns) {
    const auto chosen = home.folder("B");
    choose(chosen, 0);
    // Removed after the choice was accepted, so the trouble first shows at startup.
    std::filesystem::remove_all(chosen);
    const ActivatedProjectLibraryLocation activated = store.activateForApplicationStartup();
    EXPECT_EQ(activated.libraryID, "managed-default");
    EXPECT_EQ(activated.pendingFailure, ProjectLibraryAccessState::missing);
    std::filesystem::create_directories(chosen);
    // The folder at that path is a new one now: the stored bookmark no longer resolves.
    const auto snapshot = store.loadProjectLibraryLocation(home.projects(), {});
    // Something exists at the path again, so the state is no longer missing; the new folder still
    // has to be chosen anew before it can be used.
    EXPECT_EQ(snapshot.accessState, ProjectLibraryAccessState::permissionRequired);
    EXPECT_EQ(snapshot.effectiveState, ProjectLibraryEffectiveState::requiresRelaunch);
}

TEST_F(LocationStoreTest, AReplacedActiveFolderIsNeverUsedAndTheManagedLibraryStandsIn) {
    const auto chosen = home.folder("B");
    choose(chosen, 0);
    // Makes B the active library, so the removal below hits a library already in use and not just
    // a pending choice as in the test above.
    store.activateForApplicationStartup();
    std::filesystem::remove_all(chosen);
    EXPECT_EQ(store.activateForApplicationStartup().pendingFailure,
              ProjectLibraryAccessState::missing);
    std::filesystem::create_directories(chosen);
    // The path exists again, but matching by path alone would open a stranger's folder as the
    // library. Activation falls back to the managed folder and reports permissionRequired in place
    // of missing.
    const ActivatedProjectLibraryLocation activated = store.activateForApplicationStartup();
    EXPECT_EQ(activated.directory, home.projects());
    EXPECT_EQ(activated.pendingFailure, ProjectLibraryAccessState::permissionRequired);
}

TEST_F(LocationStoreTest, AMovedFolderGetsItsFirstLibraryIdentifierBack) {
    const auto chosen = home.folder("B");
    const std::string first = choose(chosen, 0).snapshot.libraryID;
    choose(home.projects(), 1);
    const auto moved = home.root() / "user" / "B renamed";
    std::filesystem::rename(chosen, moved);
    // The identifier outlives both the switch to the managed library and the new path. The store
    // must therefore remember earlier libraries and recognise them by something other than their
    // path.
    EXPECT_EQ(choose(moved, 2).snapshot.libraryID, first);
}

TEST_F(LocationStoreTest, TheManagedFolderItselfUnusableStopsActivation) {
    // The managed folder is the last one to fall back on, so without it activation throws instead
    // of returning a pendingFailure.
    std::filesystem::remove_all(home.projects());
    try {
        store.activateForApplicationStartup();
        ADD_FAILURE();
    } catch (const ProjectLibraryLocationFailure& failure) {
        EXPECT_EQ(failure.code, Code::activeDirectoryUnavailable);
        EXPECT_EQ(failure.message, "当前项目文件夹不存在或磁盘未连接。");
    }
}

// Runs `body` in a child process in which every folder of `folders` is read-only (a private
// mount namespace with each folder bound over itself read-only). Returns the child's exit
// status, 77 where no such mount can be made here.
int withReadOnlyFolders(const std::vector<std::filesystem::path>& folders,
                        const std::function<int()>& body) {
    // The child gets a copy of the fixture and can use the store directly, while its mounts stay
    // out of the parent and vanish with it.
    const pid_t child = ::fork();
    if (child == 0) {
        // A new namespace can still share mount events with the one it was copied from. Making the
        // whole tree private first keeps the read-only mounts below from spreading to the host.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            ::_exit(77);
        }
        // Two steps are needed because a first bind mount ignores the read-only flag; it takes
        // effect only when the bind is remounted.
        for (const auto& folder : folders) {
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0) {
                ::_exit(77);
            }
        }
        // Leaving through _exit skips the exit handlers and keeps the copied process from
        // returning into gtest and running further tests. An exception becomes status 99 for the
        // same reason.
        try {
            ::_exit(body());
        } catch (...) {
            ::_exit(99);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and is reported as 98, apart from the 77 and 99
    // used above.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// A library folder on a read-only disk, with no writable one left to use, is started on for
// viewing instead of ending the start: the managed folder alone, or a chosen folder when the
// managed one cannot be written either. A writable managed folder still stands in for a chosen
// one that cannot be written.
TEST_F(LocationStoreTest, AReadOnlyLibraryIsStartedOnForViewing) {
    // Root ignores permission bits but not a read-only mount, which is why the folders are mounted
    // and not just given another mode.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount read-only folders";
    }
    const auto chosen = home.folder("Chosen");
    struct Case {
        const char* name;
        bool choose;
        std::vector<std::filesystem::path> readOnly;
        std::filesystem::path expected;
        bool expectedReadOnly;
    };
    // The order matters: the first case needs a store in which nothing has been chosen yet, and
    // the later two leave the chosen folder configured.
    const std::vector<Case> cases{
        {"managed folder read-only", false, {home.projects()}, home.projects(), true},
        {"both read-only", true, {home.projects(), chosen}, chosen, true},
        {"chosen read-only, managed writable", true, {chosen}, home.projects(), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.choose) {
            // The revision is read afresh because the cases share one store: it is 0 for the
            // second case and 1 for the third, where the same folder is chosen again. Activating
            // here, while both folders can still be written, makes it the active library before
            // the child starts.
            choose(chosen, store.loadProjectLibraryLocation(home.projects(), {}).revision);
            store.activateForApplicationStartup();
        }
        // An expectation failing in the child would not reach this process, so the outcome travels
        // as an exit status: 2 for the wrong directory, 3 for the wrong readOnly flag, 0 for a
        // match.
        const int status = withReadOnlyFolders(test.readOnly, [&] {
            const ActivatedProjectLibraryLocation activated = store.activateForApplicationStartup();
            if (activated.directory != test.expected) {
                return 2;
            }
            return activated.readOnly == test.expectedReadOnly ? 0 : 3;
        });
        if (status == 77) {
            GTEST_SKIP() << "no private read-only mount can be made here";
        }
        EXPECT_EQ(status, 0);
    }
}

TEST_F(LocationStoreTest, BrokenSettingsFilesReadAsCorrupt) {
    // Gives the test a valid document to alter, at revision 1.
    choose(home.folder("B"), 0);
    std::ifstream input(store.file());
    const std::string good((std::istreambuf_iterator<char>(input)), {});
    const auto document = store.decodeDocument(good);
    // Only the revision is altered, from 1 to 5, so it no longer agrees with the rest of the
    // document. The encoder writes it regardless, and it is decoding that has to notice.
    auto withRevision = document;
    withRevision.revision = 5;
    auto badVersion = document;
    badVersion.formatVersion = 3;
    for (const std::string& bytes : {std::string("{}"), std::string("not json"),
                                     FileProjectLibraryLocationStore::encodeDocument(withRevision),
                                     FileProjectLibraryLocationStore::encodeDocument(badVersion)}) {
        EXPECT_THROW(store.decodeDocument(bytes), ProjectLibraryLocationFailure) << bytes;
    }
    // A broken file must surface as storeCorrupt. Falling back to the managed default, as for an
    // absent file, would hide that a choice had been stored.
    std::ofstream(store.file(), std::ios::trunc) << "{}";
    EXPECT_EQ(failureOf([&] { store.loadProjectLibraryLocation(home.projects(), {}); }),
              Code::storeCorrupt);
}

TEST(ProjectLibraryLocationContract, ChecksIdentifiersRequestsAndSnapshots) {
    EXPECT_NO_THROW(ProjectLibraryLocationContract::validateRequestID("abcdefgh"));
    EXPECT_NO_THROW(ProjectLibraryLocationContract::validateRequestID(std::string(96, 'a')));
    // Just outside the accepted lengths of 8 and 96, then a space, a slash and a letter beyond
    // ASCII, each in an otherwise acceptable identifier.
    for (const std::string& bad :
         {std::string(7, 'a'), std::string(97, 'a'), std::string("abcd efgh"),
          std::string("abcd/efgh"), std::string("abcdéfgh")}) {
        EXPECT_THROW(ProjectLibraryLocationContract::validateRequestID(bad),
                     ProjectLibraryLocationFailure);
    }
    // Library identifiers have their own limits: 3 characters pass, while 2 and 129 do not.
    EXPECT_TRUE(ProjectLibraryLocationContract::validateLibraryID("abc"));
    EXPECT_FALSE(ProjectLibraryLocationContract::validateLibraryID("ab"));
    EXPECT_FALSE(ProjectLibraryLocationContract::validateLibraryID(std::string(129, 'a')));
    try {
        // Both the revision and the three-character identifier are invalid. The message is the one
        // about the revision, so that is checked first.
        ProjectLibraryLocationContract::validate(UpdateProjectLibraryLocationRequest{
            -1, ProjectLibraryLocationSelection::managedDefault(), "bad"});
        ADD_FAILURE();
    } catch (const ProjectLibraryLocationFailure& failure) {
        EXPECT_EQ(failure.message, "项目文件夹版本无效，请重新加载。");
    }
    EXPECT_THROW(ProjectLibraryLocationContract::validate(UpdateProjectLibraryLocationRequest{
                     0, ProjectLibraryLocationSelection::userSelected("relative"), "abcdefgh"}),
                 ProjectLibraryLocationFailure);
    // configuredDirectory is left at its default. That is valid while the folder is missing, but
    // the same snapshot is refused once it claims to be accessible.
    ProjectLibraryLocationSnapshot snapshot;
    snapshot.libraryID = "managed-default";
    snapshot.displayPath = "/a/b";
    snapshot.activeDirectory = "/a/b";
    snapshot.accessState = ProjectLibraryAccessState::missing;
    EXPECT_NO_THROW(ProjectLibraryLocationContract::validate(snapshot));
    snapshot.accessState = ProjectLibraryAccessState::accessible;
    EXPECT_THROW(ProjectLibraryLocationContract::validate(snapshot), ProjectLibraryLocationFailure);
}

TEST(ProjectLibraryLocationSelection, DecodesExactlyOneCase) {
    EXPECT_TRUE(ProjectLibraryLocationSelection::fromJSON(
                    scene::JSONObject{{"managedDefault", scene::JSONObject{}}})
                    .isManagedDefault());
    // No key and two keys are both refused, so a damaged selection is never settled by picking one
    // of the cases.
    EXPECT_THROW(ProjectLibraryLocationSelection::fromJSON(scene::JSONObject{}), std::exception);
    EXPECT_THROW(
        ProjectLibraryLocationSelection::fromJSON(scene::JSONObject{
            {"managedDefault", scene::JSONObject{}}, {"userSelected", scene::JSONObject{}}}),
        std::exception);
}

}  // namespace
}  // namespace mirel::settings
