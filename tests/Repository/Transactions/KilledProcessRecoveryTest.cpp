// Real child processes killed with SIGKILL during scene transactions and media imports, then the
// project reopened by the parent: no acknowledged commit is lost, and nothing that the killed
// process left behind (temporary files, the copy an import replaced) stays in the package.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetentionLease.h"
#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Repository/Library/ProjectMediaFileCheck.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Operations/SceneMutationIntentCommit.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Scene/Project/OpenLibraryProjectRequest.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::JSONArray;
using scene::JSONObject;
using scene::JSONValue;
using scene::SceneDocument;
using testing::RepositoryTestLibrary;

constexpr const char* kKilledProject = "project_killed";

std::int64_t commitCanvasCounter(FileProjectRepository& repository, std::int64_t revision,
                                 const std::string& requestID) {
    scene::SceneMutationIntentTransactionRequest request;
    request.key = {kKilledProject, "mirel.scene.canvas.update", 1, requestID};
    request.expectedRevision = revision;
    request.intent = JSONValue(requestID);
    return repository
        .commitSceneMutationIntent(
            request,
            [requestID](const SceneDocument& current) {
                scene::SceneOperationPayload::SetCanvas payload{current.canvas};
                payload.canvas.extensionFields.set("counter", JSONValue(requestID));
                return std::vector<scene::SceneOperationPayload>{payload};
            },
            [](const SceneDocument&, const scene::SceneMutationTransactionResult& result) {
                return JSONValue::integer(result.revision);
            },
            {})
        .transaction.revision;
}

std::int64_t importBackground(FileProjectRepository& repository, std::int64_t revision,
                              const fs::path& source, const std::string& assetID) {
    return testing::importBackgroundImage(repository, kKilledProject, revision, source, assetID)
        .revision;
}

std::set<std::string> namesLeftIn(const fs::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A project whose document is a few hundred kilobytes (so that its writes take a while) and a
// noise image to import, beside the library.
class KilledProcessRecoveryTest : public ::testing::Test {
public:
    KilledProcessRecoveryTest() {
        SceneDocument document = RepositoryTestLibrary::document(kKilledProject, 0);
        JSONArray layers;
        for (int index = 0; index < 2000; ++index) {
            layers.push_back(JSONObject{{"id", "layer_" + std::to_string(index)},
                                        {"text", "Annotation number " + std::to_string(index)}});
        }
        document.extensionFields.set("layers", JSONValue(std::move(layers)));
        library.addPackage(document);
        fs::create_directories(library.outside());
        image = library.outside() / "noise.png";
        media::writeBytes(image, media::noisePNG(192, 7));
        // A first import makes the media and journal folders that the watchers observe.
        FileProjectRepository repository(library.root());
        importBackground(repository, 0, image, "asset_initial");
    }

    fs::path package() const { return library.packagePath(kKilledProject); }
    fs::path journal() const { return package() / ".transactions" / "scene-v1"; }

    // Opens the project as a fresh process would and checks that the package holds exactly what
    // its document (and `leased`, copies a live history lease protects) needs.
    SceneDocument reopenAndCheck(const std::set<std::string>& leased = {}) {
        FileProjectRepository repository(library.root());
        const SceneDocument document =
            repository.openLibraryProject({kKilledProject, {}}, {}).document;
        EXPECT_FALSE(fs::exists(journal() / "pending.json"));
        for (const fs::path& folder : {package(), journal(), journal() / "committed"}) {
            for (const std::string& name : namesLeftIn(folder)) {
                EXPECT_FALSE(name.ends_with(".tmp")) << "left behind: " << (folder / name);
            }
        }
        std::set<std::string> expected = leased;
        for (const auto& record :
             scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
            expected.insert(fs::path(record.relativePath).filename().string());
        }
        EXPECT_EQ(namesLeftIn(package() / "Assets" / "Backgrounds"), expected);
        return document;
    }

    RepositoryTestLibrary library;
    fs::path image;
};

// Runs `work` in a child process that kills itself with SIGKILL as soon as an entry of `folder`
// whose name `trigger` accepts is created or renamed into place, or whatever `events` name
// happens to it (inotify, watched before `work` starts). Returns whether the child died that way.
bool runChildKilledAt(const fs::path& folder, const std::function<bool(std::string_view)>& trigger,
                      const std::function<void()>& work,
                      std::uint32_t events = IN_CREATE | IN_MOVED_TO) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int watcher = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watcher < 0 || ::inotify_add_watch(watcher, folder.c_str(), events) < 0) {
            ::_exit(3);
        }
        // Handles the queued events, killing the process at the first the trigger accepts. The
        // watcher thread and the end of the work take turns through the mutex.
        std::mutex reading;
        const auto handleQueued = [watcher, &trigger, &reading] {
            std::lock_guard lock(reading);
            alignas(inotify_event) char buffer[4096];
            for (;;) {
                const ssize_t length = ::read(watcher, buffer, sizeof buffer);
                if (length <= 0) {
                    return;
                }
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    if (event->len > 0 && trigger(event->name)) {
                        ::kill(::getpid(), SIGKILL);
                    }
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        };
        std::thread([watcher, &handleQueued] {
            for (;;) {
                pollfd ready{watcher, POLLIN, 0};
                ::poll(&ready, 1, -1);
                handleQueued();
            }
        }).detach();
        // Every event of the work is queued when it returns: one the watcher has not taken yet
        // still kills here, however busy the machine.
        try {
            work();
        } catch (...) {
            handleQueued();
            ::_exit(2);
        }
        handleQueued();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(KilledProcessRecoveryTest, KilledWritesLeaveNoTemporaryFilesOnceReopened) {
    struct Case {
        const char* name;
        fs::path folder;
        std::function<bool(std::string_view)> trigger;
    };
    const std::vector<Case> cases{
        {"document write", package(),
         [](std::string_view name) { return name.starts_with(".project-"); }},
        {"prepared receipt write", journal(),
         [](std::string_view name) { return name.starts_with(".receipt-"); }},
        {"committed receipt write", journal() / "committed",
         [](std::string_view name) { return name.starts_with(".receipt-"); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::int64_t before = library.documentOnDisk(kKilledProject).revision;
        EXPECT_TRUE(runChildKilledAt(test.folder, test.trigger, [&] {
            FileProjectRepository repository(library.root());
            commitCanvasCounter(repository, before, "killed-" + std::to_string(before));
        }));
        const SceneDocument reopened = reopenAndCheck();
        // The transaction either never happened or was rolled forward, never half of it.
        EXPECT_TRUE(reopened.revision == before || reopened.revision == before + 1);
    }
}

TEST_F(KilledProcessRecoveryTest, ImportCompletedByRecoveryDeletesTheCopyItReplaced) {
    struct Case {
        const char* name;
        bool documentWritten;
    };
    for (const Case test :
         {Case{"prepared receipt landed", false}, Case{"document replaced", true}}) {
        SCOPED_TRACE(test.name);
        const fs::path folder = test.documentWritten ? package() : journal();
        const std::string landed = test.documentWritten ? "project.json" : "pending.json";
        // The kill lands a moment after the trigger; on a busy machine the import may finish
        // first. Then the kill is tried again with a further import.
        std::int64_t before = 0;
        std::string assetID;
        bool pendingLeft = false;
        for (int attempt = 0; attempt < 20 && !pendingLeft; ++attempt) {
            before = library.documentOnDisk(kKilledProject).revision;
            assetID = std::string("asset_killed_") + (test.documentWritten ? "1" : "0") + "_" +
                      std::to_string(attempt);
            EXPECT_TRUE(runChildKilledAt(
                folder, [&](std::string_view name) { return name == landed; },
                [&] {
                    FileProjectRepository repository(library.root());
                    importBackground(repository, before, image, assetID);
                }));
            pendingLeft = fs::exists(journal() / "pending.json");
            if (!pendingLeft) {
                reopenAndCheck();
            }
        }
        ASSERT_TRUE(pendingLeft);

        // Recovery rolls the import forward; the previous background's copy goes with it.
        const SceneDocument reopened = reopenAndCheck();
        EXPECT_EQ(reopened.revision, before + 1);
        EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record(assetID, reopened));
    }
}

// An import killed after its document named the new copy, whose placed copy is then removed or
// changed: the next open finishes the import all the same, and the project opens with that copy
// listed as missing. An open that expected the revision the dashboard saw before the kill (the
// one before the import, when the kill came before the document) is not refused either.
TEST_F(KilledProcessRecoveryTest, ImportKilledAfterItsDocumentOpensWithItsCopyMissing) {
    struct Case {
        const char* name;
        std::string landed;
        std::function<void(const fs::path&)> spoil;
        // A changed copy is not provably the import's any more, so no clean-up deletes it.
        bool copyStays = false;
    };
    const std::vector<Case> cases{
        {"document written, copy removed", "project.json",
         [](const fs::path& copy) { fs::remove(copy); }},
        {"document written, copy changed", "project.json",
         [](const fs::path& copy) {
             const auto size = fs::file_size(copy);
             media::writeBytes(copy, std::string(size, 'x'));
         },
         true},
        {"prepared receipt written, copy intact", "pending.json", [](const fs::path&) {}},
    };
    int round = 0;
    std::set<std::string> left;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const fs::path folder = test.landed == "project.json" ? package() : journal();
        std::int64_t before = 0;
        std::string assetID;
        bool pendingLeft = false;
        for (int attempt = 0; attempt < 20 && !pendingLeft; ++attempt) {
            before = library.documentOnDisk(kKilledProject).revision;
            assetID = "asset_spoiled_" + std::to_string(round++);
            EXPECT_TRUE(runChildKilledAt(
                folder, [&](std::string_view name) { return name == test.landed; },
                [&] {
                    FileProjectRepository repository(library.root());
                    importBackground(repository, before, image, assetID);
                }));
            pendingLeft = fs::exists(journal() / "pending.json") &&
                          (test.landed != "project.json" ||
                           library.documentOnDisk(kKilledProject).revision == before + 1);
            if (!pendingLeft) {
                reopenAndCheck(left);
            }
        }
        ASSERT_TRUE(pendingLeft);
        const SceneDocument written = library.documentOnDisk(kKilledProject);
        const std::int64_t seen = written.revision;
        std::string copyPath;
        if (test.landed == "project.json") {
            const auto record = scene::SceneBackgroundAssetProjection::record(assetID, written);
            ASSERT_TRUE(record);
            copyPath = record->relativePath;
            test.spoil(package() / copyPath);
        }

        FileProjectRepository repository(library.root());
        const SceneDocument reopened =
            repository.openLibraryProject({kKilledProject, seen}, {}).document;
        EXPECT_EQ(reopened.revision, before + 1);
        EXPECT_TRUE(scene::SceneBackgroundAssetProjection::record(assetID, reopened));
        EXPECT_FALSE(fs::exists(journal() / "pending.json"));
        const std::vector<std::string> unavailable =
            ProjectMediaFileCheck().unavailableMediaFiles(reopened, package(), true, {});
        if (copyPath.empty()) {
            EXPECT_TRUE(unavailable.empty());
        } else {
            EXPECT_EQ(unavailable, std::vector<std::string>{copyPath});
            // The project goes on: a further change commits on top of it.
            commitCanvasCounter(repository, reopened.revision, "after-" + assetID);
            // The spoiled copy leaves with the next import that replaces the background.
            importBackground(repository, reopened.revision + 1, image, assetID + "_again");
        }
        if (test.copyStays) {
            left.insert(fs::path(copyPath).filename().string());
        }
        reopenAndCheck(left);
    }
}

// An import that replaces a picture or a movie, killed at each of its steps (the last one after
// the commit is recorded, before the replaced copy is removed): the next open leaves exactly the
// copies the document refers to.
TEST_F(KilledProcessRecoveryTest, ReplacingImportKilledAtAnyStepLeavesOnlyReferencedCopies) {
    const fs::path movie = library.outside() / "clip.mp4";
    media::writeMovie(movie);
    const auto named = [](std::string name) {
        return [name](std::string_view entry) { return entry == name; };
    };
    const auto prefixed = [](std::string prefix) {
        return [prefix](std::string_view entry) { return entry.starts_with(prefix); };
    };
    struct Step {
        const char* name;
        fs::path folder;
        std::function<bool(std::string_view)> trigger;
        std::uint32_t events = IN_CREATE | IN_MOVED_TO;
    };
    const std::vector<Step> steps{
        {"copy staged", journal() / "media-staging", prefixed("media-")},
        {"copy placed", package() / "Assets" / "Backgrounds", prefixed("asset_next")},
        {"prepared receipt written", journal(), named("pending.json")},
        {"document replaced", package(), named("project.json")},
        {"commit recorded", journal() / "committed",
         [](std::string_view entry) { return !entry.starts_with(".") && entry.ends_with(".json"); },
         IN_MOVED_TO},
        {"pending receipt removed", journal(), named("pending.json"), IN_DELETE},
    };
    struct Kind {
        const char* name;
        fs::path source;
        scene::SceneBackgroundMediaKind kind;
    };
    int round = 0;
    for (const Kind& kind : {Kind{"picture", image, scene::SceneBackgroundMediaKind::image},
                             Kind{"movie", movie, scene::SceneBackgroundMediaKind::video}}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(kind.name) + ", killed at: " + step.name);
            const std::string suffix = std::to_string(round++);
            std::int64_t revision = library.documentOnDisk(kKilledProject).revision;
            {
                FileProjectRepository repository(library.root());
                revision =
                    testing::importBackgroundMedia(repository, kKilledProject, revision,
                                                   kind.source, "asset_base_" + suffix, kind.kind)
                        .revision;
            }
            EXPECT_TRUE(runChildKilledAt(
                step.folder, step.trigger,
                [&] {
                    FileProjectRepository repository(library.root());
                    testing::importBackgroundMedia(repository, kKilledProject, revision,
                                                   kind.source, "asset_next_" + suffix, kind.kind);
                },
                step.events));
            reopenAndCheck();
        }
    }
}

// Makes `folder` read-only for this process alone: a private mount namespace (inside a user
// namespace of its own when not root) with the folder bound over itself read-only. False where
// the system allows no such namespace.
bool viewReadOnly(const fs::path& folder) {
    if (::geteuid() == 0) {
        if (::unshare(CLONE_NEWNS) != 0) {
            return false;
        }
    } else {
        const uid_t user = ::geteuid();
        const gid_t group = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return false;
        }
        const auto writeFile = [](const char* path, const std::string& text) {
            const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
            const bool written = descriptor >= 0 && ::write(descriptor, text.data(), text.size()) ==
                                                        static_cast<ssize_t>(text.size());
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            return written;
        };
        if (!writeFile("/proc/self/setgroups", "deny") ||
            !writeFile("/proc/self/uid_map",
                       std::to_string(user) + " " + std::to_string(user) + " 1") ||
            !writeFile("/proc/self/gid_map",
                       std::to_string(group) + " " + std::to_string(group) + " 1")) {
            return false;
        }
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

// A read-only copy of a project that a killed import left with a staging copy (and, in the second
// case, a pending receipt) still opens for viewing; a change is refused as read-only, with the
// project unchanged. Once writable again, the next open completes what was left.
TEST_F(KilledProcessRecoveryTest, ReadOnlyPackageWithLeftoversOpensForViewing) {
    struct Case {
        const char* name;
        fs::path folder;
        std::string landed;
    };
    const std::vector<Case> cases{
        {"orphaned staging copy", journal() / "media-staging", "media-"},
        {"pending receipt", journal(), "pending.json"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The kill lands a moment after the trigger; on a busy machine the import may get past
        // its staging copy first. Then recovery tidies up and the kill is tried again.
        bool stagingLeft = false;
        for (int attempt = 0; attempt < 20 && !stagingLeft; ++attempt) {
            const std::int64_t before = library.documentOnDisk(kKilledProject).revision;
            EXPECT_TRUE(runChildKilledAt(
                test.folder, [&](std::string_view name) { return name.starts_with(test.landed); },
                [&] {
                    FileProjectRepository repository(library.root());
                    importBackground(repository, before, image,
                                     "asset_readonly_" + std::to_string(before));
                }));
            stagingLeft = !namesLeftIn(journal() / "media-staging").empty();
            if (!stagingLeft) {
                reopenAndCheck();
            }
        }
        ASSERT_TRUE(stagingLeft);

        const pid_t child = ::fork();
        if (child == 0) {
            if (!viewReadOnly(package())) {
                ::_exit(77);
            }
            try {
                FileProjectRepository repository(library.root());
                const SceneDocument opened =
                    repository.openLibraryProject({kKilledProject, {}}, {}).document;
                try {
                    commitCanvasCounter(repository, opened.revision, "read-only-change");
                } catch (const scene::ProjectOperationFailure& failure) {
                    std::fprintf(stderr, "commit refused: %s\n", failure.message.c_str());
                    ::_exit(failure.message ==
                                    "This project is read-only, so Mirel cannot save changes to "
                                    "it."
                                ? 0
                                : 3);
                }
                ::_exit(4);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "open failed: %s\n", failure.what());
                ::_exit(2);
            }
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77) {
            GTEST_SKIP() << "no private read-only mount can be made here";
        }
        EXPECT_EQ(WEXITSTATUS(status), 0);

        reopenAndCheck();
        EXPECT_TRUE(namesLeftIn(journal() / "media-staging").empty());
    }
}

// The whole library on a read-only disk, with an import a kill left half done: the project opens
// for viewing without its lock (no lock file can be made there), its journal judged and nothing
// changed; a change is refused. Once the disk is writable again, the next open completes the
// import.
TEST_F(KilledProcessRecoveryTest, ReadOnlyLibraryOpensItsProjectsForViewing) {
    fs::remove_all(library.root() / ".locks");
    bool pendingLeft = false;
    for (int attempt = 0; attempt < 20 && !pendingLeft; ++attempt) {
        const std::int64_t revision = library.documentOnDisk(kKilledProject).revision;
        EXPECT_TRUE(runChildKilledAt(
            journal(), [](std::string_view name) { return name == "pending.json"; },
            [&] {
                FileProjectRepository repository(library.root());
                importBackground(repository, revision, image,
                                 "asset_library_read_only_" + std::to_string(attempt));
            }));
        pendingLeft = fs::exists(journal() / "pending.json");
        if (!pendingLeft) {
            reopenAndCheck();
        }
    }
    ASSERT_TRUE(pendingLeft);
    const std::int64_t seen = library.documentOnDisk(kKilledProject).revision;
    fs::remove_all(library.root() / ".locks");

    const pid_t child = ::fork();
    if (child == 0) {
        if (!viewReadOnly(library.root())) {
            ::_exit(77);
        }
        try {
            FileProjectRepository repository(library.root());
            if (ProjectLockManager::canHoldLockFiles(library.root())) {
                ::_exit(5);
            }
            const SceneDocument opened =
                repository.openLibraryProject({kKilledProject, seen}, {}).document;
            if (opened.revision != seen) {
                ::_exit(6);
            }
            try {
                commitCanvasCounter(repository, opened.revision, "read-only-library-change");
            } catch (const scene::ProjectOperationFailure& failure) {
                std::fprintf(stderr, "commit refused: %s\n", failure.message.c_str());
                ::_exit(0);
            }
            ::_exit(4);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "open failed: %s\n", failure.what());
            ::_exit(2);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) {
        GTEST_SKIP() << "no private read-only mount can be made here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::exists(journal() / "pending.json"));
    EXPECT_EQ(reopenAndCheck().revision, seen + 1);
}

TEST_F(KilledProcessRecoveryTest, RecoveryKeepsCopiesALiveHistoryLeaseProtects) {
    FileProjectRepository parent(library.root());
    const SceneDocument leasedDocument = library.documentOnDisk(kKilledProject);
    const auto lease = parent.retainSceneHistoryAssets(kKilledProject, {leasedDocument}, {});
    const auto leasedRecord =
        scene::SceneBackgroundAssetProjection::record("asset_initial", leasedDocument);
    ASSERT_TRUE(leasedRecord);

    EXPECT_TRUE(runChildKilledAt(
        journal(), [](std::string_view name) { return name == "pending.json"; },
        [&] {
            FileProjectRepository repository(library.root());
            importBackground(repository, leasedDocument.revision, image, "asset_after_lease");
        }));
    reopenAndCheck({fs::path(leasedRecord->relativePath).filename().string()});

    parent.releaseSceneHistoryAssetRetention(lease);
    EXPECT_FALSE(fs::exists(package() / leasedRecord->relativePath));
}

// Commits and imports killed at seeded random moments: every reopen succeeds, holds every
// acknowledged revision, and leaves nothing behind.
TEST_F(KilledProcessRecoveryTest, RandomKillsDuringCommitsAndImportsLoseNothing) {
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> delayMicroseconds(0, 60'000);
    constexpr int kKills = 24;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int acknowledgements[2];
        ASSERT_EQ(::pipe(acknowledgements), 0);
        const std::int64_t before = library.documentOnDisk(kKilledProject).revision;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(acknowledgements[0]);
            try {
                FileProjectRepository repository(library.root());
                std::int64_t revision = before;
                for (int step = 0;; ++step) {
                    const std::string id = "r" + std::to_string(round) + "_" + std::to_string(step);
                    revision = step % 2 == 0
                                   ? importBackground(repository, revision, image, "asset_" + id)
                                   : commitCanvasCounter(repository, revision, "canvas_" + id);
                    if (::write(acknowledgements[1], &revision, sizeof revision) !=
                        static_cast<ssize_t>(sizeof revision)) {
                        ::_exit(4);
                    }
                }
            } catch (...) {
                ::_exit(2);
            }
        }
        ::close(acknowledgements[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself: " << status;
        std::int64_t acknowledged = before;
        std::int64_t value = 0;
        while (::read(acknowledgements[0], &value, sizeof value) ==
               static_cast<ssize_t>(sizeof value)) {
            acknowledged = value;
        }
        ::close(acknowledgements[0]);

        const SceneDocument reopened = reopenAndCheck();
        EXPECT_GE(reopened.revision, acknowledged);
        EXPECT_LE(reopened.revision, acknowledged + 1);
    }
}

// Two writers at once, each a process of its own (one importing pictures, one committing canvas
// changes, each from the revision on disk), while the project's lock file is removed again and
// again so that each locks a new file under the other, both killed at a seeded moment: the next
// open leaves exactly the copies the document names (none unreferenced, none it names removed)
// and nothing staged.
TEST_F(KilledProcessRecoveryTest, WritersKilledUnderLockChurnLeaveOnlyReferencedCopies) {
    std::mt19937 random(20270101);
    std::uniform_int_distribution<int> delayMicroseconds(0, 250'000);
    const fs::path lockFile = library.root() / ".locks" / (std::string(kKilledProject) + ".lock");
    constexpr int kRounds = 26;
    const auto writer = [&](int round, bool imports) {
        const pid_t child = ::fork();
        if (child != 0) {
            return child;
        }
        try {
            FileProjectRepository repository(library.root());
            for (int step = 0;; ++step) {
                const std::string id = "w" + std::to_string(round) + "_" + std::to_string(step);
                try {
                    const std::int64_t revision = library.documentOnDisk(kKilledProject).revision;
                    if (imports) {
                        importBackground(repository, revision, image, "asset_" + id);
                    } else {
                        commitCanvasCounter(repository, revision, "canvas_" + id);
                    }
                } catch (const scene::ProjectOperationFailure&) {
                    // A conflict with the other writer, or a commit left to recovery: go on.
                }
            }
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const pid_t importer = writer(round, true);
        const pid_t committer = writer(round, false);
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicroseconds(random));
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ignored;
            fs::remove(lockFile, ignored);
            std::this_thread::sleep_for(std::chrono::microseconds(5000 + random() % 40000));
        }
        ::kill(importer, SIGKILL);
        ::kill(committer, SIGKILL);
        for (const pid_t child : {importer, committer}) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << "a writer ended by itself: " << status;
        }
        reopenAndCheck();
        EXPECT_EQ(namesLeftIn(journal() / "media-staging"), std::set<std::string>{});
    }
}

// Mixed runs, each process of its own on the one project: two picture importers, a committer and
// a process opening the project again and again (each open sweeps), while the lock file is removed
// under them so that they overlap; all killed at a seeded moment. The next open leaves exactly the
// copies the document names.
TEST_F(KilledProcessRecoveryTest, MixedProcessesKilledUnderLockChurnLeaveOnlyReferencedCopies) {
    std::mt19937 random(20270102);
    std::uniform_int_distribution<int> delayMicroseconds(20'000, 250'000);
    const fs::path lockFile = library.root() / ".locks" / (std::string(kKilledProject) + ".lock");
    enum class Role { pictures, morePictures, commits, opens };
    constexpr int kRounds = 26;
    const auto start = [&](int round, Role role) {
        const pid_t child = ::fork();
        if (child != 0) {
            return child;
        }
        try {
            FileProjectRepository repository(library.root());
            for (int step = 0;; ++step) {
                const std::string id = "m" + std::to_string(round) + "_" +
                                       std::to_string(static_cast<int>(role)) + "_" +
                                       std::to_string(step);
                try {
                    const std::int64_t revision = library.documentOnDisk(kKilledProject).revision;
                    switch (role) {
                        case Role::pictures:
                        case Role::morePictures:
                            importBackground(repository, revision, image, "asset_" + id);
                            break;
                        case Role::commits:
                            commitCanvasCounter(repository, revision, "canvas_" + id);
                            break;
                        case Role::opens:
                            repository.openLibraryProject({kKilledProject, {}}, {});
                            break;
                    }
                } catch (const scene::ProjectOperationFailure&) {
                    // A conflict with another writer, or a commit left to recovery: go on.
                }
            }
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<pid_t> children;
        for (const Role role : {Role::pictures, Role::morePictures, Role::commits, Role::opens}) {
            children.push_back(start(round, role));
        }
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(delayMicroseconds(random));
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ignored;
            fs::remove(lockFile, ignored);
            std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
        }
        for (const pid_t child : children) {
            ::kill(child, SIGKILL);
        }
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFSIGNALED(status)) << "a process ended by itself: " << status;
        }
        reopenAndCheck();
        EXPECT_EQ(namesLeftIn(journal() / "media-staging"), std::set<std::string>{});
    }
}

}  // namespace
}  // namespace mirel::repository
