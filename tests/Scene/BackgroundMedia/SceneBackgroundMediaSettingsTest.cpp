/*
 * Pins the rules for background media settings: which values the validator accepts, how the stored
 * form merges over an earlier JSON tree, and how the coding form decodes. The two readers report
 * trouble differently. For the defects tested here fromStorageValue returns an empty optional,
 * out-of-range values included, while fromJSON throws a JSONDecodingFailure that names the kind of
 * defect and leaves ranges unchecked. Most cases start from the imageMedia or videoMedia fixture
 * or from a JSON text, and compare whole values. The tests share no mutable state, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundMediaValidator.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"

namespace mirel::scene {
namespace {

using testing::imageMedia;
using testing::json;
using testing::text;
using testing::videoMedia;

// Needed for pieces longer than one char, which the fill constructor of std::string cannot repeat.
// A count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count) {
    std::string result;
    for (int index = 0; index < count; ++index) {
        result += piece;
    }
    return result;
}

// The limit counts characters as a reader sees them, not bytes or scalars. The prefix takes 6, so
// 174 more reach 180 and 175 more exceed it. The row of accented letters holds 6 + 174 * 2 = 354
// scalars and must still pass. The prefix is case-sensitive and may stand alone. A single dot
// passes but two in a row do not, and 0xff is refused because that byte never occurs in UTF-8.
TEST(SceneBackgroundMediaValidatorTest, AssetIDRule) {
    struct Case {
        std::string id;
        bool valid;
    };
    const Case cases[] = {
        {"asset_", true},
        {"asset_" + std::string(174, 'x'), true},     // 180 characters
        {"asset_" + std::string(175, 'x'), false},    // 181 characters
        {"asset_" + repeated("e\u0301", 174), true},  // 180 characters of two scalars each
        {"asset_a.b", true},
        {"asset_caf\u00e9-\u6f22\u5b57_9", true},
        {"Asset_x", false},
        {"asset_a..b", false},
        {"asset_a/b", false},
        {"asset_a b", false},
        {"asset_a\tb", false},
        {"asset_\xff", false},
        {"image_x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // All rows share the same two assertions, so the id is what tells a failing row apart.
        SCOPED_TRACE(c.id);
        if (c.valid) {
            EXPECT_NO_THROW(SceneBackgroundMediaValidator::validateAssetID(c.id));
        } else {
            EXPECT_THROW(SceneBackgroundMediaValidator::validateAssetID(c.id), SceneDomainFailure);
        }
    }
}

// Each row makes at most one change to a fixture. The two unchanged rows show that the fixtures
// pass by themselves, so a refusal in another row comes from its change.
TEST(SceneBackgroundMediaValidatorTest, SettingsRules) {
    // The lambdas marked [&] refer to these two locals, so both must be declared before the table
    // and outlive it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::function<void(SceneBackgroundMediaSettings&)> change;
        bool valid;
        // Rows that leave this out get the image fixture. A row that writes through
        // videoPlayback-> must set it to true, because the image fixture has no playback and the
        // optional would be empty.
        bool video = false;
    };
    // Upper limits are inclusive: blur 512 passes, and the very next double, from nextafter,
    // fails. Minus zero compares equal to zero, so it is not a negative blur. NaN has its own rows
    // because ordered comparisons with it are false, so a check written as "below 0 or above 512"
    // would let it through. Playback must be present for a video and absent for an image, and a
    // desktop snapshot can only be an image.
    const Case cases[] = {
        {"unchanged image", [](auto&) {}, true},
        {"unchanged video", [](auto&) {}, true, true},
        {"blur 512", [](auto& m) { m.presentation.blurRadius = 512; }, true},
        {"blur above 512",
         [](auto& m) { m.presentation.blurRadius = std::nextafter(512.0, 1000.0); }, false},
        {"blur minus zero", [](auto& m) { m.presentation.blurRadius = -0.0; }, true},
        {"blur negative", [](auto& m) { m.presentation.blurRadius = -0.5; }, false},
        {"blur NaN", [&](auto& m) { m.presentation.blurRadius = nan; }, false},
        {"blur infinity", [&](auto& m) { m.presentation.blurRadius = infinity; }, false},
        {"saturation 3", [](auto& m) { m.presentation.saturation = 3; }, true},
        {"saturation above 3", [](auto& m) { m.presentation.saturation = 3.0001; }, false},
        {"scale 0", [](auto& m) { m.presentation.scale = 0; }, true},
        {"scale 20", [](auto& m) { m.presentation.scale = 20; }, true},
        {"scale above 20", [](auto& m) { m.presentation.scale = 20.5; }, false},
        {"bad asset id", [](auto& m) { m.reference.assetID = "x"; }, false},
        {"image with playback", [](auto& m) { m.videoPlayback = SceneBackgroundVideoPlayback{}; },
         false},
        {"video without playback", [](auto& m) { m.videoPlayback.reset(); }, false, true},
        {"desktop snapshot video",
         [](auto& m) { m.reference.origin = SceneBackgroundMediaOrigin::desktopSnapshot; }, false,
         true},
        {"desktop snapshot image",
         [](auto& m) { m.reference.origin = SceneBackgroundMediaOrigin::desktopSnapshot; }, true},
        {"timeline start 86400", [](auto& m) { m.videoPlayback->timelineStartSeconds = 86400; },
         true, true},
        {"timeline start 86400.5", [](auto& m) { m.videoPlayback->timelineStartSeconds = 86400.5; },
         false, true},
        {"negative source offset", [](auto& m) { m.videoPlayback->sourceTimeOffsetSeconds = -1; },
         false, true},
        {"NaN source offset", [&](auto& m) { m.videoPlayback->sourceTimeOffsetSeconds = nan; },
         false, true},
        {"video not looping", [](auto& m) { m.videoPlayback->loops = false; }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's change from reaching the next.
        SceneBackgroundMediaSettings media = c.video ? videoMedia() : imageMedia();
        c.change(media);
        if (c.valid) {
            // On success validated hands back settings equal to its input, so it must not clamp or
            // normalize a value to make it fit.
            EXPECT_EQ(SceneBackgroundMediaValidator::validated(media), media);
            continue;
        }
        // EXPECT_THROW would check only the type. Catching the failure lets the row compare its
        // content as well: each refused row, the bad asset id included, must give this one code
        // and these texts, with no hint of which field was wrong. Another exception type passes
        // this catch and fails the test.
        try {
            SceneBackgroundMediaValidator::validated(media);
            ADD_FAILURE() << "accepted";
        } catch (const SceneDomainFailure& failure) {
            EXPECT_EQ(failure, SceneDomainFailure(
                                   SceneDomainFailure::Code::invalidBackground,
                                   "The background media settings are outside Mirel's supported "
                                   "range.",
                                   true, true, std::nullopt,
                                   "Choose valid media presentation and playback values."));
        }
    }
}

// Members the settings know are overwritten and others survive at each level. Here assetID goes
// from asset_old to asset_new, kind and origin are added, and extra, note, filter and rate stay as
// they were.
TEST(SceneBackgroundMediaSettingsStorageTest, WritesOverEarlierTreeKeepingUnknownMembers) {
    const JSONValue previous = json(R"({
        "extra": 1,
        "reference": {"assetID": "asset_old", "note": "kept"},
        "presentation": {"contentMode": "fit", "filter": {"a": [1, 2]}},
        "videoPlayback": {"loops": false, "rate": 2}
    })");
    SceneBackgroundMediaSettings video = videoMedia("asset_new");
    // The values are loops, timelineStartSeconds and sourceTimeOffsetSeconds, in that order.
    video.videoPlayback = SceneBackgroundVideoPlayback{false, 1.5, 2};
    EXPECT_EQ(video.storageValue(&previous), json(R"({
        "extra": 1,
        "reference": {"assetID": "asset_new", "kind": "video", "origin": "imported_file",
                      "note": "kept"},
        "presentation": {"contentMode": "fit", "blurRadius": 0, "saturation": 1, "scale": 1,
                         "filter": {"a": [1, 2]}},
        "videoPlayback": {"loops": false, "timelineStartSeconds": 1.5,
                          "sourceTimeOffsetSeconds": 2, "rate": 2}
    })"));

    // Without playback the member goes; a non-object member is replaced by an object.
    const JSONValue oddPrevious =
        json(R"({"reference": "asset_x", "presentation": 5, "videoPlayback": {"loops": true}})");
    // The text under reference and the number under presentation have no members to keep, so whole
    // objects take their place. The old videoPlayback must not survive the merge: an image with
    // playback is invalid, and the stored tree could not be read back.
    EXPECT_EQ(imageMedia("asset_x").storageValue(&oddPrevious), json(R"({
        "reference": {"assetID": "asset_x", "kind": "image", "origin": "imported_file"},
        "presentation": {"contentMode": "fill", "blurRadius": 4, "saturation": 1, "scale": 1}
    })"));

    // A root that is not an object counts as no earlier tree at all.
    const JSONValue notAnObject = json("[1]");
    EXPECT_EQ(imageMedia().storageValue(&notAnObject), imageMedia().storageValue());
}

TEST(SceneBackgroundMediaSettingsStorageTest, ReadsStoredFormAndRefusesEveryDefect) {
    const std::string reference =
        R"("reference": {"assetID": "asset_v", "kind": "video", "origin": "imported_file"})";
    const std::string presentation =
        R"("presentation": {"contentMode": "stretch", "blurRadius": 3, "saturation": 1, "scale": 2})";
    // The extra member holds null to show that an unknown member is skipped whatever its value.
    const JSONValue stored = json("{" + reference + "," + presentation +
                                  R"(, "videoPlayback": {"loops": true, "timelineStartSeconds": 1,
                                  "sourceTimeOffsetSeconds": 0.5}, "unknown": null})");
    auto media = SceneBackgroundMediaSettings::fromStorageValue(&stored);
    // ASSERT ends the test here if the read failed, as the lines below dereference the optional.
    ASSERT_TRUE(media.has_value());
    EXPECT_EQ(media->reference.assetID, "asset_v");
    EXPECT_EQ(media->presentation.contentMode, SceneBackgroundMediaContentMode::stretch);
    EXPECT_EQ(media->presentation.blurRadius, 3.0);  // an integer token reads as a double
    EXPECT_EQ(media->videoPlayback, (SceneBackgroundVideoPlayback{true, 1, 0.5}));

    // The rows cover, in order: two roots that are not objects, a video whose playback is null,
    // blurRadius as text, wrong case in kind and in contentMode, a missing origin, a missing
    // presentation, a number too large for a double (the largest is about 1.8e308), a blur above
    // 512, and a number where loops needs a boolean.
    const char* defects[] = {
        R"(null)",
        R"("text")",
        R"({"reference": {"assetID": "asset_v", "kind": "video", "origin": "imported_file"},
            "presentation": {"contentMode": "fit", "blurRadius": 0, "saturation": 1,
                             "scale": 1}, "videoPlayback": null})",
        R"({"reference": {"assetID": "asset_i", "kind": "image", "origin": "imported_file"},
            "presentation": {"contentMode": "fit", "blurRadius": "3", "saturation": 1,
                             "scale": 1}})",
        R"({"reference": {"assetID": "asset_i", "kind": "Image", "origin": "imported_file"},
            "presentation": {"contentMode": "fit", "blurRadius": 0, "saturation": 1,
                             "scale": 1}})",
        R"({"reference": {"assetID": "asset_i", "kind": "image", "origin": "imported_file"},
            "presentation": {"contentMode": "Fit", "blurRadius": 0, "saturation": 1,
                             "scale": 1}})",
        R"({"reference": {"assetID": "asset_i", "kind": "image"},
            "presentation": {"contentMode": "fit", "blurRadius": 0, "saturation": 1,
                             "scale": 1}})",
        R"({"reference": {"assetID": "asset_i", "kind": "image", "origin": "imported_file"}})",
        R"({"reference": {"assetID": "asset_i", "kind": "image", "origin": "imported_file"},
            "presentation": {"contentMode": "fit", "blurRadius": 1e400, "saturation": 1,
                             "scale": 1}})",
        // Well formed but outside the validator's range.
        R"({"reference": {"assetID": "asset_i", "kind": "image", "origin": "imported_file"},
            "presentation": {"contentMode": "fit", "blurRadius": 600, "saturation": 1,
                             "scale": 1}})",
        R"({"reference": {"assetID": "asset_v", "kind": "video", "origin": "imported_file"},
            "presentation": {"contentMode": "fit", "blurRadius": 0, "saturation": 1, "scale": 1},
            "videoPlayback": {"loops": 1, "timelineStartSeconds": 0,
                              "sourceTimeOffsetSeconds": 0}})",
    };
    for (const char* defect : defects) {
        SCOPED_TRACE(defect);
        // Held in a variable because the reader takes a pointer to the value.
        const JSONValue value = json(defect);
        EXPECT_FALSE(SceneBackgroundMediaSettings::fromStorageValue(&value).has_value());
    }
    // A null pointer gives the same empty result as a JSON null.
    EXPECT_FALSE(SceneBackgroundMediaSettings::fromStorageValue(nullptr).has_value());
}

TEST(SceneBackgroundMediaSettingsStorageTest, RoundTripsThroughStoredForm) {
    // Both kinds are needed, since only the video carries playback. The braced list keeps its two
    // elements alive for the whole loop, so the reference stays valid.
    for (const SceneBackgroundMediaSettings& media : {imageMedia(), videoMedia()}) {
        const JSONValue stored = media.storageValue();
        // An empty optional never equals a value, so a refused read fails here without being
        // dereferenced.
        EXPECT_EQ(SceneBackgroundMediaSettings::fromStorageValue(&stored), media);
    }
}

TEST(SceneBackgroundMediaSettingsCodingTest, CodingFormRoundTripsAndIgnoresUnknownKeys) {
    const SceneBackgroundMediaSettings video = videoMedia();
    EXPECT_EQ(SceneBackgroundMediaSettings::fromJSON(video.toJSON()), video);
    // An image leaves the key out altogether instead of writing null.
    EXPECT_FALSE(imageMedia().toJSON().object()->contains("videoPlayback"));

    // The asset id "x" and the blur of 900 would both fail validation, so a caller that needs
    // valid settings must run the validator after decoding.
    const JSONValue withUnknown = json(R"({
        "reference": {"assetID": "x", "kind": "image", "origin": "desktop_snapshot", "n": 1},
        "presentation": {"contentMode": "fill", "blurRadius": 900, "saturation": 1, "scale": 1},
        "more": true})");
    const auto decoded = SceneBackgroundMediaSettings::fromJSON(withUnknown);
    EXPECT_EQ(decoded.reference.origin, SceneBackgroundMediaOrigin::desktopSnapshot);
    EXPECT_EQ(decoded.presentation.blurRadius, 900);  // no range check on decoding
    // The members n and more are gone after decoding and encoding, whereas storageValue with an
    // earlier tree keeps such members.
    EXPECT_EQ(text(decoded.toJSON()), text(json(R"({
        "reference": {"assetID": "x", "kind": "image", "origin": "desktop_snapshot"},
        "presentation": {"contentMode": "fill", "blurRadius": 900, "saturation": 1, "scale": 1}})")));
}

// Decoding tells defects apart: a key absent at either level is keyNotFound, a text that names no
// known kind is dataCorrupted, and a number in place of a string is typeMismatch.
TEST(SceneBackgroundMediaSettingsCodingTest, CodingFormRequiresEveryKeyButPlayback) {
    struct Case {
        const char* json;
        JSONDecodingFailure::Kind kind;
    };
    const Case cases[] = {
        {R"({"presentation": {"contentMode": "fill", "blurRadius": 0, "saturation": 1,
             "scale": 1}})",
         JSONDecodingFailure::Kind::keyNotFound},
        {R"({"reference": {"assetID": "x", "kind": "image", "origin": "imported_file"},
             "presentation": {"contentMode": "fill", "saturation": 1, "scale": 1}})",
         JSONDecodingFailure::Kind::keyNotFound},
        {R"({"reference": {"assetID": "x", "kind": "picture", "origin": "imported_file"},
             "presentation": {"contentMode": "fill", "blurRadius": 0, "saturation": 1,
             "scale": 1}})",
         JSONDecodingFailure::Kind::dataCorrupted},
        {R"({"reference": {"assetID": 5, "kind": "image", "origin": "imported_file"},
             "presentation": {"contentMode": "fill", "blurRadius": 0, "saturation": 1,
             "scale": 1}})",
         JSONDecodingFailure::Kind::typeMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            // The outer json is the parsing helper, and c.json is the row's text.
            SceneBackgroundMediaSettings::fromJSON(json(c.json));
            ADD_FAILURE() << "decoded";
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, c.kind);
        }
    }
}

// The texts are snake case and differ from the enumerator names, so importedFile is refused where
// imported_file is read. Changing a text would make trees already stored with it unreadable,
// because readers refuse texts they do not know.
TEST(SceneBackgroundMediaSettingsCodingTest, RawTextsAreExactAndCaseSensitive) {
    EXPECT_EQ(toString(SceneBackgroundMediaOrigin::desktopSnapshot), "desktop_snapshot");
    EXPECT_EQ(sceneBackgroundMediaOriginFromString("imported_file"),
              SceneBackgroundMediaOrigin::importedFile);
    EXPECT_FALSE(sceneBackgroundMediaOriginFromString("importedFile").has_value());
    EXPECT_FALSE(sceneBackgroundMediaKindFromString("VIDEO").has_value());
    EXPECT_EQ(sceneBackgroundMediaContentModeFromString("stretch"),
              SceneBackgroundMediaContentMode::stretch);
}

}  // namespace
}  // namespace mirel::scene
