/*
 * Checks how clip entries travel between stored JSON, typed clips and the document. A record built
 * from JSON either caches one typed clip, stays opaque when its kind or version is unknown, or
 * throws when a known kind is malformed. The projections then insert, retime, list or remove clips
 * by working on those records, merging what is newly written over what was stored. Much of the
 * checking compares encoded text, because keys no reader knows and the exact spelling of numbers
 * must survive. The last test covers the easing and jump-cut operations on the typed camera clip
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ClipTestDocuments.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Clips/SceneAnimationClipJSONBridge.h"
#include "Mirel/Scene/Clips/SceneAnimationClipRecord.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/Transform/SceneDeviceTransformAnimationProjection.h"
#include "Mirel/Scene/JSON/JSONFailure.h"

namespace mirel::scene {
namespace {

using namespace cliptest;

// Names the typed clip a record is expected to hold, so one table can drive all four kinds.
enum class Cache { camera, transform, articulation, scroll };

// Scroll is what remains once the other three pointers are null. An opaque record would end up
// there too, which is why opacity is checked first.
Cache cacheOf(const SceneAnimationClipRecord& record) {
    EXPECT_FALSE(record.isOpaque());
    if (record.cachedCameraClip) {
        return Cache::camera;
    }
    if (record.cachedDeviceTransformClip) {
        return Cache::transform;
    }
    return record.cachedDeviceArticulationClip ? Cache::articulation : Cache::scroll;
}

// Every kind read from stored text keeps unknown keys and the exact text of its numbers, and its
// typed clip written out reads back equal.
TEST(SceneAnimationClipRecord, ReadsEveryKindAndKeepsStoredTextVerbatim) {
    const JSONValue keyframe =
        json(R"({"relativeTime": 1, "verticalProgress": 1, "timing": {"kind": "linear"}})");
    struct Case {
        JSONValue stored;
        Cache cache;
    };
    // Each case stores something the builder would not write itself: a number with a spelling such
    // as 2.50 or 1.0e0 that a round trip through a double would lose, or a keyframe list.
    const Case cases[] = {
        {with(cameraClip("c", 2, 4).toJSON(), "startTime", JSONValue::rawNumber("2.50")),
         Cache::camera},
        {with(transformClip("t", 0, 1).toJSON(), "startTimeSeconds", JSONValue::rawNumber("0.50")),
         Cache::transform},
        {with(articulationClip("a", 0, 1, 0, 1).toJSON(), "startValue",
              JSONValue::rawNumber("1.0e0")),
         Cache::articulation},
        {with(scrollClip("s", 0, 1).toJSON(), "keyframes", JSONValue(JSONArray{keyframe})),
         Cache::scroll},
    };
    for (const Case& testCase : cases) {
        // Each entry also gets a key no reader knows and a schema version spelled 1.0. That
        // spelling must still count as version 1, or the record would turn opaque.
        const JSONValue stored = with(with(testCase.stored, "note", JSONValue::rawNumber("7.250")),
                                      "schemaVersion", JSONValue::rawNumber("1.0"));
        const SceneAnimationClipRecord record(stored);
        EXPECT_EQ(cacheOf(record), testCase.cache);
        EXPECT_EQ(text(record.toJSON()), text(stored));
        // The comparison above runs both sides through the same encoder, so a number respelled by
        // the encoder would go unnoticed there. Looking for the literal digits closes that gap.
        EXPECT_NE(text(record.toJSON()).find("\"note\":7.250"), std::string::npos);

        // Builds a second record from the typed clip's own output instead of the stored JSON. This
        // shows that what the typed clip writes can be read back.
        const SceneAnimationClipRecord rewritten([&] {
            switch (testCase.cache) {
                case Cache::camera:
                    return record.cachedCameraClip->toJSON();
                case Cache::transform:
                    return record.cachedDeviceTransformClip->toJSON();
                case Cache::articulation:
                    return record.cachedDeviceArticulationClip->toJSON();
                case Cache::scroll:
                    return record.cachedDeviceScreenScrollClip->toJSON();
            }
            return JSONValue();
        }());
        // Comparisons for kinds the rewritten record does not hold pass on their null pointer;
        // only a filled cache is compared by value.
        EXPECT_TRUE(rewritten.cachedCameraClip == nullptr ||
                    *rewritten.cachedCameraClip == *record.cachedCameraClip);
        EXPECT_TRUE(rewritten.cachedDeviceTransformClip == nullptr ||
                    *rewritten.cachedDeviceTransformClip == *record.cachedDeviceTransformClip);
        EXPECT_TRUE(rewritten.cachedDeviceArticulationClip == nullptr ||
                    *rewritten.cachedDeviceArticulationClip ==
                        *record.cachedDeviceArticulationClip);
        EXPECT_TRUE(rewritten.cachedDeviceScreenScrollClip == nullptr ||
                    *rewritten.cachedDeviceScreenScrollClip ==
                        *record.cachedDeviceScreenScrollClip);
    }
}

TEST(SceneAnimationClipRecord, UnknownKindsAndVersionsStayOpaqueAndVerbatim) {
    const JSONValue camera = cameraClip("c", 0, 1).toJSON();
    JSONObject payload = *camera.object()->at("motionPayload").object();
    // Here the outer schemaVersion stays 1 and only the nested payload claims version 4. That
    // alone is enough to make the whole entry opaque.
    payload.set("schemaVersion", 4);
    // Covers an unknown version, a kind that is unknown, missing or not a string, a missing
    // version, an unknown payload version, and values that are not objects at all.
    const JSONValue cases[] = {
        with(camera, "schemaVersion", JSONValue(2)),
        with(camera, "kind", JSONValue("light")),
        with(camera, "kind", std::nullopt),
        with(camera, "kind", JSONValue(7)),
        with(transformClip("t", 0, 1).toJSON(), "schemaVersion", std::nullopt),
        with(camera, "motionPayload", JSONValue(std::move(payload))),
        json(R"([1, 2.000])"),
        json(R"("camera")"),
    };
    for (const JSONValue& stored : cases) {
        const SceneAnimationClipRecord record(stored);
        EXPECT_TRUE(record.isOpaque()) << text(stored);
        EXPECT_EQ(text(record.toJSON()), text(stored));
        SceneDocument document = cliptest::document();
        document.animationClips.push_back(record);
        // The camera projection reports opaque clips whatever they look like, including the
        // transform entry without a version and the bare array, since an opaque record cannot be
        // attributed to a kind.
        EXPECT_TRUE(SceneCameraAnimationProjection::containsOpaqueClips(document));
    }
}

// An entry that claims a known kind and version 1 but cannot be read makes the record (and so the
// document holding it) unreadable.
TEST(SceneAnimationClipRecord, MalformedKnownKindsFailToBuild) {
    const JSONValue camera = cameraClip("c", 0, 1).toJSON();
    JSONObject keyframed = *camera.object()->at("motionPayload").object();
    // Payload version 3 is a known one, unlike 4 in the test above. The missing endState in the
    // first case is therefore a decoding failure and does not make the entry opaque.
    keyframed.set("schemaVersion", 3);
    const JSONValue scroll = scrollClip("s", 0, 1).toJSON();
    // Each entry keeps its kind and outer version, so the reader commits to it and then fails on a
    // missing member, a wrong type, a keyframe without timing or an unknown timing kind.
    const JSONValue cases[] = {
        with(with(camera, "motionPayload", JSONValue(keyframed)), "endState", std::nullopt),
        with(camera, "name", JSONValue(3)),
        with(transformClip("t", 0, 1).toJSON(), "timing", std::nullopt),
        with(articulationClip("a", 0, 1, 0, 1).toJSON(), "startValue", JSONValue("x")),
        with(scroll, "keyframes", json(R"([{"relativeTime": 1, "verticalProgress": 1}])")),
        with(scroll, "timing", json(R"({"kind": "bezier"})")),
    };
    for (const JSONValue& stored : cases) {
        EXPECT_THROW(SceneAnimationClipRecord{stored}, JSONDecodingFailure) << text(stored);
    }

    // One bad entry is enough: decoding the document throws instead of skipping it or keeping it
    // opaque.
    JSONValue documentJSON = cliptest::document().toJSON();
    documentJSON = with(documentJSON, "animationClips", JSONValue(JSONArray{cases[0]}));
    EXPECT_THROW(SceneDocument::fromJSON(documentJSON), JSONDecodingFailure);
}

TEST(SceneAnimationClipRecord, ReadingAClipOfAnotherKindNamesTheVersionKey) {
    try {
        // Calls the typed reader directly. A record can keep an unsupported version as an opaque
        // entry, but this reader has to return a clip, so it throws and names the offending key in
        // the coding path.
        SceneDeviceScreenScrollAnimationClip::fromJSON(
            with(scrollClip("s", 0, 1).toJSON(), "schemaVersion", JSONValue(2)));
        FAIL();
    } catch (const JSONDecodingFailure& failure) {
        EXPECT_EQ(failure.kind, JSONDecodingFailure::Kind::dataCorrupted);
        EXPECT_EQ(failure.codingPath, JSONCodingPath{"schemaVersion"});
        EXPECT_EQ(failure.description, "Unsupported device screen-scroll clip.");
    }
}

TEST(SceneAnimationClipRecord, OptionalPartsReadAsAbsentAndWriteTheirForms) {
    // One label position is removed and the other is stored as an empty value. Both must read as
    // the same position at zero with no third component.
    const JSONValue stored =
        with(with(cameraClip("c", 0, 1).toJSON(), "startLabelsPosition", std::nullopt),
             "endLabelsPosition", JSONValue());
    const SceneCameraAnimationClip clip = SceneCameraAnimationClip::fromJSON(stored);
    EXPECT_EQ(clip.startLabelsPosition, (SceneDirectionalLabelPosition{0, 0, std::nullopt}));
    EXPECT_EQ(clip.endLabelsPosition, (SceneDirectionalLabelPosition{0, 0, std::nullopt}));
    // The unset third component is left out of the written object, and an unset sourcePresetID is
    // likewise omitted instead of being written as null.
    EXPECT_EQ(text(clip.toJSON().object()->at("startLabelsPosition")), R"({"x":0,"y":0})");
    EXPECT_EQ(clip.toJSON().object()->find("sourcePresetID"), nullptr);

    // Scroll keyframes follow a different form from the camera optionals: when unset they are
    // written as an explicit null. A missing key must read the same as that null.
    const JSONValue scroll = scrollClip("s", 0, 1).toJSON();
    EXPECT_TRUE(scroll.object()->at("keyframes").isNull());
    EXPECT_EQ(
        SceneDeviceScreenScrollAnimationClip::fromJSON(with(scroll, "keyframes", std::nullopt)),
        SceneDeviceScreenScrollAnimationClip::fromJSON(scroll));
}

TEST(SceneAnimationClipJSONBridge, MergeKeepsUnknownMembersAtEveryDepthAndTakesArraysWhole) {
    const JSONValue preserved =
        json(R"({"a": {"keep": 1, "x": 1}, "list": [1, 2, 3], "only": true, "id": "p"})");
    const JSONValue authored = json(R"({"a": {"x": 2}, "list": [9], "id": "q"})");
    // Objects merge member by member, so "keep" survives inside "a" while x becomes 2. Arrays are
    // not merged: [9] replaces [1, 2, 3]. "only" is missing from the authored side and is kept.
    EXPECT_EQ(text(SceneAnimationClipJSONBridge::merging(preserved, authored)),
              R"({"a":{"keep":1,"x":2},"id":"q","list":[9],"only":true})");
    // When the preserved value is not an object there is nothing to merge with, and the authored
    // value is taken whole.
    EXPECT_EQ(text(SceneAnimationClipJSONBridge::merging(json("[1]"), authored)), text(authored));

    // Keys listed in the schema are known ones, so their absence from the authored side means they
    // were cleared. "only" is listed and not authored, so it disappears. "keep" stays, because the
    // schema lists nothing for the nested level.
    const SceneAnimationClipJSONBridge::MergeSchema schema{{"id", "only", "a"}, {}};
    EXPECT_EQ(text(SceneAnimationClipJSONBridge::merging(preserved, authored, &schema)),
              R"({"a":{"keep":1,"x":2},"id":"q","list":[9]})");

    // A version spelled 2.0 is read as a number. A version given as a string, or a payload that is
    // not an object, yields no version instead of an exception.
    EXPECT_EQ(SceneAnimationClipJSONBridge::motionSchemaVersion(
                  json(R"({"motionPayload": {"schemaVersion": 2.0}})")),
              2.0);
    EXPECT_FALSE(SceneAnimationClipJSONBridge::motionSchemaVersion(
        json(R"({"motionPayload": {"schemaVersion": "2"}})")));
    EXPECT_FALSE(
        SceneAnimationClipJSONBridge::motionSchemaVersion(json(R"({"motionPayload": 2})")));
}

// Rewriting a stored clip keeps what no reader knows, but a known optional the new clip no longer
// carries is cleared rather than resurrected from the stored JSON.
TEST(SceneCameraAnimationProjection, UpsertKeepsUnknownKeysAndClearsDroppedOptionals) {
    SceneCameraAnimationClip clip = cameraClip("c", 0, 2);
    clip.sourcePresetID = "preset.orbit";
    // Applying a preset fills both easingPreset and jumpCut, which gives the stored entry known
    // optionals for the later edit to drop.
    clip.applyEasingPreset(SceneCameraAnimationEasingPreset::linear);
    JSONValue stored = with(clip.toJSON(), "note", JSONValue("x"));
    // Plants an unknown key inside a nested state as well, so keeping the top-level note alone
    // would not pass.
    stored =
        with(stored, "startState",
             with(stored.object()->at("startState"), "futureLens", JSONValue::rawNumber("1.50")));
    SceneDocument document = cliptest::document();
    document.animationClips.emplace_back(stored);

    // The edit starts from the cached typed clip, which has no place for the unknown keys. They
    // can only survive if the upsert goes back to the stored JSON.
    SceneCameraAnimationClip changed = *document.animationClips[0].cachedCameraClip;
    changed.sourcePresetID.reset();
    changed.motionPayload.easingPreset.reset();
    changed.motionPayload.jumpCut.reset();
    changed.endTime = 3;
    const SceneDocument updated = SceneCameraAnimationProjection::upserting(changed, document);

    ASSERT_EQ(updated.animationClips.size(), 1u);
    const JSONObject& raw = *updated.animationClips[0].rawValue.object();
    EXPECT_EQ(text(raw.at("note")), R"("x")");
    EXPECT_EQ(text(raw.at("startState").object()->at("futureLens")), "1.50");
    // A merge that kept every unauthored key would bring these three back from the stored entry,
    // and the user's clearing would be lost.
    EXPECT_FALSE(raw.contains("sourcePresetID"));
    EXPECT_FALSE(raw.at("motionPayload").object()->contains("easingPreset"));
    EXPECT_FALSE(raw.at("motionPayload").object()->contains("jumpCut"));
    // The typed cache has to follow the new raw value; otherwise later reads would still see the
    // old end time.
    EXPECT_EQ(*updated.animationClips[0].cachedCameraClip, changed);
}

// Moving or resizing a clip patches its stored entry only where that gives exactly what writing
// the whole clip again gives; every other record goes the long way. Either way the document the
// edit started from keeps its own record.
TEST(SceneCameraAnimationProjection, RetimingGivesWhatUpsertingGives) {
    SceneDocument written = cliptest::document();
    written = SceneCameraAnimationProjection::upserting(cameraClip("c", 1, 3), written);
    // A record this program did not write: unknown key, number text kept verbatim.
    written.animationClips.emplace_back(
        with(with(cameraClip("k", 5, 6).toJSON(), "note", JSONValue("kept")), "endTime",
             JSONValue::rawNumber("6.00")));
    // A record changed after it was written, its caches and source left in place.
    SceneDocument changedAfterWriting = written;
    // If retiming worked from what was remembered when the clip was written, this later note would
    // be missing from its result and the text comparison below would fail.
    changedAfterWriting.animationClips[0].rawValue =
        with(written.animationClips[0].rawValue, "note", JSONValue("later"));

    const auto retimed = [](const SceneDocument& document, const std::string& id, double start,
                            double end) {
        // The lookup result is dereferenced directly, so the id must exist in the document. The
        // clip is a copy, and the document is untouched until a projection is called.
        SceneCameraAnimationClip clip = *SceneCameraAnimationProjection::clip(id, document);
        clip.startTime = start;
        clip.endTime = end;
        return clip;
    };
    SceneCameraAnimationClip renamed = retimed(written, "c", 2, 4);
    renamed.name = "Renamed";
    // The table covers plain moves, where patching is possible, and edits or records that need the
    // full rewrite. The sum 0.1 + 0.2 is not exactly 0.3 in a double, so the patch must write the
    // same long decimal as the full writer.
    const struct {
        const char* name;
        const SceneDocument& document;
        SceneCameraAnimationClip clip;
    } cases[] = {
        {"moved", written, retimed(written, "c", 4.25, 6.25)},
        {"resized to times without a short decimal", written,
         retimed(written, "c", 0.1 + 0.2, 1.1)},
        {"same times", written, retimed(written, "c", 1, 3)},
        {"renamed as well", written, renamed},
        {"stored by another writer", written, retimed(written, "k", 7, 8)},
        {"changed after writing", changedAfterWriting, retimed(changedAfterWriting, "c", 4, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The texts are taken before either edit runs, so they show whether an edit reached back
        // into the document it was given.
        const std::vector<std::string> before = [&] {
            std::vector<std::string> texts;
            for (const SceneAnimationClipRecord& record : c.document.animationClips) {
                texts.push_back(text(record.rawValue));
            }
            return texts;
        }();
        const SceneDocument expected =
            SceneCameraAnimationProjection::upserting(c.clip, c.document);
        const SceneDocument patched = SceneCameraAnimationProjection::retiming(c.clip, c.document);
        EXPECT_EQ(patched, expected);
        // The loop below indexes both lists with one counter, so differing sizes must stop the
        // test here.
        ASSERT_EQ(patched.animationClips.size(), expected.animationClips.size());
        for (std::size_t index = 0; index < patched.animationClips.size(); ++index) {
            // Text is compared in addition to document equality, so that number spelling and
            // unknown keys are held to the same result too.
            EXPECT_EQ(text(patched.animationClips[index].rawValue),
                      text(expected.animationClips[index].rawValue));
            EXPECT_EQ(text(c.document.animationClips[index].rawValue), before[index]);
        }
        // A clip retimed again from the patched record still gives what writing it gives.
        const SceneCameraAnimationClip again = retimed(patched, c.clip.id, 8.5, 9.5);
        EXPECT_EQ(SceneCameraAnimationProjection::retiming(again, patched),
                  SceneCameraAnimationProjection::upserting(again, patched));
    }
}

TEST(SceneDeviceClipProjections, UpsertKeepsUnknownKeysAndClearsKeyframes) {
    // The stored entry starts out with keyframes and an unknown note; the edit then goes back to a
    // single timing for the whole clip.
    SceneDeviceScreenScrollAnimationClip clip = scrollClip("s", 0, 2);
    clip.keyframes = std::vector<SceneDeviceScreenScrollKeyframe>{
        {0.5, 0.2, SceneMotionTiming::linear()}, {1, 1, SceneMotionTiming::linear()}};
    SceneDocument document = cliptest::document();
    document.animationClips.emplace_back(with(clip.toJSON(), "note", JSONValue("kept")));

    clip.keyframes.reset();
    clip.timing = SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
    document = SceneDeviceScreenScrollAnimationProjection::upserting(clip, document);
    // A second upsert on the same record changes a curve with control points into a plain jump. It
    // runs on the entry the first one produced.
    clip.timing = SceneMotionTiming::jump();
    document = SceneDeviceScreenScrollAnimationProjection::upserting(clip, document);

    const JSONObject& raw = *document.animationClips[0].rawValue.object();
    EXPECT_EQ(text(raw.at("note")), R"("kept")");
    // Cleared keyframes remain as an explicit null for this clip kind, where the camera optionals
    // are removed.
    EXPECT_TRUE(raw.at("keyframes").isNull());
    // The timing must be replaced whole. Merging it member by member would leave the control
    // points of the earlier curve beside the new kind.
    EXPECT_EQ(text(raw.at("timing")), R"({"kind":"jump"})");
    EXPECT_EQ(*document.animationClips[0].cachedDeviceScreenScrollClip, clip);
}

TEST(SceneCameraAnimationProjection, UpsertMatchesOnlyCameraRecordsAndRemoveKeepsOthers) {
    SceneDocument document = cliptest::document();
    document =
        SceneDeviceTransformAnimationProjection::upserting(transformClip("x", 0, 1), document);
    // Now a transform clip and an opaque entry both carry the id "x". The camera upsert must not
    // take either for its own, so it appends a new record at index 2.
    document.animationClips.emplace_back(json(R"({"kind": "light", "id": "x"})"));
    document = SceneCameraAnimationProjection::upserting(cameraClip("x", 0, 1), document);
    document = SceneCameraAnimationProjection::upserting(cameraClip("y", 1, 2), document);
    ASSERT_EQ(document.animationClips.size(), 4u);
    EXPECT_TRUE(document.animationClips[2].cachedCameraClip);
    // Added past the projection, which would have replaced the existing camera clip "x". The
    // document now holds five records, two of them camera clips with the same id.
    document.animationClips.emplace_back(cameraClip("x", 5, 6).toJSON());

    const SceneDocument removed = SceneCameraAnimationProjection::removing("x", document);
    // Removal drops both camera clips named "x", 5 - 2 = 3, and leaves the transform clip and the
    // opaque entry with that id in their places.
    ASSERT_EQ(removed.animationClips.size(), 3u);
    EXPECT_TRUE(removed.animationClips[0].cachedDeviceTransformClip);
    EXPECT_TRUE(removed.animationClips[1].isOpaque());
    EXPECT_EQ(removed.animationClips[2].cachedCameraClip->id, "y");
    // Removing an id that is not there gives back an equal document and raises no error.
    EXPECT_EQ(SceneCameraAnimationProjection::removing("none", document), document);

    SceneCameraAnimationClip invalid = cameraClip("z", 0, 1);
    // A NaN end time is refused with an exception at upsert, so it never becomes a stored record.
    invalid.endTime = std::nan("");
    EXPECT_THROW(SceneCameraAnimationProjection::upserting(invalid, document), std::exception);
}

TEST(SceneClipProjections, ClipsSortByStartThenIdentifierAndFilter) {
    SceneDocument document = cliptest::document();
    // Clips go in as b, c, a, which matches neither start order nor id order. Each round also adds
    // an articulation clip, with "stand" for c and "lid" for the other two.
    for (const auto& [id, start] :
         std::vector<std::pair<std::string, double>>{{"b", 1}, {"c", 0}, {"a", 1}}) {
        document =
            SceneCameraAnimationProjection::upserting(cameraClip(id, start, start + 1), document);
        document = SceneDeviceArticulationAnimationProjection::upserting(
            articulationClip("art-" + id, start, start + 1, 0, 1, id == "c" ? "stand" : "lid"),
            document);
    }
    std::vector<std::string> order;
    for (const auto& clip : SceneCameraAnimationProjection::clips(document, cameraID())) {
        order.push_back(clip.id);
    }
    // c starts at 0 and comes first; a and b both start at 1, so the id decides between them.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_TRUE(SceneCameraAnimationProjection::clips(document, std::string("other")).empty());
    // Filtering by device and articulation leaves the two "lid" clips. Removing everything for the
    // phone takes out all three articulation clips but no camera clip: 6 - 3 = 3.
    EXPECT_EQ(SceneDeviceArticulationAnimationProjection::clips(document, "phone", "lid").size(),
              2u);
    EXPECT_EQ(SceneDeviceArticulationAnimationProjection::removingAll("phone", document)
                  .animationClips.size(),
              3u);
}

TEST(SceneCameraAnimationClip, EasingPresetAndJumpCutOperations) {
    SceneCameraAnimationClip clip = cameraClip("c", 0, 1);
    clip.applyEasingPreset(SceneCameraAnimationEasingPreset::jump);
    EXPECT_EQ(clip.motionPayload.jumpCut, true);
    EXPECT_EQ(clip.motionPayload.timing, SceneMotionTiming::jump());
    // Cleared first to show that applying a preset that is not a jump writes an explicit false and
    // does not leave the flag unset.
    clip.motionPayload.jumpCut.reset();
    clip.applyEasingPreset(SceneCameraAnimationEasingPreset::linear);
    EXPECT_EQ(clip.motionPayload.jumpCut, false);

    // The preset here is outBack and only the flag is on. Turning the jump cut off then clears the
    // flag and keeps the curve.
    clip.applyEasingPreset(SceneCameraAnimationEasingPreset::outBack);
    clip.motionPayload.jumpCut = true;
    clip.setJumpCutEnabled(false);
    EXPECT_EQ(clip.resolvedEasingPreset(), SceneCameraAnimationEasingPreset::outBack);
    EXPECT_EQ(clip.motionPayload.jumpCut, false);

    // Enabling the jump cut through the method gives up the earlier curve. Disabling it again
    // lands on the default curve, not on outBack, because the previous preset is not remembered.
    clip.setJumpCutEnabled(true);
    clip.setJumpCutEnabled(false);
    EXPECT_EQ(clip.motionPayload.easingPreset, SceneCameraAnimationEasingPreset::defaultCurve);
    EXPECT_EQ(clip.motionPayload.timing, SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1));

    clip.motionPayload.schemaVersion = 3;
    clip.motionPayload.rotationInterpolation = SceneCameraRotationInterpolation::shortestQuaternion;
    // Three keyframes give the preset something to spread to: it must set the timing of the clip
    // and of each keyframe, or the segments would keep their old easing.
    clip.motionPayload.keyframes = std::vector<SceneCameraMotionKeyframe>(3);
    clip.applyEasingPreset(SceneCameraAnimationEasingPreset::inQuad);
    const SceneMotionTiming inQuad = SceneMotionTiming::cubicBezier(0.55, 0.085, 0.68, 0.53);
    EXPECT_EQ(clip.motionPayload.timing, inQuad);
    for (const auto& keyframe : *clip.motionPayload.keyframes) {
        EXPECT_EQ(keyframe.timing, inQuad);
    }
    // With the preset and the flag cleared, the clip's own timing is still inQuad. The jump-cut
    // timing on the keyframes alone must make the clip count as a jump cut and resolve to the jump
    // preset.
    clip.motionPayload.easingPreset.reset();
    clip.motionPayload.jumpCut.reset();
    for (auto& keyframe : *clip.motionPayload.keyframes) {
        keyframe.timing = SceneMotionTiming::jumpCut();
    }
    EXPECT_TRUE(clip.isJumpCut());
    EXPECT_EQ(clip.resolvedEasingPreset(), SceneCameraAnimationEasingPreset::jump);
}

}  // namespace
}  // namespace mirel::scene
