/*
 * Tests importing an audio file as a project's background track, mostly through a real file
 * repository on a test library. The fixture prepares one package and one valid source file; tests
 * send variations of one request through the use case and check the result or the failure.
 * Snapshots of the package's files, taken before and after, show that refused and replayed
 * requests write nothing. A forwarding importer alters commits on their way to the result builder,
 * to reach checks that an honest commit would pass. The last test calls the result check directly,
 * without a repository.
 */
#include "Mirel/Scene/Audio/ImportSceneAudioUseCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/MediaImport/SceneAudioImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneAudioImporting.h"
#include "Mirel/Scene/MediaImport/SceneFileURL.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneMutationTransactionKey.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/BadSourceFiles.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;
using UseCase = ImportSceneAudioUseCase;

constexpr const char* kAudioProject = "project_audio";
// This is 2^31, one more than a 32-bit signed integer holds, hence the 64-bit type.
constexpr std::int64_t kMaximumAudioBytes = 2'147'483'648;

// Half a second of AAC audio in an MPEG-4 file, as ".m4a".
std::string m4aAudio(const fs::path& scratch) {
    const fs::path file = scratch / "scratch.m4a";
    media::MovieOptions options;
    options.hasVideo = false;
    options.hasAudio = true;
    options.audioSeconds = 0.5;
    media::writeMovie(file, options);
    std::string bytes = media::readBytes(file);
    // Only the bytes are handed back; the caller writes them under a name of its own. The scratch
    // folder must exist beforehand.
    fs::remove(file);
    return bytes;
}

// Forwards to the repository, but hands the result builder the commit as `tamper` changed it.
class TamperingImporter : public SceneAudioImporting {
public:
    TamperingImporter(SceneAudioImporting& real,
                      std::function<void(SceneAudioImportCommit&)> tamper)
        : real_(real), tamper_(std::move(tamper)) {}

    SceneAudioImportTransactionCommit importSceneAudio(
        const SceneAudioImportCommand& command,
        const SceneMutationIntentTransactionRequest& request,
        const SceneAudioImportResultBuilder& buildResult, std::stop_token stop) override {
        return real_.importSceneAudio(
            command, request,
            [&](const SceneAudioImportCommit& commit) {
                // The commit arrives as const, so a copy is altered and the repository's own
                // object stays as it was. If buildResult rejects the copy, its exception passes
                // through the repository's call, which is how the test sees whether the import is
                // abandoned.
                SceneAudioImportCommit changed = commit;
                tamper_(changed);
                return buildResult(changed);
            },
            stop);
    }
    std::optional<SceneAudioImportTransactionCommit> replaySceneAudioImport(
        const SceneMutationIntentTransactionRequest& request, std::stop_token stop) override {
        // A replay has no result builder to intercept, so it is forwarded as it is.
        return real_.replaySceneAudioImport(request, stop);
    }

private:
    // Held by reference, so the wrapped importer must outlive this one.
    SceneAudioImporting& real_;
    std::function<void(SceneAudioImportCommit&)> tamper_;
};

class ImportSceneAudioUseCaseTest : public ::testing::Test {
public:
    ImportSceneAudioUseCaseTest() {
        library.addPackage(kAudioProject);
        fs::create_directories(library.outside());
        // The extra dot in the name shows that only the last extension is dropped when the display
        // name is derived: "my.theme.m4a" gives "my.theme".
        source = library.outside() / "my.theme.m4a";
        media::writeBytes(source, m4aAudio(library.outside()));
    }
    // Two calls with the same arguments give equal requests, which the replay check depends on.
    // The defaults suit a first import into the new package, at revision 0.
    ImportSceneAudioRequest request(std::string requestID = "audio_1",
                                    std::int64_t revision = 0) const {
        ImportSceneAudioRequest request;
        request.projectID = kAudioProject;
        request.expectedRevision = revision;
        request.requestID = std::move(requestID);
        request.sourceURL = source;
        request.volume = 0.5;
        return request;
    }
    std::map<std::string, std::string> package() const {
        return testing::packageFiles(library.packagePath(kAudioProject));
    }

    // Members are initialised in this order: the repository needs the library's root and the use
    // case needs the repository. All three exist before the constructor body adds the package.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    UseCase useCase{repository};
    fs::path source;
};

TEST_F(ImportSceneAudioUseCaseTest, ImportsTheFileAsBackgroundAudioAndReplays) {
    const ImportSceneAudioResult result = useCase.execute(request());
    EXPECT_EQ(result.revision, 1);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.track.id, "background_audio");
    EXPECT_EQ(result.track.volume, 0.5);
    EXPECT_TRUE(result.track.loop);
    EXPECT_EQ(result.asset.displayName, "my.theme");
    EXPECT_EQ(result.asset.origin, SceneAudioAssetOrigin::importedFile);
    EXPECT_FALSE(result.asset.catalogID.has_value());
    EXPECT_EQ(result.importedByteCount, static_cast<std::int64_t>(fs::file_size(source)));
    // The asset ID can be recomputed from the project, the operation and the request ID, so it
    // does not depend on the file's content or on chance.
    EXPECT_EQ(result.track.assetID,
              UseCase::assetID({kAudioProject, "mirel.scene.audio.import", 1, "audio_1"}));

    const SceneDocument document = library.documentOnDisk(kAudioProject);
    EXPECT_EQ(SceneAudioProjection::track(document), result.track);
    const auto record = SceneAudioAssetProjection::record(result.track.assetID, document);
    // Stops the test here if the record is missing, because the next line dereferences the
    // optional.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(SceneAudioAssetSummary::of(*record), result.asset);

    // With the source gone, a second real import could not succeed, so an equal result must come
    // from what the first one stored. The repeated request also still expects revision 0 while the
    // project is at 1, so it has to be recognised as a replay rather than refused as stale.
    fs::remove(source);
    const auto before = package();
    EXPECT_EQ(useCase.execute(request()), result);
    EXPECT_EQ(package(), before);
}

TEST_F(ImportSceneAudioUseCaseTest, ASecondImportReplacesTheFirstTrackAndItsRecord) {
    const ImportSceneAudioResult first = useCase.execute(request());
    // A new request ID makes this a new import instead of a replay, and revision 1 is what the
    // first import left behind.
    ImportSceneAudioRequest second = request("audio_2", 1);
    // The surrounding spaces are trimmed before the name is stored, as the expectation below
    // shows.
    second.displayName = "  Theme  ";
    const ImportSceneAudioResult replaced = useCase.execute(second);
    EXPECT_NE(replaced.track.assetID, first.track.assetID);
    EXPECT_EQ(replaced.asset.displayName, "Theme");
    const SceneDocument document = library.documentOnDisk(kAudioProject);
    EXPECT_FALSE(SceneAudioAssetProjection::record(first.track.assetID, document).has_value());
    EXPECT_TRUE(SceneAudioAssetProjection::record(replaced.track.assetID, document).has_value());
}

TEST_F(ImportSceneAudioUseCaseTest, RefusesRequestsBeforeThePortIsAsked) {
    struct Case {
        const char* name;
        std::function<void(ImportSceneAudioRequest&)> change;
        Code code;
        const char* message;
        bool retryable;
    };
    const char* const kInvalid = "The background audio settings are invalid.";
    const char* const kNotLocal = "The audio source is not a supported local file.";
    // Each case spoils an otherwise valid request. The web address also gets an explicit display
    // name, so the name is not in question there. The long path has 1 + 4090 + 6 = 4097
    // characters, just over 4096. The negative revision is the one refusal here marked retryable.
    const std::vector<Case> cases = {
        {"blank name", [](auto& r) { r.displayName = "   "; }, Code::invalidAudio, kInvalid, false},
        {"web address",
         [](auto& r) {
             r.sourceURL = SceneFileURL::path("https://example.com/theme.mp3");
             r.displayName = "Theme";
         },
         Code::unsupportedFormat, kNotLocal, false},
        {"long path", [](auto& r) { r.sourceURL = "/" + std::string(4090, 'a') + "/t.mp3"; },
         Code::unsupportedFormat, kNotLocal, false},
        {"exhausted revision",
         [](auto& r) { r.expectedRevision = std::numeric_limits<std::int64_t>::max(); },
         Code::unsupportedFormat, kNotLocal, false},
        {"negative revision", [](auto& r) { r.expectedRevision = -1; }, Code::revisionConflict,
         "The selected project revision is invalid.", true},
        {"loud volume", [](auto& r) { r.volume = 1.5; }, Code::invalidAudio, kInvalid, false},
    };
    const auto before = package();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh request per case keeps one case's change from leaking into the next.
        ImportSceneAudioRequest changed = request();
        test.change(changed);
        const auto failure = projectFailureOf([&] { useCase.execute(changed); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, test.code);
        EXPECT_EQ(failure->message, test.message);
        EXPECT_EQ(failure->retryable, test.retryable);
        EXPECT_TRUE(failure->projectUnchanged);
    }
    // The request itself is valid, so the cancelled token is the only reason left for a refusal.
    const auto cancelled =
        projectFailureOf([&] { useCase.execute(request(), testing::cancelledToken()); });
    ASSERT_TRUE(cancelled.has_value());
    EXPECT_EQ(cancelled->code, Code::cancelled);
    // One comparison at the end covers the table's cases and the cancelled call together.
    EXPECT_EQ(package(), before);
}

TEST_F(ImportSceneAudioUseCaseTest, ACommitThatDisagreesWithTheRequestIsNotWritten) {
    // Each entry changes a single field, so each comparison is tested alone. For example, the
    // volume becomes 1 where the request asked for 0.5, and the revision becomes 2 where an import
    // from revision 0 should give 1.
    const std::vector<std::pair<const char*, std::function<void(SceneAudioImportCommit&)>>>
        tamperings = {
            {"asset size", [](auto& c) { c.asset.byteCount += 1; }},
            {"track volume", [](auto& c) { c.track.volume = 1; }},
            {"asset time", [](auto& c) { c.asset.importedAt += std::chrono::seconds(1); }},
            {"document revision", [](auto& c) { c.document.revision += 1; }},
        };
    const auto before = package();
    for (const auto& [name, tamper] : tamperings) {
        SCOPED_TRACE(name);
        TamperingImporter importer(repository, tamper);
        // The same request ID is used in each round. That works because a refused commit leaves
        // nothing stored; otherwise the next round would be answered as a replay and never reach
        // the tampering.
        const auto failure = projectFailureOf([&] { UseCase(importer).execute(request()); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::internalError);
        EXPECT_EQ(failure->message, "The background audio import returned an invalid commit.");
        EXPECT_TRUE(failure->projectUnchanged);
        EXPECT_EQ(package(), before);
    }
}

TEST_F(ImportSceneAudioUseCaseTest, RefusesBadFilesAndLeavesTheProjectAsItWas) {
    const auto sources =
        testing::makeBadSources(library.outside() / "bad", "m4a", media::readBytes(source),
                                kMaximumAudioBytes, std::nullopt);
    const auto before = package();
    int index = 0;
    for (const testing::BadSource& bad : sources) {
        SCOPED_TRACE(bad.name);
        // Gives every file its own request ID, "bad_0", "bad_1" and so on, so no attempt can be
        // taken for a repeat of an earlier one.
        ImportSceneAudioRequest changed = request("bad_" + std::to_string(index++));
        changed.sourceURL = bad.path;
        const auto failure = projectFailureOf([&] { useCase.execute(changed); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::unsupportedFormat);
        EXPECT_EQ(failure->message, "The selected audio file is unsupported or too large.");
        EXPECT_TRUE(failure->projectUnchanged);
        EXPECT_EQ(package(), before);
    }
}

TEST(ImportSceneAudioResultTest, ResultCheckRefusesInconsistentResults) {
    ImportSceneAudioRequest request;
    request.projectID = kAudioProject;
    request.requestID = "audio_1";
    SceneAudioTrack track;
    track.assetID = "asset_audio_1";
    SceneAudioAssetSummary asset;
    asset.id = track.assetID;
    asset.byteCount = 10;
    // A SHA-256 digest written in hex has 64 digits, here after the "sha256:" prefix.
    asset.sha256 = "sha256:" + std::string(64, 'a');
    // The parts agree with each other: the track names the asset's ID, and the byte count of 10
    // and the digest repeat the asset's own.
    const ImportSceneAudioResult valid{kAudioProject, 0,     1,  "audio_1",    true, {},
                                       track,         asset, 10, asset.sha256, {}};
    EXPECT_NO_THROW(UseCase::validate(valid, request, track));
    EXPECT_EQ(ImportSceneAudioResult::fromJSON(valid.toJSON()), valid);

    // Each copy breaks one thing in the valid result: 65 warnings are more than the check accepts,
    // and 11 imported bytes contradict the asset's 10.
    ImportSceneAudioResult warned = valid;
    warned.warnings.resize(65);
    ImportSceneAudioResult miscounted = valid;
    miscounted.importedByteCount = 11;
    for (const ImportSceneAudioResult& result : {warned, miscounted}) {
        const auto failure = projectFailureOf([&] { UseCase::validate(result, request, track); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::internalError);
        EXPECT_EQ(failure->message, "The background audio import returned an invalid commit.");
        // Differs from the tampered commits above, where the failure came out of a whole import
        // and reported the project as unchanged. The check called by itself makes no such promise.
        EXPECT_FALSE(failure->projectUnchanged);
    }
    // An unset catalogID is left out of the JSON altogether, rather than written as a null value.
    EXPECT_EQ(asset.toJSON().object()->find("catalogID"), nullptr);
}

}  // namespace
}  // namespace mirel::scene
