/*
 * Covers one gradient preset choice, an identifier plus a noise switch, in its two written forms
 * and in its validator. The stored form writes the key presetId and returns nothing for unreadable
 * input, whereas the coding form uses presetID and throws. Neither reader checks the identifier
 * text beyond its type; the length and character rules belong to the validator.
 */
#include <gtest/gtest.h>

#include <string>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneGradientPresetBackgroundValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using testing::backgroundFailureMessage;
using testing::json;

SceneGradientPresetBackgroundSettings preset(std::string id, bool noise = false) {
    return {SceneGradientPresetID{std::move(id)}, noise};
}

TEST(SceneGradientPresetBackgroundSettingsTest, DefaultIsWarmFlameWithoutNoise) {
    EXPECT_EQ(SceneGradientPresetBackgroundSettings{}, preset("Warm Flame"));
}

TEST(SceneGradientPresetBackgroundSettingsTest, StoredFormReading) {
    struct Case {
        const char* text;
        std::optional<SceneGradientPresetBackgroundSettings> expected;
    };
    // When both spellings are present, presetId wins over presetID, and the identifier is not
    // trimmed. A missing noiseEnabled reads as false, but null or the number 1 makes the whole
    // value unreadable.
    const Case cases[] = {
        {R"({"presetID": "Night Fade"})", preset("Night Fade")},
        {R"({"presetId": "Warm Flame", "presetID": "Night Fade", "noiseEnabled": true})",
         preset("Warm Flame", true)},
        {R"({"presetId": " Warm Flame "})", preset(" Warm Flame ")},
        {R"({"presetId": 5})", std::nullopt},
        {R"({"presetId": "Warm Flame", "noiseEnabled": null})", std::nullopt},
        {R"({"presetId": "Warm Flame", "noiseEnabled": 1})", std::nullopt},
        {R"({"noiseEnabled": true})", std::nullopt},
        {R"(["Warm Flame"])", std::nullopt},
        {R"("Warm Flame")", std::nullopt},
    };
    for (const Case& testCase : cases) {
        const JSONValue value = json(testCase.text);
        EXPECT_EQ(SceneGradientPresetBackgroundSettings::fromStorageValue(&value),
                  testCase.expected)
            << testCase.text;
    }
    // A null pointer stands for an absent stored value and also reads as nothing.
    EXPECT_FALSE(SceneGradientPresetBackgroundSettings::fromStorageValue(nullptr));
}

TEST(SceneGradientPresetBackgroundSettingsTest, StoredFormWritingKeepsPreservedKeys) {
    // The previous object is the base of the new one. Its presetID stays "Night Fade" beside the
    // new presetId "Warm Flame", which does no harm because reading prefers presetId.
    const JSONValue previous = json(R"({"presetID": "Night Fade", "extra": 1})");
    EXPECT_EQ(preset("Warm Flame").storageValue(&previous),
              json(R"({"presetID": "Night Fade", "extra": 1, "presetId": "Warm Flame",
                       "noiseEnabled": false})"));
    // A previous value that is not an object has no keys to keep, so a fresh object is written.
    const JSONValue array = json("[1]");
    EXPECT_EQ(preset("Warm Flame").storageValue(&array),
              json(R"({"presetId": "Warm Flame", "noiseEnabled": false})"));
}

TEST(SceneGradientPresetBackgroundSettingsTest, CodingFormUsesPresetIDKey) {
    EXPECT_EQ(preset("Night Fade", true).toJSON(),
              json(R"({"presetID": "Night Fade", "noiseEnabled": true})"));
    EXPECT_EQ(
        SceneGradientPresetBackgroundSettings::fromJSON(json(R"({"presetID": "Warm Flame"})")),
        preset("Warm Flame"));
    // Here a null noiseEnabled counts as absent and gives false, while the stored form refuses it.
    EXPECT_EQ(SceneGradientPresetBackgroundSettings::fromJSON(
                  json(R"({"presetID": "Warm Flame", "noiseEnabled": null, "other": 1})")),
              preset("Warm Flame"));
    for (const char* text :
         {R"({"presetId": "Warm Flame"})", R"({"presetID": "Warm Flame", "noiseEnabled": "yes"})",
          R"({"presetID": 7})"}) {
        EXPECT_THROW(SceneGradientPresetBackgroundSettings::fromJSON(json(text)),
                     JSONDecodingFailure)
            << text;
    }
}

TEST(SceneGradientPresetBackgroundValidatorTest, IdentifierRules) {
    constexpr const char* kInvalid = "The gradient preset identifier is invalid.";
    struct Case {
        std::string id;
        const char* message;
    };
    // The length limit is 256 bytes of UTF-8, not characters. The accented letter takes two bytes,
    // so 254 + 2 = 256 passes and 255 + 2 = 257 fails although it is just 256 characters. A
    // leading space is allowed, but blank text, a line feed, a zero width joiner and the byte FF,
    // which valid UTF-8 cannot contain, are refused.
    const Case cases[] = {
        {"Warm Flame", ""},
        {" Warm Flame", ""},
        {"", kInvalid},
        {" \n\t\u3000", kInvalid},
        {"Warm Flame\n", kInvalid},
        {"Warm\u200DFlame", kInvalid},
        {std::string(256, 'a'), ""},
        {std::string(257, 'a'), kInvalid},
        {std::string(254, 'a') + "\u00E9", ""},
        {std::string(255, 'a') + "\u00E9", kInvalid},
        {"Bad\xFF", kInvalid},
    };
    for (const Case& testCase : cases) {
        const SceneGradientPresetBackgroundSettings settings = preset(testCase.id, true);
        // For accepted identifiers the inner check also confirms that the settings come back
        // unchanged. For refused ones the throw leaves the lambda before that comparison.
        EXPECT_EQ(backgroundFailureMessage([&] {
                      EXPECT_EQ(SceneGradientPresetBackgroundValidator::validated(settings),
                                settings);
                  }),
                  testCase.message)
            << testCase.id;
    }
    const auto failure = testing::domainFailureOf(
        [] { SceneGradientPresetBackgroundValidator::validated(preset("")); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->retryable);
    EXPECT_TRUE(failure->projectUnchanged);
    EXPECT_EQ(failure->suggestedAction, "Choose a valid gradient preset.");
}

}  // namespace
}  // namespace mirel::scene
