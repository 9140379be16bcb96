/*
 * Compares edits of volume and mute on a stored track with a complete rewrite of the same entry,
 * down to the encoded text. Documents are built in memory from several stored spellings, changed
 * through the reducer, and checked against both the projection's writer and an entry put together
 * by hand. The later tests open a validation memo scope and then alter the track, the assets or
 * the document revision, to show that results remembered from an earlier check are not applied to
 * changed data.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"
#include "Mirel/Scene/Audio/SceneAudioAssetRecord.h"
#include "Mirel/Scene/Audio/SceneAudioOperationReducer.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/Document/SceneValidationMemo.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {
namespace {

constexpr const char* kThemeAssetID = "asset_audio_theme";

JSONValue parse(const std::string& text) {
    return LosslessJSONValueCodec::decode(text);
}

// Encoded text is compared instead of values so that a different spelling of a number or another
// order of members also shows up.
std::string encodedTracks(const SceneDocument& document) {
    return LosslessJSONValueCodec::encode(JSONArray(document.audioTracks.items()));
}

SceneAudioAssetRecord record() {
    SceneAudioAssetRecord record;
    record.id = kThemeAssetID;
    record.origin = SceneAudioAssetOrigin::importedFile;
    record.displayName = "Theme";
    record.relativePath = "Assets/Audio/asset_audio_theme.mp3";
    record.contentTypeIdentifier = "public.mp3";
    record.byteCount = 2048;
    record.durationSeconds = 30;
    // No file stands behind this record, so the digest only needs the right form: the prefix and
    // 64 lower-case hex digits.
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "request-theme";
    record.previousRevision = 0;
    record.revision = 1;
    record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    return record;
}

// The text must decode to an array. Revision 4 is later than the record's revision 1, which the
// history check needs, and the asset list holds the record that the stored tracks refer to.
SceneDocument documentWithTracks(const std::string& tracks) {
    SceneDocument document;
    document.revision = 4;
    document.assets = {record().storageValue()};
    document.audioTracks = *parse(tracks).array();
    return document;
}

// Expects `call` to throw a SceneDomainFailure with this code and message.
template <typename Call>
void expectFailure(Call&& call, SceneDomainFailure::Code code, std::string_view message) {
    // `ADD_FAILURE` records the missing exception without throwing, so it does not end up in the
    // handler below.
    try {
        call();
        ADD_FAILURE() << "expected " << message;
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, code);
        EXPECT_EQ(failure.message, message);
    }
}

// The stored entry with every member a track writes set anew over it: what writing the track
// must give, built here without the writer.
JSONValue rewritten(const SceneAudioTrack& track, const JSONValue& stored) {
    // Starting from the stored members keeps unknown ones such as `mixHint`. Setting the known
    // ones replaces their source text as well, so a schema version spelled 1e0 does not survive.
    JSONObject object = stored.object() != nullptr ? *stored.object() : JSONObject();
    object.set("role", "background_audio");
    object.set("schemaVersion", 1.0);
    object.set("id", track.id);
    object.set("assetID", track.assetID);
    object.set("volume", track.volume);
    object.set("muted", track.muted);
    object.set("loop", track.loop);
    return object;
}

// The background track's entry of a document.
const JSONValue& backgroundEntry(const SceneDocument& document) {
    // An entry may be a loose string, or an object with no role or a role that is not a string, so
    // each step is checked before the next pointer is used. The reference returned points into the
    // document and is valid only as long as that list is.
    for (const JSONValue& entry : document.audioTracks) {
        const JSONObject* object = entry.object();
        const JSONValue* role = object != nullptr ? object->find("role") : nullptr;
        if (role != nullptr && role->string() != nullptr && *role->string() == "background_audio") {
            return entry;
        }
    }
    // A different exception type from the domain failures, so a mistake in the test data is not
    // taken for one of them.
    throw std::logic_error("no background track");
}

// Stored forms of the background track: the written form, numbers kept as their source text,
// unknown members, and the track before other entries (a write moves it last).
const std::vector<std::string> kStoredForms = {
    R"([{"role": "background_audio", "schemaVersion": 1, "id": "background_audio",
         "assetID": "asset_audio_theme", "volume": 0.5, "muted": false, "loop": true}])",
    R"([{"role": "background_audio", "schemaVersion": 1.0, "id": "background_audio",
         "assetID": "asset_audio_theme", "volume": 1, "muted": true, "loop": false,
         "mixHint": {"keep": 1.50}}])",
    R"([{"role": "voice_over"},
        {"role": "background_audio", "schemaVersion": 1e0, "id": "background_audio",
         "assetID": "asset_audio_theme", "volume": 5e-1, "muted": false, "loop": true},
        "loose"])",
    R"([{"role": "background_audio", "schemaVersion": 1, "id": "background_audio",
         "assetID": "asset_audio_theme", "volume": 0, "muted": true, "loop": true}])",
};

TEST(SceneAudioPatchedWrite, LevelAndMuteEditsGiveTheBytesOfARewrite) {
    for (const std::string& tracks : kStoredForms) {
        const SceneDocument stored = documentWithTracks(tracks);
        // Some pairs repeat what is stored. For the third form, 0.5 and false change no value, yet
        // the text 5e-1 must still become the written number. For the fourth, -0.0 compares equal
        // to the stored 0, so comparing values alone could not tell whether the sign was written.
        for (const auto& [volume, muted] : std::vector<std::pair<double, bool>>{
                 {0.5, false}, {0.25, true}, {1, false}, {-0.0, true}}) {
            SCOPED_TRACE(tracks + " " + std::to_string(volume));
            SceneAudioTrack expected = *SceneAudioProjection::track(stored);
            expected.volume = volume;
            expected.muted = muted;
            const SceneDocument updated =
                SceneAudioOperationReducer::updateAudio(volume, muted, stored);
            // The first check covers the whole list, including the track's move to the end. The
            // second looks at the entry alone against one built without the writer, so an error
            // common to both writing paths is still found.
            EXPECT_EQ(encodedTracks(updated),
                      encodedTracks(SceneAudioProjection::applying(expected, stored)));
            EXPECT_EQ(LosslessJSONValueCodec::encode(backgroundEntry(updated)),
                      LosslessJSONValueCodec::encode(rewritten(expected, backgroundEntry(stored))));
            // Changing volume or mute must leave the asset records exactly as they were.
            EXPECT_EQ(LosslessJSONValueCodec::encode(JSONArray(updated.assets.items())),
                      LosslessJSONValueCodec::encode(JSONArray(stored.assets.items())));
        }
    }
    // An entry that already holds the values keeps its storage, and so does the list.
    const SceneDocument stored = documentWithTracks(kStoredForms[0]);
    EXPECT_EQ(
        SceneAudioOperationReducer::updateAudio(0.5, false, stored).audioTracks.storageIdentity(),
        stored.audioTracks.storageIdentity());
}

TEST(SceneAudioPatchedWrite, RememberedTrackIsWhatReadingGivesAndEditsAreReadAgain) {
    // Opened first so that the writes and reads below on this thread happen while it is alive.
    const SceneValidationMemo::Scope scope;
    const SceneDocument stored = documentWithTracks(kStoredForms[2]);
    const SceneDocument updated = SceneAudioOperationReducer::updateAudio(0.75, true, stored);
    const auto remembered = SceneAudioProjection::track(updated);
    std::optional<SceneAudioTrack> read;
    // The second read runs on a thread that opens no scope of its own, for comparison with the one
    // made under the scope. Joining at once ensures that `read` is set before it is used.
    std::thread([&] { read = SceneAudioProjection::track(updated); }).join();
    EXPECT_EQ(remembered, read);
    EXPECT_EQ(remembered->volume, 0.75);

    // The stored entry edited after it was read and written: read again, failing as it should.
    SceneDocument edited = updated;
    // `back()` is the background track only because the update moved it there; in the stored form
    // it stood between two other entries. The entry is copied out, changed and put back, and
    // `updated` stays as it was for the last check.
    JSONObject entry = *edited.audioTracks.back().object();
    entry.set("volume", "loud");
    edited.audioTracks.back() = entry;
    expectFailure([&] { SceneAudioOperationReducer::updateAudio(0.5, false, edited); },
                  SceneDomainFailure::Code::invalidAudio,
                  "The stored background audio track is malformed.");

    // The asset records read for these assets do not cover other assets.
    entry.set("volume", 0.5);
    // The volume is made readable again first, so that the missing asset is the only thing left to
    // fail on.
    entry.set("assetID", "asset_audio_other");
    edited.audioTracks.back() = entry;
    const std::string_view missing = "The background audio refers to a missing project asset.";
    expectFailure([&] { SceneAudioOperationReducer::updateAudio(0.5, false, edited); },
                  SceneDomainFailure::Code::resourceIntegrityFailed, missing);
    // The same failure from the other side: the track is unchanged and its asset record is gone.
    SceneDocument withoutRecords = updated;
    withoutRecords.assets = {};
    expectFailure([&] { SceneAudioOperationReducer::updateAudio(0.5, false, withoutRecords); },
                  SceneDomainFailure::Code::resourceIntegrityFailed, missing);
}

TEST(SceneAudioPatchedWrite, RecordsThatPassedAreCheckedAgainAtAnotherRevision) {
    const SceneValidationMemo::Scope scope;
    SceneDocument document = documentWithTracks(kStoredForms[0]);
    // Passes at revision 4, which gives the memo a successful check of these assets to remember.
    SceneAudioAssetProjection::validateReferences(document);
    // The same assets (shared) at the record's own revision and at an earlier one.
    document.revision = 1;
    SceneAudioAssetProjection::validateReferences(document);
    // The record says it was made at revision 1, which a document at revision 0 cannot have
    // reached. The assets are the same as in the two calls that passed, so a result remembered for
    // the assets alone would wrongly pass here too.
    document.revision = 0;
    expectFailure([&] { SceneAudioAssetProjection::validateReferences(document); },
                  SceneDomainFailure::Code::resourceIntegrityFailed,
                  "The stored audio asset history is inconsistent.");
    SceneAudioAssetRecord kept = record();
    // The document stays at revision 0 and the record at revision 1, yet this passes: a record
    // that is not replayable is not held to the document's revision.
    kept.replayableImport = false;
    document.assets = {kept.storageValue()};
    SceneAudioAssetProjection::validateReferences(document);
}

}  // namespace
}  // namespace mirel::scene
