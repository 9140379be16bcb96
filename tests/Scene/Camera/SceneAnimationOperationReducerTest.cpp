/*
 * Checks that the scene animation reducer either refuses a request with one exact failure or
 * returns a changed copy of the document. Tables of cases drive the larger tests: a case gives the
 * input, may adjust a document built by the shared helpers, and states the failure or the result
 * to expect. On success those tests put the fields that may differ back to their old values and
 * compare whole documents, so an edit elsewhere shows up. Clip creation comes first, then endpoint
 * updates with the keyframes that follow them, and last the stored text form of an endpoint.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "CameraReducerTestDocuments.h"
#include "Mirel/Scene/Camera/SceneAnimationOperationReducer.h"
#include "Mirel/Scene/Camera/SceneCameraAnimationEndpoint.h"
#include "Scene/NonFiniteNumbers.h"

namespace mirel::scene {
namespace {

using namespace camerareducertest;
using Code = SceneDomainFailure::Code;
using Clips = std::vector<SceneCameraAnimationClip>;

using numbertest::kInfinity;
using numbertest::kNaN;

// Default suggested action of clipFailure; cases whose failure suggests something else pass their
// own text.
const std::string kChooseRange = "Choose a supported animation range and try again.";

// Fills in what the invalid clip failures here share: the code, retryable true and, through
// expectedFailure, the project reported as unchanged. Only the message and the action vary.
SceneDomainFailure clipFailure(std::string message, std::string action = kChooseRange) {
    return expectedFailure(Code::invalidAnimationClip, std::move(message), true, std::move(action));
}

// n back-to-back clips of 0.1 s from time 0.
Clips consecutiveClips(int count) {
    Clips clips;
    for (int index = 0; index < count; ++index) {
        // The end of one clip and the start of the next come from the same product, so they are
        // the same double and the clips touch without overlapping. With 64 clips the last one ends
        // near 6.4 s, inside the 10 s default canvas.
        clips.push_back(clip("c" + std::to_string(index), index * 0.1, (index + 1) * 0.1));
    }
    return clips;
}

// Covers both outcomes of create in one table. The order of the clips matters within a case,
// because results are compared position by position, in the order the clips were passed.
TEST(SceneAnimationOperationReducerCreate, StepsAndTheirOutcomes) {
    struct Case {
        const char* label;
        Clips clips;
        double minimumCanvasDuration;
        std::function<void(SceneDocument&)> prepare;  // the starting document, from the default
        // Decides the branch a case takes: a value means create must throw exactly this failure,
        // nullopt means it must succeed and the two fields below apply.
        std::optional<SceneDomainFailure> failure;
        double expectedDuration = 0;  // on success
        Clips expectedClips = {};     // on success, in document order; the given clips when empty
    };
    // For cases that run on the default document as it is.
    const auto unchanged = [](SceneDocument&) {};
    // Replaces the default action text, as the wording expected here is shorter than kChooseRange.
    const SceneDomainFailure durationInvalid =
        clipFailure("The animation duration is invalid.", "Choose a supported animation range.");
    const SceneDomainFailure insertionSize = clipFailure(
        "The animation insertion is empty or too large.", "Choose a supported animation preset.");
    const SceneDomainFailure canvasInvalid = expectedFailure(
        Code::invalidCanvas, "The canvas settings are outside Mirel's supported range.", true,
        "Choose a valid canvas size, frame rate, and duration.");

    // One frame at 30 fps lasts 1/30 s, about 0.033333 s, and this clip is 5e-7 s shorter than
    // that. The case expects it to be accepted and stored with its end moved to exactly one frame
    // after the start, not refused as too short.
    SceneCameraAnimationClip shortClip = clip("short", 1, 1 + 1.0 / 30 - 5e-7);
    SceneCameraAnimationClip canonicalShortClip = shortClip;
    canonicalShortClip.endTime = 1 + 1.0 / 30;
    // Only the start state gets a padded name, so the expected clip differs from the given one in
    // that single string. It shows that create stores the state that validation returns, with
    // outer whitespace trimmed, rather than the state it was handed.
    SceneCameraAnimationClip paddedName = clip("named", 0, 2);
    paddedName.startState.name = "  Main \n";
    SceneCameraAnimationClip trimmedName = paddedName;
    trimmedName.startState.name = "Main";

    // The expected canvas duration is the largest of the current duration, the requested minimum
    // and the latest clip end. From the default 10 s, a clip ending at 12 with minimum 5 gives 12,
    // a clip ending at 2 with minimum 20 gives 20, and minimums of 3 or -5 leave 10. The upper
    // limit is one day, 86400 s, so both a clip end of 86401 and a minimum of 86400.5 are refused.
    // A call takes 1 to 64 clips.
    const Case cases[] = {
        {"NaN minimum", {clip("a", 0, 2)}, kNaN, unchanged, durationInvalid},
        {"infinite minimum", {clip("a", 0, 2)}, kInfinity, unchanged, durationInvalid},
        {"minus infinite minimum", {clip("a", 0, 2)}, -kInfinity, unchanged, durationInvalid},
        {"no clips", {}, 0, unchanged, insertionSize},
        {"65 clips", consecutiveClips(65), 0, unchanged, insertionSize},
        {"64 clips that fit", consecutiveClips(64), 0, unchanged, std::nullopt, 10},
        {"clip past the end grows the timeline",
         {clip("a", 9, 12)},
         5,
         unchanged,
         std::nullopt,
         12},
        {"minimum beyond the clips grows the timeline",
         {clip("a", 0, 2)},
         20,
         unchanged,
         std::nullopt,
         20},
        {"negative minimum has no effect", {clip("a", 0, 2)}, -5, unchanged, std::nullopt, 10},
        {"the timeline never shrinks", {clip("a", 0, 2)}, 3, unchanged, std::nullopt, 10},
        {"canonical clip is stored",
         {shortClip},
         0,
         unchanged,
         std::nullopt,
         10,
         {canonicalShortClip}},
        {"validated states are stored",
         {paddedName},
         0,
         unchanged,
         std::nullopt,
         10,
         {trimmedName}},
        {"two clips of one camera appended in call order",
         {clip("late", 4, 6), clip("early", 0, 2)},
         0,
         unchanged,
         std::nullopt,
         10},
        {"clips of two cameras may share time",
         {clip("main", 0, 2), clip("side", 0, 2, kSideCamera)},
         0,
         unchanged,
         std::nullopt,
         10},
        {"clips of one call overlapping",
         {clip("a", 0, 2), clip("b", 1, 3)},
         0,
         unchanged,
         expectedFailure(Code::animationClipOverlap, "Camera animation clips cannot overlap.", true,
                         "Move or resize the clip into an empty range.")},
        {"overlap with a stored clip",
         {clip("b", 1, 3)},
         0,
         [](SceneDocument& document) { document = storing({clip("a", 0, 2)}, document); },
         expectedFailure(Code::animationClipOverlap, "Camera animation clips cannot overlap.", true,
                         "Move or resize the clip into an empty range.")},
        {"repeated identity in one call",
         {clip("a", 0, 2), clip("a", 3, 4)},
         0,
         unchanged,
         clipFailure("An animation clip already uses this identity.")},
        {"canvas longer than a day", {clip("a", 86000, 86401)}, 0, unchanged, canvasInvalid},
        {"minimum longer than a day", {clip("a", 0, 2)}, 86400.5, unchanged, canvasInvalid},
        {"missing target camera",
         {clip("a", 0, 2, "camera_gone")},
         0,
         unchanged,
         clipFailure("The target camera does not exist.")},
        {"second clip fails after the first was accepted",
         {clip("a", 0, 2), clip("b", 3, 4, "camera_gone")},
         0,
         unchanged,
         clipFailure("The target camera does not exist.")},
        {"legacy animation tracks",
         {clip("a", 0, 2)},
         0,
         [](SceneDocument& document) {
             // An empty object is enough here: the case expects a refusal because a legacy track
             // is present, whatever the track contains.
             document.animationTracks.push_back(LosslessJSONValueCodec::decode("{}"));
         },
         clipFailure("This project contains animation data Mirel cannot edit safely.")},
    };

    for (const Case& testCase : cases) {
        // Built anew for each case, so what one prepare step adds cannot reach the next case.
        SceneDocument document = camerareducertest::document();
        testCase.prepare(document);
        // Taken after prepare, so the later comparisons detect changes made by create and not
        // those of the case's own setup.
        const SceneDocument before = document;
        if (testCase.failure) {
            // The comparison covers the whole failure, including its retry flag and suggested
            // action. When nothing is thrown, domainFailure records a test failure and returns a
            // placeholder that does not match either.
            EXPECT_EQ(domainFailure([&] {
                          SceneAnimationOperationReducer::create(
                              testCase.clips, testCase.minimumCanvasDuration, document);
                      }),
                      *testCase.failure)
                << testCase.label;
            // Matters most for the case whose second clip is refused after the first was accepted:
            // no part of the first may remain in the input document.
            EXPECT_EQ(document, before) << testCase.label;
            continue;
        }
        const SceneDocument result = SceneAnimationOperationReducer::create(
            testCase.clips, testCase.minimumCanvasDuration, document);
        // Success must not write to the input either; the change lives only in the returned
        // document.
        EXPECT_EQ(document, before) << testCase.label;
        // An exact comparison of doubles works because the expected durations are whole numbers
        // that a double represents exactly.
        EXPECT_EQ(result.canvas.duration, testCase.expectedDuration) << testCase.label;
        // Cases that expect their clips to be stored exactly as given leave expectedClips empty,
        // so the input doubles as the expectation.
        const Clips& expectedClips =
            testCase.expectedClips.empty() ? testCase.clips : testCase.expectedClips;
        // An assertion rather than an expectation, as the loop below indexes both lists. It ends
        // the whole test, so later cases do not run after a mismatch.
        ASSERT_EQ(result.animationClips.size(), expectedClips.size()) << testCase.label;
        for (std::size_t index = 0; index < expectedClips.size(); ++index) {
            // The cached clip is optional and is dereferenced on the next line, so a record
            // without one has to stop the test here.
            ASSERT_TRUE(result.animationClips[index].cachedCameraClip) << testCase.label;
            EXPECT_EQ(*result.animationClips[index].cachedCameraClip, expectedClips[index])
                << testCase.label << " clip " << index;
        }
        // Nothing but the clips and the canvas duration changed.
        SceneDocument rest = result;
        // With the two permitted differences put back, comparing the whole document covers all its
        // other fields without naming them.
        rest.animationClips = before.animationClips;
        rest.canvas.duration = before.canvas.duration;
        EXPECT_EQ(rest, before) << testCase.label;
    }
}

using Endpoint = SceneCameraAnimationEndpoint;
using Updates = std::vector<SceneCameraAnimationEndpointUpdate>;

// The target camera is given apart from the settings, which carry a camera identifier of their
// own. The default target together with a state of the side camera therefore makes the mismatch
// that one refusal case needs.
SceneCameraAnimationEndpointUpdate update(std::string clipID, Endpoint endpoint,
                                          SceneCameraSettings settings,
                                          std::string targetCameraID = kMainCamera) {
    SceneCameraAnimationEndpointUpdate result;
    result.clipID = std::move(clipID);
    result.targetCameraID = std::move(targetCameraID);
    result.endpoint = endpoint;
    result.settings = std::move(settings);
    return result;
}

// Clips "a" [0, 2] and "b" [2, 4] of the main camera, "side" [0, 2] of the side camera, and a
// keyframed clip "k" [5, 7] whose keyframes hold the start, hold it again, pass 50 and end at 60.
SceneDocument endpointDocument() {
    // Clips "a" and "b" meet at 2 s, which lets one call move both sides of a shared boundary. The
    // four keyframes of "k" lie at relative times 0.25, 0.5, 0.75 and 1, that is at 5.5, 6, 6.5
    // and 7 s.
    return storing({clip("a", 0, 2), clip("b", 2, 4), clip("side", 0, 2, kSideCamera),
                    keyframed(clip("k", 5, 7), {40, 40, 50, 60})},
                   camerareducertest::document());
}

// Covers the refusals of updateEndpoints: the number and combination of updates, the states they
// carry, the clips they name and the document itself.
TEST(SceneAnimationOperationReducerUpdateEndpoints, RefusedUpdates) {
    const std::string chooseEndpoints = "Choose one or two unique endpoints and retry.";
    // Keeps the main camera's identifier, so the state matches its target and the refusal has to
    // come from checking the values. NaN fails every ordered comparison, so it lies in no range.
    SceneCameraSettings outOfRange = state(60);
    outOfRange.fieldOfViewDegrees = kNaN;
    struct Case {
        const char* label;
        Updates updates;
        std::function<void(SceneDocument&)> prepare;
        SceneDomainFailure failure;
    };
    const auto unchanged = [](SceneDocument&) {};
    // Each case breaks one rule and keeps to the others, so the expected message points to a
    // single check. The three updates, for example, name distinct endpoints of one camera and
    // differ from a valid call only in their number.
    const Case cases[] = {
        {"no update",
         {},
         unchanged,
         clipFailure("One or two camera animation endpoints must be updated together.",
                     chooseEndpoints)},
        {"three updates",
         {update("a", Endpoint::start, state(45)), update("a", Endpoint::end, state(55)),
          update("b", Endpoint::end, state(65))},
         unchanged,
         clipFailure("One or two camera animation endpoints must be updated together.",
                     chooseEndpoints)},
        {"two cameras",
         {update("a", Endpoint::end, state(55)),
          update("side", Endpoint::start, state(45, kSideCamera), kSideCamera)},
         unchanged,
         clipFailure("Atomic endpoint updates must target the same camera.", chooseEndpoints)},
        {"one endpoint twice",
         {update("a", Endpoint::start, state(45)), update("a", Endpoint::start, state(46))},
         unchanged,
         clipFailure("Each camera animation endpoint can only be updated once.", chooseEndpoints)},
        {"state of another camera",
         {update("a", Endpoint::end, state(55, kSideCamera))},
         unchanged,
         clipFailure("The endpoint state does not match its target camera.", chooseEndpoints)},
        {"state out of range",
         {update("a", Endpoint::end, outOfRange)},
         unchanged,
         expectedFailure(Code::invalidCamera,
                         "The camera settings are outside the supported range.", true,
                         "Choose supported camera values and try again.")},
        {"missing clip",
         {update("gone", Endpoint::end, state(55))},
         unchanged,
         expectedFailure(Code::animationClipNotFound, "The animation clip no longer exists.", false,
                         "Reload the project timeline.")},
        {"clip of another camera",
         {update("side", Endpoint::end, state(55))},
         unchanged,
         clipFailure("The animation clip does not target the requested camera.")},
        {"second update names a missing clip",
         {update("a", Endpoint::end, state(55)), update("gone", Endpoint::start, state(55))},
         unchanged,
         expectedFailure(Code::animationClipNotFound, "The animation clip no longer exists.", false,
                         "Reload the project timeline.")},
        {"unsupported animation data",
         {update("a", Endpoint::end, state(55))},
         [](SceneDocument& document) { document.animationClips.push_back(opaqueRecord()); },
         clipFailure("This project contains animation data Mirel cannot edit safely.")},
    };
    for (const Case& testCase : cases) {
        // Starts from the full set of clips, so a refusal happens although the clips "a", "b" and
        // "side" named by the updates are there and editable.
        SceneDocument document = endpointDocument();
        testCase.prepare(document);
        const SceneDocument before = document;
        EXPECT_EQ(domainFailure([&] {
                      SceneAnimationOperationReducer::updateEndpoints(testCase.updates, document);
                  }),
                  testCase.failure)
            << testCase.label;
        // For the pair whose second update names a missing clip, this shows that the valid first
        // update was not applied to the input on its own.
        EXPECT_EQ(document, before) << testCase.label;
    }
}

// Each case describes its result as a small edit to the stored clips, and clips the edit does not
// touch must come back equal.
TEST(SceneAnimationOperationReducerUpdateEndpoints, ReplacedStatesAndFollowingKeyframes) {
    SceneCameraSettings padded = state(45);
    padded.name = "  Wide \n";
    SceneCameraSettings trimmed = state(45);
    trimmed.name = "Wide";

    struct Case {
        const char* label;
        Updates updates;
        // The expected clips after the step, by identifier; every other clip stays as stored.
        std::function<void(std::map<std::string, SceneCameraAnimationClip>&)> expectedChange;
    };
    const Case cases[] = {
        {"start of one clip",
         {update("a", Endpoint::start, state(45))},
         [](auto& clips) { clips["a"].startState = state(45); }},
        {"end of one clip",
         {update("a", Endpoint::end, state(55))},
         [](auto& clips) { clips["a"].endState = state(55); }},
        {"validated state is stored",
         {update("a", Endpoint::start, padded)},
         [&](auto& clips) { clips["a"].startState = trimmed; }},
        {"meeting ends of two clips",
         {update("b", Endpoint::start, state(70)), update("a", Endpoint::end, state(70))},
         [](auto& clips) {
             // The updates are passed with "b" before "a", against timeline order, and both must
             // still take effect. Clip times stay as they are; only the camera states at the
             // shared boundary change.
             clips["a"].endState = state(70);
             clips["b"].startState = state(70);
         }},
        {"both ends of a keyframed clip",
         {update("k", Endpoint::end, state(65)), update("k", Endpoint::start, state(35))},
         [](auto& clips) {
             // The start was 40 and the end 60, with keyframes 40, 40, 50, 60. Moving them to 35
             // and 65 has to give 35, 35, 50, 65: keyframes equal to an old endpoint state follow
             // it, and the 50 in between stays.
             SceneCameraAnimationClip& k = clips["k"];
             k.startState = state(35);
             k.endState = state(65);
             auto& keyframes = *k.motionPayload.keyframes;
             keyframes[0].settings = state(35);
             keyframes[1].settings = state(35);
             keyframes[3].settings = state(65);
         }},
        {"start of a keyframed clip leaves the inner pose",
         {update("k", Endpoint::start, state(30))},
         [](auto& clips) {
             // Only the start moves, so the keyframes become 30, 30, 50, 60. The second one
             // follows because it held the old start state of 40, not because of its position.
             SceneCameraAnimationClip& k = clips["k"];
             k.startState = state(30);
             (*k.motionPayload.keyframes)[0].settings = state(30);
             (*k.motionPayload.keyframes)[1].settings = state(30);
         }},
        {"unchanged state", {update("k", Endpoint::end, state(60))}, [](auto&) {}},
    };

    // One document serves all cases, which works because updateEndpoints returns a new one and the
    // const input is checked in each round.
    const SceneDocument document = endpointDocument();
    for (const Case& testCase : cases) {
        std::map<std::string, SceneCameraAnimationClip> expected;
        for (const SceneCameraAnimationClip& stored :
             SceneCameraAnimationProjection::clips(document)) {
            // Keyed by identifier so that a case can name the clip it edits. A subscript with an
            // unknown identifier would add an empty clip instead of failing, so the names used in
            // the cases must match endpointDocument.
            expected[stored.id] = stored;
        }
        testCase.expectedChange(expected);

        const SceneDocument before = document;
        const SceneDocument result =
            SceneAnimationOperationReducer::updateEndpoints(testCase.updates, document);
        EXPECT_EQ(document, before) << testCase.label;
        ASSERT_EQ(result.animationClips.size(), document.animationClips.size()) << testCase.label;
        for (std::size_t index = 0; index < result.animationClips.size(); ++index) {
            // Records keep their places.
            const auto id = result.animationClips[index].typedClipID();
            // Compares identifiers position by position, so a reordered list fails even if the
            // clips themselves are right. The identifier is then used to look up the expected
            // clip.
            ASSERT_EQ(id, document.animationClips[index].typedClipID()) << testCase.label;
            EXPECT_EQ(*result.animationClips[index].cachedCameraClip, expected.at(*id))
                << testCase.label << " clip " << *id;
        }
        SceneDocument rest = result;
        // Only the clip list may differ; unlike create, an endpoint update must also leave the
        // canvas duration alone.
        rest.animationClips = document.animationClips;
        EXPECT_EQ(rest, document) << testCase.label;
    }
}

// Isolates the rule for which keyframes move with an endpoint, including clips where the start and
// the end hold the same pose.
TEST(SceneAnimationOperationReducerUpdateEndpoints, KeyframeHoldsFollowTheEndpointTheyHeld) {
    struct Case {
        const char* label;
        std::vector<double> keyframes;  // fields of view; the last is the end state
        double startState;
        Updates updates;
        std::vector<double> expectedKeyframes;
    };
    // A keyframe follows an endpoint when it equals that endpoint's old state and the endpoint is
    // updated. If the start, the end and all keyframes are 40, a start of 35 gives 35, 35, 40,
    // since the last keyframe belongs to the end. A single keyframe is also the last one, so it
    // ignores the start of 35 and takes the end of 65.
    const Case cases[] = {
        {"hold at the end follows the new end",
         {50, 60, 60},
         40,
         {update("k", Endpoint::end, state(65))},
         {50, 65, 65}},
        {"hold at the end stays when only the start changes",
         {50, 60, 60},
         40,
         {update("k", Endpoint::start, state(35))},
         {50, 60, 60}},
        {"one pose throughout: the start wins except on the last keyframe",
         {40, 40, 40},
         40,
         {update("k", Endpoint::start, state(35))},
         {35, 35, 40}},
        {"one keyframe is always the end",
         {60},
         40,
         {update("k", Endpoint::start, state(35)), update("k", Endpoint::end, state(65))},
         {65}},
    };
    for (const Case& testCase : cases) {
        // The helper sets the end state from the last keyframe, so only the start state is left to
        // fill in below.
        SceneCameraAnimationClip stored = keyframed(clip("k", 5, 7), testCase.keyframes);
        stored.startState = state(testCase.startState);
        const SceneDocument document = storing({stored}, camerareducertest::document());
        const SceneDocument result =
            SceneAnimationOperationReducer::updateEndpoints(testCase.updates, document);
        const auto changed = SceneCameraAnimationProjection::clip("k", result);
        // Stops before the dereference below if the clip can no longer be found under its
        // identifier.
        ASSERT_TRUE(changed) << testCase.label;
        std::vector<double> fieldsOfView;
        for (const SceneCameraMotionKeyframe& keyframe : *changed->motionPayload.keyframes) {
            // Rebuilds a plain state from the keyframe's own field of view. Equality then means no
            // other value of the state changed, which allows the later check to compare fields of
            // view alone.
            EXPECT_EQ(keyframe.settings, state(keyframe.settings.fieldOfViewDegrees))
                << testCase.label;
            fieldsOfView.push_back(keyframe.settings.fieldOfViewDegrees);
        }
        EXPECT_EQ(fieldsOfView, testCase.expectedKeyframes) << testCase.label;
        // The last keyframe and the end state describe the same moment, so an update must keep
        // them equal, also when only the start was changed.
        EXPECT_EQ(changed->endState, changed->motionPayload.keyframes->back().settings)
            << testCase.label;
    }
}

// An update to the value already stored must not be skipped, as rewriting the record also
// completes its JSON.
TEST(SceneAnimationOperationReducerUpdateEndpoints, UnchangedStateIsStillWrittenBack) {
    // A stored record without labels positions reads them as the origin; writing the clip back
    // stores them.
    SceneDocument document = storing({clip("a", 0, 2)}, camerareducertest::document());
    // Works on a copy of the raw JSON, as the typed clip has no place for a key such as
    // "authoringTool".
    JSONObject raw = *document.animationClips[0].rawValue.object();
    raw.erase("startLabelsPosition");
    raw.erase("endLabelsPosition");
    raw.set("authoringTool", "importer");
    // The record is built again from the edited JSON, so its cached clip belongs to the JSON
    // without the positions.
    document.animationClips[0] = SceneAnimationClipRecord(JSONValue(raw));

    // The helper clip starts at a field of view of 40, so this update carries exactly the stored
    // state.
    const SceneDocument result = SceneAnimationOperationReducer::updateEndpoints(
        {update("a", Endpoint::start, state(40))}, document);
    const JSONObject& written = *result.animationClips[0].rawValue.object();
    EXPECT_TRUE(written.contains("startLabelsPosition"));
    EXPECT_TRUE(written.contains("endLabelsPosition"));
    // The write back has to merge into the existing record; replacing it with freshly encoded clip
    // data would lose this key.
    EXPECT_EQ(written.at("authoringTool"), JSONValue("importer"));
    // The typed clip stays equal because absent positions were already read as the origin, so
    // storing them changes the JSON but not its meaning.
    EXPECT_EQ(*result.animationClips[0].cachedCameraClip,
              *document.animationClips[0].cachedCameraClip);
}

}  // namespace
}  // namespace mirel::scene

namespace mirel::scene {
namespace {

// Guards the stored spelling of the endpoints, since saved data depends on it, and the strictness
// of reading it back.
TEST(SceneCameraAnimationEndpoint, StoredAsStartOrEndOnly) {
    for (const auto endpoint :
         {SceneCameraAnimationEndpoint::start, SceneCameraAnimationEndpoint::end}) {
        const JSONValue stored = sceneCameraAnimationEndpointToJSON(endpoint);
        EXPECT_EQ(stored, JSONValue(std::string(toString(endpoint))));
        EXPECT_EQ(sceneCameraAnimationEndpointFromJSON(stored), endpoint);
    }
    // The round trip above would also pass with other spellings, so the exact texts are fixed
    // here.
    EXPECT_EQ(toString(SceneCameraAnimationEndpoint::start), "start");
    EXPECT_EQ(toString(SceneCameraAnimationEndpoint::end), "end");
    // Matching is exact, with no case folding and no trimming. The text parser answers nullopt,
    // while the JSON reader turns the same input into an exception.
    for (const char* text : {"Start", "END", "", " end", "middle"}) {
        EXPECT_EQ(sceneCameraAnimationEndpointFromString(text), std::nullopt) << text;
        EXPECT_THROW(sceneCameraAnimationEndpointFromJSON(JSONValue(text)), JSONDecodingFailure)
            << text;
    }
    // A JSON value that is not a string must fail in the same way as an unknown text.
    EXPECT_THROW(sceneCameraAnimationEndpointFromJSON(JSONValue(true)), JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
