/*
 * Covers linear gradient settings in three written forms, together with their validator. The
 * stored form holds two relative points, the legacy form holds an angle that makes sense only with
 * a canvas size, and the JSON form is strict and throws. Most tests start from one vertical
 * gradient that has a matching stored text, then alter a single value. Stored and legacy readers
 * return nothing for bad input, so these tests check for presence instead of catching exceptions.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneLinearBackgroundValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using testing::backgroundFailureMessage;
using testing::json;
using testing::member;

// Must stay in step with kStoredLinear below, which is expected to read as exactly this value.
// Noise and the three-dimensional flag are left at their defaults, which that text writes as
// false.
SceneLinearBackgroundSettings verticalGradient() {
    SceneLinearBackgroundSettings settings;
    settings.startColor = {1, 0.5, 0, 1};
    settings.endColor = {1, 0, 0, 1};
    settings.startPoint = {0.5, 0};
    settings.endPoint = {0.5, 1};
    settings.easing = SceneBackgroundGradientEasing::easeInCubic;
    return settings;
}

constexpr const char* kStoredLinear = R"({
    "startColor": {"red": 1, "green": 0.5, "blue": 0, "alpha": 1},
    "endColor": {"red": 1, "green": 0, "blue": 0, "alpha": 1},
    "startPoint": {"x": 0.5, "y": 0}, "endPoint": {"x": 0.5, "y": 1},
    "easing": "easeInCubic", "isThreeDimensional": false, "noiseEnabled": false})";

TEST(SceneLinearBackgroundSettingsTest, EasingRawTextsAreTheCaseNames) {
    // Each text is read and written back, so a mapping that is wrong in one direction only is
    // caught too.
    for (const char* text : {"linear", "easeInCubic", "easeOutCubic", "easeInOutCubic",
                             "easeInSine", "easeOutSine", "easeInOutSine"}) {
        const auto easing = sceneBackgroundGradientEasingFromString(text);
        ASSERT_TRUE(easing) << text;
        EXPECT_EQ(toString(*easing), text);
    }
    EXPECT_FALSE(sceneBackgroundGradientEasingFromString("EaseInCubic"));
}

TEST(SceneLinearBackgroundSettingsTest, StoredFormRoundTripsAndKeepsUnknownKeys) {
    const JSONValue stored = json(kStoredLinear);
    EXPECT_EQ(SceneLinearBackgroundSettings::fromStorageValue(&stored, true), verticalGradient());

    // Writing merges into the previous value at both levels: "extra" survives beside the known
    // keys, and "pin" survives inside startPoint while x changes from 0 to 0.5.
    const JSONValue previous = json(R"({"extra": 1, "startPoint": {"x": 0, "y": 0, "pin": "a"}})");
    SceneLinearBackgroundSettings settings = verticalGradient();
    settings.noiseEnabled = true;
    const JSONValue written = settings.storageValue(&previous);
    EXPECT_EQ(member(written, "extra"), JSONValue(1));
    EXPECT_EQ(member(written, "startPoint"), json(R"({"x": 0.5, "y": 0, "pin": "a"})"));
    EXPECT_EQ(SceneLinearBackgroundSettings::fromStorageValue(&written, true), settings);
}

TEST(SceneLinearBackgroundSettingsTest, StoredFormShapeRules) {
    // The object is copied out because the parsed value is a temporary that is gone after this
    // statement.
    const JSONObject complete = *json(kStoredLinear).object();
    struct Case {
        const char* key;
        std::optional<JSONValue> replacement;  // nothing removes the key
        // The two flags match the second argument of fromStorageValue: true demands a complete
        // value, false lets some parts be absent.
        bool readsWhenComplete;
        bool readsWhenPartial;
    };
    // Partial reading forgives a missing noiseEnabled and a color without alpha. It does not
    // forgive a missing or unknown easing, a number in place of a boolean, or an array in place of
    // a point.
    const Case cases[] = {
        {"easing", std::nullopt, false, false},
        {"easing", JSONValue("easeIn"), false, false},
        {"noiseEnabled", std::nullopt, false, true},
        {"isThreeDimensional", JSONValue(1), false, false},
        {"startColor", json(R"({"red": 1, "green": 0, "blue": 0})"), false, true},
        {"endPoint", json(R"([0.5, 1])"), false, false},
    };
    for (const Case& testCase : cases) {
        // Each case edits its own copy, so a removed key does not carry over to the next one.
        JSONObject object = complete;
        if (testCase.replacement) {
            object.set(testCase.key, *testCase.replacement);
        } else {
            object.erase(testCase.key);
        }
        const JSONValue value(object);
        EXPECT_EQ(SceneLinearBackgroundSettings::fromStorageValue(&value, true).has_value(),
                  testCase.readsWhenComplete)
            << testCase.key;
        EXPECT_EQ(SceneLinearBackgroundSettings::fromStorageValue(&value, false).has_value(),
                  testCase.readsWhenPartial)
            << testCase.key;
    }
}

TEST(SceneLinearBackgroundSettingsTest, LegacyAngleOfPointsOnCanvas) {
    SceneLinearBackgroundSettings settings = verticalGradient();
    // Legacy angles run counterclockwise from the right, while y grows downwards on the canvas. A
    // gradient from top to bottom therefore points to -90 degrees, which is written as 270.
    // Swapping the points gives 90.
    EXPECT_EQ(member(settings.legacyStorageValue(1920, 1080), "angleDegrees"), JSONValue(270));
    std::swap(settings.startPoint, settings.endPoint);
    EXPECT_EQ(member(settings.legacyStorageValue(1920, 1080), "angleDegrees"), JSONValue(90));
    settings.startPoint = {0, 0.5};
    settings.endPoint = {1, 0.5};
    const JSONValue written = settings.legacyStorageValue(1920, 1080);
    // The encoded text is compared because 0.0 and -0.0 are equal as numbers; a negative zero from
    // the angle calculation would show up here as a different text.
    EXPECT_EQ(LosslessJSONValueCodec::encode(member(written, "angleDegrees")), "0");
    // The legacy form has no place for easing, so that choice is lost when writing it.
    EXPECT_FALSE(written.object()->contains("easing"));
}

TEST(SceneLinearBackgroundSettingsTest, LegacyEndpointsOfAnglesOnCanvas) {
    struct Case {
        double angle;
        SceneBackgroundPoint start;
        SceneBackgroundPoint end;
    };
    // On a canvas of 1920 by 1080, a line at 45 degrees through the center meets the top edge 540
    // pixels up and 540 pixels to the side. 540 / 1920 = 0.28125, so x is 0.5 - 0.28125 = 0.21875
    // at the start and 0.78125 at the end. 405 wraps round to 45. The direction is opposite to
    // that of the preset catalog, where 0 degrees starts at the right edge.
    const Case cases[] = {
        {0, {0, 0.5}, {1, 0.5}},          {90, {0.5, 1}, {0.5, 0}},
        {45, {0.21875, 1}, {0.78125, 0}}, {405, {0.21875, 1}, {0.78125, 0}},
        {-90, {0.5, 0}, {0.5, 1}},
    };
    for (const Case& testCase : cases) {
        const auto [start, end] =
            SceneLinearBackgroundSettings::legacyEndpoints(testCase.angle, 1920, 1080);
        EXPECT_NEAR(start.x, testCase.start.x, 1e-9) << testCase.angle;
        EXPECT_NEAR(start.y, testCase.start.y, 1e-9) << testCase.angle;
        EXPECT_NEAR(end.x, testCase.end.x, 1e-9) << testCase.angle;
        EXPECT_NEAR(end.y, testCase.end.y, 1e-9) << testCase.angle;
    }
}

TEST(SceneLinearBackgroundSettingsTest, LegacyFormReadsWithLinearEasingAndNeedsAngle) {
    const JSONValue legacy = json(R"({
        "startColor": {"red": 0, "green": 0, "blue": 0, "alpha": 1},
        "endColor": {"red": 1, "green": 1, "blue": 1, "alpha": 1}, "angleDegrees": 90})");
    const auto settings =
        SceneLinearBackgroundSettings::fromLegacyStorageValue(&legacy, 1920, 1080);
    ASSERT_TRUE(settings);
    // The legacy text carries neither easing nor noise, so reading has to supply linear and false.
    // It must not take the easing of the workspace default.
    EXPECT_EQ(settings->easing, SceneBackgroundGradientEasing::linear);
    EXPECT_FALSE(settings->noiseEnabled);
    // An angle of 90 points upwards, so the gradient starts at the bottom edge, where y is 1.
    EXPECT_NEAR(settings->startPoint.y, 1, 1e-12);

    // A number in quotes is not converted and null does not fall back to an angle of 0; both make
    // the whole value unreadable.
    for (const char* angle : {R"("90")", "null"}) {
        JSONObject object = *legacy.object();
        object.set("angleDegrees", json(angle));
        const JSONValue value(object);
        EXPECT_FALSE(SceneLinearBackgroundSettings::fromLegacyStorageValue(&value, 1920, 1080));
    }
    JSONObject withoutAngle = *legacy.object();
    withoutAngle.erase("angleDegrees");
    const JSONValue value(withoutAngle);
    EXPECT_FALSE(SceneLinearBackgroundSettings::fromLegacyStorageValue(&value, 1920, 1080));
}

TEST(SceneLinearBackgroundSettingsTest, JSONFormRequiresEveryKeyAndKeepsUnknownOnes) {
    SceneLinearBackgroundSettings settings = verticalGradient();
    JSONObject object = *settings.toJSON().object();
    // The same unknown key goes into the raw object and into the expected extensionFields, so the
    // comparisons below show that it is kept on reading and written back at the top level.
    object.set("futureOption", "on");
    settings.extensionFields.set("futureOption", "on");
    EXPECT_EQ(SceneLinearBackgroundSettings::fromJSON(JSONValue(object)), settings);
    EXPECT_EQ(SceneLinearBackgroundSettings::fromJSON(JSONValue(object)).toJSON(),
              JSONValue(object));

    // This form has no partial mode: a missing noiseEnabled throws, although the stored form can
    // accept that.
    object.erase("noiseEnabled");
    EXPECT_THROW(SceneLinearBackgroundSettings::fromJSON(JSONValue(object)), JSONDecodingFailure);
    // The object is rebuilt first because noiseEnabled was erased above; otherwise the throw would
    // not prove that the unknown easing is refused.
    object = *settings.toJSON().object();
    object.set("easing", "ease");
    EXPECT_THROW(SceneLinearBackgroundSettings::fromJSON(JSONValue(object)), JSONDecodingFailure);
}

TEST(SceneLinearBackgroundValidatorTest, RulesInOrder) {
    constexpr const char* kColor = "A linear background color is outside the supported range.";
    constexpr const char* kPoint = "A linear background endpoint is outside the canvas.";
    constexpr const char* kSame = "The linear background endpoints must be different.";
    struct Case {
        void (*change)(SceneLinearBackgroundSettings&);
        const char* message;
    };
    // Limits are inclusive and have no tolerance: alpha 0, -0.0 and the corner (1, 1) pass, while
    // 1.0000001 and 1.0001 fail. NaN and infinity must be refused as well. A range check written
    // as "below 0 or above 1" would let NaN through, because both comparisons are false for it.
    const Case cases[] = {
        {[](SceneLinearBackgroundSettings&) {}, ""},
        {[](SceneLinearBackgroundSettings& s) { s.startColor.alpha = 0; }, ""},
        {[](SceneLinearBackgroundSettings& s) { s.endColor.red = -0.0; }, ""},
        {[](SceneLinearBackgroundSettings& s) { s.endColor.blue = 1.0000001; }, kColor},
        {[](SceneLinearBackgroundSettings& s) { s.startColor.green = std::nan(""); }, kColor},
        {[](SceneLinearBackgroundSettings& s) {
             s.startPoint = {1, 1};
         },
         ""},
        {[](SceneLinearBackgroundSettings& s) {
             s.startPoint = {1.0001, 0};
         },
         kPoint},
        {[](SceneLinearBackgroundSettings& s) { s.endPoint.y = INFINITY; }, kPoint},
        {[](SceneLinearBackgroundSettings& s) { s.endPoint = s.startPoint; }, kSame},
        {[](SceneLinearBackgroundSettings& s) {
             // The endpoints are only 0.000001 apart and still count as different, so there is no
             // minimum gradient length of a visible size.
             s.endPoint = {0.5, 1e-6};
         },
         ""},
        {[](SceneLinearBackgroundSettings& s) {
             // Both a color and the endpoints are wrong. The color message is expected, which
             // fixes that colors are checked before the endpoints are compared.
             s.startColor.red = 2;
             s.endPoint = s.startPoint;
         },
         kColor},
    };
    for (const Case& testCase : cases) {
        SceneLinearBackgroundSettings settings = verticalGradient();
        testCase.change(settings);
        EXPECT_EQ(backgroundFailureMessage([&] {
                      // Runs to the end only for accepted settings, where it also confirms that
                      // the validator returns them unchanged.
                      EXPECT_EQ(SceneLinearBackgroundValidator::validated(settings), settings);
                  }),
                  testCase.message);
    }
    const auto failure = testing::domainFailureOf([] {
        SceneLinearBackgroundSettings settings = verticalGradient();
        settings.endPoint = settings.startPoint;
        SceneLinearBackgroundValidator::validated(settings);
    });
    // Equal endpoints can be corrected by choosing other values, so this failure is marked
    // retryable, and the project is reported as unchanged.
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->retryable);
    EXPECT_TRUE(failure->projectUnchanged);
    EXPECT_EQ(failure->suggestedAction, "Choose valid linear background settings.");
}

}  // namespace
}  // namespace mirel::scene
