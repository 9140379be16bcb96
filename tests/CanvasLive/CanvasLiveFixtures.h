#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "Canvas/Background/ManualWorkScheduler.h"
#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceCanvasRenderTarget.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceRenderAssetLoading.h"
#include "Mirel/Canvas/Live/Scene/WorkspaceDeviceSceneCoordinator.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/ViewProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"

namespace mirel::canvas::testing {

// Records what the coordinator asks of its view.
class RecordingRenderTarget : public WorkspaceCanvasRenderTarget {
public:
    engine::Vector2 viewportSize() const override { return size; }
    bool rendersContinuously() const override { return continuous; }
    void setRendersContinuously(bool value) override { continuous = value; }
    engine::Multisampling multisampling() const override { return samples; }
    void setMultisampling(engine::Multisampling value) override {
        samples = value;
        ++multisamplingWrites;
    }
    bool needsDisplay() const override { return dirty; }
    void setNeedsDisplay() override {
        dirty = true;
        ++displayRequests;
    }
    void setSceneTime(double seconds) override { sceneTime = seconds; }
    // Completes through the scheduler instead of calling back at once, so the coordinator sees
    // preparation finish later. The scheduler pointer must be set before this is called.
    void prepare(std::function<void()> completion) override {
        scheduler->performOnMainThread(std::move(completion));
    }
    // A frame was drawn.
    void draw() { dirty = false; }

    ManualWorkScheduler* scheduler = nullptr;
    engine::Vector2 size{800, 600};
    bool continuous = false;
    engine::Multisampling samples = engine::Multisampling::none;
    int multisamplingWrites = 0;
    bool dirty = false;
    int displayRequests = 0;
    // Negative until a time is set, which tells "never set" apart from a scene time of 0.
    double sceneTime = -1;
};

// Phone-like boxes for any device id; "broken" devices fail to load.
class FakeAssetLoader : public WorkspaceDeviceRenderAssetLoading {
public:
    WorkspaceResolvedDeviceRenderAsset load(const WorkspaceDeviceRenderKey& key,
                                            std::stop_token) override {
        // Counted before the failure check, so a "broken" device adds to the total too.
        ++loads;
        if (key.deviceID == "broken") {
            throw BundledDeviceRenderIdentityFailure();
        }
        PhoneModel model;
        // As the device scene factory does: shadows are never hit as device content.
        model.shadows->categoryMask = 2;
        // Taken while the model still owns its root, which is moved out in the return below. The
        // id is then replaced so that the descriptor matches the requested key.
        auto descriptor = model.descriptor();
        descriptor.deviceID = key.deviceID;
        return {std::move(model.root), std::nullopt, descriptor};
    }
    // Loads run on worker threads, several at once.
    std::atomic<int> loads = 0;
};

inline scene::SceneDeviceInstance device(std::string id, double x = 0,
                                         std::string deviceID = "test.phone") {
    scene::SceneDeviceInstance instance;
    instance.id = std::move(id);
    instance.deviceID = std::move(deviceID);
    instance.transform.position.x = x;
    return instance;
}

// The coordinator is given raw pointers to the scheduler and loader and a reference to the view.
// It is declared after all three so that it is destroyed before them; keep that order.
struct CoordinatorFixture {
    ManualWorkScheduler scheduler;
    FakeAssetLoader loader;
    RecordingRenderTarget view;
    std::unique_ptr<WorkspaceDeviceSceneCoordinator> coordinator;
    WorkspaceDeviceSceneInputs inputs;

    CoordinatorFixture() {
        view.scheduler = &scheduler;
        WorkspaceDeviceSceneServices services;
        services.scheduler = &scheduler;
        services.assetLoader = &loader;
        coordinator = std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services));
        // A 16:9 canvas against the view's default 800 x 600, which is 4:3, so the two aspects
        // differ unless a test changes one.
        inputs.canvasSize = {1600, 900};
    }
    void make() {
        coordinator->makeView(view, inputs);
        // Runs the work queued by the call above, so a test can check results as soon as this
        // returns.
        scheduler.runReady();
    }
    void update() {
        coordinator->update(inputs);
        scheduler.runReady();
    }
    // The viewport point where a world point is seen.
    engine::Vector2 screenPoint(engine::Vector3 world) const {
        const auto projection = coordinator->viewProjection();
        const auto p = projection->project(world);
        return {p.x, p.y};
    }
};

// Background media settings for the asset, with video playback for a video.
inline scene::SceneBackgroundMediaSettings mediaOf(scene::SceneBackgroundMediaKind kind,
                                                   std::string assetID = "asset") {
    scene::SceneBackgroundMediaSettings media;
    media.reference.assetID = std::move(assetID);
    media.reference.kind = kind;
    if (kind == scene::SceneBackgroundMediaKind::video) {
        media.videoPlayback = scene::SceneBackgroundVideoPlayback{};
    }
    return media;
}

}  // namespace mirel::canvas::testing
