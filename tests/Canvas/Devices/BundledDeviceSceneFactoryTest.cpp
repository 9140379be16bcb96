/*
 * Exercises how a prototype scene is made from a device descriptor, either out of a node tree
 * built in memory or out of the file that modelURL names. The in-memory tests start from
 * PhoneModel and its matching descriptor, alter one or both, then look at the prototype or at the
 * kind of failure. The file tests put files in a temporary folder and point modelURL at them.
 * Failures are compared by kind through failureOf; where the retryable flag matters too, the
 * exception is caught in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "Canvas/Devices/DeviceTestModels.h"
#include "Mirel/Canvas/Devices/BundledDeviceAssetLoadFailure.h"
#include "Mirel/Canvas/Devices/BundledDeviceSceneFactory.h"
#include "Mirel/Catalog/Devices/BundledCatalogLocation.h"
#include "TestSupport/TestSupport.h"

namespace mirel::canvas {
namespace {

using Kind = BundledDeviceAssetLoadFailure::Kind;
using testing::addNode;
using testing::box;
using testing::PhoneModel;

// Runs make and turns a load failure into its kind; nullopt means that make returned normally. An
// exception of another type is not caught, so gtest reports it and it cannot pass for acceptance.
std::optional<Kind> failureOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const BundledDeviceAssetLoadFailure& failure) {
        return failure.kind();
    }
    return std::nullopt;
}

// The cases differ only in nodeName, because finding the node by name is what they put to the
// test.
scene::ValidatedBundledDeviceArticulation articulation(std::string nodeName) {
    scene::ValidatedBundledDeviceArticulation result;
    result.id = "hinge";
    result.name = "Hinge";
    result.nodeName = std::move(nodeName);
    result.maximum = 1;
    return result;
}

TEST(BundledDeviceSceneFactory, BuildsAContainerWithTheAssetRootAndMarksTheAuthoredShadows) {
    PhoneModel model;
    // Nested one level below Shadows, so the test sees whether the shadow mark reaches descendants
    // and not just the node of that name.
    addNode(*model.shadows, "Inner", box(1, 1, 1, {"Shadow"}));
    auto prototype = BundledDeviceSceneFactory::makePrototype(*model.root, model.descriptor());
    EXPECT_EQ(prototype->name, "test.phone");
    ASSERT_EQ(prototype->children().size(), 1u);
    engine::Node& asset = *prototype->children()[0];
    EXPECT_EQ(asset.name, "Phone");
    // Masks 1 and 2 share no bit, so a mask test can pick the shadow subtree without the rest of
    // the device, or the reverse.
    EXPECT_EQ(asset.categoryMask, 1u);
    EXPECT_EQ(asset.childNode("Body", false)->categoryMask, 1u);
    engine::Node* shadows = asset.childNode("Shadows", false);
    EXPECT_EQ(shadows->categoryMask, 2u);
    EXPECT_EQ(shadows->childNode("Inner", false)->categoryMask, 2u);
    // 0.3 comes from intrinsicShadowOpacity in PhoneModel::descriptor(). It is a double there and
    // a float on the node, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(shadows->opacity, 0.3f);
    // The model it came from is untouched.
    EXPECT_EQ(model.shadows->categoryMask, 1u);
    EXPECT_FLOAT_EQ(model.shadows->opacity, 1);
}

TEST(BundledDeviceSceneFactory, RefusesModelsThatDoNotMatchTheirDescriptorOrHaveUnusableBounds) {
    // A change may edit the model, the descriptor or both. When accepted is false the case must
    // fail with Kind::invalidGeometry; another kind of failure does not satisfy it.
    struct Case {
        const char* name;
        std::function<void(PhoneModel&, catalog::ValidatedBundledDeviceModelDescriptor&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"as built", [](auto&, auto&) {}, true},
        {"two asset roots", [](PhoneModel& m, auto&) { addNode(*m.root, "Other", box(1, 1, 1)); },
         false},
        {"a root child whose geometry has no triangles does not count",
         [](PhoneModel& m, auto&) {
             // One vertex and no elements: the node does have a geometry, but there is nothing to
             // draw, so it does not count as a second asset root beside Phone.
             engine::MeshData empty;
             empty.positions = {{0, 0, 0}};
             addNode(*m.root, "Empty", engine::Geometry::make(empty));
         },
         true},
        {"no geometry at all", [](PhoneModel& m, auto&) { m.root->removeAllChildren(); }, false},
        {"screen material missing",
         [](auto&, auto& d) { d.screenSurfaces[0].materialName = "Screen_other"; }, false},
        {"a screen material named twice, both with contents",
         [](PhoneModel& m, auto&) {
             // Screen already uses this material name. The repeat is accepted because box() gives
             // both materials a base colour.
             addNode(*m.asset, "Screen_2", box(1, 1, 0.1f, {"Screen_primary"}));
         },
         true},
        {"a screen material without contents",
         [](PhoneModel& m, auto&) {
             auto geometry = box(1, 1, 0.1f, {"Screen_primary"});
             // Clears the colour that box() set. The model's own Screen still has its contents, so
             // a single empty material of that name is enough for refusal.
             geometry->materials[0]->baseColor = {};
             addNode(*m.asset, "Screen_2", geometry);
         },
         false},
        {"articulation node present",
         [](PhoneModel& m, auto& d) {
             addNode(*m.asset, "Hinge");
             d.articulations = {articulation("Hinge")};
         },
         true},
        {"articulation node named twice",
         [](PhoneModel& m, auto& d) {
             addNode(*m.asset, "Hinge");
             // The two nodes have different parents, so the name must be unique in the whole tree
             // below the asset root, not just among siblings.
             addNode(*m.body, "Hinge");
             d.articulations = {articulation("Hinge")};
         },
         false},
        {"articulation node outside the asset root",
         [](PhoneModel& m, auto& d) {
             // A sibling of Phone, which a search below the asset root does not meet.
             addNode(*m.root, "Hinge");
             d.articulations = {articulation("Hinge")};
         },
         false},
        {"flat along one axis",
         [](PhoneModel& m, auto&) {
             // With the other children gone the plane alone sets the bounds, which then have no
             // thickness along one axis. It needs the Screen_primary material, or the case would
             // fail for a missing screen instead.
             m.asset->removeAllChildren();
             addNode(*m.asset, "Screen", engine::shapes::plane(5, 10));
             m.asset->childNode("Screen", false)->geometry->materials = {
                 testing::material("Screen_primary")};
         },
         true},
        {"flat along two axes",
         [](PhoneModel& m, auto&) {
             m.asset->removeAllChildren();
             engine::MeshData line;
             // Three points on the x axis still form an element, so there is geometry, but the
             // bounds are 2 long in x and zero in y and z.
             line.positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
             line.elements = {{{0, 1, 2}}};
             auto geometry = engine::Geometry::make(line);
             geometry->materials = {testing::material("Screen_primary")};
             addNode(*m.asset, "Screen", geometry);
         },
         false},
        {"100001 units wide",
         [](PhoneModel& m, auto&) { addNode(*m.asset, "Wide", box(100001, 1, 1)); }, false},
        {"placed 1000001 units from the origin",
         [](PhoneModel& m, auto&) {
             // The phone keeps its size and only its place moves, so this is refused for how far
             // out the bounds lie, not for their extent.
             m.asset->position = {1000001, 0, 0};
         },
         false},
        {"shadows left out of the bounds",
         [](PhoneModel& m, auto&) {
             // The shadow box is 40 wide, so it now spans 400000, far more than the 100001 refused
             // above. Acceptance shows that the shadow subtree is not measured.
             m.shadows->scale = {10000, 1, 1};
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh model for each case, since the changes edit the tree in place and would
        // otherwise pile up.
        PhoneModel model;
        auto descriptor = model.descriptor();
        c.change(model, descriptor);
        const auto failure =
            failureOf([&] { BundledDeviceSceneFactory::makePrototype(*model.root, descriptor); });
        if (c.accepted) {
            EXPECT_EQ(failure, std::nullopt);
        } else {
            EXPECT_EQ(failure, Kind::invalidGeometry);
        }
    }
}

TEST(BundledDeviceSceneFactory, ReadsOnlyGLTFBinariesByTheirExtensionInAnyLetterCase) {
    const auto devices = catalog::BundledCatalogLocation::deviceAssetsRoot();
    ASSERT_TRUE(devices.has_value());
    const mirel::testing::TemporaryDirectory folder;
    // The contents are those of a bundled model, so only the upper-case extension could stand in
    // the way of loading.
    std::filesystem::copy_file(*devices / "mirel.phone.standard" / "model.glb",
                               folder.path() / "model.GLB");
    catalog::ValidatedBundledDeviceModelDescriptor descriptor;
    descriptor.deviceID = "mirel.phone.standard";
    descriptor.modelURL = folder.path() / "model.GLB";
    descriptor.screenSurfaces = {testing::surface("primary", "Screen_primary")};
    auto prototype = BundledDeviceSceneFactory::makePrototype(descriptor);
    EXPECT_EQ(prototype->name, "mirel.phone.standard");
    EXPECT_NE(prototype->childNode("Screen", true), nullptr);

    descriptor.modelURL = folder.path() / "model.gltf";
    EXPECT_EQ(failureOf([&] { BundledDeviceSceneFactory::makePrototype(descriptor); }),
              Kind::resourceMissing);
    // Picture bytes under an accepted extension: the file is found and its name passes, so the
    // failure comes from reading the contents and has a different kind from a missing file.
    std::filesystem::copy_file(*devices / "mirel.phone.standard" / "preview.png",
                               folder.path() / "broken.glb");
    descriptor.modelURL = folder.path() / "broken.glb";
    EXPECT_EQ(failureOf([&] { BundledDeviceSceneFactory::makePrototype(descriptor); }),
              Kind::sceneUnreadable);
}

TEST(BundledDeviceSceneFactory, AMissingOrUnreadableFileIsARetryableFailure) {
    const mirel::testing::TemporaryDirectory folder;
    catalog::ValidatedBundledDeviceModelDescriptor descriptor;
    descriptor.deviceID = "test.phone";
    descriptor.modelURL = folder.path() / "absent.glb";
    try {
        BundledDeviceSceneFactory::makePrototype(descriptor);
        // FAIL returns from the test body, so a model that loads here ends the test before the
        // link is tried.
        FAIL() << "a missing model loaded";
    } catch (const BundledDeviceAssetLoadFailure& failure) {
        EXPECT_EQ(failure.kind(), Kind::resourceMissing);
        EXPECT_TRUE(failure.isRetryable());
    }
    // A symbolic link in place of the model is a property of the installation, not transient.
    std::filesystem::create_symlink("/dev/null", folder.path() / "link.glb");
    // The link's target exists, so this is not the missing-file case above: the kind is
    // sceneUnreadable and a retry is not offered.
    descriptor.modelURL = folder.path() / "link.glb";
    try {
        BundledDeviceSceneFactory::makePrototype(descriptor);
        FAIL() << "a linked model loaded";
    } catch (const BundledDeviceAssetLoadFailure& failure) {
        EXPECT_EQ(failure.kind(), Kind::sceneUnreadable);
        EXPECT_FALSE(failure.isRetryable());
    }
}

}  // namespace
}  // namespace mirel::canvas
