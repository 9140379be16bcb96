/*
 * Runs the final output pipeline against fake encoders, writers, a muxer and validators, and
 * checks the committed files, the order of steps, the progress and what is left on disk after a
 * failure. The fixture joins the fakes and a settable storage capacity into one pipeline; most
 * tests change the fakes or the document, export through write, then read the fakes' log and the
 * exports folder. The last tests ask about formats and storage without exporting. Logs and
 * progress build up within a test, so a test clears what it means to read again.
 */
#include "Mirel/Render/Offline/FinalOutputPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <stdexcept>

#include "Mirel/Render/Offline/OutputStorageRequirement.h"
#include "Mirel/Render/Output/RenderOutputFormats.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Offline/RenderPipelineFakes.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"

namespace mirel::render {
namespace {

using Code = scene::ProjectOperationFailure::Code;
using Reason = RenderOutputUnsupportedReason;
using testing::entryNames;
using testing::readText;

RenderSceneOutputSettings settings(double frameRate = 30) {
    RenderSceneOutputSettings result;
    result.width = 64;
    result.height = 48;
    result.frameRate = frameRate;
    return result;
}

// The pipeline is built from the fakes, and its capacity callback reads a member through this.
// Members are created in declaration order and destroyed in reverse, so folders, fakes and
// capacity must stay above pipeline.
class FinalOutputPipelineTest : public ::testing::Test {
protected:
    testing::RenderTransactionTestFolders folders;
    testing::RenderPipelineFakes fakes;
    // Read at the time of each storage check, so a test can change it after the pipeline exists.
    // Empty means that the free space is unknown.
    std::optional<std::int64_t> capacity;
    FinalOutputPipeline pipeline{fakes.collaborators(),
                                 [this](const std::filesystem::path&) { return capacity; }};
    // 0.2 s at the default 30 fps gives the six frames that most expectations count on.
    scene::SceneDocument document = testing::pipelineDocument(0.2);
    std::vector<double> progress;

    // Uses the document as it is at the call, so a test that needs another one must assign it
    // first.
    AnimationRequest request(RenderOutputKind kind, const std::string& name,
                             RenderSceneOutputSettings flat = settings()) {
        return {kind,
                document,
                folders.package,
                folders.root.path() / "snapshot",
                flat,
                folders.exports / name,
                false};
    }
    // Adds to progress and does not clear it, so after two exports the values of both are in the
    // list.
    std::filesystem::path write(const AnimationRequest& animation, std::stop_token stop = {}) {
        return pipeline.writeAnimation(
            animation, [this](double value) { progress.push_back(value); }, stop);
    }
};

TEST_F(FinalOutputPipelineTest, AMovieWithoutSoundIsEncodedValidatedAndCommitted) {
    const auto committed = write(request(RenderOutputKind::movie, "Launch.mp4"));

    EXPECT_EQ(committed, folders.exports / "Launch.mp4");
    // The fake movie holds one letter for each appended frame, so six letters show that no frame
    // was lost or written twice.
    EXPECT_EQ(readText(committed), "ffffff");
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
    // The sound is planned before the session and the encoder open, and validation comes only
    // after the encoder has finished.
    EXPECT_EQ(fakes.log,
              (std::vector<std::string>{"audio plan", "session", "movie encoder", "append 0 x1",
                                        "append 1 x1", "append 2 x1", "append 3 x1", "append 4 x1",
                                        "append 5 x1", "finish", "validate movie"}));
    // Without sound there is no mux step, so the encoder's own file already has the final name.
    EXPECT_EQ(fakes.openedFiles.at(0).filename(), "Launch.mp4");
    EXPECT_FALSE(fakes.validatedAudio);
    EXPECT_EQ(fakes.sessionMediaRoots, std::vector{folders.root.path() / "snapshot"});
    EXPECT_EQ(fakes.sessionSizes, (std::vector{OutputSize{64, 48}}));
    // 30 fps reports every second frame and the last one, then encoding and validation.
    const std::vector<double> expected{1.0 / 6 * 0.94, 3.0 / 6 * 0.94, 5.0 / 6 * 0.94,
                                       0.94,           0.97,           0.99};
    ASSERT_EQ(progress.size(), expected.size());
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_DOUBLE_EQ(progress[index], expected[index]);
    }
}

// With sound the encoder writes an intermediate movie, and the muxer makes the file with the
// requested name from it.
TEST_F(FinalOutputPipelineTest, SoundIsMuxedFromAVideoOnlyMovieInTheStagingFolder) {
    fakes.hasAudio = true;
    auto flat = settings();
    flat.movieContainer = RenderMovieContainer::mov;
    flat.jittering = true;
    const auto committed = write(request(RenderOutputKind::movie, "Launch.mov", flat));

    EXPECT_TRUE(std::regex_match(fakes.openedFiles.at(0).filename().string(),
                                 std::regex(R"(\.mirel-video-only-[0-9A-F-]{36}\.mov)")));
    // The staging folder is a direct child of the destination's folder, so the file's grandparent
    // is the exports folder.
    EXPECT_EQ(fakes.openedFiles.at(0).parent_path().parent_path(), folders.exports);
    // Entries 0 to 2 are the audio plan, the session and the encoder. With jittering on, each
    // frame is appended from two samples instead of one.
    EXPECT_EQ(fakes.log.at(3), "append 0 x2");
    // Mux is second to last because the muxed result is what gets validated.
    EXPECT_EQ(fakes.log.at(fakes.log.size() - 2), "mux");
    EXPECT_EQ(readText(committed), "ffffff+audio");
    EXPECT_EQ(fakes.validatedAudio, (MovieTimeRange{30000, 75000}));
    // Neither the intermediate movie nor the staging folder is left after the commit.
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mov"});
}

TEST_F(FinalOutputPipelineTest, ImageSequenceFramesAreNumberedFilesOfTheStagedFolder) {
    auto flat = settings();
    flat.imageSequenceFormat = RenderImageSequenceFormat::jpg;
    // A quality above 1 reaches the encoder as 1, as the text of the first file shows.
    flat.quality = 1.5;
    const auto committed = write(request(RenderOutputKind::imageSequence, "Frames", flat));

    EXPECT_EQ(committed, folders.exports / "Frames");
    EXPECT_EQ(entryNames(committed),
              (std::vector<std::string>{"frame-0000.jpg", "frame-0001.jpg", "frame-0002.jpg",
                                        "frame-0003.jpg", "frame-0004.jpg", "frame-0005.jpg"}));
    EXPECT_EQ(readText(committed / "frame-0000.jpg"), "jpeg1 q1");
    EXPECT_EQ(fakes.log.back(), "validate sequence jpeg 4 jpg");
    EXPECT_DOUBLE_EQ(progress.at(progress.size() - 2), 0.97);
    EXPECT_EQ(progress.back(), 0.99);

    // 10,001 frames need five digits.
    document = testing::pipelineDocument(10.001);
    // 10.001 s at 1000 fps is 10,001 frames, numbered 0 to 10000. The width follows the highest
    // number but is at least four digits, as the six frames above show.
    const auto many = write(request(RenderOutputKind::imageSequence, "Many", settings(1000)));
    const auto names = entryNames(many);
    EXPECT_EQ(names.size(), 10001u);
    EXPECT_EQ(names.front(), "frame-00000.png");
    EXPECT_EQ(names.back(), "frame-10000.png");
}

TEST_F(FinalOutputPipelineTest, AWebAnimationStreamsEncodedFramesIntoItsWriter) {
    const auto committed = write(request(RenderOutputKind::web, "Launch.json"));
    // One letter for each of the six frames between the opening and closing brace makes 8 bytes,
    // the size the validator is given below.
    EXPECT_EQ(readText(committed), "{aaaaaa}");
    EXPECT_EQ(fakes.log.at(1), "web writer 6 16777216");
    EXPECT_EQ(fakes.log.at(2), "frame 0 image/jpeg jpeg1");
    EXPECT_EQ(fakes.log.back(), "validate web 6");
    EXPECT_EQ(fakes.validatedWebBytes, 8);
    EXPECT_EQ(progress.at(progress.size() - 2), 0.97);

    fakes.log.clear();
    // With the flag set, frames are stored as PNG instead of JPEG, which cannot hold transparency.
    // The capability test below shows the same split.
    document = testing::pipelineDocument(0.2, true);
    write(request(RenderOutputKind::web, "Clear.json"));
    EXPECT_EQ(fakes.log.at(2), "frame 0 image/png png1");
}

// The stop is requested from inside the progress callback. For the movie the first report is about
// 0.157 and the next 0.47, so the export is stopped about halfway through its six frames.
TEST_F(FinalOutputPipelineTest, CancellationBetweenFramesDiscardsTheStagedOutput) {
    std::stop_source stop;
    const auto cancelling = [&](double value) {
        if (value > 0.3) {
            stop.request_stop();
        }
    };
    for (const auto kind :
         {RenderOutputKind::movie, RenderOutputKind::web, RenderOutputKind::imageSequence}) {
        SCOPED_TRACE(toString(kind));
        // A stop request cannot be taken back, so each kind needs a new source. The callback holds
        // stop by reference and therefore uses the new one.
        stop = std::stop_source();
        fakes.log.clear();
        EXPECT_THROW(pipeline.writeAnimation(request(kind, "Out"), cancelling, stop.get_token()),
                     support::OperationCancelled);
        EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
        // Only an upper bound is checked, because writing overlaps rendering and the exact number
        // of frames written before the stop can vary.
        EXPECT_LT(std::count_if(fakes.log.begin(), fakes.log.end(),
                                [](const std::string& entry) {
                                    return entry.starts_with("append") ||
                                           entry.starts_with("frame");
                                }),
                  6);
    }
    EXPECT_TRUE(fakes.encoderCancelled);
    EXPECT_TRUE(fakes.writerCancelled);
}

// Frames are encoded on a writer thread while the next ones render; failures still surface as a
// one-frame-at-a-time loop would meet them, and rendering stops soon after a failed write.
TEST_F(FinalOutputPipelineTest, OverlappedEncodingKeepsTheFailureOrder) {
    struct Case {
        const char* name;
        std::optional<std::int64_t> failingAppend;
        std::optional<std::size_t> failingRender;
        const char* expected;
        std::size_t lastAppended;  // frames appended before the failure
    };
    // Frames count from 0, so a write that fails at index 2 leaves frames 0 and 1 appended. A
    // render that fails after three drawn frames still lets all three be written. With both
    // failures set, frame 2 comes before the frame that could not be rendered, so the write's
    // error is the one reported.
    const Case cases[] = {
        {"a failed write stops rendering", 2, std::nullopt, "append failed", 2},
        {"frames rendered before a failed render are written", std::nullopt, 3, "render failed", 3},
        {"an earlier frame's failed write wins over a later render", 2, 3, "append failed", 2},
    };
    // One second is 30 frames, so the failures come long before the end and continued rendering
    // would show in the count.
    document = testing::pipelineDocument(1);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        fakes.log.clear();
        fakes.renderedTimes.clear();
        fakes.encoderCancelled = false;
        fakes.beforeAppend = [&](std::int64_t index) {
            // An empty optional equals no index, so a case without this failure never throws here.
            // The same holds for the render hook.
            if (index == each.failingAppend) {
                throw std::runtime_error("append failed");
            }
        };
        fakes.beforeRender = [&](std::size_t drawn) {
            if (drawn == each.failingRender) {
                throw std::runtime_error("render failed");
            }
        };
        try {
            write(request(RenderOutputKind::movie, "Launch.mp4"));
            ADD_FAILURE() << "committed";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), each.expected);
        }
        const auto appended =
            std::count_if(fakes.log.begin(), fakes.log.end(),
                          [](const std::string& entry) { return entry.starts_with("append"); });
        EXPECT_EQ(static_cast<std::size_t>(appended), each.lastAppended);
        // A failed export must not finish the encoder, whichever side failed.
        EXPECT_EQ(std::count(fakes.log.begin(), fakes.log.end(), "finish"), 0);
        // The failed frame, the two waiting and the one rendering at most.
        EXPECT_LE(fakes.renderedTimes.size(), each.lastAppended + 4);
        EXPECT_TRUE(fakes.encoderCancelled);
        EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
    }
}

// Validation runs on the staged movie before it replaces anything, so a rejected export leaves the
// old file as it was.
TEST_F(FinalOutputPipelineTest, AFailedValidationKeepsTheExistingDestination) {
    testing::writeText(folders.exports / "Launch.mp4", "old");
    fakes.hasAudio = true;
    fakes.validationFailure = scene::ProjectOperationFailure(
        Code::resourceIntegrityFailed, "bad movie", true, true, std::nullopt, "retry");
    auto animation = request(RenderOutputKind::movie, "Launch.mp4");
    // Overwriting is allowed, so the existing file cannot be the reason for the refusal; only the
    // validator's error can be.
    animation.allowsOverwrite = true;
    try {
        write(animation);
        ADD_FAILURE() << "committed";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "bad movie");
    }
    // Encoding and muxing are already done when validation fails, yet both are still cancelled.
    EXPECT_TRUE(fakes.encoderCancelled);
    EXPECT_TRUE(fakes.muxerCancelled);
    EXPECT_EQ(entryNames(folders.exports), std::vector<std::string>{"Launch.mp4"});
    EXPECT_EQ(readText(folders.exports / "Launch.mp4"), "old");
}

// Still images are not animations, and a document of zero length gives no frame count. Both are
// refused before anything appears in the exports folder.
TEST_F(FinalOutputPipelineTest, RefusesStillKindsAndUnplannableTimelinesBeforeWriting) {
    for (const auto kind : {RenderOutputKind::image, RenderOutputKind::png}) {
        try {
            write(request(kind, "still.png"));
            ADD_FAILURE() << "written";
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::unsupportedFormat);
            EXPECT_EQ(failure.message, "The export settings are not supported.");
        }
    }
    document = testing::pipelineDocument(0);
    EXPECT_THROW(write(request(RenderOutputKind::movie, "Zero.mp4")),
                 scene::ProjectOperationFailure);
    EXPECT_TRUE(std::filesystem::is_empty(folders.exports));
}

TEST_F(FinalOutputPipelineTest, CapabilityOfStillAndFrameFormats) {
    auto still = settings();
    // Reads still by reference, so a format set between two calls applies to the next one.
    const auto ask = [&](RenderOutputKind kind, bool transparent,
                         std::string_view colorSpace = "sRGB") {
        return pipeline.outputCapability(kind, still, colorSpace, transparent, {});
    };
    EXPECT_EQ(ask(RenderOutputKind::image, false),
              RenderOutputCapability::unsupported(Reason::encoderUnavailable));
    // JPEG has no alpha channel, so the same format is refused for a transparent scene and
    // accepted for an opaque one.
    still.stillImageFormat = RenderStillImageFormat::jpg;
    EXPECT_EQ(ask(RenderOutputKind::image, true),
              RenderOutputCapability::unsupported(Reason::encoderUnavailable));
    EXPECT_EQ(ask(RenderOutputKind::image, false), RenderOutputCapability::supported());
    still.stillImageFormat = RenderStillImageFormat::tiff;
    EXPECT_EQ(ask(RenderOutputKind::image, true), RenderOutputCapability::supported());
    fakes.rasterSupport[RasterFrameFormat::tiff] = false;
    EXPECT_EQ(ask(RenderOutputKind::image, true),
              RenderOutputCapability::unsupported(Reason::encoderUnavailable));
    // An opaque web animation needs the JPEG encoder and a transparent one does not, so turning
    // JPEG off stops only the first.
    fakes.rasterSupport[RasterFrameFormat::jpeg] = false;
    EXPECT_EQ(ask(RenderOutputKind::web, false),
              RenderOutputCapability::unsupported(Reason::encoderUnavailable));
    EXPECT_EQ(ask(RenderOutputKind::web, true), RenderOutputCapability::supported());
    // Spaces and line breaks around the colour space name are ignored, but its letter case counts:
    // the lower-case name in the loop below is refused for each kind.
    EXPECT_EQ(ask(RenderOutputKind::png, true, " Display P3\n"),
              RenderOutputCapability::supported());
    for (const auto kind : {RenderOutputKind::image, RenderOutputKind::png, RenderOutputKind::movie,
                            RenderOutputKind::imageSequence, RenderOutputKind::web}) {
        EXPECT_EQ(ask(kind, false, "display p3"),
                  RenderOutputCapability::unsupported(Reason::unsupportedColorSpace));
    }
    // The movie was refused for its colour space alone, without a probe of the encoder.
    EXPECT_EQ(fakes.movieProbes, 0);
}

// The width is part of the cache key, so each new width costs one probe and a repeated one costs
// none.
TEST_F(FinalOutputPipelineTest, MovieProbesAreCachedUpToSixtyFourKeys) {
    const auto ask = [&](std::int64_t width, std::stop_token stop = {}) {
        auto flat = settings();
        flat.width = width;
        return pipeline.outputCapability(RenderOutputKind::movie, flat, "sRGB", false, stop);
    };
    EXPECT_TRUE(ask(100).isSupported);
    EXPECT_TRUE(ask(100).isSupported);
    EXPECT_EQ(fakes.movieProbes, 1);

    fakes.movieSupported = false;
    std::stop_source cancelled;
    cancelled.request_stop();
    // The answer of a cancelled probe is not kept. Width 200 is therefore probed again on the next
    // call, which takes the count from 1 to 3.
    EXPECT_FALSE(ask(200, cancelled.get_token()).isSupported);
    EXPECT_EQ(ask(200), RenderOutputCapability::unsupported(Reason::encoderUnavailable));
    EXPECT_EQ(fakes.movieProbes, 3);

    // Widths 300 to 361 add 62 keys to 100 and 200, which fills the cache at 64 and brings the
    // probes from 3 to 65.
    for (std::int64_t width = 300; width < 362; ++width) {
        ask(width);
    }
    EXPECT_EQ(fakes.movieProbes, 65);  // 64 keys now cached
    ask(100);
    EXPECT_EQ(fakes.movieProbes, 65);
    // Width 999 costs probe 66. Since 100 was dropped with the rest, asking for it again costs
    // probe 67.
    ask(999);  // the 65th key empties the cache first
    ask(100);
    EXPECT_EQ(fakes.movieProbes, 67);
}

// Each pair of checks uses the smallest capacity that passes and one byte less, so a change in the
// estimate, the margin or the comparison shows up.
TEST_F(FinalOutputPipelineTest, StorageNeedsTheEstimateAndAMargin) {
    const auto destination = folders.exports / "out";
    const auto passes = [&](RenderOutputKind kind, const RenderSceneOutputSettings& flat,
                            double duration, std::int64_t available) {
        capacity = available;
        try {
            pipeline.validateStorageAvailability(kind, flat, duration, destination);
            return true;
        } catch (const scene::ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, Code::resourceUnavailable);
            return false;
        }
    };
    // 17,825,792 bytes are 17 MiB, one more than the 16 MiB given to the web writer in the test
    // above.
    EXPECT_TRUE(passes(RenderOutputKind::web, settings(), 2, 17'825'792));
    EXPECT_FALSE(passes(RenderOutputKind::web, settings(), 2, 17'825'791));

    auto proRes = settings(25);
    proRes.movieCodec = RenderMovieCodec::proRes4444;
    proRes.width = 1000;
    proRes.height = 1000;
    // 20 s at 25 fps are 500 frames of a million pixels; at 4 bytes a pixel that makes
    // 2,000,000,000 bytes.
    EXPECT_EQ(OutputStorageRequirement::byteCount(RenderOutputKind::movie, proRes, 20),
              2'000'000'000);
    // Here the margin is 100,000,000 bytes, or 5 percent. At 10 s the estimate is 1,000,000,000
    // and 5 percent would be 50,000,000, but 67,108,864 (64 MiB) is required, so the larger of the
    // two applies.
    EXPECT_TRUE(passes(RenderOutputKind::movie, proRes, 20, 2'100'000'000));
    EXPECT_FALSE(passes(RenderOutputKind::movie, proRes, 20, 2'099'999'999));
    EXPECT_TRUE(passes(RenderOutputKind::movie, proRes, 10, 1'067'108'864));
    EXPECT_FALSE(passes(RenderOutputKind::movie, proRes, 10, 1'067'108'863));

    EXPECT_TRUE(passes(RenderOutputKind::movie, proRes, 0, 0));  // no frame count: unchecked
    // With unknown free space the check lets the export go on. An exception here would fail the
    // test.
    capacity.reset();
    pipeline.validateStorageAvailability(RenderOutputKind::imageSequence, proRes, 10, destination);

    auto still = settings();
    // A still image has no estimate at all, while a PNG is counted at 5 bytes a pixel: 64 * 48 * 5
    // = 15,360.
    EXPECT_FALSE(OutputStorageRequirement::byteCount(RenderOutputKind::image, still, 1));
    EXPECT_EQ(OutputStorageRequirement::byteCount(RenderOutputKind::png, still, 1), 64 * 48 * 5);
}

}  // namespace
}  // namespace mirel::render
