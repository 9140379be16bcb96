// Scene resources and creation seeds: the contract of one resource and of the whole catalog,
// the seed's own rules, and the JSON forms; plus the routing index's rejections.

#include <gtest/gtest.h>

#include <fstream>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceRoutingIndex.h"
#include "Mirel/Catalog/Devices/Records/DeviceSceneResourceJSON.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceProjectCreationSeedValidator.h"
#include "Mirel/Catalog/Devices/SceneResources/DeviceSceneResourceContractValidator.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::catalog {
namespace {

// The function-local static reads the catalog once, on the first call, and later calls share that
// const list, so a test copies an entry before altering it. The loader and provider live only
// inside the lambda; its return type is deduced by value, so the vector outlives them.
const std::vector<DeviceSceneResource>& shippedResources() {
    static const auto resources = [] {
        BundledResourceCatalogLoader loader(testing::shippedResources() / "Devices");
        ServerResourceCatalogProvider provider(loader, {});
        return provider.loadDeviceSceneResources({}).resources;
    }();
    return resources;
}

// Searches linearly by ID and returns a reference into the static list, which stays valid for the
// rest of the run. An unknown ID throws with the ID as its text, so a misspelt name fails the test
// at once.
const DeviceSceneResource& resource(const std::string& id) {
    for (const auto& entry : shippedResources()) {
        if (entry.id == id)
            return entry;
    }
    throw std::out_of_range(id);
}

TEST(SceneResourceContract, OneResource) {
    auto composition = resource("mirel.composition.desk");
    EXPECT_TRUE(DeviceSceneResourceContractValidator::isSafe(composition));
    // Most cases start again from the untouched composition, so that a rejection can only come
    // from the change just made.
    auto broken = composition;
    broken.authoredCamera.reset();
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken = composition;
    broken.creationSeed.reset();
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken = composition;
    // The desk has four instances, so resize keeps those and appends two copies of the first one,
    // giving six.
    broken.instances.resize(6, composition.instances.front());
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken.instances.clear();
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken = composition;
    // The accepted length ends at 160: 161 characters fail, and the same copy passes once the name
    // is shortened by one, which shows that nothing else in it was wrong.
    broken.name = std::string(161, 'n');
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken.name = std::string(160, 'n');
    EXPECT_TRUE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken = composition;
    // One coordinate that is not finite, in one instance, is enough to refuse the whole resource.
    broken.instances[1].transform.position.x = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));
    broken = composition;
    // The value 0 is ordinary; the key of 181 characters is what gets refused.
    broken.instances[0].articulationValues[std::string(181, 'a')] = 0;
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(broken));

    auto device = resource("mirel.phone.max");
    // Unlike a composition, the resource of a single device is refused as soon as it holds a
    // second instance, even an exact copy of the first.
    device.instances.push_back(device.instances.front());
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isSafe(device));
}

TEST(SceneResourceContract, TheWholeCatalog) {
    auto resources = shippedResources();
    EXPECT_TRUE(DeviceSceneResourceContractValidator::isComplete(resources));
    auto missing = resources;
    // The ten entries left are untouched, so completeness means more than each resource being
    // valid by itself.
    missing.pop_back();
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isComplete(missing));
    auto repeated = resources;
    // The count stays at eleven, but one ID now occurs twice and another is gone.
    repeated.back().id = repeated.front().id;
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isComplete(repeated));
    auto swapped = resources;
    // Count and IDs are both right here; a single missing instance inside one entry still makes
    // the catalog incomplete.
    swapped.back().instances.pop_back();
    EXPECT_FALSE(DeviceSceneResourceContractValidator::isComplete(swapped));
}

TEST(SceneResourceJSON, RoundTripsAndLeavesAbsentKeysOut) {
    const auto& composition = resource("mirel.composition.lineup");
    const auto json = DeviceSceneResourceJSON::toJSON(composition);
    EXPECT_EQ(DeviceSceneResourceJSON::resourceFromJSON(json), composition);
    const auto summary = composition.summary();
    EXPECT_EQ(DeviceSceneResourceJSON::summaryFromJSON(DeviceSceneResourceJSON::toJSON(summary)),
              summary);
    auto bare = composition;
    bare.authoredCamera.reset();
    bare.creationSeed.reset();
    bare.previewURL.reset();
    const auto bareJSON = DeviceSceneResourceJSON::toJSON(bare);
    const auto* object = bareJSON.object();
    // An empty optional must leave its key out entirely: a key written with a null value would
    // still be found by contains and fail here.
    EXPECT_FALSE(object->contains("authoredCamera") || object->contains("creationSeed") ||
                 object->contains("previewURL"));
    // The object pointer leads into bareJSON, so a copy is edited. Source is a required key, and
    // its absence is a decoding failure, unlike the three optional keys above.
    auto withoutSource = *object;
    withoutSource.erase("source");
    EXPECT_THROW(DeviceSceneResourceJSON::resourceFromJSON(withoutSource),
                 scene::JSONDecodingFailure);
}

TEST(CreationSeedJSON, ReadsTheLegacySingleClip) {
    const auto seed = *resource("mirel.phone.max").creationSeed;
    // The JSON value returned by toJSON is a temporary that ends with this statement, so its
    // object is copied out instead of being kept by pointer.
    auto object = *seed.toJSON().object();
    const auto clip = object.at("cameraAnimations").array()->front();
    // Moves the clip from the array to the single-clip key. The result equals the original seed
    // only because that seed has exactly one clip.
    object.erase("cameraAnimations");
    object.set("cameraAnimation", clip);
    EXPECT_EQ(repository::DeviceProjectCreationSeed::fromJSON(object), seed);
    // The object now has both keys. The array wins even when it is empty, so the clip still stored
    // under cameraAnimation is ignored.
    object.set("cameraAnimations", scene::JSONArray{});
    EXPECT_TRUE(repository::DeviceProjectCreationSeed::fromJSON(object).cameraAnimations.empty());
}

// Turns the validator's outcome into text that can be compared: the failure message, or "valid"
// when nothing is thrown. An exception of another type passes through and fails the test.
std::string seedFailure(const repository::DeviceProjectCreationSeed& seed) {
    try {
        DeviceProjectCreationSeedValidator::validated(seed);
    } catch (const scene::SceneDomainFailure& failure) {
        return failure.message;
    }
    return "valid";
}

TEST(CreationSeedRules, ArticulationValuesAndClips) {
    auto seed = *resource("mirel.laptop.fourteen").creationSeed;
    EXPECT_EQ(seedFailure(seed), "valid");
    // Letters, digits, hyphen, underscore and a single dot are accepted in an articulation ID. Two
    // dots in a row, a space, an empty ID and 181 characters are not. The value is 0.5 throughout,
    // so only the ID decides.
    for (const auto& [id, valid] :
         std::vector<std::pair<std::string, bool>>{{"lid-hinge_2.a", true},
                                                   {"lid..hinge", false},
                                                   {"lid hinge", false},
                                                   {"", false},
                                                   {std::string(181, 'a'), false}}) {
        auto variant = seed;
        variant.deviceArticulationValues[id] = 0.5;
        EXPECT_EQ(seedFailure(variant),
                  valid ? "valid" : "The device creation animation state is invalid.")
            << id;
    }
    auto huge = seed;
    // 1e39 is finite as a double but lies beyond the largest float, about 3.4e38, so a check for
    // finite doubles alone would let it through.
    huge.deviceArticulationValues["lid"] = 1e39;
    EXPECT_EQ(seedFailure(huge), "The device creation animation state is invalid.");

    scene::SceneDeviceArticulationAnimationClip first;
    first.id = "clip_lid_1";
    first.targetInstanceID = "device_primary";
    first.articulationID = "lid";
    first.name = "Open";
    first.startTimeSeconds = 0;
    first.endTimeSeconds = 1;
    // The first clip starts at the lid value stored in the seed and ends at 1.0, where the second
    // one begins, so the two join in value as well as in time.
    first.startValue = seed.deviceArticulationValues.at("lid");
    first.endValue = 1.0;
    auto second = first;
    second.id = "clip_lid_2";
    second.startTimeSeconds = 1;
    second.endTimeSeconds = 2;
    second.startValue = 1.0;
    second.endValue = 0.5;
    auto animated = seed;
    // The later clip is listed first. Clips that touch at second 1 do not overlap, and the
    // validator returns them in the order given, without sorting by time.
    animated.deviceArticulationAnimations = {second, first};
    EXPECT_EQ(seedFailure(animated), "valid");
    EXPECT_EQ(DeviceProjectCreationSeedValidator::validated(animated)
                  .deviceArticulationAnimations.front()
                  .id,
              "clip_lid_2");
    // Index 0 is the later clip, so it now runs from 0.5 to 2 and overlaps the one that runs from
    // 0 to 1.
    animated.deviceArticulationAnimations[0].startTimeSeconds = 0.5;
    EXPECT_EQ(seedFailure(animated), "The device creation scene state is invalid.");
    animated.deviceArticulationAnimations = {first};
    animated.deviceArticulationAnimations[0].targetInstanceID = "device_other";
    EXPECT_EQ(seedFailure(animated),
              "A device creation animation has an invalid target or identity.");
    animated.deviceArticulationAnimations[0] = first;
    // Clip IDs must differ across kinds too: an articulation clip may not reuse the ID of a camera
    // clip.
    animated.deviceArticulationAnimations[0].id = seed.cameraAnimations.front().id;
    EXPECT_EQ(seedFailure(animated),
              "A device creation animation has an invalid target or identity.");

    auto tooMany = seed;
    // Fills the list up to 65 clips with copies of the first. The failure reported is the scene
    // state one, not the identity one.
    tooMany.cameraAnimations.resize(65, seed.cameraAnimations.front());
    EXPECT_EQ(seedFailure(tooMany), "The device creation scene state is invalid.");
}

TEST(RoutingIndex, RejectsTheWholeCatalogForOneBadEntry) {
    // Writes an index with the given entries over a fresh catalog copy and loads it. The copy
    // lives only for one call, so no case sees the file of another.
    const auto indexWith = [](const std::string& entries) {
        testing::CatalogCopy copy;
        copy.overwrite(
            "Devices/CatalogIndex.json",
            R"({"schemaVersion": {"major": 1, "minor": 2}, "entries": [)" + entries + "]}");
        return BundledDeviceCatalogRoutingIndexLoader::load(copy.devices());
    };
    const std::string phone = R"({"deviceID": "mirel.phone.max", "folder": "mirel.phone.max"})";
    // An entry that names no scope is read as deviceScene.
    EXPECT_EQ(indexWith(phone).entries.at(0).scope, BundledDeviceRoutingScope::deviceScene);
    EXPECT_THROW(indexWith(R"({"deviceID": "mirel.phone.max", "folder": "mirel.phone.max",
                               "scope": "dashboardTemplate"})"),
                 scene::BundledDeviceCatalogValidationError);
    // The first entry is accepted alone above. Adding a second device that points to the same
    // folder makes the whole load throw instead of dropping one entry.
    EXPECT_THROW(indexWith(phone + "," +
                           R"({"deviceID": "mirel.phone.compact", "folder": "mirel.phone.max"})"),
                 scene::BundledDeviceCatalogValidationError);
    // The leading space is not trimmed away; the ID is refused as written.
    EXPECT_THROW(indexWith(R"({"deviceID": " mirel.phone.max", "folder": "mirel.phone.max"})"),
                 scene::BundledDeviceCatalogValidationError);
    EXPECT_THROW(indexWith(R"({"deviceID": "mirel.composition.desk", "folder": "x"})"),
                 scene::BundledDeviceCatalogValidationError);
    // An empty argument still gives well-formed JSON with an empty entries array, and a catalog
    // without entries is refused.
    EXPECT_THROW(indexWith(""), scene::BundledDeviceCatalogValidationError);
    // The exception type is left open here, unlike in the cases above: any throw for an unknown
    // scope will do.
    EXPECT_ANY_THROW(indexWith(R"({"deviceID": "mirel.phone.max", "folder": "mirel.phone.max",
                                   "scope": "elsewhere"})"));
}

}  // namespace
}  // namespace mirel::catalog
