/*
 * Drives background updates through a real file repository and compares the returned result with
 * the document read back from disk. The fixture supplies a project at revision 0, a gradient
 * lookup and the use case joined to both. The tests follow one update through request checks,
 * preset lookup, commit and replay, and use the revision on disk to tell whether a commit took
 * place. The last test covers the JSON forms of request and result instead.
 */
#include "Mirel/Scene/Background/UseCases/UpdateSceneBackgroundUseCase.h"

#include <gtest/gtest.h>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/JSON/LosslessJSONValueCodec.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

constexpr const char* kBackgroundProject = "project_background";

class UpdateSceneBackgroundUseCaseTest : public ::testing::Test {
public:
    // The body runs after the members are built, so the package is added to a library the
    // repository already points at. GoogleTest creates a new fixture for each test, which is why
    // each one starts at revision 0.
    UpdateSceneBackgroundUseCaseTest() { library.addPackage(kBackgroundProject); }

    // The defaults describe a valid first update. Calling this twice with the same settings yields
    // the same request ID, which the replay check relies on.
    UpdateSceneBackgroundRequest request(SceneBackgroundSettings settings,
                                         std::int64_t revision = 0,
                                         std::string requestID = "background_update_1") const {
        return {kBackgroundProject, revision, std::move(requestID), SceneOperationAuthor::human,
                std::move(settings)};
    }

    static SceneBackgroundSettings preset(std::string id, SceneBackgroundMode mode) {
        // Starting from the workspace defaults leaves only the mode and the preset ID to differ,
        // so a refusal can be traced to one of those two.
        SceneBackgroundSettings settings = SceneBackgroundSettings::workspaceDefault();
        settings.mode = mode;
        settings.gradientPreset.presetID = SceneGradientPresetID{std::move(id)};
        return settings;
    }

    // Declaration order matters here: the repository needs the library's root, and the use case
    // takes the repository and the gradient lookup, so each must be built before its user.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    ListGradientPresetsUseCase gradients;
    UpdateSceneBackgroundUseCase useCase{repository, gradients};
};

TEST_F(UpdateSceneBackgroundUseCaseTest, CommitsThePresetAndAnswersWithTheStoredSettings) {
    const auto settings = preset("Warm Flame", SceneBackgroundMode::gradientPreset);
    const UpdateSceneBackgroundResult result = useCase.execute(request(settings));
    EXPECT_EQ(result.previousRevision, 0);
    EXPECT_EQ(result.revision, 1);
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.requestID, "background_update_1");
    EXPECT_TRUE(result.warnings.empty());
    const SceneDocument onDisk = library.documentOnDisk(kBackgroundProject);
    EXPECT_EQ(onDisk.revision, 1);
    // The answer is compared with the settings projected from the stored document, not with the
    // request, so a result that merely echoed its input could not hide a bad write.
    EXPECT_EQ(result.settings, SceneBackgroundProjection::settings(onDisk));
    EXPECT_EQ(result.settings.mode, SceneBackgroundMode::gradientPreset);

    // The same request replays its stored result without a second commit.
    EXPECT_EQ(useCase.execute(request(settings)), result);
    EXPECT_EQ(library.documentOnDisk(kBackgroundProject).revision, 1);
}

TEST_F(UpdateSceneBackgroundUseCaseTest, OnlyTheActiveModeLooksUpThePreset) {
    const auto missing = projectFailureOf(
        [&] { useCase.execute(request(preset("Nope", SceneBackgroundMode::gradientPreset))); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, Code::invalidBackground);
    EXPECT_EQ(missing->message, "The requested background gradient preset is not installed.");
    // The refused update left the revision at 0, so the next request can still expect 0.
    EXPECT_EQ(library.documentOnDisk(kBackgroundProject).revision, 0);

    // In colour mode the unknown preset ID is not looked up, and the update commits as revision 1.
    // It also reuses the request ID of the refused attempt, which therefore does not block it.
    EXPECT_EQ(useCase.execute(request(preset("Nope", SceneBackgroundMode::color))).revision, 1);
}

TEST_F(UpdateSceneBackgroundUseCaseTest, ChecksTheRequestBeforeAnythingIsWritten) {
    SceneBackgroundSettings outOfRange = SceneBackgroundSettings::workspaceDefault();
    outOfRange.color.red = 2;
    struct Case {
        UpdateSceneBackgroundRequest request;
        Code code;
        std::string message;
    };
    const std::vector<Case> cases{
        {request(SceneBackgroundSettings::workspaceDefault(), -1, "not valid!"),
         Code::revisionConflict, "The selected project revision is invalid."},
        {request(outOfRange), Code::invalidBackground,
         "The background color is outside Mirel's supported range."},
        {request(SceneBackgroundSettings::workspaceDefault(), 3), Code::revisionConflict, ""},
    };
    for (const Case& test : cases) {
        const auto failure = projectFailureOf([&] { useCase.execute(test.request); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, test.code) << failure->message;
        // An empty message means that only the code is compared for that case.
        if (!test.message.empty()) {
            EXPECT_EQ(failure->message, test.message);
        }
    }
    const auto cancelled = projectFailureOf([&] {
        useCase.execute(request(SceneBackgroundSettings::workspaceDefault()),
                        testing::cancelledToken());
    });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->code, Code::cancelled);
    // One look at the disk after all the refusals is enough, since a commit by any of them would
    // have raised the revision.
    EXPECT_EQ(library.documentOnDisk(kBackgroundProject).revision, 0);
}

TEST_F(UpdateSceneBackgroundUseCaseTest, ResultsReadWithoutWarningsAndRequestsNeedAnAuthor) {
    UpdateSceneBackgroundResult result;
    result.projectID = kBackgroundProject;
    result.settings = SceneBackgroundSettings::workspaceDefault();
    // A result stored without a warnings member reads back as one with no warnings, whereas a
    // request without its author is rejected below.
    EXPECT_EQ(
        UpdateSceneBackgroundResult::fromJSON(testing::withoutKey(result.toJSON(), "warnings")),
        result);
    const JSONValue encoded = request(SceneBackgroundSettings::workspaceDefault()).toJSON();
    EXPECT_THROW(UpdateSceneBackgroundRequest::fromJSON(testing::withoutKey(encoded, "author")),
                 JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
