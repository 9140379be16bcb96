// The live canvas's frame beside the engine's off-screen frame of the same scene, in one run, at
// 1280 x 720 (the canvas should cost at most 1.1 x the engine alone), and a gizmo drag's pointer
// move reaching its new frame (at most one frame time). The scene is the reference project's:
// four shipped devices with shipped wallpapers on their screens under the default background and
// environment. It needs an X display (the canvas is a window's widget); run from the release build:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/release/bench/CanvasFrameBenchmark
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <chrono>
#include <filesystem>
#include <memory>

#include "Mirel/Canvas/Environment/WorkspaceSceneEnvironmentController.h"
#include "Mirel/Canvas/Live/Background/WorkspaceSceneBackgroundController.h"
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
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogIndex.h"
#include "Mirel/Catalog/Environments/BundledEnvironmentPresetCatalogProvider.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Passes/FrameSnapshot.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"

namespace {

namespace fs = std::filesystem;
using namespace mirel;
using namespace mirel::canvas;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

QApplication& application() {
    static int argc = 1;
    static char name[] = "CanvasFrameBenchmark";
    static char* argv[] = {name, nullptr};
    static QApplication* shared = new QApplication(argc, argv);
    return *shared;
}

// Spins the event loop until `done` or 30 s have passed.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 30000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The canvas of the reference scene in a shown window, built as a workspace builds it.
struct ReferenceCanvas {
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
    WorkspaceDeviceSceneInputs inputs;

    ReferenceCanvas() {
        WorkspaceDeviceSceneServices services;
        services.scheduler = &scheduler;
        services.assetLoader = &assets;
        services.environment =
            std::make_unique<WorkspaceSceneEnvironmentController>(presets, scheduler);
        services.background = std::make_unique<WorkspaceSceneBackgroundController>(
            scheduler, std::make_shared<WorkspaceSceneSkyFactory>());
        WorkspaceSceneWorkScheduling* work = &scheduler;
        services.makeScreenState = [work](DeviceScreenInstallation& installation,
                                          std::function<void()> changed) {
            return std::make_unique<WorkspaceDeviceScreenState>(installation, *work,
                                                                std::move(changed));
        };
        auto coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
        coordinator->setStatusObjects(&renderStatus, &initialStatus);
        initialStatus.prepareInitialAudioWaveform(std::nullopt);

        struct Placement {
            const char* deviceID;
            const char* wallpaper;
            double x;
        };
        const Placement placements[] = {
            {"mirel.phone.standard", "energy/energy-03.jpg", 0.12},
            {"mirel.laptop.fourteen", "energy/energy-01.jpg", -0.45},
            {"mirel.tablet.eleven", "energy/energy-02.jpg", -0.12},
            {"mirel.phone.max", "energy/energy-01.jpg", 0.3},
        };
        // The wallpapers are the screens' project media, the resources folder the project.
        inputs.projectURL = resources;
        for (std::size_t index = 0; index < std::size(placements); ++index) {
            scene::SceneDeviceInstance device = scene::SceneDeviceInstance::workspaceDefault();
            device.id = "device_" + std::to_string(index);
            device.deviceID = placements[index].deviceID;
            device.transform.position.x = placements[index].x;
            const std::string assetID = "asset_screen_" + std::to_string(index);
            scene::SceneBackgroundAssetRecord record;
            record.id = assetID;
            record.kind = scene::SceneBackgroundMediaKind::image;
            record.relativePath =
                (fs::path("Wallpapers") / "Images" / placements[index].wallpaper).string();
            record.destination = scene::SceneProjectMediaDestination::screen;
            inputs.screenAssetRecordsByID[assetID] = record;
            scene::SceneDeviceScreenPresentation presentation;
            presentation.media = scene::SceneBackgroundMediaSettings{};
            presentation.media->reference = {assetID, scene::SceneBackgroundMediaKind::image,
                                             scene::SceneBackgroundMediaOrigin::importedFile};
            device.screenPresentations["primary"] = presentation;
            inputs.devices.push_back(device);
        }
        inputs.canvasSize = {1920, 1080};
        inputs.selectedDeviceInstanceID = "device_0";

        view = std::make_unique<WorkspaceCanvasView>(std::move(coordinator));
        view->resize(kWidth, kHeight);
        view->setInputsProvider([this] { return inputs; });
        view->show();
        if (!spinUntil([this] {
                return !initialStatus.isPreparingInitialResources() && view->framesDrawn() > 0;
            })) {
            throw std::runtime_error("the reference scene did not settle");
        }
        if (!view->renderFailure().isEmpty()) {
            throw std::runtime_error(view->renderFailure().toStdString());
        }
    }

    // One canvas frame, asked for as the canvas asks (a display request), drawn and shown, and
    // waited for on the graphics side.
    void drawFrame() {
        const int before = view->framesDrawn();
        view->setNeedsDisplay();
        // The picture counts once the render thread has drawn and read it back.
        while (view->framesDrawn() == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
};

ReferenceCanvas& canvas() {
    application();
    static ReferenceCanvas shared;
    return shared;
}

void BM_CanvasFrame(benchmark::State& state) {
    ReferenceCanvas& c = canvas();
    c.drawFrame();
    for (auto _ : state) {
        c.drawFrame();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CanvasFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_EngineOffscreenFrame(benchmark::State& state) {
    ReferenceCanvas& c = canvas();
    engine::Renderer renderer;
    engine::RenderRequest request;
    request.width = kWidth;
    request.height = kHeight;
    request.multisampling = c.view->multisampling();
    const auto& scene = c.view->coordinator().scene();
    renderer.render(scene, request, 0);
    renderer.finish();
    for (auto _ : state) {
        renderer.setNeedsDisplay();
        renderer.render(scene, request, 0);
        renderer.finish();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EngineOffscreenFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// What the window thread spends on each canvas frame before the render thread takes it over: the
// snapshot of the scene (a walk over the visible tree, copies of materials, shared meshes).
void BM_FrameSnapshot(benchmark::State& state) {
    ReferenceCanvas& c = canvas();
    engine::RenderRequest request;
    request.width = kWidth;
    request.height = kHeight;
    const auto& scene = c.view->coordinator().scene();
    std::size_t nodes = 0;
    for (auto _ : state) {
        const engine::FrameSnapshot snapshot = engine::Renderer::snapshot(scene, request);
        nodes = snapshot.nodes.size();
        benchmark::DoNotOptimize(nodes);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_FrameSnapshot)->Unit(benchmark::kMillisecond)->MinTime(1);

// A pointer move of a gizmo drag, from its event to the frame that shows the moved device.
void BM_DragEventToFrame(benchmark::State& state) {
    ReferenceCanvas& c = canvas();
    WorkspaceCanvasView& view = *c.view;
    auto& coordinator = view.coordinator();
    auto* gizmo = coordinator.transformGizmoNode();
    if (gizmo == nullptr) {
        state.SkipWithError("no gizmo on the selected device");
        return;
    }
    const auto handle =
        coordinator.viewProjection()->project(gizmo->convertPositionTo({0.9f, 0, 0}, nullptr));
    const QPointF start(handle.x, handle.y);
    const auto send = [&view](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    send(QEvent::MouseMove, start + QPointF(3, 0), Qt::LeftButton);
    if (!coordinator.transformSession()) {
        state.SkipWithError("the gizmo was not hit");
        return;
    }
    spinUntil([&] { return !view.needsDisplay(); });
    double offset = 3;
    for (auto _ : state) {
        offset = offset > 60 ? 3 : offset + 1;
        const int before = view.framesDrawn();
        send(QEvent::MouseMove, start + QPointF(offset, 0), Qt::LeftButton);
        while (view.framesDrawn() == before) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    // Escape ends the drag without saving anything.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&view, &escape);
    send(QEvent::MouseButtonRelease, start, Qt::NoButton);
}
BENCHMARK(BM_DragEventToFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
