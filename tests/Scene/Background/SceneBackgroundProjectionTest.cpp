/*
 * Background settings are read from a document's environment and written back into it, and a
 * second projection decides from the result whether alpha must be preserved. Reading covers two
 * layouts: the current one under "background", and an older one made of separate keys, which is
 * used when "background" is absent. Writing produces the current layout, keeps the older keys in
 * step and preserves keys it does not know. Most tests start from a fixture environment, change
 * one thing, and then compare the settings, the stored keys or the failure message. Successful
 * writes are often read again to show that nothing was lost.
 */
#include <gtest/gtest.h>

#include "BackgroundTestSupport.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/SceneBackgroundTransparencyProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using testing::json;
using testing::member;

constexpr const char* kSuggestedAction = "Reopen or re-import a valid Mirel project.";

SceneDocument documentWithEnvironment(const JSONValue& environment) {
    SceneDocument document;
    document.canvas.width = 1920;
    document.canvas.height = 1080;
    document.environment = environment;
    return document;
}

// The fixture is read anew on each call, so a test can change its document freely and call this
// again to get an untouched one to compare with.
SceneDocument storedDocument() {
    return documentWithEnvironment(
        json(mirel::testing::readFixture("Scene/Background/stored-environment.json")));
}

// The message of the projection failure thrown by `call` ("" when it succeeds), checking the flags
// that every read and write failure of the projection carries.
template <typename Call>
std::string projectionFailure(Call call) {
    // Only SceneDomainFailure is caught; another exception escapes and fails the test. Since
    // success gives "", a table can list accepted and refused input side by side with an empty
    // message for the accepted ones.
    try {
        call();
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidBackground);
        EXPECT_FALSE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_EQ(failure.suggestedAction, kSuggestedAction);
        return failure.message;
    }
    return "";
}

// An empty optional removes the key, while JSONValue(nullptr) stores an explicit null. The two
// must stay distinct because the reader treats them differently for several keys.
JSONValue backgroundWith(const char* key, std::optional<JSONValue> value) {
    // member() returns a reference into the temporary document. The object is copied within the
    // same statement, before that temporary is destroyed; keeping the reference instead would
    // leave it dangling.
    JSONObject background = *member(storedDocument().environment, "background").object();
    if (value) {
        background.set(key, *value);
    } else {
        background.erase(key);
    }
    return background;
}

TEST(SceneBackgroundProjectionTest, ReadsTheCurrentForm) {
    const SceneBackgroundSettings settings = SceneBackgroundProjection::settings(storedDocument());
    EXPECT_EQ(settings.mode, SceneBackgroundMode::linear);
    EXPECT_EQ(settings.color, (SceneBackgroundColor{0.2, 0.4, 0.6, 1}));
    EXPECT_EQ(settings.linear.easing, SceneBackgroundGradientEasing::easeOutSine);
    EXPECT_TRUE(settings.linear.noiseEnabled);
    EXPECT_TRUE(settings.radial.isThreeDimensional);
    EXPECT_EQ(settings.gradientPreset.presetID.rawValue, "Night Fade");
    ASSERT_TRUE(settings.image);
    EXPECT_EQ(settings.image->reference.assetID, "asset_photo");
    // The fixture fills the image slot only; the other two media slots are independent of it and
    // stay empty.
    EXPECT_FALSE(settings.desktopImage || settings.video);
    EXPECT_EQ(settings.sky.turbidity, 0.25);
}

// Mode, colour and linear settings are required, so removing one makes the whole background
// malformed. Radial, gradient preset and sky may be missing, but once present they must be
// readable, and null does not count as missing. The image slot is more lenient and takes null as
// no image. Each part reports its own message, except the required ones, which share the general
// one.
TEST(SceneBackgroundProjectionTest, CurrentFormMissingAndUnreadableKeys) {
    constexpr const char* kBackground = "The stored project background is malformed.";
    struct Case {
        const char* key;
        std::optional<JSONValue> value;  // nothing removes the key
        const char* message;
    };
    // The mode text "gradientPreset" is refused although the enum has a value of that name, so
    // enumerator names cannot be assumed to be the stored spellings. The colour without alpha is
    // refused too, because the current form requires all four components.
    const Case cases[] = {
        {"mode", std::nullopt, kBackground},
        {"mode", JSONValue("gradientPreset"), kBackground},
        {"mode", JSONValue(1), kBackground},
        {"color", std::nullopt, kBackground},
        {"color", json(R"({"red": 1, "green": 1, "blue": 1})"), kBackground},
        {"linear", std::nullopt, kBackground},
        {"linear", JSONValue(nullptr), kBackground},
        {"radial", std::nullopt, ""},
        {"radial", JSONValue(nullptr), "The stored radial background is malformed."},
        {"gradientPreset", std::nullopt, ""},
        {"gradientPreset", json(R"({"presetId": 5})"), "The stored gradient preset is malformed."},
        {"image", JSONValue(nullptr), ""},
        {"image", json(R"({"reference": "asset_photo"})"),
         "The stored background media is malformed."},
        {"video", json(R"({})"), "The stored background media is malformed."},
        {"sky", std::nullopt, ""},
        {"sky", JSONValue(nullptr), "The stored procedural sky is malformed."},
        {"sky", json(R"({"turbidity": 0})"), "The stored procedural sky is malformed."},
    };
    for (const Case& testCase : cases) {
        // Each case starts from a fresh fixture, so a key removed or broken by one case does not
        // affect the next.
        JSONObject environment = *storedDocument().environment.object();
        environment.set("background", backgroundWith(testCase.key, testCase.value));
        const SceneDocument changed = documentWithEnvironment(JSONValue(environment));
        EXPECT_EQ(projectionFailure([&] { SceneBackgroundProjection::settings(changed); }),
                  testCase.message)
            << testCase.key;
    }
}

// Shows which values stand in for the missing keys. Mode, colour and linear settings are left in
// place because their absence is a failure, not a default.
TEST(SceneBackgroundProjectionTest, CurrentFormDefaultsForMissingKeys) {
    JSONObject environment = *storedDocument().environment.object();
    JSONObject background = *member(JSONValue(environment), "background").object();
    for (const char* key : {"radial", "gradientPreset", "sky", "image"}) {
        background.erase(key);
    }
    environment.set("background", background);
    const SceneBackgroundSettings settings =
        SceneBackgroundProjection::settings(documentWithEnvironment(JSONValue(environment)));
    EXPECT_EQ(settings.radial, SceneBackgroundSettings::workspaceDefault().radial);
    EXPECT_EQ(settings.gradientPreset, SceneGradientPresetBackgroundSettings{});
    EXPECT_EQ(settings.sky, SceneBackgroundSettings::storedDefaultSky());
    // Pins the actual number as well, since the comparison above would still pass if
    // storedDefaultSky() itself changed and altered how documents without a sky are read.
    EXPECT_EQ(settings.sky.saturation, 8);
    EXPECT_FALSE(settings.image);
}

// Reading has two stages. A red of 2 is a valid number, so the colour is parsed, and only the
// range check on the finished settings refuses it.
TEST(SceneBackgroundProjectionTest, CurrentFormIsValidated) {
    JSONObject environment = *storedDocument().environment.object();
    environment.set(
        "background",
        backgroundWith("color", json(R"({"red": 2, "green": 0, "blue": 0, "alpha": 1})")));
    // projectionFailure() does not fit here because it expects retryable to be false, whereas a
    // range failure is retryable.
    const auto failure = testing::domainFailureOf([&] {
        SceneBackgroundProjection::settings(documentWithEnvironment(JSONValue(environment)));
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "The background color is outside Mirel's supported range.");
    EXPECT_TRUE(failure->retryable);
}

// Without a "background" key the settings are put together from backgroundGradient,
// backgroundColor and transparentBackground, each of which may be missing.
TEST(SceneBackgroundProjectionTest, ReadsTheOlderForm) {
    const JSONValue gradient = json(R"({
        "startColor": {"red": 0, "green": 0, "blue": 0, "alpha": 1},
        "endColor": {"red": 1, "green": 1, "blue": 1, "alpha": 1}, "angleDegrees": 90})");
    const SceneBackgroundSettings linear = SceneBackgroundProjection::settings(
        documentWithEnvironment(JSONObject{{"backgroundGradient", gradient}}));
    EXPECT_EQ(linear.mode, SceneBackgroundMode::linear);
    // An angle of 90 degrees becomes a line from (0.5, 1) to an end point with y 0. The x
    // coordinate is compared with a tolerance because it may carry a rounding error from the
    // conversion, while y must be exact.
    EXPECT_NEAR(linear.linear.startPoint.x, 0.5, 1e-12);
    EXPECT_EQ(linear.linear.startPoint.y, 1);
    EXPECT_EQ(linear.linear.endPoint.y, 0);
    EXPECT_EQ(linear.linear.easing, SceneBackgroundGradientEasing::linear);

    // The transparent flag decides the mode even when a gradient is stored, but the gradient is
    // still read into the linear settings, so switching the mode back later does not lose it.
    const SceneBackgroundSettings transparent =
        SceneBackgroundProjection::settings(documentWithEnvironment(
            JSONObject{{"backgroundGradient", gradient}, {"transparentBackground", true}}));
    EXPECT_EQ(transparent.mode, SceneBackgroundMode::transparent);
    EXPECT_EQ(transparent.linear, linear.linear);

    // An empty environment gives the workspace defaults, and so does one with a null colour and a
    // false flag. Here null counts as missing, in contrast to most keys of the current form.
    SceneBackgroundSettings white = SceneBackgroundSettings::workspaceDefault();
    EXPECT_EQ(SceneBackgroundProjection::settings(documentWithEnvironment(JSONObject{})), white);
    EXPECT_EQ(SceneBackgroundProjection::settings(documentWithEnvironment(
                  JSONObject{{"backgroundColor", nullptr}, {"transparentBackground", false}})),
              white);
    // From here the variable holds translucent black. A stored colour replaces just the default
    // colour, and its alpha of 0.5 is kept.
    white.color = {0, 0, 0, 0.5};
    EXPECT_EQ(SceneBackgroundProjection::settings(documentWithEnvironment(
                  JSONObject{{"backgroundColor", white.color.storageValue()}})),
              white);
}

// Older keys may be missing, but a present one must be complete. The colour lacks alpha, the
// gradient lacks both of its colours, and the flag is text instead of a boolean; each gives its
// own message.
TEST(SceneBackgroundProjectionTest, OlderFormFailures) {
    struct Case {
        const char* key;
        JSONValue value;
        const char* message;
    };
    const Case cases[] = {
        {"backgroundColor", json(R"({"red": 1, "green": 1, "blue": 1})"),
         "The stored legacy background color is malformed."},
        {"backgroundGradient", json(R"({"angleDegrees": 90})"),
         "The stored legacy background gradient is malformed."},
        {"transparentBackground", JSONValue("yes"),
         "The stored legacy background mode is malformed."},
    };
    for (const Case& testCase : cases) {
        const SceneDocument document =
            documentWithEnvironment(JSONObject{{testCase.key, testCase.value}});
        EXPECT_EQ(projectionFailure([&] { SceneBackgroundProjection::settings(document); }),
                  testCase.message);
    }
    // An environment that is no object fails before either layout is considered.
    EXPECT_EQ(projectionFailure(
                  [] { SceneBackgroundProjection::settings(documentWithEnvironment(json("[]"))); }),
              "The project environment cannot store background settings.");
    // The mere presence of "background" selects the current layout, even when its value is null.
    // The reader does not fall back to the older keys or to the defaults in that case.
    EXPECT_EQ(projectionFailure([] {
                  SceneBackgroundProjection::settings(
                      documentWithEnvironment(json(R"({"background": null})")));
              }),
              "The stored project background is malformed.");
}

// Two writes follow each other, first to a solid colour and then to transparent. The second starts
// from the output of the first, so foreign keys have to survive repeated writing.
TEST(SceneBackgroundProjectionTest, WritingKeepsForeignKeysAndLegacyKeysInStep) {
    const SceneDocument original = storedDocument();
    SceneBackgroundSettings settings = SceneBackgroundProjection::settings(original);

    settings.mode = SceneBackgroundMode::color;
    // Emptying the slot must remove the stored "image" key, which is checked below; a leftover key
    // would bring the image back on the next read.
    settings.image.reset();
    const SceneDocument colored = SceneBackgroundProjection::applying(settings, original);
    const JSONValue& environment = colored.environment;
    EXPECT_EQ(member(environment, "lightingNote"), JSONValue("kept by the background projection"));
    EXPECT_EQ(member(environment, "environmentPreset"),
              member(original.environment, "environmentPreset"));
    // The older keys describe the new mode: the flag is written as false and the gradient is
    // removed. If the gradient stayed, a reader of the older layout would still see a linear
    // background.
    EXPECT_EQ(member(environment, "transparentBackground"), JSONValue(false));
    EXPECT_FALSE(environment.object()->contains("backgroundGradient"));
    const JSONValue& background = member(environment, "background");
    EXPECT_EQ(member(background, "mode"), JSONValue("color"));
    EXPECT_EQ(member(background, "layoutVersion"), JSONValue(3));
    EXPECT_FALSE(background.object()->contains("image"));
    // Unknown keys are kept at every depth tested, from the background itself down to the start
    // point inside the linear settings. This works because each part is written over its stored
    // predecessor, not built from nothing.
    EXPECT_EQ(member(member(background, "color"), "swatch"), JSONValue("sea"));
    EXPECT_EQ(member(member(background, "linear"), "dither"), JSONValue(2));
    EXPECT_EQ(member(member(member(background, "linear"), "startPoint"), "handle"),
              JSONValue("top"));
    EXPECT_EQ(member(member(background, "gradientPreset"), "favourite"), JSONValue(true));
    EXPECT_EQ(SceneBackgroundProjection::settings(colored), settings);

    settings.mode = SceneBackgroundMode::transparent;
    const SceneDocument transparent = SceneBackgroundProjection::applying(settings, colored);
    EXPECT_EQ(member(transparent.environment, "transparentBackground"), JSONValue(true));
    EXPECT_EQ(member(member(transparent.environment, "background"), "layoutVersion"), JSONValue(3));

    // Nothing else of the document changes, and the input stays as it was.
    SceneDocument expected = colored;
    // Taking over the new environment and then comparing whole documents proves that no other
    // field changed, without naming the fields.
    expected.environment = transparent.environment;
    EXPECT_EQ(transparent, expected);
    EXPECT_EQ(original, storedDocument());
}

// The fixture already holds a gradient, so the values checked here must come from the default
// linear settings and not from the stored ones.
TEST(SceneBackgroundProjectionTest, WritingLinearRefreshesTheLegacyGradient) {
    SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
    settings.mode = SceneBackgroundMode::linear;
    const SceneDocument written = SceneBackgroundProjection::applying(settings, storedDocument());
    const JSONValue& gradient = member(written.environment, "backgroundGradient");
    EXPECT_EQ(member(gradient, "angleDegrees"), JSONValue(270));
    EXPECT_EQ(member(member(gradient, "startColor"), "green"), JSONValue(0.5));
    // The older colour key is written in linear mode as well, although the gradient is what is
    // shown.
    EXPECT_EQ(member(written.environment, "backgroundColor"), settings.color.storageValue());
}

// Both new slots start as copies of the fixture's image, so they carry a full presentation, and
// then get a reference of their own. Distinct asset ids, kinds and origins would reveal slots that
// were mixed up on the way through storage.
TEST(SceneBackgroundProjectionTest, WritingRoundTripsEveryMediaSlot) {
    SceneBackgroundSettings settings = SceneBackgroundProjection::settings(storedDocument());
    settings.mode = SceneBackgroundMode::desktopImage;
    settings.desktopImage = settings.image;
    settings.desktopImage->reference = {"asset_wall", SceneBackgroundMediaKind::image,
                                        SceneBackgroundMediaOrigin::desktopSnapshot};
    settings.video = settings.image;
    settings.video->reference = {"asset_clip", SceneBackgroundMediaKind::video,
                                 SceneBackgroundMediaOrigin::importedFile};
    settings.video->videoPlayback = SceneBackgroundVideoPlayback{false, 1, 2};
    const SceneDocument written = SceneBackgroundProjection::applying(settings, storedDocument());
    EXPECT_EQ(SceneBackgroundProjection::settings(written), settings);

    // The document written before contains a video, so this checks that writing deletes the old
    // key instead of merely leaving it out of new output.
    settings.video.reset();
    const SceneDocument cleared = SceneBackgroundProjection::applying(settings, written);
    EXPECT_FALSE(member(cleared.environment, "background").object()->contains("video"));
}

// Writing needs an object to merge into. A background that is no object is refused, not
// overwritten, and an environment of null is not turned into an empty object.
TEST(SceneBackgroundProjectionTest, WritingFailures) {
    const SceneBackgroundSettings& settings = SceneBackgroundSettings::workspaceDefault();
    EXPECT_EQ(projectionFailure([&] {
                  SceneBackgroundProjection::applying(
                      settings, documentWithEnvironment(json(R"({"background": 5})")));
              }),
              "The stored project background is not editable.");
    EXPECT_EQ(projectionFailure([&] {
                  SceneBackgroundProjection::applying(settings,
                                                      documentWithEnvironment(json("null")));
              }),
              "The project environment cannot store background settings.");
    // A legacy document gains the current form.
    const SceneDocument upgraded =
        SceneBackgroundProjection::applying(settings, documentWithEnvironment(JSONObject{}));
    EXPECT_EQ(SceneBackgroundProjection::settings(upgraded), settings);
}

// Alpha is needed when the active mode can let something show through. Each case changes the
// workspace defaults a little, and values that belong to an inactive mode must not count.
TEST(SceneBackgroundTransparencyProjectionTest, AlphaRuleByMode) {
    struct Case {
        void (*change)(SceneBackgroundSettings&);
        bool requiresAlpha;
    };
    const Case cases[] = {
        {[](SceneBackgroundSettings&) {}, false},
        {[](SceneBackgroundSettings& s) { s.color.alpha = 0.5; }, true},
        {[](SceneBackgroundSettings& s) {
             s.mode = SceneBackgroundMode::linear;
             // Just below 1 is already enough, and one translucent end of the gradient decides for
             // the whole.
             s.linear.endColor.alpha = 0.99;
         },
         true},
        {[](SceneBackgroundSettings& s) {
             s.mode = SceneBackgroundMode::linear;
             // The solid colour is fully transparent here, yet linear mode looks at the gradient's
             // own colours, so the answer stays false.
             s.color.alpha = 0;
         },
         false},
        {[](SceneBackgroundSettings& s) {
             s.mode = SceneBackgroundMode::radial;
             s.radial.startColor.alpha = 0;
         },
         true},
        {[](SceneBackgroundSettings& s) { s.mode = SceneBackgroundMode::gradientPreset; }, false},
        {[](SceneBackgroundSettings& s) {
             s.mode = SceneBackgroundMode::gradientPreset;
             // The answer depends on which preset is chosen: the default one in the case above
             // needs no alpha, while this one and "Custom" do.
             s.gradientPreset.presetID.rawValue = "Earl Gray";
         },
         true},
        {[](SceneBackgroundSettings& s) {
             s.mode = SceneBackgroundMode::gradientPreset;
             s.gradientPreset.presetID.rawValue = "Custom";
         },
         true},
        {[](SceneBackgroundSettings& s) { s.mode = SceneBackgroundMode::sky; }, false},
        {[](SceneBackgroundSettings& s) {
             s.mode = SceneBackgroundMode::sky;
             // Sky mode alone does not make the background opaque; a sky that is not used as the
             // background leaves alpha to be preserved.
             s.sky.useAsBackground = false;
         },
         true},
        {[](SceneBackgroundSettings& s) { s.mode = SceneBackgroundMode::transparent; }, true},
    };
    for (const Case& testCase : cases) {
        SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
        testCase.change(settings);
        // The settings are first written into an empty environment because the rule takes a
        // document, so each case also passes through the stored form.
        const SceneDocument document =
            SceneBackgroundProjection::applying(settings, documentWithEnvironment(JSONObject{}));
        EXPECT_EQ(SceneBackgroundTransparencyProjection::requiresAlphaPreservation(document),
                  testCase.requiresAlpha)
            << toString(settings.mode);
    }
}

// The fixture's colour has alpha 1, so image mode needs no alpha at first. Lowering only that
// colour's alpha to 0.5 changes the answer, with the image left as it was.
TEST(SceneBackgroundTransparencyProjectionTest, MediaModesUseTheSolidColorAlpha) {
    SceneBackgroundSettings settings = SceneBackgroundProjection::settings(storedDocument());
    settings.mode = SceneBackgroundMode::image;
    const SceneDocument opaque = SceneBackgroundProjection::applying(settings, storedDocument());
    EXPECT_FALSE(SceneBackgroundTransparencyProjection::requiresAlphaPreservation(opaque));
    settings.color.alpha = 0.5;
    const SceneDocument translucent =
        SceneBackgroundProjection::applying(settings, storedDocument());
    EXPECT_TRUE(SceneBackgroundTransparencyProjection::requiresAlphaPreservation(translucent));
    // An unreadable environment throws here too, so callers must be ready for a failure and not
    // just for true or false.
    EXPECT_THROW(SceneBackgroundTransparencyProjection::requiresAlphaPreservation(
                     documentWithEnvironment(json("5"))),
                 SceneDomainFailure);
}

}  // namespace
}  // namespace mirel::scene
