/*
 * Checks how a camera motion timing is read from JSON, written back, validated, matched to a named
 * easing preset and turned into eased progress. Most tests run a table of cases through one
 * function and use SCOPED_TRACE to show which case failed. The preset table ties the parts
 * together: its timings must pass the validator, match their own preset and supply the curves for
 * the Bezier tests. The evaluator tests then compare progress with closed formulas. Timings reach
 * the evaluator directly, so it also meets values that the validator refuses.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraAnimationEasingPreset.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Camera/SceneMotionTiming.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Scene/NonFiniteNumbers.h"
#include "Scene/SceneTestJSON.h"

namespace mirel::scene {
namespace {

using jsontest::parse;
using Preset = SceneCameraAnimationEasingPreset;
namespace Evaluator = SceneCameraTimelineEvaluator;

using numbertest::kInfinity;
using numbertest::kNaN;

// The written text can differ from the stored text. A linear timing that still carries a
// cubicBezier member reads as plain linear, and the leftover curve is gone after writing. Members
// come out in key order, so x2 stands before y1, and whole numbers have no fraction.
TEST(SceneCameraMotionTimingJSON, KindsReadAndWriteTheirExactForms) {
    struct Case {
        std::string stored;
        SceneMotionTiming timing;
        std::string written;
    };
    const Case cases[] = {
        {R"({"kind": "linear"})", SceneMotionTiming::linear(), R"({"kind":"linear"})"},
        {R"({"kind": "linear", "cubicBezier": {"x1": 1, "y1": 0, "x2": 1, "y2": 1}})",
         SceneMotionTiming::linear(), R"({"kind":"linear"})"},
        {R"({"kind": "jump"})", SceneMotionTiming::jump(), R"({"kind":"jump"})"},
        {R"({"kind": "jump_cut"})", SceneMotionTiming::jumpCut(), R"({"kind":"jump_cut"})"},
        {R"({"kind": "cubic_bezier", "cubicBezier": {"x1": 0.42, "y1": 0, "x2": 0.58, "y2": 1}})",
         SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1),
         R"({"cubicBezier":{"x1":0.42,"x2":0.58,"y1":0,"y2":1},"kind":"cubic_bezier"})"},
        {R"({"kind": "spring", "spring": {"mass": 1, "stiffness": 100, "damping": 10, "initialVelocity": 0}})",
         SceneMotionTiming::spring({1, 100, 10, 0}),
         R"({"kind":"spring","spring":{"damping":10,"initialVelocity":0,"mass":1,"stiffness":100}})"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        const SceneMotionTiming read = SceneMotionTiming::fromJSON(parse(testCase.stored));
        EXPECT_EQ(read, testCase.timing);
        EXPECT_EQ(LosslessJSONValueCodec::encode(read.toJSON()), testCase.written);
        // Reading the written form must give the same timing again, which also covers the case
        // whose leftover member was dropped.
        EXPECT_EQ(SceneMotionTiming::fromJSON(read.toJSON()), read);
    }
    // Timings compare by number and not by bits, so a control point of -0.0 equals one of 0.
    EXPECT_EQ(SceneMotionTiming::cubicBezier(-0.0, 0, 0.5, 1),
              SceneMotionTiming::cubicBezier(0, 0, 0.5, 1));
    // Both kinds have no parameters, so the kind alone must keep them apart.
    EXPECT_NE(SceneMotionTiming::jump(), SceneMotionTiming::jumpCut());
}

// Each text breaks one rule: a Bezier kind without its curve, an unknown kind, no kind at all, a
// spring with just its mass, and a kind in the wrong letter case. None of them may fall back to a
// default timing.
TEST(SceneCameraMotionTimingJSON, MalformedTimingsFailToRead) {
    for (const std::string text :
         {R"({"kind": "cubic_bezier"})", R"({"kind": "bezier"})", R"({"spring": {}})",
          R"({"kind": "spring", "spring": {"mass": 1}})", R"({"kind": "Linear"})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(SceneMotionTiming::fromJSON(parse(text)), JSONDecodingFailure);
    }
}

TEST(SceneCameraMotionTimingValidator, SpringAndBezierLimits) {
    struct Case {
        SceneMotionTiming timing;
        std::optional<std::string> message;
    };
    const std::string spring = "The animation spring timing is unsupported.";
    const std::string bezier = "The animation Bezier timing is unsupported.";
    // The two accepted springs sit on the limits: mass 0.001 and 1000, stiffness 1000000 and
    // 0.001, damping 0 and 100000, initial velocity -10000 and 10000. The refused ones step just
    // outside a limit, such as mass 0.0009999, or hold NaN, which a plain "less than" test would
    // let through. Bezier x values may run from 0 to 1 and y values from -10 to 10, so a curve can
    // overshoot in value but not run backwards in time.
    const Case cases[] = {
        {SceneMotionTiming::spring({0.001, 1000000, 0, -10000}), std::nullopt},
        {SceneMotionTiming::spring({1000, 0.001, 100000, 10000}), std::nullopt},
        {SceneMotionTiming::spring({0.0009999, 100, 10, 0}), spring},
        {SceneMotionTiming::spring({1, 1000000.1, 10, 0}), spring},
        {SceneMotionTiming::spring({1, 100, -0.1, 0}), spring},
        {SceneMotionTiming::spring({1, 100, 10, -10000.5}), spring},
        {SceneMotionTiming::spring({1, 100, kNaN, 0}), spring},
        {SceneMotionTiming::cubicBezier(0, -10, 1, 10), std::nullopt},
        {SceneMotionTiming::cubicBezier(1.0000001, 0, 0.5, 1), bezier},
        {SceneMotionTiming::cubicBezier(0.5, 10.5, 0.5, 1), bezier},
        {SceneMotionTiming::cubicBezier(0.5, 0, kNaN, 1), bezier},
        {SceneMotionTiming::cubicBezier(0.5, kInfinity, 0.5, 1), bezier},
        {SceneMotionTiming::jump(), std::nullopt},
        {SceneMotionTiming::linear(), std::nullopt},
        {SceneMotionTiming::jumpCut(), std::nullopt},
    };
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& testCase = cases[index];
        SCOPED_TRACE(index);
        try {
            SceneMotionTimingValidator::validate(testCase.timing);
            // This line is reached when nothing was thrown, so a case that expects a message fails
            // here. A case that expects none but throws fails on the message comparison in the
            // handler instead.
            EXPECT_EQ(testCase.message, std::nullopt);
        } catch (const SceneDomainFailure& failure) {
            EXPECT_EQ(failure.message, testCase.message);
            EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidAnimationClip);
            EXPECT_EQ(failure.suggestedAction, "Choose supported animation motion values.");
            EXPECT_TRUE(failure.retryable);
            EXPECT_TRUE(failure.projectUnchanged);
        }
    }
}

// Text, JSON and timing must agree for each preset. A new preset therefore needs a text of its
// own, a timing within the validator's limits and a new count here.
TEST(SceneCameraEasingPreset, TableTextsAndTimings) {
    const auto presets = allSceneCameraAnimationEasingPresets();
    ASSERT_EQ(presets.size(), 30u);
    for (const Preset preset : presets) {
        EXPECT_EQ(sceneCameraAnimationEasingPresetFromString(toString(preset)), preset);
        EXPECT_EQ(sceneCameraAnimationEasingPresetFromJSON(toJSON(preset)), preset);
        EXPECT_NO_THROW(SceneMotionTimingValidator::validate(timing(preset)));
        EXPECT_TRUE(timingMatchesPreset(timing(preset), preset));
    }
    // Stored texts are not derived from the enumerator names: easeInOut is stored as "in_out".
    // Changing a text would make existing documents unreadable.
    EXPECT_EQ(toString(Preset::defaultCurve), "default");
    EXPECT_EQ(toString(Preset::easeInOut), "in_out");
    EXPECT_EQ(toString(Preset::inOutBack), "in_out_back");
    EXPECT_EQ(timing(Preset::outBack), SceneMotionTiming::cubicBezier(0.175, 0.885, 0.32, 1.275));
    EXPECT_EQ(timing(Preset::inOutExpo), SceneMotionTiming::cubicBezier(1, 0, 0, 1));
    EXPECT_EQ(timing(Preset::jump), SceneMotionTiming::jump());
    // An unknown text gives an empty result from the string lookup but throws from the JSON
    // lookup, so callers handle the two differently.
    EXPECT_EQ(sceneCameraAnimationEasingPresetFromString("ease_in"), std::nullopt);
    EXPECT_THROW(sceneCameraAnimationEasingPresetFromJSON(JSONValue("ease_in")),
                 JSONDecodingFailure);
}

// A stored preset is kept if it matches the timings. Otherwise the first matching preset in
// declaration order is taken, so reordering the presets can change what a document without a
// stored choice shows.
TEST(SceneCameraEasingPreset, ResolutionPrefersTheStoredChoiceThenDeclarationOrder) {
    const auto curve = [](double x1, double y1, double x2, double y2) {
        return SceneMotionTiming::cubicBezier(x1, y1, x2, y2);
    };
    struct Case {
        const char* label;
        std::optional<Preset> stored;
        std::vector<SceneMotionTiming> timings;
        std::optional<Preset> expected;
    };
    // Both defaultCurve and easeInOut have the curve 0.42, 0, 0.58, 1, so the stored choice alone
    // can tell them apart. For the tolerance, 0.4200005 is 5e-7 away from 0.42 and matches, while
    // 0.420002 is 2e-6 away and does not. Jump cuts resolve to the jump preset although the two
    // timings are unequal, so matching is looser than equality.
    const Case cases[] = {
        {"stored preset sharing a curve",
         Preset::easeInOut,
         {curve(0.42, 0, 0.58, 1)},
         Preset::easeInOut},
        {"no stored preset takes the first match",
         std::nullopt,
         {curve(0.42, 0, 0.58, 1)},
         Preset::defaultCurve},
        {"within 1e-6", std::nullopt, {curve(0.4200005, 0, 0.58, 1)}, Preset::defaultCurve},
        {"beyond 1e-6", std::nullopt, {curve(0.420002, 0, 0.58, 1)}, std::nullopt},
        {"stored preset not matching is replaced",
         Preset::linear,
         {curve(0, 0, 0.58, 1)},
         Preset::easeOut},
        {"jump cuts resolve to jump",
         std::nullopt,
         {SceneMotionTiming::jumpCut(), SceneMotionTiming::jumpCut()},
         Preset::jump},
        {"spring matches nothing",
         Preset::linear,
         {SceneMotionTiming::spring({1, 100, 10, 0})},
         std::nullopt},
        {"every keyframe must match",
         std::nullopt,
         {timing(Preset::outQuad), timing(Preset::inQuad)},
         std::nullopt},
        {"linear", std::nullopt, {SceneMotionTiming::linear()}, Preset::linear},
        {"NaN never matches", std::nullopt, {curve(kNaN, 0, 0.58, 1)}, std::nullopt},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(resolvedEasingPreset(testCase.stored, testCase.timings), testCase.expected);
    }
}

TEST(SceneCameraEasingCurves, BezierKeyPointsAndMonotonicity) {
    for (const Preset preset : allSceneCameraAnimationEasingPresets()) {
        const auto* curve = timing(preset).cubicBezierCurve();
        // Presets such as linear and jump have no Bezier curve and are skipped.
        if (!curve) {
            continue;
        }
        SCOPED_TRACE(std::string(toString(preset)));
        EXPECT_NEAR(Evaluator::cubicBezierProgress(0, *curve), 0, 1e-9);
        EXPECT_NEAR(Evaluator::cubicBezierProgress(1, *curve), 1, 1e-9);
        // Curves whose y control points lie in 0...1 never go back.
        if (curve->y1 >= 0 && curve->y1 <= 1 && curve->y2 >= 0 && curve->y2 <= 1) {
            double previous = 0;
            for (int step = 1; step <= 100; ++step) {
                const double value = Evaluator::cubicBezierProgress(step / 100.0, *curve);
                // The small slack allows for rounding between neighbouring samples; a real step
                // backwards would be larger.
                EXPECT_GE(value, previous - 1e-9);
                previous = value;
            }
        }
    }
    // The control points mirror each other around the middle: at curve parameter 0.5, x is 0.375 *
    // (0.42 + 0.58) + 0.125 = 0.5, and y is also 0.5.
    EXPECT_EQ(Evaluator::cubicBezierProgress(0.5, {0.42, 0, 0.58, 1}), 0.5);
    // With control points at (0, 0) and (1, 1), x and y follow the same polynomial, so progress
    // equals the input up to the tolerance.
    for (const double a : {0.1, 0.25, 0.5, 0.8}) {
        EXPECT_NEAR(Evaluator::cubicBezierProgress(a, {0, 0, 1, 1}), a, 1e-7);
    }
    // Progress is not limited to 0...1. The back presets pass the target or first move away from
    // it, and clamping here would flatten them.
    EXPECT_GT(Evaluator::cubicBezierProgress(0.9, *timing(Preset::outBack).cubicBezierCurve()), 1);
    EXPECT_LT(Evaluator::cubicBezierProgress(0.1, *timing(Preset::inBack).cubicBezierCurve()), 0);
}

TEST(SceneCameraEasingCurves, SpringRegimes) {
    // With mass 1 and stiffness 100, critical damping is 2 * sqrt(100 * 1) = 20. The list thus
    // covers critical, under-damped (5), over-damped (60) and undamped springs, some with an
    // initial velocity, which must not shift the starting point.
    for (const SceneSpringTiming& spring :
         {SceneSpringTiming{1, 100, 20, 0}, SceneSpringTiming{1, 100, 20, 7},
          SceneSpringTiming{1, 100, 5, -3}, SceneSpringTiming{1, 100, 60, 2},
          SceneSpringTiming{2, 50, 0, 0}}) {
        EXPECT_NEAR(Evaluator::springProgress(0, spring), 0, 1e-12);
    }
    // Undamped: 1 - cos(w0 * a), swinging between 0 and 2.
    const SceneSpringTiming undamped{1, 100, 0, 0};
    // Here w0 is sqrt(100 / 1) = 10. The third sample is pi / 10, where the cosine is -1 and the
    // swing reaches its peak of 2.
    for (const double a : {0.1, 0.2, 0.3141592653589793, 0.5}) {
        EXPECT_NEAR(Evaluator::springProgress(a, undamped), 1 - std::cos(10 * a), 1e-12);
    }
    EXPECT_NEAR(Evaluator::springProgress(0.3141592653589793, undamped), 2, 1e-12);
    // Critically damped with no initial velocity rises to 1 without overshoot.
    const SceneSpringTiming critical{1, 100, 20, 0};
    // The closed form is 1 - exp(-w0 * a) * (1 + w0 * a). At a = 1 it gives about 0.9995, so a
    // spring need not end exactly on 1.
    EXPECT_NEAR(Evaluator::springProgress(1, critical), 1 - std::exp(-10) * 11, 1e-12);
    double previous = 0;
    for (int step = 1; step <= 50; ++step) {
        const double value = Evaluator::springProgress(step / 50.0, critical);
        EXPECT_GE(value, previous);
        EXPECT_LE(value, 1);
        previous = value;
    }
    // Over-damped settles close to 1 more slowly than the critical spring.
    EXPECT_LT(Evaluator::springProgress(0.5, {1, 100, 60, 0}),
              Evaluator::springProgress(0.5, critical));
}

TEST(SceneCameraEasingCurves, EasedProgressPerKind) {
    struct Case {
        SceneMotionTiming timing;
        double progress;
        double expected;
    };
    // A jump takes the end value as soon as progress leaves 0, while a jump cut holds the start
    // value until progress is 1. In the last case stiffness over mass would be 1e600, beyond the
    // range of a double.
    const Case cases[] = {
        {SceneMotionTiming::jump(), 0, 0},
        {SceneMotionTiming::jump(), 1e-9, 1},
        {SceneMotionTiming::linear(), 0.3, 0.3},
        {SceneMotionTiming::jumpCut(), 0.999, 0},
        {SceneMotionTiming::jumpCut(), 1, 1},
        {SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1), 0.5, 0.5},
        // A spring whose value is not finite falls back to the linear progress.
        {SceneMotionTiming::spring({1e-300, 1e300, 0, 0}), 0.4, 0.4},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(Evaluator::easedProgress(testCase.progress, testCase.timing), testCase.expected);
    }
}

// Halfway between 2.8 and 16, the mean of 0.3571 and 0.0625 is 0.2098, whose reciprocal is about
// 4.77. Plain interpolation would give 9.4.
TEST(SceneCameraEasingCurves, ApertureInterpolatesInReciprocalSpace) {
    EXPECT_NEAR(Evaluator::interpolatedFStop(2.8, 16, 0.5), 1 / ((1 / 2.8 + 1 / 16.0) / 2), 1e-12);
    EXPECT_NEAR(Evaluator::interpolatedFStop(2.8, 16, 0.5), 4.77, 0.01);
    // Results are held within 0.001 and 64, so an aperture of 0 never leads to a division by zero.
    EXPECT_EQ(Evaluator::interpolatedFStop(0, 0, 0.5), 0.001);
    EXPECT_EQ(Evaluator::interpolatedFStop(100, 100, 0.5), 64);
    // Overshoot never leaves the end apertures.
    EXPECT_NEAR(Evaluator::interpolatedFStop(2.8, 16, 1.3), 16, 1e-12);
    // Without the limit, progress 1.3 would make the reciprocal about -0.026 and the aperture
    // negative, and -0.4 would open it to about 2.1.
    EXPECT_NEAR(Evaluator::interpolatedFStop(2.8, 16, -0.4), 2.8, 1e-12);
}

}  // namespace
}  // namespace mirel::scene
