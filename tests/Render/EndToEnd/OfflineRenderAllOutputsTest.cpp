// Every output the offline renderer offers, made from a real project (shipped devices with
// pictures on their screens, a gradient, picture or transparent background, an environment
// preset, a camera clip, a label and music with a click) by the renderer the application builds,
// and read back: movies with FFmpeg, stills and image sequences with Qt's image readers, the web
// animation as JSON and in lottie-web.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/FinalOutputColorSpace.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Render/Raster/OutputColorProfile.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Render/EndToEnd/EndToEndTiming.h"
#include "Render/EndToEnd/ExportReadBack.h"
#include "Render/EndToEnd/RealProject.h"
#include "Render/Movie/MovieReadBack.h"
#include "Render/Transactions/RenderTransactionTestFolders.h"
#include "Render/Web/LottiePlayer.h"
#include "TestSupport/TestSupport.h"

// Qt's headers come last: its "slots" keyword would clash with the label settings' member.
#include <QColor>

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;
using testing::endToEnd::DecodedImage;
using testing::endToEnd::decodeImage;
using testing::endToEnd::kClickSeconds;
using testing::endToEnd::kFrameCount;
using testing::endToEnd::kFrameRate;
using testing::endToEnd::kProbeFrame;
using testing::endToEnd::kProbeSeconds;
using testing::endToEnd::meanDifference;
using testing::endToEnd::MovieFormat;
using testing::endToEnd::RealBackground;
using testing::endToEnd::RealProject;
using Code = scene::ProjectOperationFailure::Code;

constexpr int kExportWidth = 160;
constexpr int kExportHeight = 120;

constexpr const char* kSRGB = "sRGB";
constexpr const char* kDisplayP3 = "Display P3";

RenderFrameSettingsV2 exportFrames() {
    return {{kExportWidth, kExportHeight}, kFrameRate, 0.8, true, false};
}

RenderOutputDefinitionV2 exportStill(RenderStillImageFormat format, double time = kProbeSeconds) {
    return {RenderStillImageDefinitionV2{{kExportWidth, kExportHeight}, time, format, 0.9, true}};
}

std::string extension(RenderStillImageFormat format) {
    return std::string(toString(format));
}

const std::uint8_t* pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
    return rgba.data() + (static_cast<std::size_t>(y) * kExportWidth + x) * 4;
}

// How many pixels are of a saturated colour whose hue lies within 15 degrees of `hue` (0 red,
// 120 green), in whichever RGB space the image holds.
int countHue(const std::vector<std::uint8_t>& rgba, double hue) {
    int count = 0;
    for (std::size_t index = 0; index + 3 < rgba.size(); index += 4) {
        const QColor color = QColor::fromRgb(rgba[index], rgba[index + 1], rgba[index + 2]);
        const double distance = std::abs(std::remainder(color.hsvHueF() * 360 - hue, 360.0));
        count += color.hsvSaturationF() > 0.4 && color.valueF() > 0.6 && distance < 15 ? 1 : 0;
    }
    return count;
}

// The phone's screen shows the test picture: its red and green quadrants cover visible areas.
void expectScreenPicture(const std::vector<std::uint8_t>& rgba) {
    EXPECT_GT(countHue(rgba, 0), 60) << "the red quadrant of the screen";
    EXPECT_GT(countHue(rgba, 125), 60) << "the green quadrant of the screen";
}

class RealProjectOutputs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::endToEnd::RealOfflineRenderer::loadFontsOnce(); }

    RealProjectOutputs() { fs::create_directories(exports); }

    RealProject& makeProject(RealBackground background, const std::string& colorSpace) {
        RealProject::Canvas canvas;
        canvas.width = kExportWidth;
        canvas.height = kExportHeight;
        canvas.frameRate = kFrameRate;
        canvas.seconds = kFrameCount / kFrameRate;
        canvas.colorSpace = colorSpace;
        canvas.clickSeconds = kClickSeconds;
        project = std::make_unique<RealProject>(folder.path(), canvas, background);
        return *project;
    }

    RenderOutputCommittedArtifact render(const RenderOutputDefinitionV2& requestedOutput,
                                         const fs::path& destination) {
        return renderer.engine().render(
            {"job_real_outputs",
             project->document(),
             project->package(),
             project->package(),
             requestedOutput,
             {RenderFileURL::fromPath(destination), false, RenderOutputRecoveryPolicy::none}},
            {}, {});
    }

    // The PNG still of the project at `time`, decoded.
    DecodedImage probeStill(const std::string& name, double time = kProbeSeconds) {
        const fs::path file = folder.path() / name;
        render(exportStill(RenderStillImageFormat::png, time), file);
        return decodeImage(file);
    }

    mirel::testing::TemporaryDirectory folder;
    fs::path exports = folder.path() / "Exports";
    std::unique_ptr<RealProject> project;
    testing::endToEnd::RealOfflineRenderer renderer;
};

// ---------------------------------------------------------------------------------------------
// Movies

struct RealProjectMovieCase {
    std::string name;
    RenderMovieCodec codec;
    RenderMovieContainer container;
    RealBackground background;
    std::string colorSpace;
    int colorPrimaries;
    MovieFormat format;
    // Mean difference per channel allowed between a decoded frame and the still of its time.
    double tolerance;
};

// The case's name stands for it in test output.
void PrintTo(const RealProjectMovieCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class RealProjectMovie : public RealProjectOutputs,
                         public ::testing::WithParamInterface<RealProjectMovieCase> {};

TEST_P(RealProjectMovie, ReadsBackAsAskedWithTheFrameOfItsStillAndTheClickInPlace) {
    const RealProjectMovieCase& expected = GetParam();
    makeProject(expected.background, expected.colorSpace);
    const bool transparent = expected.background == RealBackground::transparent;
    const fs::path file =
        exports / (expected.container == RenderMovieContainer::mov ? "Launch.mov" : "Launch.mp4");
    const RenderOutputDefinitionV2 requestedOutput{
        RenderMovieDefinitionV2{exportFrames(), expected.codec, expected.container}};
    EXPECT_EQ(renderer.engine().capability(requestedOutput, project->document()),
              RenderOutputCapability::supported());
    const RenderOutputCommittedArtifact artifact = render(requestedOutput, file);
    EXPECT_TRUE(artifact.quality.validationPassed);
    EXPECT_EQ(artifact.quality.byteCount, static_cast<std::int64_t>(fs::file_size(file)));
    EXPECT_EQ(testing::entryNames(exports), std::vector{file.filename().string()});

    testing::endToEnd::expectMovie(file, expected.format,
                                   {kExportWidth, kExportHeight, kFrameCount, kFrameRate,
                                    expected.colorPrimaries, kClickSeconds});

    // The frame at the click is the still of that time; the camera has moved since the first.
    const auto decoded = mirel::testing::movie::decodeFrames(file);
    ASSERT_EQ(decoded.size(), static_cast<std::size_t>(kFrameCount));
    const DecodedImage probe = probeStill("Probe.png");
    ASSERT_EQ(probe.width, kExportWidth);
    const int channels = transparent ? 4 : 3;
    const double difference = meanDifference(decoded[kProbeFrame], probe.rgba, channels);
    EXPECT_LT(difference, expected.tolerance);
    // The first frame, seen from elsewhere, lies clearly further from the still than the codec's
    // own error (the devices' unshaded, sharp screen pictures raise that error).
    EXPECT_GT(meanDifference(decoded[0], probe.rgba, channels), 1.5 * difference);
    expectScreenPicture(decoded[kProbeFrame]);
    if (transparent) {
        EXPECT_LT(pixel(decoded[kProbeFrame], 1, 1)[3], 4) << "the clear corner";
        // What the still covers, the movie covers too (edges may differ by a step).
        int covered = 0;
        int lost = 0;
        for (std::size_t index = 3; index < probe.rgba.size(); index += 4) {
            if (probe.rgba[index] == 255) {
                ++covered;
                lost += decoded[kProbeFrame][index] < 240 ? 1 : 0;
            }
        }
        EXPECT_GT(covered, kExportWidth * kExportHeight / 20);
        EXPECT_LT(lost, covered / 50);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Codecs, RealProjectMovie,
    ::testing::Values(
        RealProjectMovieCase{"H264", RenderMovieCodec::h264, RenderMovieContainer::mp4,
                  RealBackground::gradient, kSRGB, 1, testing::endToEnd::kH264MP4, 4},
        RealProjectMovieCase{"H264DisplayP3OverPicture", RenderMovieCodec::h264, RenderMovieContainer::mp4,
                  RealBackground::image, kDisplayP3, 12, testing::endToEnd::kH264MP4, 4},
        RealProjectMovieCase{"HEVC", RenderMovieCodec::hevc, RenderMovieContainer::mp4,
                  RealBackground::gradient, kSRGB, 1, testing::endToEnd::kHEVCMP4, 4},
        RealProjectMovieCase{"ProRes4444KeepsAlpha", RenderMovieCodec::proRes4444, RenderMovieContainer::mov,
                  RealBackground::transparent, kSRGB, 1, testing::endToEnd::kProRes4444MOV, 1.5}),
    [](const ::testing::TestParamInfo<RealProjectMovieCase>& info) { return info.param.name; });
// clang-format on

// Debian's x265 has no alpha layer: HEVC over a transparent background is answered unavailable,
// and a render asked for anyway is refused up front as unavailable, without leaving a file or
// staging behind.
TEST_F(RealProjectOutputs, HEVCWithAlphaIsUnavailable) {
    makeProject(RealBackground::transparent, kSRGB);
    const RenderOutputDefinitionV2 hevc{
        RenderMovieDefinitionV2{exportFrames(), RenderMovieCodec::hevc, RenderMovieContainer::mov}};
    EXPECT_EQ(
        renderer.engine().capability(hevc, project->document()),
        RenderOutputCapability::unsupported(RenderOutputUnsupportedReason::encoderUnavailable));
    EXPECT_EQ(testing::failureCode([&] { render(hevc, exports / "Launch.mov"); }),
              Code::unsupportedFormat);
    EXPECT_TRUE(testing::entryNames(exports).empty());
}

// A process without a Qt application object that exported a movie (the environment catalog
// scanned, FFmpeg and the image decoders used) ends cleanly: no thread of ours is still running
// when the runtime shuts down. The export runs in a fresh run of this test program, which then
// leaves main as any program does.
constexpr const char* kExitCheckVariable = "MIREL_TEST_EXPORT_THEN_EXIT";

TEST_F(RealProjectOutputs, ExportsAMovieInAProcessOfItsOwn) {
    if (std::getenv(kExitCheckVariable) == nullptr) {
        GTEST_SKIP() << "run by AProcessWithoutAnApplicationExitsCleanlyAfterAMovieExport";
    }
    makeProject(RealBackground::image, kSRGB);
    render({RenderMovieDefinitionV2{exportFrames(), RenderMovieCodec::h264,
                                    RenderMovieContainer::mp4}},
           exports / "Launch.mp4");
    EXPECT_TRUE(fs::exists(exports / "Launch.mp4"));
}

TEST(RealProjectProcess, AProcessWithoutAnApplicationExitsCleanlyAfterAMovieExport) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv(kExitCheckVariable, "1", 1);
        const char* arguments[] = {
            "RenderTests", "--gtest_filter=RealProjectOutputs.ExportsAMovieInAProcessOfItsOwn",
            nullptr};
        ::execv("/proc/self/exe", const_cast<char* const*>(arguments));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ---------------------------------------------------------------------------------------------
// Stills

struct StillSet {
    std::string name;
    RealBackground background;
    std::string colorSpace;
    // Rendered and compared with the PNG still of the same time.
    std::vector<RenderStillImageFormat> formats;
    // Refused before anything is written: they cannot keep the transparency.
    std::vector<RenderStillImageFormat> refused;
};

void PrintTo(const StillSet& set, std::ostream* out) {
    *out << set.name;
}

class RealProjectStills : public RealProjectOutputs,
                          public ::testing::WithParamInterface<StillSet> {};

TEST_P(RealProjectStills, EveryFormatShowsTheFrameOfItsTimeInItsColourSpace) {
    const StillSet& set = GetParam();
    makeProject(set.background, set.colorSpace);
    const bool transparent = set.background == RealBackground::transparent;
    const std::string& profile = outputICCProfile(finalOutputColorSpace(set.colorSpace));
    const DecodedImage reference = probeStill("Reference.png");
    ASSERT_EQ(reference.width, kExportWidth);
    expectScreenPicture(reference.rgba);

    std::vector<std::string> written;
    for (const RenderStillImageFormat format : set.formats) {
        SCOPED_TRACE(extension(format));
        const fs::path file = exports / ("Still." + extension(format));
        const RenderOutputCommittedArtifact artifact = render(exportStill(format), file);
        EXPECT_EQ(artifact.quality.itemCount, 1);
        written.push_back(file.filename().string());
        const DecodedImage image = decodeImage(file);
        ASSERT_EQ(image.width, kExportWidth);
        EXPECT_EQ(image.height, kExportHeight);
        // GIF has no colour profile; the others carry the canvas space's own.
        EXPECT_EQ(image.iccProfile, format == RenderStillImageFormat::gif ? "" : profile);
        const double tolerance = format == RenderStillImageFormat::png    ? 0.5
                                 : format == RenderStillImageFormat::tiff ? 0.5
                                                                          : 4;
        EXPECT_LT(meanDifference(image.rgba, reference.rgba, transparent ? 4 : 3), tolerance);
        if (transparent) {
            EXPECT_EQ(pixel(image.rgba, 1, 1)[3], 0) << "the clear corner";
        } else {
            EXPECT_EQ(pixel(image.rgba, 1, 1)[3], 255);
        }
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(testing::entryNames(exports), written);

    for (const RenderStillImageFormat format : set.refused) {
        SCOPED_TRACE(extension(format));
        EXPECT_EQ(testing::failureCode([&] {
                      render(exportStill(format), exports / ("Refused." + extension(format)));
                  }),
                  Code::unsupportedFormat);
    }
    EXPECT_EQ(testing::entryNames(exports), written);

    // A Display P3 still holds the sRGB still's colours once converted through its profile.
    if (set.colorSpace == kDisplayP3) {
        project->document().canvas.colorSpace = kSRGB;
        const DecodedImage srgb = probeStill("ReferenceSRGB.png");
        const double difference =
            meanDifference(testing::endToEnd::convertedToSRGB(reference, profile), srgb.rgba);
        EXPECT_LT(difference, 1.5);
        EXPECT_GT(meanDifference(reference.rgba, srgb.rgba), 2 * difference)
            << "the two spaces differ";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ColourSpaces, RealProjectStills,
    ::testing::Values(StillSet{"SRGBOverGradient",
                               RealBackground::gradient,
                               kSRGB,
                               {RenderStillImageFormat::png, RenderStillImageFormat::jpg,
                                RenderStillImageFormat::tiff, RenderStillImageFormat::gif},
                               {}},
                      StillSet{"DisplayP3OverPicture",
                               RealBackground::image,
                               kDisplayP3,
                               {RenderStillImageFormat::png, RenderStillImageFormat::jpg,
                                RenderStillImageFormat::tiff, RenderStillImageFormat::gif},
                               {}},
                      StillSet{"TransparentKeepsAlpha",
                               RealBackground::transparent,
                               kSRGB,
                               {RenderStillImageFormat::png, RenderStillImageFormat::tiff},
                               {RenderStillImageFormat::jpg, RenderStillImageFormat::gif}}),
    [](const ::testing::TestParamInfo<StillSet>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Image sequences

struct SequenceCase {
    std::string name;
    RenderImageSequenceFormat format;
    RealBackground background;
    std::string colorSpace;
    std::string extension;
    double tolerance;
};

void PrintTo(const SequenceCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class RealProjectSequence : public RealProjectOutputs,
                            public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RealProjectSequence, HoldsEveryFrameNamedInOrderWithItsColourProfile) {
    const SequenceCase& expected = GetParam();
    makeProject(expected.background, expected.colorSpace);
    const fs::path sequence = exports / "Frames";
    const RenderOutputCommittedArtifact artifact =
        render({RenderImageSequenceDefinitionV2{exportFrames(), expected.format}}, sequence);
    EXPECT_EQ(artifact.quality.itemCount, kFrameCount);

    const std::vector<std::string> names = testing::entryNames(sequence);
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kFrameCount));
    const std::string& profile = outputICCProfile(finalOutputColorSpace(expected.colorSpace));
    std::vector<DecodedImage> images;
    for (int index = 0; index < kFrameCount; ++index) {
        const std::string name = testing::endToEnd::sequenceFrameName(index, expected.extension);
        EXPECT_EQ(names[static_cast<std::size_t>(index)], name);
        images.push_back(decodeImage(sequence / name));
        EXPECT_EQ(images.back().width, kExportWidth) << name;
        EXPECT_EQ(images.back().height, kExportHeight) << name;
        EXPECT_EQ(images.back().iccProfile, profile) << name;
    }
    const DecodedImage probe = probeStill("Probe.png");
    const double difference = meanDifference(images[kProbeFrame].rgba, probe.rgba);
    EXPECT_LT(difference, expected.tolerance);
    EXPECT_GT(meanDifference(images[0].rgba, probe.rgba), 2 * std::max(difference, 1.0));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RealProjectSequence,
    ::testing::Values(SequenceCase{"PNG", RenderImageSequenceFormat::png, RealBackground::gradient,
                                   kSRGB, "png", 0.5},
                      SequenceCase{"JPEGDisplayP3OverPicture", RenderImageSequenceFormat::jpg,
                                   RealBackground::image, kDisplayP3, "jpg", 4}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// Web animation

// The web animation embeds every frame as the image of its time, and plays in lottie-web in
// headless Chromium (where tools/lottieplayer is installed; tools/lottieplayer/check demands it)
// drawing each frame's own image.
TEST_F(RealProjectOutputs, WebAnimationEmbedsEveryFrameAndPlaysInLottieWeb) {
    makeProject(RealBackground::gradient, kSRGB);
    const fs::path file = exports / "Launch.json";
    const RenderOutputCommittedArtifact artifact =
        render({RenderWebDefinitionV2{exportFrames()}}, file);
    EXPECT_EQ(artifact.quality.byteCount, static_cast<std::int64_t>(fs::file_size(file)));

    const testing::endToEnd::WebAnimation animation = testing::endToEnd::readWebAnimation(file);
    EXPECT_EQ(animation.width, kExportWidth);
    EXPECT_EQ(animation.height, kExportHeight);
    EXPECT_EQ(animation.frameRate, kFrameRate);
    EXPECT_EQ(animation.frameCount, kFrameCount);
    const std::vector<DecodedImage>& embedded = animation.frames;
    ASSERT_EQ(embedded.size(), static_cast<std::size_t>(kFrameCount));
    for (const DecodedImage& image : embedded) {
        ASSERT_EQ(image.width, kExportWidth);
    }
    const DecodedImage probe = probeStill("Probe.png");
    const double difference = meanDifference(embedded[kProbeFrame].rgba, probe.rgba);
    EXPECT_LT(difference, 6);
    EXPECT_GT(meanDifference(embedded[0].rgba, probe.rgba), 1.5 * difference);

    MIREL_SKIP_UNLESS_LOTTIE_PLAYER();
    const std::optional<scene::JSONValue> report = testing::playInLottiePlayer(file, folder.path());
    ASSERT_TRUE(report) << "the player did not run";
    const std::string reportText = scene::LosslessJSONValueCodec::encode(*report);
    const scene::JSONObject& played = *report->object();
    EXPECT_EQ(played.at("errors").array()->size(), 0u) << reportText;
    EXPECT_EQ(played.at("loaded"), scene::JSONValue(true)) << reportText;
    EXPECT_EQ(played.at("totalFrames").int64Value(), kFrameCount) << reportText;
    EXPECT_GT(played.at("playedTo").doubleValue().value_or(0), 0) << "free playback stalled";
    // Each frame shows its own picture at every point of the player's grid; the frames differ
    // (the camera moves), so a frame out of place shows.
    const scene::JSONArray& points = *played.at("gridPoints").array();
    const scene::JSONArray& grid = *played.at("grid").array();
    ASSERT_EQ(grid.size(), static_cast<std::size_t>(kFrameCount)) << reportText;
    int differingPoints = 0;
    for (std::size_t index = 0; index < grid.size(); ++index) {
        SCOPED_TRACE(index);
        const scene::JSONArray& colours = *grid[index].array();
        ASSERT_EQ(colours.size(), points.size());
        for (std::size_t point = 0; point < points.size(); ++point) {
            const scene::JSONArray& at = *points[point].array();
            const int x = static_cast<int>(at[0].int64Value().value_or(0));
            const int y = static_cast<int>(at[1].int64Value().value_or(0));
            const std::uint8_t* expected = pixel(embedded[index].rgba, x, y);
            const std::uint8_t* first = pixel(embedded[0].rgba, x, y);
            differingPoints += std::abs(int(expected[0]) - int(first[0])) > 24 ? 1 : 0;
            for (std::size_t channel = 0; channel < 4; ++channel) {
                EXPECT_NEAR((*colours[point].array())[channel].doubleValue().value_or(-1),
                            expected[channel], 12)
                    << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(differingPoints, 2) << "the frames hardly differ where the player is read";
}

}  // namespace
}  // namespace mirel::render
