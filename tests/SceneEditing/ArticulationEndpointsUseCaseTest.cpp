/*
 * Runs the articulation endpoint update use case against a test project seeded with two adjoining
 * clips, then checks both what is stored and what is returned. The fixture commits the clips
 * through the repository, request() builds an update against the revision current at that moment,
 * and stored() reads a clip back from the document on disk. The use case holds the fixture's
 * repository and value range by reference, so the three share one state. GoogleTest builds a new
 * fixture for each test, so no edit carries over.
 */
#include <gtest/gtest.h>

#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationClip.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationAnimationProjection.h"
#include "Mirel/Scene/Clips/Articulation/SceneDeviceArticulationCatalogValidating.h"
#include "Mirel/Scene/Clips/UseCases/UpdateSceneDeviceArticulationAnimationEndpointsUseCase.h"
#include "Mirel/Scene/Operations/SceneMutationIntentTransactionRequest.h"
#include "Mirel/Scene/Operations/SceneOperationPayload.h"
#include "SceneEditing/SceneEditingTestProject.h"

namespace mirel::editing::testing {
namespace {

using scene::SceneDeviceArticulationAnimationEndpoint;
using Update = scene::SceneDeviceArticulationAnimationEndpointUpdate;
using scene::JSONObject;
using scene::JSONValue;

// The lid of "mirel.laptop" over [0, 1], clamped within a tolerance of 1e-9.
class LidRange final : public scene::SceneDeviceArticulationCatalogValidating {
public:
    // Both identifiers are ignored, so every device and articulation gets the same range; a
    // refusal over the expected device has to come from the use case.
    double validatedArticulationValue(double value, const std::string&, const std::string&,
                                      std::stop_token) const override {
        // A value just past the edge is accepted here and then clamped: 1 + 1e-10 comes back as
        // exactly 1.0, while 1.1 throws.
        if (value < -1e-9 || value > 1 + 1e-9) {
            throw scene::ProjectOperationFailure(
                scene::ProjectOperationFailure::Code::invalidDevice,
                "The requested device articulation is not supported by the installed resource.",
                true, true);
        }
        return std::clamp(value, 0.0, 1.0);
    }
};

scene::SceneDeviceArticulationAnimationClip clip(const std::string& id, double start, double end) {
    scene::SceneDeviceArticulationAnimationClip made;
    made.id = id;
    made.targetInstanceID = "a";
    made.articulationID = "lid";
    made.name = "Open";
    made.startTimeSeconds = start;
    made.endTimeSeconds = end;
    made.startValue = 0;
    // Equal to the last keyframe's value below; the boundary test relies on an end update moving
    // both together.
    made.endValue = 0.5;
    made.timing = scene::SceneMotionTiming::linear();
    made.keyframes = std::vector<scene::SceneDeviceArticulationKeyframe>{
        {0.5, 0.2, scene::SceneMotionTiming::linear()},
        {1, 0.5, scene::SceneMotionTiming::linear()}};
    return made;
}

class ArticulationEndpointsUseCaseTest : public ::testing::Test {
protected:
    ArticulationEndpointsUseCaseTest() {
        // Clips A (0-2 s) and B (2-3 s) on the lid of "a", committed through the repository.
        scene::SceneMutationIntentTransactionRequest seed;
        seed.key = {kProjectID, "mirel.scene.test.seed_clips", 1, "seed"};
        seed.expectedRevision = project.revision();
        seed.intent = JSONObject{{"seed", true}};
        project.repository().transactSceneMutationIntent(
            seed,
            [](const scene::SceneDocument&) {
                // Clip A ends at 2 s, exactly where B starts, which gives the tests their one
                // shared boundary.
                return std::vector<scene::SceneOperationPayload>{
                    scene::SceneOperationPayload::CreateDeviceArticulationAnimationClip{
                        clip("clip-a", 0, 2), 3},
                    scene::SceneOperationPayload::CreateDeviceArticulationAnimationClip{
                        clip("clip-b", 2, 3), 3}};
            },
            [](const scene::SceneDocument&, const scene::SceneMutationTransactionResult&) {
                return JSONValue(JSONObject{});
            },
            {});
    }

    // The revision is read when the request is built, so build it after any commit it has to
    // follow.
    scene::UpdateSceneDeviceArticulationAnimationEndpointsRequest request(
        const std::string& requestID, std::vector<Update> updates) {
        scene::UpdateSceneDeviceArticulationAnimationEndpointsRequest made;
        made.projectID = kProjectID;
        made.expectedRevision = project.revision();
        made.requestID = requestID;
        made.expectedDeviceID = "mirel.laptop";
        made.updates = std::move(updates);
        return made;
    }

    // The lookup is dereferenced unchecked, so the identifier must name a stored clip. The clip is
    // returned by value: use references into its keyframes within the same expression.
    scene::SceneDeviceArticulationAnimationClip stored(const std::string& id) const {
        return *scene::SceneDeviceArticulationAnimationProjection::clip(id,
                                                                        project.documentOnDisk());
    }

    // Must stay declared before the use case, as must the range: members are initialized in
    // declaration order and the use case takes both.
    SceneEditingTestProject project{{device("a", "mirel.laptop"), device("b", "mirel.phone")}};
    LidRange range;
    scene::UpdateSceneDeviceArticulationAnimationEndpointsUseCase update{project.repository(),
                                                                         range};
};

TEST_F(ArticulationEndpointsUseCaseTest, SharedBoundaryMovesBothEndsAndTheLastKeyframe) {
    // B is listed before A so the two result orders can be told apart: the updates keep the
    // request's order, while the clip identifiers come back A first. The boundary is shared in
    // time only; its two values, 0.8 and 1, may differ.
    const auto made =
        request("boundary-1",
                {{"clip-b", "a", "lid", SceneDeviceArticulationAnimationEndpoint::start, 0.8},
                 {"clip-a", "a", "lid", SceneDeviceArticulationAnimationEndpoint::end, 1 + 1e-10}});
    const auto result = update.execute(made, {});
    EXPECT_EQ(stored("clip-a").endValue, 1.0);
    EXPECT_EQ(stored("clip-a").keyframes->back().value, 1.0);
    EXPECT_EQ(stored("clip-a").keyframes->front().value, 0.2);
    EXPECT_EQ(stored("clip-b").startValue, 0.8);
    EXPECT_EQ(result.updatedClipIDs, (std::vector<std::string>{"clip-a", "clip-b"}));
    ASSERT_EQ(result.updates.size(), 2u);
    EXPECT_EQ(result.updates[0].clipID, "clip-b");
    EXPECT_EQ(result.updates[1].value, 1.0);
    EXPECT_EQ(result.targetInstanceID, "a");
    // An identical request, still carrying its original revision, returns the first result again.
    EXPECT_EQ(update.execute(made, {}), result);

    // Same request identifier with different content: refused as reuse, not applied as a new edit.
    auto changed = made;
    changed.updates[0].value = 0.7;
    EXPECT_EQ(failureOf([&] { update.execute(changed, {}); }).code,
              scene::ProjectOperationFailure::Code::requestIDReused);
}

TEST_F(ArticulationEndpointsUseCaseTest, RefusesBadShapesValuesBoundariesAndChangedDevices) {
    const Update endA{"clip-a", "a", "lid", SceneDeviceArticulationAnimationEndpoint::end, 0.5};
    const Update startA{"clip-a", "a", "lid", SceneDeviceArticulationAnimationEndpoint::start, 0};
    const Update startB{"clip-b", "a", "lid", SceneDeviceArticulationAnimationEndpoint::start, 0};
    auto huge = endA;
    // Finite as a double but beyond the range of a float. The message expected below is not the
    // one LidRange throws, so this value is refused before the range is asked.
    huge.value = 1e39;
    auto outside = endA;
    outside.value = 1.1;
    struct Case {
        std::vector<Update> updates;
        std::string message;
    };
    // The updates in the last case are each acceptable alone, but clip A starts at 0 s and ends at
    // 2 s, so they meet at no common time.
    const Case cases[] = {
        {{}, "One or two endpoints for one articulation are required."},
        {{endA, startB, startA}, "One or two endpoints for one articulation are required."},
        {{huge}, "An articulation endpoint is invalid."},
        {{endA, endA}, "An articulation endpoint is invalid."},
        {{outside},
         "The requested device articulation is not supported by the installed resource."},
        {{startA, endA}, "Atomic articulation updates must share one timeline boundary."},
    };
    const std::int64_t revision = project.revision();
    int index = 0;
    for (const Case& item : cases) {
        // A separate identifier per case keeps one refusal from being taken for a repeat of
        // another.
        const auto made = request("bad-" + std::to_string(index++), item.updates);
        EXPECT_EQ(failureOf([&] { update.execute(made, {}); }).message, item.message);
    }

    auto made = request("bad-device", {endA});
    made.expectedDeviceID = "mirel.phone";
    EXPECT_EQ(
        failureOf([&] { update.execute(made, {}); }),
        scene::UpdateSceneDeviceArticulationAnimationEndpointsUseCase::targetChangedFailure());
    // The identifier of the request just refused is used again, yet the malformed device is what
    // gets reported, not reuse.
    made.expectedDeviceID = "bad..id";
    EXPECT_EQ(
        failureOf([&] { update.execute(made, {}); }),
        scene::UpdateSceneDeviceArticulationAnimationEndpointsUseCase::invalidRequestFailure());
    // Covers every refusal above: none of them committed anything.
    EXPECT_EQ(project.revision(), revision);
}

}  // namespace
}  // namespace mirel::editing::testing
