/*
 * Drives the use cases that move, resize, rename, remove and retime camera clips, set their
 * endpoint states and change the length of the timeline. The fixture seeds two clips; a test
 * builds a request on the current revision, executes it, and checks both the returned mutation
 * result and the clips read back from disk. The operations share one result type, whose kind and
 * optional clip fields tell what was changed. Separate tests cover the rules for timing values and
 * clip names, and the JSON form of the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationClipNameContract.h"
#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationTimingContract.h"
#include "Mirel/Scene/Camera/ClipEditing/MoveCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/RemoveCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/RenameCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/ResizeCameraAnimationClipUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateCameraAnimationTimingUseCase.h"
#include "Mirel/Scene/Camera/ClipEditing/UpdateTimelineDurationUseCase.h"
#include "SceneEditing/CameraEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

using scene::CameraAnimationMutationKind;
using scene::CameraAnimationMutationResult;
using Code = scene::ProjectOperationFailure::Code;
using Easing = scene::SceneCameraAnimationEasingPreset;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

class CameraClipUseCasesTest : public ::testing::Test {
protected:
    // Tests start with intro at 1 s to 2 s and outro at 6 s to 7 s on a timeline of 10 s. Seeding
    // here means that requests read the revision after it.
    CameraClipUseCasesTest() {
        project.seedClips({project.clip("intro", 1), project.clip("outro", 6)});
    }

    // Works for any request type that has these three fields. The other fields keep their
    // defaults, so a test sets only what it is about.
    template <class Request>
    Request request(const std::string& requestID) const {
        Request made;
        made.projectID = kProjectID;
        made.expectedRevision = project.revision();
        made.requestID = requestID;
        return made;
    }
    // For requests aimed at a single clip of the main camera. The duration and endpoint tests call
    // request() directly.
    template <class Request>
    Request clipRequest(const std::string& requestID, const std::string& clipID) const {
        Request made = request<Request>(requestID);
        made.clipID = clipID;
        made.targetCameraID = kMainCamera;
        return made;
    }
    // Reads the clips from disk on each call and returns a copy. A missing clip marks the test as
    // failed but does not stop it, so the empty clip returned can make later expectations fail
    // too.
    scene::SceneCameraAnimationClip stored(const std::string& id) const {
        for (const auto& clip : project.clipsOnDisk()) {
            if (clip.id == id) {
                return clip;
            }
        }
        ADD_FAILURE() << "no clip " << id;
        return {};
    }
    // Reads the revision on each call, so it can follow other commits in the same test.
    CameraAnimationMutationResult setDuration(const std::string& requestID, double duration) {
        auto made = request<scene::UpdateTimelineDurationRequest>(requestID);
        made.duration = duration;
        return scene::UpdateTimelineDurationUseCase{project.repository()}.execute(made, {});
    }

    CameraEditingTestProject project;
};

TEST_F(CameraClipUseCasesTest, TimingGrowsTheTimelineOnlyWhenTheClipPassesItsEnd) {
    // The outro has to go first: it ends at 7 s, and the timeline may not be shorter than its last
    // clip, so setting 4 s would be refused.
    scene::RemoveCameraAnimationClipUseCase{project.repository()}.execute(
        clipRequest<scene::RemoveCameraAnimationClipRequest>("drop-outro", "outro"), {});
    auto resize = clipRequest<scene::ResizeCameraAnimationClipRequest>("place", "intro");
    // Puts intro at 2 s to 3 s, so that a length of 2 s will end exactly on the timeline's new
    // end.
    resize.startTime = 2;
    resize.endTime = 3;
    scene::ResizeCameraAnimationClipUseCase{project.repository()}.execute(resize, {});
    EXPECT_EQ(setDuration("four", 4).canvasDuration, 4);

    scene::UpdateCameraAnimationTimingUseCase timing{project.repository()};
    auto exact = clipRequest<scene::UpdateCameraAnimationTimingRequest>("two", "intro");
    // 2 + 2.0 = 4 touches the end without passing it, so the timeline keeps its length.
    exact.durationSeconds = 2.0;
    const auto flush = timing.execute(exact, {});
    EXPECT_EQ(flush.canvasDuration, 4);
    EXPECT_EQ(flush.kind, CameraAnimationMutationKind::updateTiming);
    ASSERT_TRUE(flush.clip);
    EXPECT_EQ(flush.clip->endTime, 4);

    auto longer = clipRequest<scene::UpdateCameraAnimationTimingRequest>("two-and-a-half", "intro");
    // 2 + 2.5 = 4.5 passes the end by half a second. The start stays where it is and the timeline
    // grows to 4.5 s, in the result as well as on disk.
    longer.durationSeconds = 2.5;
    const auto grown = timing.execute(longer, {});
    EXPECT_EQ(grown.canvasDuration, 4.5);
    EXPECT_EQ(stored("intro").startTime, 2);
    EXPECT_EQ(stored("intro").endTime, 4.5);
    EXPECT_EQ(project.documentOnDisk().canvas.duration, 4.5);

    // A preset and a jump cut together end as a jump cut.
    auto both = clipRequest<scene::UpdateCameraAnimationTimingRequest>("jump", "intro");
    both.easing = Easing::easeIn;
    both.jumpCut = true;
    timing.execute(both, {});
    EXPECT_TRUE(stored("intro").isJumpCut());

    auto missing = clipRequest<scene::UpdateCameraAnimationTimingRequest>("missing", "nothing");
    // One setting must be present, or the request would be refused for having none before the
    // missing clip matters.
    missing.jumpCut = false;
    EXPECT_EQ(failureOf([&] { timing.execute(missing, {}); }).code, Code::animationClipNotFound);
}

TEST(CameraAnimationTimingContractTest, NeedsOneSettingAndABoundedDuration) {
    using scene::CameraAnimationTimingContract::validate;
    // A jump cut of false counts as a setting; only absent values do not.
    EXPECT_NO_THROW(validate(std::nullopt, std::nullopt, false));
    EXPECT_NO_THROW(validate(Easing::linear, std::nullopt, std::nullopt));
    // Both limits are allowed: 0.1 and 10.0 pass, while 0.0999 and 10.0001 below are refused.
    EXPECT_NO_THROW(validate(std::nullopt, 0.1, std::nullopt));
    EXPECT_NO_THROW(validate(std::nullopt, 10.0, std::nullopt));
    EXPECT_EQ(failureOf([] { validate(std::nullopt, std::nullopt, std::nullopt); }).message,
              "Choose at least one camera-animation timing setting.");
    // A valid jump cut does not excuse a bad duration. NaN needs care because it compares false
    // with both limits, so a check that only looks for values below or above them would let it
    // through.
    for (const double bad : {0.0999, 10.0001, kNaN, kInfinity}) {
        EXPECT_EQ(failureOf([&] { validate(std::nullopt, bad, true); }).message,
                  "Camera-animation duration must be between 0.1 and 10 seconds.")
            << bad;
    }
}

TEST(CameraAnimationClipNameContractTest, TrimsAndCountsCharacters) {
    using scene::CameraAnimationClipNameContract::normalizedUserName;
    EXPECT_EQ(normalizedUserName("  Intro  "), "Intro");
    // A flag is two scalars but one character: with nine digits it makes ten.
    const std::string flag = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    EXPECT_EQ(normalizedUserName(flag + "123456789"), flag + "123456789");
    EXPECT_EQ(normalizedUserName("0123456789"), "0123456789");
    // Eleven letters, a tab inside the name, blanks only and nothing at all share one code and
    // message. Names that are too long are refused, not cut, and trimming does not remove a tab
    // between letters.
    for (const char* bad : {"Abcdefghijk", "In\ttro", "   ", ""}) {
        const auto failure = failureOf([&] { normalizedUserName(bad); });
        EXPECT_EQ(failure.code, Code::invalidAnimationClip) << bad;
        EXPECT_EQ(failure.message, "Animation names must contain 1 to 10 characters.") << bad;
    }
}

TEST_F(CameraClipUseCasesTest, MoveKeepsTheLengthAndNeverGrowsTheTimeline) {
    scene::MoveCameraAnimationClipUseCase move{project.repository()};
    auto later = clipRequest<scene::MoveCameraAnimationClipRequest>("later", "intro");
    // Only the start is given. The clip is one second long, so its end must follow to 5 s.
    later.startTime = 4;
    const auto moved = move.execute(later, {});
    EXPECT_EQ(moved.kind, CameraAnimationMutationKind::move);
    EXPECT_EQ(moved.updatedClipIDs, std::vector<std::string>{"intro"});
    EXPECT_EQ(stored("intro").startTime, 4);
    EXPECT_EQ(stored("intro").endTime, 5);

    // Taken after the successful move, so it shows that the two refusals below commit nothing.
    const std::int64_t revision = project.revision();
    auto pastTheEnd = clipRequest<scene::MoveCameraAnimationClipRequest>("past", "outro");
    // 9.5 + 1 = 10.5 lies past the end at 10 s. A longer duration would make the timeline grow,
    // but a move is refused.
    pastTheEnd.startTime = 9.5;
    EXPECT_EQ(failureOf([&] { move.execute(pastTheEnd, {}); }).code, Code::invalidAnimationClip);
    // A start that is not a number is reported as an unsupported value, whatever the clip's
    // length.
    pastTheEnd.startTime = kNaN;
    EXPECT_EQ(failureOf([&] { move.execute(pastTheEnd, {}); }).message,
              "The animation request contains unsupported values.");
    EXPECT_EQ(project.revision(), revision);
    EXPECT_EQ(stored("outro").startTime, 6);
}

TEST_F(CameraClipUseCasesTest, RenameStoresTheTrimmedNameAndReplays) {
    scene::RenameCameraAnimationClipUseCase rename{project.repository()};
    auto made = clipRequest<scene::RenameCameraAnimationClipRequest>("name", "intro");
    made.name = "  Opening \n";
    const auto first = rename.execute(made, {});
    EXPECT_EQ(stored("intro").name, "Opening");
    EXPECT_EQ(first.kind, CameraAnimationMutationKind::rename);
    // The replay returns the first result and, as the next line shows, leaves the revision at the
    // one that result reported.
    EXPECT_EQ(rename.execute(made, {}), first);
    EXPECT_EQ(project.revision(), first.revision);

    // Only the name differs, which is enough to make it another request under a used ID.
    auto reused = made;
    reused.name = "Other";
    EXPECT_EQ(failureOf([&] { rename.execute(reused, {}); }).code, Code::requestIDReused);
    auto tooLong = clipRequest<scene::RenameCameraAnimationClipRequest>("long", "intro");
    // Eleven letters, one over the limit. The ID is new, so the refusal comes from the name and
    // the stored one stays.
    tooLong.name = "Abcdefghijk";
    EXPECT_EQ(failureOf([&] { rename.execute(tooLong, {}); }).code, Code::invalidAnimationClip);
    EXPECT_EQ(stored("intro").name, "Opening");
}

TEST_F(CameraClipUseCasesTest, RemoveAnswersWithTheClipIdentifierButNoClip) {
    const auto removed = scene::RemoveCameraAnimationClipUseCase{project.repository()}.execute(
        clipRequest<scene::RemoveCameraAnimationClipRequest>("remove", "intro"), {});
    EXPECT_EQ(removed.kind, CameraAnimationMutationKind::remove);
    EXPECT_EQ(removed.clipID, "intro");
    // The clip no longer exists, so the result carries none. The ID remains in clipID and in the
    // list, which still tells a caller what was removed.
    EXPECT_FALSE(removed.clip);
    EXPECT_EQ(removed.updatedClipIDs, std::vector<std::string>{"intro"});
    EXPECT_EQ(project.clipsOnDisk().size(), 1u);
}

TEST_F(CameraClipUseCasesTest, EndpointUpdatesNameOneClipOrSortTheirClips) {
    scene::UpdateCameraAnimationEndpointsUseCase endpoints{project.repository()};
    scene::SceneCameraSettings wide = project.camera();
    // Ten degrees away from the current camera, so an endpoint that was really written can be told
    // from one left alone.
    wide.fieldOfViewDegrees += 10;
    const auto update = [&](const std::string& clipID, scene::SceneCameraAnimationEndpoint end) {
        return scene::SceneCameraAnimationEndpointUpdate{clipID, kMainCamera, end, wide};
    };
    auto oneClip = request<scene::UpdateCameraAnimationEndpointsRequest>("one");
    // Two updates that name the same clip count as one clip: clipID is filled and the list holds
    // it once.
    oneClip.updates = {update("intro", scene::SceneCameraAnimationEndpoint::start),
                       update("intro", scene::SceneCameraAnimationEndpoint::end)};
    const auto single = endpoints.execute(oneClip, {});
    EXPECT_EQ(single.kind, CameraAnimationMutationKind::updateEndpoints);
    EXPECT_EQ(single.clipID, "intro");
    EXPECT_EQ(single.targetCameraID, kMainCamera);
    EXPECT_EQ(single.updatedClipIDs, std::vector<std::string>{"intro"});
    EXPECT_EQ(stored("intro").startState.fieldOfViewDegrees, wide.fieldOfViewDegrees);

    auto twoClips = request<scene::UpdateCameraAnimationEndpointsRequest>("two");
    // The outro comes first in the request, but the result lists the clips sorted. With two clips
    // involved, neither clipID nor clip can name one, so both stay empty.
    twoClips.updates = {update("outro", scene::SceneCameraAnimationEndpoint::start),
                        update("intro", scene::SceneCameraAnimationEndpoint::end)};
    const auto both = endpoints.execute(twoClips, {});
    EXPECT_FALSE(both.clipID);
    EXPECT_FALSE(both.clip);
    EXPECT_EQ(both.updatedClipIDs, (std::vector<std::string>{"intro", "outro"}));

    // A request without updates is refused and not accepted as a change of nothing.
    auto none = request<scene::UpdateCameraAnimationEndpointsRequest>("none");
    EXPECT_EQ(failureOf([&] { endpoints.execute(none, {}); }).code, Code::invalidAnimationClip);
}

TEST_F(CameraClipUseCasesTest, TimelineDurationNamesNoClipAndRefusesNonPositiveLengths) {
    const auto result = setDuration("eight", 8);
    EXPECT_EQ(result.kind, CameraAnimationMutationKind::setDuration);
    // Pins the text form, which differs from the enumerator's spelling.
    EXPECT_EQ(scene::toString(result.kind), "set_duration");
    // The timeline belongs to no camera or clip, so the fields that would name one stay empty.
    EXPECT_FALSE(result.targetCameraID);
    EXPECT_FALSE(result.clipID);
    EXPECT_FALSE(result.clip);
    EXPECT_TRUE(result.updatedClipIDs.empty());
    EXPECT_EQ(result.canvasDuration, 8);
    // Zero is refused like a negative length, and NaN gets the same message.
    for (const double bad : {0.0, -1.0, kNaN}) {
        EXPECT_EQ(failureOf([&] { setDuration("bad", bad); }).message,
                  "The animation request contains unsupported values.");
    }
    // The timeline must still hold the last clip (6 s to 7 s).
    EXPECT_EQ(failureOf([&] { setDuration("short", 6.5); }).code, Code::invalidAnimationClip);
}

TEST_F(CameraClipUseCasesTest, RequestChecksAndCancellationComeBeforeTheTransaction) {
    scene::RemoveCameraAnimationClipUseCase remove{project.repository()};
    // The request ID is empty as well, but the negative revision is what gets reported.
    auto made = clipRequest<scene::RemoveCameraAnimationClipRequest>("", "intro");
    made.expectedRevision = -1;
    EXPECT_EQ(failureOf([&] { remove.execute(made, {}); }).code, Code::revisionConflict);
    made = clipRequest<scene::RemoveCameraAnimationClipRequest>("stopped", "intro");
    std::stop_source stop;
    // Stopped before execute() is called, so the use case sees a cancelled token from the start.
    // Both clips must still be there afterwards.
    stop.request_stop();
    EXPECT_EQ(failureOf([&] { remove.execute(made, stop.get_token()); }).code, Code::cancelled);
    EXPECT_EQ(project.clipsOnDisk().size(), 2u);
}

TEST(CameraAnimationMutationResultTest, MissingListsReadAsTheClipOrNothing) {
    CameraAnimationMutationResult result;
    result.projectID = "p";
    result.requestID = "r";
    result.kind = CameraAnimationMutationKind::resize;
    result.clipID = "intro";
    result.updatedClipIDs = {"intro"};
    result.canvasDuration = 4;
    scene::JSONValue json = result.toJSON();
    EXPECT_EQ(CameraAnimationMutationResult::fromJSON(json), result);

    scene::JSONObject trimmed = *json.object();
    // Without the list, the reader falls back to the clip ID as its only entry. Once clipID is
    // erased too, the list reads as empty and does not cause an error.
    trimmed.erase("updatedClipIDs");
    trimmed.erase("warnings");
    EXPECT_EQ(CameraAnimationMutationResult::fromJSON(trimmed).updatedClipIDs,
              std::vector<std::string>{"intro"});
    trimmed.erase("clipID");
    EXPECT_TRUE(CameraAnimationMutationResult::fromJSON(trimmed).updatedClipIDs.empty());
    // An unknown kind is an error and is not mapped to a default, unlike the missing lists above.
    trimmed.set("kind", scene::JSONValue("shuffle"));
    EXPECT_THROW(CameraAnimationMutationResult::fromJSON(trimmed), scene::JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::editing::testing
