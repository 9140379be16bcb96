/*
 * Exercises edits to the label position held at either end of a camera animation clip, working
 * from one update up to a whole document. An update is first taken through JSON and back, then
 * lists of updates go through the batch check, and finally the reducer applies them to a stored
 * document. The reducer cases expect the batch check's messages too, so a bad batch is refused
 * before the document is looked at. Refusals are compared as complete failure values, so a changed
 * wording or flag breaks a test just as a changed rule does. Most scenarios sit in tables whose
 * rows carry a label or source text that is printed when a row fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LabelEndpointTestDocuments.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationEndpointUpdate.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelAnimationValidator.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelEndpointReducer.h"
#include "Scene/NonFiniteNumbers.h"

namespace mirel::scene {
namespace {

using namespace labelendpointtest;
using DomainCode = SceneDomainFailure::Code;
using Update = SceneDirectionalLabelAnimationEndpointUpdate;
using Updates = std::vector<Update>;
using Endpoint = SceneCameraAnimationEndpoint;

using numbertest::kInfinity;
using numbertest::kNaN;

// Shared by each failure that the batch check raises, through labelFailure below.
const std::string kLabelAction = "Choose supported label X, Y, and levitation values.";
// Belongs to reducer failures about the document or the clip's camera. A broken stored clip and a
// missing clip each carry their own text instead.
const std::string kRangeAction = "Choose a supported animation range and try again.";

// The camera comes last here so that it can default to the main camera, while the record itself
// takes it second, before the endpoint. Keep the reordering in mind when adding a field: the
// braces fill the record by position.
Update update(std::string clipID, Endpoint endpoint, Position position,
              std::string cameraID = kMainCamera) {
    return Update{std::move(clipID), std::move(cameraID), endpoint, position};
}

// Batch failures differ only in their message, so the code, the flag and the action are fixed here
// and the tables below list just the message.
SceneDomainFailure labelFailure(std::string message) {
    return expectedFailure(DomainCode::invalidAnimationClip, std::move(message), true,
                           kLabelAction);
}

// ---- The update record ---------------------------------------------------------------------

TEST(SceneDirectionalLabelAnimationEndpointUpdateTest, CodesEveryFieldAndIgnoresUnknownKeys) {
    // Fractional, negative and whole coordinates travel together, and z is present so that its
    // optional member is written as well.
    const Update withZ = update("clip-1", Endpoint::end, pos(1.5, -2, 3));
    const JSONValue coded = withZ.toJSON();
    const JSONObject& members = *coded.object();
    // The exact count catches an extra member that the lookups below would not notice.
    EXPECT_EQ(members.size(), 4u);
    EXPECT_EQ(*members.find("clipID")->string(), "clip-1");
    EXPECT_EQ(*members.find("targetCameraID")->string(), kMainCamera);
    EXPECT_EQ(*members.find("endpoint")->string(), "end");
    EXPECT_EQ(*members.find("labelsPosition")->object()->find("z")->doubleValue(), 3);
    EXPECT_EQ(Update::fromJSON(coded), withZ);

    const Update withoutZ = update("clip-1", Endpoint::start, pos(0, 0));
    // A position without z omits the key altogether instead of writing null or 0. This is what
    // lets the reader tell the two apart.
    EXPECT_FALSE(withoutZ.toJSON().object()->find("labelsPosition")->object()->contains("z"));
    EXPECT_EQ(Update::fromJSON(withoutZ.toJSON()), withoutZ);

    // The additional "future" member must be skipped without an error, and it leaves no trace in
    // the decoded value.
    const Update read = Update::fromJSON(LosslessJSONValueCodec::decode(
        R"({"clipID": "c", "targetCameraID": "cam", "endpoint": "start",
            "labelsPosition": {"x": 4, "y": 5}, "future": true})"));
    EXPECT_EQ(read, update("c", Endpoint::start, pos(4, 5), "cam"));
    // A missing z and a z of 0 are different positions. The reducer depends on this when it
    // decides whether an update changes anything.
    EXPECT_NE(read, update("c", Endpoint::start, pos(4, 5, 0), "cam"));
}

// Each row has one defect, so both the kind and the path are determined by it. An unknown word
// such as "middle" is corrupted data, while the number 1 in the same place is a type mismatch. A
// defect inside the position reports both steps, for example labelsPosition then y, and a wrong
// root value reports an empty path.
TEST(SceneDirectionalLabelAnimationEndpointUpdateTest, DecodingFailuresNameTheMember) {
    using Kind = JSONDecodingFailure::Kind;
    struct Case {
        const char* text;
        Kind kind;
        JSONCodingPath path;
    };
    const Case cases[] = {
        {R"({"targetCameraID": "cam", "endpoint": "start", "labelsPosition": {"x": 0, "y": 0}})",
         Kind::keyNotFound,
         {"clipID"}},
        {R"({"clipID": "c", "endpoint": "start", "labelsPosition": {"x": 0, "y": 0}})",
         Kind::keyNotFound,
         {"targetCameraID"}},
        {R"({"clipID": "c", "targetCameraID": "cam", "labelsPosition": {"x": 0, "y": 0}})",
         Kind::keyNotFound,
         {"endpoint"}},
        {R"({"clipID": "c", "targetCameraID": "cam", "endpoint": "start"})",
         Kind::keyNotFound,
         {"labelsPosition"}},
        {R"({"clipID": "c", "targetCameraID": "cam", "endpoint": "middle",
             "labelsPosition": {"x": 0, "y": 0}})",
         Kind::dataCorrupted,
         {"endpoint"}},
        {R"({"clipID": "c", "targetCameraID": "cam", "endpoint": 1,
             "labelsPosition": {"x": 0, "y": 0}})",
         Kind::typeMismatch,
         {"endpoint"}},
        {R"({"clipID": "c", "targetCameraID": "cam", "endpoint": "end",
             "labelsPosition": {"x": 0}})",
         Kind::keyNotFound,
         {"labelsPosition", "y"}},
        {R"({"clipID": "c", "targetCameraID": "cam", "endpoint": "end",
             "labelsPosition": {"x": "0", "y": 0}})",
         Kind::typeMismatch,
         {"labelsPosition", "x"}},
        {R"([])", Kind::typeMismatch, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        try {
            Update::fromJSON(LosslessJSONValueCodec::decode(each.text));
            // Reached only when decoding succeeds. An exception of another type is not caught here
            // and fails the test through the framework.
            ADD_FAILURE() << "decoded";
        } catch (const JSONDecodingFailure& failure) {
            EXPECT_EQ(failure.kind, each.kind);
            EXPECT_EQ(failure.codingPath, each.path);
        }
    }
}

// ---- The batch check -------------------------------------------------------------------------

TEST(SceneDirectionalLabelAnimationValidatorTest, AcceptsOneOrTwoDistinctEndpointsInOrder) {
    // The limits are inclusive: x and y may reach 10000 in either direction and z may reach 200.
    // The end is listed before the start to show that the order is free and that the batch comes
    // back as it was given.
    const Updates bothEnds = {update("a", Endpoint::end, pos(10000, -10000, 200)),
                              update("a", Endpoint::start, pos(-10000, 10000, -200))};
    EXPECT_EQ(SceneDirectionalLabelAnimationValidator::validated(bothEnds), bothEnds);
    // Two end updates are accepted because they name different clips. Repetition is judged on clip
    // and endpoint together, not on the endpoint alone.
    const Updates twoClips = {update("a", Endpoint::end, pos(1, 2)),
                              update("b", Endpoint::end, pos(1, 2))};
    EXPECT_EQ(SceneDirectionalLabelAnimationValidator::validated(twoClips), twoClips);
}

TEST(SceneDirectionalLabelAnimationValidatorTest, RefusesWithTheRuleThatBrokeFirst) {
    const std::string oneCamera = "One or two label endpoints for one camera are required.";
    const std::string identity = "The animation identity is unsupported.";
    const std::string once = "Each directional-label endpoint can be updated once.";
    const std::string position = "The directional-label keyframe position is unsupported.";
    // A well-formed first update, reused where the fault has to lie in the second update or in the
    // batch as a whole.
    const Update valid = update("a", Endpoint::start, pos(0, 0));
    struct Case {
        const char* label;
        Updates updates;
        std::string message;
    };
    // Rows with several updates pin the order of the checks. In the three-update row each entry is
    // valid and distinct, so only the count can fail. Where the first update has y = 20000 and the
    // second has the clip id "b c", the position message wins, so one update is checked completely
    // before the next is started. The numeric rows step just outside the limits, as with x =
    // 10000.0001, and NaN and infinity are refused with the same message.
    const Case cases[] = {
        {"empty", {}, oneCamera},
        {"three",
         {valid, update("a", Endpoint::end, pos(0, 0)), update("b", Endpoint::end, pos(0, 0))},
         oneCamera},
        {"two cameras", {valid, update("b", Endpoint::end, pos(0, 0), kSideCamera)}, oneCamera},
        {"unsafe camera checked before anything per update",
         {update("a", Endpoint::start, pos(0, 0), "cam/1"),
          update("a", Endpoint::end, pos(0, 0), "cam/1")},
         identity},
        {"clip id with ..", {update("a..b", Endpoint::start, pos(0, 0))}, identity},
        {"empty clip id", {update("", Endpoint::start, pos(0, 0))}, identity},
        {"clip id of 181 characters",
         {update(std::string(181, 'c'), Endpoint::start, pos(0, 0))},
         identity},
        {"same end twice", {valid, update("a", Endpoint::start, pos(5, 5))}, once},
        {"x just past the limit", {update("a", Endpoint::start, pos(10000.0001, 0))}, position},
        {"z past the limit", {update("a", Endpoint::start, pos(0, 0, -200.5))}, position},
        {"NaN x", {update("a", Endpoint::start, pos(kNaN, 0))}, position},
        {"infinite y", {update("a", Endpoint::start, pos(0, -kInfinity))}, position},
        {"NaN z", {update("a", Endpoint::start, pos(0, 0, kNaN))}, position},
        {"first update's position before second update's identity",
         {update("a", Endpoint::start, pos(0, 20000)), update("b c", Endpoint::end, pos(0, 0))},
         position},
        {"second update's identity before its repetition",
         {valid, update("a b", Endpoint::start, pos(0, 0))},
         identity},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        EXPECT_EQ(domainFailure(
                      [&] { SceneDirectionalLabelAnimationValidator::validated(each.updates); }),
                  labelFailure(each.message));
    }
}

// ---- The reducer step ------------------------------------------------------------------------

SceneDocument apply(const Updates& updates, const SceneDocument& document) {
    // Callers use the returned document; the one passed in is const and is expected to stay as it
    // was.
    return SceneDirectionalLabelEndpointReducer::updateDirectionalLabelEndpoints(updates, document);
}

// Reads a clip back through the projection, so tests compare the typed clip and not its raw
// record. The value() call assumes the clip can be found and read, so use this only where that is
// certain.
SceneCameraAnimationClip storedClip(const std::string& id, const SceneDocument& document) {
    return SceneCameraAnimationProjection::clip(id, document).value();
}

TEST(SceneDirectionalLabelEndpointReducerTest, WritesNewPositionsAndLeavesTheInputAlone) {
    const SceneDocument before =
        storing({clip("a", 0, 2, pos(1, 1), pos(2, 2)), clip("b", 3, 5, pos(3, 3), pos(4, 4))});
    // Taken before the call so that any change to the input, even one made through shared state,
    // shows up in the comparison below.
    const SceneDocument copy = before;
    const SceneDocument after = apply(
        {update("a", Endpoint::end, pos(20, 30, 5)), update("a", Endpoint::start, pos(-1, -2))},
        before);

    EXPECT_EQ(before, copy);
    // Starting from the stored clip and replacing only the two positions makes the comparison
    // cover the other fields too, which must survive the edit.
    SceneCameraAnimationClip expected = storedClip("a", before);
    expected.startLabelsPosition = pos(-1, -2);
    expected.endLabelsPosition = pos(20, 30, 5);
    EXPECT_EQ(storedClip("a", after), expected);
    EXPECT_EQ(storedClip("b", after), storedClip("b", before));
    EXPECT_EQ(after.animationClips.size(), before.animationClips.size());

    // The stored record carries the new positions in its coded form.
    const JSONObject& record = *after.animationClips.front().rawValue.object();
    // Using front() relies on clip a staying first in the list after the update.
    EXPECT_EQ(Position::fromJSON(*record.find("endLabelsPosition")), (pos(20, 30, 5)));

    // Ends of two clips in one batch.
    const SceneDocument both = apply(
        {update("a", Endpoint::end, pos(7, 7)), update("b", Endpoint::start, pos(8, 8))}, before);
    // One batch may span two clips as long as both belong to one camera, and each update reaches
    // only its own clip.
    EXPECT_EQ(storedClip("a", both).endLabelsPosition, (pos(7, 7)));
    EXPECT_EQ(storedClip("b", both).startLabelsPosition, (pos(8, 8)));
}

TEST(SceneDirectionalLabelEndpointReducerTest, UpdatesEqualToTheStoredPositionChangeNothing) {
    // One end has a z and the other has none, so both forms of equality are covered by the
    // unchanged case.
    const SceneDocument before = storing({clip("a", 0, 2, pos(1, 1, 2), pos(2, 2))});
    EXPECT_EQ(
        apply({update("a", Endpoint::start, pos(1, 1, 2)), update("a", Endpoint::end, pos(2, 2))},
              before),
        before);
    // A z where the stored position has none is a change.
    EXPECT_EQ(storedClip("a", apply({update("a", Endpoint::end, pos(2, 2, 0))}, before))
                  .endLabelsPosition,
              (pos(2, 2, 0)));
    // One equal and one changed update change only the second end.
    const SceneDocument mixed =
        apply({update("a", Endpoint::start, pos(1, 1, 2)), update("a", Endpoint::end, pos(9, 9))},
              before);
    // The equal update must keep the full stored position, including its z of 2, while its
    // neighbour in the batch is applied.
    EXPECT_EQ(storedClip("a", mixed).startLabelsPosition, (pos(1, 1, 2)));
    EXPECT_EQ(storedClip("a", mixed).endLabelsPosition, (pos(9, 9)));
}

// Moving an end also moves the unbroken run of keyframes that sat at the old position, counted
// inwards from that end. The run stops at the first keyframe elsewhere.
TEST(SceneDirectionalLabelEndpointReducerTest, KeyframesAtAnOldEndFollowIt) {
    const Position s = pos(0, 0);
    const Position m = pos(50, 50);
    const Position e = pos(100, 0);
    const Position s2 = pos(-10, -10);
    const Position e2 = pos(200, 200);
    struct Case {
        const char* label;
        std::vector<Position> keyframes;  // the last one is the clip's end position
        Updates updates;
        std::vector<Position> expected;
    };
    // In {s, m, e, e} the end update walks back over both e entries and stops at m, giving {s, m,
    // e2, e2}. In {m, e, m, e} only the final e moves, because the m before it ends the run and
    // shields the earlier e. In {s, s, s} a start update moves the first two but not the last,
    // since that keyframe is the clip's end and moves only with an end update.
    const Case cases[] = {
        {"end moves its trailing run",
         {s, m, e, e},
         {update("k", Endpoint::end, e2)},
         {s, m, e2, e2}},
        {"end moves keyframes that all sat there",
         {e, e, e},
         {update("k", Endpoint::end, e2)},
         {e2, e2, e2}},
        {"start moves its leading run",
         {s, s, m, e},
         {update("k", Endpoint::start, s2)},
         {s2, s2, m, e}},
        {"start never moves the last keyframe",
         {s, s, s},
         {update("k", Endpoint::start, s2)},
         {s2, s2, s}},
        {"both ends in one batch",
         {s, m, e},
         {update("k", Endpoint::start, s2), update("k", Endpoint::end, e2)},
         {s2, m, e2}},
        {"inner keyframes at other positions stay",
         {m, e, m, e},
         {update("k", Endpoint::end, e2)},
         {m, e, m, e2}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        const SceneDocument before = storing({keyframed(clip("k", 0, 4, s), each.keyframes)});
        const SceneCameraAnimationClip changed = storedClip("k", apply(each.updates, before));
        EXPECT_EQ(keyframePositions(changed), each.expected);
        // The clip's end position must agree with its last keyframe after each kind of update,
        // including one that touches only the start.
        EXPECT_EQ(changed.endLabelsPosition, each.expected.back());
    }
}

TEST(SceneDirectionalLabelEndpointReducerTest, FailuresLeaveTheDocumentUnchanged) {
    // The second clip exists but targets the side camera, which separates a camera mismatch from a
    // missing clip.
    const SceneDocument plain = storing({clip("a", 0, 2), clip("side", 3, 5, {}, {}, kSideCamera)});
    // A single empty track entry is enough to block editing, even though clip a itself is still
    // readable. The opaque record below does the same.
    SceneDocument legacy = plain;
    legacy.animationTracks.push_back(JSONObject{});
    SceneDocument opaque = plain;
    opaque.animationClips.push_back(opaqueRecord());
    // A stored clip that breaks the clip rules is refused rather than rewritten.
    SceneCameraAnimationClip broken = keyframed(clip("k", 0, 4), {pos(1, 1), pos(2, 2)});
    // Needs the keyframes that keyframed put in place above. The update sent to this clip is valid
    // in itself, so the refusal can only come from the stored timing.
    broken.motionPayload.keyframes->front().relativeTime = 1;
    const SceneDocument brokenDocument = storing({broken});
    const SceneDomainFailure missing =
        expectedFailure(DomainCode::animationClipNotFound, "The animation clip no longer exists.",
                        false, "Reload the project timeline.");
    const SceneDomainFailure notEditable = expectedFailure(
        DomainCode::invalidAnimationClip,
        "This project contains animation data Mirel cannot edit safely.", true, kRangeAction);
    // The document is held by reference, so each row must name a local that outlives the table,
    // not a temporary.
    struct Case {
        const char* label;
        const SceneDocument& document;
        Updates updates;
        SceneDomainFailure failure;
    };
    // The row with y = 10001 also names a missing clip, and the position message shows that the
    // batch is judged before any lookup. The row with a good first update shows that a later
    // missing clip fails the whole batch.
    const Case cases[] = {
        {"batch check first",
         plain,
         {},
         labelFailure("One or two label endpoints for one camera are required.")},
        {"position checked before the document",
         plain,
         {update("missing", Endpoint::start, pos(0, 10001))},
         labelFailure("The directional-label keyframe position is unsupported.")},
        {"missing clip", plain, {update("missing", Endpoint::start, pos(1, 1))}, missing},
        {"missing second clip after a good first",
         plain,
         {update("a", Endpoint::start, pos(1, 1)), update("missing", Endpoint::end, pos(1, 1))},
         missing},
        {"clip of another camera",
         plain,
         {update("side", Endpoint::start, pos(1, 1))},
         expectedFailure(DomainCode::invalidAnimationClip,
                         "The animation clip does not target the requested camera.", true,
                         kRangeAction)},
        {"legacy tracks", legacy, {update("a", Endpoint::start, pos(1, 1))}, notEditable},
        {"opaque clip record", opaque, {update("a", Endpoint::start, pos(1, 1))}, notEditable},
        {"invalid stored clip",
         brokenDocument,
         {update("k", Endpoint::start, pos(5, 5))},
         expectedFailure(DomainCode::invalidAnimationClip,
                         "The camera motion keyframe range is invalid.", true,
                         "Choose supported animation motion values.")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        // Copied afresh for each row because several rows share one document, so a change is
        // pinned to the row that caused it.
        const SceneDocument copy = each.document;
        EXPECT_EQ(domainFailure([&] { apply(each.updates, each.document); }), each.failure);
        EXPECT_EQ(each.document, copy);
    }
}

}  // namespace
}  // namespace mirel::scene
