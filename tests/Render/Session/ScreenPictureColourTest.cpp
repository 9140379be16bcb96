// A user's picture on a device screen keeps its colours: a chart of flat patches (primaries,
// greys, skin tones and a 24-patch colour chart) shown head-on on each shipped device kind, in
// the default scene (the default environment, simple lighting, the reflection probe, glass
// reflections), rendered by the offline render session on the real canvas building blocks, with
// camera HDR off and on. Each patch's centre is compared with the source in CIEDE2000.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Engine/Box.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Quaternion.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Render/Media/FinalRenderResources.h"
#include "Mirel/Render/Movie/MovieFrameEncoder.h"
#include "Mirel/Render/Output/RenderSceneOutputSettings.h"
#include "Mirel/Render/Session/FinalCanvasAssembly.h"
#include "Mirel/Render/Session/FinalCanvasBackdrop.h"
#include "Mirel/Render/Session/FinalRenderSession.h"
#include "Mirel/Render/Session/FinalResourcesVideoSourcing.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/ISO8601.h"
#include "Mirel/Support/SHA256.h"
#include "Render/Movie/MovieReadBack.h"
#include "Render/Session/SessionFakes.h"
#include "TestSupport/ColourChartVideo.h"
#include "TestSupport/ColourDifference.h"
#include "TestSupport/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace mirel::render {
namespace {

namespace fs = std::filesystem;

using mirel::testing::deltaE2000;
using mirel::testing::Lab;
using mirel::testing::labFromSRGB;

// The published test pairs of Sharma, Wu and Dalal, with their differences.
TEST(ScreenPictureColourDeltaE, MatchesThePublishedPairs) {
    struct Pair {
        Lab first;
        Lab second;
        double expected;
    };
    const Pair pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
        {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
        {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
        {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
        {{2.0776, 0.0795, -1.135}, {0.9033, -0.0636, -0.5514}, 0.9082},
    };
    for (const Pair& pair : pairs) {
        EXPECT_NEAR(deltaE2000(pair.first, pair.second), pair.expected, 1e-4);
        EXPECT_NEAR(deltaE2000(pair.second, pair.first), pair.expected, 1e-4);
    }
}

// ---- The patch picture ----

using Patch = mirel::testing::ColourPatch;
constexpr int kColumns = mirel::testing::kColourChartColumns;
constexpr int kRows = mirel::testing::kColourChartRows;
constexpr const auto& kPatches = mirel::testing::kColourChartPatches;

// The chart at the screen's own pixel proportions, the patches filling it edge to edge; with
// `onlyBlack` every patch is black.
void writePatchPicture(const fs::path& file, int width, int height, bool onlyBlack) {
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const Patch& p = kPatches[static_cast<std::size_t>(row * kColumns + column)];
            const int left = column * width / kColumns;
            const int top = row * height / kRows;
            painter.fillRect(left, top, (column + 1) * width / kColumns - left,
                             (row + 1) * height / kRows - top,
                             onlyBlack ? QColor(0, 0, 0) : QColor(p.r, p.g, p.b));
        }
    }
    painter.end();
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string()), "PNG"));
}

// ---- The scene ----

constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr const char* kInstance = "device_primary";
constexpr const char* kScreenSlot = "primary";
constexpr const char* kAsset = "asset_screen_patches";

struct DeviceCase {
    const char* deviceID;
    int pictureWidth;
    int pictureHeight;
    bool landscape;
};

// One device of each kind, its picture at a quarter of the screen's pixel size.
const DeviceCase kDevices[] = {
    {"mirel.phone.standard", 295, 639, false},
    {"mirel.tablet.eleven", 417, 597, false},
    {"mirel.laptop.fourteen", 756, 491, true},
    {"mirel.watch.fortyfive", 396, 484, false},
};

// How the camera sees the screen: head-on, or turned about the screen's centre as the shipped
// templates turn theirs (8 degrees down, 18 to the side).
struct View {
    const char* name;
    bool hdr;
    double pitchDegrees;
    double yawDegrees;
};
const View kViews[] = {
    {"head-on", false, 0, 0},
    {"head-on, HDR", true, 0, 0},
    {"as a template", false, -8, -18},
};

// A rendered frame with what it takes to find a point of the screen in it.
struct Shot {
    engine::ImageData frame;
    engine::Box screenBounds;  // in the screen node's space
    engine::Matrix4 screenWorld;
    engine::ViewProjection view;
    double cellPixels = 0;  // about the smaller side of a patch, in pixels

    // The pixel over the screen point (u, v): u from the left edge, v from the top, 0 to 1.
    std::array<int, 2> pixel(double u, double v) const {
        const engine::Vector3 size = screenBounds.maximum - screenBounds.minimum;
        const engine::Vector3 point{screenBounds.minimum.x + size.x * static_cast<float>(u),
                                    screenBounds.maximum.y - size.y * static_cast<float>(v),
                                    screenBounds.maximum.z};
        const engine::Vector3 at = view.project(screenWorld.transformPoint(point));
        return {static_cast<int>(at.x), static_cast<int>(at.y)};
    }

    // The mean 8-bit sRGB colour of the square of pixels `reach` either side of (u, v).
    std::array<int, 3> colourAt(double u, double v, int reach) const {
        const auto [cx, cy] = pixel(u, v);
        double sum[3] = {0, 0, 0};
        int count = 0;
        for (int y = cy - reach; y <= cy + reach; ++y) {
            for (int x = cx - reach; x <= cx + reach; ++x) {
                if (x < 0 || y < 0 || x >= frame.width || y >= frame.height) {
                    continue;
                }
                const std::uint8_t* p =
                    frame.bytes.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4;
                for (int c = 0; c < 3; ++c) {
                    sum[c] += p[c];
                }
                ++count;
            }
        }
        std::array<int, 3> result{};
        for (int c = 0; c < 3; ++c) {
            result[static_cast<std::size_t>(c)] =
                static_cast<int>(std::lround(sum[c] / std::max(count, 1)));
        }
        return result;
    }
};

struct PatchResult {
    double mean = 0;
    double worst = 0;
    std::string report;
};

// A screen video of the chart: ffmpeg's filter chain and output options that encode it (see
// writeColourChartVideo).
struct ScreenVideo {
    const char* name;
    std::string filters;
    std::vector<std::string> tags;
};

class ScreenPictureColour : public ::testing::Test {
protected:
    static fs::path shippedResources() { return testing::shippedDevices().parent_path(); }

    // A document with the device alone at the origin showing the picture (or the video), turned
    // by `rotation`, in the default scene, seen by the default camera (its lens and field of
    // view) turned by the view about `pivot`, `distance` away.
    static scene::SceneDocument document(const DeviceCase& device, const fs::path& package,
                                         engine::Quaternion rotation, engine::Vector3 pivot,
                                         double distance, const View& view, bool video) {
        const auto kind =
            video ? scene::SceneBackgroundMediaKind::video : scene::SceneBackgroundMediaKind::image;
        scene::SceneDocument result;
        result.projectID = "project_screen_colours";
        result.revision = 2;
        result.canvas.width = kWidth;
        result.canvas.height = kHeight;
        result.canvas.colorSpace = "sRGB";
        scene::SceneDeviceInstance instance;
        instance.id = kInstance;
        instance.deviceID = device.deviceID;
        instance.transform.rotation.x = rotation.x;
        instance.transform.rotation.y = rotation.y;
        instance.transform.rotation.z = rotation.z;
        instance.transform.rotation.w = rotation.w;
        scene::SceneDeviceScreenPresentation presentation;
        if (device.landscape) {
            presentation.orientation = scene::SceneDeviceScreenOrientation::landscape;
            presentation.orientationPolicy = scene::SceneDeviceScreenOrientationPolicy::landscape;
        }
        scene::SceneBackgroundMediaSettings media;
        media.reference = {kAsset, kind, scene::SceneBackgroundMediaOrigin::importedFile};
        if (video) {
            media.videoPlayback = scene::SceneBackgroundVideoPlayback{};
        }
        presentation.media = media;
        instance.screenPresentations[kScreenSlot] = presentation;
        instance.screenContent[kScreenSlot] = kAsset;
        result = scene::SceneDeviceProjection::applying({instance}, result);

        const std::string relative = assetPath(video);
        const fs::path file = package / relative;
        scene::SceneBackgroundAssetRecord record;
        record.id = kAsset;
        record.kind = kind;
        record.relativePath = relative;
        record.contentTypeIdentifier = video ? "public.mpeg-4" : "public.png";
        record.byteCount = static_cast<std::int64_t>(fs::file_size(file));
        record.sha256 = "sha256:" + support::sha256HexOfFile(file);
        record.operationID = "import-patches";
        record.destination = scene::SceneProjectMediaDestination::screen;
        record.screenTarget =
            scene::SceneDeviceScreenTarget{kInstance, device.deviceID, kScreenSlot, presentation};
        record.importedSettings = media;
        record.previousRevision = 1;
        record.revision = 2;
        record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
        result = scene::SceneBackgroundAssetProjection::replacing(record, result);

        scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
        constexpr double kUnit = FinalRenderSession::kDocumentUnitScale;
        camera.rig.pivot = {pivot.x / kUnit, pivot.y / kUnit, pivot.z / kUnit};
        camera.rig.cameraLocalPosition = {0, 0, distance / kUnit};
        camera.rig.orbitRotationDegrees = {view.pitchDegrees, view.yawDegrees, 0};
        camera.lensEffects.hdr.enabled = view.hdr;
        return scene::SceneCameraProjection::applying(camera, result);
    }

    static std::string assetPath(bool video) {
        return std::string("Assets/Backgrounds/") + kAsset + (video ? ".mp4" : ".png");
    }

    std::unique_ptr<FinalRenderSession> session(const scene::SceneDocument& document,
                                                const fs::path& package) {
        return std::make_unique<FinalRenderSession>(
            document, package, FinalSceneBuildingBlocks{assembly_, backdrop_, videos_},
            std::nullopt, std::stop_token{});
    }

    static const engine::Node& screenNode(const engine::Scene& scene) {
        const engine::Node* screen = scene.root().childNode("Screen", true);
        EXPECT_NE(screen, nullptr);
        return *screen;
    }

    // Renders the device with its screen facing the camera's rest direction and filling most of
    // the frame, seen as `view` says, showing the patch picture (or an all-black one, or the
    // chart as `video` encodes it, at the picture's size made even).
    Shot shoot(const DeviceCase& device, const View& view, const fs::path& folder,
               bool onlyBlack = false, const ScreenVideo* video = nullptr) {
        const fs::path package =
            folder / (std::string(device.deviceID) + "-" + std::to_string(shots_++));
        fs::create_directories(package / "Assets" / "Backgrounds");
        const fs::path asset = package / assetPath(video != nullptr);
        if (video != nullptr) {
            EXPECT_TRUE(mirel::testing::writeColourChartVideo(
                asset, (device.pictureWidth + 1) / 2 * 2, (device.pictureHeight + 1) / 2 * 2,
                video->filters, video->tags));
        } else {
            writePatchPicture(asset, device.pictureWidth, device.pictureHeight, onlyBlack);
        }
        const bool isVideo = video != nullptr;

        // First, where the screen faces with the device unturned at the origin.
        const auto probe = session(document(device, package, {}, {}, 300, view, isVideo), package);
        const engine::Node& unturned = screenNode(probe->scene());
        const engine::Vector3 normal =
            unturned.worldTransform().transformDirection({0, 0, 1}).normalized();
        const engine::Quaternion turn = engine::Quaternion::rotationBetween(normal, {0, 0, 1});
        const engine::Box local = unturned.geometry->boundingBox();
        const engine::Vector3 centre = turn.rotate(
            unturned.worldTransform().transformPoint((local.minimum + local.maximum) * 0.5f));
        const engine::Vector3 size = local.maximum - local.minimum;
        const double halfAngle = scene::SceneCameraSettings::workspaceDefault().fieldOfViewDegrees *
                                 std::numbers::pi / 360;
        // The screen fills four fifths of the frame's height or width, whichever it meets first.
        const double extent = std::max<double>(size.y, size.x * kHeight / kWidth);
        const double distance = extent / 0.8 / 2 / std::tan(halfAngle);

        const auto render =
            session(document(device, package, turn, centre, distance, view, isVideo), package);
        Shot shot{render->image(0, true, {}), local, {}, {}, 0};
        EXPECT_EQ(shot.frame.width, kWidth);
        if (const char* dump = std::getenv("MIREL_SCREEN_COLOUR_DUMP")) {
            const std::string name =
                std::string(device.deviceID) + " " + view.name + (onlyBlack ? " black" : "") +
                (video != nullptr ? std::string(" ") + video->name : "") + ".png";
            QImage(shot.frame.bytes.data(), shot.frame.width, shot.frame.height,
                   QImage::Format_RGBA8888)
                .save(QString::fromStdString((fs::path(dump) / name).string()));
        }
        shot.screenWorld = screenNode(render->scene()).worldTransform();
        shot.view = engine::ViewProjection::make(render->scene(), *render->scene().pointOfView(),
                                                 kWidth, kHeight);
        shot.cellPixels = 0.8 * kHeight / extent * std::min(size.x / kColumns, size.y / kRows);
        return shot;
    }

    // Every patch's centre (the mean of a tenth of a cell either side) against its source.
    static PatchResult measurePatches(const Shot& shot) {
        const int reach = std::max(1, static_cast<int>(shot.cellPixels * 0.1));
        PatchResult result;
        std::ostringstream report;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                const int index = row * kColumns + column;
                const Patch& source = kPatches[static_cast<std::size_t>(index)];
                const auto seen =
                    shot.colourAt((column + 0.5) / kColumns, (row + 0.5) / kRows, reach);
                const double difference = deltaE2000(labFromSRGB(source.r, source.g, source.b),
                                                     labFromSRGB(seen[0], seen[1], seen[2]));
                result.mean += difference / static_cast<double>(kPatches.size());
                result.worst = std::max(result.worst, difference);
                report << " #" << index << " (" << source.r << "," << source.g << "," << source.b
                       << ") shows (" << seen[0] << "," << seen[1] << "," << seen[2]
                       << "): " << std::round(difference * 10) / 10 << "\n";
            }
        }
        result.report = report.str();
        return result;
    }

    catalog::BundledDeviceCatalogFastIndex devices_{testing::shippedDevices(), nullptr};
    catalog::BundledDeviceModelResolver models_{devices_};
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex_{shippedResources()};
    catalog::BundledEnvironmentPresetCatalogProvider presets_{presetIndex_};
    FinalRenderResources resources_{presets_};
    FinalCanvasAssembly assembly_{models_};
    FinalCanvasBackdrop backdrop_{resources_};
    FinalResourcesVideoSourcing videos_{resources_};
    int shots_ = 0;
};

// No patch strays further than 10 from its source and the mean stays within 3: no key light's
// highlight on the glass, no film or veil over the picture, and HDR leaves the screen alone.
TEST_F(ScreenPictureColour, EveryDeviceKindShowsThePictureAtItsColours) {
    const mirel::testing::TemporaryDirectory folder;
    for (const DeviceCase& device : kDevices) {
        for (const View& view : kViews) {
            SCOPED_TRACE(std::string(device.deviceID) + ", " + view.name);
            const PatchResult result = measurePatches(shoot(device, view, folder.path()));
            EXPECT_LE(result.mean, 3) << result.report;
            EXPECT_LE(result.worst, 10) << result.report;
            if (std::getenv("MIREL_SCREEN_COLOUR_DUMP") != nullptr) {
                std::printf("%s, %s: mean %.2f, worst %.2f\n", device.deviceID, view.name,
                            result.mean, result.worst);
            }
        }
    }
}

// A black picture shows the room's reflection faintly and softly: down the screen's middle the
// level never jumps between neighbouring points (no mirrored horizon with a hard edge) and stays
// far below a grey veil.
TEST_F(ScreenPictureColour, TheGlassReflectionOverABlackPictureIsFaintAndHasNoEdge) {
    const mirel::testing::TemporaryDirectory folder;
    const Shot shot = shoot(kDevices[0], kViews[0], folder.path(), true);
    int previous = -1;
    int brightest = 0;
    for (int step = 1; step < 50; ++step) {
        const double v = step / 50.0;
        const auto c = shot.colourAt(0.5, v, 1);
        const int level = std::max({c[0], c[1], c[2]});
        brightest = std::max(brightest, level);
        if (previous >= 0) {
            EXPECT_LE(std::abs(level - previous), 3) << "at " << v;
        }
        previous = level;
    }
    EXPECT_LE(brightest, 30);
}

// The chart as the screen videos of the issue's kinds: HD and phone screen recordings (BT.709,
// limited range), phones writing full range (yuvj420p) and SD video (BT.601).
const ScreenVideo kScreenVideos[] = {
    {"BT.709 limited",
     "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p",
     {"-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range",
      "tv"}},
    {"BT.709 full",
     "scale=out_color_matrix=bt709:out_range=pc,format=yuvj420p",
     {"-colorspace", "bt709", "-color_range", "pc"}},
    {"BT.601 limited",
     "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p",
     {"-colorspace", "smpte170m", "-color_range", "tv"}},
};

// Frame 0 of a two-frame H.264 movie of `frame`, written by the export's encoder and read back.
engine::ImageData throughAMovie(const engine::ImageData& frame, const fs::path& file) {
    RenderSceneOutputSettings settings;
    settings.width = frame.width;
    settings.height = frame.height;
    settings.frameRate = 30;
    settings.quality = 0.9;
    settings.movieCodec = RenderMovieCodec::h264;
    settings.movieContainer = RenderMovieContainer::mp4;
    MovieFrameEncoder encoder(file, frame.width, frame.height, 30, FinalOutputColorSpace::sRGB,
                              settings, false);
    encoder.append({frame}, 0, 30);
    encoder.append({frame}, 1, 30);
    encoder.finish();
    const auto frames = mirel::testing::movie::decodeFrames(file);
    engine::ImageData result = frame;
    if (!frames.empty()) {
        result.bytes = frames.front();
    }
    return result;
}

// The chart as a screen video in each of those encodings, on the phone's screen head-on in the
// default scene, keeps its colours in a still and in a movie as the picture does: mean within
// 1.2 and no patch over 5.
TEST_F(ScreenPictureColour, AScreenVideoKeepsItsColoursInAStillAndInAMovie) {
    const mirel::testing::TemporaryDirectory folder;
    for (const ScreenVideo& video : kScreenVideos) {
        SCOPED_TRACE(video.name);
        Shot shot = shoot(kDevices[0], kViews[0], folder.path(), false, &video);
        const PatchResult still = measurePatches(shot);
        EXPECT_LE(still.mean, 1.2) << still.report;
        EXPECT_LE(still.worst, 5) << still.report;
        shot.frame = throughAMovie(shot.frame, folder.path() / (std::string(video.name) + ".mp4"));
        const PatchResult movie = measurePatches(shot);
        EXPECT_LE(movie.mean, 1.2) << movie.report;
        EXPECT_LE(movie.worst, 5) << movie.report;
        if (std::getenv("MIREL_SCREEN_COLOUR_DUMP") != nullptr) {
            std::printf("%s: still mean %.2f, worst %.2f; movie mean %.2f, worst %.2f\n",
                        video.name, still.mean, still.worst, movie.mean, movie.worst);
        }
    }
}

// A phone's HDR recording (the chart as 10-bit BT.2020 HLG, made in linear light by ffmpeg's
// zscale) on the screen shows in a still as ffmpeg's own SDR conversion of that clip (linear
// light, BT.709 primaries, Hable's tone map without desaturation, BT.709) shows there: lightness
// within 1.5 L* on average and 4 at most, hues within 3° on average and 8° at most for the
// patches with colour, CIEDE2000 within 1.2 on average and 5 at most.
TEST_F(ScreenPictureColour, AnHDRScreenVideoShowsInAStillAsItsToneMappedConversion) {
    const mirel::testing::TemporaryDirectory folder;
    const std::string hybridLogGamma =
        "format=gbrpf32le,zscale=tin=iec61966-2-1:pin=bt709:rin=full:t=linear:npl=100:p=bt2020,"
        "zscale=pin=bt2020:tin=linear:npl=100:t=arib-std-b67:m=bt2020nc:r=tv,format=yuv420p10le";
    const ScreenVideo recording{"HLG",
                                hybridLogGamma,
                                {"-color_primaries", "bt2020", "-color_trc", "arib-std-b67",
                                 "-colorspace", "bt2020nc", "-color_range", "tv"}};
    const ScreenVideo converted{
        "HLG tone mapped by ffmpeg",
        hybridLogGamma +
            ",zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:"
            "desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p",
        {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", "-color_range",
         "tv"}};
    const Shot shown = shoot(kDevices[0], kViews[0], folder.path(), false, &recording);
    const Shot expected = shoot(kDevices[0], kViews[0], folder.path(), false, &converted);
    const int reach = std::max(1, static_cast<int>(shown.cellPixels * 0.1));
    double meanLightness = 0;
    double worstLightness = 0;
    double meanHue = 0;
    double worstHue = 0;
    double meanDeltaE = 0;
    double worstDeltaE = 0;
    int coloured = 0;
    std::ostringstream report;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const double u = (column + 0.5) / kColumns;
            const double v = (row + 0.5) / kRows;
            const auto a = shown.colourAt(u, v, reach);
            const auto b = expected.colourAt(u, v, reach);
            const Lab first = labFromSRGB(a[0], a[1], a[2]);
            const Lab second = labFromSRGB(b[0], b[1], b[2]);
            const double lightness = std::abs(first.l - second.l);
            meanLightness += lightness / static_cast<double>(kPatches.size());
            worstLightness = std::max(worstLightness, lightness);
            const double difference = deltaE2000(first, second);
            meanDeltaE += difference / static_cast<double>(kPatches.size());
            worstDeltaE = std::max(worstDeltaE, difference);
            double hue = 0;
            if (std::hypot(first.a, first.b) > 10 && std::hypot(second.a, second.b) > 10) {
                hue = std::abs(std::atan2(first.b, first.a) - std::atan2(second.b, second.a)) *
                      180 / std::numbers::pi;
                hue = std::min(hue, 360 - hue);
                meanHue += hue;
                worstHue = std::max(worstHue, hue);
                ++coloured;
            }
            report << " #" << row * kColumns + column << " (" << a[0] << "," << a[1] << "," << a[2]
                   << ") ffmpeg (" << b[0] << "," << b[1] << "," << b[2] << "): L* "
                   << std::round(lightness * 10) / 10 << ", hue " << std::round(hue * 10) / 10
                   << "\n";
        }
    }
    meanHue /= std::max(coloured, 1);
    EXPECT_LE(meanLightness, 1.5) << report.str();
    EXPECT_LE(worstLightness, 4) << report.str();
    EXPECT_LE(meanHue, 3) << report.str();
    EXPECT_LE(worstHue, 8) << report.str();
    EXPECT_LE(meanDeltaE, 1.2) << report.str();
    EXPECT_LE(worstDeltaE, 5) << report.str();
    if (std::getenv("MIREL_SCREEN_COLOUR_DUMP") != nullptr) {
        std::printf(
            "HLG still against ffmpeg's: L* mean %.2f worst %.2f, hue mean %.2f worst "
            "%.2f, dE2000 mean %.2f worst %.2f\n",
            meanLightness, worstLightness, meanHue, worstHue, meanDeltaE, worstDeltaE);
    }
}

}  // namespace
}  // namespace mirel::render
