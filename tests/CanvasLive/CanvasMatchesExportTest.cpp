// The live canvas is a preview of the export: the canvas's frame of a scene and frame 0 of its
// exports (a PNG still and an H.264 movie) at the same 16:9 size show the same framing, aspect,
// orientation and background. The canvas is built as a workspace builds it (shipped device
// catalog, environment presets, background and sky controllers) over inputs read from the
// document as the workspace's canvas session reads them; the exports run through the whole
// offline renderer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Live/Background/WorkspaceSceneBackgroundController.h"
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Canvas/Live/Screens/WorkspaceDeviceScreenState.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceModelResolver.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Render/Offline/RenderOutputEngine.h"
#include "Mirel/Render/Output/RenderFileURL.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneDeviceAppearanceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"
#include "Mirel/Support/SHA256.h"
#include "Render/Audio/AudioProjectFixture.h"
#include "Render/EndToEnd/ExportReadBack.h"
#include "Render/EndToEnd/RealProject.h"
#include "Render/Movie/MovieReadBack.h"
#include "Render/Validation/ValidationTestFiles.h"
#include "TestSupport/ColourChartVideo.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::canvas {
namespace {

namespace fs = std::filesystem;
namespace endToEnd = render::testing::endToEnd;
using workspace::testing::kHangTimeout;
using workspace::testing::waitUntil;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// The scene: the shipped phone turned 35° about the vertical axis and moved left of centre, a
// label above it, on a warm background colour, in a 1920 x 1080 project.
scene::SceneDocument turnedPhoneDocument() {
    scene::SceneDocument document;
    document.projectID = "project_canvas_export";
    document.revision = 3;
    document.canvas.width = 1920;
    document.canvas.height = 1080;
    document.canvas.duration = 0.4;
    document.canvas.colorSpace = "sRGB";
    scene::SceneDeviceInstance phone;
    phone.id = "device_primary";
    phone.deviceID = "mirel.phone.standard";
    const double half = 35.0 * M_PI / 360.0;
    phone.transform.rotation.y = std::sin(half);
    phone.transform.rotation.w = std::cos(half);
    phone.transform.position.x = -0.04;
    document = scene::SceneDeviceProjection::applying({phone}, document);
    scene::SceneBackgroundSettings background = scene::SceneBackgroundSettings::workspaceDefault();
    background.mode = scene::SceneBackgroundMode::color;
    background.color = {0.85, 0.45, 0.2, 1};
    document = scene::SceneBackgroundProjection::applying(background, document);
    auto labels = scene::SceneDirectionalLabelSettings::workspaceDefault();
    labels.setText("Mirel", scene::SceneDirectionalLabelSlot::top);
    return scene::SceneDirectionalLabelProjection::applying(labels, document);
}

// What the workspace's canvas session hands the canvas for `document` at time 0.
WorkspaceDeviceSceneInputs canvasInputs(const scene::SceneDocument& document,
                                        const fs::path& package) {
    WorkspaceDeviceSceneInputs inputs;
    inputs.devices = scene::SceneDeviceProjection::devices(document);
    inputs.appearance = scene::SceneDeviceAppearanceProjection::settings(document);
    const auto camera = scene::SceneCameraTimelineEvaluator::evaluate(document, 0);
    inputs.camera = camera.settings;
    inputs.orientationOverride = camera.orientation;
    inputs.background = scene::SceneBackgroundProjection::settings(document);
    inputs.environment = scene::SceneEnvironmentProjection::settings(document);
    inputs.labels = scene::SceneDirectionalLabelProjection::settings(document);
    inputs.labelsPosition = scene::SceneDirectionalLabelTimelineEvaluator::evaluate(document, 0);
    inputs.transformTimelinePresentation.documentRevision = document.revision;
    inputs.canvasSize = {static_cast<double>(document.canvas.width),
                         static_cast<double>(document.canvas.height)};
    inputs.projectURL = package;
    for (auto& record : scene::SceneBackgroundAssetProjection::validatedRecords(document)) {
        if (record.destination == scene::SceneProjectMediaDestination::screen) {
            inputs.screenAssetRecordsByID.emplace(record.id, std::move(record));
        }
    }
    return inputs;
}

// The live canvas of `inputs` as a workspace builds it, sized to the card.
struct ShippedCanvas {
    fs::path resources = *catalog::BundledCatalogLocation::resourcesRoot();
    QtWorkspaceSceneWorkScheduler schedulerOwner;
    WorkspaceSceneWorkScheduling& scheduler = schedulerOwner.scheduling();
    catalog::BundledDeviceModelResolver models{catalog::BundledDeviceCatalogFastIndex::shared()};
    WorkspaceDeviceRenderAssetResolver assets{models};
    catalog::BundledEnvironmentPresetCatalogIndex presetIndex{resources};
    catalog::BundledEnvironmentPresetCatalogProvider presets{presetIndex};
    WorkspaceDeviceRenderStatus renderStatus{scheduler};
    WorkspaceInitialResourceLoadStatus initialStatus{scheduler, nullptr};
    std::unique_ptr<WorkspaceCanvasView> view;
    // The screen state of the device last made (one device in these scenes).
    WorkspaceDeviceScreenState* screens = nullptr;

    explicit ShippedCanvas(WorkspaceDeviceSceneInputs inputs) {
        WorkspaceDeviceSceneServices services;
        services.scheduler = &scheduler;
        services.assetLoader = &assets;
        services.environment =
            std::make_unique<WorkspaceSceneEnvironmentController>(presets, scheduler);
        services.background = std::make_unique<WorkspaceSceneBackgroundController>(
            scheduler, std::make_shared<WorkspaceSceneSkyFactory>());
        WorkspaceSceneWorkScheduling* work = &scheduler;
        services.makeScreenState = [this, work](DeviceScreenInstallation& installation,
                                                std::function<void()> changed) {
            auto made = std::make_unique<WorkspaceDeviceScreenState>(installation, *work,
                                                                     std::move(changed));
            screens = made.get();
            return made;
        };
        auto coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
        coordinator->setStatusObjects(&renderStatus, &initialStatus);
        initialStatus.prepareInitialAudioWaveform(std::nullopt);
        view = std::make_unique<WorkspaceCanvasView>(std::move(coordinator));
        view->resize(kWidth, kHeight);
        view->setInputsProvider([inputs] { return inputs; });
        view->refreshInputs();
    }

    // The canvas's picture as the view draws it: the coordinator's scene at the view's size.
    engine::ImageData frame() {
        engine::Renderer renderer;
        engine::RenderRequest request;
        request.width = view->width();
        request.height = view->height();
        request.multisampling = view->multisampling();
        return renderer.renderImage(view->coordinator().scene(), request);
    }
};

// The share of pixels whose colour differs by more than `tolerance` in any channel.
double differingShare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b,
                      int tolerance) {
    std::size_t differing = 0;
    for (std::size_t pixel = 0; pixel + 3 < std::min(a.size(), b.size()); pixel += 4) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            if (std::abs(int(a[pixel + channel]) - int(b[pixel + channel])) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return static_cast<double>(differing) / static_cast<double>(a.size() / 4);
}

// How many pixels of the view's `picture` inside the card's frame differ from the engine's `shown`.
int pixelsDifferingInsideFrame(const QImage& picture, const engine::ImageData& shown) {
    int differing = 0;
    constexpr int kFrameInset = 24;  // the card's rounded corners and border
    for (int y = kFrameInset; y < kHeight - kFrameInset; ++y) {
        const std::uint8_t* row = picture.constScanLine(y);
        for (int x = kFrameInset; x < kWidth - kFrameInset; ++x) {
            const std::uint8_t* engine = shown.bytes.data() + (y * kWidth + x) * 4;
            for (int channel = 0; channel < 3; ++channel) {
                if (row[x * 4 + channel] != engine[channel]) {
                    ++differing;
                    break;
                }
            }
        }
    }
    return differing;
}

class CanvasMatchesExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { endToEnd::RealOfflineRenderer::loadFontsOnce(); }

    // Whether the canvas's resources are ready and the phone is loaded.
    static bool waitForPhone(ShippedCanvas& canvas) {
        return waitUntil(
            [&] {
                return !canvas.initialStatus.isPreparingInitialResources() &&
                       canvas.view->coordinator().deviceNode("device_primary") != nullptr;
            },
            kHangTimeout);
    }
};

TEST_F(CanvasMatchesExportTest, TheCanvasFrameIsFrameZeroOfTheStillAndTheMovie) {
    const mirel::testing::TemporaryDirectory folder;
    mirel::testing::audio::AudioProject project(folder.path(), 0.4);
    project.document() = turnedPhoneDocument();

    ShippedCanvas canvas(canvasInputs(project.document(), project.package()));
    ASSERT_TRUE(waitForPhone(canvas));
    const engine::ImageData shown = canvas.frame();
    ASSERT_EQ(shown.width, kWidth);
    ASSERT_EQ(shown.height, kHeight);
    // The view shows that very picture: drawn on its render thread, inside the card's frame.
    canvas.view->show();
    const int drawn = canvas.view->framesDrawn();
    canvas.view->setNeedsDisplay();
    ASSERT_TRUE(waitUntil([&] { return canvas.view->framesDrawn() > drawn; }, kHangTimeout));
    const QImage picture = canvas.view->grabPicture(false).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(picture.width(), kWidth);
    ASSERT_EQ(picture.height(), kHeight);
    EXPECT_EQ(pixelsDifferingInsideFrame(picture, shown), 0);

    endToEnd::RealOfflineRenderer renderer;
    const auto request = [&](const render::RenderOutputDefinitionV2& output, const fs::path& file) {
        return render::RenderOutputExecutionRequest{"job_canvas_export",
                                                    project.document(),
                                                    project.package(),
                                                    project.package(),
                                                    output,
                                                    {render::RenderFileURL::fromPath(file), false,
                                                     render::RenderOutputRecoveryPolicy::none}};
    };
    const fs::path stillFile = folder.path() / "Still.png";
    renderer.engine().render(
        request({render::RenderStillImageDefinitionV2{
                    {kWidth, kHeight}, 0, render::RenderStillImageFormat::png, 1, false}},
                stillFile),
        {}, {});
    const fs::path movieFile = folder.path() / "Movie.mp4";
    renderer.engine().render(
        request({render::RenderMovieDefinitionV2{{{kWidth, kHeight}, 30, 0.4, false, false},
                                                 render::RenderMovieCodec::h264,
                                                 render::RenderMovieContainer::mp4}},
                movieFile),
        {}, {});

    const auto still = endToEnd::decodeImage(stillFile);
    ASSERT_EQ(still.width, kWidth);
    ASSERT_EQ(still.height, kHeight);
    // The scene differs from its background: the comparison below is not of two flat fills.
    const std::uint8_t* corner = still.rgba.data();
    const std::uint8_t* middle = still.rgba.data() + ((kHeight / 2) * kWidth + kWidth / 2) * 4;
    EXPECT_GT(std::abs(int(corner[0]) - int(middle[0])) + std::abs(int(corner[2]) - int(middle[2])),
              40);
    // Rasterisation and antialiasing may differ by a pixel along edges; a shift, a turn, another
    // aspect or another background moves whole regions.
    EXPECT_LT(endToEnd::meanDifference(shown.bytes, still.rgba), 3.0);
    EXPECT_LT(differingShare(shown.bytes, still.rgba, 24), 0.01);

    const auto frames = mirel::testing::movie::decodeFrames(movieFile);
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames.front().size(), shown.bytes.size());
    // 4:2:0 chroma and compression blur edges further.
    EXPECT_LT(endToEnd::meanDifference(shown.bytes, frames.front()), 6.0);
    EXPECT_LT(differingShare(shown.bytes, frames.front(), 40), 0.03);
}

// The opened scene shows first as a quick picture of half the pixels each way, and the full frame
// drawn right after it is the very frame the export starts from.
TEST_F(CanvasMatchesExportTest, AReducedFirstPictureIsFollowedByTheFullFrame) {
    const mirel::testing::TemporaryDirectory folder;
    mirel::testing::audio::AudioProject project(folder.path(), 0.4);
    project.document() = turnedPhoneDocument();

    ShippedCanvas canvas(canvasInputs(project.document(), project.package()));
    ASSERT_TRUE(waitForPhone(canvas));
    const engine::ImageData shown = canvas.frame();
    QList<QImage> reduced;
    QImage reducedOnScreen;
    QObject::connect(canvas.view.get(), &WorkspaceCanvasView::reducedFrameDrawn, [&] {
        reduced.push_back(canvas.view->grabPicture(false));
        reducedOnScreen = canvas.view->grab().toImage();
        EXPECT_EQ(canvas.view->framesDrawn(), 0);  // not counted as a drawn frame
    });
    canvas.view->show();
    ASSERT_TRUE(waitUntil([&] { return canvas.view->framesDrawn() > 0; }, kHangTimeout));
    ASSERT_EQ(reduced.size(), 1);
    EXPECT_EQ(reduced.front().width(), kWidth / 2);
    EXPECT_EQ(reduced.front().height(), kHeight / 2);
    EXPECT_EQ(reduced.front().deviceIndependentSize(), QSizeF(kWidth, kHeight));
    // On screen the reduced picture covers the whole card, stretched, not its top-left quarter.
    ASSERT_EQ(reducedOnScreen.size(), QSize(kWidth, kHeight));
    QImage stretched = reduced.front();
    stretched.setDevicePixelRatio(1);
    stretched = stretched.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGBA8888);
    const QImage onScreen = reducedOnScreen.convertToFormat(QImage::Format_RGBA8888);
    const auto bytesOf = [](const QImage& image) {
        return std::vector<std::uint8_t>(image.constBits(),
                                         image.constBits() + image.sizeInBytes());
    };
    EXPECT_LT(endToEnd::meanDifference(bytesOf(onScreen), bytesOf(stretched)), 4.0);
    const QImage picture = canvas.view->grabPicture(false).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(picture.width(), kWidth);
    ASSERT_EQ(picture.height(), kHeight);
    EXPECT_EQ(pixelsDifferingInsideFrame(picture, shown), 0);
    // Later frames are drawn in full at once.
    const int drawn = canvas.view->framesDrawn();
    canvas.view->setNeedsDisplay();
    ASSERT_TRUE(waitUntil([&] { return canvas.view->framesDrawn() > drawn; }, kHangTimeout));
    EXPECT_EQ(reduced.size(), 1);
    EXPECT_EQ(canvas.view->grabPicture(false).width(), kWidth);
}

// A canvas on screen while the scene loads keeps the loading overlay until it holds a frame of the
// settled scene: when the overlay lifts, the canvas shows the phone as the scene has it.
TEST_F(CanvasMatchesExportTest, TheLoadingEndsWithTheSettledSceneOnTheCanvas) {
    const mirel::testing::TemporaryDirectory folder;
    mirel::testing::audio::AudioProject project(folder.path(), 0.4);
    project.document() = turnedPhoneDocument();

    ShippedCanvas canvas(canvasInputs(project.document(), project.package()));
    canvas.view->show();
    QImage shownAtEnd;
    int framesAtEnd = -1;
    QObject::connect(
        &canvas.initialStatus,
        &WorkspaceInitialResourceLoadStatus::preparingInitialResourcesChanged, [&](bool preparing) {
            if (!preparing) {
                framesAtEnd = canvas.view->framesDrawn();
                shownAtEnd =
                    canvas.view->grabPicture(false).convertToFormat(QImage::Format_RGBA8888);
            }
        });
    ASSERT_TRUE(waitForPhone(canvas));
    ASSERT_GT(framesAtEnd, 0);
    ASSERT_EQ(shownAtEnd.width(), kWidth);  // the full frame, not the reduced one
    EXPECT_EQ(pixelsDifferingInsideFrame(shownAtEnd, canvas.frame()), 0);
}

// The root mean square difference of the colour channels of two RGBA images of one size, over
// the pixels within `box` (left, top, right, bottom; right and bottom excluded).
double rootMeanSquareDifference(const std::vector<std::uint8_t>& a,
                                const std::vector<std::uint8_t>& b, std::array<int, 4> box) {
    double sum = 0;
    std::size_t count = 0;
    for (int y = box[1]; y < box[3]; ++y) {
        for (int x = box[0]; x < box[2]; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
            for (std::size_t channel = 0; channel < 3; ++channel) {
                const double difference = double(a[at + channel]) - double(b[at + channel]);
                sum += difference * difference;
                ++count;
            }
        }
    }
    return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

// A video on the phone's screen: the canvas shows its frame as decoded, in the screen's texture
// with no composed raster between (the frame's own pixels, placed through the texture
// coordinates, turned there for a track stored turned, laid on the screen's black when fitted
// with bars), and what it shows is the still's frame at the same time.
TEST_F(CanvasMatchesExportTest, AScreenVideoFrameGoesToTheScreenAsDecodedAndMatchesTheStill) {
    struct Shape {
        const char* name;
        int width;
        int height;
        double rotationDegrees = 0;
        bool fitted = false;
    };
    // A portrait picture stored upright, one stored on its side with a display rotation, as a
    // phone writes a portrait recording, and one fitted into the taller screen, leaving bars.
    const Shape shapes[] = {
        {"upright", 192, 256}, {"stored turned", 256, 192, 90}, {"fitted", 192, 256, 0, true}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const auto check = [&] {
            const mirel::testing::TemporaryDirectory folder;
            mirel::testing::audio::AudioProject project(folder.path(), 0.4);
            project.document() = turnedPhoneDocument();
            // A colour chart edge to edge, of another shape than the screen, so that the screen
            // shows a band of it: placed and resampled, not just a flat fill.
            const fs::path clip =
                project.addScreenVideo("device_primary", "primary", "asset_screen_chart",
                                       mirel::testing::media::MovieFixture{}, {});
            const std::vector<std::string> tags = {"-colorspace",  "bt709",      "-color_primaries",
                                                   "bt709",        "-color_trc", "bt709",
                                                   "-color_range", "tv"};
            ASSERT_TRUE(mirel::testing::writeColourChartVideo(
                folder.path() / "chart.mp4", shape.width, shape.height,
                "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", tags));
            if (shape.rotationDegrees == 0) {
                fs::copy_file(folder.path() / "chart.mp4", clip,
                              fs::copy_options::overwrite_existing);
            } else {
                fs::remove(clip);
                ASSERT_TRUE(render::testing::remuxWithRotation(folder.path() / "chart.mp4", clip,
                                                               shape.rotationDegrees));
            }
            auto record = scene::SceneBackgroundAssetProjection::record("asset_screen_chart",
                                                                        project.document());
            ASSERT_TRUE(record);
            record->byteCount = static_cast<std::int64_t>(fs::file_size(clip));
            record->sha256 = "sha256:" + support::sha256HexOfFile(clip);
            project.document() =
                scene::SceneBackgroundAssetProjection::replacing(*record, project.document());
            if (shape.fitted) {
                auto devices = scene::SceneDeviceProjection::devices(project.document());
                devices.front().screenPresentations.at("primary").media->presentation.contentMode =
                    scene::SceneBackgroundMediaContentMode::fit;
                project.document() =
                    scene::SceneDeviceProjection::applying(devices, project.document());
            }

            ShippedCanvas canvas(canvasInputs(project.document(), project.package()));
            ASSERT_TRUE(waitForPhone(canvas));
            WorkspaceSceneBackgroundVideoState* video = nullptr;
            ASSERT_TRUE(waitUntil(
                [&] {
                    auto* controller =
                        canvas.screens != nullptr ? canvas.screens->controller("primary") : nullptr;
                    video = controller != nullptr ? controller->videoState() : nullptr;
                    return video != nullptr && video->lastFrame != nullptr &&
                           canvas.view->coordinator().isInitialSceneSettled();
                },
                kHangTimeout));
            // The screen's texture holds the decoded frame itself: no composition made a raster of
            // it.
            ASSERT_TRUE(video->lastPixelBuffer);
            ASSERT_TRUE(video->lastFramePlacement);
            EXPECT_EQ(video->lastFrame->snapshot().data, video->lastPixelBuffer);
            EXPECT_EQ(
                video->lastFramePlacement->uprightTransform == WorkspaceSceneAffineTransform{},
                shape.rotationDegrees == 0);
            EXPECT_EQ(video->lastFramePlacement->backing,
                      shape.fitted ? std::optional(engine::Color::black()) : std::nullopt);
            const engine::ImageData shown = canvas.frame();
            ASSERT_EQ(shown.width, kWidth);
            ASSERT_EQ(shown.height, kHeight);

            endToEnd::RealOfflineRenderer renderer;
            const fs::path stillFile = folder.path() / "Still.png";
            renderer.engine().render(
                render::RenderOutputExecutionRequest{
                    "job_canvas_screen_video",
                    project.document(),
                    project.package(),
                    project.package(),
                    {render::RenderStillImageDefinitionV2{
                        {kWidth, kHeight}, 0, render::RenderStillImageFormat::png, 1, false}},
                    {render::RenderFileURL::fromPath(stillFile), false,
                     render::RenderOutputRecoveryPolicy::none}},
                {}, {});
            const auto still = endToEnd::decodeImage(stillFile);
            ASSERT_EQ(still.width, kWidth);
            ASSERT_EQ(still.height, kHeight);
            // Inside the phone's screen, where the chart shows; and the whole frame.
            const std::array<int, 4> screenBox{132, 20, 184, 165};
            const std::array<int, 4> whole{0, 0, kWidth, kHeight};
            // Fitted, the chart is drawn smaller: more of the screen is edges of its cells, which
            // the canvas's multisampling and the still's smoothing soften a little differently.
            EXPECT_LT(rootMeanSquareDifference(shown.bytes, still.rgba, screenBox),
                      shape.fitted ? 5.5 : 4.0);
            EXPECT_LT(rootMeanSquareDifference(shown.bytes, still.rgba, whole), 4.0);
        };
        check();
    }
}

// Every part of the shipped laptop seen from above (keyboard, trackpad, deck and screen) selects
// it at the first click on the canvas as the workspace builds it.
TEST(ShippedDeviceHitTest, EveryVisiblePartOfTheLaptopSelectsIt) {
    const mirel::testing::TemporaryDirectory folder;
    scene::SceneDocument document;
    document.projectID = "project_laptop_hits";
    document.revision = 1;
    document.canvas.width = 1920;
    document.canvas.height = 1080;
    document.canvas.duration = 1;
    scene::SceneDeviceInstance laptop;
    laptop.id = "device_laptop";
    laptop.deviceID = "mirel.laptop.fourteen";
    document = scene::SceneDeviceProjection::applying({laptop}, document);
    auto inputs = canvasInputs(document, folder.path());
    inputs.camera.rig.orbitRotationDegrees.x = -35;
    inputs.orientationOverride.reset();
    ShippedCanvas canvas(inputs);
    ASSERT_TRUE(
        waitUntil([&] { return canvas.view->coordinator().deviceNode("device_laptop") != nullptr; },
                  kHangTimeout));
    WorkspaceDeviceSceneCoordinator& coordinator = canvas.view->coordinator();
    const auto projection = coordinator.viewProjection();
    ASSERT_TRUE(projection);
    for (const char* part : {"Keyboard", "Trackpad", "Base", "Screen"}) {
        SCOPED_TRACE(part);
        const engine::Node* node = coordinator.deviceNode("device_laptop")->childNode(part, true);
        ASSERT_NE(node, nullptr);
        const auto bounds = engine::HitTester::projectedBounds(*node, *projection);
        ASSERT_TRUE(bounds);
        int clicks = 0;
        for (float fy = 0.1f; fy < 1; fy += 0.2f) {
            for (float fx = 0.1f; fx < 1; fx += 0.2f) {
                const engine::Vector2 point{bounds->x + bounds->width * fx,
                                            bounds->y + bounds->height * fy};
                if (point.x < 0 || point.y < 0 || point.x >= kWidth || point.y >= kHeight) {
                    continue;
                }
                ++clicks;
                EXPECT_EQ(coordinator.deviceInstanceID(point), "device_laptop")
                    << point.x << ", " << point.y;
            }
        }
        EXPECT_GT(clicks, 0);
    }
}

}  // namespace
}  // namespace mirel::canvas
