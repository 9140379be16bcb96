/*
 * Covers the device clips that carry single numbers over time, screen scroll progress and
 * articulation values, together with the check of articulation definitions from a bundled device.
 * For both clip kinds a validator accepts or refuses the clip, a projection stores it in a
 * document, and an evaluator reads the value at a given time. They share keyframe rules but differ
 * in range: scroll progress must stay within 0 to 1, while articulation values need only fit a
 * float. Articulation endpoints can also be edited in place through a reducer, which has to keep
 * the raw JSON and the cached typed clip in step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ClipTestDocuments.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClipValidator.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationOperationReducer.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationTimelineEvaluator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationClipValidator.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollAnimationProjection.h"
#include "Mirel/Scene/Clips/ScreenScroll/SceneDeviceScreenScrollTimelineEvaluator.h"

namespace mirel::scene {
namespace {

using namespace cliptest;
namespace Scroll = SceneDeviceScreenScrollAnimationClipValidator;
namespace Articulation = SceneDeviceArticulationAnimationClipValidator;

TEST(SceneDeviceScreenScrollAnimation, KeyframeRules) {
    const auto linear = SceneMotionTiming::linear();
    using Keyframes = std::vector<SceneDeviceScreenScrollKeyframe>;
    struct Case {
        // nullopt is a plain clip that runs from start to end. It is not the same as an empty
        // list, which is refused.
        std::optional<Keyframes> keyframes;
        std::string message;  // empty when accepted
    };
    // 64 keyframes pass the count, but as copies at time 1 they fail as invalid keyframes; 65 stop
    // at the count. Times allow 1e-6, so a last time of 0.9999995 is accepted and 1.0000015 is
    // not. The final value gets no such allowance: 0.9999999 against an end of 1 is refused.
    const Case cases[] = {
        {std::nullopt, ""},
        {Keyframes{{0.5, 0.3, linear}, {1.0, 1, linear}}, ""},
        {Keyframes{{0.9999995, 1, linear}}, ""},
        {Keyframes(64, {1, 1, linear}), "A screen-scroll keyframe is invalid."},
        {Keyframes{}, "The screen-scroll keyframe count is unsupported."},
        {Keyframes(65, {1, 1, linear}), "The screen-scroll keyframe count is unsupported."},
        {Keyframes{{1e-7, 0.1, linear}, {1, 1, linear}}, "A screen-scroll keyframe is invalid."},
        {Keyframes{{0.5, 0.1, linear}, {0.5000005, 0.2, linear}, {1, 1, linear}},
         "A screen-scroll keyframe is invalid."},
        {Keyframes{{1.0000015, 1, linear}}, "A screen-scroll keyframe is invalid."},
        {Keyframes{{0.5, 1.0001, linear}, {1, 1, linear}}, "A screen-scroll keyframe is invalid."},
        {Keyframes{{1, 0.9999999, linear}}, "The final keyframe must match the clip endpoint."},
        {Keyframes{{0.5, 0.5, linear}}, "The final keyframe must match the clip endpoint."},
    };
    const SceneDocument document = cliptest::document();
    for (const Case& testCase : cases) {
        auto clip = scrollClip("s", 0, 1);
        clip.keyframes = testCase.keyframes;
        if (testCase.message.empty()) {
            // The clip comes back unchanged, so a last keyframe time of 0.9999995 is accepted but
            // not snapped to 1.
            EXPECT_EQ(Scroll::validatedForCreation(clip, document), clip);
        } else {
            EXPECT_EQ(domainFailure([&] { Scroll::validatedForCreation(clip, document); }).message,
                      testCase.message)
                << (clip.keyframes ? clip.keyframes->size() : 0);
        }
    }
    auto sixtyFour = scrollClip("s", 0, 1);
    sixtyFour.keyframes = Keyframes{};
    // Steps of 1/64 are exact in binary and far wider than the time tolerance. The last one lands
    // on 1 with value 1, as the clip's end requires, so this list shows that the count of 64 is
    // allowed.
    for (int index = 1; index <= 64; ++index) {
        sixtyFour.keyframes->push_back({index / 64.0, index == 64 ? 1 : 0.5, linear});
    }
    EXPECT_NO_THROW(Scroll::validatedForCreation(sixtyFour, document));
}

TEST(SceneDeviceScreenScrollAnimation, ProgressOverlapAndTargetRules) {
    SceneDocument document = cliptest::document();
    document =
        SceneDeviceScreenScrollAnimationProjection::upserting(scrollClip("a", 0, 2), document);
    auto negativeZero = scrollClip("b", 2, 4);
    // Negative zero compares equal to zero, so it lies inside the range, while -0.0001 below does
    // not.
    negativeZero.startVerticalProgress = -0.0;
    EXPECT_NO_THROW(Scroll::validatedForCreation(negativeZero, document));
    // Overlap is judged per screen slot: 1 to 3 crosses clip "a" in time but runs on another
    // screen of the device.
    EXPECT_NO_THROW(Scroll::validatedForCreation(scrollClip("b", 1, 3, "secondary"), document));
    // The range 2 to 4 is free, so the progress value alone causes the refusal. NaN is refused
    // like a number outside 0 to 1.
    for (double progress : {-0.0001, 1.0001, std::nan("")}) {
        auto clip = scrollClip("b", 2, 4);
        clip.endVerticalProgress = progress;
        EXPECT_EQ(domainFailure([&] { Scroll::validatedForCreation(clip, document); }).message,
                  "The animation identity, time, or progress is invalid.");
    }
    EXPECT_EQ(domainFailure([&] {
                  Scroll::validatedForCreation(scrollClip("b", 1.9, 3), document);
              }).message,
              "Animations for one device screen cannot overlap.");
    // The same id with another slot counts as moving the clip, which a replacement may not do.
    EXPECT_EQ(domainFailure([&] {
                  Scroll::validatedReplacement(scrollClip("a", 0, 2, "secondary"), document);
              }).message,
              "An animation clip cannot change its target screen.");
    EXPECT_EQ(
        domainFailure([&] { Scroll::validatedReplacement(scrollClip("z", 5, 6), document); }).code,
        SceneDomainFailure::Code::animationClipNotFound);

    // A seed is checked against a canvas instead of a document, so the canvas duration is its time
    // limit. An end of 3.0000005 snaps to 3, and 4 is refused.
    SceneDocument::Canvas canvas;
    canvas.duration = 3;
    EXPECT_EQ(Scroll::validatedSeed(scrollClip("seed", 0, 3.0000005), canvas).endTimeSeconds, 3);
    EXPECT_THROW(Scroll::validatedSeed(scrollClip("seed", 0, 4), canvas), SceneDomainFailure);
}

TEST(SceneDeviceScreenScrollAnimation, EvaluatesSlotsAtBoundaries) {
    SceneDocument document = cliptest::document();
    auto first = scrollClip("a", 0, 2);
    first.startVerticalProgress = 0.1;
    first.endVerticalProgress = 0.5;
    auto second = scrollClip("b", 2, 4);
    second.startVerticalProgress = 0.7;
    second.endVerticalProgress = 0.9;
    second.keyframes = std::vector<SceneDeviceScreenScrollKeyframe>{
        {0.5, 0.8, SceneMotionTiming::linear()}, {1, 0.9, SceneMotionTiming::linear()}};
    document = SceneDeviceScreenScrollAnimationProjection::upserting(first, document);
    document = SceneDeviceScreenScrollAnimationProjection::upserting(second, document);
    // At 1 the first clip is half done: 0.1 + 0.5 * 0.4 = 0.3. At 2 both clips touch and the later
    // one wins with 0.7. At 2.5 the second clip is a quarter through, which is half way to its
    // keyframe at 0.5, giving 0.75. Before the first clip its start value holds, and after the
    // last clip its end value does.
    const std::pair<double, double> cases[] = {{-1, 0.1}, {1, 0.3},    {2, 0.7}, {2.5, 0.75},
                                               {3, 0.8},  {3.5, 0.85}, {4, 0.9}, {50, 0.9}};
    for (const auto& [time, progress] : cases) {
        const WorkspaceDeviceScreenScrollTimelinePresentation presentation(document, time);
        EXPECT_NEAR(presentation.verticalProgressByInstanceID.at("phone").at("primary"), progress,
                    1e-12)
            << time;
        // A device without scroll clips still has an entry, with an empty map, so at() finds it.
        EXPECT_TRUE(presentation.verticalProgressByInstanceID.at("laptop").empty());
    }
    // One clip of an unknown kind turns evaluation off for the valid clips too. Time 1 gave 0.3
    // above and now yields no slot values.
    document.animationClips.emplace_back(json(R"({"kind": "future"})"));
    EXPECT_TRUE(SceneDeviceScreenScrollTimelineEvaluator::evaluate(document, 1)[0]
                    .verticalProgressByScreenSlotID.empty());
}

TEST(SceneDeviceArticulationAnimation, ValuesHaveNoRangeButMustFitAFloat) {
    const SceneDocument document = cliptest::document();
    // Negative and large values are fine, since no minimum or maximum is applied to the clip.
    EXPECT_NO_THROW(
        Articulation::validatedForCreation(articulationClip("a", 0, 1, -3.5, 100), document));
    // 1e39 is finite as a double but above the largest float, about 3.4e38, so it could not be
    // stored as one.
    for (double value : {1e39, std::nan("")}) {
        EXPECT_EQ(domainFailure([&] {
                      Articulation::validatedForCreation(articulationClip("a", 0, 1, value, 1),
                                                         document);
                  }).message,
                  "The animation identity, time, or values are invalid.");
    }
    // The clip's endpoints and the final keyframe are valid, so the failure comes from the value
    // of the first keyframe.
    auto keyframed = articulationClip("a", 0, 1, 0, 1);
    keyframed.keyframes = std::vector<SceneDeviceArticulationKeyframe>{
        {0.5, 1e39, SceneMotionTiming::linear()}, {1, 1, SceneMotionTiming::linear()}};
    EXPECT_EQ(
        domainFailure([&] { Articulation::validatedForCreation(keyframed, document); }).message,
        "An articulation keyframe is invalid.");
}

TEST(SceneDeviceArticulationAnimation, ClipsOverrideStoredValuesOfTheirArticulation) {
    SceneDocument document = cliptest::document();
    // Captures document by reference, so calls after the upsert below see the new clip.
    auto values = [&](double time) {
        return SceneDeviceArticulationTimelineEvaluator::evaluate(document, time)[0].values;
    };
    // With no clip for the lid, the value stored on the device is used at whatever time is asked.
    EXPECT_EQ(values(5).at("lid"), 0.3);
    document = SceneDeviceArticulationAnimationProjection::upserting(
        articulationClip("a", 1, 2, 0, 1.5), document);
    // The clip runs from 1 to 2. Before it, the lid already takes the start value 0 and not its
    // stored 0.3; half way it is 0.75, and afterwards it stays at 1.5. The stand has no clip and
    // keeps its stored 0.1 throughout.
    const std::pair<double, double> cases[] = {{0.5, 0}, {1.5, 0.75}, {3, 1.5}};
    for (const auto& [time, value] : cases) {
        EXPECT_DOUBLE_EQ(values(time).at("lid"), value) << time;
        EXPECT_EQ(values(time).at("stand"), 0.1);
    }
}

TEST(SceneDeviceArticulationAnimation, EndpointUpdatesPatchOnlyTheirValues) {
    SceneDocument document = cliptest::document();
    auto a = articulationClip("a", 0, 2, 0, 1);
    a.keyframes = std::vector<SceneDeviceArticulationKeyframe>{
        {0.5, 0.4, SceneMotionTiming::linear()}, {1, 1, SceneMotionTiming::linear()}};
    // Stored as raw JSON with an extra member, so the test can see that an edit keeps members it
    // does not know, down to the spelling of the number 1.50.
    document.animationClips.emplace_back(with(a.toJSON(), "note", JSONValue::rawNumber("1.50")));
    // "b" begins at 2 with value 1, exactly where "a" ends, so the two lid clips share a boundary.
    // "c" may cross "b" in time because it moves the stand.
    document = SceneDeviceArticulationAnimationProjection::upserting(
        articulationClip("b", 2, 4, 1, 0), document);
    document = SceneDeviceArticulationAnimationProjection::upserting(
        articulationClip("c", 3, 5, 0, 1, "stand"), document);
    const std::string deviceID = SceneDeviceInstance::workspaceDefault().deviceID;
    using Update = SceneDeviceArticulationAnimationEndpointUpdate;
    using Endpoint = SceneDeviceArticulationAnimationEndpoint;
    namespace Reducer = SceneDeviceArticulationAnimationOperationReducer;

    // Both sides of the shared boundary change in one call, so the lid does not jump at time 2.
    // The updates are listed in the opposite order to the clips, which makes no difference.
    const SceneDocument updated =
        Reducer::updateEndpoints(deviceID,
                                 {Update{"b", "phone", "lid", Endpoint::start, 0.8},
                                  Update{"a", "phone", "lid", Endpoint::end, 0.8}},
                                 document);
    const JSONObject& rawA = *updated.animationClips[0].rawValue.object();
    EXPECT_EQ(text(rawA.at("note")), "1.50");
    // Moving the end to 0.8 also rewrites the last keyframe, because that one must equal the
    // clip's end value. The keyframe at 0.5 keeps 0.4.
    EXPECT_EQ(text(rawA.at("keyframes")),
              R"([{"relativeTime":0.5,"timing":{"kind":"linear"},"value":0.4},)"
              R"({"relativeTime":1,"timing":{"kind":"linear"},"value":0.8}])");
    // The typed copy has to follow the raw JSON, or readers of the cache would still see the old
    // start value 1.
    EXPECT_EQ(updated.animationClips[1].cachedDeviceArticulationClip->startValue, 0.8);
    // Writing the value that is already there gives back an equal document.
    EXPECT_EQ(Reducer::updateEndpoints(deviceID, {Update{"a", "phone", "lid", Endpoint::end, 1}},
                                       document),
              document);

    struct Case {
        std::vector<Update> updates;
        std::string message;
    };
    // Two updates must name one articulation, two different endpoints and one moment in time.
    // Start and end of "a" lie at 0 and 2, so they cannot be changed together. The value 1e39
    // fails the float limit here too, and "c" is refused for the lid because it targets the stand.
    const Case cases[] = {
        {{}, "One or two endpoints for one articulation are required."},
        {{Update{"a", "phone", "lid", Endpoint::end, 1},
          Update{"c", "phone", "stand", Endpoint::start, 1}},
         "One or two endpoints for one articulation are required."},
        {{Update{"a", "phone", "lid", Endpoint::end, 1},
          Update{"a", "phone", "lid", Endpoint::end, 2}},
         "An articulation endpoint is invalid."},
        {{Update{"a", "phone", "lid", Endpoint::end, 1e39}},
         "An articulation endpoint is invalid."},
        {{Update{"a", "phone", "lid", Endpoint::start, 1},
          Update{"a", "phone", "lid", Endpoint::end, 1}},
         "Atomic articulation updates must share one timeline boundary."},
        {{Update{"a", "ghost", "lid", Endpoint::end, 1}},
         "The articulation animation target no longer exists."},
        {{Update{"c", "phone", "lid", Endpoint::start, 1}},
         "The clip does not target that articulation."},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(domainFailure([&] {
                      Reducer::updateEndpoints(deviceID, testCase.updates, document);
                  }).message,
                  testCase.message);
    }
    // The caller names the device model it was editing. If the instance no longer has that model,
    // the edit is refused even though the clip and the articulation match.
    EXPECT_EQ(domainFailure([&] {
                  Reducer::updateEndpoints(
                      "other.device", {Update{"a", "phone", "lid", Endpoint::end, 1}}, document);
              }).message,
              "The articulation animation target device changed.");
}

TEST(BundledDeviceArticulationValidator, AcceptsOnlyWellFormedDefinitions) {
    const BundledDeviceManifestArticulation lid = BundledDeviceManifestArticulation::fromJSON(json(
        R"({"id": "lid", "name": "Lid", "nodeName": "LidNode", "kind": "rotationRadians",
            "axis": {"x": 0, "y": 0, "z": 2}, "minimum": 0, "maximum": 2, "defaultValue": 0})"));
    const auto result = BundledDeviceArticulationValidator::validated(std::vector{lid});
    ASSERT_EQ(result.size(), 1u);
    // The axis comes back as given and is not scaled to unit length.
    EXPECT_EQ(result[0].axisZ, 2);
    // A manifest without an articulation list is valid and simply yields none.
    EXPECT_TRUE(BundledDeviceArticulationValidator::validated(std::nullopt).empty());
    EXPECT_EQ(BundledDeviceArticulationValidator::validated(
                  std::vector<BundledDeviceManifestArticulation>(1, lid))
                  .size(),
              1u);

    // Copies the accepted entry and applies one change, so a refusal can be traced to that change.
    auto changed = [&](auto change) {
        auto entry = lid;
        change(entry);
        return std::vector{entry};
    };
    // The refused lists hold a repeated id, an id with a trailing space, names of 161 and 241
    // characters, an axis too short to give a direction, a default of 3 outside 0 to 2, and a
    // maximum that is too large although the default still lies inside it.
    const std::vector<std::vector<BundledDeviceManifestArticulation>> refused = {
        std::vector<BundledDeviceManifestArticulation>(2, lid),
        changed([](auto& entry) { entry.id = "lid "; }),
        changed([](auto& entry) { entry.name = std::string(161, 'n'); }),
        changed([](auto& entry) { entry.nodeName = std::string(241, 'n'); }),
        changed([](auto& entry) {
            entry.axis = {0, 0, 1e-7};
        }),
        changed([](auto& entry) { entry.defaultValue = 3; }),
        changed([](auto& entry) { entry.maximum = 1e7; }),
    };
    for (const auto& list : refused) {
        EXPECT_THROW(BundledDeviceArticulationValidator::validated(list),
                     BundledDeviceCatalogValidationError);
    }
    std::vector<BundledDeviceManifestArticulation> many;
    for (int index = 0; index < 65; ++index) {
        many.push_back(lid);
        // Distinct ids leave the count as the sole reason for refusal. The name and node name stay
        // the same throughout, and the 64 entries still pass, so those two need not be unique.
        many.back().id = "a" + std::to_string(index);
    }
    EXPECT_THROW(BundledDeviceArticulationValidator::validated(many),
                 BundledDeviceCatalogValidationError);
    many.pop_back();
    EXPECT_EQ(BundledDeviceArticulationValidator::validated(many).size(), 64u);
}

}  // namespace
}  // namespace mirel::scene
