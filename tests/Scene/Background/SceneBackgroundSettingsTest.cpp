/*
 * Exercises the combined background settings: the raw texts of the modes, the workspace default,
 * the JSON form, and the validator that covers color, gradients, sky and media slots. Validator
 * cases start from a fresh copy of the workspace default, which an earlier test shows to be valid,
 * and then change just the part under test. The outcome is compared as text, where an empty
 * message stands for accepted settings. Media records come from one builder, and their kind and
 * origin decide which slot accepts them.
 */
#include <gtest/gtest.h>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/Background/SceneBackgroundValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using testing::backgroundFailureMessage;
using testing::json;

constexpr const char* kWrongSlot = "The background media is stored in the wrong slot.";
constexpr const char* kColorOutOfRange = "The background color is outside Mirel's supported range.";

// Builds a media record that is valid in the slot matching its kind and origin. Tests break it on
// purpose through the arguments, for example by passing an identifier with a space.
SceneBackgroundMediaSettings backgroundMedia(SceneBackgroundMediaKind kind,
                                             SceneBackgroundMediaOrigin origin,
                                             std::string assetID = "asset_one") {
    SceneBackgroundMediaSettings settings;
    settings.reference = {std::move(assetID), kind, origin};
    settings.presentation = {SceneBackgroundMediaContentMode::fill, 0, 1, 1};
    // Playback settings are filled in for video alone, so an image record leaves that optional
    // empty.
    if (kind == SceneBackgroundMediaKind::video) {
        settings.videoPlayback = SceneBackgroundVideoPlayback{true, 0, 0};
    }
    return settings;
}

TEST(SceneBackgroundModeTest, RawTextsInOrder) {
    const char* texts[] = {"color",         "linear", "radial", "gradient_preset", "image",
                           "desktop_image", "video",  "sky",    "transparent"};
    // The loop below indexes texts by the length of the mode list, so a size mismatch has to stop
    // the test before it reads past the array.
    ASSERT_EQ(std::size(texts), kAllSceneBackgroundModes.size());
    for (std::size_t index = 0; index < kAllSceneBackgroundModes.size(); ++index) {
        EXPECT_EQ(toString(kAllSceneBackgroundModes[index]), texts[index]);
        EXPECT_EQ(sceneBackgroundModeFromString(texts[index]), kAllSceneBackgroundModes[index]);
    }
    // Lookup is exact: the camel case spelling of "gradient_preset" and a capitalised "Color" both
    // yield nothing instead of a near match.
    EXPECT_FALSE(sceneBackgroundModeFromString("gradientPreset"));
    EXPECT_FALSE(sceneBackgroundModeFromString("Color"));
}

TEST(SceneBackgroundSettingsTest, WorkspaceDefaultIsValidOpaqueWhite) {
    const SceneBackgroundSettings& defaults = SceneBackgroundSettings::workspaceDefault();
    EXPECT_EQ(defaults.mode, SceneBackgroundMode::color);
    EXPECT_EQ(defaults.color, (SceneBackgroundColor{1, 1, 1, 1}));
    EXPECT_EQ(defaults.linear.easing, SceneBackgroundGradientEasing::easeInCubic);
    EXPECT_EQ(defaults.radial.endPoint, (SceneBackgroundPoint{0, 1}));
    EXPECT_EQ(defaults.gradientPreset.presetID.rawValue, "Warm Flame");
    EXPECT_EQ(defaults.sky.gamma, 0.45);
    EXPECT_EQ(defaults.sky.saturation, 0);
    EXPECT_FALSE(defaults.image || defaults.desktopImage || defaults.video);
    EXPECT_EQ(SceneBackgroundValidator::validated(defaults), defaults);
    // The stored default sky is placed into settings already known to be valid, so a throw here
    // can come only from the sky values.
    SceneBackgroundSettings storedSky = defaults;
    storedSky.sky = SceneBackgroundSettings::storedDefaultSky();
    EXPECT_NO_THROW(SceneBackgroundValidator::validated(storedSky));
}

// An absent key (linear, gradientPreset, sky) and an explicit null (radial, image) end the same
// way: the workspace default stays in place. Mode and color are taken from the text, so white
// becomes black here.
TEST(SceneBackgroundSettingsTest, JSONFormFillsMissingSubSettingsFromDefaults) {
    const SceneBackgroundSettings decoded = SceneBackgroundSettings::fromJSON(json(R"({
        "mode": "sky", "color": {"red": 0, "green": 0, "blue": 0, "alpha": 1},
        "radial": null, "image": null})"));
    SceneBackgroundSettings expected = SceneBackgroundSettings::workspaceDefault();
    expected.mode = SceneBackgroundMode::sky;
    expected.color = {0, 0, 0, 1};
    EXPECT_EQ(decoded, expected);
}

// Mode and color have no fallback. The last text shows that defaults replace a whole missing
// sub-setting but do not complete a partial one: a sky object holding just turbidity is refused.
TEST(SceneBackgroundSettingsTest, JSONFormRefusesMissingColorOrUnknownMode) {
    for (const char* text :
         {R"({"mode": "sky"})",
          R"({"mode": "gradientPreset", "color": {"red": 0, "green": 0, "blue": 0, "alpha": 1}})",
          R"({"color": {"red": 0, "green": 0, "blue": 0, "alpha": 1}})",
          R"({"mode": "color", "color": {"red": 0, "green": 0, "blue": 0, "alpha": 1},
              "sky": {"turbidity": 1}})"}) {
        EXPECT_THROW(SceneBackgroundSettings::fromJSON(json(text)), JSONDecodingFailure) << text;
    }
}

TEST(SceneBackgroundSettingsTest, JSONFormRoundTripsMediaAndUnknownKeysAndOmitsEmptySlots) {
    SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
    const JSONValue plain = settings.toJSON();
    // Empty media slots are left out of the written object, not written as null, while the other
    // sub-settings are written even when they equal the defaults.
    for (const char* key : {"image", "desktopImage", "video"}) {
        EXPECT_FALSE(plain.object()->contains(key)) << key;
    }
    for (const char* key : {"mode", "color", "linear", "radial", "gradientPreset", "sky"}) {
        EXPECT_TRUE(plain.object()->contains(key)) << key;
    }
    settings.mode = SceneBackgroundMode::video;
    settings.video =
        backgroundMedia(SceneBackgroundMediaKind::video, SceneBackgroundMediaOrigin::importedFile);
    // The settings type has no member for this key, so it travels in extensionFields. The nested
    // array checks that more than plain scalars survive the round trip.
    settings.extensionFields.set("futureSetting", json(R"({"a": [1, 2]})"));
    EXPECT_EQ(SceneBackgroundSettings::fromJSON(settings.toJSON()), settings);
}

TEST(SceneBackgroundValidatorTest, ColorRangeAndSubValidatorsInOrder) {
    struct Case {
        // A plain function pointer is enough because the lambdas below capture nothing; a case
        // that needs outside state would not convert to it.
        void (*change)(SceneBackgroundSettings&);
        const char* message;
    };
    // The color range includes both ends and has no tolerance: alpha 0 passes, -0.0 passes because
    // it compares equal to 0, and 1.0000001 fails.
    const Case cases[] = {
        {[](SceneBackgroundSettings& s) { s.color.alpha = 0; }, ""},
        {[](SceneBackgroundSettings& s) { s.color.red = -0.0; }, ""},
        {[](SceneBackgroundSettings& s) { s.color.red = 1.0000001; }, kColorOutOfRange},
        {[](SceneBackgroundSettings& s) { s.color.green = -0.1; }, kColorOutOfRange},
        {[](SceneBackgroundSettings& s) { s.linear.endPoint = s.linear.startPoint; },
         "The linear background endpoints must be different."},
        {[](SceneBackgroundSettings& s) {
             // Two parts are broken at once to pin the order. The radial message is expected, so
             // radial settings must be checked before the gradient preset.
             s.radial.endPoint = s.radial.startPoint;
             s.gradientPreset.presetID.rawValue = "";
         },
         "The radial background center and radius point must differ."},
        {[](SceneBackgroundSettings& s) {
             // The same trick for the next pair: with both the preset and the sky broken, the
             // preset message must win.
             s.gradientPreset.presetID.rawValue = " ";
             s.sky.turbidity = 2;
         },
         "The gradient preset identifier is invalid."},
        {[](SceneBackgroundSettings& s) { s.sky.turbidity = 2; },
         "The sky blur is outside Mirel's supported range."},
        {[](SceneBackgroundSettings& s) {
             // Kind and origin fit the image slot, so the slot check passes and the space in the
             // identifier is what gets refused.
             s.image = backgroundMedia(SceneBackgroundMediaKind::image,
                                       SceneBackgroundMediaOrigin::importedFile, "bad id");
         },
         "The background media settings are outside Mirel's supported range."},
    };
    for (const Case& testCase : cases) {
        SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
        testCase.change(settings);
        EXPECT_EQ(backgroundFailureMessage([&] { SceneBackgroundValidator::validated(settings); }),
                  testCase.message);
    }
}

TEST(SceneBackgroundValidatorTest, EachMediaSlotHoldsOnlyItsOwnKind) {
    using Kind = SceneBackgroundMediaKind;
    using Origin = SceneBackgroundMediaOrigin;
    using Slot = std::optional<SceneBackgroundMediaSettings> SceneBackgroundSettings::*;
    struct Case {
        // A pointer to member lets one loop fill three different slots, since they share the same
        // optional type.
        Slot slot;
        Kind kind;
        Origin origin;
        const char* message;
    };
    const Case cases[] = {
        {&SceneBackgroundSettings::image, Kind::image, Origin::importedFile, ""},
        {&SceneBackgroundSettings::image, Kind::image, Origin::desktopSnapshot, kWrongSlot},
        {&SceneBackgroundSettings::image, Kind::video, Origin::importedFile, kWrongSlot},
        {&SceneBackgroundSettings::desktopImage, Kind::image, Origin::desktopSnapshot, ""},
        {&SceneBackgroundSettings::desktopImage, Kind::image, Origin::importedFile, kWrongSlot},
        {&SceneBackgroundSettings::video, Kind::video, Origin::importedFile, ""},
        {&SceneBackgroundSettings::video, Kind::image, Origin::importedFile, kWrongSlot},
    };
    for (const Case& testCase : cases) {
        SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
        // Member access binds tighter than the pointer-to-member operator, so this reads the slot
        // from testCase first and then applies it to settings.
        settings.*testCase.slot = backgroundMedia(testCase.kind, testCase.origin);
        EXPECT_EQ(backgroundFailureMessage([&] { SceneBackgroundValidator::validated(settings); }),
                  testCase.message);
    }
    // With the slots filled together the mode is still color, so media that the current mode does
    // not show is accepted and kept.
    SceneBackgroundSettings all = SceneBackgroundSettings::workspaceDefault();
    all.image = backgroundMedia(Kind::image, Origin::importedFile);
    all.desktopImage = backgroundMedia(Kind::image, Origin::desktopSnapshot);
    all.video = backgroundMedia(Kind::video, Origin::importedFile);
    EXPECT_EQ(SceneBackgroundValidator::validated(all), all);

    const auto failure = testing::domainFailureOf([] {
        SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
        settings.video = backgroundMedia(Kind::image, Origin::importedFile);
        SceneBackgroundValidator::validated(settings);
    });
    // The lines below dereference the failure, so the test has to stop here if none was raised.
    // Unlike the preset and linear validators, a wrong slot is reported as not retryable.
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->retryable);
    EXPECT_TRUE(failure->projectUnchanged);
    EXPECT_EQ(failure->suggestedAction, "Choose the background media again.");
}

}  // namespace
}  // namespace mirel::scene
