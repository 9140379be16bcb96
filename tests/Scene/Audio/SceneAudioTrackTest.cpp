/*
 * Covers the background audio track from its single fields up to its place in a document's track
 * list. The validator is tested on identifiers, names and volume, the coding form on its required
 * keys, and the projection on finding, replacing and removing the stored entry. Projection calls
 * return a new document and leave their input alone, and they refuse to read or write when the
 * stored entry is malformed or present twice. Entries that are not the background track pass
 * through unchanged.
 */
#include "Mirel/Scene/Audio/SceneAudioTrack.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "Mirel/Scene/Audio/SceneAudioProjection.h"
#include "Mirel/Scene/Audio/SceneAudioValidator.h"
#include "Mirel/Scene/Common/SceneDomainFailure.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"

namespace mirel::scene {
namespace {

// The JSON texts below spell this id out again, so a change here has to be made there too.
constexpr std::string_view kTrackAssetID = "asset_audio_0123456789abcdef0123456789abcdef01234567";

// The track's own id is left at its default, the only one the validator accepts. `muted` is true
// where the stored track has false, so a write can be told from leaving the entry alone.
SceneAudioTrack makeTrack(double volume = 0.8) {
    SceneAudioTrack track;
    track.assetID = std::string(kTrackAssetID);
    track.volume = volume;
    track.muted = true;
    track.loop = true;
    return track;
}

// `mixHint` stands for a member the track does not know. Its 1.50 has a trailing zero that would
// be lost if the number were turned into a double and written again.
JSONValue storedTrack() {
    return LosslessJSONValueCodec::decode(
        R"({"role": "background_audio", "schemaVersion": 1, "id": "background_audio",
            "assetID": "asset_audio_0123456789abcdef0123456789abcdef01234567",
            "volume": 0.5, "muted": false, "loop": true, "mixHint": {"keep": 1.50}})");
}

// Works on a copy, so the value passed in keeps its members; it must hold an object.
JSONValue edited(const JSONValue& value, const std::function<void(JSONObject&)>& edit) {
    JSONObject object = *value.object();
    edit(object);
    return object;
}

// Checks the whole failure and not just its message: it cannot be retried, the project is reported
// unchanged, and no current revision is given.
void expectAudioFailure(const std::function<void()>& call, std::string_view message) {
    try {
        call();
        ADD_FAILURE() << "expected " << message;
    } catch (const SceneDomainFailure& failure) {
        EXPECT_EQ(failure.code, SceneDomainFailure::Code::invalidAudio);
        EXPECT_EQ(failure.message, message);
        EXPECT_FALSE(failure.retryable);
        EXPECT_TRUE(failure.projectUnchanged);
        EXPECT_FALSE(failure.currentRevision);
        EXPECT_EQ(failure.suggestedAction, "Choose valid background audio settings.");
    }
}

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int index = 0; index < count; ++index) {
        text += piece;
    }
    return text;
}

constexpr std::string_view kInvalidSettings = "The background audio settings are invalid.";

// A plain function pointer is enough because the three validators share one signature, which lets
// one table hold the rows for all of them.
TEST(SceneAudioTrackTest, ValidatorRulesForIdentifiersAndNames) {
    using Check = void (*)(std::string_view);
    struct Case {
        std::string name;
        Check check;
        std::string text;
        bool valid;
    };
    // Each of these letters takes two bytes in UTF-8, so the name has 160 characters but 320
    // bytes. That it is valid shows the limit of 160 counts characters.
    std::string name160;
    for (int index = 0; index < 160; ++index) {
        name160 += "\u00e9";
    }
    // The prefix "asset_audio_" has 12 characters, so 168 more make the allowed 180 and 169 go one
    // over. Display names also have a limit in bytes: "e" with five combining accents is one
    // character of 1 + 5 × 2 = 11 bytes, so 100 of them are within the character limit but come to
    // 1100 bytes, over 1024.
    const std::vector<Case> cases = {
        {"asset id", SceneAudioValidator::validateAssetID, std::string(kTrackAssetID), true},
        {"asset id with letters of any script", SceneAudioValidator::validateAssetID,
         "asset_audio_\u00e9t\u00e9-\u0663.x", true},
        {"asset id of 180 characters", SceneAudioValidator::validateAssetID,
         "asset_audio_" + std::string(168, 'a'), true},
        {"asset id of 181 characters", SceneAudioValidator::validateAssetID,
         "asset_audio_" + std::string(169, 'a'), false},
        {"asset id with ..", SceneAudioValidator::validateAssetID, "asset_audio_a..b", false},
        {"asset id with /", SceneAudioValidator::validateAssetID, "asset_audio_a/b", false},
        {"asset id with another prefix", SceneAudioValidator::validateAssetID, "asset_image_a",
         false},
        {"display name of 160 characters", SceneAudioValidator::validateDisplayName, name160, true},
        {"display name of 161 characters", SceneAudioValidator::validateDisplayName, name160 + "a",
         false},
        {"display name with padding", SceneAudioValidator::validateDisplayName, " Song ", true},
        {"display name of 100 characters over 1024 bytes", SceneAudioValidator::validateDisplayName,
         repeated("e\u0301\u0301\u0301\u0301\u0301", 100), false},
        {"empty display name", SceneAudioValidator::validateDisplayName, "", false},
        {"display name with tab", SceneAudioValidator::validateDisplayName, "a\tb", false},
        {"display name with line feed", SceneAudioValidator::validateDisplayName, "a\nb", false},
        {"catalog id", SceneAudioValidator::validateCatalogID, "lofi-01_beat.v2", true},
        {"catalog id with other lower-case script", SceneAudioValidator::validateCatalogID,
         "\u00e9t\u00e9", true},
        {"catalog id with upper case", SceneAudioValidator::validateCatalogID, "Lofi", false},
        {"catalog id with space", SceneAudioValidator::validateCatalogID, "lo fi", false},
        {"catalog id of 200 characters", SceneAudioValidator::validateCatalogID,
         std::string(200, 'a'), true},
        {"catalog id of 201 characters", SceneAudioValidator::validateCatalogID,
         std::string(201, 'a'), false},
        {"empty catalog id", SceneAudioValidator::validateCatalogID, "", false},
    };
    for (const Case& testCase : cases) {
        if (testCase.valid) {
            EXPECT_NO_THROW(testCase.check(testCase.text)) << testCase.name;
        } else {
            EXPECT_THROW(testCase.check(testCase.text), SceneDomainFailure) << testCase.name;
        }
    }
}

TEST(SceneAudioTrackTest, ValidatorRulesForTheTrack) {
    // Both ends of the range, 0 and 1, are allowed, and a valid track comes back unchanged.
    EXPECT_EQ(SceneAudioValidator::validated(makeTrack(0)), makeTrack(0));
    EXPECT_NO_THROW(SceneAudioValidator::validated(makeTrack(1)));
    // Negative zero compares equal to 0, so it is not below the range.
    EXPECT_NO_THROW(SceneAudioValidator::validated(makeTrack(-0.0)));
    for (const double volume : {1.0000001, -0.1, std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity()}) {
        expectAudioFailure([&] { SceneAudioValidator::validated(makeTrack(volume)); },
                           kInvalidSettings);
    }
    SceneAudioTrack otherID = makeTrack();
    // Everything else in the track is valid, so the fixed id is what is being refused.
    otherID.id = "music";
    expectAudioFailure([&] { SceneAudioValidator::validated(otherID); }, kInvalidSettings);
}

TEST(SceneAudioTrackTest, CodingFormRequiresEveryKey) {
    const SceneAudioTrack track = makeTrack();
    const JSONValue coded = track.toJSON();
    // The coding form has five keys and neither role nor schema version; those two are added when
    // the track is written into a document.
    EXPECT_EQ(coded, LosslessJSONValueCodec::decode(
                         R"({"id": "background_audio",
                             "assetID": "asset_audio_0123456789abcdef0123456789abcdef01234567",
                             "volume": 0.8, "muted": true, "loop": true})"));
    EXPECT_EQ(SceneAudioTrack::fromJSON(coded), track);
    // A missing key is a decoding failure here, while the same gap in a stored track is reported
    // as a domain failure.
    EXPECT_THROW(SceneAudioTrack::fromJSON(edited(coded, [](JSONObject& o) { o.erase("loop"); })),
                 JSONDecodingFailure);
}

TEST(SceneAudioTrackTest, DocumentWithoutBackgroundAudioHasNoTrack) {
    SceneDocument document;
    EXPECT_FALSE(SceneAudioProjection::track(document));
    const JSONValue voice = JSONObject{{"role", "voice_over"}, {"id", "v1"}};
    // An entry with another role, one that is not an object and one without a role: none of them
    // is the background track, and none is an error.
    document.audioTracks = {voice, JSONValue("loose"), JSONObject{}};
    EXPECT_FALSE(SceneAudioProjection::track(document));

    const SceneDocument written = SceneAudioProjection::applying(makeTrack(), document);
    // The three entries keep their places and the new one is appended, which makes it index 3.
    ASSERT_EQ(written.audioTracks.size(), 4u);
    EXPECT_EQ(written.audioTracks[0], voice);
    EXPECT_EQ(written.audioTracks[1], JSONValue("loose"));
    EXPECT_EQ(written.audioTracks[3].object()->at("role"), JSONValue("background_audio"));
    EXPECT_EQ(written.audioTracks[3].object()->at("schemaVersion"), JSONValue(1));
    EXPECT_EQ(SceneAudioProjection::track(written), makeTrack());
    // Writing the track does not advance the revision, so that is left to the caller.
    EXPECT_EQ(written.revision, document.revision);
}

// The role is intact in each row, so the entry is still recognised as the background track. It
// must then be reported as malformed and not passed over as if there were no track.
TEST(SceneAudioTrackTest, StoredTrackThatDoesNotDecodeIsMalformed) {
    const std::vector<std::pair<std::string, JSONValue>> cases = {
        {"schema version 2",
         edited(storedTrack(), [](JSONObject& o) { o.set("schemaVersion", 2); })},
        {"volume as string", edited(storedTrack(), [](JSONObject& o) { o.set("volume", "0.5"); })},
        {"loop missing", edited(storedTrack(), [](JSONObject& o) { o.erase("loop"); })},
        {"muted as number", edited(storedTrack(), [](JSONObject& o) { o.set("muted", 0); })},
    };
    for (const auto& [name, stored] : cases) {
        SceneDocument document;
        document.audioTracks = {stored};
        SCOPED_TRACE(name);
        expectAudioFailure([&] { SceneAudioProjection::track(document); },
                           "The stored background audio track is malformed.");
        // Writing reads the existing entry first, so a valid new track cannot silently replace one
        // that does not decode.
        expectAudioFailure([&] { SceneAudioProjection::applying(makeTrack(), document); },
                           "The stored background audio track is malformed.");
    }
    SceneDocument numericForms;
    // Number tokens count by value here: 1.0 is accepted as version 1 and 5e-1 is read as 0.5.
    numericForms.audioTracks = {edited(storedTrack(), [](JSONObject& o) {
        o.set("schemaVersion", JSONValue::rawNumber("1.0"));
        o.set("volume", JSONValue::rawNumber("5e-1"));
    })};
    EXPECT_EQ(SceneAudioProjection::track(numericForms)->volume, 0.5);
}

TEST(SceneAudioTrackTest, TwoBackgroundTracksBlockReadingAndWriting) {
    SceneDocument document;
    document.audioTracks = {storedTrack(), storedTrack()};
    const std::string_view message = "The project contains more than one background audio track.";
    expectAudioFailure([&] { SceneAudioProjection::track(document); }, message);
    expectAudioFailure([&] { SceneAudioProjection::applying(makeTrack(), document); }, message);
    // Removal is refused as well, so it cannot be used to clear the duplicates.
    expectAudioFailure([&] { SceneAudioProjection::applying(std::nullopt, document); }, message);
}

TEST(SceneAudioTrackTest, RewriteKeepsUnknownMembersAndMovesTheTrackLast) {
    SceneDocument document;
    const JSONValue voice = JSONObject{{"role", "voice_over"}};
    // The track comes first here on purpose. After the write the voice entry is at index 0 and the
    // track at index 1.
    document.audioTracks = {
        edited(storedTrack(), [](JSONObject& o) { o.set("schemaVersion", 1.0); }), voice};
    const SceneDocument written = SceneAudioProjection::applying(makeTrack(0.25), document);
    ASSERT_EQ(written.audioTracks.size(), 2u);
    EXPECT_EQ(written.audioTracks[0], voice);
    const JSONObject& stored = *written.audioTracks[1].object();
    // Known members are replaced in the stored entry, while the unknown one keeps even the
    // spelling of its number.
    EXPECT_EQ(LosslessJSONValueCodec::encode(stored.at("mixHint")), R"({"keep":1.50})");
    EXPECT_EQ(stored.at("volume"), JSONValue(0.25));
    EXPECT_EQ(stored.at("muted"), JSONValue(true));

    // An empty track means removal. It starts from the original document, which the write above
    // did not alter, and leaves only the voice entry.
    const SceneDocument removed = SceneAudioProjection::applying(std::nullopt, document);
    EXPECT_EQ(removed.audioTracks, std::vector<JSONValue>{voice});
}

}  // namespace
}  // namespace mirel::scene
