/*
 * Checks how an audio asset record is read, written and validated, starting from one JSON fixture
 * that the helpers copy and change a member at a time. The storage form goes through
 * `fromStorageValue`, which answers an unreadable value with an empty optional, and
 * `storageValue`, which can write over an existing entry. The coding form goes through `toJSON`
 * and `fromJSON`, which throws instead. Reading settles shape and types, while ranges and the
 * agreement between fields are the validator's part, so the last test changes a record already
 * read and looks at the failure thrown.
 */
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"

#include <gtest/gtest.h>

#include <functional>

#include "Mirel/Scene/Audio/SceneAudioAssetValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"
#include "TestSupport/TestSupport.h"

namespace mirel::scene {
namespace {

using Record = SceneAudioAssetRecord;

// The fixture is decoded on the first call and then shared by the tests as a constant, so a test
// that needs another form must work on a copy.
const JSONValue& storedRecord() {
    static const JSONValue record = LosslessJSONValueCodec::decode(
        mirel::testing::readFixture("Scene/Audio/stored-audio-asset.json"));
    return record;
}

// Dereferencing `object()` copies the members, so the edit never reaches the shared fixture. It
// also means the fixture has to be a JSON object at its top level.
JSONValue edited(const std::function<void(JSONObject&)>& edit) {
    JSONObject object = *storedRecord().object();
    edit(object);
    return object;
}

JSONValue withMember(std::string key, JSONValue value) {
    return edited([&](JSONObject& o) { o.set(key, value); });
}

JSONValue withoutMember(std::string_view key) {
    return edited([&](JSONObject& o) { o.erase(key); });
}

TEST(SceneAudioAssetRecordTest, ReadsTheStoredForm) {
    const auto record = Record::fromStorageValue(storedRecord());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->origin, SceneAudioAssetOrigin::bundledCatalog);
    EXPECT_EQ(record->catalogID, "morning-light");
    EXPECT_EQ(record->byteCount, 1024);
    EXPECT_EQ(record->durationSeconds, 42.5);
    EXPECT_TRUE(record->replayableImport);  // missing key
    EXPECT_EQ(record->previousRevision, 4);
    EXPECT_EQ(record->revision, 5);
    EXPECT_EQ(support::formatISO8601(record->importedAt), "2024-05-01T10:00:00Z");
    EXPECT_NO_THROW(SceneAudioAssetValidator::validated(*record));
}

// Each row changes one member of a readable record, so a refusal can only come from that member.
// The empty object is the exception, with everything missing at once.
TEST(SceneAudioAssetRecordTest, StoredFormAcceptsOnlyItsShape) {
    struct Case {
        std::string name;
        JSONValue value;
        bool readable;
    };
    // Integer members are judged by how the number is held. The double 1024.0 is whole and is
    // read, but a raw token must itself be spelled as an integer: "+1024" passes, while "1024.0"
    // and "1e3" fail although their values are whole. The schema version is looser, as its token
    // "1.0" counts as 1. The unsigned 9223372036854775808 is 2^63, one more than a signed 64-bit
    // integer can hold.
    const std::vector<Case> cases = {
        {"catalog id null", withMember("catalogID", nullptr), true},
        {"catalog id missing", withoutMember("catalogID"), true},
        {"catalog id number", withMember("catalogID", 5), false},
        {"replayable import false", withMember("replayableImport", false), true},
        {"replayable import string", withMember("replayableImport", "true"), false},
        {"byte count 1024.0", withMember("byteCount", 1024.0), true},
        {"byte count token 1024", withMember("byteCount", JSONValue::rawNumber("1024")), true},
        {"byte count token +1024", withMember("byteCount", JSONValue::rawNumber("+1024")), true},
        {"byte count token 1024.0", withMember("byteCount", JSONValue::rawNumber("1024.0")), false},
        {"byte count token 1e3", withMember("byteCount", JSONValue::rawNumber("1e3")), false},
        {"byte count string", withMember("byteCount", "1024"), false},
        {"byte count fraction", withMember("byteCount", 1024.5), false},
        {"byte count beyond int64",
         withMember("byteCount", JSONValue::unsignedInteger(9223372036854775808ull)), false},
        {"revision missing", withoutMember("revision"), false},
        {"schema version 1.0", withMember("schemaVersion", JSONValue::rawNumber("1.0")), true},
        {"schema version 2", withMember("schemaVersion", 2), false},
        {"unknown origin", withMember("origin", "download"), false},
        {"duration as token", withMember("durationSeconds", JSONValue::rawNumber("4.25e1")), true},
        {"date with offset", withMember("importedAt", "2024-05-01T12:00:00+02:00"), true},
        {"date with fraction", withMember("importedAt", "2024-05-01T10:00:00.5Z"), false},
        {"date without zone", withMember("importedAt", "2024-05-01T10:00:00"), false},
        {"other role", withMember("role", "background_media"), false},
        {"display name missing", withoutMember("displayName"), false},
        {"empty object", JSONValue(JSONObject{}), false},
    };
    // Refusal is an empty optional here, not an exception, so one comparison serves both kinds of
    // row.
    for (const Case& testCase : cases) {
        EXPECT_EQ(Record::fromStorageValue(testCase.value).has_value(), testCase.readable)
            << testCase.name;
    }
    // 12:00 at +02:00 is 10:00 UTC, the instant in the fixture. Being readable is not enough,
    // because an offset that was dropped would give a time two hours late.
    const auto offset =
        Record::fromStorageValue(withMember("importedAt", "2024-05-01T12:00:00+02:00"));
    EXPECT_EQ(offset->importedAt, Record::fromStorageValue(storedRecord())->importedAt);
}

TEST(SceneAudioAssetRecordTest, WritesExactIntegersAndKeepsOtherMembers) {
    Record record = *Record::fromStorageValue(storedRecord());
    // 2^31 does not fit a signed 32-bit integer but is exact as a double, so it is still written
    // as a plain number, as the kind check below expects.
    record.byteCount = 2147483648;
    // 2^53 + 1 is the first positive integer a double cannot hold; it would round to
    // 9007199254740992. It therefore has to be written as a signed integer, and the encoded text
    // ending in 993 shows that no digit was lost.
    record.previousRevision = (std::int64_t{1} << 53) + 1;
    record.revision = record.previousRevision + 1;
    record.catalogID.reset();
    // The stored entry is passed as the base to write over. That is how `loudness`, which the
    // record has no field for, survives with its source text "-14.00".
    const JSONObject written = *record.storageValue(&storedRecord()).object();
    EXPECT_EQ(LosslessJSONValueCodec::encode(written.at("loudness")), "-14.00");
    // An absent catalog id is stored as an explicit null, whereas the coding form leaves the key
    // out.
    EXPECT_EQ(written.at("catalogID"), JSONValue(nullptr));
    EXPECT_EQ(written.at("schemaVersion"), JSONValue(1));
    EXPECT_EQ(written.at("byteCount").kind(), JSONValue::Kind::number);
    EXPECT_EQ(written.at("previousRevision").kind(), JSONValue::Kind::signedInteger);
    EXPECT_EQ(LosslessJSONValueCodec::encode(written.at("previousRevision")), "9007199254740993");
    EXPECT_EQ(written.at("importedAt"), JSONValue("2024-05-01T10:00:00Z"));
    EXPECT_EQ(Record::fromStorageValue(written), record);
    // With no base given there is nothing to carry unknown members over from.
    EXPECT_FALSE(record.storageValue().object()->contains("loudness"));
}

TEST(SceneAudioAssetRecordTest, CodingFormCarriesTheFourteenFields) {
    // A missing `replayableImport` reads as true in the storage form, so false is the value that
    // shows the flag itself being carried through.
    Record record = *Record::fromStorageValue(withMember("replayableImport", false));
    const JSONValue coded = record.toJSON();
    // All fourteen are present only because the fixture has a catalog id, since an empty one is
    // left out of this form. The role belongs to the storage form alone.
    EXPECT_EQ(coded.object()->size(), 14u);
    EXPECT_FALSE(coded.object()->contains("role"));
    EXPECT_EQ(Record::fromJSON(coded), record);

    record.catalogID.reset();
    record.origin = SceneAudioAssetOrigin::importedFile;
    const JSONValue withoutCatalog = record.toJSON();
    EXPECT_FALSE(withoutCatalog.object()->contains("catalogID"));
    EXPECT_EQ(Record::fromJSON(withoutCatalog), record);

    // The storage form fills in true when this key is missing; the coding form has no such default
    // and throws.
    JSONObject missingReplayable = *coded.object();
    missingReplayable.erase("replayableImport");
    EXPECT_THROW(Record::fromJSON(missingReplayable), JSONDecodingFailure);
    JSONObject unknownOrigin = *coded.object();
    unknownOrigin.set("origin", "Imported_File");
    EXPECT_THROW(Record::fromJSON(unknownOrigin), JSONDecodingFailure);
}

// Each row applies one change to a valid record and names the message expected, if any. Rows on
// both sides of a limit pin it down: 2147483648 bytes pass and one more fails, and an extension
// may have 16 characters but not 17.
TEST(SceneAudioAssetRecordTest, ValidatorChecksEveryField) {
    using Change = std::function<void(Record&)>;
    struct Case {
        std::string name;
        Change change;
        std::optional<std::string_view> failure;  // the message, or nothing when valid
    };
    // The first message belongs to the asset id, display name and catalog id when they are badly
    // formed. The second covers the remaining fields and a catalog id that does not fit the
    // origin.
    constexpr std::string_view kSettings = "The background audio settings are invalid.";
    constexpr std::string_view kMetadata = "The stored audio asset metadata is invalid.";
    // The argument is the whole relative path, not an ending to append. It is captured by value
    // because the returned change runs long after this call has ended.
    auto path = [](std::string suffix) { return [suffix](Record& r) { r.relativePath = suffix; }; };
    // This has to be the fixture's own asset id, since the file must be named after it. With
    // another id the 16-character extension row would fail, and the other path rows would be
    // refused for the wrong reason.
    const std::string id = "asset_audio_5f1c0d9e8b7a6f5e4d3c2b1a09f8e7d6c5b4a392";
    const std::vector<Case> cases = {
        {"stored record", [](Record&) {}, std::nullopt},
        {"bad asset id", [](Record& r) { r.id = "audio_1"; }, kSettings},
        {"empty display name", [](Record& r) { r.displayName = ""; }, kSettings},
        {"catalog id upper case", [](Record& r) { r.catalogID = "Morning"; }, kSettings},
        {"bundled without catalog id", [](Record& r) { r.catalogID.reset(); }, kMetadata},
        {"imported with catalog id",
         [](Record& r) { r.origin = SceneAudioAssetOrigin::importedFile; }, kMetadata},
        {"imported without catalog id",
         [](Record& r) {
             // Both changes are needed together: an imported file must have no catalog id and a
             // bundled one must have one, so either change alone is refused by the rows above.
             r.origin = SceneAudioAssetOrigin::importedFile;
             r.catalogID.reset();
         },
         std::nullopt},
        {"subfolder", path("Assets/Audio/sub/" + id + ".m4a"), kMetadata},
        {"leading slash", path("/Assets/Audio/" + id + ".m4a"), kMetadata},
        {"empty piece", path("Assets//Audio/" + id + ".m4a"), kMetadata},
        {"backslash", path("Assets/Audio/" + id + "\\.m4a"), kMetadata},
        {"other folder", path("Assets/Backgrounds/" + id + ".m4a"), kMetadata},
        {"file named after another id", path("Assets/Audio/asset_audio_other.m4a"), kMetadata},
        {"no extension", path("Assets/Audio/" + id), kMetadata},
        {"extension of 16 characters", path("Assets/Audio/" + id + "." + std::string(16, 'a')),
         std::nullopt},
        {"extension of 17 characters", path("Assets/Audio/" + id + "." + std::string(17, 'a')),
         kMetadata},
        {"extension with dash", path("Assets/Audio/" + id + ".m-4a"), kMetadata},
        {"empty content type", [](Record& r) { r.contentTypeIdentifier = ""; }, kMetadata},
        {"content type of 257 bytes",
         [](Record& r) { r.contentTypeIdentifier = std::string(257, 'a'); }, kMetadata},
        {"byte count 0", [](Record& r) { r.byteCount = 0; }, kMetadata},
        {"byte count 2 GiB", [](Record& r) { r.byteCount = 2147483648; }, std::nullopt},
        {"byte count 2 GiB + 1", [](Record& r) { r.byteCount = 2147483649; }, kMetadata},
        {"duration 0.0009", [](Record& r) { r.durationSeconds = 0.0009; }, kMetadata},
        {"duration 0.001", [](Record& r) { r.durationSeconds = 0.001; }, std::nullopt},
        {"duration 86400", [](Record& r) { r.durationSeconds = 86400; }, std::nullopt},
        {"duration NaN",
         [](Record& r) { r.durationSeconds = std::numeric_limits<double>::quiet_NaN(); },
         kMetadata},
        {"digest upper case",
         [](Record& r) {
             r.sha256 = "sha256:9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08";
         },
         kMetadata},
        {"digest of 63 digits", [](Record& r) { r.sha256.pop_back(); }, kMetadata},
        {"digest with another prefix", [](Record& r) { r.sha256.replace(0, 7, "sha512:"); },
         kMetadata},
        {"empty operation id", [](Record& r) { r.operationID = ""; }, kMetadata},
        {"operation id with ..", [](Record& r) { r.operationID = "a..b"; }, kMetadata},
        {"operation id of 129 characters", [](Record& r) { r.operationID = std::string(129, 'a'); },
         kMetadata},
        {"previous revision -1",
         [](Record& r) {
             // The revision moves along to 0 so that it is still previous + 1, leaving the
             // negative number as the only broken rule.
             r.previousRevision = -1;
             r.revision = 0;
         },
         kMetadata},
        {"revision not previous + 1", [](Record& r) { r.revision = 7; }, kMetadata},
        {"previous revision at the largest allowed value",
         [](Record& r) {
             // The largest previous revision is one below the 64-bit maximum, because previous + 1
             // must still fit. At the maximum itself that sum would overflow, so the next row
             // expects a refusal.
             r.previousRevision = std::numeric_limits<std::int64_t>::max() - 1;
             r.revision = std::numeric_limits<std::int64_t>::max();
         },
         std::nullopt},
        {"previous revision at the largest value",
         [](Record& r) { r.previousRevision = std::numeric_limits<std::int64_t>::max(); },
         kMetadata},
    };
    const Record stored = *Record::fromStorageValue(storedRecord());
    for (const Case& testCase : cases) {
        // A fresh copy per row keeps one change from leaking into the next.
        Record record = stored;
        testCase.change(record);
        // Both outcomes are checked from both sides: a return demands that no failure was
        // expected, and a throw demands that one was. An exception of another type is not caught
        // here and fails the test.
        try {
            EXPECT_EQ(SceneAudioAssetValidator::validated(record), record) << testCase.name;
            EXPECT_FALSE(testCase.failure) << testCase.name;
        } catch (const SceneDomainFailure& failure) {
            // This must stop the test when it fails, because the next line dereferences the
            // optional.
            ASSERT_TRUE(testCase.failure) << testCase.name;
            EXPECT_EQ(failure.message, *testCase.failure) << testCase.name;
            EXPECT_FALSE(failure.retryable);
            if (*testCase.failure == kMetadata) {
                EXPECT_EQ(failure.code, SceneDomainFailure::Code::resourceIntegrityFailed);
                EXPECT_EQ(failure.suggestedAction, "Choose the background audio again.");
            } else {
                EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidAudio);
            }
        }
    }
}

}  // namespace
}  // namespace mirel::scene
