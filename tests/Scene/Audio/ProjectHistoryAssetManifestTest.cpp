/*
 * Checks how the manifest of assets kept for project history is written to JSON and read back. The
 * current version stores background and audio records in two named lists, while version 1 stores
 * one plain array of background records. Reading keeps the version it finds, and writing uses that
 * version's form, so an old manifest stays old. Unsupported versions and incomplete record lists
 * raise decoding failures, and records that a version cannot hold raise an encoding failure.
 */
#include "Mirel/Scene/Audio/ProjectHistoryAssetManifest.h"

#include <gtest/gtest.h>

#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {
namespace {

// A complete record with fixed values, so two calls compare equal. The hash has the prefix and 64
// hex digits of a SHA-256, and the date is a valid literal, so dereferencing the parse result is
// fine.
SceneBackgroundAssetRecord backgroundRecord() {
    SceneBackgroundAssetRecord record;
    record.id = "asset_background_1";
    record.relativePath = "Assets/Backgrounds/asset_background_1.png";
    record.contentTypeIdentifier = "public.png";
    record.byteCount = 10;
    record.sha256 = "sha256:" + std::string(64, 'b');
    record.operationID = "request-1";
    record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    return record;
}

// The revision is one above the previous revision, as a single import would leave it.
SceneAudioAssetRecord audioRecord() {
    SceneAudioAssetRecord record;
    record.id = "asset_audio_1";
    record.origin = SceneAudioAssetOrigin::userLibrary;
    record.displayName = "Walk";
    record.catalogID = "walk";
    record.relativePath = "Assets/Audio/asset_audio_1.wav";
    record.contentTypeIdentifier = "com.microsoft.waveform-audio";
    record.byteCount = 20;
    record.durationSeconds = 3;
    record.sha256 = "sha256:" + std::string(64, 'c');
    record.operationID = "request-2";
    record.previousRevision = 2;
    record.revision = 3;
    record.importedAt = *support::parseISO8601("2024-05-02T10:00:00Z");
    return record;
}

// Works on a copy, so the manifest passed in stays as it was. It must be a JSON object, because
// object() is dereferenced without a check.
JSONValue withVersion(JSONValue manifest, JSONValue version) {
    JSONObject object = *manifest.object();
    object.set("version", std::move(version));
    return object;
}

TEST(ProjectHistoryAssetManifestTest, CurrentVersionRoundTripsBothKinds) {
    ProjectHistoryAssetManifest manifest;
    manifest.projectID = "project_a";
    manifest.records.background = {backgroundRecord()};
    manifest.records.audio = {audioRecord()};
    // Going through text and not just a JSON value also covers what the codec does to numbers and
    // dates.
    const std::string text = LosslessJSONValueCodec::encode(manifest.toJSON());
    EXPECT_EQ(ProjectHistoryAssetManifest::fromJSON(LosslessJSONValueCodec::decode(text)),
              manifest);
    // Empty lists are still written under both keys, which matters because a missing audio key is
    // refused on reading.
    EXPECT_EQ(ProjectHistoryAssetRecords::empty().toJSON(),
              JSONValue(JSONObject{{"background", JSONArray{}}, {"audio", JSONArray{}}}));
}

TEST(ProjectHistoryAssetManifestTest, VersionOneHoldsBackgroundRecordsOnly) {
    // Here the records are a bare array, not an object with a list for each kind.
    const JSONValue stored = JSONObject{{"version", 1},
                                        {"projectID", "project_a"},
                                        {"records", JSONArray{backgroundRecord().toJSON()}}};
    const auto manifest = ProjectHistoryAssetManifest::fromJSON(stored);
    // Reading does not raise the version, so writing the manifest again gives the old form.
    EXPECT_EQ(manifest.version, 1);
    EXPECT_EQ(manifest.records.background, std::vector{backgroundRecord()});
    EXPECT_TRUE(manifest.records.audio.empty());
    // Written back in the form version 1 reads.
    EXPECT_EQ(ProjectHistoryAssetManifest::fromJSON(manifest.toJSON()), manifest);

    ProjectHistoryAssetManifest withAudio = manifest;
    withAudio.records.audio = {audioRecord()};
    // The old form has no place for audio, so encoding fails instead of silently dropping the
    // record.
    EXPECT_THROW(withAudio.toJSON(), JSONEncodingFailure);
}

TEST(ProjectHistoryAssetManifestTest, OtherVersionsAreRefusedAtTheVersionKey) {
    ProjectHistoryAssetManifest manifest;
    manifest.projectID = "project_a";
    for (const int version : {0, 3}) {
        try {
            // The rest of the JSON is a valid current manifest, so the version is the only thing
            // that can be refused.
            ProjectHistoryAssetManifest::fromJSON(withVersion(manifest.toJSON(), version));
            ADD_FAILURE() << "version " << version;
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::dataCorrupted);
            EXPECT_EQ(failure.codingPath, JSONCodingPath{"version"});
            EXPECT_EQ(failure.description, "Unsupported History asset manifest.");
        }
    }
    // The version is the current one, but the audio list is missing. That counts as an error and
    // is not read as an empty list.
    JSONObject missingAudio = *manifest.toJSON().object();
    missingAudio.set("records", JSONObject{{"background", JSONArray{}}});
    EXPECT_THROW(ProjectHistoryAssetManifest::fromJSON(missingAudio), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
