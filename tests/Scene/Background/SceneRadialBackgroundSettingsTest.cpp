/*
 * Checks how radial background settings are stored, read back and validated. The tests start from
 * the value centredRadial() builds, break or replace parts of it and look at what the readers or
 * the validator answer. The stored form is read by fromStorageValue, which returns an empty
 * optional for input it refuses, while fromJSON throws. The validator cases compare exact
 * messages, which also pins the order of its checks.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneRadialBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneRadialBackgroundValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using testing::backgroundFailureMessage;
using testing::json;
using testing::member;

// A baseline the validator accepts: colour components lie within 0 to 1 and the two points differ.
// Table cases depend on this, since any failure must come from their own change.
SceneRadialBackgroundSettings centredRadial() {
    SceneRadialBackgroundSettings settings;
    settings.startColor = {1, 0.5, 0, 1};
    settings.endColor = {1, 0, 0, 1};
    settings.startPoint = {0.5, 0.5};
    settings.endPoint = {0, 1};
    return settings;
}

// Writing over a previous value merges into it, nested objects included: endPoint goes from (3, 3)
// to (0, 1), while "glow" and "handle", which the settings don't hold, survive.
TEST(SceneRadialBackgroundSettingsTest, StoredFormRoundTripsOverForeignKeys) {
    const JSONValue previous = json(R"({"glow": 2, "endPoint": {"x": 3, "y": 3, "handle": 1}})");
    const SceneRadialBackgroundSettings settings = centredRadial();
    const JSONValue written = settings.storageValue(&previous);
    EXPECT_EQ(member(written, "glow"), JSONValue(2));
    EXPECT_EQ(member(written, "endPoint"), json(R"({"x": 0, "y": 1, "handle": 1})"));
    EXPECT_EQ(SceneRadialBackgroundSettings::fromStorageValue(&written, true), settings);

    // A previous value that isn't an object has no keys to keep, so the result equals one written
    // with no previous value.
    const JSONValue text = json(R"("radial")");
    EXPECT_EQ(settings.storageValue(&text), settings.storageValue());
}

TEST(SceneRadialBackgroundSettingsTest, StoredFormShapeRules) {
    // Copied into a local because object() is called on a temporary that is gone after this
    // statement.
    const JSONObject complete = *centredRadial().storageValue().object();
    struct Case {
        const char* key;
        std::optional<JSONValue> replacement;  // nothing removes the key
        bool readsWhenComplete;
        bool readsWhenPartial;
    };
    // The flag decides whether gaps are tolerated, not whether bad values are. With false, a
    // missing noiseEnabled or a colour without alpha still reads; a flag given as text, a point
    // given as an array and a point without y are refused in both modes.
    const Case cases[] = {
        {"noiseEnabled", std::nullopt, false, true},
        {"isThreeDimensional", JSONValue("no"), false, false},
        {"startPoint", json(R"([0.5, 0.5])"), false, false},
        {"startPoint", json(R"({"x": 0.5})"), false, false},
        {"endColor", json(R"({"red": 1, "green": 0, "blue": 0})"), false, true},
    };
    for (const Case& testCase : cases) {
        JSONObject object = complete;
        if (testCase.replacement) {
            object.set(testCase.key, *testCase.replacement);
        } else {
            object.erase(testCase.key);
        }
        const JSONValue value(object);
        EXPECT_EQ(SceneRadialBackgroundSettings::fromStorageValue(&value, true).has_value(),
                  testCase.readsWhenComplete)
            << testCase.key;
        EXPECT_EQ(SceneRadialBackgroundSettings::fromStorageValue(&value, false).has_value(),
                  testCase.readsWhenPartial)
            << testCase.key;
    }
}

TEST(SceneRadialBackgroundSettingsTest, JSONFormRequiresEveryKey) {
    const SceneRadialBackgroundSettings settings = centredRadial();
    EXPECT_EQ(SceneRadialBackgroundSettings::fromJSON(settings.toJSON()), settings);
    JSONObject object = *settings.toJSON().object();
    // Unlike the stored form read with false, the JSON form has no tolerance for this missing key.
    object.erase("isThreeDimensional");
    EXPECT_THROW(SceneRadialBackgroundSettings::fromJSON(JSONValue(object)), JSONDecodingFailure);
}

TEST(SceneRadialBackgroundValidatorTest, RulesInOrder) {
    constexpr const char* kColor = "A radial background color is outside the supported range.";
    constexpr const char* kPoint = "A radial background point is not finite.";
    constexpr const char* kSame = "The radial background center and radius point must differ.";
    struct Case {
        void (*change)(SceneRadialBackgroundSettings&);
        const char* message;
    };
    const Case cases[] = {
        {[](SceneRadialBackgroundSettings& s) {
             // 16 and -16 are both accepted, so the coordinate limit is inclusive; 16.5 in the
             // next case is refused with the same message as NaN.
             s.startPoint = {16, -16};
         },
         ""},
        {[](SceneRadialBackgroundSettings& s) {
             s.startPoint = {16.5, 0};
         },
         kPoint},
        {[](SceneRadialBackgroundSettings& s) { s.endPoint.y = std::nan(""); }, kPoint},
        {[](SceneRadialBackgroundSettings& s) {
             // Equals the baseline's startPoint, which leaves the gradient without a radius.
             s.endPoint = {0.5, 0.5};
         },
         kSame},
        {[](SceneRadialBackgroundSettings& s) {
             // A gap of 0.0000001 on one axis is enough for the points to count as different.
             s.endPoint = {0.5, 0.5000001};
         },
         ""},
        {[](SceneRadialBackgroundSettings& s) { s.endColor.alpha = 1.0001; }, kColor},
        {[](SceneRadialBackgroundSettings& s) { s.startColor.red = -0.1; }, kColor},
        {[](SceneRadialBackgroundSettings& s) { s.startColor.red = -0.0; }, ""},
        {[](SceneRadialBackgroundSettings& s) {
             // Both a colour and a point are out of range here. The colour message wins, so
             // colours are checked before points.
             s.endColor.green = 3;
             s.endPoint = {100, 0};
         },
         kColor},
    };
    for (const Case& testCase : cases) {
        SceneRadialBackgroundSettings settings = centredRadial();
        testCase.change(settings);
        EXPECT_EQ(
            backgroundFailureMessage([&] { SceneRadialBackgroundValidator::validated(settings); }),
            testCase.message);
    }
    const auto failure = testing::domainFailureOf([] {
        SceneRadialBackgroundSettings settings = centredRadial();
        settings.endPoint = settings.startPoint;
        SceneRadialBackgroundValidator::validated(settings);
    });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->retryable);
    EXPECT_EQ(failure->suggestedAction, "Choose valid radial background settings.");
}

}  // namespace
}  // namespace mirel::scene
