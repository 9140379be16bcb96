#include "Mirel/Scene/Labels/SceneDirectionalLabelTimelineEvaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LabelEndpointTestDocuments.h"
#include "Scene/NonFiniteNumbers.h"

namespace mirel::scene {
namespace {

using namespace labelendpointtest;

using numbertest::kInfinity;
using numbertest::kNaN;

Position at(const SceneDocument& document, double time) {
    return SceneDirectionalLabelTimelineEvaluator::evaluate(document, time);
}

struct TimeCase {
    double time;
    Position expected;
};

void expectPositions(const SceneDocument& document, const std::vector<TimeCase>& cases) {
    for (const TimeCase& each : cases) {
        SCOPED_TRACE("time " + std::to_string(each.time));
        const Position result = at(document, each.time);
        EXPECT_NEAR(result.x, each.expected.x, 1e-9);
        EXPECT_NEAR(result.y, each.expected.y, 1e-9);
        EXPECT_FALSE(result.z.has_value());
    }
}

TEST(SceneDirectionalLabelTimelineEvaluatorTest, OriginWithoutTypedClipsOfTheActiveCamera) {
    const Position origin = pos(0, 0);
    EXPECT_EQ(at(document(), 1), origin);
    EXPECT_EQ(at(storing({clip("side", 0, 4, pos(5, 5), pos(9, 9), kSideCamera)}), 1), origin);

    SceneDocument legacy = storing({clip("a", 0, 4, pos(5, 5), pos(9, 9))});
    legacy.animationTracks.push_back(JSONObject{});
    EXPECT_EQ(at(legacy, 1), origin);
    SceneDocument opaque = storing({clip("a", 0, 4, pos(5, 5), pos(9, 9))});
    opaque.animationClips.push_back(opaqueRecord());
    EXPECT_EQ(at(opaque, 1), origin);
}

TEST(SceneDirectionalLabelTimelineEvaluatorTest, HoldsEndsOutsideClipsAndInterpolatesInside) {
    const SceneDocument document = storing({clip("a", 1, 3, pos(0, 0, 7), pos(100, 50, 7)),
                                            clip("b", 5, 7, pos(200, 0), pos(300, 100))});
    expectPositions(document, {
                                  {0, pos(0, 0)},        // before the first clip: its start
                                  {1, pos(0, 0)},        // at its start
                                  {1.5, pos(25, 12.5)},  // a quarter in
                                  {2, pos(50, 25)},
                                  {3, pos(100, 50)},  // exactly at the end
                                  {4, pos(100, 50)},  // in the gap: the previous clip's end
                                  {5, pos(200, 0)},
                                  {6, pos(250, 50)},
                                  {7, pos(300, 100)},
                                  {9, pos(300, 100)},  // after the last clip
                                  {-1, pos(0, 0)},     // times that are not positive evaluate at 0
                                  {kNaN, pos(0, 0)},
                                  {kInfinity, pos(0, 0)},
                                  {-kInfinity, pos(0, 0)},
                                  {100, pos(300, 100)},  // past the canvas: at its duration
                              });
}

TEST(SceneDirectionalLabelTimelineEvaluatorTest, TouchingAndCoincidingClips) {
    const SceneDocument touching = storing(
        {clip("a", 0, 2, pos(0, 0), pos(10, 10)), clip("b", 2, 4, pos(50, 50), pos(60, 60))});
    expectPositions(touching, {{2, pos(50, 50)}, {1.999, pos(9.995, 9.995)}});

    // Equal start times (not a valid document, but evaluation never fails): the larger id wins.
    const SceneDocument coinciding = storing(
        {clip("b", 1, 3, pos(80, 80), pos(80, 80)), clip("a", 1, 3, pos(10, 10), pos(10, 10))});
    expectPositions(coinciding, {{2, pos(80, 80)}});

    // The active clip is the last started one, even when an earlier one ends later.
    const SceneDocument nested = storing(
        {clip("long", 0, 8, pos(0, 0), pos(80, 0)), clip("short", 2, 4, pos(5, 5), pos(6, 6))});
    expectPositions(nested, {{1, pos(10, 0)}, {3, pos(5.5, 5.5)}, {6, pos(6, 6)}});
}

TEST(SceneDirectionalLabelTimelineEvaluatorTest, KeyframedClipsRunBetweenTheirKeyframes) {
    // Keyframes at relative times 0.5 and 1 over 0-4 s.
    SceneCameraAnimationClip keyed =
        keyframed(clip("k", 0, 4, pos(0, 0)), {pos(100, 0), pos(100, 100)});
    expectPositions(storing({keyed}), {
                                          {1, pos(50, 0)},     // first interval from the clip start
                                          {2, pos(100, 0)},    // on the first keyframe
                                          {3, pos(100, 50)},   // second interval
                                          {4, pos(100, 100)},  // the end
                                      });

    // Each interval follows the timing of the keyframe it leads to.
    keyed.motionPayload.keyframes->at(1).timing = SceneMotionTiming::jump();
    expectPositions(storing({keyed}), {{1, pos(50, 0)}, {2.5, pos(100, 100)}});
}

TEST(SceneDirectionalLabelTimelineEvaluatorTest, TimingShapesTheProgress) {
    const auto withTiming = [](SceneMotionTiming timing) {
        SceneCameraAnimationClip linear = clip("a", 0, 2, pos(0, 0), pos(100, 40));
        linear.motionPayload.timing = timing;
        return storing({linear});
    };
    expectPositions(withTiming(SceneMotionTiming::jump()), {{0, pos(0, 0)}, {0.01, pos(100, 40)}});
    expectPositions(withTiming(SceneMotionTiming::jumpCut()), {{0, pos(0, 0)}, {1.99, pos(0, 0)}});
    // An ease in and out is slow at first and symmetric about the middle.
    const SceneDocument eased = withTiming(SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1));
    EXPECT_LT(at(eased, 0.5).x, 25);
    EXPECT_NEAR(at(eased, 1).x, 50, 1e-3);
    EXPECT_NEAR(at(eased, 0.5).x + at(eased, 1.5).x, 100, 1e-3);

    // A clip marked as a jump cut holds its start whatever its curve.
    SceneCameraAnimationClip cut = clip("a", 0, 2, pos(0, 0), pos(100, 40));
    cut.motionPayload.jumpCut = true;
    expectPositions(storing({cut}), {{1, pos(0, 0)}, {2, pos(100, 40)}});
}

TEST(SceneDirectionalLabelTimelineEvaluatorTest, ClampsPlanarCoordinatesAndDropsZ) {
    const SceneDocument outOfRange =
        storing({clip("a", 1, 3, pos(20000, -20000, 150), pos(0, 10000))});
    expectPositions(outOfRange, {
                                    {0, pos(10000, -10000)},
                                    {2, pos(10000, -5000)},
                                    {3, pos(0, 10000)},
                                });

    // Positions so far out that their difference overflows still give a finite, clamped answer.
    const SceneDocument extreme = storing({clip("a", 1, 3, pos(1e308, 0), pos(-1e308, 0))});
    expectPositions(extreme, {{1, pos(10000, 0)}, {2, pos(-10000, 0)}, {3, pos(-10000, 0)}});
}

}  // namespace
}  // namespace mirel::scene
