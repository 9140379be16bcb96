/*
 * Checks how label positions at the start or end of camera clips are updated, from the request
 * down to the document on disk. The fixture stores one project at revision 0, holding one camera
 * with the clips "a" and "b". Tests send endpoint updates through the use case and a file-backed
 * repository, then compare the answer with what the library reads back. Refused requests are
 * covered too, along with which problem is reported first.
 */
#include "Mirel/Scene/Labels/UseCases/UpdateSceneDirectionalLabelAnimationEndpointsUseCase.h"

#include <gtest/gtest.h>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"
#include "Scene/Labels/LabelEndpointTestDocuments.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using Endpoint = SceneCameraAnimationEndpoint;
using labelendpointtest::pos;
using testing::projectFailureOf;

constexpr const char* kLabelEndpointsProject = "project_label_endpoints";

class UpdateSceneDirectionalLabelAnimationEndpointsUseCaseTest : public ::testing::Test {
public:
    UpdateSceneDirectionalLabelAnimationEndpointsUseCaseTest() {
        SceneDocument document =
            repository::testing::RepositoryTestLibrary::document(kLabelEndpointsProject);
        // The settings are applied back before the ID is read, so cameraID belongs to the document
        // that gets stored and matches the camera named by the clips and the updates.
        document =
            SceneCameraProjection::applying(SceneCameraProjection::settings(document), document);
        cameraID = SceneCameraProjection::settings(document).id;
        document.canvas.duration = 10;
        // "b" is added first and also starts first, at 0 against 3. A result listing "a" before
        // "b" therefore comes from sorting by ID, not from insertion or time order. Both clips end
        // within the duration of 10.
        for (const auto& [id, start, end] :
             {std::tuple{"b", 0.0, 2.0}, std::tuple{"a", 3.0, 5.0}}) {
            SceneCameraAnimationClip clip =
                labelendpointtest::clip(id, start, end, {}, {}, cameraID);
            // Both ends hold the same camera state, so the label positions are what the tests
            // move.
            clip.startState = SceneCameraProjection::settings(document);
            clip.endState = clip.startState;
            document = SceneCameraAnimationProjection::upserting(clip, document);
        }
        library.addPackage(document);
    }

    UpdateSceneDirectionalLabelAnimationEndpointsRequest request(
        std::vector<SceneDirectionalLabelAnimationEndpointUpdate> updates,
        std::int64_t revision = 0, std::string requestID = "label_endpoints_1") const {
        return {kLabelEndpointsProject, revision, std::move(requestID), SceneOperationAuthor::human,
                std::move(updates)};
    }
    SceneDirectionalLabelAnimationEndpointUpdate update(
        std::string clipID, Endpoint endpoint, SceneDirectionalLabelPosition position) const {
        return {std::move(clipID), cameraID, endpoint, position};
    }

    std::string cameraID;
    // Declaration order matters: the repository is built from library.root() and the use case from
    // the repository, so each has to exist before the next.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    UpdateSceneDirectionalLabelAnimationEndpointsUseCase useCase{repository};
};

TEST_F(UpdateSceneDirectionalLabelAnimationEndpointsUseCaseTest,
       ListsClipsSortedAndKeepsUpdateOrder) {
    const auto updates = std::vector{update("b", Endpoint::end, pos(10, 20)),
                                     update("a", Endpoint::start, pos(-5, 4, 2))};
    const auto result = useCase.execute(request(updates));
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.targetCameraID, cameraID);
    EXPECT_EQ(result.updatedClipIDs, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(result.updates, updates);
    const auto clips =
        SceneCameraAnimationProjection::clips(library.documentOnDisk(kLabelEndpointsProject));
    ASSERT_EQ(clips.size(), 2u);
    for (const auto& clip : clips) {
        if (clip.id == "b") {
            EXPECT_EQ(clip.endLabelsPosition, pos(10, 20));
        } else {
            EXPECT_EQ(clip.startLabelsPosition, pos(-5, 4, 2));
        }
    }
}

// The clips are built with empty label positions, and moving both ends to (0, 0) counts as no
// change. The clip is still listed, so updatedClipIDs names the targets of the request rather than
// the clips that differ.
TEST_F(UpdateSceneDirectionalLabelAnimationEndpointsUseCaseTest, BothEndsOfOneClipListItOnce) {
    const auto result = useCase.execute(
        request({update("a", Endpoint::start, pos(0, 0)), update("a", Endpoint::end, pos(0, 0))}));
    EXPECT_EQ(result.updatedClipIDs, std::vector<std::string>{"a"});
    EXPECT_FALSE(result.changed);
}

TEST_F(UpdateSceneDirectionalLabelAnimationEndpointsUseCaseTest, RefusesBeforeTheTransaction) {
    const auto empty = projectFailureOf([&] { useCase.execute(request({})); });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code, Code::invalidAnimationClip);
    EXPECT_EQ(empty->message, "One or two label endpoints for one camera are required.");

    // Revision -1 and the malformed ID are both wrong; getting revisionConflict shows that the
    // revision is checked first. The stored revision stays at 0.
    const auto revision = projectFailureOf([&] {
        useCase.execute(request({update("a", Endpoint::start, pos(0, 0))}, -1, "bad id!"));
    });
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->code, Code::revisionConflict);
    EXPECT_EQ(library.documentOnDisk(kLabelEndpointsProject).revision, 0);

    // Decoding has to accept JSON without "warnings" and give the same value as a default result.
    UpdateSceneDirectionalLabelAnimationEndpointsResult result;
    EXPECT_EQ(UpdateSceneDirectionalLabelAnimationEndpointsResult::fromJSON(
                  testing::withoutKey(result.toJSON(), "warnings")),
              result);
}

}  // namespace
}  // namespace mirel::scene
