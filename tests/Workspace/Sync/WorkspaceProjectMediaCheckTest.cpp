#include "Mirel/Workspace/Sync/WorkspaceProjectMediaCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <mutex>
#include <string>

#include "Mirel/Repository/Creation/DeferredImportCopies.h"
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/SHA256.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;
using State = WorkspaceProjectMediaCheck::State;
using testing::waitUntil;

const std::string kPicture = "the picture the person chose";
const std::string kSong = "the song the person chose";

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A package holding one background picture and one audio file, both as recorded.
class MediaCheckPackage {
public:
    MediaCheckPackage() {
        fs::create_directories(package / "Assets/Backgrounds");
        fs::create_directories(package / "Assets/Audio");
        picture = scene::testing::validRecord();
        picture.byteCount = static_cast<std::int64_t>(kPicture.size());
        picture.sha256 = "sha256:" + support::sha256Hex(kPicture);
        write(package / picture.relativePath, kPicture);
        song.id = "asset_audio_song";
        song.displayName = "Song.mp3";
        song.relativePath = "Assets/Audio/asset_audio_song.mp3";
        song.contentTypeIdentifier = "public.mp3";
        song.byteCount = static_cast<std::int64_t>(kSong.size());
        song.durationSeconds = 30;
        song.sha256 = "sha256:" + support::sha256Hex(kSong);
        song.operationID = "op-2";
        song.importedAt = scene::testing::sampleDate();
        write(package / song.relativePath, kSong);
        // Records are read only up to the document's own revision.
        document.revision = 10;
        song.previousRevision = 1;
        song.revision = 2;
        document.assets.push_back(picture.storageValue());
        document.assets.push_back(song.storageValue());
    }

    State stateOf(const std::string& relativePath) const { return check.state(relativePath); }

    mirel::testing::TemporaryDirectory folder;
    const fs::path package = folder.path() / "project_media.mirel";
    scene::SceneBackgroundAssetRecord picture;
    scene::SceneAudioAssetRecord song;
    scene::SceneDocument document;
    WorkspaceProjectMediaCheck check{package,
                                     [this]() -> const scene::SceneDocument& { return document; }};
};

TEST(WorkspaceProjectMediaCheckTest, CopiesAreCheckedOnceTheWorkspaceOpens) {
    MediaCheckPackage fixture;
    ASSERT_EQ(WorkspaceProjectMediaCheck::copies(fixture.document).size(), 2U);
    EXPECT_EQ(fixture.stateOf(fixture.picture.relativePath), State::unchecked);
    fixture.check.start();
    EXPECT_TRUE(fixture.check.isChecking());
    ASSERT_TRUE(waitUntil([&] { return !fixture.check.isChecking(); }));
    EXPECT_EQ(fixture.stateOf(fixture.picture.relativePath), State::intact);
    EXPECT_EQ(fixture.stateOf(fixture.song.relativePath), State::intact);
    EXPECT_FALSE(fixture.check.isUnusable(fixture.picture.relativePath));
}

// What another program does to a copy while the project is open shows without any edit: the
// watch of the media folders starts the check.
TEST(WorkspaceProjectMediaCheckTest, ACopyChangedOrDeletedWhileOpenIsSeenAtOnce) {
    MediaCheckPackage fixture;
    fixture.check.start();
    ASSERT_TRUE(waitUntil([&] { return !fixture.check.isChecking(); }));
    const fs::path picture = fixture.package / fixture.picture.relativePath;
    const fs::path song = fixture.package / fixture.song.relativePath;

    // Another picture of the same size: only its bytes tell.
    write(picture, std::string(kPicture.size(), 'x'));
    ASSERT_TRUE(
        waitUntil([&] { return fixture.stateOf(fixture.picture.relativePath) == State::changed; }));
    EXPECT_TRUE(fixture.check.isUnusable(fixture.picture.relativePath));
    EXPECT_EQ(fixture.stateOf(fixture.song.relativePath), State::intact);

    fs::remove(song);
    ASSERT_TRUE(
        waitUntil([&] { return fixture.stateOf(fixture.song.relativePath) == State::missing; }));

    // Put back as recorded, both are the project's again.
    write(picture, kPicture);
    write(song, kSong);
    ASSERT_TRUE(waitUntil([&] {
        return fixture.stateOf(fixture.picture.relativePath) == State::intact &&
               fixture.stateOf(fixture.song.relativePath) == State::intact;
    }));
}

// A copy the document records after an import is checked without waiting for the watch; an
// export's fresh check runs its continuation after looking again.
TEST(WorkspaceProjectMediaCheckTest, ANewlyRecordedCopyAndAnExportStartAreChecked) {
    MediaCheckPackage fixture;
    fixture.check.start();
    ASSERT_TRUE(waitUntil([&] { return !fixture.check.isChecking(); }));

    const auto other = scene::testing::validRecord(scene::testing::imageMedia("asset_other"));
    fixture.document.assets.push_back(other.storageValue());
    fixture.check.documentDidChange();
    EXPECT_TRUE(fixture.check.isChecking());
    ASSERT_TRUE(waitUntil([&] { return !fixture.check.isChecking(); }));
    EXPECT_EQ(fixture.stateOf(other.relativePath), State::missing);

    bool ran = false;
    fixture.check.recheck([&] { ran = true; });
    EXPECT_FALSE(ran);
    ASSERT_TRUE(waitUntil([&] { return ran; }));
}

// A copy the import that made the project is still copying in is neither drawn nor missing: it
// has no verdict until it lands, then it is intact, or missing when its bytes were not the
// record's.
TEST(WorkspaceProjectMediaCheckTest, ACopyAnImportIsStillMakingIsJudgedOnceItLands) {
    struct Case {
        const char* name;
        std::string sourceBytes;
        State verdict;
    };
    for (const Case& test :
         {Case{"the recorded bytes", kPicture, State::intact},
          Case{"other bytes", std::string(kPicture.size(), 'x'), State::missing}}) {
        SCOPED_TRACE(test.name);
        MediaCheckPackage fixture;
        const fs::path copy = fixture.package / fixture.picture.relativePath;
        fs::remove(copy);
        const fs::path outside = fixture.folder.path() / "outside";
        fs::create_directories(outside / "staging");
        write(outside / "picture", test.sourceBytes);
        repository::DeferredImportCopyJob job;
        job.package = fixture.package;
        job.staging = outside / "staging";
        job.lock = support::FileLock::acquireExclusive(outside / "lock");
        job.files = {{outside / "picture", outside, fixture.picture.relativePath,
                      fixture.picture.sha256.substr(7)}};
        repository::DeferredImportCopies& copies = repository::DeferredImportCopies::shared();
        // The copy is held until the check waits for it (or, were it not to wait, gave its
        // verdicts without it).
        std::latch held(1);
        std::once_flag released;
        const auto release = [&] { std::call_once(released, [&] { held.count_down(); }); };
        copies.observeBlocksForTesting([&] { held.wait(); });
        copies.observeWaitsForTesting(release);
        copies.start(std::move(job));

        std::vector<State> seen;
        int verdicts = 0;
        QObject::connect(&fixture.check, &WorkspaceProjectMediaCheck::verdictsChanged, [&] {
            ++verdicts;
            seen.push_back(fixture.stateOf(fixture.picture.relativePath));
            release();
        });
        fixture.check.start();
        EXPECT_TRUE(fixture.check.isBeingCopied(fixture.picture.relativePath));
        EXPECT_FALSE(fixture.check.isBeingCopied(fixture.song.relativePath));
        EXPECT_FALSE(fixture.check.isUnusable(fixture.picture.relativePath));
        ASSERT_TRUE(waitUntil([&] { return !fixture.check.isChecking(); }));
        EXPECT_EQ(seen, std::vector<State>{test.verdict});
        EXPECT_EQ(fixture.stateOf(fixture.picture.relativePath), test.verdict);
        EXPECT_EQ(fixture.stateOf(fixture.song.relativePath), State::intact);
        EXPECT_FALSE(fixture.check.isBeingCopied(fixture.picture.relativePath));
        EXPECT_GE(verdicts, 1);
        copies.waitUntilIdle();
        copies.observeBlocksForTesting({});
        copies.observeWaitsForTesting({});
        EXPECT_FALSE(fs::exists(outside / "staging"));
    }
}

}  // namespace
}  // namespace mirel::workspace
