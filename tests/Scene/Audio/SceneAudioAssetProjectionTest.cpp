/*
 * Tests the pure functions that keep a scene document's background audio track and its audio asset
 * records in step. The projection lists, replaces, checks and prunes records in the document's
 * mixed asset list. The reducer builds on those rules to import, update and remove audio.
 * Functions that change something return a new document and leave their input alone, so the tests
 * reuse one document across several calls. Failures are compared by code and exact message.
 */
#include "Mirel/Scene/Audio/SceneAudioAssetProjection.h"

#include <gtest/gtest.h>

#include <functional>

#include "Mirel/Scene/Audio/SceneAudioOperationReducer.h"
#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioTrack.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Support/ISO8601.h"

namespace mirel::scene {
namespace {

using Projection = SceneAudioAssetProjection;
using Reducer = SceneAudioOperationReducer;

// Gives a valid record that tests then spoil one field at a time. The suffix links its parts: "a"
// with previous revision 1 yields asset_audio_a, request-a and revision 2.
SceneAudioAssetRecord makeRecord(std::string suffix, std::int64_t previousRevision) {
    SceneAudioAssetRecord record;
    record.id = "asset_audio_" + suffix;
    record.origin = SceneAudioAssetOrigin::importedFile;
    record.displayName = "Song " + suffix;
    record.relativePath = "Assets/Audio/" + record.id + ".mp3";
    record.contentTypeIdentifier = "public.mp3";
    record.byteCount = 2048;
    record.durationSeconds = 30;
    record.sha256 = "sha256:" + std::string(64, 'a');
    record.operationID = "request-" + suffix;
    record.previousRevision = previousRevision;
    record.revision = previousRevision + 1;
    record.importedAt = *support::parseISO8601("2024-05-01T10:00:00Z");
    return record;
}

// Matches the record by asset ID, which is the link the reference check and pruning follow.
// Looping keeps its default, which is on.
SceneAudioTrack trackFor(const SceneAudioAssetRecord& record) {
    SceneAudioTrack track;
    track.assetID = record.id;
    track.volume = 0.5;
    return track;
}

// A role and an ID are enough here, because the audio functions carry background entries along as
// plain JSON and look only at those keys.
const JSONValue kBackgroundRecord =
    JSONObject{{"role", "background_media"}, {"id", "asset_background_1"}};

SceneDocument documentWithAssets(std::int64_t revision, std::vector<JSONValue> assets) {
    SceneDocument document;
    document.revision = revision;
    document.assets = std::move(assets);
    return document;
}

// Fails the test when nothing is thrown. Each expected failure must also say that retrying is
// pointless and that the project was not changed.
void expectFailure(const std::function<void()>& call, SceneDomainFailure::Code code,
                   std::string_view message) {
    try {
        call();
        ADD_FAILURE() << "expected " << message;
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, code);
        EXPECT_EQ(failure.message, message);
        EXPECT_FALSE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
    }
}

constexpr auto kIntegrity = SceneDomainFailure::Code::resourceIntegrityFailed;

TEST(SceneAudioAssetProjectionTest, ListsAudioRecordsInDocumentOrder) {
    const auto first = makeRecord("a", 1);
    const auto second = makeRecord("b", 2);
    // The background entry and the bare string between the two records are skipped, not refused,
    // and the order of the audio records is kept.
    const SceneDocument document = documentWithAssets(
        3, {first.storageValue(), kBackgroundRecord, JSONValue("loose"), second.storageValue()});
    EXPECT_EQ(Projection::validatedRecords(document),
              (std::vector<SceneAudioAssetRecord>{first, second}));
    EXPECT_EQ(Projection::record("asset_audio_b", document), second);
    // The ID exists in the document but belongs to a background asset, so the audio lookup finds
    // nothing.
    EXPECT_FALSE(Projection::record("asset_background_1", document));
}

TEST(SceneAudioAssetProjectionTest, ListingRefusesInconsistentAssets) {
    const auto record = makeRecord("a", 1);
    JSONObject malformed = *record.storageValue().object();
    // A string where a boolean belongs makes the record unreadable, although its role still marks
    // it as audio.
    malformed.set("replayableImport", "yes");
    JSONObject backgroundTwin = *kBackgroundRecord.object();
    backgroundTwin.set("id", record.id);
    // Its revision is 6, while the documents below stand at 3. The copy that follows differs only
    // in not being replayable, which is enough to make the same revision acceptable.
    SceneAudioAssetRecord newer = makeRecord("c", 5);
    SceneAudioAssetRecord notReplayable = newer;
    notReplayable.replayableImport = false;
    SceneAudioAssetRecord invalid = makeRecord("d", 1);
    invalid.byteCount = 0;

    struct Case {
        std::string name;
        std::vector<JSONValue> assets;
        // No value means that listing must succeed.
        std::optional<std::string_view> failure;
    };
    // IDs must be unique over the whole asset list, so two background entries with the same ID are
    // refused even though no audio is involved.
    const std::vector<Case> cases = {
        {"background and audio share an id",
         {backgroundTwin, record.storageValue()},
         "The project contains duplicate asset identities."},
        {"two background entries share an id",
         {kBackgroundRecord, kBackgroundRecord},
         "The project contains duplicate asset identities."},
        {"audio entry that does not decode",
         {malformed},
         "A stored audio asset record is malformed."},
        {"replayable record newer than the document",
         {newer.storageValue()},
         "The stored audio asset history is inconsistent."},
        {"imported copy newer than the document", {notReplayable.storageValue()}, std::nullopt},
        {"invalid record", {invalid.storageValue()}, "The stored audio asset metadata is invalid."},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SceneDocument document = documentWithAssets(3, testCase.assets);
        if (testCase.failure) {
            expectFailure([&] { Projection::validatedRecords(document); }, kIntegrity,
                          *testCase.failure);
        } else {
            EXPECT_NO_THROW(Projection::validatedRecords(document));
        }
    }
}

TEST(SceneAudioAssetProjectionTest, ReplacingWritesAFreshEntryAtTheEnd) {
    const auto record = makeRecord("a", 1);
    JSONObject stored = *record.storageValue().object();
    // An unknown key in the stored entry shows whether replacing edits the entry or writes it
    // anew. It is absent from the expected result, so the entry is rebuilt from the record.
    stored.set("legacy", true);
    const SceneDocument document = documentWithAssets(3, {stored, kBackgroundRecord});
    SceneAudioAssetRecord renamed = record;
    renamed.displayName = "Renamed";
    const SceneDocument replaced = Projection::replacing(renamed, document);
    // The test must stop here if the size is wrong, since the next lines index into the list. The
    // background entry has moved to the front because the old audio entry was taken out and the
    // new one appended.
    ASSERT_EQ(replaced.assets.size(), 2u);
    EXPECT_EQ(replaced.assets[0], kBackgroundRecord);
    EXPECT_EQ(replaced.assets[1], renamed.storageValue());

    SceneAudioAssetRecord invalid = record;
    // The hash is far too short. Replacing validates the record before accepting it, so a bad one
    // cannot enter the document.
    invalid.sha256 = "sha256:abc";
    EXPECT_THROW(Projection::replacing(invalid, document), SceneDomainFailure);
}

TEST(SceneAudioAssetProjectionTest, ReferenceCheckAndPruningFollowTheTrack) {
    const auto kept = makeRecord("a", 1);
    const auto stale = makeRecord("b", 2);
    SceneDocument document =
        documentWithAssets(3, {kept.storageValue(), kBackgroundRecord, stale.storageValue()});
    EXPECT_NO_THROW(Projection::validateReferences(document));  // no track

    // With no track, no audio record is in use, so both are dropped. Background entries are not
    // pruned. The input keeps its records, which the next step relies on.
    const SceneDocument pruned = Projection::pruningUnreferencedRecords(document);
    EXPECT_EQ(pruned.assets, std::vector<JSONValue>{kBackgroundRecord});

    document = SceneAudioProjection::applying(trackFor(kept), document);
    EXPECT_NO_THROW(Projection::validateReferences(document));
    EXPECT_EQ(Projection::pruningUnreferencedRecords(document).assets,
              (std::vector<JSONValue>{kept.storageValue(), kBackgroundRecord}));

    // The track names asset_audio_missing, while the document stores only the record for b.
    const SceneDocument dangling = SceneAudioProjection::applying(
        trackFor(makeRecord("missing", 1)), documentWithAssets(3, {stale.storageValue()}));
    expectFailure([&] { Projection::validateReferences(dangling); }, kIntegrity,
                  "The background audio refers to a missing project asset.");
}

TEST(SceneAudioAssetProjectionTest, ImportReplacesTheTrackAndDropsTheOldRecord) {
    const auto previous = makeRecord("old", 1);
    SceneDocument document = documentWithAssets(4, {kBackgroundRecord, previous.storageValue()});
    document = SceneAudioProjection::applying(trackFor(previous), document);

    // The previous revision equals the document's 4, so the record claims revision 5 for the
    // commit that will follow.
    const auto asset = makeRecord("new", 4);
    const SceneDocument imported =
        Reducer::importAudio(trackFor(asset), asset, asset.operationID, document);
    // The reducer does not advance the revision. The document stays at 4 even though the new
    // record already says 5.
    EXPECT_EQ(imported.revision, 4);
    EXPECT_EQ(SceneAudioProjection::track(imported), trackFor(asset));
    // Once the track names the new asset, nothing refers to the old record, so it goes in the same
    // step.
    EXPECT_EQ(imported.assets, (std::vector<JSONValue>{kBackgroundRecord, asset.storageValue()}));
}

TEST(SceneAudioAssetProjectionTest, ImportRefusesInconsistentPayloads) {
    const auto asset = makeRecord("new", 4);
    const SceneDocument document = documentWithAssets(4, {kBackgroundRecord});
    using Change =
        std::function<void(SceneAudioTrack&, SceneAudioAssetRecord&, std::string&, SceneDocument&)>;
    // Each case changes one of the four inputs of an otherwise valid import, and all of them must
    // end in the same failure.
    const std::vector<std::pair<std::string, Change>> cases = {
        {"asset id already among the assets",
         [](auto&, auto& a, auto&, auto& d) {
             // The clashing entry has the background role, so the check has to cover every asset
             // and not just audio.
             d.assets.push_back(JSONObject{{"role", "background_media"}, {"id", a.id}});
         }},
        {"track names another asset",
         [](auto& t, auto&, auto&, auto&) { t.assetID = "asset_audio_other"; }},
        {"not replayable", [](auto&, auto& a, auto&, auto&) { a.replayableImport = false; }},
        {"another operation", [](auto&, auto&, auto& op, auto&) { op = "request-other"; }},
        {"previous revision behind", [](auto&, auto&, auto&, auto& d) { d.revision = 5; }},
        {"no next revision",
         [](auto&, auto&, auto&, auto& d) {
             // The import would need the revision after this one, and adding 1 to the largest
             // 64-bit value overflows.
             d.revision = std::numeric_limits<std::int64_t>::max();
         }},
    };
    for (const auto& [name, change] : cases) {
        SCOPED_TRACE(name);
        // Fresh copies for each case, so one case's change cannot leak into the next.
        SceneAudioTrack track = trackFor(asset);
        SceneAudioAssetRecord record = asset;
        std::string operationID = asset.operationID;
        SceneDocument changed = document;
        change(track, record, operationID, changed);
        expectFailure([&] { Reducer::importAudio(track, record, operationID, changed); },
                      SceneDomainFailure::Code::invalidAudio,
                      "The background audio import is inconsistent.");
    }
    SceneAudioTrack loud = trackFor(asset);
    // The import is otherwise consistent, so the volume alone is at fault and the message is about
    // the settings.
    loud.volume = 2;
    expectFailure([&] { Reducer::importAudio(loud, asset, asset.operationID, document); },
                  SceneDomainFailure::Code::invalidAudio,
                  "The background audio settings are invalid.");
}

TEST(SceneAudioAssetProjectionTest, UpdateAndRemoveWorkOnTheStoredTrack) {
    const auto asset = makeRecord("a", 1);
    // The document has an audio record but no track. Updating needs a track, so the record alone
    // is not enough.
    SceneDocument document = documentWithAssets(3, {asset.storageValue(), kBackgroundRecord});

    expectFailure([&] { Reducer::updateAudio(0.5, false, document); },
                  SceneDomainFailure::Code::invalidAudio,
                  "The project does not contain background audio.");
    // Removing works without a track and still clears the unused record, so it can be repeated
    // without failing.
    const SceneDocument removedWithoutTrack = Reducer::removeAudio(document);
    EXPECT_EQ(removedWithoutTrack.assets, std::vector<JSONValue>{kBackgroundRecord});

    document = SceneAudioProjection::applying(trackFor(asset), document);
    // Only the volume and the muted flag are given. The asset and looping must carry over from the
    // stored track.
    const SceneDocument updated = Reducer::updateAudio(0.2, true, document);
    const auto track = SceneAudioProjection::track(updated);
    EXPECT_EQ(track->volume, 0.2);
    EXPECT_TRUE(track->muted);
    EXPECT_EQ(track->assetID, asset.id);
    EXPECT_TRUE(track->loop);
    // This document has a track, so the missing-track failure is out of the way and the volume of
    // 1.5 is what gets refused.
    expectFailure([&] { Reducer::updateAudio(1.5, false, document); },
                  SceneDomainFailure::Code::invalidAudio,
                  "The background audio settings are invalid.");

    // The track and its record go together, so no orphaned record is left, and the background
    // entry stays.
    const SceneDocument removed = Reducer::removeAudio(updated);
    EXPECT_FALSE(SceneAudioProjection::track(removed));
    EXPECT_EQ(removed.assets, std::vector<JSONValue>{kBackgroundRecord});
}

}  // namespace
}  // namespace mirel::scene
