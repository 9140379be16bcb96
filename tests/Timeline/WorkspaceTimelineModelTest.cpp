/*
 * Drives the workspace timeline model through a shared fixture and pins down how it snaps times,
 * resolves keyframes, limits clip edits, plays back and saves. A test typically loads a document
 * with setDocument, moves the playhead or the skimmer, and reads the model's state back. An edit
 * shows up first in the model's pendingMutations and later in the fixture's committer, so the
 * queue is checked right after the call and the committed result only after waitUntil. The
 * fixture's camera records what the model presents, which lets tests compare the canvas with the
 * timeline. Clips are given as start and end pairs in seconds and get the IDs c0, c1 and so on in
 * list order.
 */
#include <cmath>
#include <limits>

#include "Mirel/Repository/Transactions/SceneMutationTransactionFailures.h"
#include "Mirel/Scene/Camera/SceneCameraAnimationEndpointUpdateValidator.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using Endpoint = scene::SceneCameraAnimationEndpoint;
using Action = WorkspaceTimelineNavigationAction;
using workspace::testing::waitUntil;
// As a time to snap and as a proposed duration, infinity is expected to give the 10 s timeline
// duration. It does not reach the 86400 s ceiling that a finite 100000 is cut to.
constexpr double kInf = std::numeric_limits<double>::infinity();

class TimelineModelTest : public TimelineModelFixture {};

// Frames are counted as time times rate, rounded, then turned back into seconds: 1.02 s at 30 fps
// is 30.6 frames, so 31 / 30. At 2 fps 0.25 s is exactly half a frame and goes up to 0.5. The
// results are also held between 0 and the duration, as -4 and 12 show.
TEST_F(TimelineModelTest, SnapsToTheFrameGridWithHalvesAwayFromZero) {
    struct Case {
        double fps, input, expected;
    };
    // A rate of 0.5 behaves like 1 fps: 0.5 s is then half a frame and rounds up to 1, whereas a
    // true 2 s frame would have rounded it down to 0.
    const Case cases[] = {
        {30, 1.01, 1.0},  {30, 1.02, 31.0 / 30}, {30, -4, 0},   {30, 12, 10},   {2, 0.25, 0.5},
        {2, 0.7499, 0.5}, {0.5, 0.4, 0},         {0.5, 0.5, 1}, {30, kInf, 10},
    };
    for (const Case& c : cases) {
        setDocument(documentWithClips({}, 10, c.fps));
        EXPECT_DOUBLE_EQ(model->snappedTime(c.input), c.expected) << c.fps << " " << c.input;
    }
}

// A proposed duration is snapped to the grid, 2.01 giving 60 frames or 2.0 s, and then held
// between a floor and 86400 s. The floor is the end of the last clip, 4.5 here, or a single frame
// when there are no clips, so shortening the timeline can't cut a clip off.
TEST_F(TimelineModelTest, AllowedDurationKeepsClipsAndLimits) {
    struct Case {
        std::vector<std::pair<double, double>> clips;
        double proposed, expected;
    };
    const Case cases[] = {
        {{{1, 4.5}}, 0, 4.5}, {{}, 100000, 86400}, {{}, 2.01, 2.0},
        {{}, kInf, 10},       {{}, 0, 1.0 / 30},
    };
    for (const Case& c : cases) {
        setDocument(documentWithClips(c.clips));
        EXPECT_DOUBLE_EQ(model->allowedTimelineDuration(c.proposed), c.expected) << c.proposed;
    }
}

// The clip runs from 1 to 3, so its midpoint is 2 and a tie goes to the start keyframe. A time
// outside the clip still resolves: 10 picks the end.
TEST_F(TimelineModelTest, NearestEndpointAndLinkedNeighbours) {
    setDocument(documentWithClips({{1, 3}}));
    struct Case {
        double time;
        Endpoint endpoint;
    };
    for (const Case& c : {Case{1.9, Endpoint::start}, Case{2, Endpoint::start},
                          Case{2.1, Endpoint::end}, Case{10, Endpoint::end}}) {
        auto resolved = model->resolvedKeyframeSelection(c.time);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->primary.endpoint, c.endpoint) << c.time;
    }

    setDocument(documentWithClips({{0, 2}, {2, 5}}));
    // isSelectedEndpoint takes no time and goes by the playhead, so the playhead has to stand on
    // the boundary first. Where two clips meet, the end of the earlier one is the primary and the
    // start of the later one is a second target, so both count as selected.
    model->scrub(2);
    auto boundary = model->resolvedKeyframeSelection(2);
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->primary,
              (WorkspaceTimelineEndpointReference{"c0", kCamera, Endpoint::end}));
    EXPECT_EQ(boundary->targets.size(), 2u);
    EXPECT_TRUE(model->isSelectedEndpoint(Endpoint::end, "c0"));
    EXPECT_TRUE(model->isSelectedEndpoint(Endpoint::start, "c1"));

    // An explicit pick wins while the playhead stands on it, and is forgotten after a scrub.
    model->selectEndpoint(Endpoint::start, "c1");
    EXPECT_EQ(model->selection(), (WorkspaceTimelineSelection{"c1", Endpoint::start}));
    model->scrub(2.5);
    model->scrub(2);
    EXPECT_EQ(model->selection(), (WorkspaceTimelineSelection{"c0", Endpoint::end}));

    // A gap between clips still links them.
    setDocument(documentWithClips({{0, 2}, {3, 5}}));
    // 1.8 is nearest to c0's end at 2; c1's start at 3 comes along as the linked target although a
    // second of empty timeline lies between them.
    auto gap = model->resolvedKeyframeSelection(1.8);
    ASSERT_TRUE(gap);
    ASSERT_EQ(gap->targets.size(), 2u);
    EXPECT_EQ(gap->targets[1],
              (WorkspaceTimelineEndpointReference{"c1", kCamera, Endpoint::start}));
}

TEST_F(TimelineModelTest, NothingResolvesWithoutClipsOrWithUnreadableData) {
    // The fixture's starting document has no clips, so there is no keyframe to select and camera
    // edits go to the authored camera instead.
    model->scrub(3);
    EXPECT_FALSE(model->selection());
    EXPECT_FALSE(model->selectedKeyframeSettings());
    EXPECT_EQ(model->cameraEditTarget(), WorkspaceCameraEditTarget::authoredCamera());

    // Replacing the tracks with an object of a foreign shape marks the animation as unsupported.
    // Nothing resolves at 1 s then, and both playback and camera editing are refused rather than
    // falling back to the authored camera.
    scene::SceneDocument legacy = documentWithClips({{0, 2}});
    legacy.animationTracks = {scene::JSONValue(scene::JSONObject{{"legacy", true}})};
    setDocument(legacy);
    EXPECT_TRUE(model->hasUnsupportedAnimationData());
    EXPECT_FALSE(model->resolvedKeyframeSelection(1));
    EXPECT_FALSE(model->canPlay());
    EXPECT_EQ(model->cameraEditAvailability(),
              WorkspaceCameraEditAvailability::unsupportedAnimationData);
}

TEST_F(TimelineModelTest, SelectingClipsMovesThePlayheadOnlyFromOutside) {
    setDocument(documentWithClips({{2, 4}}));
    // 3 lies inside the clip, so selecting it leaves the playhead alone. From 6, outside the clip,
    // the same call moves it to the clip's start at 2. Picking an endpoint moves the playhead onto
    // that keyframe even when it is already inside.
    model->scrub(3);
    model->selectClip("c0");
    EXPECT_DOUBLE_EQ(model->currentTime(), 3);
    EXPECT_EQ(model->focusedClipID(), "c0");
    model->scrub(6);
    model->selectClip("c0");
    EXPECT_DOUBLE_EQ(model->currentTime(), 2);
    model->selectEndpoint(Endpoint::end, "c0");
    EXPECT_DOUBLE_EQ(model->currentTime(), 4);
    EXPECT_EQ(model->presentationContext(), WorkspaceTimelinePresentationContext::selectedKeyframe);
    EXPECT_EQ(camera.presented.back().settings.fieldOfViewDegrees,
              model->clip("c0")->endState.fieldOfViewDegrees);
}

TEST_F(TimelineModelTest, NavigationMovesBetweenKeyframesAndFrames) {
    setDocument(documentWithClips({{0, 2}, {2, 5}}));
    // The keyframes sit at 0, 2 and 5, and the boundary shared by c0 and c1 counts as one stop.
    // Going forward from 2 therefore reaches 5 instead of stopping again at c1's start.
    model->scrub(2);
    model->navigateWorkspaceTimeline(Action::previousKeyframe);
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);
    model->scrub(2);
    model->navigateWorkspaceTimeline(Action::nextKeyframe);
    EXPECT_DOUBLE_EQ(model->currentTime(), 5);
    EXPECT_EQ(model->focusedClipID(), "c1");

    model->scrub(1);
    // Steps are whole frames: 1 s is frame 30, so one step gives 31 / 30. From 0.2 s, frame 6, ten
    // steps back would be negative and stop at 0.
    model->stepPlayhead(1);
    EXPECT_DOUBLE_EQ(model->currentTime(), 31.0 / 30);
    model->scrub(0.2);
    model->stepPlayhead(-10);
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);
    // At 0 the two commands differ: stepping back stays available although it can't move the
    // playhead, while jumping to the start is not offered.
    EXPECT_TRUE(model->canNavigateWorkspaceTimeline(Action::previousFrame));
    EXPECT_FALSE(model->canNavigateWorkspaceTimeline(Action::jumpToStart));
    model->scrub(10);
    model->stepPlayhead(1);
    EXPECT_DOUBLE_EQ(model->currentTime(), 10);

    // 10.01 s is 300.3 frames, off the grid. Jumping to the end must land on the exact duration,
    // not on the snapped 10.0.
    setDocument(documentWithClips({}, 10.01));
    model->navigateWorkspaceTimeline(Action::jumpToEnd);
    EXPECT_DOUBLE_EQ(model->currentTime(), 10.01);
}

TEST_F(TimelineModelTest, MoveAndResizeStayBetweenNeighbours) {
    setDocument(documentWithClips({{0, 1}, {2, 4}, {6, 7}}));
    // c1 is 2 s long and free to move between c0's end at 1 and c2's start at 6, so its start may
    // lie from 1 to 4. Asking for 5 gives 4, because the clip would otherwise end at 7. Inside
    // that range the start snaps: 3.02 s is 90.6 frames, so 91 / 30.
    auto clip = *model->clip("c1");
    EXPECT_DOUBLE_EQ(model->allowedMoveStart(clip, 0.5), 1);
    EXPECT_DOUBLE_EQ(model->allowedMoveStart(clip, 5), 4);
    EXPECT_DOUBLE_EQ(model->allowedMoveStart(clip, 3.02), 91.0 / 30);

    // Each edge stops at the neighbour on its side: an end of 9 is cut to 6 and a start of 0 is
    // raised to 1. Equal edges are widened to one frame so the clip never collapses to nothing.
    auto [start, end] = model->allowedResizeRange(clip, 2, 9);
    EXPECT_DOUBLE_EQ(start, 2);
    EXPECT_DOUBLE_EQ(end, 6);
    std::tie(start, end) = model->allowedResizeRange(clip, 0, 4);
    EXPECT_DOUBLE_EQ(start, 1);
    std::tie(start, end) = model->allowedResizeRange(clip, 2, 2);
    EXPECT_NEAR(end - start, 1.0 / 30, 1e-9);

    struct Case {
        double fps, minimum;
    };
    // The shortest clip is one frame, but not below 1 / 240 s: at 1000 fps the limit is 1 / 240
    // instead of 1 / 1000, and at 1 fps it is a full second.
    for (const Case& c : {Case{30, 1.0 / 30}, Case{1000, 1.0 / 240}, Case{1, 1}}) {
        setDocument(documentWithClips({{2, 4}}, 10, c.fps));
        auto only = *model->clip("c0");
        auto range = model->allowedResizeRange(only, 2, 2);
        EXPECT_NEAR(range.second - range.first, c.minimum, 1e-9) << c.fps;
    }

    // c1 fills the space between its neighbours exactly, so its current start is the only one
    // allowed and a move to 4 leaves it at 2.
    setDocument(documentWithClips({{0, 2}, {2, 5}, {5, 6}}));
    auto filled = *model->clip("c1");
    EXPECT_DOUBLE_EQ(model->allowedMoveStart(filled, 4), 2);

    // The clips are deliberately out of time order: the one following c0 is c2 at 3.05, not c1.
    // The longest duration for c0 is the exact distance 3.05 - 2 = 1.05, which is not rounded to a
    // frame. c1 has no clip after it and may last 10 s, although only 5 s remain on the timeline
    // after its start.
    setDocument(documentWithClips({{2, 3}, {5, 6}, {3.05, 4}}));
    auto timing = model->allowedTimingDurationRange(*model->clip("c0"));
    EXPECT_DOUBLE_EQ(timing.second, 1.05);
    EXPECT_DOUBLE_EQ(model->allowedTimingDurationRange(*model->clip("c1")).second, 10);
}

TEST_F(TimelineModelTest, CancellingAResizeRestoresPlayheadAndSelection) {
    setDocument(documentWithClips({{2, 4}}));
    model->scrub(3);
    // Kept for the comparison after the cancel, because the preview moves the playhead to the
    // dragged edge at 2.5 and the selection follows it.
    auto before = model->selection();
    model->previewResizeClip("c0", Endpoint::start, 2.5, 4);
    EXPECT_DOUBLE_EQ(model->currentTime(), 2.5);
    EXPECT_EQ(model->clipDragPreview()->kind, WorkspaceTimelineClipDragKind::resizeStart);
    EXPECT_FALSE(model->canPlay());
    // While the start edge is dragged, the settings shown are those of the start keyframe.
    EXPECT_EQ(model->selectedKeyframeSettings(), model->clip("c0")->startState);
    model->scrub(5);  // refused during a drag
    EXPECT_DOUBLE_EQ(model->currentTime(), 2.5);
    model->cancelActiveClipDrag();
    EXPECT_DOUBLE_EQ(model->currentTime(), 3);
    EXPECT_EQ(model->selection(), before);
    EXPECT_FALSE(model->clipDragPreview());
}

TEST_F(TimelineModelTest, SkimmerIsClampedAndBlocksCameraEdits) {
    // The skimmer is held to the timeline, 0 to 10 here. While it is shown there is no camera edit
    // target at all, not even the authored camera.
    model->presentSkimmer(-2);
    EXPECT_EQ(model->skimmerTime(), 0);
    model->presentSkimmer(40);
    EXPECT_EQ(model->skimmerTime(), 10);
    EXPECT_FALSE(model->cameraEditTarget());
    // Playback starts from the skimmer, not from the playhead, and takes the skimmer away.
    model->presentSkimmer(3.2);
    model->play();
    EXPECT_TRUE(model->isPlaying());
    EXPECT_DOUBLE_EQ(model->currentTime(), 3.2);
    EXPECT_FALSE(model->skimmerTime());
}

TEST_F(TimelineModelTest, PlayRestartsAtTheEndAndPauseKeepsTheLastFrame) {
    model->scrub(10);
    model->play();
    ASSERT_TRUE(model->isPlaying());
    EXPECT_DOUBLE_EQ(model->currentTime(), 0);
    // The test moves the clock and hands the coordinator's update to the model itself, so playback
    // advances by exactly 0.51 s without real waiting. That is 15.3 frames, which shows whether
    // pausing snaps.
    hostTime += 0.51;
    auto update = coordinator->advance(hostTime);
    ASSERT_TRUE(update);
    model->scenePlaybackDidAdvance(*update);
    model->pause();
    EXPECT_FALSE(model->isPlaying());
    EXPECT_NEAR(model->currentTime(), 0.51, 1e-9);  // not snapped to 0.5

    // A rotating camera is reported by canPlay beforehand. A sink that declines is tested through
    // play itself, which must leave the model stopped.
    camera.rotating = true;
    EXPECT_FALSE(model->canPlay());
    camera.rotating = false;
    sink.accepts = false;
    model->play();
    EXPECT_FALSE(model->isPlaying());
    setDocument(documentWithClips({}, 0));
    EXPECT_FALSE(model->canPlay());
}

TEST_F(TimelineModelTest, CameraEditsRouteToLinkedEndpoints) {
    setDocument(documentWithClips({{0, 2}, {2, 5}}));
    model->scrub(2);
    // At 2 s the target names both linked endpoints and carries the revision the edit is based on.
    // Committing one camera to it queues a single entry with two updates, so the clips stay
    // matched at the boundary.
    auto target = model->cameraEditTarget();
    ASSERT_TRUE(target);
    const auto* animation =
        std::get_if<WorkspaceCameraEditTarget::AnimationEndpoints>(&target->value);
    ASSERT_NE(animation, nullptr);
    scene::SceneCameraSettings edited = model->clip("c0")->endState;
    edited.fieldOfViewDegrees = 40;
    EXPECT_TRUE(model->routeCameraCommit(edited, *target));
    ASSERT_EQ(model->pendingMutations().size(), 1u);
    const auto& endpoints = std::get<PendingMutation::Endpoints>(model->pendingMutations()[0]);
    ASSERT_EQ(endpoints.updates.size(), 2u);
    EXPECT_EQ(endpoints.updates[1].clipID, "c1");
    EXPECT_EQ(endpoints.updates[1].settings, edited);

    // A second edit of the same endpoints coalesces into the queued entry.
    edited.fieldOfViewDegrees = 41;
    model->enqueueEndpoints(
        {{"c0", kCamera, Endpoint::end, edited}, {"c1", kCamera, Endpoint::start, edited}},
        animation->expectedRevision);
    ASSERT_EQ(model->pendingMutations().size(), 1u);
    // Coalescing needs the same set of endpoints. This edit names only c0's end, while the queued
    // entry covers c0's end and c1's start, so it gets an entry of its own.
    model->enqueueEndpoints({{"c0", kCamera, Endpoint::end, edited}}, animation->expectedRevision);
    EXPECT_EQ(model->pendingMutations().size(), 2u);

    // Switching automatic updates off cancels the camera interaction once. After the queue has
    // drained, camera edits only affect the preview and no longer reach a keyframe.
    model->setAutomaticallyUpdatesSelectedKeyframe(false);
    EXPECT_EQ(camera.cancellations, 1);
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    EXPECT_EQ(model->cameraEditTarget(), WorkspaceCameraEditTarget::previewOnly());
}

// A keyframe value typed while another writer writes the project again and again: each write
// that overtakes the save is waited for and the save lands on it, writing only what the person
// changed from the endpoint they edited; the other writer's change of another field stands.
TEST_F(TimelineModelTest, AKeyframeEditOvertakenByWriteAfterWriteLandsOnTheLastOne) {
    scene::SceneDocument document = documentWithClips({{0, 2}, {2, 5}});
    setDocument(document);
    model->scrub(2);
    const auto target = model->cameraEditTarget();
    ASSERT_TRUE(target);
    scene::SceneCameraSettings edited = model->clip("c0")->endState;
    edited.fieldOfViewDegrees = 40;
    // Sets how the next saves end: a revision makes them fail with a conflict naming it, and
    // nullopt lets them succeed. The mutex keeps the change from colliding with a save in
    // progress.
    const auto failWith = [&](std::optional<std::int64_t> revision) {
        std::lock_guard lock(committer.mutex);
        committer.failure =
            revision
                ? std::make_exception_ptr(
                      repository::SceneMutationTransactionFailures::revisionConflict(*revision))
                : nullptr;
    };
    // Counts attempts, not successes: the committer records a save even when it is set to fail.
    // Two conflicts and the final success therefore add up to three.
    const auto committedCount = [&] {
        std::lock_guard lock(committer.mutex);
        return committer.committed.size();
    };
    // The other writer's writes, each setting the saturation of the edited endpoints.
    const auto writeOutside = [&](double saturation) {
        // c0's end and c1's start are the two endpoints at 2 s, the same ones the pending edit
        // writes. The revision goes up by one with each call, to the number the last conflict
        // named.
        for (const char* id : {"c0", "c1"}) {
            scene::SceneCameraAnimationClip clip = *model->clip(id);
            (std::string(id) == "c0" ? clip.endState : clip.startState)
                .imageAdjustments.saturation = saturation;
            document = scene::SceneCameraAnimationProjection::upserting(clip, document);
        }
        document.revision += 1;
        setDocument(document);
    };
    const std::int64_t seen = document.revision;
    // The conflict names a revision the model has not received yet, so the save has to wait until
    // writeOutside delivers that document.
    failWith(seen + 1);
    EXPECT_TRUE(model->routeCameraCommit(edited, *target));
    ASSERT_TRUE(waitUntil([&] { return committedCount() == 1; }));
    // Saved again once the write is adopted, and overtaken again by the next one.
    failWith(seen + 2);
    // The second conflict is set before this write because adopting the document sets off the
    // retry. In the other order the retry could succeed before it was overtaken.
    writeOutside(0.3);
    ASSERT_TRUE(waitUntil([&] { return committedCount() == 2; }));
    // The failure is cleared before the last write for the same reason, so the third attempt can
    // go through.
    failWith(std::nullopt);
    writeOutside(0.4);
    ASSERT_TRUE(
        waitUntil([&] { return committedCount() == 3 && !model->hasPendingTimelineMutation(); }));
    std::lock_guard lock(committer.mutex);
    const auto& last = std::get<PendingMutation::Endpoints>(committer.committed.back());
    ASSERT_EQ(last.updates.size(), 2u);
    // The field of view of 40 comes from the edit, and the saturation of 0.4 from the last outside
    // write. Finding 0.3 or the original value would mean the save was built on an older document.
    for (const auto& update : last.updates) {
        EXPECT_EQ(update.settings.fieldOfViewDegrees, 40);
        EXPECT_EQ(update.settings.imageAdjustments.saturation, 0.4)
            << "the other writer's saturation was put back";
    }
    ASSERT_FALSE(camera.saveOutcomes.empty());
    EXPECT_FALSE(camera.saveOutcomes.back()) << "the edit was refused";
}

TEST_F(TimelineModelTest, UserEditsSendOnlyWhatChanges) {
    setDocument(documentWithClips({{0, 1}}));
    model->selectClip("c0");
    struct Case {
        std::optional<double> duration;
        std::optional<double> sent;
    };
    // Durations are held between 0.1 and 10 s, so 0.05 is sent as 0.1 and 12 as 10. The clip still
    // lasts 1 s in the model when the third case runs, and a difference of 0.0000001 is too small
    // to count as a change.
    for (const Case& c : {Case{0.05, 0.1}, Case{12, 10}, Case{1.0000001, std::nullopt}}) {
        model->updateSelectedAnimationTiming(std::nullopt, c.duration, std::nullopt);
        if (!c.sent) {
            EXPECT_TRUE(model->pendingMutations().empty());
            continue;
        }
        ASSERT_EQ(model->pendingMutations().size(), 1u);
        EXPECT_EQ(std::get<PendingMutation::Timing>(model->pendingMutations()[0]).durationSeconds,
                  c.sent);
        // Each save has to finish before the next case, since a user edit made while one is
        // pending is dropped.
        ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    }
    // The clip's curve is linear: the linear preset is no change, another is.
    model->updateSelectedAnimationTiming(scene::SceneCameraAnimationEasingPreset::linear,
                                         std::nullopt, std::nullopt);
    EXPECT_TRUE(model->pendingMutations().empty());

    // Spaces around a name are trimmed before it is sent.
    model->renameClip("c0", "  Orbit  ");
    ASSERT_EQ(model->pendingMutations().size(), 1u);
    EXPECT_EQ(std::get<PendingMutation::Rename>(model->pendingMutations()[0]).name, "Orbit");
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    // A rename that is not sent is dropped silently: neither the queue nor the failure changes.
    model->renameClip("c0", "Move");
    model->renameClip("c0", "ElevenChars");
    EXPECT_TRUE(model->pendingMutations().empty());
    EXPECT_FALSE(model->failure());

    model->updateDuration(10.001);  // snaps back to the current duration
    EXPECT_TRUE(model->pendingMutations().empty());
    // Two durations and one rename were sent, so there are three requests; the edits that changed
    // nothing made none. Comparing rfind from position 0 with 0 tests that the ID begins with the
    // prefix.
    ASSERT_EQ(committer.requestIDs.size(), 3u);
    EXPECT_EQ(committer.requestIDs[0].rfind("timeline_", 0), 0u);
}

TEST_F(TimelineModelTest, EditsAreDroppedWhileASaveIsPending) {
    setDocument(documentWithClips({{0, 1}, {3, 4}}));
    model->removeClip("c0");
    // The second removal is discarded, not queued for later: the committer has still received one
    // mutation once the model is idle. Playback and navigation are blocked in the meantime.
    model->removeClip("c1");
    EXPECT_EQ(model->pendingMutations().size(), 1u);
    EXPECT_TRUE(model->hasPendingTimelineMutation());
    EXPECT_FALSE(model->canPlay());
    EXPECT_FALSE(model->canNavigateWorkspaceTimeline(Action::nextFrame));
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    EXPECT_EQ(committer.committed.size(), 1u);
}

TEST_F(TimelineModelTest, AFailedSaveShowsItsFailureAndDropsTheQueue) {
    setDocument(documentWithClips({{0, 1}, {3, 4}}));
    committer.failure = std::make_exception_ptr(scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::revisionConflict, "Changed.", true, true, 9));
    // The preview comes first, as in a real drag, so the test can check that a failed save also
    // takes the preview down.
    model->previewMoveClip("c0", 1);
    model->moveClip("c0", 1);
    // Unlike the removal of a second clip during a save, endpoint updates do queue behind the
    // move. When the move fails they are discarded without being tried, which is why the committer
    // sees one mutation.
    model->enqueueEndpoints({{"c1", kCamera, Endpoint::start, model->clip("c1")->startState}}, 3);
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    ASSERT_TRUE(model->failure());
    EXPECT_EQ(model->failure()->code, scene::ProjectOperationFailure::Code::revisionConflict);
    EXPECT_EQ(committer.committed.size(), 1u);
    EXPECT_FALSE(model->clipDragPreview());

    // An exception that is not a project failure is shown with a general message and suggestion;
    // its own text, "disk", does not reach the user.
    committer.failure = std::make_exception_ptr(std::runtime_error("disk"));
    model->removeClip("c0");
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    EXPECT_EQ(model->failure()->message, "Mirel could not save the timeline change.");
    EXPECT_EQ(model->failure()->suggestedAction, "Try the animation change again.");

    committer.failure = std::make_exception_ptr(scene::ProjectRequestValidator::cancelledFailure());
    // The earlier failure must go first, or the last check couldn't tell whether the cancelled
    // save had reported one. A cancellation is expected to stay silent.
    model->clearFailure();
    model->removeClip("c0");
    ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    EXPECT_FALSE(model->failure());
}

TEST_F(TimelineModelTest, ACreatedClipLandsOnItsEndKeyframe) {
    scene::SceneDocument created = documentWithClips({{2, 3}});
    // Tells the committer to answer with a created clip, the one from 2 to 3 s, so the model has a
    // result to select.
    committer.resultKind = scene::CameraAnimationMutationKind::create;
    committer.resultClip = *scene::SceneCameraAnimationProjection::clip("c0", created);
    model->addAnimation(2);
    ASSERT_EQ(model->pendingMutations().size(), 1u);
    // The committed document reaches the store before the result is applied.
    store.setDocument(created);
    // The callback runs once the pending save is done, so the flag also marks when the result has
    // been applied. The playhead then stands at 3, the new clip's end, and not at 2 where the clip
    // was added.
    bool flushed = false;
    model->flushPendingChanges([&] { flushed = true; });
    ASSERT_TRUE(waitUntil([&] { return flushed; }));
    EXPECT_DOUBLE_EQ(model->currentTime(), 3);
    EXPECT_EQ(model->focusedClipID(), "c0");
    EXPECT_EQ(model->presentationContext(), WorkspaceTimelinePresentationContext::selectedKeyframe);
    EXPECT_EQ(model->selection(), (WorkspaceTimelineSelection{"c0", Endpoint::end}));

    model->addAnimation(2.5);  // inside the clip: no gap
    EXPECT_TRUE(model->pendingMutations().empty());
}

TEST_F(TimelineModelTest, DocumentChangesClampAndForgetVanishedClips) {
    setDocument(documentWithClips({{2, 4}}));
    model->scrub(9);
    model->presentSkimmer(9.5);
    model->selectClip("c0");
    model->previewMoveClip("c0", 3);
    // The new document no longer holds c0, so its focus, drag preview and drag origin must go
    // together. The playhead stays at 2, which is within the new 5 s.
    setDocument(documentWithClips({}, 5));
    EXPECT_DOUBLE_EQ(model->currentTime(), 2);  // selecting the clip moved it to its start
    EXPECT_FALSE(model->focusedClipID());
    EXPECT_FALSE(model->clipDragPreview());
    EXPECT_FALSE(model->clipDragOrigin());
    // Shortening the timeline from 5 to 4 s pulls a playhead at the old end back to the new one.
    model->scrub(5);
    setDocument(documentWithClips({}, 4));
    EXPECT_DOUBLE_EQ(model->currentTime(), 4);
}

// Whatever moves the playhead or the skimmer, the camera the canvas shows is the camera at the one
// time the canvas presents, and so are its screens, devices and labels (drawn at that time).
TEST_F(TimelineModelTest, TheCameraShownIsTheCameraAtTheTimeTheCanvasPresents) {
    setDocument(documentWithClips({{2, 4}}));
    // Evaluates the stored document independently of the model's camera; the model supplies only
    // the time. A stale camera would show up as a different field of view.
    const auto cameraAtPresentedTime = [&] {
        return scene::SceneCameraTimelineEvaluator::evaluate(store.document(),
                                                             model->presentedTime())
            .settings.fieldOfViewDegrees;
    };
    // The steps run in order on one model, and each builds on the one before. Leaving a hover
    // returns to the playhead, first at 3.5 and, after the canvas edit has moved it to the nearer
    // keyframe at 4, to 4.
    const struct {
        const char* step;
        std::function<void()> act;
        double presentedTime;
    } steps[] = {
        {"seek into the clip", [&] { model->scrub(3.5); }, 3.5},
        {"hover earlier", [&] { model->presentSkimmer(2.5); }, 2.5},
        {"hover leaves", [&] { model->clearSkimmer(); }, 3.5},
        // A canvas edit inside the clip edits its nearer keyframe: the playhead moves to it.
        {"canvas edit begins", [&] { model->canvasInteractionWillBegin(); }, 4},
        {"hover after the edit", [&] { model->presentSkimmer(3); }, 3},
        {"hover leaves again", [&] { model->clearSkimmer(); }, 4},
        {"seek before the clip", [&] { model->scrub(1); }, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        s.act();
        EXPECT_NEAR(model->presentedTime(), s.presentedTime, 1e-9);
        ASSERT_FALSE(camera.presented.empty());
        EXPECT_DOUBLE_EQ(camera.presented.back().settings.fieldOfViewDegrees,
                         cameraAtPresentedTime());
    }
}

// A focus picked with the playhead inside a clip goes into both of that clip's keyframes, each
// keeping its own framing, so the playhead's camera keeps its framing and gets that focus; on a
// keyframe it goes into that keyframe's endpoints. The clips touching it keep theirs, and the
// endpoints written are a set the endpoint validator accepts.
TEST_F(TimelineModelTest, AFocusEditWritesTheFocusIntoTheKeyframesThePlayheadShows) {
    using Written = std::vector<std::pair<std::string, Endpoint>>;
    // Inside a clip both its keyframes are expected. On a keyframe it is that endpoint and the one
    // linked to it: 2 s has no clip before it and gives one, while 6 s is c1's end and also writes
    // c2's start at 8, across the gap.
    const struct {
        double time;
        Written written;
    } cases[] = {
        {3, {{"c0", Endpoint::start}, {"c0", Endpoint::end}}},
        {5, {{"c1", Endpoint::start}, {"c1", Endpoint::end}}},
        {8.5, {{"c2", Endpoint::start}, {"c2", Endpoint::end}}},
        {2, {{"c0", Endpoint::start}}},
        {4, {{"c0", Endpoint::end}, {"c1", Endpoint::start}}},
        {6, {{"c1", Endpoint::end}, {"c2", Endpoint::start}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playhead " << c.time);
        // c0 and c1 meet at 4 s; c2 follows c1 across a gap, still linked to its end.
        setDocument(documentWithClips({{2, 4}, {4, 6}, {8, 9}}));
        // The committer keeps its record between cases, and the check for exactly one save below
        // needs it empty.
        committer.committed.clear();
        model->scrub(c.time);
        // Counted so that the test can tell a focus edit from a canvas edit: a canvas edit moves
        // the playhead to the nearest keyframe, but this one must neither move it nor present a
        // new camera.
        const std::size_t presented = camera.presented.size();
        model->focusEditWillBegin();
        EXPECT_EQ(camera.presented.size(), presented) << "the canvas keeps its framing";
        EXPECT_DOUBLE_EQ(model->currentTime(), c.time);

        scene::SceneCameraSettings::FocusBlur focus =
            model->clip("c0")->startState.lensEffects.focusBlur;
        focus.enabled = true;
        focus.target = scene::SceneCameraFocusTarget::custom;
        focus.focusDistance = 2.5;
        const auto target = model->cameraEditTarget();
        ASSERT_TRUE(target);
        ASSERT_TRUE(model->routeCameraFocusCommit(focus, *target));
        ASSERT_TRUE(waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
        // One person's action is one save.
        ASSERT_EQ(committer.committed.size(), 1u);
        const auto* endpoints = std::get_if<PendingMutation::Endpoints>(&committer.committed[0]);
        ASSERT_NE(endpoints, nullptr);
        Written written;
        for (const auto& update : endpoints->updates) {
            written.emplace_back(update.clipID, update.endpoint);
            EXPECT_EQ(update.settings.lensEffects.focusBlur, focus);
            // Each update is compared with its own stored keyframe. At 3 s, halfway through c0,
            // writing the playhead's in-between camera into both keyframes would fail here.
            const auto owner = model->clip(update.clipID);
            const auto& stored =
                update.endpoint == Endpoint::start ? owner->startState : owner->endState;
            EXPECT_DOUBLE_EQ(update.settings.fieldOfViewDegrees, stored.fieldOfViewDegrees);
        }
        // Compares the order as well as the contents: the earlier endpoint comes first.
        EXPECT_EQ(written, c.written);
        EXPECT_NO_THROW(
            scene::SceneCameraAnimationEndpointUpdateValidator::validated(endpoints->updates));
    }

    // The authored camera is not the timeline's to write.
    EXPECT_FALSE(
        model->routeCameraFocusCommit(model->clip("c0")->startState.lensEffects.focusBlur,
                                      workspace::WorkspaceCameraEditTarget::authoredCamera()));
}

}  // namespace
}  // namespace mirel::timeline::testing
