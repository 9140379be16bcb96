/*
 * Checks the stored form, the JSON form, the validator and the editor limits of the procedural sky
 * settings. The tests work on copies of the stored default sky, which passes validation and has no
 * ground colour. That colour is the optional part, so much of the file deals with it being absent,
 * null, incomplete or malformed. The validator tests change fields and compare the exact message,
 * which shows both the range of a field and the order in which fields are checked.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneSkyBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneSkyBackgroundValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using testing::backgroundFailureMessage;
using testing::json;

// Returned as a const reference; tests that change the sky copy it into a local first.
const SceneSkyBackgroundSettings& storedDefault() {
    return SceneBackgroundSettings::storedDefaultSky();
}

TEST(SceneSkyBackgroundSettingsTest, StoredFormRoundTripsAndGroundColorRules) {
    SceneSkyBackgroundSettings sky = storedDefault();
    sky.groundColor = SceneBackgroundColor{0.2, 0.3, 0.4, 1};
    const JSONValue previous = json(R"({"haze": "thick", "groundColor": {"tint": 1}})");
    const JSONValue written = sky.storageValue(&previous);
    EXPECT_EQ(testing::member(written, "haze"), JSONValue("thick"));
    // The stored groundColor held nothing but "tint". The four components are added beside it
    // instead of replacing the object.
    EXPECT_EQ(testing::member(written, "groundColor"),
              json(R"({"red": 0.2, "green": 0.3, "blue": 0.4, "alpha": 1, "tint": 1})"));
    EXPECT_EQ(SceneSkyBackgroundSettings::fromStorageValue(&written), sky);

    // Writing without a ground colour drops the stored one and keeps the foreign key.
    sky.groundColor.reset();
    // Uses the earlier output as the previous value, so there is a stored ground colour for this
    // write to remove. Plain merging would leave it behind and bring the colour back on the next
    // read.
    const JSONValue rewritten = sky.storageValue(&written);
    EXPECT_FALSE(rewritten.object()->contains("groundColor"));
    EXPECT_TRUE(rewritten.object()->contains("haze"));

    JSONObject object = *rewritten.object();
    // An explicit null reads the same as a missing key: the result still equals the sky without a
    // ground colour.
    object.set("groundColor", nullptr);
    const JSONValue nullGround(object);
    EXPECT_EQ(SceneSkyBackgroundSettings::fromStorageValue(&nullGround), sky);
    object.set("groundColor", json(R"({"red": 1, "green": 0, "blue": 0})"));
    const JSONValue noAlpha(object);
    const auto read = SceneSkyBackgroundSettings::fromStorageValue(&noAlpha);
    ASSERT_TRUE(read);
    // The alpha left out of the stored colour is filled in as 1, fully opaque.
    EXPECT_EQ(read->groundColor, (SceneBackgroundColor{1, 0, 0, 1}));
}

TEST(SceneSkyBackgroundSettingsTest, StoredFormNeedsEveryNumberAndFlag) {
    const JSONObject complete = *storedDefault().storageValue().object();
    struct Case {
        const char* key;
        std::optional<JSONValue> replacement;
    };
    // No conversion between types takes place: the text "0" isn't a number and the number 1 isn't
    // a flag. The last case shows that an optional key must still be well formed when present, as
    // a bad groundColor fails the whole read instead of being dropped.
    const Case cases[] = {
        {"lightingIntensity", std::nullopt},
        {"turbidity", JSONValue("0")},
        {"useAsBackground", JSONValue(1)},
        {"groundColor", JSONValue("blue")},
    };
    for (const Case& testCase : cases) {
        JSONObject object = complete;
        if (testCase.replacement) {
            object.set(testCase.key, *testCase.replacement);
        } else {
            object.erase(testCase.key);
        }
        const JSONValue value(object);
        EXPECT_FALSE(SceneSkyBackgroundSettings::fromStorageValue(&value)) << testCase.key;
    }
}

TEST(SceneSkyBackgroundSettingsTest, JSONFormGroundColorOptionalOtherKeysRequired) {
    SceneSkyBackgroundSettings sky = storedDefault();
    const JSONValue encoded = sky.toJSON();
    EXPECT_FALSE(encoded.object()->contains("groundColor"));
    EXPECT_EQ(SceneSkyBackgroundSettings::fromJSON(encoded), sky);

    sky.groundColor = SceneBackgroundColor{0, 0, 0, 0.5};
    EXPECT_EQ(SceneSkyBackgroundSettings::fromJSON(sky.toJSON()), sky);

    // Built from the encoding made before the ground colour was set, so the erased key is the one
    // difference from a value that has just been read successfully.
    JSONObject object = *encoded.object();
    object.erase("useAsLighting");
    EXPECT_THROW(SceneSkyBackgroundSettings::fromJSON(JSONValue(object)), JSONDecodingFailure);
}

TEST(SceneSkyBackgroundValidatorTest, RangesAndMessages) {
    struct Case {
        // A pointer to member lets one table drive different fields, which works because the
        // fields listed are doubles. The ground colour is a different type and has its own test
        // below.
        double SceneSkyBackgroundSettings::*field;
        double value;
        const char* message;
    };
    using Sky = SceneSkyBackgroundSettings;
    // Pairs of values close to a limit bracket it: an azimuth of 2 * M_PI, about 6.2831853, passes
    // and 6.2832 fails. -0.0 compares equal to 0 and is accepted. NaN and infinity get the
    // ordinary range message of their field.
    const Case cases[] = {
        {&Sky::turbidity, 1.5, "The sky blur is outside Mirel's supported range."},
        {&Sky::horizonElevation, 6.283185, ""},
        {&Sky::horizonElevation, -6.2832,
         "The sky horizon elevation is outside Mirel's supported range."},
        {&Sky::sunAzimuth, 2 * M_PI, ""},
        {&Sky::sunAzimuth, 6.2832, "The sky sun azimuth is outside Mirel's supported range."},
        {&Sky::sunAzimuth, -0.0, ""},
        {&Sky::sunElevation, -0.1, "The sky sun elevation is outside Mirel's supported range."},
        {&Sky::upperAtmosphereScattering, 2,
         "The sky atmosphere scattering is outside Mirel's supported range."},
        {&Sky::groundAlbedo, NAN, "The sky ground albedo is outside Mirel's supported range."},
        {&Sky::gamma, 1.01, "The sky gamma is outside Mirel's supported range."},
        {&Sky::exposure, 1, ""},
        {&Sky::exposure, 1.01, "The sky exposure is outside Mirel's supported range."},
        {&Sky::brightness, -1, "The sky brightness is outside Mirel's supported range."},
        {&Sky::contrast, INFINITY, "The sky contrast is outside Mirel's supported range."},
        {&Sky::saturation, 10, ""},
        {&Sky::saturation, 10.01, "The sky saturation is outside Mirel's supported range."},
        {&Sky::backgroundIntensity, 11,
         "The sky background intensity is outside Mirel's supported range."},
        {&Sky::lightingIntensity, -1,
         "The sky lighting intensity is outside Mirel's supported range."},
    };
    for (const Case& testCase : cases) {
        SceneSkyBackgroundSettings sky = storedDefault();
        sky.*testCase.field = testCase.value;
        EXPECT_EQ(backgroundFailureMessage([&] { SceneSkyBackgroundValidator::validated(sky); }),
                  testCase.message)
            << testCase.value;
    }
}

// Order is proved by breaking several fields at once. With alpha 1.2 and gamma 5 the ground colour
// is reported, so it comes before gamma; once albedo is 2 as well, albedo is reported, so it comes
// first of the three.
TEST(SceneSkyBackgroundValidatorTest, GroundColorIsCheckedAfterAlbedoAndBeforeGamma) {
    constexpr const char* kGround = "The sky ground color is outside Mirel's supported range.";
    SceneSkyBackgroundSettings sky = storedDefault();
    sky.groundColor = SceneBackgroundColor{0, 0, 0, 1.2};
    sky.gamma = 5;
    EXPECT_EQ(backgroundFailureMessage([&] { SceneSkyBackgroundValidator::validated(sky); }),
              kGround);
    sky.groundAlbedo = 2;
    EXPECT_EQ(backgroundFailureMessage([&] { SceneSkyBackgroundValidator::validated(sky); }),
              "The sky ground albedo is outside Mirel's supported range.");
    const auto failure =
        testing::domainFailureOf([&] { SceneSkyBackgroundValidator::validated(sky); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->retryable);
    EXPECT_EQ(failure->suggestedAction, "Choose a valid procedural sky value.");
}

// The editor range includes both ends, -M_PI / 2 and M_PI / 2, about 1.5708 either way. The value
// 6.283185 lies outside it, though the validator accepts it, so a stored sky can hold a horizon
// the editor range doesn't contain.
TEST(SceneSkyBackgroundLimitsTest, EditorHorizonIsNarrowerThanStoredRange) {
    EXPECT_TRUE(SceneSkyBackgroundLimits::editorHorizonElevation.contains(-M_PI / 2));
    EXPECT_TRUE(SceneSkyBackgroundLimits::editorHorizonElevation.contains(M_PI / 2));
    EXPECT_FALSE(SceneSkyBackgroundLimits::editorHorizonElevation.contains(6.283185));
}

}  // namespace
}  // namespace mirel::scene
