// The reducer's own rules: the revision gate, unchanged candidates, stamping, the canvas update and
// the committed-document cross-check.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Mirel/Scene/Devices/SceneDeviceOperationReducer.h"
#include "Mirel/Scene/Devices/SceneDeviceProjection.h"
#include "Mirel/Scene/Devices/SceneDeviceTransformUpdate.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelSettings.h"
#include "Mirel/Scene/Operations/SceneReducer.h"
#include "SceneReducerTestSupport.h"

namespace mirel::scene::reducertest {
namespace {

// A document at this revision has no next number to move to, because adding one would overflow the
// signed 64-bit integer.
constexpr std::int64_t kLargestRevision = std::numeric_limits<std::int64_t>::max();

// Sets x and leaves every other transform field at its default. The target "laptop" exists in
// plainDocument(), so the payload is a real change there, and repeating it with the same x changes
// nothing.
Payload moveLaptop(double x = 0.5) {
    SceneDeviceTransform transform;
    transform.position.x = x;
    return Payload::SetDeviceTransform{"laptop", transform};
}

// Feeds the document its own canvas, so the candidate equals the input. Tests use it to reach the
// path where nothing changes.
Payload sameCanvas(const SceneDocument& document) {
    return Payload::SetCanvas{document.canvas};
}

TEST(SceneReducerTest, RevisionGateRefusesAnyOtherRevisionWithoutLookingAtThePayload) {
    const SceneDocument document = plainDocument();
    struct Case {
        std::int64_t expectedRevision;
        Payload payload;
    };
    // The document is at revision 7. The first case expects 6 with a payload that would otherwise
    // succeed, and the second expects 8 with one that changes nothing, so neither a stale nor a
    // future number passes, even for a no-op.
    const std::vector<Case> cases = {
        {kStartRevision - 1, moveLaptop()},
        {kStartRevision + 1, sameCanvas(document)},
        // A payload that would fail on its own still meets the gate first.
        {kStartRevision - 1, Payload::RemoveDevice{"nowhere"}},
    };
    for (const Case& testCase : cases) {
        SceneOperation op = operation(testCase.payload, document);
        // operation() copies the document's own revision, which would pass the gate, so it is
        // overwritten here.
        op.expectedRevision = testCase.expectedRevision;
        const SceneDomainFailure failure =
            domainFailure([&] { SceneReducer::applying(op, document); });
        // The whole failure is compared, not just its code. The revision it carries is the
        // document's 7, although the operations expected 6 or 8.
        EXPECT_EQ(failure, SceneDomainFailure(
                               Code::revisionConflict,
                               "The project changed before the scene update was committed.", true,
                               true, kStartRevision, "Reload the project and try again."));
    }
}

// The operations are timestamped at(60) while the document was updated at at(0), so a stamp
// applied by mistake would show up as a different update time.
TEST(SceneReducerTest, UnchangedCandidateReturnsTheInputWithItsRevisionAndUpdateTime) {
    SceneDocument document = clipDocument();
    // Equality below then covers the schema version as well: a no-op must hand back the stored
    // minor of 0 rather than raise it to the current one.
    document.schemaVersion.minor = 0;
    // Each payload reaches "unchanged" by a different route: values equal to the stored ones
    // (canvas, active camera, duration 10), an empty migration plan, an empty transform map, and a
    // clear with no record to remove.
    const std::vector<Payload> noOps = {
        sameCanvas(document),
        Payload::MigrateResourceIdentities{{}},
        Payload::SetDeviceTransforms{{}},
        Payload::SetActiveCamera{SceneCameraProjection::settings(document)},
        // The document holds no label record, so there is nothing to clear.
        Payload::ClearDirectionalLabels{std::string(SceneDirectionalLabelSettings::kSetID)},
        Payload::SetTimelineDuration{document.canvas.duration},
    };
    for (const Payload& payload : noOps) {
        SCOPED_TRACE(std::string(payload.caseName()));
        const SceneOperationResult result =
            SceneReducer::applying(operation(payload, document), document);
        EXPECT_FALSE(result.changed);
        EXPECT_EQ(result.document, document);
    }
}

TEST(SceneReducerTest, ChangeAdvancesRevisionByOneAndSetsTheCurrentSchemaKeepingItsExtensions) {
    SceneDocument document = plainDocument();
    document.schemaVersion.minor = 0;
    // A field beside major and minor shows whether stamping updates the two numbers in place or
    // replaces the whole version object and loses it.
    document.schemaVersion.extensionFields.set("channel", JSONValue("beta"));
    const SceneOperationResult result =
        SceneReducer::applying(operation(moveLaptop(), document), document);
    // The checks below describe a stamped document, so the test stops here if nothing changed.
    ASSERT_TRUE(result.changed);
    EXPECT_EQ(result.document.revision, kStartRevision + 1);
    EXPECT_EQ(result.document.schemaVersion.major, SceneDocument::SchemaVersion::current().major);
    EXPECT_EQ(result.document.schemaVersion.minor, SceneDocument::SchemaVersion::current().minor);
    EXPECT_EQ(result.document.schemaVersion.extensionFields,
              document.schemaVersion.extensionFields);

    // Everything but the stamp is the area operation's candidate.
    SceneDocument unstamped = result.document;
    // Putting the three stamped fields back leaves what the area operation produced. Any other
    // field touched by the stamp would make the comparison below fail.
    unstamped.revision = document.revision;
    unstamped.schemaVersion = document.schemaVersion;
    unstamped.metadata.updatedAt = document.metadata.updatedAt;
    SceneDeviceTransform transform;
    transform.position.x = 0.5;
    // Calling the device reducer directly gives the same move without the revision gate or the
    // stamp.
    EXPECT_EQ(unstamped,
              SceneDeviceOperationReducer::updateTransforms({{"laptop", transform}}, document));
}

TEST(SceneReducerTest, UpdateTimeNeverMovesBackwards) {
    const SceneDocument document = plainDocument();
    struct Case {
        std::int64_t timestampOffset;
        std::int64_t expectedOffset;
    };
    // The new update time is the later of the stored time and the operation's timestamp. With the
    // stored time at offset 0, a timestamp of -3600 leaves 0, and 90 moves it to 90.
    for (const Case& testCase : std::vector<Case>{{-3600, 0}, {0, 0}, {90, 90}}) {
        SceneOperation op = operation(moveLaptop(), document);
        op.timestamp = at(testCase.timestampOffset);
        const SceneOperationResult result = SceneReducer::applying(op, document);
        EXPECT_EQ(result.document.metadata.updatedAt, at(testCase.expectedOffset))
            << "timestamp offset " << testCase.timestampOffset;
    }
}

TEST(SceneReducerTest, LargestRevisionAcceptsNoOpButRefusesAnyChange) {
    SceneDocument document = plainDocument();
    document.revision = kLargestRevision;

    // Whether anything changed has to be settled before the next revision is computed. In the
    // other order this harmless operation would be refused too.
    const SceneOperationResult noOp =
        SceneReducer::applying(operation(sameCanvas(document), document), document);
    EXPECT_FALSE(noOp.changed);
    EXPECT_EQ(noOp.document.revision, kLargestRevision);

    // The operation is built from the same document, so its expected revision matches and the gate
    // passes. The refusal comes from the step that would advance the number.
    const SceneDomainFailure failure =
        domainFailure([&] { SceneReducer::applying(operation(moveLaptop(), document), document); });
    EXPECT_EQ(failure, SceneDomainFailure(Code::projectUnreadable,
                                          "The project revision can no longer advance.", false,
                                          true, std::nullopt, "Create a copy of the project."));
}

TEST(SceneReducerTest, CanvasUpdateLaysPayloadExtensionFieldsOverTheStoredOnes) {
    SceneDocument document = plainDocument();
    document.canvas.extensionFields.set("grid", JSONValue("thirds"));
    document.canvas.extensionFields.set("safeArea", JSONValue(true));
    SceneDocument::Canvas canvas = document.canvas;
    canvas.width = 1080;
    // Replaces the copied fields completely, so the payload no longer mentions "safeArea". The
    // stored value must survive the update: a key missing from the payload is kept, not deleted.
    canvas.extensionFields = JSONObject{{"grid", JSONValue("golden")}, {"guides", JSONValue(2)}};

    // updateCanvas is called directly, so this checks the merge alone, without gate, stamp or
    // cross-check.
    const SceneDocument updated = SceneReducer::updateCanvas(canvas, document);
    EXPECT_EQ(updated.canvas.width, 1080);
    EXPECT_EQ(updated.canvas.extensionFields, (JSONObject{{"grid", JSONValue("golden")},
                                                          {"guides", JSONValue(2)},
                                                          {"safeArea", JSONValue(true)}}));

    // Only the width differs from the canvas accepted above, so the refusal is due to the width of
    // 8.
    canvas.width = 8;
    EXPECT_EQ(domainFailure([&] { SceneReducer::updateCanvas(canvas, document); }).code,
              Code::invalidCanvas);
}

TEST(SceneReducerTest, CanvasTimingChangeRequiresEditableAnimation) {
    SceneDocument legacy = plainDocument();
    // A single entry in the older animationTracks list is enough to make the document's animation
    // uneditable.
    legacy.animationTracks.push_back(JSONValue(JSONObject{{"id", JSONValue("legacy_track")}}));

    // Only the size changes: the animation path is not consulted.
    SceneDocument::Canvas resized = legacy.canvas;
    resized.width = 1280;
    resized.height = 720;
    EXPECT_TRUE(
        SceneReducer::applying(operation(Payload::SetCanvas{resized}, legacy), legacy).changed);

    // Each canvas changes one timing field, frame rate to 60 or duration from 10 to 12, so either
    // one alone must trigger the animation check.
    SceneDocument::Canvas faster = legacy.canvas;
    faster.frameRate = 60;
    SceneDocument::Canvas longer = legacy.canvas;
    longer.duration = 12;
    for (const SceneDocument::Canvas& canvas : {faster, longer}) {
        const SceneDomainFailure failure = domainFailure(
            [&] { SceneReducer::applying(operation(Payload::SetCanvas{canvas}, legacy), legacy); });
        EXPECT_EQ(failure.code, Code::invalidAnimationClip);
        EXPECT_EQ(failure.message,
                  "This project contains animation data Mirel cannot edit safely.");
    }

    // The same 60 fps canvas is accepted when no legacy track is present, which ties the refusals
    // above to the track and not to the frame rate.
    const SceneDocument current = plainDocument();
    EXPECT_EQ(SceneReducer::applying(operation(Payload::SetCanvas{faster}, current), current)
                  .document.canvas.frameRate,
              60);
}

// A document whose phone screen shows media no asset record describes.
SceneDocument danglingScreenDocument() {
    SceneDocument document = plainDocument();
    std::vector<SceneDeviceInstance> instances = SceneDeviceProjection::devices(document);
    SceneDeviceScreenPresentation presentation;
    presentation.media = mediaSettings("asset_gone");
    // Index 0 is "phone", the first device that plainDocument() installs. Presentation and content
    // name the same asset, so the two agree with each other and only the asset record is absent.
    instances[0].screenPresentations["primary"] = presentation;
    instances[0].screenContent["primary"] = "asset_gone";
    // The projection writes the devices without checking media against assets, which is what lets
    // this document be built at all.
    return SceneDeviceProjection::applying(instances, document);
}

TEST(SceneReducerTest, CommittedDocumentCrossCheckRefusesDanglingScreenMedia) {
    const SceneDocument document = danglingScreenDocument();
    const SceneDocument untouched = document;
    const SceneDomainFailure expected =
        domainFailure([&] { SceneReducer::validateCommittedDocument(document); });
    EXPECT_EQ(expected.code, Code::resourceIntegrityFailed);
    EXPECT_EQ(expected.message, "A device screen refers to a missing project asset.");

    // The candidate is built, then refused; unchanged candidates are checked too.
    for (const Payload& payload : {moveLaptop(), sameCanvas(document)}) {
        // Moving the laptop does not touch the phone's screen, yet it is refused with the same
        // failure as the direct check, because the cross-check covers the whole document and not
        // just the edited part.
        EXPECT_EQ(
            domainFailure([&] { SceneReducer::applying(operation(payload, document), document); }),
            expected);
    }
    EXPECT_EQ(document, untouched);
}

TEST(SceneReducerTest, CommittedDocumentCrossCheckRefusesUnreadableSections) {
    SceneDocument labels = plainDocument();
    // The entry has the id and kind of a label record but none of its settings, so it is
    // recognised as one and then fails to read.
    labels.textLayers.push_back(JSONValue(JSONObject{{"id", JSONValue("scene_directional_labels")},
                                                     {"kind", JSONValue("directional_labels")}}));
    EXPECT_EQ(domainFailure([&] { SceneReducer::validateCommittedDocument(labels); }).code,
              Code::invalidDirectionalLabels);

    SceneDocument clips = clipDocument();
    // Appending a copy of the first clip puts the same identity in the list twice, while each clip
    // taken alone stays valid.
    clips.animationClips.push_back(clips.animationClips.front());
    EXPECT_EQ(domainFailure([&] { SceneReducer::validateCommittedDocument(clips); }).message,
              "Animation clip identities must be unique across all tracks.");

    // The same clips without the duplicate pass, so the failure above comes from the repeated
    // identity.
    EXPECT_NO_THROW(SceneReducer::validateCommittedDocument(clipDocument()));
}

// Operations applied the way a repository transaction applies them: one expected revision, the
// start revision put back after each step, one stamp at the end.
TEST(SceneReducerTest, TransactionStepsShareTheStartRevision) {
    const SceneDocument loaded = clipDocument();
    SceneDocument working = loaded;
    // The last payload repeats the first, so a step that finds its move already made must also go
    // through. The new duration of 15 lies beyond the last clip's end at 6 seconds.
    std::vector<Payload> payloads = {moveLaptop(1), Payload::SetTimelineDuration{15},
                                     Payload::RemoveCameraAnimationClip{"cam_1", kMainCamera},
                                     moveLaptop(1)};
    for (const Payload& payload : payloads) {
        // The operation is prepared from `loaded`, so every step expects revision 7, but it is
        // applied to the document as the earlier steps left it.
        const SceneOperationResult result =
            SceneReducer::applying(operation(payload, loaded), working);
        working = result.document;
        // A changed step returns revision 8. Without this reset the next step, still expecting 7,
        // would be stopped by the revision gate.
        working.revision = loaded.revision;
    }
    EXPECT_EQ(working.canvas.duration, 15);
    // One is added on the left so that nothing is subtracted from an unsigned size.
    EXPECT_EQ(working.animationClips.size() + 1, loaded.animationClips.size());
    EXPECT_EQ(working.revision, loaded.revision);
}

}  // namespace
}  // namespace mirel::scene::reducertest
