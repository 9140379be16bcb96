/*
 * Runs the update and remove use cases for background audio against project packages on disk,
 * reached through a real file repository. The fixture builds one project with a track, its asset
 * record and a matching audio file, and another project with none of these. Tests send a request,
 * then read the document back from disk, so they check what was saved as well as what was
 * returned. Refusals arrive as project operation failures.
 */
#include "Mirel/Scene/Audio/SceneAudioChangeUseCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Document/SceneDocumentCodec.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

constexpr const char* kWithAudio = "project_with_audio";
constexpr const char* kWithout = "project_without_audio";

class SceneAudioChangeUseCasesTest : public ::testing::Test {
public:
    SceneAudioChangeUseCasesTest() {
        // The record goes into the document before the track that refers to it by id, and the
        // package is written only once both are there.
        SceneDocument rich = repository::testing::RepositoryTestLibrary::document(kWithAudio, 1);
        SceneAudioAssetRecord record;
        record.id = "asset_audio_theme";
        record.origin = SceneAudioAssetOrigin::importedFile;
        record.displayName = "Theme";
        record.relativePath = "Assets/Audio/asset_audio_theme.mp3";
        record.contentTypeIdentifier = "public.mp3";
        record.byteCount = 2048;
        record.durationSeconds = 30;
        // Size and digest are those of the bytes written to the file below, so record and file
        // agree. Changing the content here means changing `byteCount` too.
        const std::string bytes(2048, 'x');
        record.sha256 = "sha256:" + support::sha256Hex(bytes);
        record.operationID = "request-theme";
        record.previousRevision = 0;
        record.revision = 1;
        record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
        rich = SceneAudioAssetProjection::replacing(record, rich);
        SceneAudioTrack track;
        track.assetID = record.id;
        track.volume = 0.8;
        rich = SceneAudioProjection::applying(track, rich);
        const auto package = library.addPackage(rich);
        // The folder is made inside the package, so the package must have been added first.
        std::filesystem::create_directories(package / "Assets/Audio");
        repository::testing::RepositoryTestLibrary::writeText(package / record.relativePath, bytes);
        library.addPackage(kWithout, 1);
    }
    // Calls that give no id share "audio_1", which makes two equal calls within a test the same
    // request sent twice.
    static UpdateSceneAudioRequest update(const char* project, double volume, bool muted,
                                          std::string requestID = "audio_1") {
        return {project, 1, std::move(requestID), SceneOperationAuthor::human, volume, muted};
    }

    // Members are initialised in this order, and each needs the one before: the repository takes
    // the library's root and the use cases take the repository. The constructor body adds the
    // packages after that.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    UpdateSceneAudioUseCase updating{repository};
    RemoveSceneAudioUseCase removing{repository};
};

TEST_F(SceneAudioChangeUseCasesTest, UpdatesVolumeAndMuteKeepingTheTrack) {
    const auto stored = SceneAudioProjection::track(library.documentOnDisk(kWithAudio));
    ASSERT_TRUE(stored);
    const SceneAudioTrack before = *stored;
    const UpdateSceneAudioResult result = updating.execute(update(kWithAudio, 0.25, true));
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.track.volume, 0.25);
    EXPECT_TRUE(result.track.muted);
    EXPECT_EQ(result.track.assetID, before.assetID);
    EXPECT_EQ(result.track.loop, before.loop);
    EXPECT_EQ(result.track, SceneAudioProjection::track(library.documentOnDisk(kWithAudio)));
    EXPECT_TRUE(result.warnings.empty());
    // Repeating the request with the same id gives a result equal to the first, although the
    // document already holds these values by then.
    EXPECT_EQ(updating.execute(update(kWithAudio, 0.25, true)), result);
}

TEST_F(SceneAudioChangeUseCasesTest, RefusesVolumesOutsideTheRangeBeforeTheTransaction) {
    // The first two values lie just outside 0 to 1. NaN needs its own case because every ordered
    // comparison with it is false, so a test for "below 0 or above 1" alone would let it pass.
    for (const double volume :
         {1.0000001, -0.1, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const auto failure =
            projectFailureOf([&] { updating.execute(update(kWithAudio, volume, false)); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, Code::invalidAudio);
        EXPECT_EQ(failure->message, "The background audio settings are invalid.");
    }
    // Negative zero compares equal to 0 and so is in range. The request id is the one the refused
    // calls used, which shows that a refusal does not use it up.
    EXPECT_NO_THROW(updating.execute(update(kWithAudio, -0.0, false)));
    // The volume is valid here, so the failure can only come from the missing track.
    const auto missing = projectFailureOf([&] { updating.execute(update(kWithout, 0.5, false)); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->message, "The project does not contain background audio.");
}

TEST_F(SceneAudioChangeUseCasesTest, RemovingTakesTheTrackAndItsAssetRecords) {
    const RemoveSceneAudioResult removed =
        removing.execute({kWithAudio, 1, "audio_remove", SceneOperationAuthor::human});
    EXPECT_TRUE(removed.changed);
    const SceneDocument onDisk = library.documentOnDisk(kWithAudio);
    EXPECT_FALSE(SceneAudioProjection::track(onDisk));
    // The asset record has to go along with the track, or the document would keep a record for
    // audio it no longer uses.
    EXPECT_TRUE(SceneAudioAssetProjection::validatedRecords(onDisk).empty());

    // Removing from a project without audio is no failure, unlike updating it; `changed` is what
    // tells the caller that nothing was done.
    const RemoveSceneAudioResult nothing =
        removing.execute({kWithout, 1, "audio_remove", SceneOperationAuthor::human});
    EXPECT_FALSE(nothing.changed);
}

}  // namespace
}  // namespace mirel::scene
