/*
 * Runs DeviceProjectCreator through its two entry points, one for a single device and one for a
 * scene resource, against a library on disk that ProjectCreationTestParts supplies. The fixture
 * builds the requests, and the tests read the created document back from its package as well as
 * checking the returned result. An equal request sent again has to return the first result without
 * a second package, while a used requestID with other input has to fail. Requests within one test
 * therefore need identifiers of their own unless a replay is the point.
 */
#include "Mirel/Repository/Creation/DeviceProjectCreator.h"

#include <gtest/gtest.h>

#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Repository/ProjectCreationTestParts.h"

namespace mirel::repository {
namespace {

using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::ProjectOperationFailure;
using scene::SceneDeviceInstance;
using scene::SceneDocument;
using testing::ProjectCreationTestParts;
using Code = ProjectOperationFailure::Code;

// Changes only the id of the default device, so instances made here differ in id but share one
// deviceID.
SceneDeviceInstance deviceInstance(const std::string& id) {
    SceneDeviceInstance device = scene::SceneDeviceProjection::decodedDevice(
        scene::SceneDeviceProjection::newProjectDefaultStorage());
    device.id = id;
    return device;
}

DeviceProjectCreationSeed seed() {
    DeviceProjectCreationSeed seed;
    seed.authoredCamera = scene::SceneCameraSettings::workspaceNewProjectDefault();
    return seed;
}

class DeviceProjectCreatorTest : public ::testing::Test {
protected:
    // Catches ProjectOperationFailure alone; another exception type escapes and GoogleTest fails
    // the test. When nothing is thrown, the internalError placeholder lets the caller's
    // comparisons run on.
    ProjectOperationFailure failure(const std::function<void()>& create) {
        try {
            create();
        } catch (const ProjectOperationFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "creation succeeded";
        return ProjectOperationFailure(Code::internalError, "", false, true);
    }

    // Two calls with the same count give equal requests, requestID included, so sending both is a
    // replay. The spaces around the name are there to be trimmed.
    CreateProjectFromSceneResourcePersistenceRequest sceneResource(std::size_t deviceCount) const {
        CreateProjectFromSceneResourcePersistenceRequest request;
        request.name = "  Studio  ";
        request.resourceID = "scene.studio";
        request.resourceName = "Studio";
        request.resourceSource = "catalog";
        request.authoredCamera = scene::SceneCameraSettings::workspaceNewProjectDefault();
        for (std::size_t index = 0; index < deviceCount; ++index) {
            request.devices.push_back(deviceInstance("device_" + std::to_string(index)));
        }
        request.requestID = "scene-request-1";
        return request;
    }

    // creator_ is initialised from members of parts_, so parts_ has to be declared first.
    ProjectCreationTestParts parts_;
    DeviceProjectCreator creator_{parts_.locks, parts_.receipts, parts_.creator};
};

TEST_F(DeviceProjectCreatorTest, CreatesAProjectAroundTheDeviceWithTheSeedWinning) {
    CreateProjectFromDevicePersistenceRequest request;
    request.name = "Phone Project";
    request.device = deviceInstance("device_main");
    request.device.articulationValues = {{"a", 0.2}, {"b", 0.5}};
    request.creationSeed = seed();
    // The seed overrides by key and does not replace the map: a becomes 0.9 from the seed, while b
    // keeps 0.5 from the device.
    request.creationSeed.deviceArticulationValues = {{"a", 0.9}};
    request.requestID = "device-request-1";

    const ProjectCreationResult result = creator_.createProjectFromDevice(request, {});
    ASSERT_EQ(parts_.packageNames(), std::vector<std::string>{result.summary.id + ".mirel"});
    const SceneDocument document = parts_.library.documentOnDisk(result.summary.id);
    EXPECT_EQ(document.revision, 0);
    EXPECT_EQ(document.metadata.name, "Phone Project");
    EXPECT_EQ(document.metadata.createdAt, document.metadata.updatedAt);
    EXPECT_EQ(*document.extensionFields.find("mirelDeviceCollectionVersion"),
              JSONValue::integer(2));
    const auto devices = scene::SceneDeviceProjection::devices(document);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].id, "device_main");
    EXPECT_EQ(devices[0].transform, request.device.transform);
    EXPECT_EQ(devices[0].articulationValues,
              (std::map<std::string, double>{{"a", 0.9}, {"b", 0.5}}));
    EXPECT_EQ(scene::SceneProjectCreationSourceProjection::source(document),
              scene::SceneProjectCreationSource{
                  scene::SceneProjectCreationSource::Device{request.device.deviceID}});
    EXPECT_TRUE(document.animationClips.empty());

    EXPECT_EQ(creator_.createProjectFromDevice(request, {}), result);
    EXPECT_EQ(parts_.packageNames().size(), 1u);
    // Only the name differs now, so the refusal shows that the input is compared and not just the
    // identifier.
    request.name = "Another";
    const ProjectOperationFailure reused =
        failure([&] { creator_.createProjectFromDevice(request, {}); });
    EXPECT_EQ(reused.code, Code::requestIDReused);
    EXPECT_EQ(reused.message, "This request identifier was already used with different input.");
}

TEST_F(DeviceProjectCreatorTest, CreatesAProjectFromASceneResource) {
    const ProjectCreationResult result =
        creator_.createProjectFromSceneResource(sceneResource(5), {});
    EXPECT_EQ(result.summary.name, "Studio");
    const SceneDocument document = parts_.library.documentOnDisk(result.summary.id);
    EXPECT_EQ(scene::SceneDeviceProjection::devices(document).size(), 5u);
    EXPECT_EQ(document.environment, SceneDocument::defaultEnvironment());
    // All five devices share one deviceID, so the expected value does not depend on which of them
    // the creator reads.
    const scene::SceneProjectCreationSource expected{
        scene::SceneProjectCreationSource::SceneResource{"scene.studio",
                                                         deviceInstance("device_0").deviceID}};
    EXPECT_EQ(scene::SceneProjectCreationSourceProjection::source(document), expected);
    EXPECT_EQ(creator_.createProjectFromSceneResource(sceneResource(5), {}), result);
    EXPECT_EQ(parts_.packageNames().size(), 1u);
}

TEST_F(DeviceProjectCreatorTest, RefusesAnOutOfBoundsSceneResourceBeforeAnyLock) {
    struct Case {
        const char* name;
        std::function<void(CreateProjectFromSceneResourcePersistenceRequest&)> change;
        bool accepted;
    };
    // A case changes one thing in a valid five-device request. Limits are tested on both sides
    // where a pair is given: 240 characters pass and 241 fail, 160 pass and 161 fail.
    const Case cases[] = {
        {"no device", [](auto& r) { r.devices.clear(); }, false},
        {"six devices", [](auto& r) { r.devices.push_back(deviceInstance("device_5")); }, false},
        {"identifier of 240", [](auto& r) { r.resourceID = std::string(240, 'r'); }, true},
        {"identifier of 241", [](auto& r) { r.resourceID = std::string(241, 'r'); }, false},
        {"source of 241", [](auto& r) { r.resourceSource = std::string(241, 's'); }, false},
        {"name of 160", [](auto& r) { r.resourceName = std::string(160, 'n'); }, true},
        {"name of 161", [](auto& r) { r.resourceName = std::string(161, 'n'); }, false},
        {"control character",
         [](auto& r) {
             // The literal is split because a hex escape takes in every hex digit after it:
             // unsplit, the d of "dio" would join it and give the character 0x1d.
             r.resourceName =
                 "Stu\x01"
                 "dio";
         },
         false},
        {"empty source", [](auto& r) { r.resourceSource.clear(); }, false},
    };
    int index = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto request = sceneResource(5);
        // The accepted cases leave receipts, so a shared identifier would make the second of them
        // fail as reused input.
        request.requestID = "bounds-" + std::to_string(index++);
        testCase.change(request);
        if (testCase.accepted) {
            EXPECT_NO_THROW(creator_.createProjectFromSceneResource(request, {}));
            continue;
        }
        const ProjectOperationFailure refused =
            failure([&] { creator_.createProjectFromSceneResource(request, {}); });
        EXPECT_EQ(refused.code, Code::resourceIntegrityFailed);
        EXPECT_EQ(refused.message, "The resolved scene resource is invalid.");
    }
    // The two accepted cases leave one receipt apiece and the seven refused ones leave none.
    EXPECT_EQ(parts_.receiptFiles().size(), 2u);
}

}  // namespace
}  // namespace mirel::repository
