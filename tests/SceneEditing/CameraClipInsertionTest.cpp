/*
 * Checks where a new camera clip may go on the timeline and the use case that creates it there.
 * The policy tests work on documents in memory and expect either a range or nullopt: ranges are
 * snapped to whole frames and must fit a gap between existing clips. The use case tests run on the
 * fixture project, where a time without room gives a failure in place of nullopt and leaves the
 * stored clips alone.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/ClipEditing/CameraAnimationInsertionPolicy.h"
#include "Mirel/Scene/Camera/ClipEditing/CreateCameraAnimationAtTimeUseCase.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "SceneEditing/CameraEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

namespace InsertionPolicy = scene::CameraAnimationInsertionPolicy;
using Candidate = std::optional<scene::CameraAnimationInsertionCandidate>;
using Code = scene::ProjectOperationFailure::Code;

// Returns the optional type, so results of the policy compare directly with either a range or
// nullopt.
Candidate range(double start, double end) {
    return scene::CameraAnimationInsertionCandidate{start, end};
}

class CameraClipInsertionTest : public ::testing::Test {
protected:
    // The project's 10 s, 30 fps document with clips of the active camera over the ranges.
    scene::SceneDocument withClips(const std::vector<std::pair<double, double>>& ranges,
                                   double frameRate = 30) const {
        // A copy that is never saved, so one test can build several layouts without changing the
        // project.
        scene::SceneDocument document = project.documentOnDisk();
        document.canvas.frameRate = frameRate;
        int index = 0;
        // Clips are named c0, c1 and so on in the order of the ranges. The fixture picks its own
        // end time, which is overwritten before the clip goes in.
        for (const auto& [start, end] : ranges) {
            scene::SceneCameraAnimationClip clip =
                project.clip("c" + std::to_string(index++), start);
            clip.endTime = end;
            document = scene::SceneCameraAnimationProjection::upserting(clip, document);
        }
        return document;
    }

    // Without an end the use case picks the length itself: a start of 2.01 gives a clip from 2 s
    // to 3 s.
    scene::CreateCameraAnimationAtTimeRequest create(const std::string& requestID, double start,
                                                     std::optional<double> end = {}) const {
        return {kProjectID, project.revision(),
                requestID,  scene::SceneOperationAuthor::human,
                start,      end};
    }

    CameraEditingTestProject project;
};

TEST_F(CameraClipInsertionTest, DefaultCandidateSnapsToFramesAndFitsTheGap) {
    const scene::SceneDocument empty = withClips({});
    // 2.01 s is frame 60.3 at 30 fps, which snaps to frame 60, or 2.0 s. The default length is one
    // second.
    EXPECT_EQ(InsertionPolicy::defaultCandidate(empty, 2.01), range(2.0, 3.0));
    EXPECT_EQ(InsertionPolicy::defaultCandidate(empty, 8.5), range(8.5, 9.5));
    // Only 0.2 s are left before the end of the document, so the default length is cut to fit.
    EXPECT_EQ(InsertionPolicy::defaultCandidate(empty, 9.8), range(9.8, 10.0));
    // 9.99 s is frame 299.7. Rounding to 300 would put the start at the very end with no room, so
    // it stays on frame 299 and leaves a range of one frame.
    EXPECT_EQ(InsertionPolicy::defaultCandidate(empty, 9.99), range(299.0 / 30, 10.0));
    EXPECT_EQ(InsertionPolicy::defaultCandidate(empty, std::numeric_limits<double>::quiet_NaN()),
              std::nullopt);

    const scene::SceneDocument twoClips = withClips({{0, 2}, {3, 6}});
    // The gap runs from 2 s to 3 s. Its start is free although the first clip ends there, but 3.0
    // already belongs to the second clip, so a clip holds its start and not its end.
    EXPECT_EQ(InsertionPolicy::defaultCandidate(twoClips, 2.5), range(2.5, 3.0));
    EXPECT_EQ(InsertionPolicy::defaultCandidate(twoClips, 3.0), std::nullopt);
    EXPECT_EQ(InsertionPolicy::defaultCandidate(twoClips, 2.0), range(2.0, 3.0));

    // Gaps shorter than one frame: 1/60 s at 30 fps, and half a second at 1 fps.
    EXPECT_EQ(InsertionPolicy::defaultCandidate(withClips({{0, 2}, {2 + 1.0 / 60, 5}}), 2.005),
              std::nullopt);
    // Frames fall on whole seconds here: 2.2 snaps to 2, and the next frame at 3 lies past the
    // clip that starts at 2.5.
    EXPECT_EQ(InsertionPolicy::defaultCandidate(withClips({{0, 2}, {2.5, 5}}, 1), 2.2),
              std::nullopt);
}

TEST_F(CameraClipInsertionTest, ProposedAndDraggedRangesStayInTheirGap) {
    const scene::SceneDocument empty = withClips({});
    // Both ends are snapped: frames 30.12 and 89.88 become 30 and 90.
    EXPECT_EQ(InsertionPolicy::validatedCandidate({1.004, 2.996}, empty), range(1.0, 3.0));
    const scene::SceneDocument later = withClips({{3, 6}});
    // A proposed range that runs into a clip is refused, not shortened.
    EXPECT_EQ(InsertionPolicy::validatedCandidate({1.0, 3.1}, later), std::nullopt);
    EXPECT_EQ(InsertionPolicy::validatedCandidate({4.0, 4.5}, later), std::nullopt);
    // 1.01 s is frame 30.3, so both ends land on frame 30 and no length remains.
    EXPECT_EQ(InsertionPolicy::validatedCandidate({1.0, 1.01}, later), std::nullopt);

    // A drag may run backwards; the range comes out in order.
    EXPECT_EQ(InsertionPolicy::draggedCandidate(empty, 5, 4), range(4, 5));
    // Unlike a proposed range, a drag that runs into a clip is cut at the edge of the gap, here at
    // 3 s.
    EXPECT_EQ(InsertionPolicy::draggedCandidate(later, 1, 8), range(1, 3));
    // 5.01 s snaps to the same frame as 5 s, so a drag this short counts as a click and gets the
    // default range.
    EXPECT_EQ(InsertionPolicy::draggedCandidate(empty, 5, 5.01),
              InsertionPolicy::defaultCandidate(empty, 5));

    scene::SceneDocument tracked = empty;
    // Even an empty track entry rules out insertion, although the time at 1 s is free of clips.
    tracked.animationTracks.push_back(scene::JSONValue(scene::JSONObject{}));
    EXPECT_EQ(InsertionPolicy::defaultCandidate(tracked, 1), std::nullopt);
    EXPECT_EQ(InsertionPolicy::draggedCandidate(tracked, 1, 2), std::nullopt);
}

TEST_F(CameraClipInsertionTest, CreatesAStillClipOfTheActiveCameraAndReplays) {
    scene::CreateCameraAnimationAtTimeUseCase createAt{project.repository()};
    const auto request = create("add-1", 2.01);
    const auto result = createAt.execute(request, {});
    EXPECT_EQ(result.kind, scene::CameraAnimationMutationKind::create);
    // The clip ID is built from the request ID, so a request determines which clip it creates.
    EXPECT_EQ(result.clipID, "camera_clip_add-1");
    EXPECT_EQ(result.targetCameraID, kMainCamera);
    EXPECT_EQ(result.updatedClipIDs, std::vector<std::string>{"camera_clip_add-1"});
    ASSERT_TRUE(result.clip);
    const scene::SceneCameraAnimationClip& clip = *result.clip;
    EXPECT_EQ(clip.name, "Animation");
    EXPECT_DOUBLE_EQ(clip.startTime, 2.0);
    EXPECT_DOUBLE_EQ(clip.endTime, 3.0);
    EXPECT_EQ(clip.targetCameraID, kMainCamera);
    // Both ends hold the current camera, so the new clip shows no movement until an endpoint is
    // edited.
    EXPECT_EQ(clip.startState, clip.endState);
    EXPECT_EQ(clip.startState, project.camera());
    EXPECT_EQ(clip.motionPayload.schemaVersion, 2);
    EXPECT_EQ(clip.motionPayload.timing, scene::SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1));
    EXPECT_EQ(clip.motionPayload.easingPreset,
              scene::SceneCameraAnimationEasingPreset::defaultCurve);
    EXPECT_EQ(clip.motionPayload.jumpCut, false);
    EXPECT_EQ(project.clipsOnDisk(), std::vector<scene::SceneCameraAnimationClip>{clip});

    // A replay must not add a second clip.
    EXPECT_EQ(createAt.execute(request, {}), result);
    EXPECT_EQ(project.clipsOnDisk().size(), 1u);
}

TEST_F(CameraClipInsertionTest, NamesTheClipInTheInterfaceLanguage) {
    // The second argument supplies the language code. The test above leaves it out and gets the
    // English name.
    scene::CreateCameraAnimationAtTimeUseCase createAt{project.repository(),
                                                       [] { return std::string("zh-Hans"); }};
    const auto result = createAt.execute(create("add-zh", 5, 6.5), {});
    ASSERT_TRUE(result.clip);
    EXPECT_EQ(result.clip->name, "动画");
    EXPECT_DOUBLE_EQ(result.clip->endTime, 6.5);
}

TEST_F(CameraClipInsertionTest, RefusesTimesWithoutRoomAndLeavesTheProject) {
    project.seedClips({project.clip("held", 3)});
    scene::CreateCameraAnimationAtTimeUseCase createAt{project.repository()};
    const std::int64_t revision = project.revision();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The clip covers 3 s to 4 s, so the first start lies inside it and the second range overlaps
    // it. A NaN end is refused and not treated as an absent one. The requests are all built before
    // the loop and may share one revision because refusals do not advance it.
    for (const auto& request : {create("inside", 3.5), create("overlap", 1, 3.5),
                                create("nan", nan), create("nan-end", 1, nan)}) {
        EXPECT_EQ(failureOf([&] { createAt.execute(request, {}); }),
                  scene::CreateCameraAnimationAtTimeUseCase::noRoomFailure())
            << request.requestID;
    }
    // There is room at 1 s, so only the negative revision can cause the refusal.
    auto stale = create("negative", 1);
    stale.expectedRevision = -1;
    EXPECT_EQ(failureOf([&] { createAt.execute(stale, {}); }).code, Code::revisionConflict);
    EXPECT_EQ(project.revision(), revision);
    EXPECT_EQ(project.clipsOnDisk().size(), 1u);
}

}  // namespace
}  // namespace mirel::editing::testing
