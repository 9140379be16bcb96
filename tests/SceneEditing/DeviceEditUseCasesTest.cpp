/*
 * Runs the use cases that edit existing devices (transform, removal, articulation, colour, layout
 * and several transforms at once) against a real repository holding two devices. A test fills a
 * request with the current revision and an ID of its own, executes it, and reads the devices back
 * from disk as well as from the result. The same request object is then altered to provoke
 * refusals. After a commit it needs a fresh ID and revision, or the repeat is taken for a replay
 * or a reuse of the old ID.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Mirel/Scene/Clips/Articulation/BundledSceneDeviceArticulationValidator.h"
#include "Mirel/Scene/Devices/Catalog/ValidatedBundledDeviceDescriptorProviding.h"
#include "Mirel/Scene/Devices/Layout/ApplySceneDeviceLayoutIntentUseCase.h"
#include "Mirel/Scene/Devices/UseCases/RemoveSceneDeviceUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceArticulationUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceColorUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformUseCase.h"
#include "Mirel/Scene/Devices/UseCases/UpdateSceneDeviceTransformsUseCase.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

using scene::ProjectOperationFailure;
using Code = scene::ProjectOperationFailure::Code;

// One catalog device, "mirel.laptop", with a lid articulation over [0, 1].
class FakeDescriptors final : public catalog::ValidatedBundledDeviceDescriptorProviding {
public:
    // Counts the questions asked, so a test can prove that a request was refused before the
    // catalog was consulted.
    int lookups = 0;

    std::optional<catalog::ValidatedBundledDeviceDescriptor> validatedDescriptor(
        const std::string& deviceID, std::stop_token) override {
        ++lookups;
        // Any other identifier counts as not installed, which the interface expresses as an empty
        // optional.
        if (deviceID != "mirel.laptop") {
            return std::nullopt;
        }
        catalog::ValidatedBundledDeviceDescriptor descriptor;
        descriptor.summary.id = deviceID;
        scene::ValidatedBundledDeviceArticulation lid;
        lid.id = "lid";
        lid.minimum = 0;
        lid.maximum = 1;
        descriptor.articulations.push_back(lid);
        return descriptor;
    }
};

// Fills the three fields the requests here have in common and leaves the rest to the caller. The
// revision is read at the time of the call, so a request kept across a commit has to have it set
// again.
template <class Request>
Request request(SceneEditingTestProject& project, const std::string& requestID) {
    Request made;
    made.projectID = kProjectID;
    made.expectedRevision = project.revision();
    made.requestID = requestID;
    return made;
}

// GoogleTest builds a new fixture for each test, so request IDs and revisions never carry over.
// Devices keep this order on disk: index 0 is "a", index 1 is "b".
class DeviceEditUseCasesTest : public ::testing::Test {
protected:
    SceneEditingTestProject project{
        {device("a", "mirel.laptop", 1), device("b", "mirel.phone", 2)}};
};

TEST_F(DeviceEditUseCasesTest, TransformMovesOneDeviceAndRemovalKeepsTheLastOne) {
    scene::UpdateSceneDeviceTransformUseCase move{project.repository()};
    auto moveRequest = request<scene::UpdateSceneDeviceTransformRequest>(project, "move-1");
    moveRequest.instanceID = "b";
    moveRequest.transform.position.y = 4;
    const auto moved = move.execute(moveRequest, {});
    EXPECT_EQ(project.devicesOnDisk()[1].transform.position.y, 4);
    EXPECT_EQ(moved.changedDeviceIDs, std::vector<std::string>{"b"});

    moveRequest.requestID = "move-2";
    moveRequest.expectedRevision = project.revision();
    // A scale of 0 would flatten the device. ID and revision were renewed above, so the transform
    // is the only thing left to refuse.
    moveRequest.transform.scale.x = 0;
    EXPECT_EQ(failureOf([&] { move.execute(moveRequest, {}); }).code, Code::invalidDeviceTransform);

    scene::RemoveSceneDeviceUseCase remove{project.repository()};
    auto removeRequest = request<scene::RemoveSceneDeviceRequest>(project, "remove-1");
    removeRequest.instanceID = "a";
    const auto removed = remove.execute(removeRequest, {});
    EXPECT_EQ(removed.changedDeviceIDs, std::vector<std::string>{"a"});
    ASSERT_EQ(removed.devices.size(), 1u);
    EXPECT_EQ(removed.devices[0].id, "b");

    // With "a" gone, "b" is the last device. Its removal is otherwise a correct request, with a
    // new ID and the current revision.
    removeRequest.requestID = "remove-2";
    removeRequest.expectedRevision = project.revision();
    removeRequest.instanceID = "b";
    EXPECT_EQ(failureOf([&] { remove.execute(removeRequest, {}); }).message,
              "The scene must keep at least one device.");
    EXPECT_EQ(project.devicesOnDisk().size(), 1u);
}

TEST_F(DeviceEditUseCasesTest, ArticulationIsCheckedClampedAndFingerprintedWithBothValues) {
    FakeDescriptors descriptors;
    const scene::BundledSceneDeviceArticulationValidator catalog{descriptors};
    scene::UpdateSceneDeviceArticulationUseCase articulate{project.repository(), catalog};
    auto made = request<scene::UpdateSceneDeviceArticulationRequest>(project, "lid-1");
    made.instanceID = "a";
    made.expectedDeviceID = "mirel.laptop";
    made.articulationID = "lid";

    // NaN and infinity are not finite. 1e39 is finite as a double but lies above the largest
    // float, about 3.4e38, and is refused just the same.
    for (const double invalid : {std::nan(""), std::numeric_limits<double>::infinity(), 1e39}) {
        made.value = invalid;
        EXPECT_EQ(failureOf([&] { articulate.execute(made, {}); }).message,
                  "The device articulation request is invalid.");
    }
    // All three were turned away before the catalog was asked for the device.
    EXPECT_EQ(descriptors.lookups, 0);

    // 1.001 is finite, so it reaches the catalog, where it exceeds the lid's maximum of 1 by more
    // than the tolerance.
    made.value = 1 + 1e-3;
    EXPECT_EQ(failureOf([&] { articulate.execute(made, {}); }).message,
              "The requested device articulation is not supported by the installed resource.");

    // An excess of 1e-10 is within the tolerance: the value is accepted and stored as exactly 1.0,
    // not as sent. "lid-1" is still usable because the refusals above did not use it up.
    made.value = 1 + 1e-10;
    const auto result = articulate.execute(made, {});
    EXPECT_EQ(project.devicesOnDisk()[0].articulationValues.at("lid"), 1.0);
    EXPECT_EQ(result.devices[0].articulationValues.at("lid"), 1.0);
    // The expected revision is now out of date, yet the repeat returns the first result and no
    // conflict.
    EXPECT_EQ(articulate.execute(made, {}), result);

    // 0.5 would be valid by itself, but "lid-1" already belongs to a commit with another value.
    made.value = 0.5;
    EXPECT_EQ(failureOf([&] { articulate.execute(made, {}); }).code, Code::requestIDReused);

    made.requestID = "lid-2";
    made.expectedRevision = project.revision();
    // "b" is a phone while the request still expects "mirel.laptop".
    made.instanceID = "b";
    EXPECT_EQ(failureOf([&] { articulate.execute(made, {}); }).message,
              "The target device changed before its articulation update.");
}

TEST_F(DeviceEditUseCasesTest, ColourIsCheckedByTheCatalogAndLandsOnlyOnTheExpectedDevice) {
    FakeCatalogValidator validator;
    scene::UpdateSceneDeviceColorUseCase color{project.repository(), validator};
    auto made = request<scene::UpdateSceneDeviceColorRequest>(project, "color-1");
    made.instanceID = "a";
    made.expectedDeviceID = "mirel.laptop";
    made.colorID = "laptop.silver";
    color.execute(made, {});
    EXPECT_EQ(project.devicesOnDisk()[0].colorID, "laptop.silver");

    made.requestID = "color-2";
    made.expectedRevision = project.revision();
    // No colour is a valid request that removes the stored one. The field then disappears from the
    // JSON and is not written as null.
    made.colorID.reset();
    const auto cleared = color.execute(made, {});
    EXPECT_FALSE(project.devicesOnDisk()[0].colorID);
    EXPECT_FALSE(cleared.devices[0].toJSON().object()->contains("colorID"));

    made.requestID = "color-3";
    made.expectedRevision = project.revision();
    // 181 characters is too long for a colour identifier.
    made.colorID = std::string(181, 'c');
    EXPECT_EQ(failureOf([&] { color.execute(made, {}); }).message,
              "The device identity or attributes are invalid.");
    // Two entries after three runs: the overlong colour was refused before the catalog validator
    // saw it.
    EXPECT_EQ(validator.colors.size(), 2u);

    made.colorID = "phone.red";
    validator.failure = ProjectOperationFailure(
        Code::invalidDevice,
        "The requested device color is not supported by the installed resource.", true, true);
    // Comparing the whole failure, not just its code, shows that the validator's refusal is passed
    // on unchanged.
    EXPECT_EQ(failureOf([&] { color.execute(made, {}); }), *validator.failure);

    // The validator has to accept again, or its failure would hide the identity check. Device "a"
    // is a laptop, not a tablet.
    validator.failure.reset();
    made.expectedDeviceID = "mirel.tablet";
    EXPECT_EQ(failureOf([&] { color.execute(made, {}); }).message,
              "The target device identity changed before its color update.");
}

TEST_F(DeviceEditUseCasesTest, LayoutMovesEveryDeviceInOneTransactionAndReplays) {
    scene::ApplySceneDeviceLayoutIntentUseCase layout{project.repository()};
    auto made = request<scene::ApplySceneDeviceLayoutIntentRequest>(project, "layout-1");
    made.settings.mode = scene::SceneDeviceLayoutMode::across;
    // Layout values are ten times the scene's units: a spacing of 10 puts the two devices 1 apart,
    // at -0.5 and 0.5 around the centre, and an offset of 20 raises them by 2.
    made.settings.cartesian.spacing = 10;
    made.settings.cartesian.positionOffset = {0, 20, 0};
    const auto result = layout.execute(made, {});
    const auto devices = project.devicesOnDisk();
    EXPECT_DOUBLE_EQ(devices[0].transform.position.x, -0.5);
    EXPECT_DOUBLE_EQ(devices[1].transform.position.x, 0.5);
    EXPECT_DOUBLE_EQ(devices[1].transform.position.y, 2);
    EXPECT_EQ(result.changedDeviceIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(layout.execute(made, {}), result);

    // The settings are part of what identifies the request, so a changed spacing under "layout-1"
    // is a reuse and not a replay.
    made.settings.cartesian.spacing = 20;
    EXPECT_EQ(failureOf([&] { layout.execute(made, {}); }).code, Code::requestIDReused);

    made.requestID = "layout-2";
    made.expectedRevision = project.revision();
    // The mode is still across, so the radial values are checked even when the layout does not use
    // them.
    made.settings.radial.radius = 10'001;
    const ProjectOperationFailure invalid = failureOf([&] { layout.execute(made, {}); });
    EXPECT_EQ(invalid.code, Code::invalidDeviceTransform);
    EXPECT_EQ(invalid.message, "The device layout parameters are invalid.");
    EXPECT_EQ(invalid.suggestedAction, "Choose finite layout values and explicit devices.");

    // The radius is put back so that the NaN spacing is what gets refused.
    made.settings.radial.radius = 0;
    made.settings.cartesian.spacing = std::nan("");
    EXPECT_EQ(failureOf([&] { layout.execute(made, {}); }).message,
              "The device layout parameters are invalid.");
    EXPECT_EQ(project.revision(), made.expectedRevision);
}

TEST_F(DeviceEditUseCasesTest, SeveralTransformsLandInOneCommitOrNotAtAll) {
    scene::UpdateSceneDeviceTransformsUseCase move{project.repository()};
    const auto moved = [](const std::string& id, double y) {
        scene::SceneDeviceTransformUpdate update{id, {}};
        update.transform.position.y = y;
        return update;
    };
    auto made = request<scene::UpdateSceneDeviceTransformsRequest>(project, "moves-1");
    // "b" is named first on purpose: the changed IDs follow the order of the request, while the
    // stored devices keep their own.
    made.updates = {moved("b", 7), moved("a", 5)};
    const std::int64_t before = project.revision();
    const auto result = move.execute(made, {});
    // Two updates raise the revision by one, so they share a commit.
    EXPECT_EQ(project.revision(), before + 1);
    EXPECT_EQ(result.changedDeviceIDs, (std::vector<std::string>{"b", "a"}));
    const auto devices = project.devicesOnDisk();
    EXPECT_EQ(devices[0].transform.position.y, 5);
    EXPECT_EQ(devices[1].transform.position.y, 7);

    scene::SceneDeviceTransformUpdate flattened = moved("a", 1);
    flattened.transform.scale.x = 0;
    struct Case {
        const char* name;
        std::vector<scene::SceneDeviceTransformUpdate> updates;
        std::int64_t revisionOffset;
        Code code;
    };
    // Each list opens with an update that would be fine alone, so applying the updates one by one
    // would leave a trace on disk. The offset of -1 makes the last case one revision behind.
    const std::vector<Case> cases{
        {"unknown instance", {moved("a", 1), moved("ghost", 1)}, 0, Code::deviceNotFound},
        {"repeated instance", {moved("a", 1), moved("a", 2)}, 0, Code::invalidDeviceTransform},
        {"invalid transform", {moved("b", 1), flattened}, 0, Code::invalidDeviceTransform},
        {"stale revision", {moved("a", 1), moved("b", 1)}, -1, Code::revisionConflict},
    };
    // "moves-1" was used by the commit above, so the cases run as "moves-2" to "moves-5".
    int attempt = 2;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Comparing the bytes of the document catches any rewrite, even one that left the revision
        // alone.
        const std::string json = project.documentBytes();
        made.requestID = "moves-" + std::to_string(attempt++);
        made.expectedRevision = project.revision() + test.revisionOffset;
        made.updates = test.updates;
        const ProjectOperationFailure failure = failureOf([&] { move.execute(made, {}); });
        EXPECT_EQ(failure.code, test.code);
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_EQ(project.documentBytes(), json);
    }
}

}  // namespace
}  // namespace mirel::editing::testing
