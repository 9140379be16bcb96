/*
 * Runs the two background audio install use cases, one for bundled tracks and one for the user's
 * own folder, against a real project repository in a test library. Both look the track up in their
 * own source and hand the chosen file to one shared import use case, which commits it to the
 * project. A request that repeats an earlier one is answered with the stored result, without going
 * back to the source, so the tests damage or delete that source and send the request again.
 * Refusals are checked by comparing the package's files before and after. The last test checks
 * result validation and JSON on values alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogIndex.h"
#include "Mirel/Catalog/Music/BundledBackgroundAudioCatalogProvider.h"
#include "Mirel/Catalog/Music/FileUserBackgroundAudioLibrary.h"
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Audio/BackgroundAudioInstallation.h"
#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"
#include "Mirel/Scene/Audio/InstallBundledBackgroundAudioUseCase.h"
#include "Mirel/Scene/Audio/InstallUserBackgroundAudioUseCase.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/UserBackgroundAudioUseCases.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/BadSourceFiles.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

namespace fs = std::filesystem;
using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

constexpr const char* kProject = "project_music";
// Two parent steps climb from the fixtures folder to the folder that holds Resources. A trailing
// slash on the macro would use up the first step and end one level too low.
const fs::path kResources = fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";
constexpr const char* kShippedTrack = "calm-morning-light";

// The shipped catalog, or the catalog integrity failure once `damaged`; counts lookups.
class SwitchableCatalog : public BackgroundAudioDescriptorProviding {
public:
    // The count goes up before the damage check, so a lookup that throws is counted as well. The
    // method is const, which is why the counter has to be mutable.
    std::optional<BackgroundAudioAssetDescriptor> loadDescriptor(
        const std::string& id, std::stop_token stop) const override {
        ++lookups;
        if (damaged) {
            throw ProjectOperationFailure(
                Code::resourceIntegrityFailed, "The bundled audio catalog could not be loaded.",
                false, true, std::nullopt, "Reinstall Mirel or import an audio file.");
        }
        return shipped.loadDescriptor(id, stop);
    }
    // The provider is built from the index, and members are initialised in declaration order, so
    // the index has to stay above it.
    catalog::BundledBackgroundAudioCatalogIndex index{kResources};
    catalog::BundledBackgroundAudioCatalogProvider shipped{index};
    bool damaged = false;
    mutable int lookups = 0;
};

class InstallBackgroundAudioTest : public ::testing::Test {
public:
    InstallBackgroundAudioTest() {
        // The members below are already built when this body runs, so the user library receives
        // its folder's path before the folder is created here. The mode is then set explicitly
        // because create_directories leaves it to the process umask.
        library.addPackage(kProject);
        fs::create_directories(userFolder());
        ::chmod(userFolder().c_str(), 0700);
    }
    // Two calls with the same audio ID build equal requests, with request ID install_1 at revision
    // 0, and that makes the second one a replay. A new attempt after a successful install needs
    // another request ID and revision 1. Being static, it also serves the plain test at the end,
    // which has no fixture object.
    static InstallBackgroundAudioRequest request(std::string audioID,
                                                 std::string requestID = "install_1",
                                                 std::int64_t revision = 0) {
        return {kProject,
                revision,
                std::move(requestID),
                SceneOperationAuthor::human,
                std::move(audioID),
                0.8,
                true};
    }
    fs::path userFolder() const { return library.outside() / "Background Audio"; }
    // A snapshot to compare before and after a refused call: equal maps show that the refusal left
    // the package's files as they were.
    std::map<std::string, std::string> package() const {
        return testing::packageFiles(library.packagePath(kProject));
    }

    // Declaration order matters from here on: the repository needs the library's root, the import
    // use case needs the repository, and each install use case needs its source and the import use
    // case.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    ImportSceneAudioUseCase importAudio{repository};
    SwitchableCatalog catalog;
    InstallBundledBackgroundAudioUseCase installBundled{catalog, importAudio};
    catalog::FileUserBackgroundAudioLibrary userLibrary{userFolder()};
    InstallUserBackgroundAudioUseCase installUser{userLibrary, importAudio};
};

TEST_F(InstallBackgroundAudioTest, InstallsAShippedTrackAndReplaysWithoutTheCatalog) {
    // Asking the inner provider directly leaves the lookup counter alone, so the counter reflects
    // only what the use case does.
    const auto descriptor = catalog.shipped.loadDescriptor(kShippedTrack, {});
    ASSERT_TRUE(descriptor.has_value());
    const InstallBackgroundAudioResult result = installBundled.execute(request(kShippedTrack));
    EXPECT_EQ(result.revision, 1);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.audioID, kShippedTrack);
    EXPECT_EQ(result.asset.origin, SceneAudioAssetOrigin::bundledCatalog);
    EXPECT_EQ(result.asset.catalogID, kShippedTrack);
    EXPECT_EQ(result.asset.displayName, descriptor->summary.title);
    EXPECT_EQ(result.importedByteCount,
              static_cast<std::int64_t>(fs::file_size(descriptor->sourceURL)));
    EXPECT_TRUE(result.warnings.empty());
    EXPECT_EQ(result.track.id, "background_audio");
    EXPECT_TRUE(result.track.loop);
    EXPECT_TRUE(result.track.muted);
    // The track is read back from the document on disk, which shows that the returned track is the
    // one that was saved.
    EXPECT_EQ(SceneAudioProjection::track(library.documentOnDisk(kProject)), result.track);

    // With the catalog damaged, any lookup would throw. An equal result and an unchanged count
    // together show that the replay is answered before the catalog is asked.
    catalog.damaged = true;
    const int lookups = catalog.lookups;
    EXPECT_EQ(installBundled.execute(request(kShippedTrack)), result);
    EXPECT_EQ(catalog.lookups, lookups);

    // Anything new meets the damaged catalog.
    const auto failure =
        projectFailureOf([&] { installBundled.execute(request(kShippedTrack, "install_2", 1)); });
    // The first install moved the project to revision 1, and the new request names that revision,
    // so it is not stale and gets as far as the catalog. The catalog's own failure code comes
    // through unchanged.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, Code::resourceIntegrityFailed);
}

TEST_F(InstallBackgroundAudioTest, RefusesTracksTheCatalogDoesNotHave) {
    const auto before = package();
    // The first ID differs from a shipped one only in its capitals, and the second is well formed
    // but unknown. Both must give the same failure.
    for (const char* id : {"Calm-Morning-Light", "calm-missing-track"}) {
        SCOPED_TRACE(id);
        const auto failure = projectFailureOf([&] { installBundled.execute(request(id)); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::invalidAudio);
        EXPECT_EQ(failure->message, "The requested bundled audio is not available.");
        EXPECT_TRUE(failure->retryable);
        EXPECT_TRUE(failure->projectUnchanged);
    }
    // Two refusals but one lookup: one of these IDs was turned down before the catalog was
    // consulted.
    EXPECT_EQ(catalog.lookups, 1);
    const auto stale =
        projectFailureOf([&] { installBundled.execute(request(kShippedTrack, "r", -1)); });
    // The track exists, but the request expects revision -1 while the project stands at 0, so the
    // conflict is reported instead of an audio failure.
    ASSERT_TRUE(stale.has_value());
    EXPECT_EQ(stale->code, Code::revisionConflict);
    EXPECT_EQ(package(), before);
}

TEST_F(InstallBackgroundAudioTest, InstallsATrackOfTheUserFolderAndReplaysAfterItIsGone) {
    const auto shipped = catalog.shipped.loadDescriptor(kShippedTrack, {});
    ASSERT_TRUE(shipped.has_value());
    fs::copy_file(shipped->sourceURL, userFolder() / "Evening Walk.mp3");
    const ListUserBackgroundAudioResult listed =
        ListUserBackgroundAudioUseCase(userLibrary).execute({128});
    // This has to be an assertion that stops the test, because front() on an empty list is
    // undefined.
    ASSERT_EQ(listed.audio.size(), 1U);
    // The ID comes from the listing and not from a literal, so the test does not depend on how the
    // library forms it.
    const std::string audioID = listed.audio.front().id;

    const InstallBackgroundAudioResult result = installUser.execute(request(audioID));
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.asset.origin, SceneAudioAssetOrigin::userLibrary);
    EXPECT_EQ(result.asset.catalogID, audioID);
    EXPECT_EQ(result.asset.displayName, listed.audio.front().title);
    EXPECT_TRUE(result.track.loop);

    // With the file gone, the same request can only succeed from what the first install stored.
    fs::remove(userFolder() / "Evening Walk.mp3");
    EXPECT_EQ(installUser.execute(request(audioID)), result);

    // Only the last character changes, so the ID keeps its length and differs by one capital
    // letter.
    std::string upperCase = audioID;
    upperCase.back() = 'A';
    // Taken after the install, so the snapshot includes the installed copy, which the refusals
    // below must leave in place.
    const auto before = package();
    // A once valid ID whose file is gone, a miscased one and a short one all give the same
    // failure. The new request ID rules out a replay, and revision 1 rules out a conflict.
    for (const std::string& id : {audioID, upperCase, std::string("user_audio_1")}) {
        SCOPED_TRACE(id);
        const auto failure =
            projectFailureOf([&] { installUser.execute(request(id, "install_2", 1)); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::resourceUnavailable);
        EXPECT_EQ(failure->message, "The requested user audio is no longer available.");
    }
    EXPECT_EQ(package(), before);
}

TEST_F(InstallBackgroundAudioTest, BadFilesInTheUserFolderAreNeverOffered) {
    const auto shipped = catalog.shipped.loadDescriptor(kShippedTrack, {});
    ASSERT_TRUE(shipped.has_value());
    const std::string valid = mirel::testing::media::readBytes(shipped->sourceURL);
    fs::copy_file(shipped->sourceURL, userFolder() / "Good.mp3");
    const auto bad = testing::makeBadSources(library.outside() / "bad", "mp3", valid, 2'147'483'648,
                                             std::nullopt);
    // Renaming moves the directory entry itself, whereas a copy would have to read the file and
    // could lose what makes it bad. Both folders lie under the same outside folder. Keeping the
    // file name lets the expected title below be recognised.
    for (const testing::BadSource& source : bad) {
        fs::rename(source.path, userFolder() / source.path.filename());
    }
    const ListUserBackgroundAudioResult listed =
        ListUserBackgroundAudioUseCase(userLibrary).execute({128});
    std::vector<std::string> titles;
    for (const UserBackgroundAudioSummary& summary : listed.audio) {
        titles.push_back(summary.title);
    }
    // A truncated MP3 still decodes (its frames stand alone); every other bad kind is left out.
    EXPECT_EQ(titles, (std::vector<std::string>{"Good", "truncated"}));
}

TEST(InstallBackgroundAudioResultTest, ChecksTheOriginAndCatalogTrack) {
    // Only these fields are filled in, and the rest keep their defaults, which is enough for
    // validation to accept the result.
    InstallBackgroundAudioResult result;
    result.projectID = kProject;
    result.revision = 1;
    result.requestID = "install_1";
    result.changed = true;
    result.audioID = kShippedTrack;
    result.track.assetID = "asset_audio_1";
    result.asset.id = "asset_audio_1";
    result.asset.origin = SceneAudioAssetOrigin::bundledCatalog;
    result.asset.catalogID = kShippedTrack;
    const auto request = InstallBackgroundAudioTest::request(kShippedTrack);
    EXPECT_NO_THROW(BackgroundAudioInstallation::validate(result, request,
                                                          SceneAudioAssetOrigin::bundledCatalog));
    EXPECT_EQ(InstallBackgroundAudioResult::fromJSON(result.toJSON()), result);
    EXPECT_EQ(InstallBackgroundAudioRequest::fromJSON(request.toJSON()), request);

    // Each case breaks one thing: the first keeps the good result but expects the other origin,
    // and the second keeps the origin while the asset names a different track from the one
    // requested.
    InstallBackgroundAudioResult otherTrack = result;
    otherTrack.asset.catalogID = "calm-still-water";
    for (const auto& [changed, origin] :
         {std::pair{result, SceneAudioAssetOrigin::userLibrary},
          std::pair{otherTrack, SceneAudioAssetOrigin::bundledCatalog}}) {
        const auto failure = projectFailureOf(
            [&] { BackgroundAudioInstallation::validate(changed, request, origin); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message, "The background audio import returned an invalid commit.");
    }
}

}  // namespace
}  // namespace mirel::scene
