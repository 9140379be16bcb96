/*
 * Runs the orientation and content mode use cases against a project whose phone has one stored
 * screen entry, "fixed", with no media set. Requests go through a use case bound to the project's
 * repository, and the outcome is read back from the document on disk or from the failure thrown.
 * Successful edits move the revision on, so requests are built just before use, while refused ones
 * may reuse the revision they started with.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenContentModeUseCase.h"
#include "Mirel/Scene/Devices/ScreenMedia/UpdateSceneDeviceScreenOrientationUseCase.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

using scene::SceneDeviceScreenOrientation;
using Policy = scene::SceneDeviceScreenOrientationPolicy;

// Gives the phone a stored portrait entry under "fixed" only, so tests can compare a slot that
// already has a presentation with slots that have none.
scene::SceneDeviceInstance deviceWithFixedScreen() {
    scene::SceneDeviceInstance made = device("a", "mirel.phone");
    scene::SceneDeviceScreenPresentation fixed;
    fixed.orientation = SceneDeviceScreenOrientation::portrait;
    fixed.orientationPolicy = Policy::portrait;
    made.screenPresentations = {{"fixed", fixed}};
    return made;
}

class ScreenPresentationUseCasesTest : public ::testing::Test {
protected:
    scene::UpdateSceneDeviceScreenOrientationRequest orientation(const std::string& requestID,
                                                                 const std::string& slot,
                                                                 Policy policy) const {
        scene::UpdateSceneDeviceScreenOrientationRequest made;
        made.projectID = kProjectID;
        // Read at the time of the call, which lets successive requests in one test follow each
        // other without a revision conflict.
        made.expectedRevision = project.revision();
        made.requestID = requestID;
        made.instanceID = "a";
        made.expectedDeviceID = "mirel.phone";
        made.screenSlotID = slot;
        made.orientation = policy;
        return made;
    }

    scene::SceneDeviceScreenPresentation stored(const std::string& slot) const {
        // Both lookups use at(), so a missing device or slot throws and fails the test instead of
        // yielding a default presentation.
        return project.devicesOnDisk().at(0).screenPresentations.at(slot);
    }

    // Must stay above the two use cases: members are initialised in declaration order, and both
    // take this project's repository.
    SceneEditingTestProject project{{deviceWithFixedScreen()}};
    scene::UpdateSceneDeviceScreenOrientationUseCase orient{project.repository()};
    scene::UpdateSceneDeviceScreenContentModeUseCase fill{project.repository()};
};

TEST_F(ScreenPresentationUseCasesTest, OrientationFollowsThePolicy) {
    // "main" has no stored entry beforehand; setting a policy creates one, still without media.
    const auto result = orient.execute(orientation("o-1", "main", Policy::landscape), {});
    EXPECT_EQ(stored("main").orientation, SceneDeviceScreenOrientation::landscape);
    EXPECT_EQ(stored("main").orientationPolicy, Policy::landscape);
    EXPECT_FALSE(stored("main").media);
    EXPECT_EQ(result.changedDeviceIDs, std::vector<std::string>{"a"});

    // Without an automatic choice recorded, the automatic policy keeps the current orientation.
    orient.execute(orientation("o-2", "main", Policy::automatic), {});
    EXPECT_EQ(stored("main").orientation, SceneDeviceScreenOrientation::landscape);
    EXPECT_EQ(stored("main").orientationPolicy, Policy::automatic);
    orient.execute(orientation("o-3", "fixed", Policy::landscape), {});
    EXPECT_EQ(stored("fixed").orientation, SceneDeviceScreenOrientation::landscape);

    // The revision is current here, so the wrong device ID is what causes the refusal. Once the
    // instance ID is wrong as well, deviceNotFound is reported, so a missing instance takes
    // precedence over a device mismatch.
    auto changed = orientation("o-4", "fixed", Policy::landscape);
    changed.expectedDeviceID = "mirel.tablet";
    EXPECT_EQ(failureOf([&] { orient.execute(changed, {}); }).code,
              scene::ProjectOperationFailure::Code::invalidDevice);
    changed.instanceID = "gone";
    EXPECT_EQ(failureOf([&] { orient.execute(changed, {}); }).code,
              scene::ProjectOperationFailure::Code::deviceNotFound);
}

TEST_F(ScreenPresentationUseCasesTest, ContentModeNeedsTheMediaTheCallerSaw) {
    scene::UpdateSceneDeviceScreenContentModeRequest made;
    made.projectID = kProjectID;
    made.expectedRevision = project.revision();
    made.requestID = "fill-1";
    made.instanceID = "a";
    made.expectedDeviceID = "mirel.phone";
    made.screenSlotID = "fixed";
    made.expectedMediaAssetID = "asset_video";
    made.contentMode = scene::SceneBackgroundMediaContentMode::stretch;
    // "fixed" has a presentation without media and "none" has no presentation at all; both count
    // as media that changed, and the caller may retry.
    for (const char* slot : {"fixed", "none"}) {
        made.screenSlotID = slot;
        const auto failure = failureOf([&] { fill.execute(made, {}); });
        EXPECT_EQ(failure.message,
                  "The target device screen media changed before its fill mode was updated.");
        EXPECT_TRUE(failure.retryable);
    }
    // The slot is still "none" from the loop above, yet the code is now invalidBackground: a
    // malformed asset ID is reported ahead of the state of the screen.
    for (const char* asset : {"asset_a..b", "video"}) {
        made.expectedMediaAssetID = asset;
        EXPECT_EQ(failureOf([&] { fill.execute(made, {}); }).code,
                  scene::ProjectOperationFailure::Code::invalidBackground);
    }
    // The expected revision was read once at the start, so equality shows that none of the refused
    // requests advanced the project.
    EXPECT_EQ(project.revision(), made.expectedRevision);
}

}  // namespace
}  // namespace mirel::editing::testing
