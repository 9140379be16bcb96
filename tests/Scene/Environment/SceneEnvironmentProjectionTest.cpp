/*
 * Checks how scene environment settings are decoded, read from a document, written back into it
 * and validated. Small builders turn JSON text into a document, and expectFailure compares what a
 * call throws with a complete expected failure. The projection tests go both ways: settings()
 * takes the record under "environmentPreset" or falls back to the workspace default, and
 * applying() merges settings into a copy of the document. The validator tests then start from a
 * valid value, change one thing per table row and expect either the same value back or one fixed
 * failure. Two failures recur throughout: malformed for stored data that cannot be decoded,
 * invalid for data that decodes but breaks a rule.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentImageValidator.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Mirel/Scene/Environment/SceneEnvironmentValidator.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"

namespace mirel::scene {
namespace {

using testing::imageMedia;
using testing::json;
using testing::validRecord;

// Both expected failures come from the validator itself, so the tables below settle which of the
// two a case yields. Their code, message and flags are spelled out literally at the end of
// SettingsRules.
const SceneDomainFailure kMalformed = SceneEnvironmentValidator::malformedFailure();
const SceneDomainFailure kInvalid = SceneEnvironmentValidator::invalidSettingsFailure();

// A stored "environmentPreset" object with the four required members.
constexpr const char* kRequiredMembers =
    R"("presetID": "mirel.environment.studio", "simpleLightingEnabled": false,
       "reflectionProbeEnabled": true, "reflectionProbeIntensity": 150)";

// Replaces the whole environment section and leaves the rest of the document as constructed, so
// there is no asset record for an image to refer to unless a test adds one.
SceneDocument documentWithEnvironment(const std::string& environmentJSON) {
    SceneDocument document;
    document.environment = json(environmentJSON);
    return document;
}

// Takes the members as bare text without their braces, so callers can append more after a comma.
// The section around the record has its own mode "color", which must not be mistaken for the mode
// of the record.
SceneDocument documentWithStored(const std::string& members) {
    return documentWithEnvironment(R"({"mode": "color", "environmentPreset": {)" + members + "}}");
}

// An action that returns normally is reported by the line after it. An exception of another type
// is not caught here and leaves the test, which GoogleTest counts as a failure too.
void expectFailure(const std::function<void()>& action, const SceneDomainFailure& expected) {
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure, expected);
    }
}

TEST(SceneEnvironmentSettingsTest, WorkspaceDefault) {
    const SceneEnvironmentSettings& settings = SceneEnvironmentSettings::workspaceDefault();
    EXPECT_EQ(settings.mode, SceneEnvironmentMode::environmentPreset);
    EXPECT_EQ(settings.presetID, "mirel.environment.ref-hdr");
    EXPECT_TRUE(settings.simpleLightingEnabled);
    EXPECT_TRUE(settings.reflectionProbeEnabled);
    EXPECT_EQ(settings.reflectionProbeIntensity, 200);
    EXPECT_FALSE(settings.image.has_value());
    EXPECT_EQ(settings.gradientPreset.presetID.rawValue, "Warm Flame");
    EXPECT_FALSE(settings.gradientPreset.noiseEnabled);
    EXPECT_EQ(settings.linear.startColor, (SceneBackgroundColor{1, 0.5, 0, 1}));
    EXPECT_EQ(settings.linear.endColor, (SceneBackgroundColor{1, 0, 0, 1}));
    EXPECT_EQ(settings.linear.startPoint, (SceneBackgroundPoint{0.5, 0}));
    EXPECT_EQ(settings.linear.endPoint, (SceneBackgroundPoint{0.5, 1}));
    EXPECT_EQ(settings.linear.easing, SceneBackgroundGradientEasing::easeInCubic);
    // The default has to pass the validator because applying() validates what it is given, and
    // later tests write the default or small changes of it.
    EXPECT_NO_THROW(SceneEnvironmentValidator::validated(settings));
}

TEST(SceneEnvironmentSettingsTest, CodingFormDefaultsAndRequiredKeys) {
    // A null mode and a null image count as absent, the unknown key "other" is ignored, and the
    // missing linear and gradientPreset members are filled from the workspace default.
    const auto decoded = SceneEnvironmentSettings::fromJSON(json(
        R"({"mode": null, "image": null, "presetID": "p", "simpleLightingEnabled": true,
            "reflectionProbeEnabled": false, "reflectionProbeIntensity": 3, "other": 1})"));
    // Three fields are changed here although the text gives four: simpleLightingEnabled is true in
    // the text and in the default alike.
    SceneEnvironmentSettings expected = SceneEnvironmentSettings::workspaceDefault();
    expected.presetID = "p";
    expected.reflectionProbeEnabled = false;
    expected.reflectionProbeIntensity = 3;
    EXPECT_EQ(decoded, expected);

    SceneEnvironmentSettings withImage = expected;
    withImage.mode = SceneEnvironmentMode::image;
    withImage.image = imageMedia();
    EXPECT_EQ(SceneEnvironmentSettings::fromJSON(withImage.toJSON()), withImage);
    // An empty image is left out of the object instead of being written as null. That leaves seven
    // keys: the mode, the preset ID, the lighting flag, the two probe members, the gradient preset
    // and the linear gradient.
    EXPECT_FALSE(expected.toJSON().object()->contains("image"));
    EXPECT_EQ(expected.toJSON().object()->size(), 7u);

    // The first text lacks presetID and the second reflectionProbeIntensity; neither has a
    // fallback. The third shows that a mode may be null or absent, but an unknown name is refused
    // and not replaced by the default.
    for (const char* broken :
         {R"({"simpleLightingEnabled": true, "reflectionProbeEnabled": true,
              "reflectionProbeIntensity": 1})",
          R"({"presetID": "p", "simpleLightingEnabled": true, "reflectionProbeEnabled": true})",
          R"({"mode": "sky", "presetID": "p", "simpleLightingEnabled": true,
              "reflectionProbeEnabled": true, "reflectionProbeIntensity": 1})"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(SceneEnvironmentSettings::fromJSON(json(broken)), JSONDecodingFailure);
    }
}

TEST(SceneEnvironmentProjectionTest, ReadsDefaultWhenNothingIsStored) {
    // The second section has content but no "environmentPreset" key, which still counts as nothing
    // stored. Its colour has a red component alone, and reading succeeds because this neighbour is
    // not part of the record.
    for (const char* environment : {"{}", R"({"mode": "color", "color": {"red": 1}})"}) {
        SCOPED_TRACE(environment);
        const SceneDocument document = documentWithEnvironment(environment);
        const SceneEnvironmentSettings read = SceneEnvironmentProjection::settings(document);
        EXPECT_EQ(read, SceneEnvironmentSettings::workspaceDefault());
        // storedSettings() gives the same answer as settings() when no record exists, so the
        // default is supplied on both routes.
        EXPECT_EQ(SceneEnvironmentProjection::storedSettings(document), read);
        // The default passes the same rules as a stored record: written and read back, it is the
        // same record.
        EXPECT_EQ(SceneEnvironmentProjection::settings(
                      SceneEnvironmentProjection::applying(read, document)),
                  read);
    }
}

TEST(SceneEnvironmentProjectionTest, ReadsStoredRecordFillingOptionalMembers) {
    // The record has no mode of its own here. The expected environmentPreset is the default for a
    // missing mode, not the "color" of the surrounding section.
    const auto settings =
        SceneEnvironmentProjection::settings(documentWithStored(kRequiredMembers));
    EXPECT_EQ(settings.mode, SceneEnvironmentMode::environmentPreset);
    EXPECT_EQ(settings.presetID, "mirel.environment.studio");
    EXPECT_FALSE(settings.simpleLightingEnabled);
    EXPECT_EQ(settings.reflectionProbeIntensity, 150);
    EXPECT_EQ(settings.linear, SceneEnvironmentSettings::defaultLinear());
    EXPECT_EQ(settings.gradientPreset, SceneEnvironmentSettings::defaultGradientPreset());
    EXPECT_FALSE(settings.image.has_value());

    // Reads the optional members the first record left out. An intensity of 2000 is the upper
    // limit and still accepted, a null image reads as no image, and a gradient preset may consist
    // of its presetId alone.
    const auto linear = SceneEnvironmentProjection::settings(documentWithStored(
        R"("presetID": "p", "simpleLightingEnabled": true, "reflectionProbeEnabled": false,
           "reflectionProbeIntensity": 2000, "mode": "linear", "image": null,
           "gradientPreset": {"presetId": "Night Fade"})"));
    EXPECT_EQ(linear.mode, SceneEnvironmentMode::linear);
    EXPECT_EQ(linear.reflectionProbeIntensity, 2000);
    EXPECT_EQ(linear.gradientPreset.presetID.rawValue, "Night Fade");
}

TEST(SceneEnvironmentProjectionTest, ReadFailures) {
    // A std::string is needed because the cases append to it with +, which does not work between
    // two character pointers.
    const std::string required = kRequiredMembers;
    struct Case {
        const char* name;
        SceneDocument document;
        SceneDomainFailure expected;
    };
    // The rows run from the outside in: the section, the record, then single members. A missing
    // record reads as the default, but a record that is present and null is malformed. The token
    // 1e999 is valid JSON yet larger than a double can hold, about 1.8e308, so it fails as
    // malformed. The last two rows decode without trouble and break a rule instead, which is why
    // they expect kInvalid.
    const Case cases[] = {
        {"section is an array", documentWithEnvironment("[]"), kMalformed},
        {"section is a string", documentWithEnvironment(R"("env")"), kMalformed},
        {"record is a string", documentWithEnvironment(R"({"environmentPreset": "x"})"),
         kMalformed},
        {"record is null", documentWithEnvironment(R"({"environmentPreset": null})"), kMalformed},
        {"unknown mode", documentWithStored(required + R"(, "mode": "sky")"), kMalformed},
        {"mode not a string", documentWithStored(required + R"(, "mode": 1)"), kMalformed},
        {"no reflectionProbeEnabled",
         documentWithStored(R"("presetID": "p", "simpleLightingEnabled": true,
                               "reflectionProbeIntensity": 1)"),
         kMalformed},
        {"presetID not a string",
         documentWithStored(R"("presetID": 5, "simpleLightingEnabled": true,
                               "reflectionProbeEnabled": true, "reflectionProbeIntensity": 1)"),
         kMalformed},
        {"intensity as a string",
         documentWithStored(R"("presetID": "p", "simpleLightingEnabled": true,
                               "reflectionProbeEnabled": true, "reflectionProbeIntensity": "1")"),
         kMalformed},
        {"intensity token beyond a double",
         documentWithStored(R"("presetID": "p", "simpleLightingEnabled": true,
                               "reflectionProbeEnabled": true, "reflectionProbeIntensity": 1e999)"),
         kMalformed},
        {"image is an empty object", documentWithStored(required + R"(, "image": {})"), kMalformed},
        {"linear incomplete",
         documentWithStored(required + R"(, "linear": {"startColor": {"red": 1}})"), kMalformed},
        {"gradient preset unreadable", documentWithStored(required + R"(, "gradientPreset": 3)"),
         kMalformed},
        {"intensity 2000.5", documentWithStored(R"("presetID": "p", "simpleLightingEnabled": true,
                               "reflectionProbeEnabled": true, "reflectionProbeIntensity": 2000.5)"),
         kInvalid},
        {"preset id with a slash",
         documentWithStored(R"("presetID": "a/b", "simpleLightingEnabled": true,
                               "reflectionProbeEnabled": true, "reflectionProbeIntensity": 1)"),
         kInvalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectFailure([&] { SceneEnvironmentProjection::settings(c.document); }, c.expected);
    }
}

TEST(SceneEnvironmentProjectionTest, ReadingChecksTheImageAsset) {
    SceneEnvironmentSettings settings = SceneEnvironmentSettings::workspaceDefault();
    // applying() accepts an image whose asset the document does not list; the missing asset is
    // noticed when the document is read. That lets the test build the broken state through the
    // normal write path.
    settings.image = imageMedia("asset_env");
    SceneDocument document =
        SceneEnvironmentProjection::applying(settings, documentWithEnvironment("{}"));
    // This failure has its own code, resourceIntegrityFailed. The record itself is well formed and
    // within its limits, so neither kMalformed nor kInvalid fits.
    expectFailure([&] { SceneEnvironmentProjection::settings(document); },
                  SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                                     "The environment refers to a missing project asset.", false,
                                     true, std::nullopt, "Choose the environment image again."));

    // The same document becomes readable once its assets hold a record for the ID the image refers
    // to. The record is built from the same media value, so the two agree.
    document.revision = 1;
    document.assets.push_back(
        validRecord(imageMedia("asset_env"), "png", SceneProjectMediaDestination::environment)
            .storageValue());
    EXPECT_EQ(SceneEnvironmentProjection::settings(document), settings);
}

TEST(SceneEnvironmentProjectionTest, ApplyingRewritesOnlyItsOwnKeys) {
    // Unknown members are planted at each level applying() passes through: beside the record,
    // inside it, in the image's reference and presentation, and in the two gradient objects. A
    // merge that replaced one of these objects whole would lose its extra member.
    const SceneDocument document = documentWithEnvironment(R"({
        "mode": "color", "radial": {"keep": true},
        "environmentPreset": {"mode": "image", "custom": [1],
            "image": {"reference": {"assetID": "asset_old", "note": 1},
                      "presentation": {"contentMode": "fit", "extra": "x"}},
            "linear": {"keepLinear": 2}, "gradientPreset": {"presetId": "Old", "keepPreset": 3}}
    })");
    SceneEnvironmentSettings settings = SceneEnvironmentSettings::workspaceDefault();
    settings.mode = SceneEnvironmentMode::image;
    settings.image = imageMedia("asset_new");
    // Negative zero compares equal to zero, so it lies inside the allowed range and the comparison
    // at the end of the test does not depend on the sign that is read back.
    settings.reflectionProbeIntensity = -0.0;

    const SceneDocument written = SceneEnvironmentProjection::applying(settings, document);
    const JSONObject& section = *written.environment.object();
    // The section's own mode stays "color" although the settings say image, because the new mode
    // belongs in the record one level down.
    EXPECT_EQ(section.at("mode"), JSONValue("color"));
    EXPECT_EQ(section.at("radial"), json(R"({"keep": true})"));
    const JSONObject& stored = *section.at("environmentPreset").object();
    EXPECT_EQ(stored.at("custom"), json("[1]"));
    EXPECT_EQ(stored.at("mode"), JSONValue("image"));
    // The old record had no presetID, so this member was added and not just overwritten.
    EXPECT_EQ(stored.at("presetID"), JSONValue("mirel.environment.ref-hdr"));
    // The note survives even though the asset ID beside it changes from asset_old to asset_new:
    // members are merged by key, whether or not the object still describes the same asset.
    EXPECT_EQ(stored.at("image").object()->at("reference").object()->at("note"), JSONValue(1));
    EXPECT_EQ(stored.at("image").object()->at("presentation").object()->at("extra"),
              JSONValue("x"));
    EXPECT_EQ(stored.at("linear").object()->at("keepLinear"), JSONValue(2));
    EXPECT_EQ(stored.at("gradientPreset").object()->at("keepPreset"), JSONValue(3));
    EXPECT_EQ(document.environment.object()->at("environmentPreset").object()->at("mode"),
              JSONValue("image"));  // the input document is untouched

    // Clearing the image removes the stored object whole, including the unknown members kept a
    // moment ago. The mode is still image, so the read at the end also shows that image mode
    // without an image is a valid record and needs no asset.
    SceneEnvironmentSettings withoutImage = settings;
    withoutImage.image.reset();
    const SceneDocument cleared = SceneEnvironmentProjection::applying(withoutImage, written);
    EXPECT_FALSE(cleared.environment.object()->at("environmentPreset").object()->contains("image"));
    EXPECT_EQ(SceneEnvironmentProjection::settings(cleared), withoutImage);
}

TEST(SceneEnvironmentProjectionTest, ApplyingFailures) {
    const auto settings = SceneEnvironmentSettings::workspaceDefault();
    // There is no object to merge into when the section is an array or the record a string.
    // Writing refuses these with the same failure as reading and does not overwrite them.
    expectFailure(
        [&] { SceneEnvironmentProjection::applying(settings, documentWithEnvironment("[]")); },
        kMalformed);
    expectFailure(
        [&] {
            SceneEnvironmentProjection::applying(
                settings, documentWithEnvironment(R"({"environmentPreset": "x"})"));
        },
        kMalformed);
    // Validation comes before the document is looked at.
    SceneEnvironmentSettings invalid = settings;
    // Both inputs are bad here. The array section alone gives kMalformed, as in the first case, so
    // getting kInvalid proves the order of the checks.
    invalid.presetID = "";
    expectFailure(
        [&] { SceneEnvironmentProjection::applying(invalid, documentWithEnvironment("[]")); },
        kInvalid);
}

TEST(SceneEnvironmentValidatorTest, SettingsRules) {
    // NaN is neither below zero nor above 2000, so a range check that looks for values outside the
    // limits would let it pass. It needs a row of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Change = std::function<void(SceneEnvironmentSettings&)>;
    struct Case {
        const char* name;
        Change change;
        bool valid;
    };
    // Each change is applied to a fresh workspace default, so a refusal can be traced to that one
    // change. The default mode is environmentPreset, yet a bad linear colour or a blank gradient
    // preset is refused as well: the parts the mode does not use are checked too.
    const Case cases[] = {
        {"default", [](auto&) {}, true},
        {"240 characters", [](auto& s) { s.presetID = std::string(240, 'p'); }, true},
        {"241 characters", [](auto& s) { s.presetID = std::string(241, 'p'); }, false},
        {"240 characters over 1024 bytes",
         [](auto& s) {
             // The ID must respect a limit in characters and one in bytes. An e with two combining
             // accents takes 1 + 2 + 2 = 5 bytes, so 240 of them stay at the character limit but
             // come to 1200 bytes, over 1024.
             s.presetID.clear();
             for (int index = 0; index < 240; ++index) {
                 s.presetID += "e\u0301\u0301";  // one character of 5 bytes
             }
         },
         false},
        {"slash in linear mode",
         [](auto& s) {
             // The preset ID is checked even though linear mode has no use for it.
             s.mode = SceneEnvironmentMode::linear;
             s.presetID = "a/b";
         },
         false},
        {"backslash", [](auto& s) { s.presetID = "a\\b"; }, false},
        {"tab", [](auto& s) { s.presetID = "a\tb"; }, false},
        {"empty", [](auto& s) { s.presetID = ""; }, false},
        {"intensity 2000", [](auto& s) { s.reflectionProbeIntensity = 2000; }, true},
        {"intensity minus zero", [](auto& s) { s.reflectionProbeIntensity = -0.0; }, true},
        {"intensity 2000.5", [](auto& s) { s.reflectionProbeIntensity = 2000.5; }, false},
        {"intensity NaN", [&](auto& s) { s.reflectionProbeIntensity = nan; }, false},
        {"linear out of range", [](auto& s) { s.linear.startColor.red = 2; }, false},
        {"blank gradient preset", [](auto& s) { s.gradientPreset.presetID.rawValue = " "; }, false},
        {"environment image", [](auto& s) { s.image = imageMedia(); }, true},
        {"image blur 300.5",
         [](auto& s) {
             // A fault inside the image is reported as kInvalid at this level, not with the image
             // validator's own message about blur, saturation and scale.
             s.image = imageMedia();
             s.image->presentation.blurRadius = 300.5;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneEnvironmentSettings settings = SceneEnvironmentSettings::workspaceDefault();
        c.change(settings);
        if (c.valid) {
            // A valid value must come back unchanged: validation neither clamps nor normalises
            // what it accepts.
            EXPECT_EQ(SceneEnvironmentValidator::validated(settings), settings);
        } else {
            expectFailure([&] { SceneEnvironmentValidator::validated(settings); }, kInvalid);
        }
    }
    // Spelling both failures out guards the constants used in the tests above, which would
    // otherwise follow a changed message or flag unnoticed. The two share a code and differ in
    // message, advice and the first flag.
    EXPECT_EQ(kInvalid, SceneDomainFailure(SceneDomainFailure::Code::invalidEnvironment,
                                           "The scene environment settings are invalid.", true,
                                           true, std::nullopt,
                                           "Choose a valid environment source and lighting "
                                           "settings."));
    EXPECT_EQ(kMalformed,
              SceneDomainFailure(SceneDomainFailure::Code::invalidEnvironment,
                                 "The stored scene environment is malformed.", false, true,
                                 std::nullopt, "Reopen or re-import a valid Mirel project."));
}

TEST(SceneEnvironmentImageValidatorTest, ImageRules) {
    using Change = std::function<void(SceneBackgroundMediaSettings&)>;
    struct Case {
        const char* name;
        Change change;
        bool valid;
    };
    // The limits row sits exactly on the upper bounds, blur 300, saturation 1 and scale 10, and
    // must pass; the rows for 300.5, 1.5 and 11 go just beyond them.
    const Case cases[] = {
        {"imported image", [](auto&) {}, true},
        {"limits",
         [](auto& m) {
             m.presentation = {SceneBackgroundMediaContentMode::stretch, 300, 1, 10};
         },
         true},
        {"video",
         [](auto& m) {
             // Playback is filled in along with the kind so that the media is a complete video. It
             // is then refused for being a video and not for lacking its playback settings.
             m.reference.kind = SceneBackgroundMediaKind::video;
             m.videoPlayback = SceneBackgroundVideoPlayback{};
         },
         false},
        {"desktop snapshot",
         [](auto& m) { m.reference.origin = SceneBackgroundMediaOrigin::desktopSnapshot; }, false},
        {"playback on an image", [](auto& m) { m.videoPlayback = SceneBackgroundVideoPlayback{}; },
         false},
        {"blur 300.5", [](auto& m) { m.presentation.blurRadius = 300.5; }, false},
        {"saturation 1.5", [](auto& m) { m.presentation.saturation = 1.5; }, false},
        {"scale 11", [](auto& m) { m.presentation.scale = 11; }, false},
        {"bad asset id", [](auto& m) { m.reference.assetID = "nope"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneBackgroundMediaSettings image = imageMedia();
        c.change(image);
        if (c.valid) {
            EXPECT_EQ(SceneEnvironmentImageValidator::validated(image), image);
        } else {
            // The expected failure is the same for each refused row, so its text about ranges also
            // answers a video, a desktop snapshot or a bad asset ID.
            expectFailure([&] { SceneEnvironmentImageValidator::validated(image); },
                          SceneDomainFailure(SceneDomainFailure::Code::invalidEnvironment,
                                             "The environment image settings are outside the "
                                             "supported range.",
                                             true, true, std::nullopt,
                                             "Use blur 0...300, saturation 0...1, and scale "
                                             "0...10."));
        }
    }
}

}  // namespace
}  // namespace mirel::scene
