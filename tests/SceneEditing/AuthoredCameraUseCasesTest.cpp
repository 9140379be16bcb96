/*
 * Runs the use cases that update the active camera, reset it and switch its focus blur against a
 * fixture project, then checks the returned result and the stored state. A request carries the
 * project's revision and a request ID, and execute() either commits it or raises a failure.
 * Sending an identical request again must give the first result without a new commit, while the
 * same ID with other content is refused. The last test needs no project and covers the JSON form
 * of the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/UseCases/ResetAuthoredCameraUseCase.h"
#include "Mirel/Scene/Camera/UseCases/SetCameraFocusBlurEnabledUseCase.h"
#include "Mirel/Scene/Camera/UseCases/UpdateAuthoredCameraUseCase.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationClip.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "SceneEditing/CameraEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

using scene::JSONObject;
using scene::JSONValue;
using scene::SceneCameraSettings;
using Code = scene::ProjectOperationFailure::Code;

class AuthoredCameraUseCasesTest : public ::testing::Test {
protected:
    SceneCameraSettings active() const { return project.camera(); }

    // Reads the revision when called, so a request built before another commit keeps the older
    // number. Build it right before execute() unless a stale request is wanted.
    scene::UpdateAuthoredCameraRequest updateRequest(const std::string& requestID,
                                                     const SceneCameraSettings& settings) const {
        return {kProjectID, project.revision(), requestID, scene::SceneOperationAuthor::human,
                settings};
    }

    // Must stay above the use cases: members are initialised in declaration order, and their
    // initialisers call project.repository().
    CameraEditingTestProject project;
    scene::UpdateAuthoredCameraUseCase update{project.repository()};
    scene::ResetAuthoredCameraUseCase reset{project.repository()};
    scene::SetCameraFocusBlurEnabledUseCase focusBlur{project.repository()};
};

TEST_F(AuthoredCameraUseCasesTest, UpdateCommitsTheValidatedSettingsAndReplays) {
    SceneCameraSettings settings = active();
    // The blanks and the newline are trimmed on commit, so the result is compared with active()
    // below and not with these settings.
    settings.name = "  Hero \n";
    settings.fieldOfViewDegrees = 35;
    const std::int64_t revision = project.revision();
    const auto made = updateRequest("camera-update-1", settings);

    const scene::UpdateAuthoredCameraResult result = update.execute(made, {});
    EXPECT_EQ(result.settings.name, "Hero");
    EXPECT_EQ(result.settings.fieldOfViewDegrees, 35);
    EXPECT_EQ(result.settings, active());
    EXPECT_EQ(result.previousRevision, revision);
    EXPECT_EQ(result.revision, revision + 1);
    EXPECT_TRUE(result.changed);
    EXPECT_TRUE(result.warnings.empty());

    // The request still expects the revision from before the first commit. It is nevertheless
    // answered with the first result, previousRevision included, so a replay is not refused as
    // stale.
    EXPECT_EQ(update.execute(made, {}), result);
    EXPECT_EQ(project.revision(), revision + 1);
    // Keeps the request ID and changes only the field of view. The expected revision is stale as
    // well, yet the reused ID is what gets reported.
    auto other = made;
    other.settings.fieldOfViewDegrees = 50;
    EXPECT_EQ(failureOf([&] { update.execute(other, {}); }).code, Code::requestIDReused);
}

TEST_F(AuthoredCameraUseCasesTest, RefusedRequestsLeaveTheProjectUnchanged) {
    SceneCameraSettings nanField = active();
    nanField.fieldOfViewDegrees = std::numeric_limits<double>::quiet_NaN();
    SceneCameraSettings otherCamera = active();
    otherCamera.id = "camera_other";
    // An empty message means that only the code is compared.
    struct Case {
        const char* label;
        scene::UpdateAuthoredCameraRequest request;
        bool cancel;
        Code code;
        std::string message;
    };
    // Both helpers start from a valid request and overwrite one field, so nothing else in it can
    // cause the refusal.
    auto withRevision = [&](std::int64_t revision) {
        auto made = updateRequest("camera-update-2", active());
        made.expectedRevision = revision;
        return made;
    };
    auto withProject = [&](const std::string& projectID) {
        auto made = updateRequest("camera-update-3", active());
        made.projectID = projectID;
        return made;
    };
    const Case cases[] = {
        {"negative revision", withRevision(-1), false, Code::revisionConflict,
         "The selected project revision is invalid."},
        {"bad project identifier", withProject("../x"), false, Code::projectNotFound,
         "The selected project identity is invalid."},
        {"invalid settings", updateRequest("camera-update-4", nanField), false, Code::invalidCamera,
         ""},
        {"another camera", updateRequest("camera-update-5", otherCamera), false,
         Code::invalidCamera, "Only the active authored camera can be updated."},
        {"cancelled", updateRequest("camera-update-6", active()), true, Code::cancelled,
         "The project operation was cancelled."},
    };
    // Taken once before the loop, so a partial write by one case shows up there and in the cases
    // after it.
    const scene::SceneDocument before = project.documentOnDisk();
    for (const Case& testCase : cases) {
        // Each case needs its own source, because a stop request cannot be withdrawn.
        std::stop_source stop;
        if (testCase.cancel) {
            stop.request_stop();
        }
        const auto failure = failureOf([&] { update.execute(testCase.request, stop.get_token()); });
        EXPECT_EQ(failure.code, testCase.code) << testCase.label << ": " << failure.message;
        if (!testCase.message.empty()) {
            EXPECT_EQ(failure.message, testCase.message) << testCase.label;
        }
        // This is the failure's own claim; the next line checks it against the document on disk.
        EXPECT_TRUE(failure.projectUnchanged) << testCase.label;
        EXPECT_EQ(project.documentOnDisk(), before) << testCase.label;
    }
    // Revision 0 is a valid revision: the project starts at it.
    ASSERT_EQ(project.revision(), 0);
    // The refused request with revision -1 used this same request ID, so the success also shows
    // that a refusal does not use up the ID.
    EXPECT_EQ(update.execute(withRevision(0), {}).previousRevision, 0);
}

TEST_F(AuthoredCameraUseCasesTest, ResetKeepsIdentityAndNameAndDefaultsTheRest) {
    SceneCameraSettings settings = active();
    settings.name = "Hero";
    settings.fieldOfViewDegrees = 20;
    settings.lensEffects.focusBlur.enabled = true;
    update.execute(updateRequest("camera-update-7", settings), {});

    // Built after the update, so it expects the revision which that commit produced.
    const scene::ResetAuthoredCameraRequest made{kProjectID, project.revision(), "camera-reset-1",
                                                 scene::SceneOperationAuthor::human};
    const scene::UpdateAuthoredCameraResult result = reset.execute(made, {});
    // Starts from the defaults and takes back only the ID and the name, so the field of view of 20
    // and the enabled blur must not survive the reset.
    SceneCameraSettings expected = SceneCameraSettings::workspaceDefault();
    expected.id = settings.id;
    expected.name = "Hero";
    EXPECT_EQ(result.settings, expected);
    EXPECT_EQ(active(), expected);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(reset.execute(made, {}), result);

    // The refusals get fresh request IDs; with "camera-reset-1" they could be matched against the
    // committed reset before reaching the check under test.
    auto negative = made;
    negative.requestID = "camera-reset-2";
    negative.expectedRevision = -1;
    EXPECT_EQ(failureOf([&] { reset.execute(negative, {}); }).code, Code::revisionConflict);
    std::stop_source stop;
    stop.request_stop();
    // The copied revision is already stale here, yet the answer is cancelled, so cancellation is
    // noticed before the revisions are compared.
    auto cancelled = made;
    cancelled.requestID = "camera-reset-3";
    EXPECT_EQ(failureOf([&] { reset.execute(cancelled, stop.get_token()); }).code, Code::cancelled);
    EXPECT_EQ(active(), expected);
}

TEST_F(AuthoredCameraUseCasesTest, FocusBlurSwitchesCameraAndEveryClipState) {
    // Reads the revision on every call, so requests made after seedClips() match the project as
    // seeded.
    const auto request = [&](const std::string& requestID, bool enabled) {
        return scene::SetCameraFocusBlurEnabledRequest{kProjectID, project.revision(), requestID,
                                                       scene::SceneOperationAuthor::human, enabled};
    };
    // A project without clips is no failure: the camera is switched and the list of clips stays
    // empty.
    const auto empty = focusBlur.execute(request("blur-0", true), {});
    EXPECT_TRUE(empty.updatedClipIDs.empty());
    EXPECT_TRUE(empty.camera.settings.lensEffects.focusBlur.enabled);

    // Seeded out of order on purpose. The result lists the clips as 0, 2, 4, an order that fits
    // both their IDs and their start times.
    project.seedClips(
        {project.clip("clip-2", 2), project.clip("clip-0", 0), project.clip("clip-4", 4)});
    // The first request turned the camera's blur on, so switching it off is a real change.
    const auto made = request("blur-1", false);
    const auto result = focusBlur.execute(made, {});
    EXPECT_EQ(result.updatedClipIDs, (std::vector<std::string>{"clip-0", "clip-2", "clip-4"}));
    EXPECT_FALSE(result.camera.settings.lensEffects.focusBlur.enabled);
    EXPECT_EQ(result.camera.settings, active());
    EXPECT_TRUE(result.camera.warnings.empty());
    for (const auto& clip :
         scene::SceneCameraAnimationProjection::clips(project.documentOnDisk())) {
        EXPECT_FALSE(clip.startState.lensEffects.focusBlur.enabled) << clip.id;
        EXPECT_FALSE(clip.endState.lensEffects.focusBlur.enabled) << clip.id;
    }
    EXPECT_EQ(focusBlur.execute(made, {}), result);
    // Flipping the flag alone makes this a different request under a used ID.
    auto reused = made;
    reused.enabled = true;
    EXPECT_EQ(failureOf([&] { focusBlur.execute(reused, {}); }).code, Code::requestIDReused);
}

TEST(AuthoredCameraResultTest, RoundTripsAndReadsMissingWarningsAsNone) {
    scene::SetCameraFocusBlurEnabledResult result;
    result.camera.projectID = kProjectID;
    result.camera.previousRevision = 3;
    result.camera.revision = 4;
    result.camera.requestID = "blur";
    result.camera.changed = true;
    result.camera.settings = SceneCameraSettings::workspaceDefault();
    // Unsorted, so the comparison after the round trip also shows that reading keeps the stored
    // order.
    result.updatedClipIDs = {"b", "a"};
    JSONValue stored = result.toJSON();
    EXPECT_EQ(scene::SetCameraFocusBlurEnabledResult::fromJSON(stored), result);
    EXPECT_EQ(scene::SetCameraFocusBlurEnabledResult::fromJSON(stored).hash(), result.hash());

    // The result has no warnings, so an object without that key must still read as equal to it.
    JSONObject withoutWarnings = *stored.object();
    withoutWarnings.erase("warnings");
    EXPECT_EQ(scene::SetCameraFocusBlurEnabledResult::fromJSON(JSONValue(withoutWarnings)), result);
    // The camera's fields sit on the same level as the clip list, so the object without that list
    // still reads as a complete camera result. It no longer reads as a focus blur result: unlike
    // the warnings, the clip list is required.
    withoutWarnings.erase("updatedClipIDs");
    EXPECT_EQ(scene::UpdateAuthoredCameraResult::fromJSON(JSONValue(withoutWarnings)),
              result.camera);
    EXPECT_THROW(scene::SetCameraFocusBlurEnabledResult::fromJSON(JSONValue(withoutWarnings)),
                 scene::JSONDecodingFailure);

    // Pins the exact text, so renaming the enumerator cannot silently change the JSON form of the
    // intent.
    EXPECT_EQ(scene::ResetAuthoredCameraUseCase::intentJSON(
                  scene::ResetAuthoredCameraUseCase::Intent::workspaceDefaultPreservingIdentityV1),
              JSONValue("workspaceDefaultPreservingIdentityV1"));
}

}  // namespace
}  // namespace mirel::editing::testing
