/*
 * Tests one background asset record at a time, first its conversion to and from JSON and then the
 * validator's rules. Reading and validating are separate steps: fromStorageValue answers an empty
 * optional when an entry has the wrong form, whereas SceneBackgroundAssetValidator throws when a
 * record that can be built holds values that break a rule or do not fit together. Cases start from
 * validRecord or screenRecord, which are both accepted, and change one aspect, so that a refusal
 * can be put down to that change.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetRecord.h"
#include "Mirel/Scene/BackgroundMedia/SceneBackgroundAssetValidator.h"
#include "Scene/BackgroundMedia/BackgroundMediaTestSupport.h"

namespace mirel::scene {
namespace {

using testing::imageMedia;
using testing::json;
using testing::sampleDate;
using testing::validRecord;
using testing::videoMedia;

// Works on a copy, so one entry can serve many cases, and calls can be nested to change several
// members. The entry must be an object, since the pointer is used without a check.
JSONValue withMember(const JSONValue& entry, const std::string& key, JSONValue value) {
    JSONObject object = *entry.object();
    object.set(key, std::move(value));
    return object;
}

// The counterpart for absent members, with the same need for an object. Absent and null are not
// always the same, as destination shows below.
JSONValue withoutMember(const JSONValue& entry, std::string_view key) {
    JSONObject object = *entry.object();
    object.erase(key);
    return object;
}

SceneDeviceScreenTarget screenTargetShowing(const SceneBackgroundMediaSettings& media) {
    SceneDeviceScreenTarget target;
    target.instanceID = "device-1";
    target.expectedDeviceID = "phone";
    target.screenSlotID = "main";
    // Has to be the media of the caller's record, since the validator compares the two.
    target.presentation.media = media;
    return target;
}

SceneBackgroundAssetRecord screenRecord() {
    SceneBackgroundAssetRecord record =
        validRecord(imageMedia("asset_screen"), "png", SceneProjectMediaDestination::screen);
    // Taken from the record's own importedSettings so that both hold equal media. A screen record
    // without a target would be refused by the validator.
    record.screenTarget = screenTargetShowing(record.importedSettings);
    return record;
}

TEST(SceneBackgroundAssetRecordStorageTest, WritesEveryMember) {
    // The empty optionals screenTarget and catalogResourceID are written as null, whereas the
    // settings of a still image have no videoPlayback member at all.
    EXPECT_EQ(validRecord().storageValue(), json(R"({
        "role": "background_media", "id": "asset_image", "kind": "image",
        "origin": "imported_file", "relativePath": "Assets/Backgrounds/asset_image.png",
        "contentTypeIdentifier": "public.png", "byteCount": 3,
        "sha256": "sha256:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
        "operationID": "op-1", "destination": "background", "screenTarget": null,
        "catalogResourceID": null, "replayableImport": true,
        "importedSettings": {
            "reference": {"assetID": "asset_image", "kind": "image", "origin": "imported_file"},
            "presentation": {"contentMode": "fill", "blurRadius": 4, "saturation": 1, "scale": 1}},
        "previousRevision": 0, "revision": 1, "importedAt": "2024-05-01T12:00:00Z"})"));
}

TEST(SceneBackgroundAssetRecordStorageTest, RoundTripsEveryShape) {
    SceneBackgroundAssetRecord wallpaper = validRecord(imageMedia("asset_wall"), "jpeg");
    wallpaper.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
    // The record and its imported reference each hold an origin, and both are changed so that they
    // agree.
    wallpaper.importedSettings.reference.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
    wallpaper.catalogResourceID = "sunset-01";
    SceneBackgroundAssetRecord large = validRecord(videoMedia(), "mp4");
    // Eight GiB, or 2^33 bytes, which does not fit in 32 bits.
    large.byteCount = 8'589'934'592;
    large.previousRevision = (std::int64_t{1} << 60);
    // A double holds whole numbers exactly only up to 2^53, so 2^60 + 1 would come back as 2^60,
    // equal to previousRevision. The round trip therefore needs revisions to be written and read
    // as integers.
    large.revision = large.previousRevision + 1;
    // An absent member is read as true, so false shows that the value is really written and read.
    large.replayableImport = false;
    // screenRecord adds the nested target, which the other three leave empty.
    for (const SceneBackgroundAssetRecord& record :
         {validRecord(), wallpaper, large, screenRecord()}) {
        SCOPED_TRACE(record.id);
        EXPECT_EQ(SceneBackgroundAssetRecord::fromStorageValue(record.storageValue()), record);
        EXPECT_EQ(SceneBackgroundAssetRecord::fromJSON(record.toJSON()), record);
    }
}

TEST(SceneBackgroundAssetRecordStorageTest, WritingKeepsUnknownMembersAndDropsSubseconds) {
    // Plays the part of an entry stored earlier. It has a member that the record does not know at
    // the top level and in each of two nested objects, so the merge has to go down into them.
    const JSONValue previous = json(R"({"legacy": [1], "importedSettings": {"x": 1,
        "presentation": {"y": 2}}, "sha256": "old"})");
    SceneBackgroundAssetRecord record = validRecord();
    // The fraction is cut off and not rounded: 12:00:00.750 is written as 12:00:00, where rounding
    // would give 12:00:01. What is read back is therefore sampleDate and not the time set here.
    record.importedAt = sampleDate() + std::chrono::milliseconds(750);
    const JSONValue written = record.storageValue(&previous);
    const JSONObject& members = *written.object();
    EXPECT_EQ(members.at("legacy"), json("[1]"));
    EXPECT_EQ(members.at("importedSettings").object()->at("x"), JSONValue(1));
    EXPECT_EQ(members.at("importedSettings").object()->at("presentation").object()->at("y"),
              JSONValue(2));
    EXPECT_EQ(members.at("importedAt"), JSONValue("2024-05-01T12:00:00Z"));
    EXPECT_EQ(SceneBackgroundAssetRecord::fromStorageValue(written)->importedAt, sampleDate());
}

TEST(SceneBackgroundAssetRecordStorageTest, ReadsOptionalMembersWithTheirDefaults) {
    const JSONValue entry = validRecord().storageValue();
    // The four members taken out here are ones that an entry may lack and still be read.
    const auto withoutOptional = SceneBackgroundAssetRecord::fromStorageValue(withoutMember(
        withoutMember(withoutMember(withoutMember(entry, "destination"), "replayableImport"),
                      "screenTarget"),
        "catalogResourceID"));
    ASSERT_TRUE(withoutOptional.has_value());
    // An absent destination means background and an absent replayableImport means true, so such an
    // entry is read as a replayable background import.
    EXPECT_EQ(withoutOptional->destination, SceneProjectMediaDestination::background);
    EXPECT_TRUE(withoutOptional->replayableImport);
    EXPECT_FALSE(withoutOptional->screenTarget.has_value());
    EXPECT_FALSE(withoutOptional->catalogResourceID.has_value());

    // A number can be held as signed, unsigned or raw text, and all three are read when the value
    // is whole and within int64.
    const auto exact = SceneBackgroundAssetRecord::fromStorageValue(
        withMember(withMember(entry, "byteCount", JSONValue::signedInteger(5)), "revision",
                   JSONValue::unsignedInteger(7)));
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->byteCount, 5);
    EXPECT_EQ(exact->revision, 7);
    // A negative count is read without complaint, because reading looks at the form of this number
    // and not at its range; limits on the size are the validator's part.
    EXPECT_EQ(SceneBackgroundAssetRecord::fromStorageValue(
                  withMember(entry, "byteCount", JSONValue::rawNumber("-12")))
                  ->byteCount,
              -12);
}

TEST(SceneBackgroundAssetRecordStorageTest, RefusesMalformedEntries) {
    const JSONValue entry = validRecord().storageValue();
    struct Case {
        const char* name;
        JSONValue value;
    };
    // Names are matched with their case, so Image is no kind. A null destination is refused
    // although an absent one is read as background. The number 1 is not taken for true, raw 3.0 is
    // refused although it is whole, and 1ULL << 63 is one more than int64 can hold. A blur radius
    // of 513 is refused already at this step, because the imported settings are checked for range
    // while they are read.
    const Case cases[] = {
        {"not an object", json("[]")},
        {"no role", withoutMember(entry, "role")},
        {"audio role", withMember(entry, "role", "audio_media")},
        {"no id", withoutMember(entry, "id")},
        {"kind with a capital", withMember(entry, "kind", "Image")},
        {"origin missing", withoutMember(entry, "origin")},
        {"path missing", withoutMember(entry, "relativePath")},
        {"content type a number", withMember(entry, "contentTypeIdentifier", 1)},
        {"byteCount with a fraction", withMember(entry, "byteCount", 3.5)},
        {"byteCount as a string", withMember(entry, "byteCount", "3")},
        {"byteCount raw fraction", withMember(entry, "byteCount", JSONValue::rawNumber("3.0"))},
        {"byteCount above int64",
         withMember(entry, "byteCount", JSONValue::unsignedInteger(1ULL << 63))},
        {"sha256 missing", withoutMember(entry, "sha256")},
        {"operationID missing", withoutMember(entry, "operationID")},
        {"destination null", withMember(entry, "destination", nullptr)},
        {"destination unknown", withMember(entry, "destination", "wall")},
        {"screen target on a background",
         withMember(entry, "screenTarget", screenTargetShowing(imageMedia()).storageValue())},
        {"catalogResourceID a number", withMember(entry, "catalogResourceID", 5)},
        {"replayableImport as 1", withMember(entry, "replayableImport", 1)},
        {"importedSettings out of range",
         withMember(entry, "importedSettings",
                    json(R"({"reference": {"assetID": "asset_image", "kind": "image",
                    "origin": "imported_file"}, "presentation": {"contentMode": "fill",
                    "blurRadius": 513, "saturation": 1, "scale": 1}})"))},
        {"importedSettings missing", withoutMember(entry, "importedSettings")},
        {"previousRevision missing", withoutMember(entry, "previousRevision")},
        {"revision as a string", withMember(entry, "revision", "1")},
        {"date with fractional seconds", withMember(entry, "importedAt", "2024-05-01T12:00:00.5Z")},
        {"date not a date", withMember(entry, "importedAt", "yesterday")},
    };
    for (const Case& c : cases) {
        // The cases share one expectation, so this name is what tells a failing one from the rest.
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SceneBackgroundAssetRecord::fromStorageValue(c.value).has_value());
    }

    // First shows that the entry is accepted, so the refusal after it is due to the damaged
    // target. A target that cannot be read makes the whole record unreadable and is not dropped as
    // if it were absent.
    const JSONValue screenEntry = screenRecord().storageValue();
    EXPECT_TRUE(SceneBackgroundAssetRecord::fromStorageValue(screenEntry).has_value());
    EXPECT_FALSE(SceneBackgroundAssetRecord::fromStorageValue(
                     withMember(screenEntry, "screenTarget", json(R"({"instanceID": 1})")))
                     .has_value());
    // Null and absent mean the same for catalogResourceID, unlike destination.
    EXPECT_TRUE(SceneBackgroundAssetRecord::fromStorageValue(
                    withMember(entry, "catalogResourceID", nullptr))
                    .has_value());
}

TEST(SceneBackgroundAssetValidatorTest, ValidationRules) {
    // A refused case expects one of three messages: this one, the catalog one or the media one.
    // The message thus shows which rule took effect, and not just that the record was refused.
    const SceneDomainFailure recordFailure = SceneBackgroundAssetValidator::recordFailure();
    const SceneDomainFailure catalogFailure =
        SceneBackgroundAssetValidator::catalogIdentityFailure();
    const std::string mediaMessage =
        "The background media settings are outside Mirel's supported range.";
    using Change = std::function<void(SceneBackgroundAssetRecord&)>;
    // A catalog id is allowed on a desktop snapshot for the background, so the cases about the id
    // itself start from here. Both origins change together to keep the record in agreement with
    // its reference.
    auto desktopWallpaper = [](SceneBackgroundAssetRecord& r) {
        r.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
        r.importedSettings.reference.origin = SceneBackgroundMediaOrigin::desktopSnapshot;
    };
    struct Case {
        const char* name;
        Change change;
        std::optional<std::string> message;  // none: valid
    };
    // Limits are tested from both sides: extensions of 16 and 17 characters, and images of
    // 536,870,912 bytes (512 x 1024 x 1024) and one byte more. A digest is 7 characters of prefix
    // and 64 digits, so index 70 is its last digit. With previousRevision at the largest int64,
    // adding one would overflow, so that case has to be refused without relying on the sum.
    const Case cases[] = {
        {"valid", [](auto&) {}, std::nullopt},
        {"upper-case extension",
         [](auto& r) { r.relativePath = "Assets/Backgrounds/asset_image.PNG"; }, std::nullopt},
        {"16-character extension",
         [](auto& r) { r.relativePath = "Assets/Backgrounds/asset_image." + std::string(16, 'x'); },
         std::nullopt},
        {"17-character extension",
         [](auto& r) { r.relativePath = "Assets/Backgrounds/asset_image." + std::string(17, 'x'); },
         recordFailure.message},
        {"extension with a dash",
         [](auto& r) { r.relativePath = "Assets/Backgrounds/asset_image.p-g"; },
         recordFailure.message},
        {"file name without a dot",
         [](auto& r) { r.relativePath = "Assets/Backgrounds/asset_image"; }, recordFailure.message},
        {"file name of another id",
         [](auto& r) { r.relativePath = "Assets/Backgrounds/asset_other.png"; },
         recordFailure.message},
        {"extra folder", [](auto& r) { r.relativePath = "Assets/Backgrounds/x/asset_image.png"; },
         recordFailure.message},
        {"doubled slash", [](auto& r) { r.relativePath = "Assets//Backgrounds/asset_image.png"; },
         recordFailure.message},
        {"absolute path", [](auto& r) { r.relativePath = "/Assets/Backgrounds/asset_image.png"; },
         recordFailure.message},
        {"backslash", [](auto& r) { r.relativePath = "Assets/Backgrounds\\asset_image.png"; },
         recordFailure.message},
        {"wrong folder", [](auto& r) { r.relativePath = "Assets/Audio/asset_image.png"; },
         recordFailure.message},
        {"empty content type", [](auto& r) { r.contentTypeIdentifier = ""; },
         recordFailure.message},
        {"content type with a format character",
         [](auto& r) { r.contentTypeIdentifier = "public.\u200bpng"; }, recordFailure.message},
        {"content type of 257 bytes",
         [](auto& r) { r.contentTypeIdentifier = std::string(257, 'a'); }, recordFailure.message},
        {"image of 512 MiB", [](auto& r) { r.byteCount = 536'870'912; }, std::nullopt},
        {"image above 512 MiB", [](auto& r) { r.byteCount = 536'870'913; }, recordFailure.message},
        {"empty file", [](auto& r) { r.byteCount = 0; }, recordFailure.message},
        {"upper-case digest digit", [](auto& r) { r.sha256[70] = 'A'; }, recordFailure.message},
        {"63-digit digest", [](auto& r) { r.sha256.pop_back(); }, recordFailure.message},
        {"digest without prefix", [](auto& r) { r.sha256 = "sha1:" + r.sha256.substr(7); },
         recordFailure.message},
        {"operation id with two dots", [](auto& r) { r.operationID = "op..1"; },
         recordFailure.message},
        {"operation id of 129 characters", [](auto& r) { r.operationID = std::string(129, 'o'); },
         recordFailure.message},
        {"empty operation id", [](auto& r) { r.operationID = ""; }, recordFailure.message},
        {"reference of another kind",
         [](auto& r) {
             // The reference in importedSettings still says image, so the two kinds disagree.
             r.kind = SceneBackgroundMediaKind::video;
             // Keeps the size small, so that it is not what gets refused.
             r.byteCount = 1;
         },
         recordFailure.message},
        {"previous revision -1",
         [](auto& r) {
             // The step from -1 to 0 is a proper one, which leaves the negative value as the
             // reason.
             r.previousRevision = -1;
             r.revision = 0;
         },
         recordFailure.message},
        {"revision equal to previous", [](auto& r) { r.revision = r.previousRevision; },
         recordFailure.message},
        {"previous revision at the largest value",
         [](auto& r) { r.previousRevision = std::numeric_limits<std::int64_t>::max(); },
         recordFailure.message},
        {"screen target on a background",
         [](auto& r) { r.screenTarget = screenTargetShowing(r.importedSettings); },
         recordFailure.message},
        {"bad asset id",
         [](auto& r) {
             // Both ids change together so that they still agree. The path goes on naming
             // asset_image, which would be a record failure, yet the media message is expected:
             // the settings have to be checked before the path.
             r.id = "x";
             r.importedSettings.reference.assetID = "x";
         },
         mediaMessage},
        {"imported settings out of range",
         [](auto& r) { r.importedSettings.presentation.scale = 21; }, mediaMessage},
        {"catalog id on an imported image", [](auto& r) { r.catalogResourceID = "sunset"; },
         catalogFailure.message},
        {"catalog id on a desktop wallpaper",
         [&](auto& r) {
             desktopWallpaper(r);
             // Shows that digits, dash, underscore and dot are allowed beside lower-case letters.
             r.catalogResourceID = "sunset-01_a.b";
         },
         std::nullopt},
        {"catalog id with an upper-case letter",
         [&](auto& r) {
             desktopWallpaper(r);
             // The origin is right for a catalog id, so the capital S is what gets refused.
             r.catalogResourceID = "Sunset";
         },
         catalogFailure.message},
        {"empty catalog id",
         [&](auto& r) {
             desktopWallpaper(r);
             // An empty string counts as an id that is present and invalid, not as no id.
             r.catalogResourceID = "";
         },
         catalogFailure.message},
        {"catalog id on an environment wallpaper",
         [&](auto& r) {
             desktopWallpaper(r);
             // A desktop snapshot is not enough by itself: an environment image may not carry a
             // catalog id, whatever its origin.
             r.destination = SceneProjectMediaDestination::environment;
             r.catalogResourceID = "sunset";
         },
         catalogFailure.message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so that changes do not add up.
        SceneBackgroundAssetRecord record = validRecord();
        c.change(record);
        if (!c.message) {
            // An accepted record is handed back unchanged.
            EXPECT_EQ(SceneBackgroundAssetValidator::validated(record), record);
            continue;
        }
        try {
            SceneBackgroundAssetValidator::validated(record);
            ADD_FAILURE() << "accepted";
        } catch (const SceneDomainFailure& failure) {
            EXPECT_EQ(failure.message, *c.message);
        }
    }
    // The loop takes its expected messages from the validator itself, so a changed text would pass
    // there. The two comparisons from here on fix the wording, code, flags and suggested action.
    EXPECT_EQ(recordFailure,
              SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                                 "The stored background asset metadata is invalid.", false, true,
                                 std::nullopt, "Choose the background media again."));
    EXPECT_EQ(catalogFailure,
              SceneDomainFailure(SceneDomainFailure::Code::resourceIntegrityFailed,
                                 "The stored catalog resource identity is invalid.", false, true,
                                 std::nullopt, "Choose the bundled wallpaper again."));
}

TEST(SceneBackgroundAssetValidatorTest, ScreenRecordsMatchTheirTarget) {
    EXPECT_NO_THROW(SceneBackgroundAssetValidator::validated(screenRecord()));

    SceneBackgroundAssetRecord withoutTarget = screenRecord();
    withoutTarget.screenTarget.reset();
    SceneBackgroundAssetRecord otherBlur = screenRecord();
    // The imported settings have a blur radius of 4 from imageMedia, so 5 in the target is the one
    // difference. That is enough for a refusal: the media must be equal in detail and not just
    // name the same asset.
    otherBlur.screenTarget->presentation.media->presentation.blurRadius = 5;
    SceneBackgroundAssetRecord withoutMedia = screenRecord();
    // The target is there but shows nothing, so it cannot equal the imported settings.
    withoutMedia.screenTarget->presentation.media.reset();
    for (const auto& record : {withoutTarget, otherBlur, withoutMedia}) {
        // Two checks in one: the inner catch compares the full failure and then throws it on,
        // because EXPECT_THROW has to see it leave the block.
        EXPECT_THROW(
            {
                try {
                    SceneBackgroundAssetValidator::validated(record);
                } catch (const SceneDomainFailure& failure) {
                    EXPECT_EQ(failure, SceneBackgroundAssetValidator::recordFailure());
                    throw;
                }
            },
            SceneDomainFailure);
    }

    SceneBackgroundAssetRecord badSlot = screenRecord();
    // The media still match, so the fault lies in the target's own identifiers.
    badSlot.screenTarget->screenSlotID = "";
    try {
        SceneBackgroundAssetValidator::validated(badSlot);
        ADD_FAILURE() << "accepted";
    } catch (const SceneDomainFailure& failure) {
        // A bad identifier in the target is reported with the device code and message and not as
        // recordFailure, so a caller has to expect both.
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidDevice);
        EXPECT_EQ(failure.message, "A device screen identifier is invalid.");
    }
}

}  // namespace
}  // namespace mirel::scene
