/*
 * Tests the import of background media into a project from request to files on disk, using a real
 * file repository over a temporary library. A request is checked first, then the repository
 * imports the file and hands its commit to a result builder, and the use case checks that commit
 * before the project changes. Failure tests take a picture of the package beforehand and compare
 * it afterwards, so a refused import must leave no trace in its files. The last tests call the
 * result check and the JSON forms directly, without a project.
 */
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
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
using UseCase = ImportSceneBackgroundMediaUseCase;

constexpr const char* kMediaProject = "project_media";
// One message covers the different bad files below, so a test can't tell from it which rule
// refused the file; SCOPED_TRACE names the source instead.
const char* const kUnsupported = "The selected background media is unsupported or too large.";

// Forwards to the repository, but hands the result builder the commit as `tamper` changed it.
class TamperingImporter : public SceneBackgroundMediaImporting {
public:
    // Keeps a reference to the real importer, which must outlive this object.
    TamperingImporter(SceneBackgroundMediaImporting& real,
                      std::function<void(SceneBackgroundMediaImportCommit&)> tamper)
        : real_(real), tamper_(std::move(tamper)) {}

    SceneBackgroundMediaImportTransactionCommit importSceneBackgroundMedia(
        const SceneBackgroundMediaImportCommand& command,
        const SceneMutationIntentTransactionRequest& request,
        const SceneBackgroundMediaImportResultBuilder& buildResult, std::stop_token stop) override {
        return real_.importSceneBackgroundMedia(
            command, request,
            [&](const SceneBackgroundMediaImportCommit& commit) {
                // The commit arrives as const, so a copy is altered and the repository's own
                // commit stays as it was. The builder runs inside the repository's call, and
                // whatever it throws passes back through that call, which lets the repository give
                // up before writing.
                SceneBackgroundMediaImportCommit changed = commit;
                tamper_(changed);
                return buildResult(changed);
            },
            stop);
    }
    std::optional<SceneBackgroundMediaImportTransactionCommit> replaySceneBackgroundMediaImport(
        const SceneMutationIntentTransactionRequest& request, std::stop_token stop) override {
        // Replays pass through untouched, so tampering affects new imports alone.
        return real_.replaySceneBackgroundMediaImport(request, stop);
    }

private:
    SceneBackgroundMediaImporting& real_;
    std::function<void(SceneBackgroundMediaImportCommit&)> tamper_;
};

// Gives a test its own library with one project at revision 0 and a small PNG kept outside the
// package. The repository takes the library's root and the use case takes the repository, so the
// members must stay declared in that order: C++ builds them in declaration order and destroys them
// in reverse.
class ImportSceneBackgroundMediaUseCaseTest : public ::testing::Test {
public:
    ImportSceneBackgroundMediaUseCaseTest() {
        // Runs after the members are built, so the repository already exists when the project is
        // added to its root.
        library.addPackage(kMediaProject);
        fs::create_directories(library.outside());
        image = library.outside() / "photo.png";
        media::writeBytes(image, media::noisePNG(32, 7));
    }

    // The defaults describe a valid first import, with revision 0 matching the fresh project.
    // Calling it twice with the same arguments gives the same request, which the replay test
    // relies on.
    ImportSceneBackgroundMediaRequest request(const fs::path& source,
                                              std::string requestID = "media_1",
                                              std::int64_t revision = 0) const {
        ImportSceneBackgroundMediaRequest request;
        request.projectID = kMediaProject;
        request.expectedRevision = revision;
        request.requestID = std::move(requestID);
        request.sourceURL = source;
        return request;
    }
    // Holds file contents and not just names, so comparing two of these maps also catches a
    // changed byte in an existing file.
    std::map<std::string, std::string> package() const {
        return testing::packageFiles(library.packagePath(kMediaProject));
    }

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    UseCase useCase{repository};
    fs::path image;
};

TEST(ImportSceneBackgroundMediaAssetIDTest, FollowsTheTransactionKeyAndDestination) {
    const SceneMutationTransactionKey key{"project_a", std::string(UseCase::kContractID), 1, "r1"};
    // The literal pins the whole derivation. A change to the inputs or the layout would give a
    // retried request another asset ID, and the comparisons below wouldn't notice, as they compare
    // the function with itself.
    EXPECT_EQ(UseCase::assetID(key, SceneProjectMediaDestination::background),
              "asset_background_488776383acbad95f4450171d7a6778edffc175f");
    EXPECT_EQ(UseCase::assetID(key, SceneProjectMediaDestination::background),
              UseCase::assetID(key, SceneProjectMediaDestination::background));
    SceneMutationTransactionKey other = key;
    other.requestID = "r2";
    EXPECT_NE(UseCase::assetID(other, SceneProjectMediaDestination::background),
              UseCase::assetID(key, SceneProjectMediaDestination::background));
    // The length follows from the destination's name: "asset_environment_" has 18 characters and
    // 40 hex digits follow, giving 58. For "asset_screen_" it is 13 + 40 = 53.
    EXPECT_EQ(UseCase::assetID(key, SceneProjectMediaDestination::environment).size(), 58U);
    EXPECT_EQ(UseCase::assetID(key, SceneProjectMediaDestination::screen).size(), 53U);
}

TEST_F(ImportSceneBackgroundMediaUseCaseTest, ImportsAnImageAndReplaysItWithoutCopying) {
    const ImportSceneBackgroundMediaResult result = useCase.execute(request(image));
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.previousRevision, 0);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.requestID, "media_1");
    EXPECT_EQ(result.importedByteCount, static_cast<std::int64_t>(fs::file_size(image)));
    EXPECT_TRUE(UseCase::isDigestText(result.sha256));

    // Read from disk and not through the use case, so the checks below prove what was saved and
    // not just what was returned.
    const SceneDocument document = library.documentOnDisk(kMediaProject);
    const SceneBackgroundSettings background = SceneBackgroundProjection::settings(document);
    EXPECT_EQ(background.mode, SceneBackgroundMode::image);
    EXPECT_EQ(background.image, result.settings);
    const auto record =
        SceneBackgroundAssetProjection::record(result.settings.reference.assetID, document);
    // The settings hold an asset ID alone; the record in the document links that ID to the digest
    // and to the file's path inside the package.
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->sha256, result.sha256);
    EXPECT_TRUE(fs::is_regular_file(library.packagePath(kMediaProject) / record->relativePath));

    // The same request again is answered from its receipt, even without the source file.
    fs::remove(image);
    const auto before = package();
    // This request still expects revision 0 while the project is now at 1, and its source is gone.
    // A new import would fail on either count, so an equal result has to come from the earlier
    // one.
    EXPECT_EQ(useCase.execute(request(image)), result);
    EXPECT_EQ(package(), before);
}

TEST_F(ImportSceneBackgroundMediaUseCaseTest, AVideoWithoutPlaybackLoopsFromTheStart) {
    const fs::path movie = library.outside() / "clip.mp4";
    media::writeMovie(movie);
    ImportSceneBackgroundMediaRequest videoRequest = request(movie);
    videoRequest.kind = SceneBackgroundMediaKind::video;
    const ImportSceneBackgroundMediaResult result = useCase.execute(videoRequest);
    // The request leaves videoPlayback unset, and the use case fills in this value before saving.
    // The saved settings are compared as well, so result and document must agree on it.
    EXPECT_EQ(result.settings.videoPlayback, (SceneBackgroundVideoPlayback{true, 0, 0}));
    const SceneBackgroundSettings background =
        SceneBackgroundProjection::settings(library.documentOnDisk(kMediaProject));
    EXPECT_EQ(background.mode, SceneBackgroundMode::video);
    EXPECT_EQ(background.video, result.settings);
}

// Every row changes an otherwise valid request, so the expected failure comes from that change.
// The package is compared once after the loop, which covers the whole table.
TEST_F(ImportSceneBackgroundMediaUseCaseTest, RefusesRequestsBeforeAnyTransaction) {
    struct Case {
        const char* name;
        std::function<void(ImportSceneBackgroundMediaRequest&)> change;
        Code code;
        const char* message;
        bool retryable;
    };
    // The largest 64-bit revision is refused because adding one to it would overflow, and it isn't
    // retryable, whereas a negative revision is. The environment destination is tried with a video
    // and with a desktop snapshot, as both kind and origin are restricted. The long path has a
    // slash and 4096 letters, 4097 bytes in total, one over the limit.
    const std::vector<Case> cases = {
        {"negative revision", [](auto& r) { r.expectedRevision = -1; }, Code::revisionConflict,
         "The selected project revision is invalid.", true},
        {"exhausted revision",
         [](auto& r) { r.expectedRevision = std::numeric_limits<std::int64_t>::max(); },
         Code::revisionConflict, "The project revision can no longer advance.", false},
        {"environment video",
         [](auto& r) {
             r.destination = SceneProjectMediaDestination::environment;
             r.kind = SceneBackgroundMediaKind::video;
         },
         Code::invalidEnvironment, "Only imported images can be used as an environment source.",
         false},
        {"environment snapshot",
         [](auto& r) {
             r.destination = SceneProjectMediaDestination::environment;
             r.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
         },
         Code::invalidEnvironment, "Only imported images can be used as an environment source.",
         false},
        {"screen", [](auto& r) { r.destination = SceneProjectMediaDestination::screen; },
         Code::invalidBackground, "A device target is required for screen media.", false},
        {"web address", [](auto& r) { r.sourceURL = SceneFileURL::path("https://example.com/a"); },
         Code::unsupportedFormat, "The background source is not a local media file.", false},
        {"relative path", [](auto& r) { r.sourceURL = "photo.png"; }, Code::unsupportedFormat,
         "The background source is not a local media file.", false},
        {"path over 4096 bytes", [](auto& r) { r.sourceURL = "/" + std::string(4096, 'a'); },
         Code::unsupportedFormat, "The background source is not a local media file.", false},
        {"image with playback", [](auto& r) { r.videoPlayback = SceneBackgroundVideoPlayback{}; },
         Code::invalidBackground, "", true},
        {"blur out of range", [](auto& r) { r.presentation.blurRadius = -1; },
         Code::invalidBackground, "", true},
    };
    const auto before = package();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ImportSceneBackgroundMediaRequest changed = request(image);
        test.change(changed);
        const auto failure = projectFailureOf([&] { useCase.execute(changed); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, test.code);
        // An empty message in the table means the text isn't compared; code and retryable still
        // are.
        if (*test.message != '\0') {
            EXPECT_EQ(failure->message, test.message);
        }
        EXPECT_EQ(failure->retryable, test.retryable);
        EXPECT_TRUE(failure->projectUnchanged);
    }
    EXPECT_EQ(package(), before);

    // A path of exactly 4096 bytes passes the path rule and meets the file system instead.
    const auto missing =
        projectFailureOf([&] { useCase.execute(request("/" + std::string(4095, 'a'))); });
    ASSERT_TRUE(missing.has_value());
    // Rules out the path message and leaves the actual one open, since it depends on how the file
    // system answers such a long name.
    EXPECT_NE(missing->message, "The background source is not a local media file.");
}

TEST_F(ImportSceneBackgroundMediaUseCaseTest, RefusesBadFilesAndLeavesTheProjectAsItWas) {
    // The image limit sets the size of the sparse file, which ends up one byte over it. The last
    // argument adds a PNG whose header claims 20000 by 20000, or 400 million pixels, while the
    // file itself is small, so size in bytes can't be what refuses it.
    const auto sources =
        testing::makeBadSources(library.outside() / "bad", "png", media::noisePNG(32, 3),
                                UseCase::kMaximumImageBytes, media::pngClaimingSize(20000, 20000));
    const auto before = package();
    // Shared by both loops, so image and video requests never use the same ID and none can be
    // taken for a repeat of another.
    int index = 0;
    for (const testing::BadSource& source : sources) {
        SCOPED_TRACE(source.name);
        const auto failure = projectFailureOf(
            [&] { useCase.execute(request(source.path, "bad_" + std::to_string(index++))); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::unsupportedFormat);
        EXPECT_EQ(failure->message, kUnsupported);
        EXPECT_TRUE(failure->projectUnchanged);
        // Compared inside the loop, so a file left behind is reported under the source that caused
        // it.
        EXPECT_EQ(package(), before);
    }
    EXPECT_EQ(library.documentOnDisk(kMediaProject).revision, 0);

    const fs::path movie = library.outside() / "clip.mp4";
    media::writeMovie(movie);
    // Videos go through the same kinds of bad file with their own byte limit. No pixel limit
    // sample is passed, so that kind is left out here.
    const auto videos =
        testing::makeBadSources(library.outside() / "bad-video", "mp4", media::readBytes(movie),
                                UseCase::kMaximumVideoBytes, std::nullopt);
    for (const testing::BadSource& source : videos) {
        SCOPED_TRACE("video " + source.name);
        ImportSceneBackgroundMediaRequest video =
            request(source.path, "bad_" + std::to_string(index++));
        video.kind = SceneBackgroundMediaKind::video;
        const auto failure = projectFailureOf([&] { useCase.execute(video); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::unsupportedFormat);
        EXPECT_EQ(failure->message, kUnsupported);
        EXPECT_EQ(package(), before);
    }
}

TEST_F(ImportSceneBackgroundMediaUseCaseTest, ACommitThatDisagreesWithTheRequestIsNotWritten) {
    // Each entry breaks one agreement between commit and request: the byte count, the digest's
    // length, the settings asked for, the document's revision, the asset record, or the ID of the
    // request, which is "media_1" here.
    const std::vector<
        std::pair<const char*, std::function<void(SceneBackgroundMediaImportCommit&)>>>
        tamperings = {
            {"no bytes", [](auto& c) { c.importedByteCount = 0; }},
            {"short digest", [](auto& c) { c.sha256.pop_back(); }},
            {"other settings", [](auto& c) { c.settings.presentation.scale = 2; }},
            {"document revision", [](auto& c) { c.document.revision += 1; }},
            {"no asset record", [](auto& c) { c.document.assets.clear(); }},
            {"other request", [](auto& c) { c.operationID = "media_2"; }},
        };
    const auto before = package();
    for (const auto& [name, tamper] : tamperings) {
        SCOPED_TRACE(name);
        TamperingImporter importer(repository, tamper);
        // The same request ID serves all rounds. That works because a refused commit leaves
        // nothing recorded, so the next round is a new import and reaches the tampering again.
        const auto failure = projectFailureOf([&] { UseCase(importer).execute(request(image)); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::internalError);
        EXPECT_EQ(failure->message, "The background media import returned an invalid commit.");
        // The check ran before anything was written, so the failure can promise an unchanged
        // project. When validate is called directly, as in a later test, the same code and message
        // come with false.
        EXPECT_TRUE(failure->projectUnchanged);
        EXPECT_EQ(package(), before);
    }
}

TEST_F(ImportSceneBackgroundMediaUseCaseTest, ACancelledImportCopiesNothing) {
    const auto before = package();
    const auto failure =
        projectFailureOf([&] { useCase.execute(request(image), testing::cancelledToken()); });
    ASSERT_TRUE(failure.has_value());
    // Cancellation keeps its own code, so a caller can tell it from a bad file or an invalid
    // commit.
    EXPECT_EQ(failure->code, Code::cancelled);
    EXPECT_EQ(package(), before);
}

TEST(ImportSceneBackgroundMediaResultTest, ResultCheckBoundsAndDigestForms) {
    ImportSceneBackgroundMediaRequest request;
    request.projectID = kMediaProject;
    request.requestID = "media_1";
    SceneBackgroundMediaSettings settings;
    settings.reference.assetID = "asset_background_1";
    // The smallest result that passes: one imported byte, and a revision going from 0 to 1. Its
    // digest uses capital A, which shows that hex digits may be in either case, while the
    // "sha256:" prefix may not, as a case below proves.
    ImportSceneBackgroundMediaResult valid{kMediaProject,
                                           0,
                                           1,
                                           "media_1",
                                           true,
                                           {},
                                           settings,
                                           SceneProjectMediaDestination::background,
                                           1,
                                           "sha256:" + std::string(64, 'A'),
                                           {}};
    EXPECT_NO_THROW(UseCase::validate(valid, request, settings));

    struct Case {
        const char* name;
        std::function<void(ImportSceneBackgroundMediaResult&)> change;
        bool passes;
    };
    // The byte limit is inclusive: exactly kMaximumImageBytes passes and one more fails. The
    // revision must be the one straight after the previous, so 0 to 2 is refused although it
    // rises.
    const std::vector<Case> cases = {
        {"63 digits", [](auto& r) { r.sha256 = "sha256:" + std::string(63, 'a'); }, false},
        {"capital prefix", [](auto& r) { r.sha256 = "SHA256:" + std::string(64, 'a'); }, false},
        {"no bytes", [](auto& r) { r.importedByteCount = 0; }, false},
        {"image at its limit", [](auto& r) { r.importedByteCount = UseCase::kMaximumImageBytes; },
         true},
        {"image over its limit",
         [](auto& r) { r.importedByteCount = UseCase::kMaximumImageBytes + 1; }, false},
        {"skipped revision", [](auto& r) { r.revision = 2; }, false},
        {"65 warnings", [](auto& r) { r.warnings.resize(65); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh copy per case keeps one change from leaking into the next.
        ImportSceneBackgroundMediaResult changed = valid;
        test.change(changed);
        if (test.passes) {
            EXPECT_NO_THROW(UseCase::validate(changed, request, settings));
        } else {
            const auto failure =
                projectFailureOf([&] { UseCase::validate(changed, request, settings); });
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->code, Code::internalError);
            EXPECT_EQ(failure->message, "The background media import returned an invalid commit.");
            EXPECT_FALSE(failure->projectUnchanged);
        }
    }
    // The byte limit is chosen by the request's kind. With video selected, the same result is
    // accepted up to kMaximumVideoBytes, and one byte more is refused.
    request.kind = SceneBackgroundMediaKind::video;
    valid.importedByteCount = UseCase::kMaximumVideoBytes;
    EXPECT_NO_THROW(UseCase::validate(valid, request, settings));
    valid.importedByteCount += 1;
    EXPECT_ANY_THROW(UseCase::validate(valid, request, settings));
}

TEST(ImportSceneBackgroundMediaResultTest, ReadsTheOlderOperationIDForm) {
    SceneBackgroundMediaSettings settings;
    settings.reference.assetID = "asset_background_1";
    const ImportSceneBackgroundMediaResult result{kMediaProject,
                                                  0,
                                                  1,
                                                  "media_1",
                                                  true,
                                                  {},
                                                  settings,
                                                  SceneProjectMediaDestination::environment,
                                                  12,
                                                  "sha256:" + std::string(64, 'a'),
                                                  {}};
    // Rebuilds the older form from a current one: requestID and warnings are taken out and
    // operationID is put in. Reading it must give the original result, so operationID fills
    // requestID and missing warnings read as an empty list.
    JSONObject older =
        *testing::withoutKey(testing::withoutKey(result.toJSON(), "requestID"), "warnings")
             .object();
    older.set("operationID", JSONValue("media_1"));
    EXPECT_EQ(ImportSceneBackgroundMediaResult::fromJSON(older), result);
    // Reading accepts both names but writing uses requestID alone, so older data takes the current
    // form once it is saved again.
    const JSONValue written = result.toJSON();
    EXPECT_NE(written.object()->find("requestID"), nullptr);
    EXPECT_EQ(written.object()->find("operationID"), nullptr);
    EXPECT_NE(written.object()->find("destination"), nullptr);

    ImportSceneBackgroundMediaRequest request;
    request.projectID = kMediaProject;
    request.requestID = "media_1";
    // The space and the non-ASCII letter test the URL encoding: the space becomes %20 and ü
    // becomes its two UTF-8 bytes, %C3%BC. The slashes stay as they are, and reading must decode
    // back to the same path for the requests to be equal.
    request.sourceURL = "/tmp/a b/ü.png";
    request.videoPlayback = SceneBackgroundVideoPlayback{false, 1, 2};
    EXPECT_EQ(ImportSceneBackgroundMediaRequest::fromJSON(request.toJSON()), request);
    EXPECT_EQ(*request.toJSON().object()->find("sourceURL")->string(),
              "file:///tmp/a%20b/%C3%BC.png");
}

}  // namespace
}  // namespace mirel::scene
