/*
 * Runs the output engine against real temporary folders while the rendering, encoding and
 * validating below it are faked, so the tests can check exact file contents, byte counts and call
 * order. The fixture wires the fakes into a pipeline and the pipeline into the engine, and a test
 * steers a run by setting fields on the fakes before it renders. Results are read back from three
 * places: the returned artifact, the fakes' records, and the destination folder's listing, which
 * shows whether staging was left behind. Failures are compared by code through one helper, while
 * cancellation and system errors are expected as their own exception types.
 */
#include "Mirel/Render/Offline/RenderOutputEngine.h"

#include <gtest/gtest.h>

#include <system_error>

#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Transactions/RenderDirectoryTransaction.h"
#include "Mirel/Render/Transactions/RenderStagingJournal.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Offline/RenderPipelineFakes.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"

namespace mirel::render {
namespace {

using Code = scene::ProjectOperationFailure::Code;
using testing::entryNames;
using testing::readText;
using testing::writeText;

// The default time of 0.1 lies inside the 0.2 second document that request() builds. The quality
// of 0.7 differs from the 1 used for lossless formats, so the written text shows which of the two
// reached the encoder.
RenderOutputDefinitionV2 still(RenderStillImageFormat format, double time = 0.1) {
    RenderStillImageDefinitionV2 payload;
    payload.size = {64, 48};
    payload.timeSeconds = time;
    payload.format = format;
    payload.quality = 0.7;
    return {payload};
}

// At 30 frames per second the 0.2 second document gives 0.2 * 30 = 6 frames. Format and quality
// keep their defaults, which the fake encoder turns into "png1 q0.8" for each frame.
RenderOutputDefinitionV2 sequence() {
    RenderImageSequenceDefinitionV2 payload;
    payload.frames.size = {64, 48};
    payload.frames.frameRateFPS = 30;
    return {payload};
}

class RenderOutputEngineTest : public ::testing::Test {
protected:
    // Members are built in declaration order and destroyed in reverse: the pipeline is made from
    // the fakes and the engine from the pipeline, so this order must be kept.
    testing::RenderTransactionTestFolders folders;
    testing::RenderPipelineFakes fakes;
    // The callback gives an empty optional for any path it is asked about.
    FinalOutputPipeline pipeline{fakes.collaborators(), [](const std::filesystem::path&) {
                                     return std::optional<std::int64_t>();
                                 }};
    RenderOutputEngine engine{pipeline};
    std::vector<double> progress;

    // The document lasts 0.2 seconds and is opaque unless a test asks otherwise. The snapshot path
    // is expected to arrive unchanged as the session's content root, which the first still test
    // checks.
    RenderOutputExecutionRequest request(const RenderOutputDefinitionV2& definition,
                                         const std::filesystem::path& destination,
                                         bool transparent = false) {
        return {"job_render_test",
                testing::pipelineDocument(0.2, transparent),
                folders.package,
                folders.root.path() / "snapshot",
                definition,
                {RenderFileURL::fromPath(destination), true, RenderOutputRecoveryPolicy::none}};
    }
    // Passes a default stop token, which can never be stopped, and collects progress in the
    // fixture. Values from several renders in one test therefore pile up in the same vector.
    RenderOutputCommittedArtifact render(const RenderOutputExecutionRequest& execution) {
        return engine.render(execution, [this](double value) { progress.push_back(value); }, {});
    }
    // Turns a refusal into its code so that a test can compare it in one line. Only
    // ProjectOperationFailure is caught; another exception type passes through and fails the test.
    Code failureOf(const RenderOutputExecutionRequest& execution) {
        try {
            render(execution);
        } catch (const scene::ProjectOperationFailure& failure) {
            return failure.code;
        }
        // A render that succeeds is recorded as a failure here, so the returned code cannot make
        // the test pass even if a caller expected internalError.
        ADD_FAILURE() << "rendered";
        return Code::internalError;
    }
};

TEST_F(RenderOutputEngineTest, AStillIsRenderedWrittenValidatedAndInspected) {
    const auto destination = folders.exports / "Still.jpg";
    const auto artifact = render(request(still(RenderStillImageFormat::jpg), destination));

    EXPECT_EQ(artifact.url, destination);
    // The fake writes the format name, the sample count and the quality: "jpeg1 q0.7" is one
    // sample at quality 0.7 and 10 characters long, which is the byte count expected below.
    EXPECT_EQ(readText(destination), "jpeg1 q0.7");
    EXPECT_TRUE(artifact.quality.validationPassed);
    EXPECT_EQ(artifact.quality.itemCount, 1);
    EXPECT_EQ(artifact.quality.byteCount, 10);
    EXPECT_EQ(fakes.renderedTimes, std::vector<double>{0.1});
    // Comparing with a one-element vector also proves that exactly one session was opened for the
    // still.
    EXPECT_EQ(fakes.sessionSizes, (std::vector{OutputSize{64, 48}}));
    EXPECT_EQ(fakes.sessionMediaRoots, std::vector{folders.root.path() / "snapshot"});
    EXPECT_EQ(fakes.log.back(), "validate still jpeg 64x48");
    EXPECT_EQ(progress, std::vector<double>{0.99});
    // The listing holds nothing but the result, so the staged file is gone once the commit is
    // done.
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Still.jpg"});

    // Lossless formats get quality 1; no callback, no report.
    engine.render(request(still(RenderStillImageFormat::png), folders.exports / "Still.png"), {},
                  {});
    EXPECT_EQ(readText(folders.exports / "Still.png"), "png1 q1");
}

TEST_F(RenderOutputEngineTest, StillsWithoutAlphaOverATransparentBackgroundAreRefused) {
    for (const auto format : {RenderStillImageFormat::jpg, RenderStillImageFormat::gif}) {
        EXPECT_EQ(failureOf(request(still(format), folders.exports / "Still", true)),
                  Code::unsupportedFormat);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
    // An empty log means the refusal came before a session was opened, so no frame was rendered
    // and no validator ran.
    EXPECT_TRUE(fakes.log.empty());
    render(request(still(RenderStillImageFormat::tiff), folders.exports / "Still.tiff", true));
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Still.tiff"});

    // The background is opaque here, so the refusal can only come from the encoder's missing
    // support for the format and not from the alpha rule tested above.
    fakes.rasterSupport[RasterFrameFormat::gif] = false;
    EXPECT_EQ(failureOf(request(still(RenderStillImageFormat::gif), folders.exports / "S.gif")),
              Code::unsupportedFormat);
}

TEST_F(RenderOutputEngineTest, AFailedStillValidationLeavesTheOldFileAndNoStaging) {
    const auto destination = folders.exports / "Still.png";
    writeText(destination, "old");
    // The fake validator throws this after the new still has been written. The old content must
    // survive, which holds only if validation runs on the staged file before it replaces the
    // destination.
    fakes.validationFailure = scene::ProjectOperationFailure(
        Code::resourceIntegrityFailed, "bad still", true, true, std::nullopt, "retry");
    EXPECT_EQ(failureOf(request(still(RenderStillImageFormat::png), destination)),
              Code::resourceIntegrityFailed);
    EXPECT_EQ(readText(destination), "old");
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Still.png"});
    // Progress stays empty although the frame was rendered and written: the 0.99 report is made
    // only after validation has passed.
    EXPECT_TRUE(progress.empty());
}

TEST_F(RenderOutputEngineTest, AFullOrReadOnlyVolumeEndsWithItsFailureAndKeepsTheFile) {
    const auto small = folders.root.path() / "Small";
    testing::ScopedSmallVolume volume(small, "size=256k,mode=0755");
    // Mounting needs rights that not every machine grants, so the test is skipped rather than
    // failed. Once this mount has worked, the second one below is asserted.
    if (!volume.mounted()) {
        GTEST_SKIP() << "this machine does not allow mounting a small volume";
    }
    writeText(small / "Still.png", "old");
    // The padding adds 1 << 20 = 1,048,576 bytes to the raster file, four times the volume's 256k,
    // so the write must run out of space partway.
    fakes.rasterPadding = 1 << 20;
    EXPECT_EQ(failureOf(request(still(RenderStillImageFormat::png), small / "Still.png")),
              Code::resourceUnavailable);
    EXPECT_EQ(entryNames(small), std::vector<std::string>{"Still.png"});
    EXPECT_EQ(readText(small / "Still.png"), "old");

    const auto locked = folders.root.path() / "Locked";
    testing::ScopedSmallVolume readOnly(locked, "size=64k,ro");
    ASSERT_TRUE(readOnly.mounted());
    EXPECT_EQ(failureOf(request(still(RenderStillImageFormat::png), locked / "Still.png")),
              Code::permissionDenied);
    // A sequence is staged as a folder rather than a single file, so its failure on a read-only
    // volume is checked separately.
    EXPECT_EQ(failureOf(request(sequence(), locked / "Frames")), Code::permissionDenied);
}

TEST_F(RenderOutputEngineTest, CancellationBeforeTheCommitLeavesNothing) {
    std::stop_source stop;
    // The stop is requested from inside the progress callback, which runs after the still has been
    // written and validated but before the commit. The engine must therefore look at the token
    // once more after reporting.
    EXPECT_THROW(engine.render(
                     request(still(RenderStillImageFormat::png), folders.exports / "Still.png"),
                     [&](double) { stop.request_stop(); }, stop.get_token()),
                 support::OperationCancelled);
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
}

TEST_F(RenderOutputEngineTest, AnimatedOutputsReturnTheCanonicalCommittedLocation) {
    std::filesystem::create_directory_symlink(folders.exports, folders.root.path() / "Shortcut");
    RenderMovieDefinitionV2 movie;
    movie.frames.size = {64, 48};
    // The destination is reached through a linked folder, but the artifact must name the real one,
    // so callers get a location that does not depend on the link.
    const auto artifact = render(request({movie}, folders.root.path() / "Shortcut" / "Launch.mp4"));
    EXPECT_EQ(artifact.url, folders.exports / "Launch.mp4");
    EXPECT_EQ(artifact.quality.itemCount, 1);
    // The fake movie encoder writes one byte per frame, so 6 bytes stand for the 6 frames of 0.2
    // seconds. No audio is muxed in, as that would lengthen the file.
    EXPECT_EQ(artifact.quality.byteCount, 6);

    // An image sequence's parent folder may not be a link; a real one is listed frame by frame.
    EXPECT_EQ(failureOf(request(sequence(), folders.root.path() / "Shortcut" / "Frames")),
              Code::permissionDenied);
    const auto frames = render(request(sequence(), folders.exports / "Frames"));
    EXPECT_EQ(frames.quality.itemCount, 6);
    EXPECT_EQ(frames.quality.byteCount, 6 * 9);  // "png1 q0.8" each
    EXPECT_DOUBLE_EQ(progress.back(), 0.99);
}

// Called directly, the engine refuses an animation its own capability check refuses before it
// renders a frame, as the job coordinator does.
TEST_F(RenderOutputEngineTest, AnimationsWithoutAlphaOverATransparentBackgroundAreRefusedUpFront) {
    RenderOutputDefinitionV2 jpegFrames = sequence();
    std::get<RenderImageSequenceDefinitionV2>(jpegFrames.payload).format =
        RenderImageSequenceFormat::jpg;
    RenderMovieDefinitionV2 h264;
    h264.frames.size = {64, 48};
    for (const auto& [definition, name] :
         {std::pair{jpegFrames, "Frames"}, std::pair{RenderOutputDefinitionV2{h264}, "M.mp4"}}) {
        // Asserting the capability first ties the two answers together: what capability() rejects,
        // render() must reject too, with no frame rendered and no progress reported.
        ASSERT_FALSE(
            engine.capability(definition, testing::pipelineDocument(0.2, true)).isSupported);
        EXPECT_EQ(failureOf(request(definition, folders.exports / name, true)),
                  Code::unsupportedFormat)
            << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
    EXPECT_TRUE(fakes.renderedTimes.empty());
    EXPECT_TRUE(progress.empty());
}

TEST_F(RenderOutputEngineTest, InspectionAcceptsOnlyNonEmptyRegularFiles) {
    // Gives true for an accepted location and false for a refused one, checking the code and
    // message on each refusal. A std::system_error is not caught, which is why the missing file
    // below calls the engine directly.
    const auto inspect = [&](const std::filesystem::path& location,
                             const RenderOutputDefinitionV2& definition) {
        try {
            engine.inspectCommittedArtifact(location, definition, {});
            return true;
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::resourceIntegrityFailed);
            EXPECT_EQ(failure.message, "The committed render artifact failed final validation.");
            return false;
        }
    };
    const auto png = still(RenderStillImageFormat::png);
    writeText(folders.exports / "empty.png", "");
    writeText(folders.exports / "full.png", "x");
    std::filesystem::create_symlink(folders.exports / "full.png", folders.exports / "link.png");
    EXPECT_FALSE(inspect(folders.exports / "empty.png", png));
    // The link points to a file that is accepted under its own name, so the refusal is due to the
    // link itself.
    EXPECT_FALSE(inspect(folders.exports / "link.png", png));
    EXPECT_FALSE(inspect(folders.exports, png));
    EXPECT_TRUE(inspect(folders.exports / "full.png", png));
    EXPECT_THROW(engine.inspectCommittedArtifact(folders.exports / "gone.png", png, {}),
                 std::system_error);

    const auto frames = folders.root.path() / "Frames";
    std::filesystem::create_directory(frames);
    // A folder with only this hidden file counts as having no frames and is refused. Once frames
    // exist the same file is passed over: it is empty, yet it neither fails the inspection nor
    // adds to the count of 2.
    writeText(frames / ".DS_Store", "");
    EXPECT_FALSE(inspect(frames, sequence()));
    writeText(frames / "frame-0000.png", "abc");
    writeText(frames / "frame-0001.png", "de");
    const auto artifact = engine.inspectCommittedArtifact(frames, sequence(), {});
    EXPECT_EQ(artifact.quality.itemCount, 2);
    // "abc" and "de" give 3 + 2 = 5 bytes.
    EXPECT_EQ(artifact.quality.byteCount, 5);
    // Each bad entry is removed before the next is added, so each refusal below has a single
    // cause: a subfolder, an empty frame, then a link to a valid frame.
    std::filesystem::create_directory(frames / "sub");
    EXPECT_FALSE(inspect(frames, sequence()));
    std::filesystem::remove(frames / "sub");
    writeText(frames / "frame-0002.png", "");
    EXPECT_FALSE(inspect(frames, sequence()));
    std::filesystem::remove(frames / "frame-0002.png");
    std::filesystem::create_symlink(frames / "frame-0000.png", frames / "frame-0002.png");
    EXPECT_FALSE(inspect(frames, sequence()));
}

TEST_F(RenderOutputEngineTest, CapabilityRefusesADefinitionTheDocumentCannotMeet) {
    const auto document = testing::pipelineDocument(0.2);
    // The requested time of 5 seconds lies past the end of the 0.2 second document; the default of
    // 0.1 in the next check lies within it.
    EXPECT_EQ(engine.capability(still(RenderStillImageFormat::png, 5), document),
              RenderOutputCapability::unsupported(
                  RenderOutputUnsupportedReason::unsupportedFormatCombination));
    EXPECT_TRUE(engine.capability(still(RenderStillImageFormat::png), document).isSupported);
    EXPECT_TRUE(engine.capability(sequence(), document).isSupported);
}

// The staging an export left unfinished goes; a folder that only bears a staging name stays.
TEST_F(RenderOutputEngineTest, AbandonedStagingBesideADestinationIsDiscarded) {
    const mirel::testing::TemporaryDirectory journal;
    // The journal folder is set through a static call and so outlives this test's objects. It is
    // reset at the end, before the temporary folder is removed, so that later tests do not use a
    // deleted path.
    RenderStagingJournal::setFolder(journal.path());
    const auto destination = folders.exports / "Frames";
    const std::string lookalike = ".Frames.mirel-sequence-00000000-0000-4000-8000-000000000000";
    std::filesystem::create_directory(folders.exports / lookalike);
    writeText(folders.exports / "keep.txt", "k");
    {
        // Ends without its commit or discard, as a killed export does.
        RenderDirectoryTransaction abandoned(destination, folders.package, false);
        writeText(abandoned.stagedURL() / "frame-0001.png", "half");
    }
    // The three entries are the lookalike folder, keep.txt and the staging folder, which the
    // transaction's destructor left in place.
    EXPECT_EQ(entryNames(folders.exports).size(), 3u);
    engine.discardAbandonedStaging(
        {RenderFileURL::fromPath(destination), false, RenderOutputRecoveryPolicy::none});
    // Only the folder a transaction really staged is removed. Matching on the name alone would
    // have deleted the lookalike as well.
    EXPECT_EQ(entryNames(folders.exports), (std::vector<std::string>{lookalike, "keep.txt"}));
    RenderStagingJournal::setFolder(std::nullopt);
}

}  // namespace
}  // namespace mirel::render
