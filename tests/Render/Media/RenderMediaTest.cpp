#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "Mirel/Engine/Image.h"
#include "Mirel/Render/Media/BackgroundVideoSource.h"
#include "Mirel/Render/Media/FFmpegMediaInput.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Media/SystemVideoAudioTrackSelector.h"
#include "Mirel/Render/Media/SystemVideoTrackMetadataLoader.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Library/EnvironmentPresetDescriptorProviding.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileReadFailure.h"
#include "Render/Media/MediaFixtures.h"
#include "TestSupport/ColourChartVideo.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

namespace fs = std::filesystem;
using mirel::testing::media::AudioTrackFixture;
using mirel::testing::media::MovieFixture;

// Environment presets by identifier, each a picture file; counts the look-ups.
class FakePresets final : public scene::EnvironmentPresetDescriptorProviding {
public:
    std::optional<scene::EnvironmentPresetAssetDescriptor> loadEnvironmentPreset(
        std::string_view presetID, std::stop_token) override {
        ++calls;
        const auto found = files.find(std::string(presetID));
        if (found == files.end()) {
            return std::nullopt;
        }
        scene::EnvironmentPresetAssetDescriptor descriptor;
        descriptor.summary.id = std::string(presetID);
        descriptor.environmentURL = found->second;
        return descriptor;
    }

    std::map<std::string, fs::path> files;
    int calls = 0;
};

// The mean colour of a decoded frame, compared with a fixture frame's flat colour.
void expectFrameColor(const engine::ImageData& image, int frameIndex) {
    ASSERT_EQ(image.format, engine::PixelFormat::rgba8SRGB);
    const std::vector<int> expected = mirel::testing::media::frameColor(frameIndex);
    for (int channel = 0; channel < 3; ++channel) {
        double sum = 0;
        for (std::size_t pixel = 0; pixel < image.bytes.size() / 4; ++pixel) {
            sum += image.bytes[pixel * 4 + channel];
        }
        EXPECT_NEAR(sum / static_cast<double>(image.bytes.size() / 4), expected[channel], 6)
            << "frame " << frameIndex << " channel " << channel;
    }
}

class RenderMediaTest : public ::testing::Test {
protected:
    fs::path package() const { return folder_.path() / "Project.mirel"; }
    fs::path media() const { return package() / "Assets" / "Backgrounds"; }
    void SetUp() override { fs::create_directories(media()); }

    mirel::testing::TemporaryDirectory folder_;
};

TEST_F(RenderMediaTest, MetadataGivesSizeAndPlayableRange) {
    mirel::testing::media::writeMovie(media() / "clip.mov", MovieFixture{});
    const FFmpegMediaInput input("Assets/Backgrounds/clip.mov", package());
    const SystemVideoTrackMetadata metadata = SystemVideoTrackMetadataLoader::load(input);
    EXPECT_EQ(metadata.naturalWidth, 64);
    EXPECT_EQ(metadata.naturalHeight, 48);
    EXPECT_NEAR(metadata.sourceRange.startSeconds, 0, 1e-9);
    EXPECT_NEAR(metadata.sourceRange.durationSeconds, 1.2, 1e-6);

    mirel::testing::media::writeWave(media() / "sound.wav", AudioTrackFixture{});
    const FFmpegMediaInput audioOnly("Assets/Backgrounds/sound.wav", package());
    try {
        SystemVideoTrackMetadataLoader::load(audioOnly);
        FAIL() << "an audio file had a video track";
    } catch (const SystemVideoTrackMetadataFailure& failure) {
        EXPECT_EQ(failure.kind, SystemVideoTrackMetadataFailure::Kind::missingVideoTrack);
    }
}

TEST_F(RenderMediaTest, LinksPlantedInThePackageAreNeverFollowed) {
    const fs::path outside = folder_.path() / "outside.mov";
    mirel::testing::media::writeMovie(outside, MovieFixture{});
    fs::create_symlink(outside, media() / "linked.mov");
    fs::create_directory_symlink(folder_.path(), package() / "Assets" / "Elsewhere");
    const struct Case {
        fs::path file;
        support::SafeFileReadFailureReason reason;
    } cases[] = {
        {"Assets/Backgrounds/linked.mov", support::SafeFileReadFailureReason::symbolicLink},
        {"Assets/Elsewhere/outside.mov", support::SafeFileReadFailureReason::symbolicLink},
        {"../outside.mov", support::SafeFileReadFailureReason::outsideRoot},
        {"Assets/Backgrounds", support::SafeFileReadFailureReason::notRegularFile},
    };
    for (const Case& testCase : cases) {
        try {
            FFmpegMediaInput input(testCase.file, package());
            ADD_FAILURE() << testCase.file << " was opened";
        } catch (const support::SafeFileReadFailure& failure) {
            EXPECT_EQ(failure.reason(), testCase.reason) << testCase.file;
        }
    }
}

TEST_F(RenderMediaTest, AudioSelectorTakesTheFirstTrackOverlappingTheRange) {
    MovieFixture fixture;
    fixture.audioTracks = {AudioTrackFixture{0, 3, 44100, 1, {}},
                           AudioTrackFixture{4, 4, 44100, 1, {}}};
    mirel::testing::media::writeMovie(media() / "two.mov", fixture);
    const FFmpegMediaInput input("Assets/Backgrounds/two.mov", package());
    ASSERT_EQ(input.audioStreams().size(), 2u);
    const struct Case {
        double start;
        double duration;
        int expectedTrack;  // position among the audio tracks, -1 for none
    } cases[] = {{5, 3, 1}, {1, 1, 0}, {3, 0.5, -1}, {8, 2, -1}, {2.5, 2, 0}};
    for (const Case& testCase : cases) {
        const auto selection = SystemVideoAudioTrackSelector::firstPlayableTrack(
            input, {testCase.start, testCase.duration});
        if (testCase.expectedTrack < 0) {
            EXPECT_FALSE(selection) << testCase.start;
            continue;
        }
        ASSERT_TRUE(selection) << testCase.start;
        EXPECT_EQ(selection->streamIndex, input.audioStreams()[testCase.expectedTrack]);
    }
    const auto second = SystemVideoAudioTrackSelector::firstPlayableTrack(input, {5, 3});
    EXPECT_NEAR(second->timeRange.startSeconds(), 4, 1e-6);
    EXPECT_NEAR(second->timeRange.durationSeconds(), 4, 1e-6);
}

TEST_F(RenderMediaTest, VideoSourceDecodesTheFrameOnScreenAtEachTime) {
    mirel::testing::media::writeMovie(media() / "clip.mov", MovieFixture{});
    BackgroundVideoSource source("Assets/Backgrounds/clip.mov", package());
    EXPECT_NEAR(source.sourceRange().durationSeconds, 1.2, 1e-6);
    // In order, backwards, far ahead and past the end.
    const struct Case {
        double seconds;
        int frame;
    } cases[] = {{0, 0},   {0.05, 0},  {0.1, 1}, {0.25, 2}, {0.7, 7},
                 {0.3, 3}, {1.15, 11}, {5, 11},  {0, 0}};
    for (const Case& testCase : cases) {
        const engine::ImageData image = source.image(testCase.seconds);
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 48);
        expectFrameColor(image, testCase.frame);
    }
}

// Asked for a region of an upright frame, the source converts only that part: it starts and ends
// on whole blocks of the fast converter and whole chroma rows, holds the whole frame's
// pixels there (but on its first and last rows, whose chroma has no neighbour beyond them: a caller
// asks for a margin) and comes with the frame's own size; a region that leaves nothing out gives
// the whole frame.
TEST_F(RenderMediaTest, VideoSourceConvertsOnlyTheRegionAskedFor) {
    ASSERT_TRUE(mirel::testing::runFFmpegTool(
        {"-f", "lavfi", "-i", "testsrc2=size=208x120:rate=10:duration=0.3", "-c:v", "libx264",
         "-crf", "12", "-pix_fmt", "yuv420p", (media() / "chart.mp4").string()}));
    BackgroundVideoSource source("Assets/Backgrounds/chart.mp4", package());
    // Known from the track before a frame is decoded.
    ASSERT_TRUE(source.frameShape());
    EXPECT_EQ(source.frameShape()->width, 208);
    EXPECT_EQ(source.frameShape()->height, 120);
    EXPECT_TRUE(source.frameShape()->opaque);
    const BackgroundVideoSource::Frame whole = source.frame(0.1);
    EXPECT_TRUE(whole.opaque);
    EXPECT_EQ(whole.naturalWidth, 208);
    EXPECT_EQ(whole.naturalHeight, 120);
    // As wide as whole blocks of the fast converter, like a 4K frame.
    ASSERT_EQ(whole.image.width, 208);
    const BackgroundVideoSource::Frame part =
        source.frame(0.1, {}, BackgroundVideoSource::Region{51, 33, 40, 50});
    EXPECT_EQ(part.naturalWidth, 208);
    EXPECT_EQ(part.naturalHeight, 120);
    EXPECT_EQ(part.left, 48);
    EXPECT_EQ(part.top, 32);
    ASSERT_EQ(part.image.width, 48);  // to column 91, in whole blocks
    ASSERT_EQ(part.image.height, 52);
    int worst = 0;
    for (int y = 1; y + 1 < part.image.height; ++y) {
        for (int x = 0; x < part.image.width; ++x) {
            for (int k = 0; k < 4; ++k) {
                const auto at = [k](const engine::ImageData& image, int column, int row) {
                    return static_cast<int>(
                        image.bytes[(static_cast<std::size_t>(row) * image.width + column) * 4 +
                                    static_cast<std::size_t>(k)]);
                };
                worst = std::max(worst, std::abs(at(part.image, x, y) -
                                                 at(whole.image, x + part.left, y + part.top)));
            }
        }
    }
    EXPECT_LE(worst, 3);
    const BackgroundVideoSource::Frame everything =
        source.frame(0.1, {}, BackgroundVideoSource::Region{0, 0, 208, 120});
    EXPECT_EQ(everything.left, 0);
    EXPECT_EQ(everything.image.width, 208);
    EXPECT_EQ(everything.image.height, 120);
}

TEST_F(RenderMediaTest, ResourcesKeepTheEightMostRecentlyUsedVideos) {
    for (int index = 0; index < 9; ++index) {
        mirel::testing::media::writeMovie(media() / ("clip" + std::to_string(index) + ".mov"),
                                          MovieFixture{true, 16, 16, 2, 10, {}});
    }
    FakePresets presets;
    FinalRenderResources resources(presets);
    const auto first = resources.backgroundVideoSource("Assets/Backgrounds/clip0.mov", package());
    EXPECT_EQ(
        resources.backgroundVideoSource("Assets/Backgrounds/../Backgrounds/clip0.mov", package()),
        first);
    for (int index = 1; index < 8; ++index) {
        resources.backgroundVideoSource("Assets/Backgrounds/clip" + std::to_string(index) + ".mov",
                                        package());
    }
    // Using the first again moves it to the most recent end; the ninth then drops the second.
    EXPECT_EQ(resources.backgroundVideoSource(media() / "clip0.mov", package()), first);
    resources.backgroundVideoSource("Assets/Backgrounds/clip8.mov", package());
    const auto keys = resources.cachedVideoKeys();
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(keys.front().filename(), "clip2.mov");
    EXPECT_EQ(keys[6].filename(), "clip0.mov");
    EXPECT_EQ(keys.back().filename(), "clip8.mov");

    // A failed open caches nothing.
    EXPECT_ANY_THROW(resources.backgroundVideoSource("Assets/Backgrounds/missing.mov", package()));
    EXPECT_EQ(resources.cachedVideoKeys().size(), 8u);
}

}  // namespace
}  // namespace mirel::render

namespace mirel::render {
namespace {

// Copies of one clip showing the same frame share a decoder; once their times part, each reads
// from a decoder of its own rather than seeking the shared one back and forth; when their times
// meet again they share again. Every frame is the one on screen at its time.
TEST_F(RenderMediaTest, ResourcesShareADecoderBetweenCopiesShowingTheSameFrame) {
    mirel::testing::media::writeMovie(media() / "a.mov", MovieFixture{});
    fs::copy_file(media() / "a.mov", media() / "b.mov");
    FakePresets presets;
    FinalRenderResources resources(presets);
    const std::string content = "sha256:same/1";
    const auto show = [&](const char* name, double seconds, int frame) {
        SCOPED_TRACE(std::string(name) + " at " + std::to_string(seconds));
        const FinalVideoFrame shown = resources.sharedVideoFrame(
            std::string("Assets/Backgrounds/") + name, package(), content, seconds);
        expectFrameColor(shown.image, frame);
    };
    EXPECT_NEAR(resources.sharedVideoDecoder("Assets/Backgrounds/a.mov", package(), content)
                    ->sourceRange()
                    .durationSeconds,
                1.2, 1e-6);
    for (int frame = 0; frame < 4; ++frame) {
        show("a.mov", frame * 0.1, frame);
        show("b.mov", frame * 0.1, frame);
    }
    EXPECT_EQ(resources.sharedVideoDecoderCount(package(), content), 1u);
    // "a" starts over while "b" plays on.
    for (int frame = 0; frame < 4; ++frame) {
        show("a.mov", frame * 0.1, frame);
        show("b.mov", (frame + 4) * 0.1, frame + 4);
    }
    EXPECT_EQ(resources.sharedVideoDecoderCount(package(), content), 2u);
    // "b" starts over too and meets "a".
    show("a.mov", 0.4, 4);
    show("b.mov", 0.4, 4);
    show("a.mov", 0.5, 5);
    show("b.mov", 0.5, 5);
    EXPECT_EQ(resources.sharedVideoDecoderCount(package(), content), 1u);

    // A copy that cannot be opened changes nothing.
    EXPECT_ANY_THROW(
        resources.sharedVideoFrame("Assets/Backgrounds/missing.mov", package(), content, 0.2));
    EXPECT_EQ(resources.sharedVideoDecoderCount(package(), content), 1u);
    show("b.mov", 0.6, 6);
}

// The resources outlive an export: a decoder one export opened and then cancelled serves the next
// export's frames by that export's own stop, through either cache. The clip is larger than the
// read buffer, so that the seek back has the decoder read the file again.
TEST_F(RenderMediaTest, ResourcesServeTheNextExportAfterOneIsCancelled) {
    ASSERT_TRUE(mirel::testing::runFFmpegTool(
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=1.2", "-c:v", "libx264",
         "-crf", "10", "-g", "1", "-pix_fmt", "yuv420p", (media() / "a.mp4").string()}));
    ASSERT_GT(fs::file_size(media() / "a.mp4"), 2u << 16);
    const std::string file = "Assets/Backgrounds/a.mp4";
    const auto expected = [&](double seconds) {
        return BackgroundVideoSource(file, package()).frame(seconds).image.bytes;
    };
    FakePresets presets;
    FinalRenderResources resources(presets);
    const std::map<std::string, std::function<FinalVideoFrame(double, std::stop_token)>> caches{
        {"shared",
         [&](double seconds, std::stop_token stop) {
             return resources.sharedVideoFrame(file, package(), "sha256:a/1", seconds, stop);
         }},
        {"by file",
         [&](double seconds, std::stop_token stop) {
             return resources.backgroundVideoSource(file, package(), stop)->frame(seconds, stop);
         }},
    };
    for (const auto& [name, frameAt] : caches) {
        SCOPED_TRACE(name);
        std::stop_source cancelled;
        EXPECT_EQ(frameAt(0.9, cancelled.get_token()).image.bytes, expected(0.9));
        cancelled.request_stop();
        EXPECT_THROW(frameAt(0.1, cancelled.get_token()), support::OperationCancelled);
        EXPECT_EQ(frameAt(0.1, {}).image.bytes, expected(0.1));
        EXPECT_EQ(frameAt(0.3, {}).image.bytes, expected(0.3));
    }
}

// Only the files of one project share decoders: another project's copy of the same content was
// not checked by this export and may have changed since (here in place, after its decoder read
// from it); this project's frames are its own copy's.
TEST_F(RenderMediaTest, ResourcesShareDecodersOnlyWithinAProject) {
    const auto writeClip = [](const fs::path& file, int hue) {
        ASSERT_TRUE(mirel::testing::runFFmpegTool(
            {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=10:duration=1.2", "-vf",
             "hue=h=" + std::to_string(hue), "-c:v", "libx264", "-crf", "10", "-g", "1", "-pix_fmt",
             "yuv420p", file.string()}));
    };
    const fs::path other = folder_.path() / "Other.mirel";
    fs::create_directories(other / "Assets" / "Backgrounds");
    const std::string file = "Assets/Backgrounds/a.mp4";
    writeClip(media() / "a.mp4", 0);
    fs::copy_file(media() / "a.mp4", other / file);
    writeClip(folder_.path() / "changed.mp4", 120);
    const std::string content = "sha256:a/1";
    FakePresets presets;
    FinalRenderResources resources(presets);
    resources.sharedVideoFrame(file, other, content, 0.1);
    {
        std::ifstream changed(folder_.path() / "changed.mp4", std::ios::binary);
        std::ofstream inPlace(other / file, std::ios::binary | std::ios::in | std::ios::out);
        inPlace << changed.rdbuf();
    }
    BackgroundVideoSource own(file, package());
    for (const double seconds : {0.1, 0.5, 0.9}) {
        SCOPED_TRACE(seconds);
        EXPECT_TRUE(resources.sharedVideoFrame(file, package(), content, seconds).image.bytes ==
                    own.frame(seconds).image.bytes);
    }
}

TEST(FinalRenderResources, TransparentEnvironmentTakesItsPresetAsReflectionProbe) {
    const mirel::testing::TemporaryDirectory folder;
    FakePresets presets;
    presets.files["studio"] = folder.path() / "studio" / "environment.png";
    fs::create_directories(presets.files["studio"].parent_path());
    QImage picture(8, 4, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    ASSERT_TRUE(picture.save(QString::fromStdString(presets.files["studio"].string()), "PNG"));

    FinalRenderResources resources(presets);
    scene::SceneEnvironmentSettings settings;
    settings.mode = scene::SceneEnvironmentMode::transparent;
    settings.presetID = "studio";
    settings.reflectionProbeEnabled = true;
    const std::shared_ptr<engine::Image> probe = resources.reflectionProbeImage(settings);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width(), 8);
    // The resolver's cache serves the same picture again.
    EXPECT_EQ(resources.reflectionProbeImage(settings), probe);
    settings.reflectionProbeEnabled = false;
    EXPECT_FALSE(resources.reflectionProbeImage(settings));
    settings.reflectionProbeEnabled = true;
    settings.mode = scene::SceneEnvironmentMode::linear;
    EXPECT_FALSE(resources.reflectionProbeImage(settings));
    EXPECT_EQ(presets.calls, 1);
}

}  // namespace
}  // namespace mirel::render
