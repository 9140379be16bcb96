/*
 * Pins down how scene history actions are named and how the history records look as JSON. The
 * first tests walk the closed list of action kinds and check raw strings, decoding, title keys and
 * string tables. The next ones turn operation payloads into kinds through the mapping, first from
 * the payload alone and then against a previous document, since clip replacements and label edits
 * are named by comparing them with the stored state. The last two send the records through their
 * encoders and decoders and fix the exact text of two of them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <variant>

#include "Mirel/Repository/History/RestoreSceneHistoryRequest.h"
#include "Mirel/Repository/History/SceneHistoryAssetRetentionLease.h"
#include "Mirel/Repository/History/SceneHistoryRestoreCommit.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "Mirel/Workspace/History/NavigateSceneHistoryRecords.h"
#include "Mirel/Workspace/History/NavigateWorkspaceHistoryStepRecords.h"
#include "Mirel/Workspace/History/SceneHistoryActionKind.h"
#include "Mirel/Workspace/History/SceneHistoryRecordsJSON.h"
#include "Mirel/Workspace/History/WorkspaceSceneHistoryActionMapping.h"
#include "Repository/RepositoryTestLibrary.h"
#include "TestSupport/TestSupport.h"

namespace mirel::workspace {
namespace {

using repository::SceneHistoryAction;
using scene::JSONDecodingFailure;
using scene::JSONValue;
using scene::SceneCameraAnimationClip;
using scene::SceneDirectionalLabelSettings;
using scene::SceneDocument;
using scene::SceneMotionTiming;
using scene::SceneOperationPayload;
using Mapping = WorkspaceSceneHistoryActionMapping;

// Uses one fixed project ID, so the document carried by a record below matches the
// "project_actions" that the record itself names.
SceneDocument documentAt(std::int64_t revision) {
    return repository::testing::RepositoryTestLibrary::document("project_actions", revision);
}

// Every payload kind with default fields, in declaration order.
template <std::size_t... Index>
std::vector<SceneOperationPayload> defaultPayloads(std::index_sequence<Index...>) {
    // in_place_index selects the alternative by position and value-initializes it, so the pack
    // expands to one payload per alternative. A newly added alternative is picked up here without
    // an edit and then fails the size check in EveryPayloadKindHasItsAction until its action is
    // listed.
    return {SceneOperationPayload(SceneOperationPayload::Value(std::in_place_index<Index>))...};
}

// Walks the list of kinds in both directions, then fixes a few spellings literally, because a
// round trip alone would still pass if a raw string were changed consistently.
TEST(SceneHistoryActionsTest, VocabularyIsClosedAndRoundTrips) {
    std::set<std::string> names;
    for (SceneHistoryActionKind kind : allSceneHistoryActionKinds()) {
        const std::string name(toString(kind));
        names.insert(name);
        EXPECT_EQ(sceneHistoryActionKindFromString(name), kind);
        // The JSON form is the bare string, and decoding it must give the same action as building
        // one from the kind.
        EXPECT_EQ(sceneHistoryActionFromJSON(JSONValue(name)), sceneHistoryAction(kind));
    }
    // Names were collected in a set, so two kinds that shared a string would leave it smaller than
    // the declared count.
    EXPECT_EQ(names.size(), kSceneHistoryActionKindCount);
    EXPECT_EQ(toString(SceneHistoryActionKind::cameraAnimationJumpCut), "cameraAnimationJumpCut");
    // The first and last kinds are fixed as well, so reordering the ends of the list or appending
    // after timeline shows up here.
    EXPECT_EQ(toString(allSceneHistoryActionKinds().front()), "openedProject");
    EXPECT_EQ(toString(allSceneHistoryActionKinds().back()), "timeline");

    // The baseline's raw text is "openedProject"; its title key alone is shortened.
    EXPECT_FALSE(sceneHistoryActionKindFromString("opened"));
    // Decoding throws instead of passing unknown text through. Matching is case-sensitive, so
    // "Timeline" fails although "timeline" is a kind, and a JSON number is refused too.
    EXPECT_THROW(sceneHistoryActionFromJSON(JSONValue("opened")), JSONDecodingFailure);
    EXPECT_THROW(sceneHistoryActionFromJSON(JSONValue("Timeline")), JSONDecodingFailure);
    EXPECT_THROW(sceneHistoryActionFromJSON(JSONValue(3)), JSONDecodingFailure);
    EXPECT_EQ(sceneHistoryActionTitleKey(SceneHistoryActionKind::openedProject),
              "workspace.history.action.opened");
    // Shows the regular form of a title key: the fixed prefix followed by the raw string.
    EXPECT_EQ(sceneHistoryActionTitleKey(SceneHistoryActionKind::deviceScreenScrollAnimationRemove),
              "workspace.history.action.deviceScreenScrollAnimationRemove");
}

// Both string tables title every action.
TEST(SceneHistoryActionsTest, StringTablesTitleEveryAction) {
    // Climbs two levels out of the fixture directory to reach Resources, so the test depends on
    // that layout and reads the tables stored there, not a copy among the fixtures.
    const std::filesystem::path strings =
        std::filesystem::path(MIREL_TEST_FIXTURES) / ".." / ".." / "Resources" / "Strings";
    for (const char* language : {"en", "zh-Hans"}) {
        const JSONValue table = scene::LosslessJSONValueCodec::decode(
            repository::testing::RepositoryTestLibrary::readText(strings / language /
                                                                 "History.json"));
        // object() gives a null pointer when the value is not a JSON object, so this must stop the
        // test before the lookups below dereference it.
        ASSERT_NE(table.object(), nullptr) << language;
        for (SceneHistoryActionKind kind : allSceneHistoryActionKinds()) {
            const JSONValue* title = table.object()->find(sceneHistoryActionTitleKey(kind));
            // A missing title ends the test at once, and the message names the language and the
            // action to add.
            ASSERT_NE(title, nullptr) << language << " " << toString(kind);
            ASSERT_NE(title->string(), nullptr);
            // An empty title would satisfy the two checks above, yet leave the action without
            // visible text.
            EXPECT_FALSE(title->string()->empty());
        }
    }
}

TEST(SceneHistoryActionsTest, EveryPayloadKindHasItsAction) {
    // Keyed by payload case name, and many to one: the single and plural device transforms share
    // "deviceTransform", and migrateResourceIdentities shares "replaceDevice". A new payload kind
    // needs a row here.
    const std::map<std::string, std::string> expected = {
        {"setActiveCamera", "camera"},
        {"setCameraFocusBlurEnabled", "focusBlur"},
        {"setBackground", "background"},
        {"setEnvironment", "environment"},
        {"setDirectionalLabels", "labels"},
        {"clearDirectionalLabels", "clearLabels"},
        {"resetDirectionalLabelPlacement", "resetLabelPlacement"},
        {"setDeviceAppearance", "deviceAppearance"},
        {"importBackgroundMedia", "backgroundMedia"},
        {"importEnvironmentImage", "environmentImage"},
        {"importDeviceScreenMedia", "deviceScreenMedia"},
        {"importBackgroundAudio", "importAudio"},
        {"updateBackgroundAudio", "updateAudio"},
        {"removeBackgroundAudio", "removeAudio"},
        {"addDevice", "addDevice"},
        {"duplicateDevice", "duplicateDevice"},
        {"replaceDevice", "replaceDevice"},
        {"migrateResourceIdentities", "replaceDevice"},
        {"removeDevice", "removeDevice"},
        {"setDeviceTransform", "deviceTransform"},
        {"setDeviceArticulation", "deviceArticulation"},
        {"setDeviceColor", "deviceColor"},
        {"setDeviceScreenPresentation", "deviceScreen"},
        {"setDeviceTransforms", "deviceTransform"},
        {"setCanvas", "canvas"},
        {"createCameraAnimationClip", "cameraAnimationCreate"},
        {"createCameraAnimationClips", "cameraAnimationCreate"},
        {"updateCameraAnimationEndpoint", "cameraAnimationEndpoints"},
        {"updateCameraAnimationEndpoints", "cameraAnimationEndpoints"},
        {"updateDirectionalLabelAnimationEndpoints", "labelAnimationEndpoints"},
        {"moveCameraAnimationClip", "cameraAnimationMove"},
        {"resizeCameraAnimationClip", "cameraAnimationResize"},
        {"replaceCameraAnimationClip", "timeline"},
        {"removeCameraAnimationClip", "cameraAnimationRemove"},
        {"createDeviceTransformAnimationClip", "deviceTransformAnimationCreate"},
        {"updateDeviceTransformAnimationClip", "deviceTransformAnimationUpdate"},
        {"removeDeviceTransformAnimationClip", "deviceTransformAnimationRemove"},
        {"createDeviceArticulationAnimationClip", "deviceArticulationAnimationCreate"},
        {"updateDeviceArticulationAnimationClip", "deviceArticulationAnimationUpdate"},
        {"updateDeviceArticulationAnimationEndpoints", "deviceArticulationAnimationEndpoints"},
        {"removeDeviceArticulationAnimationClip", "deviceArticulationAnimationRemove"},
        {"createDeviceScreenScrollAnimationClip", "deviceScreenScrollAnimationCreate"},
        {"updateDeviceScreenScrollAnimationClip", "deviceScreenScrollAnimationUpdate"},
        {"removeDeviceScreenScrollAnimationClip", "deviceScreenScrollAnimationRemove"},
        {"setTimelineDuration", "timelineDuration"},
    };
    // The sequence length comes from the variant itself, so the list of payloads cannot lag behind
    // the type.
    const std::vector<SceneOperationPayload> payloads = defaultPayloads(
        std::make_index_sequence<std::variant_size_v<SceneOperationPayload::Value>>());
    // Equal sizes together with the lookup in the loop cover both directions: no payload kind
    // lacks a row, and, as long as case names are distinct, no row is left over for a kind that is
    // gone.
    ASSERT_EQ(payloads.size(), expected.size());
    const Mapping mapping;
    for (const SceneOperationPayload& payload : payloads) {
        const std::string kind(payload.caseName());
        // Checked before at(), which would throw on a missing key and hide which payload kind has
        // no row.
        ASSERT_TRUE(expected.contains(kind)) << kind;
        // With the payload alone there is nothing to compare against, so a clip replacement gets
        // "timeline" and a label edit gets "labels".
        EXPECT_EQ(toString(Mapping::actionKind(payload)), expected.at(kind)) << kind;
        // Against a document without the clip or labels the rules give the same broad action.
        EXPECT_EQ(mapping.action(payload, documentAt(1)).rawValue, expected.at(kind)) << kind;
    }
}

// The starting point of the replacement cases: a clip from second 1 to second 3 with linear
// timing. Each case changes a copy, so the values set there must differ from these to count as a
// change.
SceneCameraAnimationClip storedClip() {
    SceneCameraAnimationClip clip;
    clip.id = "clip_1";
    clip.targetCameraID = "camera_main";
    clip.name = "Move";
    clip.startTime = 1;
    clip.endTime = 3;
    clip.motionPayload.timing = SceneMotionTiming::linear();
    return clip;
}

// The name depends on which parts of the clip differ from the stored one. A change of name alone,
// end alone, motion alone, or end with motion has its own action; other differences, no
// difference, or an unknown clip ID fall back to "timeline". A motion change on its own splits
// further, into jump cut when the effective jump cut state flips and easing when it does not.
TEST(SceneHistoryActionsTest, ClipReplacementIsNamedAfterWhatChanged) {
    // stored goes into the previous document, change edits a copy of it that becomes the payload,
    // and description only labels a failure.
    struct Case {
        const char* description;
        SceneCameraAnimationClip stored;
        std::function<void(SceneCameraAnimationClip&)> change;
        const char* expected;
    };
    const SceneCameraAnimationClip plain = storedClip();
    // Here the jump cut comes from the timing alone, with the separate flag left untouched, so the
    // two flag cases can show how flag and timing combine.
    SceneCameraAnimationClip jumpCutTiming = storedClip();
    jumpCutTiming.motionPayload.timing = SceneMotionTiming::jumpCut();

    const std::vector<Case> cases = {
        {"unknown clip", plain, [](auto& clip) { clip.id = "clip_other"; }, "timeline"},
        {"nothing", plain, [](auto&) {}, "timeline"},
        {"name only", plain, [](auto& clip) { clip.name = "Renamed"; }, "cameraAnimationName"},
        {"name and end", plain,
         [](auto& clip) {
             // Each of these two edits has its own action, but together they have none, so the
             // result is the broad one.
             clip.name = "Renamed";
             clip.endTime = 4;
         },
         "timeline"},
        {"end only", plain, [](auto& clip) { clip.endTime = 4; }, "cameraAnimationDuration"},
        {"end and motion", plain,
         [](auto& clip) {
             // The end moves from 3 to 4 and the curve changes as well. Unlike a rename with a new
             // end, this pair has a name of its own.
             clip.endTime = 4;
             clip.motionPayload.timing = SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
         },
         "cameraAnimationTiming"},
        {"curve only", plain,
         [](auto& clip) {
             // The timing differs from linear but neither side is a jump cut, so this counts as
             // easing.
             clip.motionPayload.timing = SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
         },
         "cameraAnimationEasing"},
        {"jump cut on", plain,
         [](auto& clip) {
             // Two motion fields change at once, yet the flip of the effective jump cut state
             // decides the name, not the number of fields touched.
             clip.motionPayload.timing = SceneMotionTiming::jumpCut();
             clip.motionPayload.rotationInterpolation = std::nullopt;
         },
         "cameraAnimationJumpCut"},
        {"jump cut off by flag", jumpCutTiming,
         [](auto& clip) { clip.motionPayload.jumpCut = false; }, "cameraAnimationJumpCut"},
        // The flag makes explicit what the timing already said: the payload differs, the
        // effective state does not.
        {"jump cut flag already effective", jumpCutTiming,
         [](auto& clip) { clip.motionPayload.jumpCut = true; }, "cameraAnimationEasing"},
        {"start moved", plain,
         [](auto& clip) {
             // Moving the start from 1 to 0.5 is enough for the broad action; the rename beside it
             // does not turn the result into "cameraAnimationName".
             clip.startTime = 0.5;
             clip.name = "Renamed";
         },
         "timeline"},
        {"source preset", plain, [](auto& clip) { clip.sourcePresetID = "preset_orbit"; },
         "timeline"},
        {"end state", plain, [](auto& clip) { clip.endState.rig.pivot.x += 5; }, "timeline"},
    };
    for (const Case& testCase : cases) {
        // The stored clip has to be in the previous document under the same ID, since that is
        // where the mapping finds what to compare with. The "unknown clip" case breaks exactly
        // this link by changing the ID afterwards.
        const SceneDocument previous =
            scene::SceneCameraAnimationProjection::upserting(testCase.stored, documentAt(1));
        // Works on a copy because testCase is const and the stored clip must stay as the previous
        // document has it.
        SceneCameraAnimationClip replacement = testCase.stored;
        testCase.change(replacement);
        const SceneOperationPayload payload =
            SceneOperationPayload::ReplaceCameraAnimationClip{replacement};
        EXPECT_EQ(toString(Mapping::actionKind(payload, previous)), testCase.expected)
            << testCase.description;
    }
}

// An edit is named "labelLevitation" only if levitation is the one thing that differs from the
// previous label settings. More changes, or none, give "labels".
TEST(SceneHistoryActionsTest, LevitationAloneIsItsOwnAction) {
    const SceneDirectionalLabelSettings defaults =
        SceneDirectionalLabelSettings::workspaceDefault();
    const auto action = [](const SceneDirectionalLabelSettings& updated,
                           const SceneDocument& previous) {
        return std::string(toString(
            Mapping::actionKind(SceneOperationPayload::SetDirectionalLabels{updated}, previous)));
    };
    SceneDirectionalLabelSettings raised = defaults;
    // Has to differ from the default levitation, or the first expectation below would see no
    // change and get "labels".
    raised.levitation = 12;
    SceneDirectionalLabelSettings raisedAndLarger = raised;
    raisedAndLarger.fontSizePoints += 10;

    // Without a stored record the workspace default is the previous state.
    const SceneDocument withoutRecord = documentAt(1);
    EXPECT_EQ(action(raised, withoutRecord), "labelLevitation");
    EXPECT_EQ(action(raisedAndLarger, withoutRecord), "labels");
    // Writing the defaults over an absent record changes nothing, and no change is not a
    // levitation change.
    EXPECT_EQ(action(defaults, withoutRecord), "labels");

    SceneDirectionalLabelSettings stored = defaults;
    // Gives the stored record a text the defaults lack, so the checks below can tell whether the
    // comparison uses the record or the workspace default.
    stored.setText("Hello", stored.slots.front().slot);
    const SceneDocument withRecord =
        scene::SceneDirectionalLabelProjection::applying(stored, documentAt(1));
    SceneDirectionalLabelSettings storedRaised = stored;
    // Only levitation differs from the record here, and a negative value is compared like a
    // positive one.
    storedRaised.levitation = -4;
    EXPECT_EQ(action(storedRaised, withRecord), "labelLevitation");
    EXPECT_EQ(action(raised, withRecord), "labels");  // the text differs too

    // Duplicating the label layer leaves two records, so there is no single previous state. The
    // mapping then stays with the broad action, although the same edit was a levitation change
    // against one record.
    SceneDocument twoRecords = withRecord;
    twoRecords.textLayers.push_back(withRecord.textLayers.back());
    EXPECT_EQ(action(storedRaised, twoRecords), "labels");
}

// Encodes each record, decodes the result and compares it with the original as a whole. Author and
// direction values vary between the records, so more than one enum spelling is exercised.
TEST(SceneHistoryActionsTest, HistoryRecordsRoundTripThroughTheirJSONForms) {
    const SceneDocument document = documentAt(4);
    const repository::SceneHistoryEntry entry{"history_req-4", SceneHistoryAction{"canvas"}, 4,
                                              document.metadata.updatedAt, false};
    // The true flag does not follow from a history of one entry. It has to survive as given, so
    // the decoder must take the flags from the JSON and not work them out from the entries.
    const repository::SceneHistoryState state{{entry}, "history_req-4", true, false};

    EXPECT_EQ(sceneHistoryEntryFromJSON(toJSON(entry)), entry);
    EXPECT_EQ(sceneHistoryStateFromJSON(toJSON(state)), state);
    const repository::RecordSceneHistoryRequest record{"req-4", SceneHistoryAction{"camera"},
                                                       document};
    EXPECT_EQ(recordSceneHistoryRequestFromJSON(toJSON(record)), record);
    const repository::RestoreSceneHistoryRequest restore{
        "project_actions", 3, "history_abc", scene::SceneOperationAuthor::mcpClient, document};
    EXPECT_EQ(restoreSceneHistoryRequestFromJSON(toJSON(restore)), restore);
    const repository::SceneHistoryRestoreCommit commit{"project_actions", 3, "history_abc", true,
                                                       document};
    EXPECT_EQ(sceneHistoryRestoreCommitFromJSON(toJSON(commit)), commit);
    const repository::SceneHistoryAssetRetentionLease lease{"project_actions", "lease-1"};
    EXPECT_EQ(sceneHistoryAssetRetentionLeaseFromJSON(toJSON(lease)), lease);

    // From here on the records convert through their own toJSON and fromJSON members, while the
    // repository records above use free functions.
    const NavigateSceneHistoryRequest navigate{"project_actions", 3, "history_abc",
                                               scene::SceneOperationAuthor::human, "history_req-4"};
    EXPECT_EQ(NavigateSceneHistoryRequest::fromJSON(navigate.toJSON()), navigate);
    // The two revisions, 3 and 4, differ on purpose of the comparison: if encoder and decoder
    // disagreed about which is which, equality would fail.
    const NavigateSceneHistoryResult navigated{"project_actions", 3,    4, "history_abc", true,
                                               document,          state};
    EXPECT_EQ(NavigateSceneHistoryResult::fromJSON(navigated.toJSON()), navigated);
    const NavigateWorkspaceHistoryStepRequest step{"project_actions", 3, "step-1",
                                                   scene::SceneOperationAuthor::automation,
                                                   WorkspaceHistoryStepDirection::redo};
    EXPECT_EQ(NavigateWorkspaceHistoryStepRequest::fromJSON(step.toJSON()), step);
    const NavigateWorkspaceHistoryStepResult stepped{
        "project_actions", 3,    4, "step-1", true, WorkspaceHistoryStepDirection::redo,
        document,          state};
    EXPECT_EQ(NavigateWorkspaceHistoryStepResult::fromJSON(stepped.toJSON()), stepped);
}

TEST(SceneHistoryActionsTest, HistoryJSONKeysAreTheFieldNamesAndAllRequired) {
    // 1714557600 seconds after the epoch is 10:00:00 UTC on 1 May 2024, the timestamp expected in
    // the text below.
    const repository::SceneHistoryEntry entry{
        "history_b", SceneHistoryAction{"openedProject"}, 2,
        std::chrono::system_clock::time_point(std::chrono::seconds(1714557600)), true};
    // Compares the literal text, which a round trip cannot do: a key renamed in both encoder and
    // decoder would still round-trip. Keys come out in alphabetical order without spaces, and the
    // action is a plain string.
    EXPECT_EQ(scene::LosslessJSONValueCodec::encode(toJSON(entry)),
              "{\"action\":\"openedProject\",\"id\":\"history_b\",\"isBaseline\":true,"
              "\"revision\":2,\"timestamp\":\"2024-05-01T10:00:00Z\"}");
    const NavigateWorkspaceHistoryStepRequest step{"project_actions", 3, "step-1",
                                                   scene::SceneOperationAuthor::automation,
                                                   WorkspaceHistoryStepDirection::undo};
    EXPECT_EQ(scene::LosslessJSONValueCodec::encode(step.toJSON()),
              "{\"author\":\"automation\",\"direction\":\"undo\",\"expectedRevision\":3,"
              "\"projectID\":\"project_actions\",\"requestID\":\"step-1\"}");

    // Copies the object while the temporary from toJSON is still alive. Keeping the pointer that
    // object() returns would leave it dangling after this statement.
    scene::JSONObject missing = *step.toJSON().object();
    missing.erase("author");
    EXPECT_THROW(NavigateWorkspaceHistoryStepRequest::fromJSON(missing), JSONDecodingFailure);
    scene::JSONObject sideways = *step.toJSON().object();
    // The key is present and holds a string, so only the check of the direction's value can refuse
    // it.
    sideways.set("direction", JSONValue("sideways"));
    EXPECT_THROW(NavigateWorkspaceHistoryStepRequest::fromJSON(sideways), JSONDecodingFailure);
    scene::JSONObject opened = *toJSON(entry).object();
    // The strict action decoding also applies inside an entry: "opened" belongs to the title key
    // and is not a raw value.
    opened.set("action", JSONValue("opened"));
    EXPECT_THROW(sceneHistoryEntryFromJSON(opened), JSONDecodingFailure);
    EXPECT_EQ(workspaceHistoryStepDirectionFromString("redo"), WorkspaceHistoryStepDirection::redo);
    // Direction names are case-sensitive, and this lookup reports an unknown one with an empty
    // result where the JSON decoder throws.
    EXPECT_FALSE(workspaceHistoryStepDirectionFromString("Undo"));
}

}  // namespace
}  // namespace mirel::workspace
