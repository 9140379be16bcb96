#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>
#include <utility>

#include "CanvasLive/CanvasLiveFixtures.h"
#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Live/Background/WorkspaceSceneBackgroundController.h"
#include "Mirel/Canvas/Live/Playback/WorkspaceSceneBackgroundMediaController.h"
#include "Mirel/Canvas/Live/Screens/WorkspaceDeviceScreenState.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/ReflectionProbe.h"
#include "Mirel/Engine/Scene.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::canvas {
namespace {

using scene::SceneBackgroundMode;
using testing::mediaOf;
using workspace::testing::waitUntil;

void writePicture(const std::filesystem::path& file, QColor color) {
    std::filesystem::create_directories(file.parent_path());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(file.string())));
}

// The canvas's background controller inside a coordinator, on the test's manual scheduler.
struct BackgroundFixture : testing::CoordinatorFixture {
    mirel::testing::TemporaryDirectory project;
    WorkspaceSceneBackgroundController* background = nullptr;

    BackgroundFixture() {
        WorkspaceDeviceSceneServices services;
        services.scheduler = &scheduler;
        services.assetLoader = &loader;
        auto controller = std::make_unique<WorkspaceSceneBackgroundController>(
            scheduler, std::make_shared<WorkspaceSceneSkyFactory>());
        background = controller.get();
        services.background = std::move(controller);
        coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
    }
    engine::Background& shown() { return coordinator->scene().background; }
    bool settle() {
        return waitUntil(
            [&] {
                scheduler.drain();
                return background->isCurrentContentSettled();
            },
            std::chrono::seconds(20));
    }
};

TEST(WorkspaceSceneBackgroundControllerTest, ColourGradientAndMediaModesDrawAsExportDraws) {
    BackgroundFixture f;
    f.inputs.background.mode = SceneBackgroundMode::color;
    f.inputs.background.color = {1, 0, 0, 1};
    f.make();
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::color);
    EXPECT_EQ(f.shown().color, engine::Color::fromSRGB(1, 0, 0, 1));
    EXPECT_TRUE(f.background->isCurrentContentSettled());

    // A gradient comes as a preview and then the 768-pixel raster, settled at the end.
    f.inputs.background.mode = SceneBackgroundMode::linear;
    f.update();
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.shown().kind, engine::BackgroundKind::image);
    EXPECT_EQ(f.shown().image->width(), 768);
    EXPECT_EQ(f.shown().image->height(), 432);
    const auto gradient = f.shown().image;
    f.update();  // nothing changed: no new work, same picture
    EXPECT_FALSE(f.background->requiresContinuousFrames());
    EXPECT_EQ(f.shown().image, gradient);

    // Switching away while a gradient renders: the colour shows and the late gradient never does.
    f.inputs.background.linear.endColor = {0, 0, 1, 1};
    f.coordinator->update(f.inputs);
    f.inputs.background.mode = SceneBackgroundMode::color;
    f.coordinator->update(f.inputs);
    f.scheduler.drain();
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::color);

    // An image from the project, composed at the live raster size.
    const auto picture = f.project.path() / "Assets/Backgrounds/photo.png";
    writePicture(picture, Qt::green);
    f.inputs.background.mode = SceneBackgroundMode::image;
    f.inputs.background.image = mediaOf(scene::SceneBackgroundMediaKind::image);
    f.inputs.backgroundMediaFile = WorkspaceSceneProjectFile{f.project.path(), picture};
    f.update();
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.shown().kind, engine::BackgroundKind::image);
    EXPECT_EQ(f.shown().image->width(), 768);

    // Media that does not fit the mode shows the colour; usable media without a file, nothing.
    f.inputs.background.mode = SceneBackgroundMode::video;
    f.inputs.background.video = mediaOf(scene::SceneBackgroundMediaKind::image);
    f.update();
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::color);
    EXPECT_TRUE(f.background->isCurrentContentSettled());
    f.inputs.background.mode = SceneBackgroundMode::image;
    f.inputs.backgroundMediaFile.reset();
    f.update();
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::none);
    EXPECT_TRUE(f.background->isCurrentContentSettled());
    // Wallpaper chosen before any wallpaper is picked: the scene's colour, whatever file the
    // other media modes have.
    f.inputs.background.mode = SceneBackgroundMode::desktopImage;
    f.inputs.background.desktopImage.reset();
    f.inputs.backgroundMediaFile = WorkspaceSceneProjectFile{f.project.path(), picture};
    f.update();
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::color);
    EXPECT_EQ(f.shown().color, engine::Color::fromSRGB(1, 0, 0, 1));
    EXPECT_TRUE(f.background->isCurrentContentSettled());
    f.inputs.backgroundMediaFile.reset();

    // A canvas without a usable size clears the background until a valid one comes.
    f.inputs.canvasSize = {0, 500};
    f.update();
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::none);
    EXPECT_FALSE(f.background->isCurrentContentSettled());
}

TEST(WorkspaceSceneBackgroundControllerTest, SkyLightsTheSceneAndGivesTheLightingBack) {
    BackgroundFixture f;
    f.inputs.background.mode = SceneBackgroundMode::color;
    f.make();
    f.coordinator->scene().lightingEnvironment =
        engine::LightingEnvironment::ofColor(engine::Color::fromSRGB(0.2F, 0.3F, 0.4F, 1), 0.7F);
    const auto lighting = f.coordinator->scene().lightingEnvironment;

    f.inputs.background.mode = SceneBackgroundMode::sky;
    f.inputs.background.sky.useAsBackground = true;
    f.inputs.background.sky.useAsLighting = true;
    f.inputs.background.sky.lightingIntensity = 2;
    f.update();
    EXPECT_TRUE(f.background->isSkyPending());  // entering the sky generates at once
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::cubeMap);
    EXPECT_EQ(f.coordinator->scene().lightingEnvironment.source,
              engine::EnvironmentSource::cubeMap);
    EXPECT_EQ(f.coordinator->scene().lightingEnvironment.intensity, 2.0F);

    // Back to a colour: the lighting the sky borrowed comes back as it was.
    f.inputs.background.mode = SceneBackgroundMode::color;
    f.update();
    EXPECT_EQ(f.coordinator->scene().lightingEnvironment, lighting);

    // Returning to the same sky reuses it at once.
    f.inputs.background.mode = SceneBackgroundMode::sky;
    f.update();
    EXPECT_FALSE(f.background->isSkyPending());
    EXPECT_TRUE(f.background->isCurrentContentSettled());
    EXPECT_EQ(f.shown().kind, engine::BackgroundKind::cubeMap);
}

// One device's screens, on a phone model with one bound surface "primary".
struct ScreenFixture {
    ScreenFixture() {
        testing::PhoneModel model;
        installation =
            std::make_unique<DeviceScreenInstallation>(std::move(model.root), model.descriptor());
        state = std::make_unique<WorkspaceDeviceScreenState>(*installation, scheduler, [this] {
            ++changes;
            if (state->takePictureChange() != seeNewPicture()) {
                ++misreports;
            }
        });
        device = testing::device("phone");
    }
    void addMedia(const std::string& assetID, scene::SceneBackgroundMediaKind kind,
                  const std::string& relativePath) {
        scene::SceneBackgroundAssetRecord record;
        record.id = assetID;
        record.kind = kind;
        record.relativePath = relativePath;
        record.destination = scene::SceneProjectMediaDestination::screen;
        records[assetID] = record;
        scene::SceneDeviceScreenPresentation presentation;
        presentation.media = mediaOf(kind, assetID);
        device.screenPresentations["primary"] = presentation;
    }
    bool update(double time = 0, bool playing = false) {
        return state->update(device, project.path(), records, time, playing, std::nullopt, true,
                             {});
    }
    const std::shared_ptr<engine::Image>& installedImage() const {
        return installation->binding("primary")->installedImage();
    }
    // Whether the screen shows another picture than when last asked.
    bool seeNewPicture() {
        const std::shared_ptr<engine::Image>& image = installedImage();
        const std::uint64_t version = image ? image->version() : 0;
        const bool changed = image != seenImage || version != seenVersion;
        seenImage = image;  // held, so no later image takes its address
        seenVersion = version;
        newPictures += changed ? 1 : 0;
        return changed;
    }

    mirel::testing::TemporaryDirectory project;
    QtWorkspaceSceneWorkScheduler schedulerOwner;
    WorkspaceSceneWorkScheduling& scheduler = schedulerOwner.scheduling();
    std::unique_ptr<DeviceScreenInstallation> installation;
    std::unique_ptr<WorkspaceDeviceScreenState> state;
    scene::SceneDeviceInstance device;
    std::map<std::string, scene::SceneBackgroundAssetRecord> records;
    int changes = 0;
    // Render-state callbacks whose report of a changed picture was wrong.
    int misreports = 0;
    std::shared_ptr<engine::Image> seenImage;
    std::uint64_t seenVersion = 0;
    int newPictures = 0;
};

TEST(WorkspaceDeviceScreenStateTest, ImagesReachTheScreenAndTheModelsOwnContentsReturn) {
    ScreenFixture f;
    EXPECT_TRUE(f.update());  // the first update applies the body orientation
    EXPECT_TRUE(f.state->isShowingOriginal("primary"));
    EXPECT_TRUE(f.state->isCurrentPresentationSettled());

    writePicture(f.project.path() / "Assets/Screens/shot.png", Qt::blue);
    f.addMedia("shot", scene::SceneBackgroundMediaKind::image, "Assets/Screens/shot.png");
    EXPECT_TRUE(f.update());
    ASSERT_TRUE(waitUntil([&] { return f.state->isCurrentPresentationSettled(); }));
    EXPECT_FALSE(f.state->isShowingOriginal("primary"));
    ASSERT_TRUE(f.installedImage());
    // The raster of a 100 x 200 surface, limited to 1024 on the long edge (never scaled up).
    EXPECT_EQ(f.installedImage()->width(), 100);
    EXPECT_EQ(f.installedImage()->height(), 200);
    EXPECT_FALSE(f.update(0.5));  // an image ignores the time

    // The record goes away: the model's own screen returns, once.
    f.records.clear();
    EXPECT_TRUE(f.update());
    EXPECT_TRUE(f.state->isShowingOriginal("primary"));
    EXPECT_TRUE(f.state->isCurrentPresentationSettled());
    EXPECT_FALSE(f.update());
}

TEST(WorkspaceDeviceScreenStateTest, ScreenVideosFollowTheTimelineAndKeepTheirFrameWhenCut) {
    ScreenFixture f;
    const auto clip = f.project.path() / "Assets/Screens/clip.mov";
    std::filesystem::create_directories(clip.parent_path());
    testing::TestClip made;
    made.seconds = 2;
    made.withSound = false;
    made.write(clip);
    f.addMedia("clip", scene::SceneBackgroundMediaKind::video, "Assets/Screens/clip.mov");
    f.update(0.5);
    ASSERT_TRUE(waitUntil([&] { return f.state->isCurrentPresentationSettled(); }));
    ASSERT_TRUE(waitUntil([&] { return f.installedImage() != nullptr; }));
    auto* video = f.state->controller("primary")->videoState();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(testing::TestClip::frameNumber(*video->lastPixelBuffer), 15);

    // Moving the playhead while paused seeks the screen video.
    EXPECT_TRUE(f.update(1.0));
    ASSERT_TRUE(waitUntil([&] {
        return !video->isSeeking && video->lastPixelBuffer &&
               testing::TestClip::frameNumber(*video->lastPixelBuffer) == 30;
    }));
    // Volume rules: 1.7 gives 1, -0.5 gives 0, NaN gives 1.
    for (const auto& [given, expected] : std::vector<std::pair<double, float>>{
             {1.7, 1.0F}, {-0.5, 0.0F}, {0.25, 0.25F}, {std::nan(""), 1.0F}}) {
        f.device.screenPresentations["primary"].videoAudioVolume = given;
        f.update(1.0);
        EXPECT_EQ(video->player->volume(), expected) << given;
    }
    f.state->reset();
    EXPECT_TRUE(f.state->isShowingOriginal("primary"));
    EXPECT_FALSE(f.state->isCurrentPresentationSettled());
}

// A playing screen video tells a new picture exactly when it installs a frame, however often
// the timeline ticks and its state changes in between.
TEST(WorkspaceDeviceScreenStateTest, APlayingVideoTellsAChangedPictureOnlyForANewFrame) {
    ScreenFixture f;
    const auto clip = f.project.path() / "Assets/Screens/clip.mov";
    std::filesystem::create_directories(clip.parent_path());
    testing::TestClip made;
    made.seconds = 3;
    made.withSound = false;
    made.write(clip);
    f.addMedia("clip", scene::SceneBackgroundMediaKind::video, "Assets/Screens/clip.mov");
    f.update(0);
    ASSERT_TRUE(waitUntil([&] { return f.state->isCurrentPresentationSettled(); }));
    ASSERT_TRUE(waitUntil([&] { return f.installedImage() != nullptr; }));
    f.seeNewPicture();
    f.newPictures = 0;
    const int callbacks = f.changes;

    int ticks = 0;
    int ticksTold = 0;
    int ticksMisreported = 0;
    const auto started = std::chrono::steady_clock::now();
    // Ticks at the display's pace or faster until the video has given ten frames.
    ASSERT_TRUE(waitUntil([&] {
        const double time =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const bool told = f.update(std::min(time, 2.5), true);
        ++ticks;
        ticksTold += told ? 1 : 0;
        ticksMisreported += told != f.seeNewPicture() ? 1 : 0;
        return f.newPictures >= 10 && ticks > 20;
    }));
    EXPECT_EQ(ticksMisreported, 0);
    EXPECT_EQ(f.misreports, 0);
    EXPECT_LT(ticksTold, ticks);
    EXPECT_GT(f.changes, callbacks);
}

// A project opened at 0 s and then moved to 2 s: the screen shows the picture at 2 s, not the
// first one it showed.
TEST(WorkspaceDeviceScreenStateTest, TheFirstSeekAfterOpeningReachesTheScreen) {
    ScreenFixture f;
    const auto clip = f.project.path() / "Assets/Screens/clip.mov";
    std::filesystem::create_directories(clip.parent_path());
    testing::TestClip made;
    made.seconds = 3;
    made.withSound = false;
    made.write(clip);
    f.addMedia("clip", scene::SceneBackgroundMediaKind::video, "Assets/Screens/clip.mov");
    f.update(0);
    ASSERT_TRUE(waitUntil([&] { return f.state->isCurrentPresentationSettled(); }));
    ASSERT_TRUE(waitUntil([&] { return f.installedImage() != nullptr; }));
    auto* video = f.state->controller("primary")->videoState();
    ASSERT_NE(video, nullptr);
    const std::shared_ptr<engine::Image> opened = video->lastFrame;
    const std::uint64_t openedVersion = f.installedImage()->version();

    f.update(2.0);
    // Until the picture at 2 s is on the screen the canvas keeps its previous picture.
    EXPECT_TRUE(f.state->isAwaitingVideoFrame());
    ASSERT_TRUE(waitUntil([&] { return !f.state->isAwaitingVideoFrame(); }));
    ASSERT_TRUE(video->lastPixelBuffer);
    EXPECT_EQ(testing::TestClip::frameNumber(*video->lastPixelBuffer), 60);
    EXPECT_NE(video->lastFrame, opened);
    // The screen's image was replaced with the picture at 2 s.
    EXPECT_GT(f.installedImage()->version(), openedVersion);
    // Playing, nothing is kept back.
    f.update(2.5, true);
    EXPECT_FALSE(f.state->isAwaitingVideoFrame());
}

}  // namespace
}  // namespace mirel::canvas

namespace mirel::canvas {
namespace {

// Background work posts its result through the scheduling it holds by reference: the owner going
// away waits for nothing, the running work then posts through a scheduling that is still alive
// (the address sanitizer would report a freed one), its post is dropped, and work that had not
// started never runs.
TEST(QtWorkspaceSceneWorkSchedulerTest, GoingAwayWaitsForNothingAndDropsLateResults) {
    auto owner = std::make_unique<QtWorkspaceSceneWorkScheduler>();
    WorkspaceSceneWorkScheduling& held = owner->scheduling();
    std::promise<void> started;
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::promise<void> finished;
    std::atomic<bool> ended = false;
    bool delivered = false;
    bool delayedDelivered = false;
    held.runInBackground([&, opened] {
        started.set_value();
        opened.wait();
        held.performOnMainThread([&delivered] { delivered = true; });
        held.performOnMainThreadAfter(std::chrono::milliseconds(0),
                                      [&delayedDelivered] { delayedDelivered = true; });
        ended = true;
        finished.set_value();
    });
    started.get_future().wait();
    owner.reset();  // returns while the work is still held at the gate
    EXPECT_FALSE(ended);
    std::atomic<bool> lateRan = false;
    held.runInBackground([&lateRan] { lateRan = true; });
    gate.set_value();
    finished.get_future().wait();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(delayedDelivered);
    EXPECT_FALSE(lateRan);
}

TEST(WorkspaceCanvasRenderProfileTest, ANewCanvasStartsWithTheProfilesProbeFirstUnderTheRoot) {
    testing::CoordinatorFixture f;
    f.make();
    const auto& children = f.coordinator->scene().root().children();
    ASSERT_GE(children.size(), 3U);
    EXPECT_EQ(children[0]->name, "reflection probe");
    EXPECT_EQ(children[1]->name, WorkspaceDeviceSceneCoordinator::kDevicesNodeName);
    EXPECT_EQ(children[2]->name, WorkspaceDeviceSceneCoordinator::kCameraNodeName);
    ASSERT_TRUE(children[0]->reflectionProbe);
    EXPECT_FLOAT_EQ(children[0]->reflectionProbe->intensity, 0.2F);
    EXPECT_EQ(children[0]->position.z, std::ldexp(1.0F, -19));
}

}  // namespace
}  // namespace mirel::canvas
