/*
 * Exercises the scene cache by counting how often its loader runs and comparing the instances it
 * hands out. A cache is mostly built around a counting loader, so the number of loads shows
 * whether a request was answered from a kept prototype, a load in progress or a remembered
 * failure. Latches hold a load open where a test needs requests to overlap it. Later tests request
 * drawn-only and canvas instances of one descriptor, and the last renders and hit-tests them to
 * show that releasing data in one leaves the other whole.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <latch>
#include <thread>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Devices/BundledDeviceAssetLoadFailure.h"
#include "Mirel/Canvas/Devices/BundledDeviceSceneCache.h"
#include "Mirel/Canvas/Devices/BundledDeviceSceneFactory.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/HitTester.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Renderer.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

using Kind = BundledDeviceAssetLoadFailure::Kind;
using testing::PhoneModel;

// A cache whose prototypes come from the in-memory phone model, counting the loads.
struct CountingCache {
    // Atomic because the loader may run on a different thread from the test that reads the count.
    // This and the hook are declared before the cache so that they are destroyed after it; its
    // loader uses both through `this`.
    std::atomic<int> loads{0};
    // Runs inside the load, after it has been counted. Set it before the first request, since the
    // loader reads it without a lock.
    std::function<void()> duringLoad = [] {};
    BundledDeviceSceneCache cache{[this](const auto& descriptor) {
        ++loads;
        duringLoad();
        PhoneModel model;
        // The model is a local that dies on return, so the prototype has to stand on its own after
        // this call.
        return BundledDeviceSceneFactory::makePrototype(*model.root, descriptor);
    }};
};

TEST(BundledDeviceSceneCache, ConcurrentRequestsShareOneLoadAndGetIndependentInstances) {
    CountingCache counting;
    // Keeps the loader blocked until the test counts it down, so both requests can arrive while
    // the load is unfinished.
    std::latch release(1);
    counting.duringLoad = [&] { release.wait(); };
    const auto descriptor = PhoneModel().descriptor();
    auto first =
        std::async(std::launch::async, [&] { return counting.cache.instance(descriptor, {}); });
    auto second =
        std::async(std::launch::async, [&] { return counting.cache.instance(descriptor, {}); });
    // Time for both threads to reach the cache. A request arriving after the load would still find
    // the prototype, so a slow thread skips the overlap without changing the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release.count_down();
    auto a = first.get();
    auto b = second.get();
    EXPECT_EQ(counting.loads, 1);
    ASSERT_NE(a.get(), b.get());

    // Materials and geometry objects are per instance; vertex data is shared.
    engine::Node* bodyA = a->childNode("Body", true);
    engine::Node* bodyB = b->childNode("Body", true);
    EXPECT_NE(bodyA->geometry, bodyB->geometry);
    EXPECT_EQ(bodyA->geometry->meshID(), bodyB->geometry->meshID());
    // Only the first instance turns red. The second must differ from it, and a third made
    // afterwards must match the second, which shows that the edit did not reach the prototype
    // either.
    bodyA->geometry->materials[0]->baseColor = engine::MaterialProperty::ofColor({1, 0, 0, 1});
    EXPECT_NE(bodyB->geometry->materials[0]->baseColor, bodyA->geometry->materials[0]->baseColor);
    auto c = counting.cache.instance(descriptor, {});
    EXPECT_EQ(c->childNode("Body", true)->geometry->materials[0]->baseColor,
              bodyB->geometry->materials[0]->baseColor);
    EXPECT_EQ(counting.loads, 1);
}

TEST(BundledDeviceSceneCache, KeysOnTheDeviceAndTheStandardisedModelPath) {
    CountingCache counting;
    auto descriptor = PhoneModel().descriptor();
    // This path and the next both reduce to /models/phone.glb, so they share one load;
    // /models/other/phone.glb stays distinct and brings the count to 2. The device is the same
    // throughout.
    descriptor.modelURL = "/models/a/../phone.glb";
    counting.cache.instance(descriptor, {});
    descriptor.modelURL = "/models/./phone.glb";
    counting.cache.instance(descriptor, {});
    EXPECT_EQ(counting.loads, 1);
    descriptor.modelURL = "/models/other/phone.glb";
    counting.cache.instance(descriptor, {});
    EXPECT_EQ(counting.loads, 2);
}

TEST(BundledDeviceSceneCache, RemembersFailuresOfTheFileButRetriesThoseARetryMayCure) {
    struct Case {
        BundledDeviceAssetLoadFailure thrown;
        // 1 means the second request was answered with the remembered failure; 2 means the loader
        // ran again.
        int loadsAfterTwoRequests;
    };
    for (const Case& c : {Case{BundledDeviceAssetLoadFailure(Kind::invalidGeometry), 1},
                          Case{BundledDeviceAssetLoadFailure(Kind::sceneUnreadable, true), 2}}) {
        SCOPED_TRACE(c.loadsAfterTwoRequests);
        std::atomic<int> loads{0};
        // The return type is spelled out because a body that only throws would otherwise deduce
        // void.
        BundledDeviceSceneCache cache([&](const auto&) -> std::unique_ptr<engine::Node> {
            ++loads;
            throw c.thrown;
        });
        const auto descriptor = PhoneModel().descriptor();
        for (int i = 0; i < 2; ++i) {
            try {
                cache.instance(descriptor, {});
                // Returns from the test at once and throws nothing, so the catch below cannot
                // swallow it.
                FAIL() << "the load succeeded";
            } catch (const BundledDeviceAssetLoadFailure& failure) {
                EXPECT_EQ(failure.kind(), c.thrown.kind());
            }
        }
        EXPECT_EQ(loads, c.loadsAfterTwoRequests);
    }
}

TEST(BundledDeviceSceneCache, AModelThatAppearsAfterAFailedReadLoadsOnTheNextRequest) {
    const auto devices = catalog::BundledCatalogLocation::deviceAssetsRoot();
    ASSERT_TRUE(devices.has_value());
    const mirel::testing::TemporaryDirectory folder;
    catalog::ValidatedBundledDeviceModelDescriptor descriptor;
    descriptor.deviceID = "mirel.phone.standard";
    descriptor.modelURL = folder.path() / "model.glb";
    // No loader is passed here, so this cache reads the model from disk.
    BundledDeviceSceneCache cache;
    try {
        cache.instance(descriptor, {});
        FAIL() << "a missing model loaded";
    } catch (const BundledDeviceAssetLoadFailure& failure) {
        EXPECT_EQ(failure.kind(), Kind::resourceMissing);
    }
    // The same cache object is asked again once the file exists, so a remembered failure would
    // make the next request throw.
    std::filesystem::copy_file(*devices / "mirel.phone.standard" / "model.glb",
                               descriptor.modelURL);
    EXPECT_EQ(cache.instance(descriptor, {})->name, "mirel.phone.standard");
}

TEST(BundledDeviceSceneCache, ACancelledWaiterLeavesTheLoadRunningForTheNextRequest) {
    CountingCache counting;
    std::latch release(1);
    counting.duringLoad = [&] { release.wait(); };
    const auto descriptor = PhoneModel().descriptor();
    std::stop_source stop;
    auto waiter = std::async(std::launch::async,
                             [&] { return counting.cache.instance(descriptor, stop.get_token()); });
    // Lets the waiter get into the load before the stop is requested.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop.request_stop();
    // The latch is still closed here, so the waiter has to give up while the load is blocked. If
    // cancelling waited for the load, this line would never return.
    EXPECT_THROW(waiter.get(), support::OperationCancelled);
    // Must come before the next request, which has no stop token and would otherwise wait forever.
    // The count of 1 then shows that it received the load the waiter abandoned.
    release.count_down();
    EXPECT_NE(counting.cache.instance(descriptor, {}), nullptr);
    EXPECT_EQ(counting.loads, 1);
}

using Use = BundledDeviceSceneCache::InstanceUse;

// Every geometry below `node`.
std::vector<engine::Geometry*> geometriesOf(engine::Node& node) {
    // Parents come before their children, and a node without geometry is still searched below. The
    // pointers are borrowed and last only as long as the tree keeps its geometries.
    std::vector<engine::Geometry*> result;
    if (node.geometry) {
        result.push_back(node.geometry.get());
    }
    for (const auto& child : node.children()) {
        const auto below = geometriesOf(*child);
        result.insert(result.end(), below.begin(), below.end());
    }
    return result;
}

TEST(BundledDeviceSceneCache, DrawnOnlyCallersKeepNoPrototypeAndTheirInstancesReleaseMeshes) {
    CountingCache counting;
    const auto descriptor = PhoneModel().descriptor();
    const auto drawnOnly = counting.cache.instance(descriptor, {}, Use::drawnOnly);
    counting.cache.instance(descriptor, {}, Use::drawnOnly);
    EXPECT_EQ(counting.loads, 2);
    // Without this an empty list would let the loop below pass having checked nothing.
    ASSERT_FALSE(geometriesOf(*drawnOnly).empty());
    for (const engine::Geometry* geometry : geometriesOf(*drawnOnly)) {
        EXPECT_TRUE(geometry->releasesMeshOnceUploaded());
    }

    // A prototype kept for the canvas serves drawn-only callers too, without another load.
    const auto canvas = counting.cache.instance(descriptor, {});
    const auto shared = counting.cache.instance(descriptor, {}, Use::drawnOnly);
    // Two loads for the drawn-only requests plus one for the canvas; the last request added none.
    EXPECT_EQ(counting.loads, 3);
    // Checked after the drawn-only instance was made from the same prototype, so serving it must
    // not have changed the canvas's geometries.
    for (const engine::Geometry* geometry : geometriesOf(*canvas)) {
        EXPECT_FALSE(geometry->releasesMeshOnceUploaded());
    }
    EXPECT_EQ(shared->childNode("Body", true)->geometry->meshID(),
              canvas->childNode("Body", true)->geometry->meshID());
}

// An export's instance lets go of its meshes and pictures once drawn, while a canvas instance of
// the same prototype keeps them: it still hit-tests, and both draw the device alike.
TEST(BundledDeviceSceneCache, ACanvasSharingThePrototypeStillHitTestsOnceAnExportDrewItsDevice) {
    std::atomic<int> loads{0};
    BundledDeviceSceneCache cache{[&loads](const auto& descriptor) {
        ++loads;
        PhoneModel model;
        engine::ImageData stripes{4, 4, engine::PixelFormat::rgba8SRGB, 1, {}};
        for (int i = 0; i < 16; ++i) {
            // With four pixels to a row, even columns get red 230 and odd ones 30, giving vertical
            // stripes.
            const std::uint8_t v = i % 2 == 0 ? 230 : 30;
            stripes.bytes.insert(stripes.bytes.end(), {v, 120, 40, 255});
        }
        // Puts a picture on the body so that the test covers images as well as meshes.
        model.body->geometry->materials[0]->baseColor =
            engine::MaterialProperty::ofImage(engine::Image::make(std::move(stripes)));
        return BundledDeviceSceneFactory::makePrototype(*model.root, descriptor);
    }};
    const auto descriptor = PhoneModel().descriptor();
    const auto sceneOf = [](std::unique_ptr<engine::Node> device) {
        auto scene = std::make_unique<engine::Scene>();
        scene->defaultLightingEnabled = true;
        scene->root().addChild(std::move(device));
        auto camera = engine::Node::make("camera");
        camera->camera.emplace();
        camera->position = {0, 0, 30};
        // The scene owns the camera node; the point of view is just a pointer to it, so the node
        // is added first.
        scene->setPointOfView(&scene->root().addChild(std::move(camera)));
        return scene;
    };
    // The canvas request comes first because it makes the cache keep the prototype. In the other
    // order the export would load its own and the final count would be 2.
    auto canvas = sceneOf(cache.instance(descriptor, {}));
    auto exported = sceneOf(cache.instance(descriptor, {}, Use::drawnOnly));
    const auto pictureOf = [](engine::Scene& scene) {
        return scene.root().childNode("Body", true)->geometry->materials[0]->baseColor.image;
    };
    ASSERT_TRUE(pictureOf(*canvas));
    // Separate image objects, so the export can drop its pixels without emptying the canvas's
    // picture.
    EXPECT_NE(pictureOf(*exported), pictureOf(*canvas));
    engine::RenderRequest request;
    request.width = 48;
    request.height = 64;
    engine::Renderer exportRenderer;
    std::vector<std::uint8_t> drawn;
    for (int frame = 0; frame < 3; ++frame) {
        // Only the last frame is kept, and the release checks wait until all three are drawn.
        drawn = exportRenderer.renderImage(*exported, request).bytes;
    }
    for (const engine::Geometry* geometry : geometriesOf(exported->root())) {
        EXPECT_TRUE(geometry->meshReleased());
    }
    for (const engine::Geometry* geometry : geometriesOf(canvas->root())) {
        EXPECT_FALSE(geometry->meshReleased());
        EXPECT_FALSE(geometry->mesh().positions.empty());
    }
    engine::HitTestOptions closest;
    closest.closestOnly = true;
    EXPECT_EQ(pictureOf(*exported)->snapshot().data, nullptr);
    EXPECT_NE(pictureOf(*canvas)->snapshot().data, nullptr);
    // The ray starts at the camera's position and runs straight down the negative z axis. It needs
    // mesh data on the CPU side, which the canvas instance must still have.
    const auto hits =
        engine::HitTester::hitTest(canvas->root(), engine::Ray{{0, 0, 30}, {0, 0, -1}}, closest);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.front().node->name, "Glass");
    // A fresh renderer has nothing uploaded by the export's, so it has to draw from the data the
    // canvas instance kept. The bytes must match exactly.
    engine::Renderer canvasRenderer;
    EXPECT_EQ(canvasRenderer.renderImage(*canvas, request).bytes, drawn);
    EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace mirel::canvas
