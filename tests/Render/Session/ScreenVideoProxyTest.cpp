// An export's scaled copies of its screen recordings: what the screens show from them matches
// what the direct decoders show (colours, the part of the frame, its place, its time); a copy
// that cannot be written leaves the recording to the direct path; a cancellation stops the pass;
// nothing is left in the folder.
#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Matrix4.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Media/ScreenVideoProxyFile.h"
#include "Mirel/Render/Session/FinalRenderSession.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Render/Session/FinalScreenDrawnSize.h"
#include "Mirel/Render/Session/FinalScreenVideoProxies.h"
#include "Mirel/Render/Session/FinalUncachedVideoSourcing.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceScreenTarget.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Render/Session/SessionFakes.h"
#include "TestSupport/ColourChartVideo.h"
#include "TestSupport/TestSupport.h"

namespace mirel::render {
namespace {

using scene::SceneBackgroundMediaContentMode;
using scene::SceneBackgroundMediaKind;
using scene::SceneProjectMediaDestination;

constexpr int kRecordingWidth = 2560;
constexpr int kRecordingHeight = 1440;

// A phone whose screen shows a moving 1440p recording (FFmpeg's test picture, six frames at 30
// per second), with the real decoders; the assembly records every frame put on the screen.
class ScreenVideoProxies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        recordingFolder_ = new mirel::testing::TemporaryDirectory;
        const auto file = recordingFolder_->path() / "Assets/Backgrounds/asset_shot.mp4";
        std::filesystem::create_directories(file.parent_path());
        recorded_ = mirel::testing::runFFmpegTool(
            {"-f", "lavfi", "-i",
             "testsrc2=size=" + std::to_string(kRecordingWidth) + "x" +
                 std::to_string(kRecordingHeight) + ":rate=30:duration=0.2",
             "-c:v", "libx264", "-preset", "ultrafast", "-crf", "10", "-pix_fmt", "yuv420p",
             file.string()});
    }
    static void TearDownTestSuite() {
        delete recordingFolder_;
        recordingFolder_ = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(recorded_); }

    const std::filesystem::path& package() const { return recordingFolder_->path(); }

    // With the camera `distance` times as far from its pivot as by default (the phone fills a
    // 640 x 360 frame at 0.1), for a `zoomTo` the camera moving to that distance over 0...1 s,
    // and the phone `across` units to the right.
    static scene::SceneDocument document(SceneBackgroundMediaContentMode mode, double distance = 1,
                                         std::optional<double> zoomTo = std::nullopt,
                                         double across = 0) {
        auto doc = testing::documentWithColor(0, 0, 0, 1, false);
        scene::SceneDeviceInstance phone;
        phone.id = "device_primary";
        phone.deviceID = "mirel.phone.standard";
        phone.transform.position.x = across;
        auto record = testing::assetRecord("asset_shot", SceneBackgroundMediaKind::video,
                                           SceneProjectMediaDestination::screen, "mp4");
        record.importedSettings.presentation.contentMode = mode;
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = record.importedSettings;
        phone.screenPresentations["primary"] = presentation;
        phone.screenContent["primary"] = "asset_shot";
        record.screenTarget = scene::SceneDeviceScreenTarget{
            "device_primary", "mirel.phone.standard", "primary", presentation};
        doc = scene::SceneDeviceProjection::applying({phone}, doc);
        doc.assets.push_back(record.storageValue());
        scene::SceneCameraSettings camera = scene::SceneCameraProjection::settings(doc);
        const double from = camera.rig.cameraLocalPosition.z;
        camera.rig.cameraLocalPosition.z = from * distance;
        doc = scene::SceneCameraProjection::applying(camera, doc);
        if (zoomTo) {
            scene::SceneCameraAnimationClip clip;
            clip.id = "clip_camera_zoom";
            clip.targetCameraID = camera.id;
            clip.name = "Zoom";
            clip.startTime = 0;
            clip.endTime = 1;
            clip.startState = camera;
            clip.endState = camera;
            clip.endState.rig.cameraLocalPosition.z = from * *zoomTo;
            doc = scene::SceneCameraAnimationProjection::upserting(clip, doc);
        }
        return doc;
    }

    // What the screen shows at each of `times`, through a session built with `preparation`.
    std::vector<testing::FakeAssembly::PlacedInstall> shown(
        const scene::SceneDocument& doc, const std::vector<double>& times,
        const FinalExportPreparation* preparation, OutputSize output = {8, 8}) {
        fakes.assembly.placedInstalls.clear();
        FinalRenderSession session(doc, package(), {fakes.assembly, fakes.backdrop, videos}, output,
                                   {}, preparation);
        fakes.assembly.placedInstalls.clear();
        for (const double time : times) {
            session.image(time, false, {});
        }
        if (preparation) {
            EXPECT_TRUE(std::filesystem::is_empty(preparation->folder));
        }
        return fakes.assembly.placedInstalls;
    }

    static mirel::testing::TemporaryDirectory* recordingFolder_;
    static bool recorded_;
    testing::FakeResources fakes;
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex{
        testing::shippedDevices().parent_path()};
    catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
    FinalRenderResources shared{presets};
    FinalResourcesVideoSourcing videos{shared};
    mirel::testing::TemporaryDirectory folder;
};

mirel::testing::TemporaryDirectory* ScreenVideoProxies::recordingFolder_ = nullptr;
bool ScreenVideoProxies::recorded_ = false;

// The PSNR (over the colour channels) of `copy` against `direct` where `copy` lies on the
// screen: each pixel of the copy against the mean of the direct image's pixels beneath it.
double psnrBeneath(const testing::FakeAssembly::PlacedInstall& copy,
                   const testing::FakeAssembly::PlacedInstall& direct) {
    const engine::ImageData& a = *copy.image;
    const engine::ImageData& b = *direct.image;
    double squared = 0;
    std::int64_t count = 0;
    // A copy pixel's edges on the screen, then in the direct image's pixels.
    const auto directRange = [](double from, double to, double left, double width, int pixels) {
        const double first = (from - left) / width * pixels;
        const double last = (to - left) / width * pixels;
        return std::pair{static_cast<int>(std::floor(first + 0.5)),
                         static_cast<int>(std::floor(last + 0.5))};
    };
    for (int y = 1; y + 1 < a.height; y += 2) {
        const double top = copy.placement.top + copy.placement.height * y / a.height;
        const double bottom = copy.placement.top + copy.placement.height * (y + 1) / a.height;
        const auto [y0, y1] =
            directRange(top, bottom, direct.placement.top, direct.placement.height, b.height);
        for (int x = 1; x + 1 < a.width; x += 2) {
            const double left = copy.placement.left + copy.placement.width * x / a.width;
            const double right = copy.placement.left + copy.placement.width * (x + 1) / a.width;
            const auto [x0, x1] =
                directRange(left, right, direct.placement.left, direct.placement.width, b.width);
            if (x0 < 0 || y0 < 0 || x1 > b.width || y1 > b.height || x1 <= x0 || y1 <= y0) {
                continue;
            }
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0;
                for (int v = y0; v < y1; ++v) {
                    for (int u = x0; u < x1; ++u) {
                        sum += b.bytes[(static_cast<std::size_t>(v) * b.width + u) * 4 + channel];
                    }
                }
                const double mean = sum / ((x1 - x0) * (y1 - y0));
                const double difference =
                    a.bytes[(static_cast<std::size_t>(y) * a.width + x) * 4 + channel] - mean;
                squared += difference * difference;
                ++count;
            }
        }
    }
    if (count == 0) {
        return 0;
    }
    const double mse = squared / static_cast<double>(count);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(ScreenVideoProxies, CopiesShowWhatTheDirectDecodersShowAtEveryFrame) {
    const std::vector<double> times{0, 1.0 / 30, 2.0 / 30, 3.0 / 30, 4.0 / 30, 5.0 / 30};
    struct Case {
        const char* name;
        SceneBackgroundMediaContentMode mode;
        // The copy's size: the band a portrait screen shows of a landscape frame, at its own
        // scale (the screen draws it larger), or the whole frame scaled to the screen's width.
        int width;
        int height;
    };
    const Case cases[] = {
        {"filled", SceneBackgroundMediaContentMode::fill, 672, kRecordingHeight},
        {"fitted", SceneBackgroundMediaContentMode::fit, 945, 532},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The phone fills the frame: the copy is as large as the screen's texture allows.
        const auto doc = document(test.mode, 0.1);
        const OutputSize output{640, 360};
        const auto direct = shown(doc, times, nullptr, output);
        std::vector<double> reported;
        const FinalExportPreparation preparation{
            times, folder.path(), [&](double fraction) { reported.push_back(fraction); }};
        const auto copies = shown(doc, times, &preparation, output);
        ASSERT_EQ(direct.size(), times.size());
        ASSERT_EQ(copies.size(), times.size());
        for (std::size_t frame = 0; frame < times.size(); ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_NEAR(copies[frame].size.first, test.width, 6);
            EXPECT_NEAR(copies[frame].size.second, test.height, 6);
            EXPECT_EQ(copies[frame].backing.has_value(), direct[frame].backing.has_value());
            EXPECT_GT(psnrBeneath(copies[frame], direct[frame]), 38);
            // The recording moves: a copy a frame late would not match.
            if (frame > 0) {
                EXPECT_LT(psnrBeneath(copies[frame], direct[frame - 1]), 30);
            }
        }
        ASSERT_FALSE(reported.empty());
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        EXPECT_DOUBLE_EQ(reported.back(), 1);
    }
}

TEST_F(ScreenVideoProxies, AFolderThatTakesNoCopyLeavesTheDirectPathAndACancelStopsThePass) {
    const std::vector<double> times{0, 1.0 / 30, 2.0 / 30};
    const auto doc = document(SceneBackgroundMediaContentMode::fill);
    const auto direct = shown(doc, times, nullptr);
    {
        const FinalExportPreparation preparation{times, folder.path() / "missing", {}};
        fakes.assembly.placedInstalls.clear();
        FinalRenderSession session(doc, package(), {fakes.assembly, fakes.backdrop, videos},
                                   OutputSize{8, 8}, {}, &preparation);
        fakes.assembly.placedInstalls.clear();
        for (const double time : times) {
            session.image(time, false, {});
        }
        const auto& fallback = fakes.assembly.placedInstalls;
        ASSERT_EQ(fallback.size(), direct.size());
        for (std::size_t frame = 0; frame < direct.size(); ++frame) {
            EXPECT_EQ(fallback[frame].size, direct[frame].size);
            EXPECT_EQ(fallback[frame].placement, direct[frame].placement);
            EXPECT_EQ(fallback[frame].image->bytes, direct[frame].image->bytes);
        }
    }
    std::stop_source stop;
    int reportsAfterStop = 0;
    const FinalExportPreparation cancelled{times, folder.path(), [&](double) {
                                               if (stop.stop_requested()) {
                                                   ++reportsAfterStop;
                                               }
                                               stop.request_stop();
                                           }};
    try {
        FinalRenderSession session(doc, package(), {fakes.assembly, fakes.backdrop, videos},
                                   OutputSize{8, 8}, stop.get_token(), &cancelled);
        ADD_FAILURE() << "the session was built";
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.code, scene::ProjectOperationFailure::Code::cancelled);
    }
    EXPECT_EQ(reportsAfterStop, 0);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A frame asked out of order, again, or skipping one shows the time asked, not a picture the copy
// read for another time.
TEST_F(ScreenVideoProxies, AFrameAskedOutOfOrderShowsItsOwnTimeNotTheOneReadAhead) {
    const std::vector<double> times{0, 3.0 / 30, 1.0 / 30, 2.0 / 30, 2.0 / 30, 5.0 / 30, 4.0 / 30};
    const auto doc = document(SceneBackgroundMediaContentMode::fill, 0.1);
    const OutputSize output{640, 360};
    const auto direct = shown(doc, times, nullptr, output);
    const FinalExportPreparation preparation{times, folder.path(), {}};
    const auto copies = shown(doc, times, &preparation, output);
    ASSERT_EQ(direct.size(), times.size());
    ASSERT_EQ(copies.size(), times.size());
    for (std::size_t frame = 0; frame < times.size(); ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_GT(psnrBeneath(copies[frame], direct[frame]), 38);
        // Not the frame after the last one asked.
        for (std::size_t other = 0; other < times.size(); ++other) {
            if (frame > 0 && times[other] > times[frame - 1] && times[other] != times[frame] &&
                times[other] < times[frame - 1] + 1.5 / 30) {
                EXPECT_LT(psnrBeneath(copies[frame], direct[other]), 30);
            }
        }
    }
}

// Video sources that count how many of them live at once.
class CountedVideoSourcing final : public FinalVideoFrameSourcing {
public:
    explicit CountedVideoSourcing(FinalVideoFrameSourcing& sources) : sources_(sources) {}
    std::shared_ptr<FinalVideoSource> backgroundVideoSource(const FinalMediaLocation& file,
                                                            std::stop_token stop) override {
        return sources_.backgroundVideoSource(file, stop);
    }
    std::shared_ptr<FinalVideoSource> uncachedVideoSource(const FinalMediaLocation& file,
                                                          std::stop_token stop) override {
        std::shared_ptr<FinalVideoSource> source = sources_.uncachedVideoSource(file, stop);
        std::lock_guard lock(mutex_);
        most_ = std::max(most_, ++living_);
        return {source.get(), [this, source](FinalVideoSource*) mutable {
                    source.reset();
                    std::lock_guard lock(mutex_);
                    --living_;
                }};
    }
    int most() {
        std::lock_guard lock(mutex_);
        return most_;
    }
    int living() {
        std::lock_guard lock(mutex_);
        return living_;
    }

private:
    FinalVideoFrameSourcing& sources_;
    std::mutex mutex_;
    int living_ = 0;
    int most_ = 0;
};

// More recordings than the pass decodes at once: each gets its copy, with no more full-size
// decoders alive at a time than the pass allows; a cancellation stops every one of them.
TEST_F(ScreenVideoProxies, ThePassDecodesAFewRecordingsAtATimeAndACancelStopsThemAll) {
    const std::vector<double> times{0, 1.0 / 30, 2.0 / 30};
    const std::size_t recordings = FinalScreenVideoProxies::kConcurrentRecordings + 2;
    std::vector<FinalScreenVideoUse> uses(recordings);
    for (std::size_t index = 0; index < recordings; ++index) {
        uses[index].location = {package(), "Assets/Backgrounds/asset_shot.mp4"};
        uses[index].content = "content-" + std::to_string(index);
        uses[index].sourceTimes = [&](const scene::SceneVideoPlaybackSourceRange&) {
            return times;
        };
        uses[index].drawing = [](int width, int height) {
            return FinalScreenVideoDrawing{0.25, {0, 0, width, height}};
        };
    }
    CountedVideoSourcing counted(videos);
    {
        FinalScreenVideoProxies proxies(counted, std::int64_t{1} << 30);
        proxies.prepare(uses, {times, folder.path(), {}}, {});
        EXPECT_EQ(proxies.proxyCount(), recordings);
        EXPECT_LE(counted.most(), FinalScreenVideoProxies::kConcurrentRecordings);
        EXPECT_EQ(counted.living(), 0);
    }
    std::stop_source stop;
    FinalScreenVideoProxies cancelled(counted, std::int64_t{1} << 30);
    const FinalExportPreparation pass{times, folder.path(), [&](double) { stop.request_stop(); }};
    EXPECT_THROW(cancelled.prepare(uses, pass, stop.get_token()), support::OperationCancelled);
    EXPECT_EQ(counted.living(), 0);
    EXPECT_LT(cancelled.proxyCount(), recordings);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A folder without room for copies: one in memory (tmpfs), whose files would be the export's
// memory, or one whose free space the export's own output needs. No copy is made there and the
// screens show the direct decoders' frames.
TEST_F(ScreenVideoProxies, AFolderWithoutRoomTakesNoCopy) {
    struct statfs system {};
    const bool shm = ::statfs("/dev/shm", &system) == 0 && system.f_type == TMPFS_MAGIC;
    // A folder of this test's own there, removed only once empty.
    std::string pattern = "/dev/shm/mirel-proxy-test-XXXXXX";
    const std::filesystem::path inMemory =
        shm && ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : "";
    constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();
    ASSERT_GT(ScreenVideoProxySpace::of(folder.path()), 0);
    EXPECT_EQ(ScreenVideoProxySpace::of(folder.path(), kAll), 0);
    EXPECT_EQ(ScreenVideoProxySpace::of(folder.path() / "missing"), 0);
    const std::vector<double> times{0, 1.0 / 30};
    const auto doc = document(SceneBackgroundMediaContentMode::fill);
    const auto direct = shown(doc, times, nullptr);
    struct Case {
        const char* name;
        std::filesystem::path folder;
        std::int64_t reserved;
    };
    std::vector<Case> cases{{"the output's", folder.path(), kAll}};
    if (!inMemory.empty()) {
        EXPECT_EQ(ScreenVideoProxySpace::of(inMemory), 0);
        cases.push_back({"in memory", inMemory, 0});
    }
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const FinalExportPreparation preparation{times, test.folder, {}, test.reserved};
        const auto copies = shown(doc, times, &preparation);
        ASSERT_EQ(copies.size(), direct.size());
        for (std::size_t frame = 0; frame < direct.size(); ++frame) {
            EXPECT_EQ(copies[frame].size, direct[frame].size);
            EXPECT_EQ(copies[frame].image->bytes, direct[frame].image->bytes);
        }
    }
    if (!inMemory.empty()) {
        std::filesystem::remove(inMemory);
    }
}

// The copies' pass within a space: one without room for the recording's copy (not even for a
// picture of it) leaves it to the direct path and gives back what it took; one with room keeps
// it. (A picture refused after others: ScreenVideoProxyFile's test.)
TEST_F(ScreenVideoProxies, ACopyThatOutgrowsItsSpaceIsDroppedAndGivesItBack) {
    const std::vector<double> times{0, 1.0 / 30, 2.0 / 30, 3.0 / 30};
    FinalScreenVideoUse use;
    use.location = {package(), "Assets/Backgrounds/asset_shot.mp4"};
    use.content = "asset_shot";
    use.sourceTimes = [&](const scene::SceneVideoPlaybackSourceRange&) { return times; };
    use.drawing = [](int width, int height) {
        return FinalScreenVideoDrawing{0.25, {0, 0, width, height}};
    };
    const FinalExportPreparation pass{times, folder.path(), {}};
    for (const std::int64_t space : {std::int64_t{1} << 30, std::int64_t{2000}}) {
        SCOPED_TRACE(space);
        FinalScreenVideoProxies proxies(videos, space);
        proxies.prepare({use}, pass, {});
        EXPECT_EQ(proxies.proxyCount(), space > 2000 ? 1U : 0U);
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

// A still drawn through the uncached sourcing opens decoders of its own, which go with its
// session: the shared resources keep none of them afterwards, where a session on the shared
// sourcing leaves its decoder there for the next one. Both show the same frame.
TEST_F(ScreenVideoProxies, AStillsDecodersGoWithItsSession) {
    const auto doc = document(SceneBackgroundMediaContentMode::fill);
    const auto record = testing::assetRecord("asset_shot", SceneBackgroundMediaKind::video,
                                             SceneProjectMediaDestination::screen, "mp4");
    const std::string content = record.sha256 + "/" + std::to_string(record.byteCount);
    FinalUncachedVideoSourcing still{videos};
    const auto drawn = [&](FinalVideoFrameSourcing& sourcing) {
        fakes.assembly.placedInstalls.clear();
        {
            FinalRenderSession session(doc, package(), {fakes.assembly, fakes.backdrop, sourcing},
                                       OutputSize{8, 8}, {});
            session.image(0, false, {});
        }
        return fakes.assembly.placedInstalls;
    };

    const auto fromStill = drawn(still);
    EXPECT_EQ(shared.sharedVideoDecoderCount(package(), content), 0u);
    EXPECT_TRUE(shared.cachedVideoKeys().empty());
    const auto fromShared = drawn(videos);
    EXPECT_EQ(shared.sharedVideoDecoderCount(package(), content), 1u);
    ASSERT_FALSE(fromStill.empty());
    ASSERT_EQ(fromStill.size(), fromShared.size());
    ASSERT_TRUE(fromStill.back().image && fromShared.back().image);
    EXPECT_EQ(fromStill.back().image->bytes, fromShared.back().image->bytes);
}

// The share of its texture a screen needs: its drawn rectangle's sides against the texture's,
// long against long (a rectangle turned on the frame takes both), with the margin, between the
// smallest copy and the texture; the texture's own size for a rectangle that is not finite.
TEST(FinalScreenDrawnSize, ATextureShareCoversTheDrawnRectangle) {
    using FinalScreenDrawnSize::textureShare;
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        engine::ScreenRect drawn;
        double textureWidth;
        double textureHeight;
        double share;
    };
    const Case cases[] = {
        {"upright, a quarter of the texture", {10, 20, 236, 512}, 944, 2048, 0.3125},
        {"landscape on a portrait texture", {0, 0, 512, 236}, 944, 2048, 0.3125},
        // The short side decides: 1.25 x 472 / 944.
        {"turned on the frame", {0, 0, 480, 472}, 944, 2048, 0.625},
        {"smaller than the smallest copy", {0, 0, 10, 20}, 944, 2048, 128.0 / 2048},
        {"edge on", {0, 0, 0, 400}, 944, 2048, 1.25 * 400 / 2048},
        {"larger than the texture", {-900, -900, 3000, 4000}, 944, 2048, 1},
        {"infinite", {0, 0, kInfinity, 10}, 944, 2048, 1},
        {"a texture without pixels", {0, 0, 10, 20}, 0, 2048, 1},
        {"a texture of no size", {0, 0, 10, 20}, kNaN, 2048, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_NEAR(textureShare(test.drawn, test.textureWidth, test.textureHeight), test.share,
                    1e-9);
    }
}

// A screen's drawn rectangle is its own nodes' (not the body's) as the camera projects them; none
// for a surface the model lacks or a screen reaching behind the camera.
TEST(FinalScreenDrawnSize, AScreensDrawnBoundsAreItsOwnNodesInFrontOfTheCamera) {
    const auto quad = [](const std::string& name, float halfWidth, float halfHeight) {
        engine::MeshData mesh;
        mesh.positions = {{-halfWidth, -halfHeight, 0},
                          {halfWidth, -halfHeight, 0},
                          {halfWidth, halfHeight, 0},
                          {-halfWidth, halfHeight, 0}};
        mesh.elements = {{{0, 1, 2, 0, 2, 3}}};
        auto node = engine::Node::make(name);
        node->geometry = engine::Geometry::make(std::move(mesh));
        node->geometry->materials = {engine::Material::make(name)};
        return node;
    };
    // A 2 x 4 screen before a 3 x 6 body, 10 units before a camera of 60 degrees.
    auto device = engine::Node::make("device");
    device->addChild(quad("Body", 1.5f, 3));
    engine::Node& screen = device->addChild(quad("Screen", 1, 2));
    const auto projection = engine::ViewProjection::make(
        engine::Matrix4::translation({0, 0, 10}), 60, engine::DepthRange{1, 100}, 1000, 1000);
    const auto drawn = FinalScreenDrawnSize::drawnBounds(*device, "Screen", projection);
    ASSERT_TRUE(drawn.has_value());
    const double halfHeight = 0.2 / std::tan(M_PI / 6) * 500;
    EXPECT_NEAR(drawn->height, 2 * halfHeight, 0.5);
    EXPECT_NEAR(drawn->width, halfHeight, 0.5);
    EXPECT_NEAR(drawn->y, 500 - halfHeight, 0.5);
    EXPECT_FALSE(FinalScreenDrawnSize::drawnBounds(*device, "Glass", projection).has_value());
    // Turned to reach from 2 before the camera to 2 behind it.
    screen.orientation = engine::Quaternion::fromAxisAngle({1, 0, 0}, static_cast<float>(M_PI / 2));
    screen.position = {0, 0, 10};
    EXPECT_FALSE(FinalScreenDrawnSize::drawnBounds(*device, "Screen", projection).has_value());
}

// A portrait screen laid back (a phone on a table seen from the front) is drawn wider than tall:
// its copy still keeps as many pixels across as the screen is drawn across.
TEST(FinalScreenDrawnSize, AScreenLaidBackKeepsItsDrawnWidth) {
    engine::MeshData mesh;
    mesh.positions = {{-1, -2, 0}, {1, -2, 0}, {1, 2, 0}, {-1, 2, 0}};
    mesh.elements = {{{0, 1, 2, 0, 2, 3}}};
    auto device = engine::Node::make("device");
    auto node = engine::Node::make("Screen");
    node->geometry = engine::Geometry::make(std::move(mesh));
    node->geometry->materials = {engine::Material::make("Screen")};
    engine::Node& screen = device->addChild(std::move(node));
    screen.orientation = engine::Quaternion::fromAxisAngle({1, 0, 0}, static_cast<float>(1.22));
    const auto projection = engine::ViewProjection::make(
        engine::Matrix4::translation({0, 0, 10}), 60, engine::DepthRange{1, 100}, 1000, 1000);
    const auto drawn = FinalScreenDrawnSize::drawnBounds(*device, "Screen", projection);
    ASSERT_TRUE(drawn.has_value());
    ASSERT_GT(drawn->width, drawn->height);
    // Its bounds alone would take it as drawn 1000 / 2000 of the long edge.
    EXPECT_LT(FinalScreenDrawnSize::textureShare(*drawn, 1000, 2000) * 1000, drawn->width);
    const auto share = FinalScreenDrawnSize::drawnShare(*device, "Screen", projection, 1000, 2000);
    ASSERT_TRUE(share.has_value());
    EXPECT_GE(*share * 1000, FinalScreenDrawnSize::kMargin * drawn->width - 1);
    EXPECT_LE(*share * 1000, FinalScreenDrawnSize::kMargin * drawn->width + 1);
}

// A copy is as large as its screen is drawn at most over the export, with the margin, whatever
// its texture's size: small for a phone small in the frame, the smallest for one never in it, the
// texture's size for one that fills it or whose drawn size cannot be worked out (a camera within
// the phone), and for a camera that zooms in over the range the size at the range's end.
TEST_F(ScreenVideoProxies, ACopyIsAsLargeAsItsScreenIsDrawnOverTheExport) {
    const std::vector<double> times{0, 0.5, 1};
    const OutputSize output{640, 360};
    const std::string screenMaterial =
        fakes.assembly.resolveModel("mirel.phone.standard", {}).screenSurfaces.front().materialName;
    // The copy's size, and the height the screen is drawn at the most over `times`.
    struct Measured {
        std::pair<int, int> copy;
        double drawnHeight = 0;
    };
    const auto measure = [&](const scene::SceneDocument& doc) {
        const FinalExportPreparation preparation{times, folder.path(), {}};
        FinalRenderSession session(doc, package(), {fakes.assembly, fakes.backdrop, videos}, output,
                                   {}, &preparation);
        Measured measured;
        for (const double time : times) {
            fakes.assembly.placedInstalls.clear();
            session.image(time, false, {});
            if (fakes.assembly.placedInstalls.size() != 1) {
                ADD_FAILURE() << "the screen showed no frame";
                return measured;
            }
            measured.copy = fakes.assembly.placedInstalls.back().size;
            // The screen as the rendered frame posed it (the resolver takes a mutable tree).
            engine::Node* device = nullptr;
            const_cast<engine::Node&>(session.scene().root()).visit([&](engine::Node& node) {
                if (node.name == "MirelDeviceInstance:device_primary") {
                    device = &node;
                }
                return device == nullptr;
            });
            const auto projection = engine::ViewProjection::make(
                session.scene(), *session.scene().pointOfView(), static_cast<float>(output.width),
                static_cast<float>(output.height));
            const auto drawn =
                device ? FinalScreenDrawnSize::drawnBounds(*device, screenMaterial, projection)
                       : std::nullopt;
            if (drawn && drawn->x + drawn->width > 0 && drawn->x < output.width &&
                drawn->y + drawn->height > 0 && drawn->y < output.height) {
                measured.drawnHeight = std::max<double>(measured.drawnHeight, drawn->height);
            }
        }
        return measured;
    };
    // A landscape recording filling a portrait screen: the frame's height is the screen's.
    const auto expectDrawnSize = [](const Measured& measured) {
        EXPECT_GE(measured.copy.second, FinalScreenDrawnSize::kMargin * measured.drawnHeight - 1);
        EXPECT_LE(measured.copy.second, FinalScreenDrawnSize::kMargin * measured.drawnHeight + 3);
    };
    const std::pair<int, int> textureSize{672, kRecordingHeight};
    {
        SCOPED_TRACE("small in the frame");
        const Measured small = measure(document(SceneBackgroundMediaContentMode::fill));
        ASSERT_GT(small.drawnHeight, 0);
        // Within the frame, and far smaller than the texture.
        EXPECT_LT(small.drawnHeight, output.height);
        expectDrawnSize(small);
        EXPECT_LT(small.copy.second, textureSize.second / 3);
    }
    {
        SCOPED_TRACE("out of the frame");
        const Measured outside =
            measure(document(SceneBackgroundMediaContentMode::fill, 1, std::nullopt, 20));
        EXPECT_EQ(outside.drawnHeight, 0);
        EXPECT_NEAR(outside.copy.second, FinalScreenDrawnSize::kSmallestLongEdge, 2);
    }
    for (const double distance : {0.1, 0.001}) {
        SCOPED_TRACE(distance == 0.1 ? "filling the frame" : "within the phone");
        const Measured large = measure(document(SceneBackgroundMediaContentMode::fill, distance));
        EXPECT_NEAR(large.copy.first, textureSize.first, 6);
        EXPECT_NEAR(large.copy.second, textureSize.second, 6);
    }
    {
        SCOPED_TRACE("zooming in");
        const Measured zooming = measure(document(SceneBackgroundMediaContentMode::fill, 1, 0.4));
        const Measured end = measure(document(SceneBackgroundMediaContentMode::fill, 0.4));
        expectDrawnSize(zooming);
        EXPECT_EQ(zooming.copy, end.copy);
        EXPECT_LT(zooming.copy.second, textureSize.second);
    }
}

// A file's pictures take their bytes from its space: one that does not fit is refused (ENOSPC)
// and leaves the pictures before readable; closing the file gives its bytes back.
TEST(ScreenVideoProxyFile, KeepsItsPicturesWithinItsSpace) {
    mirel::testing::TemporaryDirectory folder;
    // Noisy frames, each of its own, so that each codes to a picture of some size.
    std::vector<engine::ImageData> frames(3);
    std::uint32_t seed = 7;
    for (auto& frame : frames) {
        frame.width = 96;
        frame.height = 64;
        frame.bytes.resize(96 * 64 * 4);
        for (std::size_t byte = 0; byte < frame.bytes.size(); ++byte) {
            seed = seed * 1664525 + 1013904223;
            frame.bytes[byte] = byte % 4 == 3 ? 255 : static_cast<std::uint8_t>(seed >> 24);
        }
    }
    const auto measuring = std::make_shared<ScreenVideoProxySpace>(std::int64_t{1} << 30);
    std::vector<engine::ImageData> expected;
    std::int64_t firstTwo = 0;
    {
        ScreenVideoProxyFile file(folder.path(), 48, 32, measuring);
        for (std::size_t index = 0; index < 2; ++index) {
            file.append(frames[index], 0, 0, 96, 64);
            expected.push_back(file.image(index));
        }
        firstTwo = (std::int64_t{1} << 30) - measuring->left();
        ASSERT_GT(firstTwo, 0);
    }
    EXPECT_EQ(measuring->left(), std::int64_t{1} << 30);

    const auto space = std::make_shared<ScreenVideoProxySpace>(firstTwo);
    {
        ScreenVideoProxyFile file(folder.path(), 48, 32, space);
        EXPECT_EQ(file.append(frames[0], 0, 0, 96, 64), 0U);
        EXPECT_EQ(file.append(frames[1], 0, 0, 96, 64), 1U);
        EXPECT_EQ(space->left(), 0);
        try {
            file.append(frames[2], 0, 0, 96, 64);
            ADD_FAILURE() << "a picture beyond the space was kept";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), ENOSPC);
        }
        EXPECT_EQ(file.count(), 2U);
        EXPECT_EQ(file.image(0).bytes, expected[0].bytes);
        EXPECT_EQ(file.image(1).bytes, expected[1].bytes);
        EXPECT_EQ(space->left(), 0);
    }
    EXPECT_EQ(space->left(), firstTwo);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

}  // namespace
}  // namespace mirel::render
