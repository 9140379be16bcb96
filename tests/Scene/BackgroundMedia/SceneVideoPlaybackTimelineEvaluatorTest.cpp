/*
 * Pins the arithmetic that turns a time on the scene's timeline into a time in a background video.
 * The source is first narrowed by its trim, then the elapsed time either wraps around within that
 * range or stops just short of its end. The tables concentrate on loop boundaries, where rounding
 * could show the wrong frame, and on empty, negative and non-finite inputs, which must still give
 * finite results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneVideoPlaybackTimelineEvaluator.h"
#include "Mirel/Scene/Devices/SceneVideoTrimRange.h"

namespace mirel::scene {
namespace {

using Evaluator = SceneVideoPlaybackTimelineEvaluator;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Steps through adjacent doubles towards zero, so it lowers only positive values. Just below 8 one
// step is 2^-50.
double stepsBelow(double value, int steps) {
    for (int step = 0; step < steps; ++step) {
        value = std::nextafter(value, 0.0);
    }
    return value;
}
// Eight steps is the widest gap that still counts as having reached a loop boundary; the ninth,
// below, falls outside it.
double eightUlpsBelow(double value) {
    return stepsBelow(value, 8);
}
double ninthUlpBelow(double value) {
    return stepsBelow(value, 9);
}

TEST(SceneVideoPlaybackTimelineEvaluatorTest, EffectiveSourceRange) {
    struct Case {
        const char* name;
        std::optional<SceneVideoTrimRange> trim;
        SceneVideoPlaybackSourceRange source;
        SceneVideoPlaybackSourceRange expected;
    };
    // Source and expected pairs are start and duration, but a trim is start and end, measured from
    // the source's start. Trim 1 to 4 of {2, 10} gives start 2 + 1 = 3 and duration 4 - 1 = 3.
    // Trim 5 to 30 of {1, 10} is cut at 10, giving {6, 5}.
    const Case cases[] = {
        {"no trim", std::nullopt, {2, 10}, {2, 10}},
        {"negative start and NaN duration", std::nullopt, {-1, kNaN}, {0, 0}},
        {"infinite duration", std::nullopt, {kNaN, kInfinity}, {0, 0}},
        {"inner trim", SceneVideoTrimRange{1, 4}, {2, 10}, {3, 3}},
        {"trim starting below zero", SceneVideoTrimRange{-2, 4}, {0, 10}, {0, 4}},
        {"trim starting beyond the duration", SceneVideoTrimRange{12, 15}, {0, 10}, {10, 0}},
        {"trim ending before its start", SceneVideoTrimRange{5, 3}, {0, 10}, {5, 0}},
        {"trim ending beyond the duration", SceneVideoTrimRange{5, 30}, {1, 10}, {6, 5}},
        {"NaN trim", SceneVideoTrimRange{kNaN, kNaN}, {0, 10}, {0, 0}},
        {"trim of an infinite duration", SceneVideoTrimRange{1, 2}, {0, kInfinity}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null pointer stands for no trim.
        EXPECT_EQ(Evaluator::effectiveSourceRange(c.trim ? &*c.trim : nullptr, c.source),
                  c.expected);
    }
}

TEST(SceneVideoPlaybackTimelineEvaluatorTest, SourceTime) {
    const SceneBackgroundVideoPlayback looping{true, 0, 0};
    const SceneBackgroundVideoPlayback once{false, 0, 0};
    // Starts at timeline second 2 with a source offset of 1: time 4 gives (4 - 2) + 1 = 3, while
    // time 1 has no elapsed time yet and gives 1.
    const SceneBackgroundVideoPlayback delayed{true, 2, 1};
    const SceneVideoPlaybackSourceRange fourSeconds{0, 4};
    struct Case {
        const char* name;
        double time;
        const SceneBackgroundVideoPlayback* playback;
        SceneVideoPlaybackSourceRange range;
        double expected;
    };
    // Looping wraps, so 9 in a range of 4 gives 1. Without looping, time 10 stops at 4 - 1/600,
    // just inside the range. The range's start is added last: 1.5 in {2, 4} gives 3.5.
    const Case cases[] = {
        {"looping after two loops", 9, &looping, fourSeconds, 1},
        {"eight units in the last place short of two loops shows the start", eightUlpsBelow(8),
         &looping, fourSeconds, 0},
        {"nine units in the last place short of two loops shows the end", ninthUlpBelow(8),
         &looping, fourSeconds, 4 - (8 - ninthUlpBelow(8))},
        {"no playback record loops", 9, nullptr, fourSeconds, 1},
        {"not looping holds one tick before the end", 10, &once, fourSeconds, 4 - 1.0 / 600},
        {"not looping mid range", 1.5, &once, {2, 4}, 3.5},
        {"NaN time counts as zero", kNaN, &looping, {1, 4}, 1},
        {"before its timeline start shows the offset", 1, &delayed, fourSeconds, 1},
        {"after its timeline start", 4, &delayed, fourSeconds, 3},
        {"empty range shows its start", 5, &looping, {3, 0}, 3},
        {"negative result becomes zero", 0, &once, {-5, 0}, 0},
        {"non-finite result becomes zero", 1, &looping, {kInfinity, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Allows a difference of 4 units in the last place, which absorbs rounding but still
        // separates 0 from a value just under 4.
        EXPECT_DOUBLE_EQ(Evaluator::sourceTime(c.time, c.playback, c.range), c.expected);
    }
}

TEST(SceneVideoPlaybackTimelineEvaluatorTest, ReachedEndOnlyForVideosThatDoNotLoop) {
    const SceneBackgroundVideoPlayback once{false, 1, 0};
    const SceneBackgroundVideoPlayback looping{true, 0, 0};
    // This video starts at 1 and lasts 4 seconds, so it ends at exactly 5.
    EXPECT_FALSE(Evaluator::hasReachedEnd(4.9, &once, {0, 4}));
    EXPECT_TRUE(Evaluator::hasReachedEnd(5, &once, {0, 4}));
    // An empty range has ended even before the timeline start.
    EXPECT_TRUE(Evaluator::hasReachedEnd(0, &once, {0, 0}));
    EXPECT_FALSE(Evaluator::hasReachedEnd(100, &looping, {0, 4}));
    EXPECT_FALSE(Evaluator::hasReachedEnd(100, nullptr, {0, 4}));
}

TEST(SceneVideoPlaybackTimelineEvaluatorTest, LoopPosition) {
    using Position = Evaluator::LoopPosition;
    // Positions are offset, then cycle: 5 in loops of 4 is offset 1 in cycle 1.
    EXPECT_EQ(Evaluator::loopPosition(0, 4), (Position{0, 0}));
    EXPECT_EQ(Evaluator::loopPosition(12, 4), (Position{0, 3}));
    EXPECT_EQ(Evaluator::loopPosition(0.3 * 3, 0.3), (Position{0, 3}));  // the quotient rounds up
    EXPECT_EQ(Evaluator::loopPosition(5, 4), (Position{1, 1}));
    // The cycle stops at the largest 64-bit value, since converting a larger double to an integer
    // is undefined in C++.
    EXPECT_EQ(Evaluator::loopPosition(1e30, 1).cycle, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(Evaluator::loopPosition(1e300, 1e-300).cycle, 0);  // the quotient overflows
    EXPECT_EQ(Evaluator::loopPosition(-5, 4).cycle, 0);
    EXPECT_EQ(Evaluator::loopPosition(5, 0).cycle, 0);
}

}  // namespace
}  // namespace mirel::scene
