/*
 * Exercises the use cases that add, replace and duplicate devices by intent, where the caller
 * names a device and the use case works out the rest. The describer supplies the default variant,
 * the validator judges the identity in the add and replace use cases, and an optional installer
 * records which resource was requested and for what. The result is then committed to a real
 * repository and read back from disk. The fakes are shared with the use case under test, so
 * changing one between two calls changes what the next call sees. Repeated requests show which
 * inputs make up a request's identity.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Devices/Layout/SceneDeviceLayoutResolver.h"
#include "Mirel/Scene/Devices/UseCases/AddSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/DuplicateSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/ReplaceSceneDeviceIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/SceneDeviceIntentSupport.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

using scene::ProjectOperationFailure;
using Code = scene::ProjectOperationFailure::Code;

// Describes three devices to the use cases. The laptop is known but has no default variant, which
// differs from having no entry at all: a device without an entry counts as not installed.
class DeviceIntentUseCasesTest : public ::testing::Test {
protected:
    DeviceIntentUseCasesTest() {
        describer.defaultVariants = {{"mirel.phone", "phone.standard"},
                                     {"mirel.laptop", std::nullopt},
                                     {"mirel.tablet", "tablet.standard"}};
    }

    // Takes the revision from the fixture's own project at the time of the call. A request meant
    // for another project needs expectedRevision replaced.
    scene::AddSceneDeviceIntentRequest addRequest(const std::string& requestID) const {
        scene::AddSceneDeviceIntentRequest request;
        request.projectID = kProjectID;
        request.expectedRevision = project.revision();
        request.requestID = requestID;
        request.deviceID = "mirel.phone";
        return request;
    }

    SceneEditingTestProject project{
        {device("a", "mirel.phone", 1), device("b", "mirel.tablet", 2)}};
    FakeDeviceDescriber describer;
    FakeCatalogValidator validator;
    FakeInstaller installer;
    // Has to stay the last member, since it is built from the ones above. It sees later changes to
    // the fakes, including the variants that the constructor body fills in after it was created.
    scene::AddSceneDeviceIntentUseCase add{project.repository(), describer, validator, &installer};
};

TEST_F(DeviceIntentUseCasesTest, AddPlacesTheNewInstanceWhereTheLastDeviceStandsAndReplays) {
    const auto request = addRequest("r1");
    const scene::SceneDeviceMutationResult result = add.execute(request, {});

    const auto devices = project.devicesOnDisk();
    ASSERT_EQ(devices.size(), 3u);
    // The new identifier is "device_" followed by the request ID, so a caller can know it
    // beforehand.
    EXPECT_EQ(devices[2].id, "device_r1");
    // No transform was requested, so the device takes the place of "b", the last one, at x = 2.
    EXPECT_EQ(devices[2].transform, devices[1].transform);
    EXPECT_EQ(devices[2].variantID, "phone.standard");
    // A default variant is filled in, but no colour is chosen.
    EXPECT_FALSE(devices[2].colorID);
    EXPECT_EQ(result.changedDeviceIDs, std::vector<std::string>{"device_r1"});
    EXPECT_EQ(result.totalDeviceCount, 3);
    EXPECT_EQ(result.revision, result.previousRevision + 1);
    ASSERT_EQ(installer.requests.size(), 1u);
    EXPECT_EQ(installer.requests[0].operation, scene::ResourceAccessOperation::addDevice);
    EXPECT_EQ(installer.requests[0].resourceCode, "mirel.phone");
    // The validator was given the identity transform, not the place of "b": the catalog check is
    // separate from where the device ends up.
    EXPECT_EQ(validator.identities.at(0).transform, scene::SceneDeviceTransform::identity());

    // The same request is answered from its receipt and adds no second device.
    EXPECT_EQ(add.execute(request, {}), result);
    // The count on disk matters as well as the equal result, since a second commit could go
    // unnoticed behind it.
    EXPECT_EQ(project.devicesOnDisk().size(), 3u);

    // After the catalog's default variant changed, the retry is another request.
    describer.defaultVariants["mirel.phone"] = "phone.pro";
    EXPECT_EQ(failureOf([&] { add.execute(request, {}); }).code, Code::requestIDReused);
}

TEST_F(DeviceIntentUseCasesTest, AddWithATransformPutsTheDeviceThereWithItsRotationNormalised) {
    auto request = addRequest("r2");
    scene::SceneDeviceTransform transform;
    transform.position = {3, 4, 5, {}};
    // The quaternion has length 2; dividing by that gives w = 1, the unit form that gets stored.
    transform.rotation = {0, 0, 0, 2, {}};
    request.transform = transform;
    add.execute(request, {});
    const auto placed = project.devicesOnDisk().back();
    EXPECT_EQ(placed.transform.position.x, 3);
    EXPECT_EQ(placed.transform.rotation.w, 1);
}

// With the editor's layout, a device added beside one device, or beside devices the layout placed,
// lands in the layout with them in one change; devices placed by hand keep their places.
TEST(DeviceIntentAddWithLayout, TheNewDeviceJoinsTheLayoutUnlessDevicesWerePlacedByHand) {
    scene::SceneDeviceLayoutSettings across;
    across.mode = scene::SceneDeviceLayoutMode::across;
    // In the scene a spacing of 1.0 becomes a step of 0.1: two devices stand at -0.05 and 0.05,
    // three at -0.1, 0 and 0.1.
    across.cartesian.spacing = 1.0;
    const auto positionsX = [](const std::vector<scene::SceneDeviceInstance>& devices) {
        std::vector<double> xs;
        for (const auto& instance : devices) {
            xs.push_back(instance.transform.position.x);
        }
        return xs;
    };
    // The stored devices before the add, and the x positions of all devices after it with the new
    // one last.
    struct Case {
        std::vector<scene::SceneDeviceInstance> devices;
        std::vector<double> expectedX;
    };
    const std::vector<Case> cases{
        // One phone at the origin: the two stand side by side, centred.
        {{device("a", "mirel.phone", 0)}, {-0.05, 0.05}},
        // Two laid out across already: the third joins them, all centred again.
        {{device("a", "mirel.phone", -0.05), device("b", "mirel.phone", 0.05)}, {-0.1, 0, 0.1}},
        // Two placed by hand: they stay, the new one stands where the last one does.
        {{device("a", "mirel.phone", 1), device("b", "mirel.tablet", 2)}, {1, 2, 2}},
    };
    // Each case has a project of its own, so the request ID can be the same for all of them.
    for (const Case& testCase : cases) {
        SceneEditingTestProject project{testCase.devices};
        FakeDeviceDescriber describer;
        describer.defaultVariants = {{"mirel.phone", "phone.standard"}};
        FakeCatalogValidator validator;
        FakeInstaller installer;
        scene::AddSceneDeviceIntentUseCase add{project.repository(), describer, validator,
                                               &installer};
        scene::AddSceneDeviceIntentRequest request;
        request.projectID = kProjectID;
        request.expectedRevision = project.revision();
        request.requestID = "r_layout";
        request.deviceID = "mirel.phone";
        request.layout = across;
        // Moving the old devices and adding the new one must raise the revision once. Two commits
        // would let a reader see the device outside its layout.
        const std::int64_t before = project.revision();
        add.execute(request, {});
        EXPECT_EQ(project.revision(), before + 1) << "one change";
        const std::vector<double> xs = positionsX(project.devicesOnDisk());
        ASSERT_EQ(xs.size(), testCase.expectedX.size());
        for (std::size_t index = 0; index < xs.size(); ++index) {
            // The positions are computed, so they are compared with a small tolerance.
            EXPECT_NEAR(xs[index], testCase.expectedX[index], 1e-9)
                << testCase.devices.size() << " devices, index " << index;
        }
    }
}

// A device the layout placed but the person turned by hand keeps its turn: the new device is not
// laid out with it.
TEST(DeviceIntentAddWithLayout, ADeviceTurnedByHandKeepsItsTurn) {
    scene::SceneDeviceLayoutSettings radial;
    radial.mode = scene::SceneDeviceLayoutMode::radial;
    std::vector<scene::SceneDeviceInstance> devices{device("a", "mirel.phone"),
                                                    device("b", "mirel.phone")};
    // Uses the same settings as the request below, so before the turn both devices stand exactly
    // where the layout would put them. Only the turn can then make "b" count as placed by hand.
    const std::vector<scene::SceneDeviceTransformUpdate> laidOut =
        scene::SceneDeviceLayoutResolver::updates(
            {{"a", devices[0].transform}, {"b", devices[1].transform}}, radial);
    devices[0].transform = laidOut[0].transform;
    devices[1].transform = laidOut[1].transform;
    // Refers to the element in the vector, so the turn has to be made before the project is built
    // from it.
    scene::SceneDeviceQuaternion& turn = devices[1].transform.rotation;
    turn.x = 0;
    turn.y = 0;
    // A turn of 60 degrees about z: sin 30 = 0.5 and cos 30 = 0.866. The squares, 0.25 and 0.75,
    // add up to 1, so normalising leaves it as it is.
    turn.z = 0.5;
    turn.w = 0.8660254037844386;
    SceneEditingTestProject project{devices};
    FakeDeviceDescriber describer;
    describer.defaultVariants = {{"mirel.phone", "phone.standard"}};
    FakeCatalogValidator validator;
    FakeInstaller installer;
    scene::AddSceneDeviceIntentUseCase add{project.repository(), describer, validator, &installer};
    scene::AddSceneDeviceIntentRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = project.revision();
    request.requestID = "r_turned";
    request.deviceID = "mirel.phone";
    request.layout = radial;
    add.execute(request, {});
    const std::vector<scene::SceneDeviceInstance> after = project.devicesOnDisk();
    ASSERT_EQ(after.size(), 3U);
    // Covers the two devices that were there before; the third is the added one. "a" must stay put
    // as well, although nobody turned it.
    for (std::size_t index = 0; index < 2; ++index) {
        const scene::SceneDeviceTransform& was = devices[index].transform;
        const scene::SceneDeviceTransform& now = after[index].transform;
        EXPECT_NEAR(now.rotation.z, was.rotation.z, 1e-9) << index;
        EXPECT_NEAR(now.rotation.w, was.rotation.w, 1e-9) << index;
        EXPECT_NEAR(now.position.x, was.position.x, 1e-9) << index;
    }
}

TEST_F(DeviceIntentUseCasesTest, AddRefusesUnknownAndMisdescribedDevicesBeforeCommitting) {
    const std::int64_t revision = project.revision();
    auto request = addRequest("r3");
    // The describer has no entry for this device.
    request.deviceID = "mirel.watch";
    const ProjectOperationFailure unknown = failureOf([&] { add.execute(request, {}); });
    EXPECT_EQ(unknown.code, Code::invalidDevice);
    EXPECT_EQ(unknown.message,
              "Device resource 'mirel.watch' is not installed in this Mirel build.");

    // The describer now answers with a description of another device. The add treats that like no
    // answer, and the message names the device that was asked for.
    describer.describedAs = "mirel.other";
    EXPECT_EQ(failureOf([&] { add.execute(addRequest("r4"), {}); }).message,
              "Device resource 'mirel.phone' is not installed in this Mirel build.");
    describer.describedAs.reset();

    validator.failure = ProjectOperationFailure(
        Code::invalidDevice,
        "The requested device color is not supported by the installed resource.", true, true);
    // The describer is back to normal, so the request reaches the validator, whose failure comes
    // through unchanged.
    EXPECT_EQ(failureOf([&] { add.execute(addRequest("r5"), {}); }), *validator.failure);
    // One check at the end covers all three refusals, since any commit among them would have
    // raised the revision.
    EXPECT_EQ(project.revision(), revision);
}

TEST_F(DeviceIntentUseCasesTest, AddReportsCancellationAndANinthDevice) {
    std::stop_source stop;
    // The stop is requested before the call, so the outcome does not depend on timing.
    stop.request_stop();
    EXPECT_EQ(failureOf([&] { add.execute(addRequest("r6"), stop.get_token()); }).code,
              Code::cancelled);

    // Eight devices are exactly the limit, so the project itself is valid and the next add is one
    // too many.
    SceneEditingTestProject full{{device("d1", "mirel.phone"), device("d2", "mirel.phone"),
                                  device("d3", "mirel.phone"), device("d4", "mirel.phone"),
                                  device("d5", "mirel.phone"), device("d6", "mirel.phone"),
                                  device("d7", "mirel.phone"), device("d8", "mirel.phone")}};
    // No installer is passed here; the use case can be built without one.
    scene::AddSceneDeviceIntentUseCase addToFull{full.repository(), describer, validator};
    auto request = addRequest("r7");
    // addRequest took the revision of the fixture's project. Without this line the request could
    // be refused as stale before the limit is reached.
    request.expectedRevision = full.revision();
    const ProjectOperationFailure failure = failureOf([&] { addToFull.execute(request, {}); });
    EXPECT_EQ(failure.code, Code::operationLimitExceeded);
    EXPECT_EQ(failure.message, "A Mirel canvas supports at most 8 device instances.");
    EXPECT_EQ(full.devicesOnDisk().size(), 8u);
}

TEST_F(DeviceIntentUseCasesTest, ReplaceKeepsIdentifierAndPlaceAndDropsTheOldColour) {
    // Position 7 and the phone's colour are the two things to follow: the first must survive the
    // replacement, the second must not.
    auto colored = device("c", "mirel.phone", 7);
    colored.colorID = "phone.red";
    colored.screenContent = {};
    SceneEditingTestProject colouredProject{{colored}};
    scene::ReplaceSceneDeviceIntentUseCase replace{colouredProject.repository(), describer,
                                                   validator, &installer};
    scene::ReplaceSceneDeviceIntentRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = colouredProject.revision();
    request.requestID = "replace-1";
    request.targetInstanceID = "c";
    request.deviceID = "mirel.laptop";
    const auto result = replace.execute(request, {});

    const auto replaced = colouredProject.devicesOnDisk().at(0);
    EXPECT_EQ(replaced.id, "c");
    EXPECT_EQ(replaced.deviceID, "mirel.laptop");
    // The laptop has no default variant, so the field ends up empty and keeps nothing from the
    // phone.
    EXPECT_FALSE(replaced.variantID);
    EXPECT_FALSE(replaced.colorID);
    EXPECT_EQ(replaced.transform.position.x, 7);
    EXPECT_EQ(result.changedDeviceIDs, std::vector<std::string>{"c"});
    EXPECT_EQ(installer.requests.at(0).operation, scene::ResourceAccessOperation::replaceDevice);

    request.requestID = "replace-2";
    request.targetInstanceID = "missing";
    // The replacement above was committed, so the next request needs the new revision to get as
    // far as looking up the instance.
    request.expectedRevision = colouredProject.revision();
    const ProjectOperationFailure missing = failureOf([&] { replace.execute(request, {}); });
    EXPECT_EQ(missing.code, Code::deviceNotFound);
    EXPECT_EQ(missing.message, "Device instance 'missing' does not exist.");

    // An empty identifier gets the message for a malformed identity, not the one for a missing
    // instance.
    request.targetInstanceID = "";
    EXPECT_EQ(failureOf([&] { replace.execute(request, {}); }).message,
              "The device identity or attributes are invalid.");
}

TEST_F(DeviceIntentUseCasesTest, DuplicateCopiesTheSourceWholeAndReplays) {
    RepositorySnapshotDocuments snapshots{project.repository()};
    scene::DuplicateSceneDeviceIntentUseCase duplicate{project.repository(), snapshots, describer,
                                                       &installer};
    scene::DuplicateSceneDeviceIntentRequest request;
    request.projectID = kProjectID;
    request.expectedRevision = project.revision();
    request.requestID = "dup-1";
    // "a" is the first device, not the last, so the check on the transform can tell a copy of the
    // source from the default place of an add.
    request.sourceInstanceID = "a";
    const auto result = duplicate.execute(request, {});

    const auto devices = project.devicesOnDisk();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[2].id, "device_dup-1");
    EXPECT_EQ(devices[2].deviceID, "mirel.phone");
    // Without a transform in the request the copy stands exactly on its source, at x = 1.
    EXPECT_EQ(devices[2].transform, devices[0].transform);
    EXPECT_EQ(result.changedDeviceIDs, std::vector<std::string>{"device_dup-1"});
    EXPECT_EQ(installer.requests.at(0).operation, scene::ResourceAccessOperation::duplicateDevice);
    EXPECT_EQ(duplicate.execute(request, {}), result);
    EXPECT_EQ(project.devicesOnDisk().size(), 3u);

    request.requestID = "dup-2";
    request.expectedRevision = project.revision();
    // Empty and unknown identifiers are refused differently: the first for its form, the second
    // because no such instance exists. "dup-2" can serve all the refusals that follow, as none of
    // them commits.
    request.sourceInstanceID = "";
    EXPECT_EQ(failureOf([&] { duplicate.execute(request, {}); }).message,
              "The device instance identifier is invalid.");
    request.sourceInstanceID = "gone";
    EXPECT_EQ(failureOf([&] { duplicate.execute(request, {}); }).code, Code::deviceNotFound);

    // "b" is still in the project, but its resource can no longer be described. Being present in
    // the scene is not enough for a device to be duplicated.
    describer.defaultVariants.erase("mirel.tablet");
    request.sourceInstanceID = "b";
    EXPECT_EQ(failureOf([&] { duplicate.execute(request, {}); }).message,
              "Device resource 'mirel.tablet' is not installed in this Mirel build.");

    scene::SceneDeviceTransform far;
    // A requested transform replaces the one copied from the source and is checked itself; 200,000
    // is finite but too far out.
    far.position.x = 200'000;
    request.sourceInstanceID = "a";
    request.transform = far;
    EXPECT_EQ(failureOf([&] { duplicate.execute(request, {}); }).code,
              Code::invalidDeviceTransform);
    // Still the two original devices and the one copy from "dup-1".
    EXPECT_EQ(project.devicesOnDisk().size(), 3u);
}

// An identifier is checked for length and for characters, directly and without a project.
TEST(SceneDeviceIntentSupportTest, InstanceIdentifierRule) {
    struct Case {
        std::string identifier;
        bool accepted;
    };
    // 180 characters pass and 181 do not. Tab and newline are refused, and so is U+200D, the
    // zero-width joiner, which cannot be seen in a printed name. The escape takes exactly four hex
    // digits, so the "b" after it is a letter of its own.
    const Case cases[] = {{std::string(180, 'a'), true},
                          {std::string(181, 'a'), false},
                          {"", false},
                          {"a\tb", false},
                          {"a\nb", false},
                          {"a\u200db", false},
                          {"device_req-42", true}};
    for (const Case& item : cases) {
        if (item.accepted) {
            EXPECT_NO_THROW(scene::SceneDeviceIntentSupport::validateInstanceID(item.identifier));
        } else {
            // Compares the message, so a failure thrown for some other reason would not count as a
            // refusal of the identifier.
            EXPECT_EQ(failureOf([&] {
                          scene::SceneDeviceIntentSupport::validateInstanceID(item.identifier);
                      }).message,
                      "The device instance identifier is invalid.")
                << item.identifier;
        }
    }
}

}  // namespace
}  // namespace mirel::editing::testing
