/*
 * Tests how background asset records are read out of a scene document, checked against it and
 * written into it. Assets of several roles share one list, so the tests put audio entries and odd
 * JSON values beside the background records and see which are skipped, which count and which cause
 * a failure. Full validation, the checks of references and the lenient lookup by id are tested
 * apart. The last test shows which JSON numbers are taken as int64.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Background/SceneBackgroundSettings.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetProjection.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Mirel/Scene/Devices/SceneDeviceInstance.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"

namespace mirel::scene {
namespace {

using testing::imageMedia;
using testing::json;
using testing::validRecord;
using testing::videoMedia;

const SceneDomainFailure kDuplicate(SceneDomainFailure::Code::resourceIntegrityFailed,
                                    "The project contains duplicate asset identities.", false, true,
                                    std::nullopt, "Choose a complete Mirel project package.");

// The default revision of 5 is ahead of validRecord's 1; a test that wants a record newer than its
// document must go past 5.
SceneDocument documentWith(std::vector<JSONValue> assets, std::int64_t revision = 5) {
    SceneDocument document;
    document.revision = revision;
    document.assets = std::move(assets);
    return document;
}

// Has just a role and an id, which is enough for the duplicate check to count it.
JSONValue audioEntry(const std::string& id) {
    JSONObject entry;
    entry.set("role", "audio_media");
    entry.set("id", id);
    return entry;
}

// The code and the flags are fixed here because the failures tested with it share them; the
// message and the suggested action vary. Other types of exception are not caught and fail the
// test.
void expectFailure(
    const std::function<void()>& action, const std::string& message,
    const std::string& suggestedAction = "Choose a complete Mirel project package.") {
    try {
        action();
        ADD_FAILURE() << "no failure";
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure, SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                                              message, false, true, std::nullopt, suggestedAction));
    }
}

TEST(SceneBackgroundAssetProjectionTest, ValidatedRecordsKeepsOrderAndSkipsOtherEntries) {
    const auto image = validRecord();
    const auto video = validRecord(videoMedia(), "mp4");
    // The array, the thumbnail, the audio entry and the string are passed over without an error,
    // even though the thumbnail's id is a number. Image and video come out in list order.
    const SceneDocument document = documentWith(
        {json("[1, 2]"), image.storageValue(), json(R"({"role": "thumbnail", "id": 4})"),
         audioEntry("asset_audio"), video.storageValue(), json("\"loose\"")});
    EXPECT_EQ(SceneBackgroundAssetProjection::validatedRecords(document),
              (std::vector<SceneBackgroundAssetRecord>{image, video}));
}

TEST(SceneBackgroundAssetProjectionTest, ValidatedRecordsFailures) {
    const auto image = validRecord();
    SceneBackgroundAssetRecord ahead = validRecord();
    // The record is sound in itself, since 6 follows 5, but a document at revision 5 has not yet
    // reached 6.
    ahead.previousRevision = 5;
    ahead.revision = 6;
    SceneBackgroundAssetRecord carriedOver = ahead;
    // The same revisions, but no longer replayable, which lifts the comparison with the document's
    // revision: this record is accepted at the end of the test.
    carriedOver.replayableImport = false;
    SceneBackgroundAssetRecord badDigest = validRecord();
    // Still a string, so the record can be read. It then fails the validator, whose own message
    // and suggested action come through.
    badDigest.sha256 = "sha256:abc";

    expectFailure(
        [&] {
            // One id under two roles counts as a duplicate, so audio and background assets share
            // one set of ids.
            SceneBackgroundAssetProjection::validatedRecords(
                documentWith({audioEntry("asset_image"), image.storageValue()}));
        },
        kDuplicate.message);
    expectFailure(
        [&] {
            // The role claims a background record, so the entry is not skipped like those of other
            // roles but has to be complete.
            SceneBackgroundAssetProjection::validatedRecords(
                documentWith({json(R"({"role": "background_media", "id": "asset_x"})")}));
        },
        "A stored background asset record is malformed.");
    expectFailure(
        [&] {
            SceneBackgroundAssetProjection::validatedRecords(documentWith({ahead.storageValue()}));
        },
        "The stored background asset history is inconsistent.");
    expectFailure(
        [&] {
            SceneBackgroundAssetProjection::validatedRecords(
                documentWith({badDigest.storageValue()}));
        },
        "The stored background asset metadata is invalid.", "Choose the background media again.");

    EXPECT_EQ(
        SceneBackgroundAssetProjection::validatedRecords(documentWith({carriedOver.storageValue()}))
            .size(),
        1u);
}

TEST(SceneBackgroundAssetProjectionTest, BackgroundReferencesNeedFittingRecords) {
    const auto backgroundImage = validRecord(imageMedia("asset_bg"));
    const auto environmentImage =
        validRecord(imageMedia("asset_env"), "png", SceneProjectMediaDestination::environment);
    const SceneDocument document =
        documentWith({backgroundImage.storageValue(), environmentImage.storageValue()});

    SceneBackgroundSettings background = SceneBackgroundSettings::workspaceDefault();
    background.image = imageMedia("asset_bg");
    EXPECT_NO_THROW(SceneBackgroundAssetProjection::validateReferences(background, document));

    SceneBackgroundSettings missing = background;  // colour mode still checks the image slot
    missing.image = imageMedia("asset_gone");
    SceneBackgroundSettings environmentRecord = background;
    // asset_env is in the document, but its record is for the environment, so a background may not
    // use it.
    environmentRecord.image = imageMedia("asset_env");
    SceneBackgroundSettings wrongKind = background;
    // Id and destination fit here, but the record is an image and the video slot needs a video.
    wrongKind.video = videoMedia("asset_bg");
    // A record of the wrong destination or kind is reported in the same way as one that is not
    // there.
    for (const auto& settings : {missing, environmentRecord, wrongKind}) {
        expectFailure(
            [&] { SceneBackgroundAssetProjection::validateReferences(settings, document); },
            "The background refers to a missing project asset.");
    }
}

TEST(SceneBackgroundAssetProjectionTest, EnvironmentAndScreenReferencesNeedFittingRecords) {
    const auto backgroundImage = validRecord(imageMedia("asset_bg"));
    const auto environmentImage =
        validRecord(imageMedia("asset_env"), "png", SceneProjectMediaDestination::environment);
    SceneDocument document =
        documentWith({backgroundImage.storageValue(), environmentImage.storageValue()});

    SceneEnvironmentSettings environment = SceneEnvironmentSettings::workspaceDefault();
    EXPECT_NO_THROW(SceneBackgroundAssetProjection::validateReferences(environment, document));
    environment.image = imageMedia("asset_env");
    EXPECT_NO_THROW(SceneBackgroundAssetProjection::validateReferences(environment, document));
    // The reverse of the background test: a record made for the background does not serve the
    // environment. This failure has a suggested action of its own.
    environment.image = imageMedia("asset_bg");
    expectFailure(
        [&] { SceneBackgroundAssetProjection::validateReferences(environment, document); },
        "The environment refers to a missing project asset.",
        "Choose the environment image again.");

    // Runs before a device is applied to the document, so the failure further down comes from that
    // device's screen.
    EXPECT_NO_THROW(SceneBackgroundAssetProjection::validateDeviceScreenReferences(document));
    SceneDeviceInstance device = SceneDeviceInstance::newProjectDefault();
    // The id is named twice, as the screen's content and in its presentation. asset_bg is in the
    // document, but it is recorded for the background and not for a screen.
    device.screenContent["main"] = "asset_bg";
    device.screenPresentations["main"].media = imageMedia("asset_bg");
    // applying returns a changed document, so the result has to be stored back for the check to
    // see the device.
    document = SceneDeviceProjection::applying({device}, document);
    expectFailure([&] { SceneBackgroundAssetProjection::validateDeviceScreenReferences(document); },
                  "A device screen refers to a missing project asset.");
}

TEST(SceneBackgroundAssetProjectionTest, RecordByIDReadsWithoutValidating) {
    SceneBackgroundAssetRecord broken = validRecord();
    // This path and the digest below break validator rules, yet the lookup returns the record as
    // stored. A caller who needs a valid record has to validate it.
    broken.relativePath = "../outside.png";
    broken.sha256 = "nope";
    const SceneDocument document =
        documentWith({audioEntry("asset_audio"), json("null"), broken.storageValue()});
    EXPECT_EQ(SceneBackgroundAssetProjection::record("asset_image", document), broken);
    // The id is there, but under the audio role, so the lookup finds nothing.
    EXPECT_FALSE(SceneBackgroundAssetProjection::record("asset_audio", document).has_value());
    EXPECT_FALSE(SceneBackgroundAssetProjection::record("asset_none", document).has_value());
}

TEST(SceneBackgroundAssetProjectionTest, ReplacingAppendsOneFreshEntry) {
    // The object is copied out before the temporary JSON value that holds it is destroyed at the
    // end of the statement.
    JSONObject oldEntry = *validRecord().storageValue().object();
    oldEntry.set("legacy", true);
    const SceneDocument document = documentWith({JSONValue(oldEntry), audioEntry("asset_audio"),
                                                 validRecord(videoMedia(), "mp4").storageValue()});

    SceneBackgroundAssetRecord replacement = validRecord();
    replacement.byteCount = 99;
    const SceneDocument changed = SceneBackgroundAssetProjection::replacing(replacement, document);
    // The old entry leaves index 0 and the new one is added at the end, so the others move up:
    // audio from 1 to 0 and video from 2 to 1.
    ASSERT_EQ(changed.assets.size(), 3u);
    EXPECT_EQ(changed.assets[0], audioEntry("asset_audio"));
    EXPECT_EQ(changed.assets[1], document.assets[2]);
    EXPECT_EQ(changed.assets[2], replacement.storageValue());  // unknown members not carried over
    // Raising the revision is left to the caller.
    EXPECT_EQ(changed.revision, document.revision);

    SceneBackgroundAssetRecord invalid = replacement;
    // The replacement has to pass validation too; an empty file ends in an exception and no
    // document is returned.
    invalid.byteCount = 0;
    EXPECT_THROW(SceneBackgroundAssetProjection::replacing(invalid, document), SceneDomainFailure);
}

TEST(SceneBackgroundAssetProjectionTest, ExactInt64Reading) {
    struct Case {
        JSONValue value;
        // Empty where the value has to be refused.
        std::optional<std::int64_t> expected;
    };
    // The range runs from -2^63 to 2^63 - 1. So -0x1p63 is the lowest value and is taken, while
    // 0x1p63 is one past the highest and is refused. Raw numbers are judged by their text: 1e2 and
    // 10.0 are refused although both are whole. A string of digits and a boolean are not numbers.
    const Case cases[] = {
        {JSONValue(42), 42},
        {JSONValue(-0x1p63), std::numeric_limits<std::int64_t>::min()},
        {JSONValue(0x1p63), std::nullopt},
        {JSONValue(1.5), std::nullopt},
        {JSONValue::signedInteger(-7), -7},
        {JSONValue::unsignedInteger(9223372036854775807ULL), 9223372036854775807LL},
        {JSONValue::unsignedInteger(9223372036854775808ULL), std::nullopt},
        {JSONValue::rawNumber("-9223372036854775808"), std::numeric_limits<std::int64_t>::min()},
        {JSONValue::rawNumber("9223372036854775808"), std::nullopt},
        {JSONValue::rawNumber("1e2"), std::nullopt},
        {JSONValue::rawNumber("10.0"), std::nullopt},
        {JSONValue("12"), std::nullopt},
        {JSONValue(true), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::text(c.value));
        EXPECT_EQ(SceneBackgroundAssetProjection::exactInt64(&c.value), c.expected);
    }
    // A null pointer is accepted as input and gives no number.
    EXPECT_FALSE(SceneBackgroundAssetProjection::exactInt64(nullptr).has_value());
}

}  // namespace
}  // namespace mirel::scene
