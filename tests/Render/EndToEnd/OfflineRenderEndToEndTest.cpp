/*
 * Exports a moving square and one click through the offline renderer into a temporary folder, then
 * reads the files back and compares pixels, timing, progress and folder contents with what was
 * asked. The fixture holds the project, the frame renderer and the progress values of the last
 * render. Requests read the project document at the moment they are built, so a test changes the
 * background or colour space before it renders. One parameterised suite covers movies by codec;
 * plain tests cover image sequences, stills, web animations and encoder capability. Further tests
 * interrupt, refuse or starve an export and check that the file standing at the destination
 * survives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "Mirel/Render/Offline/FinalOutputPipeline.h"
#include "Mirel/Render/Offline/OfflineRenderer.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "Render/EndToEnd/EndToEndScene.h"
#include "Render/EndToEnd/EndToEndTiming.h"
#include "Render/EndToEnd/ExportReadBack.h"
#include "Render/Movie/MovieReadBack.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using testing::endToEnd::decodeImage;
using testing::endToEnd::kClickSeconds;
using testing::endToEnd::kFrameCount;
using testing::endToEnd::kFrameRate;
using testing::endToEnd::kProbeFrame;
using testing::endToEnd::kProbeSeconds;
using testing::endToEnd::meanDifference;
using testing::endToEnd::MovieFormat;
using testing::endToEnd::sceneFrame;
using Code = scene::ProjectOperationFailure::Code;

// Both sides are even, as 4:2:0 chroma subsampling needs, and small enough to keep each export
// quick. One 8-bit RGBA frame takes 64 x 48 x 4 = 12288 bytes; the pixel offsets in the movie test
// are worked out from this size.
constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 48;

// Movies, image sequences and web animations share these settings, so their frames come out at the
// same size and rate and can all be checked at the same probe frame.
RenderFrameSettingsV2 canvasFrames() {
    return {{kCanvasWidth, kCanvasHeight}, kFrameRate, 0.8, true, false};
}

// The pair is passed on unchecked: whether a codec fits a container, or has an encoder at all, is
// for the engine to answer.
RenderOutputDefinitionV2 movie(RenderMovieCodec codec, RenderMovieContainer container) {
    return {RenderMovieDefinitionV2{canvasFrames(), codec, container}};
}

// The default time is that of the probe frame, so a still made without a time can be compared
// directly with frame kProbeFrame of a movie.
RenderOutputDefinitionV2 canvasStill(RenderStillImageFormat format, double time = kProbeSeconds) {
    return {RenderStillImageDefinitionV2{{kCanvasWidth, kCanvasHeight}, time, format, 0.9, true}};
}

// A project package holding a 0.4 s canvas (twelve frames at 30 fps) in sRGB and background
// music with one click at 0.2 s; the frames come from the moving-square renderer and go through
// the real encoders, muxer, validators and staged transactions into an export folder beside it.
class OfflineRenderEndToEndTest : public ::testing::Test {
protected:
    // Members with default initialisers are ready before this body runs, which is why `exports`
    // can already be created here. The project lasts kFrameCount / kFrameRate = 12 / 30 = 0.4 s,
    // and the music covers the same span. The canvas takes the size of the outputs, so pixels can
    // be compared one to one.
    OfflineRenderEndToEndTest() : project(folder.path(), kFrameCount / kFrameRate) {
        project.addBackgroundMusic({0, kFrameCount / kFrameRate, 44100, 2, {kClickSeconds}});
        scene::SceneDocument& document = project.document();
        document.canvas.colorSpace = "sRGB";
        document.canvas.width = kCanvasWidth;
        document.canvas.height = kCanvasHeight;
        fs::create_directories(exports);
    }

    // Only the mode departs from the workspace default. The projection starts from the current
    // document and its result replaces that document, so this must run before the request that
    // should see it. The fixture has no way back to an opaque background.
    void makeBackgroundTransparent() {
        scene::SceneBackgroundSettings background =
            scene::SceneBackgroundSettings::workspaceDefault();
        background.mode = scene::SceneBackgroundMode::transparent;
        project.document() =
            scene::SceneBackgroundProjection::applying(background, project.document());
    }

    // Overwriting is off unless a test asks for it, so an unexpected file at the destination shows
    // up as a failure and is not silently replaced.
    RenderOutputExecutionRequest request(const RenderOutputDefinitionV2& definition,
                                         const fs::path& destination,
                                         bool allowsOverwrite = false) {
        return {"job_end_to_end",
                project.document(),
                project.package(),
                project.package(),
                definition,
                {RenderFileURL::fromPath(destination), allowsOverwrite,
                 RenderOutputRecoveryPolicy::none}};
    }

    // Clears the progress first, so `progress` describes the latest render only and must be
    // checked before the next one starts. The empty last argument is a stop token that can never
    // be signalled; the cancellation test therefore calls the engine itself. Failures leave as
    // exceptions, which the tests turn into codes with failureCode.
    RenderOutputCommittedArtifact render(const RenderOutputDefinitionV2& definition,
                                         const fs::path& destination,
                                         bool allowsOverwrite = false) {
        progress.clear();
        return renderer.engine().render(request(definition, destination, allowsOverwrite),
                                        [this](double value) { progress.push_back(value); }, {});
    }

    // Fractions only grow, the frames' share ends at `loopEnd`, then 0.97 (encoded) and 0.99.
    void expectProgressReaches(double loopEnd) {
        // Guards the call to back() below. A failed ASSERT leaves only this helper, and the
        // calling test goes on.
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        // The values are compared exactly, without a tolerance, so the pipeline has to report
        // these very constants; a loop that ended a rounding step away from its share would fail
        // here.
        EXPECT_NE(std::find(progress.begin(), progress.end(), loopEnd), progress.end());
        EXPECT_NE(
            std::find(progress.begin(), progress.end(), FinalOutputPipeline::kEncodedProgress),
            progress.end());
        EXPECT_EQ(progress.back(), FinalOutputPipeline::kValidatedProgress);
    }

    // The order of these members matters. The project and `exports` are built from the folder's
    // path, and the renderer is built on frameRenderer, so each must follow what it uses.
    // Destruction runs the other way round and the folder goes last.
    mirel::testing::TemporaryDirectory folder;
    mirel::testing::audio::AudioProject project;
    fs::path exports = folder.path() / "Exports";
    testing::endToEnd::MovingSquareFrameRenderer frameRenderer;
    OfflineRenderer renderer{frameRenderer};
    std::vector<double> progress;
};

// One codec and container with what its file must read back as. `name` becomes the suffix of the
// test name, so it has to be unique and made of letters and digits. `transparent` switches the
// background and also brings alpha into the pixel comparison.
struct MovingSquareMovieCase {
    std::string name;
    RenderMovieCodec codec;
    RenderMovieContainer container;
    bool transparent;
    std::string colorSpace;
    // Handed to expectMovie as the value the file must carry: 1 in the sRGB cases, 12 in the
    // Display P3 case.
    int colorPrimaries;
    MovieFormat format;
    // Mean difference per channel allowed between a decoded frame and the still of its time.
    double tolerance;
};

// GoogleTest builds a new fixture for each case, so a transparent background or a changed colour
// space never reaches the next codec.
class OfflineMovieEndToEndTest : public OfflineRenderEndToEndTest,
                                 public ::testing::WithParamInterface<MovingSquareMovieCase> {};

TEST_P(OfflineMovieEndToEndTest, MovieReadsBackAsAskedWithItsFramesAndClickInPlace) {
    const MovingSquareMovieCase& expected = GetParam();
    if (expected.transparent) {
        makeBackgroundTransparent();
    }
    // Replaces the sRGB set by the fixture. It stays in force for the still rendered further down,
    // so movie and still are made from the same document.
    project.document().canvas.colorSpace = expected.colorSpace;
    const fs::path file =
        exports / (expected.container == RenderMovieContainer::mov ? "Launch.mov" : "Launch.mp4");
    const RenderOutputCommittedArtifact artifact =
        render(movie(expected.codec, expected.container), file);
    EXPECT_EQ(artifact.url, file);
    EXPECT_TRUE(artifact.quality.validationPassed);
    EXPECT_EQ(artifact.quality.itemCount, 1);
    EXPECT_EQ(artifact.quality.byteCount, static_cast<std::int64_t>(fs::file_size(file)));
    // Has to come before the still is rendered, because that render clears the recorded progress.
    expectProgressReaches(FinalOutputPipeline::kMovieLoopShare);
    // The video-only intermediate and the staging went with the transaction.
    EXPECT_EQ(testing::entryNames(exports), std::vector{file.filename().string()});

    testing::endToEnd::expectMovie(file, expected.format,
                                   {kCanvasWidth, kCanvasHeight, kFrameCount, kFrameRate,
                                    expected.colorPrimaries, kClickSeconds});

    // The decoded frame matches the still rendered at its time, and no other.
    const auto decoded = mirel::testing::movie::decodeFrames(file);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrameCount));
    // Written beside the export folder, not into it. It is rendered after the movie with the same
    // document and stands in as the reference picture.
    const fs::path stillFile = folder.path() / "Probe.png";
    render(canvasStill(RenderStillImageFormat::png), stillFile);
    const testing::endToEnd::DecodedImage probe = decodeImage(stillFile);
    // Opaque movies are compared by colour alone; with a transparent background alpha counts as a
    // fourth channel.
    const int channels = expected.transparent ? 4 : 3;
    EXPECT_LT(meanDifference(decoded[kProbeFrame], probe.rgba, channels), expected.tolerance);
    // Shows that the comparison can tell frames apart, since a match within tolerance would prove
    // nothing about timing if the picture hardly moved. For H.264 the probe frame must lie below 6
    // and the first frame above 12; for ProRes the limits are 3 and 6.
    EXPECT_GT(meanDifference(decoded[0], probe.rgba, channels), 2 * expected.tolerance);
    // A flat patch keeps its colour closely: the movie and the still speak one colour space.
    const std::size_t corner = (static_cast<std::size_t>(4) * kCanvasWidth + 4) * 4;
    // The patch is the pixel at x = 4, y = 4, whose bytes start at (4 x 64 + 4) x 4 = 1040.
    // Averaging over the frame could hide a slight colour shift, so each channel here, alpha
    // included, may differ by at most 3.
    for (std::size_t channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(decoded[kProbeFrame][corner + channel], probe.rgba[corner + channel], 3)
            << "channel " << channel;
    }
    if (expected.transparent) {
        // Byte 3 is the alpha of the top left pixel.
        EXPECT_LT(decoded[kProbeFrame][3], 4);  // the clear corner
        // The pixel at x = 4 + 20 + 6 = 30, y = 24, so its bytes start at (24 x 64 + 30) x 4 =
        // 6264 and its alpha is byte 6267. Together with the clear corner this proves that alpha
        // varies over the frame and was not flattened to one value.
        const std::size_t squareCentre =
            (static_cast<std::size_t>(kCanvasHeight / 2) * kCanvasWidth + 4 + 20 + 6) * 4;
        EXPECT_GT(decoded[kProbeFrame][squareCentre + 3], 250);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codecs, OfflineMovieEndToEndTest,
    ::testing::Values(
        MovingSquareMovieCase{"H264", RenderMovieCodec::h264, RenderMovieContainer::mp4, false, "sRGB", 1,
                  testing::endToEnd::kH264MP4, 6},
        MovingSquareMovieCase{"H264DisplayP3", RenderMovieCodec::h264, RenderMovieContainer::mp4, false,
                  "Display P3", 12, testing::endToEnd::kH264MP4, 6},
        MovingSquareMovieCase{"HEVC", RenderMovieCodec::hevc, RenderMovieContainer::mp4, false, "sRGB", 1,
                  testing::endToEnd::kHEVCMP4, 6},
        MovingSquareMovieCase{"ProRes4444", RenderMovieCodec::proRes4444, RenderMovieContainer::mov, true,
                  "sRGB", 1, testing::endToEnd::kProRes4444MOV, 3}),
    [](const ::testing::TestParamInfo<MovingSquareMovieCase>& info) { return info.param.name; });
// clang-format on

TEST_F(OfflineRenderEndToEndTest, ImageSequencesHoldEveryFrameWithItsColourProfile) {
    struct Case {
        RenderImageSequenceFormat format;
        std::string extension;
        double tolerance;
    };
    // Lossless PNG may be off by a mean of 1 per channel, while JPEG gets 6 for its compression
    // loss. Each format writes to its own folder, so neither meets the other's output.
    for (const Case& testCase : {Case{RenderImageSequenceFormat::png, "png", 1},
                                 Case{RenderImageSequenceFormat::jpg, "jpg", 6}}) {
        SCOPED_TRACE(testCase.extension);
        const fs::path sequence = exports / ("Frames-" + testCase.extension);
        const RenderOutputCommittedArtifact artifact =
            render({RenderImageSequenceDefinitionV2{canvasFrames(), testCase.format}}, sequence);
        EXPECT_EQ(artifact.url, sequence);
        EXPECT_EQ(artifact.quality.itemCount, kFrameCount);
        expectProgressReaches(FinalOutputPipeline::kImageSequenceLoopShare);

        const std::vector<std::string> names = testing::entryNames(sequence);
        // Needed before front(), back() and the index below, which would be undefined on a list
        // that is too short.
        ASSERT_EQ(names.size(), static_cast<std::size_t>(kFrameCount));
        EXPECT_EQ(names.front(), testing::endToEnd::sequenceFrameName(0, testCase.extension));
        EXPECT_EQ(names.back(),
                  testing::endToEnd::sequenceFrameName(kFrameCount - 1, testCase.extension));
        // Using the frame number as an index relies on the listing being sorted and on the file
        // names sorting in frame order. With unpadded numbers 10 would come before 2 and the wrong
        // picture would be compared.
        const auto image = decodeImage(sequence / names[kProbeFrame]);
        EXPECT_EQ(image.width, kCanvasWidth);
        EXPECT_EQ(image.height, kCanvasHeight);
        EXPECT_TRUE(image.hasColorProfile);
        // The reference is drawn directly by the scene helper and passes through no encoder, so an
        // error shared by all the exports cannot cancel itself out.
        EXPECT_LT(
            meanDifference(image.rgba,
                           sceneFrame(kProbeSeconds, kCanvasWidth, kCanvasHeight, false).bytes),
            testCase.tolerance);
    }
}

TEST_F(OfflineRenderEndToEndTest, StillsShowTheFrameOfTheirTime) {
    struct Case {
        RenderStillImageFormat format;
        std::string name;
        double tolerance;
    };
    for (const Case& testCase : {Case{RenderStillImageFormat::png, "Still.png", 1},
                                 Case{RenderStillImageFormat::jpg, "Still.jpg", 6}}) {
        SCOPED_TRACE(testCase.name);
        const RenderOutputCommittedArtifact artifact =
            render(canvasStill(testCase.format, 0.1), exports / testCase.name);
        EXPECT_EQ(artifact.quality.itemCount, 1);
        // A still has no frame loop and reports a single value, the validated one.
        // expectProgressReaches would fail here because it also looks for a loop share and the
        // encoded value.
        EXPECT_EQ(progress, std::vector{FinalOutputPipeline::kValidatedProgress});
        const auto image = decodeImage(exports / testCase.name);
        EXPECT_EQ(image.width, kCanvasWidth);
        EXPECT_EQ(image.height, kCanvasHeight);
        EXPECT_TRUE(image.hasColorProfile);
        const auto expected = sceneFrame(0.1, kCanvasWidth, kCanvasHeight, false).bytes;
        EXPECT_LT(meanDifference(image.rgba, expected), testCase.tolerance);
        // The same picture must be clearly unlike the scene at 0.3 s: above 2 for PNG and above 12
        // for JPEG. A still that ignored its requested time could not meet both limits.
        EXPECT_GT(
            meanDifference(image.rgba, sceneFrame(0.3, kCanvasWidth, kCanvasHeight, false).bytes),
            2 * testCase.tolerance);
    }
    // The PNG is written first yet listed second, as the names come back sorted. The extra
    // parentheses keep the preprocessor from splitting the macro's arguments at the comma inside
    // the braces.
    EXPECT_EQ(testing::entryNames(exports), (std::vector<std::string>{"Still.jpg", "Still.png"}));
}

TEST_F(OfflineRenderEndToEndTest, WebAnimationEmbedsEveryFrame) {
    const fs::path file = exports / "Launch.json";
    const RenderOutputCommittedArtifact artifact =
        render({RenderWebDefinitionV2{canvasFrames()}}, file);
    EXPECT_EQ(artifact.quality.byteCount, static_cast<std::int64_t>(fs::file_size(file)));
    expectProgressReaches(FinalOutputPipeline::kWebLoopShare);

    const testing::endToEnd::WebAnimation animation = testing::endToEnd::readWebAnimation(file);
    EXPECT_EQ(animation.width, kCanvasWidth);
    EXPECT_EQ(animation.height, kCanvasHeight);
    EXPECT_EQ(animation.frameRate, kFrameRate);
    EXPECT_EQ(animation.frameCount, kFrameCount);
    ASSERT_EQ(animation.frames.size(), static_cast<std::size_t>(kFrameCount));
    // One layer for each embedded frame; a missing or doubled layer would show a gap or two frames
    // at once even if all the images were present.
    EXPECT_EQ(animation.layerCount, static_cast<std::size_t>(kFrameCount));
    EXPECT_LT(meanDifference(animation.frames[kProbeFrame].rgba,
                             sceneFrame(kProbeSeconds, kCanvasWidth, kCanvasHeight, false).bytes),
              6);
}

TEST_F(OfflineRenderEndToEndTest, AnExistingOutputIsReplacedOnlyWhenAllowed) {
    const struct {
        RenderOutputDefinitionV2 definition;
        std::string name;
    } cases[] = {{canvasStill(RenderStillImageFormat::png), "Still.png"},
                 {movie(RenderMovieCodec::h264, RenderMovieContainer::mp4), "Launch.mp4"}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const fs::path destination = exports / testCase.name;
        testing::writeText(destination, "old");
        // The refusal is tried first, while the old text is still there to be kept. The same call
        // with overwriting allowed then has to succeed, which leaves the flag as the only
        // difference.
        EXPECT_EQ(testing::failureCode([&] { render(testCase.definition, destination); }),
                  Code::destinationConflict);
        EXPECT_EQ(testing::readText(destination), "old");

        render(testCase.definition, destination, true);
        // The old text is 3 bytes long, so a larger file means it was replaced.
        EXPECT_GT(fs::file_size(destination), 3u);
    }
    EXPECT_EQ(testing::entryNames(exports), (std::vector<std::string>{"Launch.mp4", "Still.png"}));
}

TEST_F(OfflineRenderEndToEndTest, AStoppedOrFailedExportKeepsTheOldFileAndLeavesNoStaging) {
    const fs::path destination = exports / "Launch.mp4";
    const auto mp4 = movie(RenderMovieCodec::h264, RenderMovieContainer::mp4);
    testing::writeText(destination, "old");

    std::stop_source stop;
    // Asks for the stop from inside the frame loop, so the export is already under way with frames
    // behind it when it is cancelled.
    frameRenderer.beforeFrame = [&stop](int drawn) {
        if (drawn == 5) {
            stop.request_stop();
        }
    };
    // Overwriting is allowed, so the old file cannot be the reason the export ends. Cancellation
    // arrives as its own exception type and not as a ProjectOperationFailure with a code.
    EXPECT_THROW(renderer.engine().render(request(mp4, destination, true), {}, stop.get_token()),
                 support::OperationCancelled);
    EXPECT_EQ(testing::readText(destination), "old");
    EXPECT_EQ(testing::entryNames(exports), std::vector<std::string>{"Launch.mp4"});

    frameRenderer.beforeFrame = [](int drawn) {
        if (drawn == 7) {
            throw std::runtime_error("the scene could not be drawn");
        }
    };
    // A plain runtime_error from the frame renderer must come out as the internal failure, from
    // the movie path and the web path alike. Both aim at the same Launch.mp4, so one old file
    // serves for both checks.
    for (const auto& definition :
         {mp4, RenderOutputDefinitionV2{RenderWebDefinitionV2{canvasFrames()}}}) {
        EXPECT_EQ(testing::failureCode([&] { render(definition, destination, true); }),
                  Code::internalError);
        EXPECT_EQ(testing::readText(destination), "old");
        EXPECT_EQ(testing::entryNames(exports), std::vector<std::string>{"Launch.mp4"});
    }
    // Removes the throwing hook, so the refusal below cannot be mistaken for a drawing failure.
    frameRenderer.beforeFrame = nullptr;

    // A destination inside the project package is refused before anything is drawn.
    const int drawn = frameRenderer.frames;
    EXPECT_EQ(testing::failureCode([&] { render(mp4, project.package() / "Launch.mp4"); }),
              Code::permissionDenied);
    EXPECT_EQ(frameRenderer.frames, drawn);
    EXPECT_FALSE(fs::exists(project.package() / "Launch.mp4"));
}

// The capability answers come from the real encoders: HEVC with alpha has no encoder here
// (Debian's x265 has no alpha layer), ProRes 4444 and TIFF keep alpha, and a JPEG still over a
// transparent background is refused as a combination.
TEST_F(OfflineRenderEndToEndTest, CapabilityAsksTheRealEncoders) {
    using Reason = RenderOutputUnsupportedReason;
    RenderOutputEngine& engine = renderer.engine();
    // Asked while the background is still opaque. The same definition is asked again after the
    // background changes, so the different answer can only come from the document.
    EXPECT_EQ(engine.capability(movie(RenderMovieCodec::hevc, RenderMovieContainer::mov),
                                project.document()),
              RenderOutputCapability::supported());
    makeBackgroundTransparent();
    EXPECT_EQ(engine.capability(movie(RenderMovieCodec::hevc, RenderMovieContainer::mov),
                                project.document()),
              RenderOutputCapability::unsupported(Reason::encoderUnavailable));
    EXPECT_EQ(engine.capability(movie(RenderMovieCodec::proRes4444, RenderMovieContainer::mov),
                                project.document()),
              RenderOutputCapability::supported());
    EXPECT_EQ(engine.capability(canvasStill(RenderStillImageFormat::jpg), project.document()),
              RenderOutputCapability::unsupported(Reason::unsupportedFormatCombination));
    EXPECT_EQ(engine.capability(canvasStill(RenderStillImageFormat::tiff), project.document()),
              RenderOutputCapability::supported());
}

// Every writer meets a full volume with the insufficient-storage failure, and the file that
// stood there before stays whole.
TEST_F(OfflineRenderEndToEndTest, AFullVolumeEndsEveryKindWithTheStorageFailure) {
    const fs::path small = folder.path() / "Small";
    // Mounted before the old files are written, because a mount hides whatever its directory held
    // before. The whole volume is 12 KiB, no more than one uncompressed RGBA frame of this canvas.
    testing::ScopedSmallVolume volume(small, "size=12k,mode=0755");
    // Without the mount the exports would go to the ordinary disk and succeed, so the test is
    // skipped and does not fail.
    if (!volume.mounted()) {
        GTEST_SKIP() << "this machine does not allow mounting a small volume";
    }
    // What an earlier export left: a movie, an image sequence and a web animation.
    testing::writeText(small / "Launch.mov", "old");
    testing::writeText(small / "Launch.json", "old");
    fs::create_directory(small / "Frames");
    testing::writeText(small / "Frames" / "frame-0000.png", "old");
    // `oldFile` is separate from `destination` because an image sequence is a folder, and the text
    // to read back lies in a file inside it.
    const struct {
        RenderOutputDefinitionV2 definition;
        fs::path destination;
        fs::path oldFile;
    } cases[] = {
        {movie(RenderMovieCodec::proRes4444, RenderMovieContainer::mov), small / "Launch.mov",
         small / "Launch.mov"},
        {{RenderImageSequenceDefinitionV2{canvasFrames(), RenderImageSequenceFormat::png}},
         small / "Frames",
         small / "Frames" / "frame-0000.png"},
        {{RenderWebDefinitionV2{canvasFrames()}}, small / "Launch.json", small / "Launch.json"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.destination.filename());
        EXPECT_EQ(
            testing::failureCode([&] { render(testCase.definition, testCase.destination, true); }),
            Code::resourceUnavailable);
        EXPECT_EQ(testing::readText(testCase.oldFile), "old");
        // Checked after every case, since staging left behind would also take space from the next
        // export and blur the cause of its failure.
        EXPECT_EQ(testing::entryNames(small),
                  (std::vector<std::string>{"Frames", "Launch.json", "Launch.mov"}));
    }
    EXPECT_EQ(testing::entryNames(small / "Frames"), std::vector<std::string>{"frame-0000.png"});
}

// Someone else puts a file at the destination while the export runs: the commit refuses to
// replace what it did not see, and that file is kept as it is.
TEST_F(OfflineRenderEndToEndTest, ADestinationReplacedDuringTheExportIsKept) {
    // Both pairs have the same type, a definition and a const char*, as the initialiser list
    // requires. The lambda further down captures these structured bindings, which C++20 allows.
    for (const auto& [definition, name] :
         {std::pair{movie(RenderMovieCodec::h264, RenderMovieContainer::mp4), "Launch.mp4"},
          std::pair{RenderOutputDefinitionV2{RenderWebDefinitionV2{canvasFrames()}},
                    "Launch.json"}}) {
        SCOPED_TRACE(name);
        const fs::path destination = exports / name;
        testing::writeText(destination, "old");
        // The hook refers to a `destination` that lives for one pass only; the next pass installs
        // its own hook before it renders.
        frameRenderer.beforeFrame = [&destination](int drawn) {
            // The renderer serves both exports, so its count may run on from the first into the
            // second. The remainder picks one frame in each: 5 in the first twelve and 17 in the
            // next, as 17 % 12 = 5.
            if (drawn % kFrameCount == 5) {
                // Written beside it and moved over it, as applications save files.
                const fs::path theirs = destination.parent_path() / "theirs.tmp";
                testing::writeText(theirs, "theirs");
                // The rename puts a different file under the same name and does not rewrite the
                // old one. Permission to overwrite covered the file that was there at the start,
                // not this one.
                fs::rename(theirs, destination);
            }
        };
        EXPECT_EQ(testing::failureCode([&] { render(definition, destination, true); }),
                  Code::destinationConflict);
        EXPECT_EQ(testing::readText(destination), "theirs");
        EXPECT_EQ(testing::entryNames(exports), std::vector<std::string>{name});
        // Clears the folder so that the next pass finds only its own file in the listing.
        fs::remove(destination);
    }
}

}  // namespace
}  // namespace mirel::render
