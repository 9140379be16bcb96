/*
 * Checks how a motion preset becomes clips on the timeline. The first group calls prepare directly
 * on a document without clips and inspects the two clips it returns: a transition of 0.3 s that
 * leads into the first pose, then the motion itself. The second group goes through the timeline
 * model, which first answers whether a preset fits at the playhead and then queues the insertion
 * for a committer.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetFailures.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using Insert = InsertCameraMotionPresetUseCase;
using scene::ProjectOperationFailure;

// Gives every keyframe a pose of its own, so a test can tell which one ended up where: index 0 has
// z 50 and no rotation, index 2 has z 70 and the angles (-10, 20, 0).
CameraMotionPresetDefinition presetWithDurations(std::vector<double> durations) {
    CameraMotionPresetDefinition preset;
    preset.id = "sample";
    preset.nameLocalizationKey = "preset.sample.name";
    int index = 0;
    for (double duration : durations) {
        preset.keyframes.push_back({duration,
                                    {100, 0, 50.0 + 10 * index},
                                    {-5.0 * index, 10.0 * index, 0},
                                    20,
                                    scene::SceneMotionTiming::cubicBezier(0.25, 0.1, 0.25, 1)});
        ++index;
    }
    return preset;
}

// Stands in for the lookup of translated names. The brackets show that a name went through the
// lookup, and with which key.
std::string byKey(const std::string& key) {
    return "<" + key + ">";
}

TEST(CameraMotionPresetInsertTest, SnapsToTheFrameGridAndGrowsTheCanvas) {
    struct Case {
        double fps;
        double canvas;
        double requested;
        double start;
        double transitionEnd;
        double motionEnd;
        double canvasAfter;
    };
    // The durations 4.0 and 1.0 make a motion of 4 s, as the last one is not counted. At 24 fps a
    // request of 1.02 s is frame 24.48 and snaps to 24, which is 1.0 s. The transition would end
    // at frame 31.2 and snaps to 31, and the motion ends 96 frames later at 127, about 5.29 s.
    // That fits into 10 s, so the canvas keeps its length.
    const std::vector<Case> cases{
        {30, 5, 2.0, 2.0, 2.3, 6.3, 6.3},
        {24, 10, 1.02, 1.0, std::round(1.3 * 24) / 24, std::round((31.0 / 24 + 4) * 24) / 24, 10},
        // Exactly at the canvas end is accepted and extends the canvas.
        {30, 5, 5.0, 5.0, 5.3, 9.3, 9.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        const scene::SceneDocument document = documentWithClips({}, c.canvas, c.fps);
        const Insert::Prepared prepared =
            Insert::prepare({presetWithDurations({4.0, 1.0}), c.requested}, "r1", document, byKey);
        ASSERT_EQ(prepared.clips.size(), 2u);
        const auto& transition = prepared.clips[0];
        const auto& motion = prepared.clips[1];
        EXPECT_EQ(transition.id, "camera_preset_r1_transition");
        EXPECT_EQ(motion.id, "camera_preset_r1");
        EXPECT_NEAR(transition.startTime, c.start, 1e-9);
        EXPECT_NEAR(transition.endTime, c.transitionEnd, 1e-9);
        EXPECT_NEAR(motion.startTime, c.transitionEnd, 1e-9);
        EXPECT_NEAR(motion.endTime, c.motionEnd, 1e-9);
        EXPECT_NEAR(prepared.minimumCanvasDuration, c.canvasAfter, 1e-9);
        EXPECT_EQ(transition.name, "<workspace.timeline.motionPresets.transitionName>");
        EXPECT_EQ(motion.name, "<preset.sample.name>");
        EXPECT_EQ(motion.sourcePresetID, "sample");
        EXPECT_EQ(transition.sourcePresetID, "sample");
    }
}

TEST(CameraMotionPresetInsertTest, RefusesTimesOutsideTheCanvas) {
    const scene::SceneDocument document = documentWithClips({}, 5, 30);
    // Just past the end, just before the start, and NaN. NaN is neither below 0 nor above 5, so a
    // plain comparison with both limits would accept it.
    for (double requested : {5.1, -0.1, std::nan("")}) {
        try {
            Insert::prepare({presetWithDurations({4.0, 1.0}), requested}, "r1", document, byKey);
            ADD_FAILURE() << requested;
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "The motion preset insertion time is unsupported.");
        }
    }
}

TEST(CameraMotionPresetInsertTest, PosesBecomeCameraStatesAndKeyframes) {
    const scene::SceneDocument document = documentWithClips({}, 10, 30);
    const Insert::Prepared prepared =
        Insert::prepare({presetWithDurations({1, 1, 2}), 0}, "r1", document, byKey);
    const auto& motion = prepared.clips[1];
    // Preset units are tenths: (100, 0, 50) is (10, 0, 5), a focus of 20 is 2.
    EXPECT_EQ(motion.startState.rig.cameraLocalPosition,
              (scene::SceneCameraSettings::Vector3{10, 0, 5}));
    EXPECT_DOUBLE_EQ(motion.startState.lensEffects.focusBlur.focusDistance, 2);
    EXPECT_EQ(motion.endState.rig.orbitRotationDegrees,
              (scene::SceneCameraSettings::EulerAngles{-10, 20, 0}));
    // The transition has to end exactly where the motion starts, or the camera would jump between
    // the two clips.
    EXPECT_EQ(prepared.clips[0].endState, motion.startState);
    ASSERT_TRUE(motion.motionPayload.keyframes);
    const auto& keyframes = *motion.motionPayload.keyframes;
    // Three poses give two keyframes: the first pose is the clip's start state, and the others sit
    // at 1 s and 2 s of a 2 s motion, hence 0.5 and 1.
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_DOUBLE_EQ(keyframes[0].relativeTime, 0.5);
    EXPECT_DOUBLE_EQ(keyframes[1].relativeTime, 1);
    EXPECT_EQ(keyframes[1].settings, motion.endState);
    EXPECT_EQ(motion.motionPayload.schemaVersion, 3);
    EXPECT_NEAR(motion.endTime - motion.startTime, 2, 1e-9);

    // One pose leaves nothing to move towards, so the preset is refused.
    EXPECT_THROW(Insert::prepare({presetWithDurations({1}), 0}, "r1", document, byKey),
                 ProjectOperationFailure);
}

// MARK: Availability and queueing on the timeline model

class PresetAvailabilityTest : public TimelineModelFixture {
protected:
    // Clips at 1 to 2 s and 4 to 5 s leave a gap of 2 s between them and free room after the
    // second.
    PresetAvailabilityTest() : TimelineModelFixture(documentWithClips({{1, 2}, {4, 5}})) {}
    WorkspaceMotionPresetInsertionAvailability at(double time, double duration) {
        model->scrub(time);
        return model->motionPresetInsertionAvailability(duration);
    }
};

TEST_F(PresetAvailabilityTest, AnswersWhetherAPresetFitsAtThePlayhead) {
    using Kind = WorkspaceMotionPresetInsertionAvailability::Kind;
    // From 3.0 there is 1.0 s left before the clip at 4, too little for 2.3; the answer carries
    // both numbers. A clip occupies its start but not its end: 1.0 is taken, while 2.0 and 5.0 are
    // free.
    EXPECT_EQ(at(3.0, 2.3),
              (WorkspaceMotionPresetInsertionAvailability{Kind::insufficientGap, 1.0, 2.3}));
    EXPECT_EQ(at(1.0, 0.5).kind, Kind::playheadOccupied);
    EXPECT_EQ(at(1.5, 0.5).kind, Kind::playheadOccupied);
    EXPECT_EQ(at(5.0, 3.0).kind, Kind::available);
    EXPECT_EQ(at(2.0, 1.9).kind, Kind::available);
    EXPECT_EQ(at(6.0, 0).kind, Kind::invalidDuration);
    EXPECT_EQ(at(6.0, std::nan("")).kind, Kind::invalidDuration);
}

TEST_F(PresetAvailabilityTest, QueuesOneInsertionAndRefusesWhileBusy) {
    model->scrub(6);
    model->insertMotionPreset("push_in");
    // The first insertion is still pending, so the model is busy and the second request has to be
    // dropped, not queued behind it.
    ASSERT_EQ(model->motionPresetInsertionAvailability(1).kind,
              WorkspaceMotionPresetInsertionAvailability::Kind::timelineBusy);
    model->insertMotionPreset("orbit_left");
    ASSERT_TRUE(
        workspace::testing::waitUntil([&] { return !model->hasPendingTimelineMutation(); }));
    // The list is shared with the committer, so it is read under the committer's mutex, and only
    // once nothing is pending.
    std::lock_guard lock(committer.mutex);
    ASSERT_EQ(committer.committed.size(), 1u);
    const auto& queued = std::get<PendingMutation::Preset>(committer.committed[0]);
    EXPECT_EQ(queued.presetID, "push_in");
    EXPECT_DOUBLE_EQ(queued.startTime, 6);
}

}  // namespace
}  // namespace mirel::timeline::testing
