/*
 * Tests the import of a local image or movie onto a device screen, from the request to the copy in
 * the package. Some tests call static helpers directly: the orientation resolver, the asset
 * identifier and the result check. The others run ImportSceneDeviceScreenMediaUseCase, either with
 * the project's repository and an inspector that reads files, or with one part replaced by a fake
 * that counts calls, returns fixed metadata, refuses the slot or alters the commit. Where a
 * refusal must leave the project alone, the bytes of its document are compared before and after.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "Mirel/Repository/MediaImport/SystemSceneDeviceScreenMediaInspector.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Devices/ScreenMedia/ImportSceneDeviceScreenMediaUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/SceneDeviceScreenOrientationResolver.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImportCommand.h"
#include "Mirel/Scene/MediaImport/SceneBackgroundMediaImporting.h"
#include "Mirel/Scene/MediaImport/SceneDeviceScreenMediaMetadata.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Support/SHA256.h"
#include "Repository/MediaTestFiles.h"
#include "SceneEditing/ScreenMediaTestSupport.h"

namespace mirel::editing::testing {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using scene::ImportSceneDeviceScreenMediaUseCase;
using Kind = scene::SceneBackgroundMediaKind;
using Orientation = scene::SceneDeviceScreenOrientation;
using Policy = scene::SceneDeviceScreenOrientationPolicy;
using Code = scene::ProjectOperationFailure::Code;

// A fixed policy wins; otherwise the proportions decide, then the fallback, then the longer side.
// A ratio of 1.2 is enough to settle: 1200 x 1000 is landscape by itself. At 1100 x 1000 the ratio
// is 1.1, so there is no automatic answer: a portrait fallback gives portrait, and without a
// fallback the greater width gives landscape. A square or a zero width ends as portrait.
TEST(ScreenOrientationResolverTest, SettlesFromProportionsAndFallsBackByPolicy) {
    struct Case {
        int width;
        int height;
        Policy policy;
        std::optional<Orientation> fallback;
        std::optional<Orientation> automatic;
        Orientation resolved;
    };
    const Case cases[] = {
        {1920, 1080, Policy::automatic, std::nullopt, Orientation::landscape,
         Orientation::landscape},
        {1080, 1920, Policy::automatic, std::nullopt, Orientation::portrait, Orientation::portrait},
        {1200, 1000, Policy::automatic, std::nullopt, Orientation::landscape,
         Orientation::landscape},
        {1000, 1200, Policy::automatic, std::nullopt, Orientation::portrait, Orientation::portrait},
        {1100, 1000, Policy::automatic, Orientation::portrait, std::nullopt, Orientation::portrait},
        {1100, 1000, Policy::automatic, std::nullopt, std::nullopt, Orientation::landscape},
        {1000, 1000, Policy::automatic, std::nullopt, std::nullopt, Orientation::portrait},
        {1920, 1080, Policy::portrait, std::nullopt, Orientation::landscape, Orientation::portrait},
        {0, 1080, Policy::automatic, std::nullopt, std::nullopt, Orientation::portrait},
    };
    // Both functions are checked for each row, because the automatic answer does not depend on the
    // policy: 1920 x 1080 stays landscape there even when a portrait policy resolves to portrait.
    for (const Case& c : cases) {
        EXPECT_EQ(
            scene::SceneDeviceScreenOrientationResolver::automaticOrientation(c.width, c.height),
            c.automatic)
            << c.width << "x" << c.height;
        EXPECT_EQ(scene::SceneDeviceScreenOrientationResolver::resolvedOrientation(
                      c.policy, c.fallback, c.width, c.height),
                  c.resolved)
            << c.width << "x" << c.height;
    }
}

TEST(ScreenMediaAssetIdentifierTest, DependsOnlyOnProjectAndRequest) {
    const std::string id = ImportSceneDeviceScreenMediaUseCase::assetID("p", "r1");
    // 13 characters of prefix plus the first 40 of the 64 hex digits of the digest.
    EXPECT_EQ(id.size(), 53u);
    EXPECT_TRUE(id.starts_with("asset_screen_"));
    // The \x1F separators keep neighbouring parts apart, so that "ab" and "c" do not hash like "a"
    // and "bc". The literal is split before the "1" on purpose: a hex escape takes in all hex
    // digits that follow it, so "\x1F1" would be read as one escape.
    EXPECT_EQ(id, "asset_screen_" + support::sha256Hex(std::string("p\x1F") +
                                                       "mirel.scene.device_screen.import_media\x1F"
                                                       "1\x1Fr1")
                                        .substr(0, 40));
    EXPECT_EQ(id, ImportSceneDeviceScreenMediaUseCase::assetID("p", "r1"));
    // A new request gets a new asset, while a retry of the same request arrives at the identifier
    // it had before.
    EXPECT_NE(id, ImportSceneDeviceScreenMediaUseCase::assetID("p", "r2"));
    EXPECT_NE(id, ImportSceneDeviceScreenMediaUseCase::assetID("q", "r1"));
}

// The tests here need nothing beyond the shared project, but a class of their own gives them their
// own suite name.
class ScreenMediaImportTest : public ScreenMediaTestProject {};

TEST_F(ScreenMediaImportTest, ImportsImagesAndMoviesOfEveryCodecOntoTheScreen) {
    struct Case {
        const char* name;
        std::string bytes;
        Kind kind;
        int width;
        int height;
        std::optional<Orientation> automatic;
        Orientation orientation;
    };
    media::MovieOptions h264;
    h264.videoCodec = "h264";
    h264.width = 96;
    h264.height = 48;
    media::MovieOptions hevc;
    hevc.videoCodec = "hevc";
    hevc.width = 48;
    hevc.height = 64;
    hevc.hasAudio = true;
    // Stored as 64 x 48 with a quarter turn, so the import has to report 48 x 64 and settle on
    // portrait.
    media::MovieOptions rotated;
    rotated.width = 64;
    rotated.height = 48;
    rotated.rotationDegrees = 90;
    rotated.hasAudio = true;
    // Returns the finished file's bytes, so movies and encoded images can share one table and one
    // way of being written.
    const auto movie = [&](const char* name, const media::MovieOptions& options) {
        media::writeMovie(sources() / name, options);
        return media::readBytes(sources() / name);
    };
    // Width and height are those of the picture as shown. The turned JPEG is encoded as 120 x 80
    // with orientation value 6, a quarter turn, and is expected as 80 x 120. The square picture
    // has no automatic orientation and falls to portrait.
    const Case cases[] = {
        {"wide.png", media::encodeImage(120, 80, "PNG"), Kind::image, 120, 80,
         Orientation::landscape, Orientation::landscape},
        {"tall.jpg", media::encodeImage(80, 120, "JPEG"), Kind::image, 80, 120,
         Orientation::portrait, Orientation::portrait},
        {"square.webp", media::encodeImage(100, 100, "WEBP"), Kind::image, 100, 100, std::nullopt,
         Orientation::portrait},
        {"turned.jpg", media::jpegWithOrientation(120, 80, 6), Kind::image, 80, 120,
         Orientation::portrait, Orientation::portrait},
        {"h264.mp4", movie("h264.mp4", h264), Kind::video, 96, 48, Orientation::landscape,
         Orientation::landscape},
        {"hevc.mp4", movie("hevc.mp4", hevc), Kind::video, 48, 64, Orientation::portrait,
         Orientation::portrait},
        {"rotated.mp4", movie("rotated.mp4", rotated), Kind::video, 48, 64, Orientation::portrait,
         Orientation::portrait},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetProject();
        // The prefix keeps this file apart from the one the movie helper has already written to
        // the same folder under the plain name.
        const fs::path source = sources() / (std::string("source-") + c.name);
        media::writeBytes(source, c.bytes);
        auto request = importRequest(source, c.kind, "import-" + std::to_string(index++));
        const scene::ImportSceneDeviceScreenMediaResult result = importer().execute(request, {});

        EXPECT_EQ(result.pixelWidth, c.width);
        EXPECT_EQ(result.pixelHeight, c.height);
        EXPECT_EQ(result.revision, request.expectedRevision + 1);
        EXPECT_EQ(result.importedByteCount, static_cast<std::int64_t>(c.bytes.size()));
        // The byte count, the digest and, further down, the copy in the package are held against
        // the same source bytes. So the file must be stored as it came: a turned picture keeps its
        // stored pixels, and just the reported size is turned.
        EXPECT_EQ(result.sha256, "sha256:" + support::sha256Hex(c.bytes));
        const scene::SceneDeviceScreenPresentation& shown = result.target.presentation;
        EXPECT_EQ(shown.orientation, c.orientation);
        EXPECT_EQ(shown.automaticOrientation, c.automatic);
        // A failed ASSERT returns from the test function, so missing media ends the whole loop and
        // not just this case.
        ASSERT_TRUE(shown.media);
        EXPECT_EQ(shown.media->reference.assetID,
                  ImportSceneDeviceScreenMediaUseCase::assetID(kProjectID, request.requestID));
        // The playback is wrapped in an optional by hand because both arms of the conditional need
        // a common type, which a bare playback and nullopt do not have.
        EXPECT_EQ(shown.media->videoPlayback,
                  c.kind == Kind::video
                      ? std::optional<scene::SceneBackgroundVideoPlayback>({true, 0, 0})
                      : std::nullopt);

        // The document on disk shows the same presentation, and the package holds the copy.
        EXPECT_EQ(screenOnDisk(), shown);
        const auto record = scene::SceneBackgroundAssetProjection::record(
            shown.media->reference.assetID, project->documentOnDisk());
        ASSERT_TRUE(record);
        EXPECT_EQ(media::readBytes(project->package() / record->relativePath), c.bytes);
    }
}

TEST_F(ScreenMediaImportTest, RepeatedRequestAnswersFromItsReceiptWithoutReadingTheFile) {
    const fs::path source = sources() / "photo.png";
    media::writeBytes(source, media::encodeImage(120, 80, "PNG"));
    CountingInspector counting{inspector};
    ImportSceneDeviceScreenMediaUseCase import{project->repository(), counting};
    const auto request = importRequest(source, Kind::image, "import-once");
    const auto first = import.execute(request, {});
    // With the source gone, a second import could not succeed by reading it again, so the equal
    // result has to come from what the first run recorded.
    fs::remove(source);
    EXPECT_EQ(import.execute(request, {}), first);
    EXPECT_EQ(counting.calls.load(), 1);
    // The repeat must not commit either, so the revision is still the one of the first answer.
    EXPECT_EQ(project->revision(), first.revision);

    // The same request ID with other content is refused. The source is still missing, so this code
    // also shows that the ID is compared before the file is read; otherwise the failure would be
    // about the file.
    auto other = request;
    other.mediaPresentation.contentMode = scene::SceneBackgroundMediaContentMode::fit;
    const std::string before = project->documentBytes();
    EXPECT_EQ(failureOf([&] { import.execute(other, {}); }).code, Code::requestIDReused);
    EXPECT_EQ(project->documentBytes(), before);
}

TEST_F(ScreenMediaImportTest, BadFilesFailAndLeaveTheProjectFileByteIdentical) {
    // One frame at 1000 frames per second lasts 0.001 s, which is under the shortest accepted
    // duration of 1/600 s, about 0.00167 s.
    media::MovieOptions blink;
    blink.frames = 1;
    blink.framesPerSecond = 1000;
    media::writeMovie(sources() / "blink.mp4", blink);
    media::writeMovie(sources() / "whole.mp4");
    const std::string whole = media::readBytes(sources() / "whole.mp4");
    // Keeps the first third of a good movie, so the file starts like a movie but its data breaks
    // off.
    media::writeBytes(sources() / "truncated.mp4", whole.substr(0, whole.size() / 3));
    media::writeBytes(sources() / "empty.png", "");
    media::writeBytes(sources() / "text.png", "this is not a picture\n");
    // One pixel above the widest accepted side, 16384.
    media::writeBytes(sources() / "huge.png", media::pngClaimingSize(16'385, 10));
    media::writeBytes(sources() / "real.png", media::encodeImage(40, 40, "PNG"));
    // The link leads to a good picture, so its refusal is due to the link and not to the content.
    fs::create_symlink(sources() / "real.png", sources() / "link.png");
    // Opening a pipe for plain reading blocks until a writer appears, and none does here, so an
    // inspector that opened it that way would hang the test. The ASSERT matters because without
    // the pipe this case would merely repeat the missing file.
    ASSERT_EQ(::mkfifo((sources() / "pipe.png").c_str(), 0600), 0);

    const std::pair<const char*, Kind> cases[] = {
        {"truncated.mp4", Kind::video}, {"empty.png", Kind::image},  {"text.png", Kind::image},
        {"huge.png", Kind::image},      {"blink.mp4", Kind::video},  {"link.png", Kind::image},
        {"pipe.png", Kind::image},      {"missing.png", Kind::image}};
    // Taken once before the loop, so each failure is compared with the project as it was before
    // the first one.
    const std::string before = project->documentBytes();
    int index = 0;
    for (const auto& [name, kind] : cases) {
        const auto request =
            importRequest(sources() / name, kind, "bad-" + std::to_string(index++));
        const scene::ProjectOperationFailure failure =
            failureOf([&] { importer().execute(request, {}); });
        EXPECT_EQ(failure.code, Code::unsupportedFormat) << name << ": " << failure.message;
        EXPECT_TRUE(failure.projectUnchanged) << name;
        EXPECT_EQ(project->documentBytes(), before) << name;
    }
    // Other refusals in this table share the code, so the message is compared to pin down the one
    // given for a movie that is too short.
    EXPECT_EQ(failureOf([&] {
                  importer().execute(importRequest(sources() / "blink.mp4", Kind::video, "blink"),
                                     {});
              }).message,
              "The device screen source is not a supported local media file.");
    // Failed imports must leave no partial copy behind. The folder itself has to exist, because
    // is_empty throws on a missing path.
    EXPECT_TRUE(fs::is_empty(project->package() / "Assets"));
}

TEST_F(ScreenMediaImportTest, RequestChecksRunBeforeTheImporter) {
    const fs::path source = sources() / "photo.png";
    media::writeBytes(source, media::encodeImage(20, 20, "PNG"));
    const std::string before = project->documentBytes();
    // Starts from a valid request, applies one change and returns the failure, so the change is
    // what caused it. The request ID can be used again and again because a refused request commits
    // nothing.
    const auto unsupported = [&](auto change) {
        auto request = importRequest(source, Kind::image, "checked");
        change(request);
        return failureOf([&] { importer().execute(request, {}); });
    };
    // In order: a scheme other than file, an empty path, a path one byte too long (the slash and
    // 4096 letters make 4097), a host that is not this machine, and a percent escape with one hex
    // digit in place of two.
    for (const std::string& url :
         {std::string("https://example.com/photo.png"), std::string("file://"),
          std::string("file:///") + std::string(4096, 'a'), std::string("file://server/a.png"),
          std::string("file:///a%2.png")}) {
        EXPECT_EQ(unsupported([&](auto& r) { r.sourceURL = url; }).message,
                  ImportSceneDeviceScreenMediaUseCase::unsupportedSourceFailure().message)
            << url.substr(0, 40);
    }
    // A path of exactly 4096 bytes passes the source check and fails only when read.
    EXPECT_EQ(
        unsupported([](auto& r) { r.sourceURL = "file://" + std::string(4096, '/'); }).message,
        repository::SystemSceneDeviceScreenMediaInspector::unsupportedFormatFailure().message);
    // A commit raises the revision by one, and the largest 64-bit value has no successor, so such
    // a request is refused before that sum can overflow. It gets a different code from the
    // negative revision below, which counts as a conflict.
    EXPECT_EQ(unsupported([](auto& r) {
                  r.expectedRevision = std::numeric_limits<std::int64_t>::max();
              }).code,
              Code::unsupportedFormat);
    EXPECT_EQ(unsupported([](auto& r) { r.expectedRevision = -1; }).code, Code::revisionConflict);
    // The second playback value is the one at fault: 0.5 places the start after the beginning of
    // the timeline. The same playback on an image is accepted further down.
    EXPECT_EQ(unsupported([](auto& r) {
                  r.kind = Kind::video;
                  r.videoPlayback = scene::SceneBackgroundVideoPlayback{true, 0.5, 0};
              }).message,
              "A device screen video must begin at the start of the project timeline.");
    EXPECT_EQ(unsupported([](auto& r) { r.screenSlotID = ""; }).code, Code::invalidDevice);
    EXPECT_EQ(project->documentBytes(), before);

    // An image ignores a playback it carries, and "file://localhost" names a local file.
    auto image = importRequest(source, Kind::image, "image-with-playback");
    image.sourceURL = "file://localhost" + source.string();
    image.videoPlayback = scene::SceneBackgroundVideoPlayback{true, 0.5, 0};
    EXPECT_FALSE(importer().execute(image, {}).target.presentation.media->videoPlayback);
}

// Builds one result that fits the request and sits on the upper limit for warnings, then breaks
// one field in each of four copies, so each refusal can be put down to a single field.
TEST_F(ScreenMediaImportTest, ResultCheckBoundsWarningsAndDigests) {
    const auto request = importRequest(sources() / "a.png", Kind::image, "checked");
    scene::ImportSceneDeviceScreenMediaResult result;
    result.projectID = request.projectID;
    result.previousRevision = request.expectedRevision;
    result.revision = request.expectedRevision + 1;
    result.requestID = request.requestID;
    result.target.instanceID = request.targetInstanceID;
    result.target.expectedDeviceID = request.expectedDeviceID;
    result.target.screenSlotID = request.screenSlotID;
    result.target.presentation.orientation = Orientation::landscape;
    scene::SceneBackgroundMediaSettings settings;
    settings.reference = {"asset_x", Kind::image, scene::SceneBackgroundMediaOrigin::importedFile};
    settings.presentation = request.mediaPresentation;
    result.target.presentation.media = settings;
    result.pixelWidth = 1920;
    result.pixelHeight = 1080;
    result.importedByteCount = 10;
    // Capital hex digits are accepted; what counts is 64 hex digits after the prefix.
    result.sha256 = "sha256:" + std::string(64, 'A');
    result.warnings.resize(64);
    EXPECT_NO_THROW(ImportSceneDeviceScreenMediaUseCase::validateResult(result, request));

    auto tooManyWarnings = result;
    tooManyWarnings.warnings.resize(65);
    auto badDigest = result;
    // The length is right at 64, but "g" is not a hex digit, so the check has to look at the
    // characters too.
    badDigest.sha256 = "sha256:" + std::string(63, 'a') + "g";
    auto tooLarge = result;
    // One byte over 512 MiB, which is 536,870,912 bytes.
    tooLarge.importedByteCount = 536'870'913;
    auto wrongOrientation = result;
    // At 1000 x 1080 the ratio is 1.08, too close to settle, and the longer side then gives
    // portrait. The landscape orientation in the result no longer fits its own pixel size.
    wrongOrientation.pixelWidth = 1000;
    for (const auto* bad : {&tooManyWarnings, &badDigest, &tooLarge, &wrongOrientation}) {
        const auto failure =
            failureOf([&] { ImportSceneDeviceScreenMediaUseCase::validateResult(*bad, request); });
        EXPECT_EQ(failure, ImportSceneDeviceScreenMediaUseCase::invalidCommitFailure(false));
    }
}

// The inspector returns the metadata of the row whatever the file holds, so limits can be tried
// without making such large or long media.
TEST_F(ScreenMediaImportTest, RangeCheckOfTheInspectionBoundsSizeAndDuration) {
    media::writeBytes(sources() / "any.mp4", "x");
    struct Case {
        Kind kind;
        scene::SceneDeviceScreenMediaMetadata metadata;
        bool accepted;
    };
    // Both sides may reach 16384, and one side above it is enough for a refusal even if the other
    // is 10. A video needs a duration from 1/600 s up to at least 86,400 s, which is 24 hours;
    // 0.001 s is too short, and a missing duration is refused as well.
    const Case cases[] = {
        {Kind::image, {16'384, 16'384, std::nullopt, std::nullopt, false}, true},
        {Kind::image, {16'385, 10, std::nullopt, std::nullopt, false}, false},
        {Kind::video, {64, 48, 0.001, 0, false}, false},
        {Kind::video, {64, 48, 1.0 / 600, 0, false}, true},
        {Kind::video, {64, 48, 86'400, 0, false}, true},
        {Kind::video, {64, 48, std::nullopt, 0, false}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        FixedInspector fixed{c.metadata};
        ImportSceneDeviceScreenMediaUseCase import{project->repository(), fixed};
        const auto request =
            importRequest(sources() / "any.mp4", c.kind, "range-" + std::to_string(index++));
        // An accepted row may end in two ways, by returning or by a failure other than the range
        // refusal; a refused row has to throw exactly that refusal.
        try {
            import.execute(request, {});
            // The index was raised when the request was built, so messages count the rows from
            // one.
            EXPECT_TRUE(c.accepted) << index;
        } catch (const scene::ProjectOperationFailure& failure) {
            // An accepted inspection reaches the importer, which refuses the one-byte file only
            // if it checks content; either way the range check did not refuse it.
            EXPECT_EQ(failure == ImportSceneDeviceScreenMediaUseCase::unsupportedSourceFailure(),
                      !c.accepted)
                << index << ": " << failure.message;
        }
        // An accepted row may have committed, so the next one starts on a fresh project.
        resetProject();
    }
}

}  // namespace
}  // namespace mirel::editing::testing

namespace mirel::editing::testing {
namespace {

// Refuses every screen slot.
class NoScreenSlots final : public catalog::SceneDeviceScreenCatalogValidating {
public:
    void validateScreenSlot(const std::string&, const std::string&,
                            std::stop_token) const override {
        throw scene::ProjectOperationFailure(
            scene::ProjectOperationFailure::Code::invalidDevice,
            "The requested device does not contain that screen surface.", true, true);
    }
};

// Hands the result builder the commit the real repository would, with one field changed.
class TamperingImporter final : public scene::SceneBackgroundMediaImporting {
public:
    // Has to be set before the import runs, because calling an empty std::function throws
    // std::bad_function_call.
    std::function<void(scene::SceneBackgroundMediaImportCommit&)> tamper;

    // Makes up the commit from the command without storing anything, lets tamper change it, and
    // passes it to the use case's own result builder. That builder is where a wrong commit can be
    // noticed; what it throws passes through here to the caller of execute().
    scene::SceneBackgroundMediaImportTransactionCommit importSceneBackgroundMedia(
        const scene::SceneBackgroundMediaImportCommand& command,
        const scene::SceneMutationIntentTransactionRequest&,
        const scene::SceneBackgroundMediaImportResultBuilder& buildResult,
        std::stop_token) override {
        scene::SceneBackgroundMediaImportCommit commit;
        commit.projectID = command.projectID;
        commit.previousRevision = command.expectedRevision;
        commit.revision = command.expectedRevision + 1;
        commit.operationID = command.operationID;
        commit.settings = command.settings;
        commit.destination = command.destination;
        commit.screenTarget = command.screenTarget;
        commit.importedByteCount = 10;
        // Well formed, with 64 hex digits, so the digest is refused just when a tamper replaces
        // it.
        commit.sha256 = "sha256:" + std::string(64, 'a');
        tamper(commit);
        scene::SceneBackgroundMediaImportTransactionCommit answer;
        answer.output = buildResult(commit);
        return answer;
    }
    // Reports no earlier commit for the request, so the use case goes on to the import above and
    // does not answer from a replay.
    std::optional<scene::SceneBackgroundMediaImportTransactionCommit>
    replaySceneBackgroundMediaImport(const scene::SceneMutationIntentTransactionRequest&,
                                     std::stop_token) override {
        return std::nullopt;
    }
};

TEST_F(ScreenMediaImportTest, CatalogRefusalAndCancellationStopBeforeTheFileIsRead) {
    const fs::path source = sources() / "photo.png";
    media::writeBytes(source, media::encodeImage(20, 20, "PNG"));
    // Both use cases below share this counter, so the single check at the end covers the catalog
    // refusal and the cancellation together.
    CountingInspector counting{inspector};
    NoScreenSlots catalog;
    ImportSceneDeviceScreenMediaUseCase checked{project->repository(), counting, &catalog};
    EXPECT_EQ(failureOf([&] {
                  checked.execute(importRequest(source, Kind::image, "no-slot"), {});
              }).message,
              "The requested device does not contain that screen surface.");
    ImportSceneDeviceScreenMediaUseCase import{project->repository(), counting};
    std::stop_source stop;
    // Requested before execute() starts, so the cancellation is already there at the first point
    // where the token is looked at.
    stop.request_stop();
    EXPECT_EQ(failureOf([&] {
                  import.execute(importRequest(source, Kind::image, "stopped"), stop.get_token());
              }).code,
              Code::cancelled);
    EXPECT_EQ(counting.calls.load(), 0);
}

TEST_F(ScreenMediaImportTest, ACommitOtherThanTheOneAskedForIsRefused) {
    const fs::path source = sources() / "photo.png";
    media::writeBytes(source, media::encodeImage(20, 20, "PNG"));
    // Each lambda has a type of its own, so std::function gives the array one element type. The
    // first change makes the revision two above the expected one, where a commit raises it by one;
    // the others alter the operation, the digest and the screen slot in turn.
    const std::function<void(scene::SceneBackgroundMediaImportCommit&)> tampers[] = {
        [](auto& commit) { commit.revision += 1; },
        [](auto& commit) { commit.operationID = "someone-else"; },
        [](auto& commit) { commit.sha256 = "sha256:short"; },
        [](auto& commit) { commit.screenTarget->screenSlotID = "other"; },
        // The commit's document does not hold the asset.
        [](auto&) {},
    };
    for (const auto& tamper : tampers) {
        TamperingImporter importer;
        importer.tamper = tamper;
        // The picture and the inspector are good, so the request gets as far as the importer and
        // the refusal comes from the check of the commit.
        ImportSceneDeviceScreenMediaUseCase import{importer, inspector};
        EXPECT_EQ(
            failureOf([&] { import.execute(importRequest(source, Kind::image, "tampered"), {}); }),
            ImportSceneDeviceScreenMediaUseCase::invalidCommitFailure(true));
    }
}

}  // namespace
}  // namespace mirel::editing::testing
