/*
 * Drives the live canvas through its coordinator and checks that broken media and models leave the
 * rest drawing, and that a moved playhead ends on the right screen picture. A test fills in the
 * fixture's inputs, calls makeView once, then calls update after changing them. Loading and
 * decoding finish later, so the tests wait on conditions between steps before they look at
 * results. Since the view draws nothing, pixels come from rendering the coordinator's scene
 * separately or from the image installed on a device's screen. The screen video tests take their
 * expected picture from another canvas opened directly at the wanted time.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>

#include "CanvasLive/CanvasLiveFixtures.h"
#include "CanvasLive/TestClip.h"
#include "Mirel/Canvas/Assembly/DeviceScreenInstallation.h"
#include "Mirel/Canvas/Assembly/ScreenSurfaceBinding.h"
#include "Mirel/Canvas/Live/Background/WorkspaceSceneBackgroundController.h"
#include "Mirel/Canvas/Live/Screens/WorkspaceDeviceScreenState.h"
#include "Mirel/Canvas/Live/Status/WorkspaceDeviceRenderStatus.h"
#include "Mirel/Canvas/Live/Status/WorkspaceInitialResourceLoadStatus.h"
#include "Mirel/Canvas/Live/View/QtWorkspaceSceneWorkScheduler.h"
#include "Mirel/Canvas/Sky/WorkspaceSceneSkyFactory.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "TestSupport/TestSupport.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::canvas {
namespace {

using testing::device;
using testing::mediaOf;
using workspace::testing::waitUntil;

// A view that draws nothing: uploads complete on the next main-thread turn.
class QuietRenderTarget : public WorkspaceCanvasRenderTarget {
public:
    explicit QuietRenderTarget(WorkspaceSceneWorkScheduling& scheduler) : scheduler_(scheduler) {}
    // Twice the size draw() renders at and of the same shape, so projected points only need
    // halving to find their pixel.
    engine::Vector2 viewportSize() const override { return {320, 180}; }
    bool rendersContinuously() const override { return continuous_; }
    // Kept so that tests can read back what the canvas asked for: they take false as one sign that
    // no more pictures are on their way.
    void setRendersContinuously(bool value) override { continuous_ = value; }
    engine::Multisampling multisampling() const override { return engine::Multisampling::none; }
    void setMultisampling(engine::Multisampling) override {}
    bool needsDisplay() const override { return false; }
    void setNeedsDisplay() override {}
    void setSceneTime(double) override {}
    void prepare(std::function<void()> completion) override {
        scheduler_.performOnMainThread(std::move(completion));
    }

private:
    // Held by reference, so the scheduler has to outlive the view.
    WorkspaceSceneWorkScheduling& scheduler_;
    bool continuous_ = false;
};

// The whole live canvas as a workspace builds it (background, screens, both status objects) on
// the real main-thread scheduler, without a window.
struct CanvasFixture {
    // Member order matters: destruction runs backwards, so the coordinator goes before the view,
    // status objects, loader and scheduler it was given, and the project folder goes last.
    mirel::testing::TemporaryDirectory project;
    QtWorkspaceSceneWorkScheduler schedulerOwner;
    WorkspaceSceneWorkScheduling& scheduler = schedulerOwner.scheduling();
    testing::FakeAssetLoader loader;
    WorkspaceDeviceRenderStatus renderStatus{scheduler};
    WorkspaceInitialResourceLoadStatus initialStatus{scheduler, nullptr};
    QuietRenderTarget view{scheduler};
    // Not owned: it points at the controller handed to the coordinator's services, and is usable
    // only while that lives.
    WorkspaceSceneBackgroundController* background = nullptr;
    std::unique_ptr<WorkspaceDeviceSceneCoordinator> coordinator;
    WorkspaceDeviceSceneInputs inputs;
    // Every device's screens, in the order the models loaded.
    std::vector<DeviceScreenInstallation*> installations;

    CanvasFixture() {
        WorkspaceDeviceSceneServices services;
        services.scheduler = &scheduler;
        services.assetLoader = &loader;
        auto controller = std::make_unique<WorkspaceSceneBackgroundController>(
            scheduler, std::make_shared<WorkspaceSceneSkyFactory>());
        // Taken before the move below, which leaves the unique_ptr empty.
        background = controller.get();
        services.background = std::move(controller);
        WorkspaceSceneWorkScheduling* work = &scheduler;
        // The factory keeps `this`, so the fixture must stay where it was built: it cannot be
        // copied or moved while the coordinator may still call this.
        services.makeScreenState = [this, work](DeviceScreenInstallation& installation,
                                                std::function<void()> renderStateDidChange) {
            // Noted on the way through, as this is where a test gets at the installation whose
            // screens it wants to inspect.
            installations.push_back(&installation);
            return std::make_unique<WorkspaceDeviceScreenState>(installation, *work,
                                                                std::move(renderStateDidChange));
        };
        coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
        coordinator->setStatusObjects(&renderStatus, &initialStatus);
        initialStatus.prepareInitialAudioWaveform(std::nullopt);
        inputs.canvasSize = {1600, 900};
        inputs.projectURL = project.path();
    }
    // Makes the cut video by writing a whole 4 s clip and copying the first half of its bytes.
    // With the index in front, the copy still opens and describes 4 s, but the later pictures have
    // no data.
    std::filesystem::path cutClip() {
        const auto whole = project.path() / "whole.mov";
        testing::TestClip clip;
        clip.seconds = 4;
        clip.withSound = false;
        clip.write(whole);
        const auto cut = project.path() / "Assets/Backgrounds/cut.mov";
        // An output stream does not create folders, so they must exist before the file is opened.
        std::filesystem::create_directories(cut.parent_path());
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(cut, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
        return cut;
    }
    // Draws the scene as it stands at the call, independently of the view; a later update needs
    // another call to show.
    engine::ImageData draw(engine::Renderer& renderer) const {
        engine::RenderRequest request;
        request.width = 160;
        request.height = 90;
        request.multisampling = engine::Multisampling::none;
        return renderer.renderImage(coordinator->scene(), request);
    }
};

// Reads red, green and blue from four-byte pixels in rows without padding, and leaves alpha out.
// The point must lie inside the image.
std::array<std::uint8_t, 3> pixelAt(const engine::ImageData& image, int x, int y) {
    const std::uint8_t* p =
        image.bytes.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

// Puts three kinds of failure in one canvas, so that each also has to leave the others and the
// sound device alone.
TEST(WorkspaceCanvasBadInput, BrokenMediaAndModelsShowTheirStatusAndTheRestKeepsDrawing) {
    CanvasFixture f;
    // The background plays a video cut off halfway through.
    f.inputs.background.mode = scene::SceneBackgroundMode::video;
    f.inputs.background.video = mediaOf(scene::SceneBackgroundMediaKind::video, "cut");
    // cutClip() writes the file while the inputs are filled in, so it is there before makeView
    // looks for it.
    f.inputs.backgroundMediaFile = WorkspaceSceneProjectFile{f.project.path(), f.cutClip()};
    // Device a shows a screen picture whose file is gone; device c's model cannot be loaded.
    scene::SceneBackgroundAssetRecord missing;
    // The record is complete and registered but its file is never written, so the failure comes
    // from the file and not from an unknown id.
    missing.id = "missing";
    missing.kind = scene::SceneBackgroundMediaKind::image;
    missing.relativePath = "Assets/Screens/missing.png";
    missing.destination = scene::SceneProjectMediaDestination::screen;
    f.inputs.screenAssetRecordsByID["missing"] = missing;
    auto a = device("a");
    a.screenPresentations["primary"].media =
        mediaOf(scene::SceneBackgroundMediaKind::image, "missing");
    f.inputs.devices = {a, device("b", 1.5), device("c", -1.5, "broken")};

    f.coordinator->makeView(f.view, f.inputs);
    // Nothing here keeps the first load from settling.
    ASSERT_TRUE(waitUntil([&] { return !f.initialStatus.isPreparingInitialResources(); },
                          std::chrono::seconds(30)));
    // The broken model shows as failed with its message; the others load and are in the scene.
    ASSERT_TRUE(waitUntil([&] { return f.renderStatus.state("c").has_value(); }));
    // Safe to read through the optional because the wait above required a value.
    EXPECT_EQ(f.renderStatus.state("c")->phase, WorkspaceDeviceRenderState::Phase::failed);
    EXPECT_EQ(f.renderStatus.state("c")->messageKey,
              std::string(WorkspaceDeviceRenderStatus::kModelUnavailableKey));
    // One state left means that of device c: a and b drop theirs once loaded, and the missing
    // screen picture does not make device a count as failed.
    ASSERT_TRUE(waitUntil([&] { return f.renderStatus.states().size() == 1; }));
    EXPECT_NE(f.coordinator->deviceNode("a"), nullptr);
    EXPECT_NE(f.coordinator->deviceNode("b"), nullptr);
    // What decoded of the video is the background.
    EXPECT_EQ(f.coordinator->scene().background.kind, engine::BackgroundKind::image);

    engine::Renderer renderer;
    const auto first = f.draw(renderer);
    // The world origin, where device a stands, in the view's 320 by 180 coordinates.
    const auto centre = f.coordinator->viewProjection()->project({0, 0, 0});
    ASSERT_TRUE(centre.x > 0 && centre.y > 0);
    // The device at the centre is drawn over the background.
    const int cx = static_cast<int>(centre.x / 320 * 160);
    // From view to image coordinates: a point at 160, 90 in the view is pixel 80, 45 in the 160 by
    // 90 image.
    const int cy = static_cast<int>(centre.y / 180 * 90);
    // The pixel near the corner stands for the background; the two would match if the device were
    // not drawn.
    EXPECT_NE(pixelAt(first, cx, cy), pixelAt(first, 2, 2));

    // Playing on past where the file stops: the canvas holds the last good picture and goes on.
    f.inputs.timelineTime = 3.5;
    // 3.5 s is within the length the index gives but beyond the half of the data that was kept, so
    // playback has nothing to decode there.
    f.inputs.isPlaying = true;
    f.coordinator->update(f.inputs);
    // Lets playback run for a while in real time before the pause, instead of pausing again at
    // once.
    workspace::testing::spin(std::chrono::milliseconds(400));
    f.inputs.isPlaying = false;
    f.coordinator->update(f.inputs);
    // Settling shows that the missing pictures do not leave the background waiting for good.
    ASSERT_TRUE(waitUntil([&] { return f.background->isCurrentContentSettled(); }));
    EXPECT_EQ(f.coordinator->scene().background.kind, engine::BackgroundKind::image);
    EXPECT_NE(f.coordinator->deviceNode("a"), nullptr);
    const auto later = f.draw(renderer);
    // The same two pixels serve again, as neither the canvas size nor the devices have changed.
    EXPECT_NE(pixelAt(later, cx, cy), pixelAt(later, 2, 2));
}

// A project opened at 0 s whose playhead is then put at 2 s: the device's screen video shows
// its picture at 2 s, as an export at that time would.
TEST(WorkspaceCanvasScreenVideo, TheFirstSeekAfterOpeningShowsThePictureThere) {
    CanvasFixture f;
    const auto clip = f.project.path() / "Assets/Screens/clip.mov";
    std::filesystem::create_directories(clip.parent_path());
    testing::TestClip made;
    made.seconds = 3;
    made.withSound = false;
    made.h264 = true;
    made.width = 1280;
    made.height = 720;
    made.write(clip);
    scene::SceneBackgroundAssetRecord record;
    record.id = "clip";
    record.kind = scene::SceneBackgroundMediaKind::video;
    record.relativePath = "Assets/Screens/clip.mov";
    record.destination = scene::SceneProjectMediaDestination::screen;
    // The key, the record's id and the id given to mediaOf below must agree, as that is how the
    // screen finds its file.
    f.inputs.screenAssetRecordsByID["clip"] = record;
    auto a = device("a");
    a.screenPresentations["primary"].media =
        mediaOf(scene::SceneBackgroundMediaKind::video, "clip");
    f.inputs.devices = {a};
    f.inputs.timelineTime = 0;
    f.coordinator->makeView(f.view, f.inputs);
    ASSERT_TRUE(waitUntil([&] { return !f.initialStatus.isPreparingInitialResources(); },
                          std::chrono::seconds(30)));
    // Stops the test before front() is called on an empty list.
    ASSERT_EQ(f.installations.size(), 1u);
    ScreenSurfaceBinding* binding = f.installations.front()->binding("primary");
    ASSERT_NE(binding, nullptr);
    // The installed image stays null until the first picture arrives, so its version can be read
    // only after this wait.
    ASSERT_TRUE(waitUntil([&] { return binding->installedImage() != nullptr; }));
    const std::uint64_t opened = binding->installedImage()->version();
    // Holds the opening picture's data for the comparison at the end, when the binding already
    // shows another.
    const auto openedPicture = binding->installedImage()->snapshot().data;

    f.inputs.timelineTime = 2.0;
    f.coordinator->update(f.inputs);
    ASSERT_TRUE(waitUntil(
        [&] {
            // A higher version alone could be a picture from on the way to the target. The settled
            // scene and the end of continuous rendering are needed too, so that the last picture
            // is the one compared.
            return binding->installedImage()->version() > opened &&
                   f.coordinator->isInitialSceneSettled() && !f.view.rendersContinuously();
        },
        std::chrono::seconds(10)));

    // The same picture as a canvas opened at 2 s shows, not the one shown at opening.
    CanvasFixture at2;
    // The second canvas has a project folder of its own, and the record's path is relative, so the
    // clip must be copied to the same place there.
    std::filesystem::create_directories(at2.project.path() / "Assets/Screens");
    std::filesystem::copy_file(clip, at2.project.path() / "Assets/Screens/clip.mov");
    // Fields are copied one by one because copying the whole inputs would bring the first canvas's
    // project folder along.
    at2.inputs.screenAssetRecordsByID = f.inputs.screenAssetRecordsByID;
    at2.inputs.devices = f.inputs.devices;
    at2.inputs.timelineTime = 2.0;
    at2.coordinator->makeView(at2.view, at2.inputs);
    ASSERT_TRUE(waitUntil([&] { return !at2.initialStatus.isPreparingInitialResources(); },
                          std::chrono::seconds(30)));
    ScreenSurfaceBinding* expected = at2.installations.front()->binding("primary");
    ASSERT_TRUE(waitUntil([&] { return expected->installedImage() != nullptr; }));
    const auto seekShown = binding->installedImage()->snapshot().data;
    const auto openShown = expected->installedImage()->snapshot().data;
    ASSERT_TRUE(seekShown && openShown);
    // Both canvases decode the same bytes, so the pictures must match exactly, without a
    // tolerance.
    EXPECT_TRUE(seekShown->bytes == openShown->bytes);
    // Rules out two canvases agreeing because both are stuck at the start. Frame 0 has eight black
    // bars, while 2 s at 30 frames per second is frame 60 (00111100), with bars three to six
    // white.
    EXPECT_FALSE(seekShown->bytes == openedPicture->bytes);
}

// A canvas whose one device shows the screen video "clip" of its project.
struct ScreenVideoCanvas : CanvasFixture {
    // The base is built first, so the project folder and inputs are ready here. The time is left
    // to the caller, who sets it and then calls makeView.
    explicit ScreenVideoCanvas(const std::filesystem::path& source) {
        const auto clip = project.path() / "Assets/Screens/clip.mov";
        std::filesystem::create_directories(clip.parent_path());
        std::filesystem::copy_file(source, clip);
        scene::SceneBackgroundAssetRecord record;
        record.id = "clip";
        record.kind = scene::SceneBackgroundMediaKind::video;
        record.relativePath = "Assets/Screens/clip.mov";
        record.destination = scene::SceneProjectMediaDestination::screen;
        inputs.screenAssetRecordsByID["clip"] = record;
        auto a = device("a");
        a.screenPresentations["primary"].media =
            mediaOf(scene::SceneBackgroundMediaKind::video, "clip");
        inputs.devices = {a};
    }
    // Gives null until the model has loaded, its screen is bound and a picture is installed, so it
    // can be polled from the moment the canvas opens. The shared pointer keeps the picture's data
    // after another is installed.
    std::shared_ptr<const engine::ImageData> shown() const {
        if (installations.empty()) {
            return nullptr;
        }
        ScreenSurfaceBinding* binding = installations.front()->binding("primary");
        if (binding == nullptr || binding->installedImage() == nullptr) {
            return nullptr;
        }
        return binding->installedImage()->snapshot().data;
    }
};

// The playhead moved right after opening, while the model loads, while the screen video opens,
// or once all is shown, directly or as a skimmer leaving the ruler does (its time, the old
// playhead time, then the click's): the screen ends on the picture a canvas opened at the last
// time shows, and nothing earlier replaces it afterwards.
TEST(WorkspaceCanvasScreenVideo, APlayheadMovedAtAnyStageOfOpeningEndsOnItsPicture) {
    mirel::testing::TemporaryDirectory folder;
    // Encoded once, outside the canvases; each of them copies it into its own project.
    const auto source = folder.path() / "clip.mov";
    testing::TestClip made;
    made.seconds = 3;
    made.withSound = false;
    made.write(source);

    // Opened at 2 s and never moved, so its picture cannot depend on the seeking under test.
    ScreenVideoCanvas reference(source);
    reference.inputs.timelineTime = 2.0;
    reference.coordinator->makeView(reference.view, reference.inputs);
    ASSERT_TRUE(waitUntil(
        [&] { return !reference.initialStatus.isPreparingInitialResources() && reference.shown(); },
        std::chrono::seconds(30)));
    const auto expected = reference.shown();

    // `opened` waits for nothing: the playhead moves straight after makeView returns.
    enum class Stage { opened, modelLoaded, settled };
    // Three stages with two lists of times make six runs, each on a new canvas so that nothing
    // loaded earlier helps.
    for (const Stage stage : {Stage::opened, Stage::modelLoaded, Stage::settled}) {
        for (const std::vector<double>& times :
             std::vector<std::vector<double>>{{2.0}, {2.0, 0.0, 2.0}}) {
            ScreenVideoCanvas f(source);
            f.inputs.timelineTime = 0;
            f.coordinator->makeView(f.view, f.inputs);
            if (stage == Stage::modelLoaded) {
                // The node shows that the model is in the scene; the screen's video may still be
                // opening, which is the moment wanted here.
                ASSERT_TRUE(waitUntil([&] { return f.coordinator->deviceNode("a") != nullptr; },
                                      std::chrono::seconds(30)));
            } else if (stage == Stage::settled) {
                ASSERT_TRUE(waitUntil(
                    [&] { return !f.initialStatus.isPreparingInitialResources() && f.shown(); },
                    std::chrono::seconds(30)));
            }
            // The updates follow each other without a wait, so in the longer list the request for
            // 0 s is overtaken by the one for 2 s and must not win by finishing late.
            for (const double time : times) {
                f.inputs.timelineTime = time;
                f.coordinator->update(f.inputs);
            }
            // Compares pixels and not pointers, since each canvas decodes its own copy; a screen
            // still without a picture counts as not there yet.
            const auto atExpected = [&] {
                const auto shown = f.shown();
                return shown && shown->bytes == expected->bytes;
            };
            ASSERT_TRUE(waitUntil(
                [&] {
                    // The right picture may appear while work is still under way, so loading and
                    // continuous rendering must have ended as well.
                    return atExpected() && !f.initialStatus.isPreparingInitialResources() &&
                           !f.view.rendersContinuously();
                },
                std::chrono::seconds(10)))
                << static_cast<int>(stage) << " " << times.size();
            // Gives a late picture from an earlier request the time to arrive; the check after it
            // would then find the wrong one on screen.
            workspace::testing::spin(std::chrono::milliseconds(150));
            EXPECT_TRUE(atExpected()) << static_cast<int>(stage) << " " << times.size();
        }
    }
}

}  // namespace
}  // namespace mirel::canvas
