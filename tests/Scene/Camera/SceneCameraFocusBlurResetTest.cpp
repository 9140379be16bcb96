/*
 * Checks that a focus blur reset gives the active camera and its animation clips the neutral focus
 * blur with the requested switch, and touches nothing else. Small helpers put one focus blur into
 * a camera state or into all states of a clip, and serve both to build the stored data and to
 * build the expected result. The tests go from refusal on animation data that cannot be edited,
 * through a full reset of several clips and a camera without clips, to unknown JSON keys that must
 * survive.
 */
#include <gtest/gtest.h>

#include <functional>

#include "CameraReducerTestDocuments.h"
#include "Mirel/Scene/Camera/SceneCameraFocusBlurReset.h"

namespace mirel::scene {
namespace {

using namespace camerareducertest;
using FocusBlur = SceneCameraSettings::FocusBlur;

// A focus blur that differs from the neutral one in every value.
FocusBlur customFocusBlur(bool enabled) {
    FocusBlur focusBlur;
    // The switch comes from the caller, so a test can store the opposite of the value it will
    // request, or the same one.
    focusBlur.enabled = enabled;
    focusBlur.target = SceneCameraFocusTarget::custom;
    focusBlur.focus = 2.8;
    focusBlur.focusDistance = 7.5;
    focusBlur.focalBlurSampleCount = 40;
    focusBlur.apertureBladeCount = 9;
    return focusBlur;
}

// Neutral means a default constructed focus blur with only the switch set, so the expectation
// follows the type's own defaults.
FocusBlur neutralFocusBlur(bool enabled) {
    FocusBlur focusBlur;
    focusBlur.enabled = enabled;
    return focusBlur;
}

// Takes the settings by value and replaces the focus blur as a whole; the caller's state and the
// other lens effects stay as they were.
SceneCameraSettings withFocusBlur(SceneCameraSettings settings, const FocusBlur& focusBlur) {
    settings.lensEffects.focusBlur = focusBlur;
    return settings;
}

// Every camera state the clip holds (start, keyframes, end) given the focus blur.
SceneCameraAnimationClip clipWithFocusBlur(SceneCameraAnimationClip clip,
                                           const FocusBlur& focusBlur) {
    clip.startState = withFocusBlur(clip.startState, focusBlur);
    clip.endState = withFocusBlur(clip.endState, focusBlur);
    // A clip without keyframes has no list at all, so the optional is tested before it is walked.
    if (clip.motionPayload.keyframes) {
        for (SceneCameraMotionKeyframe& keyframe : *clip.motionPayload.keyframes) {
            keyframe.settings = withFocusBlur(keyframe.settings, focusBlur);
        }
    }
    return clip;
}

// Both kinds of unsupported data must lead to the same failure, with nothing applied beforehand.
TEST(SceneCameraFocusBlurReset, RefusesAnimationItCannotEditAndLeavesTheDocumentAlone) {
    struct Case {
        const char* label;
        std::function<void(SceneDocument&)> makeUnsupported;
    };
    const Case cases[] = {
        {"legacy animation track",
         [](SceneDocument& document) {
             document.animationTracks.push_back(LosslessJSONValueCodec::decode(R"({"id": "t"})"));
         }},
        {"opaque clip record",
         [](SceneDocument& document) { document.animationClips.push_back(opaqueRecord()); }},
    };
    // Not retryable, as the same call fails again until the user removes the unsupported
    // animation, and marked as leaving the project unchanged.
    const SceneDomainFailure expected(SceneDomainFailure::Code::invalidAnimationClip,
                                      "Focus blur cannot reset unsupported animation data.", false,
                                      true, std::nullopt,
                                      "Remove the unsupported animation first.");
    for (const Case& testCase : cases) {
        // An ordinary clip of the active camera is stored as well, so the reset has something it
        // could edit and must still refuse the document as a whole.
        SceneDocument document = storing({clip("a", 0, 2)}, camerareducertest::document());
        testCase.makeUnsupported(document);
        const SceneDocument before = document;
        EXPECT_EQ(domainFailure([&] { SceneCameraFocusBlurReset::applying(true, document); }),
                  expected)
            << testCase.label;
        EXPECT_EQ(document, before) << testCase.label;
    }
}

// Runs in both directions, switching on and switching off, over keyframed clips, a plain clip and
// a clip of another camera.
TEST(SceneCameraFocusBlurReset, SwitchesTheActiveCameraAndEveryStateOfItsClips) {
    for (const bool enabled : {true, false}) {
        // Holds the opposite switch and custom values, so a state the reset missed would differ
        // from the expected one.
        const FocusBlur stored = customFocusBlur(!enabled);
        SceneDocument document = camerareducertest::document();
        document = SceneCameraProjection::applying(withFocusBlur(state(40), stored), document);
        // The stored blur goes in after the keyframes are made, so the start, all three keyframes
        // and the end carry it.
        const SceneCameraAnimationClip first =
            clipWithFocusBlur(keyframed(clip("first", 0, 2), {45, 50, 60}), stored);
        const SceneCameraAnimationClip second =
            clipWithFocusBlur(keyframed(clip("second", 3, 5), {70, 75, 80}), stored);
        const SceneCameraAnimationClip plain = clipWithFocusBlur(clip("plain", 6, 7), stored);
        const SceneCameraAnimationClip otherCamera =
            clipWithFocusBlur(clip("side", 0, 2, kSideCamera), stored);
        // Deliberately not in time order: the clip starting at 3 s comes first. A reset that
        // sorted the clips or grouped them by camera would fail the position checks below.
        document = storing({second, otherCamera, first, plain}, document);
        const SceneDocument before = document;

        const SceneDocument result = SceneCameraFocusBlurReset::applying(enabled, document);

        EXPECT_EQ(document, before);
        EXPECT_EQ(SceneCameraProjection::settings(result),
                  withFocusBlur(state(40), neutralFocusBlur(enabled)));
        const FocusBlur reset = neutralFocusBlur(enabled);
        // The expected clip is the stored one with only its focus blur replaced, so times, fields
        // of view and timing must come through unchanged.
        EXPECT_EQ(SceneCameraAnimationProjection::clip("first", result),
                  clipWithFocusBlur(first, reset));
        EXPECT_EQ(SceneCameraAnimationProjection::clip("second", result),
                  clipWithFocusBlur(second, reset));
        EXPECT_EQ(SceneCameraAnimationProjection::clip("plain", result),
                  clipWithFocusBlur(plain, reset));
        // The side camera is not the active one, so its clip keeps the custom blur even though it
        // shares 0 to 2 s with the first clip.
        EXPECT_EQ(SceneCameraAnimationProjection::clip("side", result), otherCamera);
        // Records keep their place in the list.
        ASSERT_EQ(result.animationClips.size(), 4u);
        EXPECT_EQ(result.animationClips[0].typedClipID(), "second");
        // Position 1 holds the side camera's clip. Comparing raw JSON is stricter than comparing
        // the typed clip, as it also shows that the record was not written out differently.
        EXPECT_EQ(result.animationClips[1].rawValue, before.animationClips[1].rawValue);
        EXPECT_EQ(result.animationClips[2].typedClipID(), "first");
    }
}

// The switch is already on, so a reset that stopped when the switch matched would leave the custom
// distance, sample count and other values in place.
TEST(SceneCameraFocusBlurReset, StoredSwitchValueStillRestoresTheNeutralFocusSettings) {
    SceneDocument document = camerareducertest::document();
    document =
        SceneCameraProjection::applying(withFocusBlur(state(40), customFocusBlur(true)), document);
    const SceneDocument result = SceneCameraFocusBlurReset::applying(true, document);
    EXPECT_EQ(SceneCameraProjection::settings(result).lensEffects.focusBlur,
              neutralFocusBlur(true));
    // A document without clips must not gain any from the reset.
    EXPECT_TRUE(result.animationClips.empty());
    // Only the camera changed.
    SceneDocument expected = result;
    // Cameras and render effects are the two parts allowed to differ, so they are taken from the
    // input before the whole documents are compared.
    expected.cameras = document.cameras;
    expected.renderEffects = document.renderEffects;
    EXPECT_EQ(expected, document);
}

TEST(SceneCameraFocusBlurReset, UnknownFocusBlurKeysOfAClipSurvive) {
    SceneDocument document = storing({clip("a", 0, 2)}, camerareducertest::document());
    JSONValue raw = document.animationClips[0].rawValue;
    // Each nested object is copied out by value, so a change to the inner copy does not reach the
    // outer one. The edited objects are therefore set back one by one from the inside out, ending
    // with a record built from the result.
    JSONObject object = *raw.object();
    JSONObject startState = *object.at("startState").object();
    JSONObject lensEffects = *startState.at("lensEffects").object();
    JSONObject focusBlur = *lensEffects.at("focusBlur").object();
    focusBlur.set("bokehShape", "hexagon");
    lensEffects.set("focusBlur", JSONValue(focusBlur));
    startState.set("lensEffects", JSONValue(lensEffects));
    object.set("startState", JSONValue(startState));
    document.animationClips[0] = SceneAnimationClipRecord(JSONValue(object));

    const SceneDocument result = SceneCameraFocusBlurReset::applying(true, document);
    const JSONValue& stored = result.animationClips[0].rawValue;
    // Points into the returned document, which must outlive the reference.
    const JSONObject& storedFocusBlur = *stored.object()
                                             ->at("startState")
                                             .object()
                                             ->at("lensEffects")
                                             .object()
                                             ->at("focusBlur")
                                             .object();
    EXPECT_EQ(storedFocusBlur.at("bokehShape"), JSONValue("hexagon"));
    // The object that kept the unknown key must also hold the requested switch, so the reset
    // merges its values into the stored focus blur instead of replacing the object.
    EXPECT_EQ(storedFocusBlur.at("enabled"), JSONValue(true));
}

}  // namespace
}  // namespace mirel::scene
