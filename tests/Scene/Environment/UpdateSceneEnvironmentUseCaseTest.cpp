/*
 * Runs the environment update use case against a real file repository in a test library, with a
 * fake catalog standing in for the installed environment presets. A request passes its own checks
 * first, then the catalog of its active source, and is then committed as a new document revision.
 * The tests read the document back from disk to confirm commits and refusals, and use the fake's
 * counter to show which requests never got as far as a lookup. The last test covers the JSON form
 * of the result.
 */
#include "Mirel/Scene/Environment/UpdateSceneEnvironmentUseCase.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/UseCases/ListGradientPresetsUseCase.h"
#include "Mirel/Scene/Environment/SceneEnvironmentPresetValidating.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;

constexpr const char* kEnvironmentProject = "project_environment";

// Knows the presets it is given and counts the questions it answers.
class FakePresetCatalog : public SceneEnvironmentPresetValidating {
public:
    // The first entry is the preset of the workspace default, so requests built from the default
    // pass the lookup. The second gives the commit test something different to change to.
    std::set<std::string> installed{"mirel.environment.ref-hdr", "mirel.environment.white"};
    // Mutable because the interface method is const and still has to count.
    mutable int lookups = 0;

    void validateEnvironmentPreset(std::string_view presetID, std::stop_token) const override {
        // Counted before the check, so a refused preset is also recorded as a lookup.
        ++lookups;
        if (!installed.contains(std::string(presetID))) {
            throw ProjectOperationFailure(
                Code::invalidEnvironment, "The requested environment preset is not installed.",
                true, true, std::nullopt, "Choose an installed environment preset.");
        }
    }
};

class UpdateSceneEnvironmentUseCaseTest : public ::testing::Test {
public:
    // The package is added in the constructor body, after the members below exist. Each test gets
    // a fresh fixture and so starts with the project at revision 0.
    UpdateSceneEnvironmentUseCaseTest() { library.addPackage(kEnvironmentProject); }

    // The defaults suit the first write to a new project. After a commit, a test passes the new
    // revision and another request ID.
    static UpdateSceneEnvironmentRequest request(SceneEnvironmentSettings settings,
                                                 std::int64_t revision = 0,
                                                 std::string requestID = "environment_1") {
        return {kEnvironmentProject, revision, std::move(requestID), SceneOperationAuthor::human,
                std::move(settings)};
    }
    static SceneEnvironmentSettings withMode(SceneEnvironmentMode mode) {
        SceneEnvironmentSettings settings = SceneEnvironmentSettings::workspaceDefault();
        settings.mode = mode;
        return settings;
    }

    // Members are built in the order they are declared: the repository needs the root of the
    // library, and the use case needs the repository and both catalogs. Keep this order when
    // adding members.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    FakePresetCatalog presets;
    ListGradientPresetsUseCase gradients;
    UpdateSceneEnvironmentUseCase useCase{repository, presets, gradients};
};

TEST_F(UpdateSceneEnvironmentUseCaseTest, CommitsAndReportsTheEnvironmentEntity) {
    SceneEnvironmentSettings settings = withMode(SceneEnvironmentMode::environmentPreset);
    settings.presetID = "mirel.environment.white";
    const UpdateSceneEnvironmentResult result = useCase.execute(request(settings));
    EXPECT_TRUE(result.changed);
    EXPECT_EQ(result.changedEntityIDs, std::vector<std::string>{"scene_environment"});
    EXPECT_EQ(result.revision, 1);
    // Comparing with the document on disk shows that the returned settings were really committed
    // and are not just the request handed back.
    EXPECT_EQ(result.settings,
              SceneEnvironmentProjection::settings(library.documentOnDisk(kEnvironmentProject)));
    EXPECT_EQ(result.settings.presetID, "mirel.environment.white");

    // Writing the same environment again changes nothing.
    const UpdateSceneEnvironmentResult again =
        useCase.execute(request(settings, 1, "environment_2"));
    EXPECT_FALSE(again.changed);
    EXPECT_TRUE(again.changedEntityIDs.empty());
}

TEST_F(UpdateSceneEnvironmentUseCaseTest, LooksUpOnlyTheActiveSource) {
    // Both preset names are unknown to their catalogs throughout this test, and only the mode
    // changes. The message of each refusal therefore tells which catalog was asked.
    SceneEnvironmentSettings settings = withMode(SceneEnvironmentMode::gradientPreset);
    settings.gradientPreset.presetID = SceneGradientPresetID{"Not A Preset"};
    settings.presetID = "mirel.environment.missing";
    const auto gradient = projectFailureOf([&] { useCase.execute(request(settings)); });
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->message, "The requested environment gradient preset is not installed.");

    settings.mode = SceneEnvironmentMode::environmentPreset;
    const auto preset = projectFailureOf([&] { useCase.execute(request(settings)); });
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->message, "The requested environment preset is not installed.");
    // Neither refusal advanced the revision, so the next request can still be based on revision 0
    // and reuse the default request ID.
    EXPECT_EQ(library.documentOnDisk(kEnvironmentProject).revision, 0);

    // Linear and transparent need no catalog, so they commit although both unknown names are still
    // in the settings.
    settings.mode = SceneEnvironmentMode::linear;
    EXPECT_EQ(useCase.execute(request(settings)).revision, 1);
    settings.mode = SceneEnvironmentMode::transparent;
    EXPECT_EQ(useCase.execute(request(settings, 1, "environment_2")).revision, 2);
}

TEST_F(UpdateSceneEnvironmentUseCaseTest, RefusesBadRequestsBeforeAnyCatalog) {
    SceneEnvironmentSettings tooBright = SceneEnvironmentSettings::workspaceDefault();
    // One above the limit of 2000.
    tooBright.reflectionProbeIntensity = 2001;
    const auto invalid = projectFailureOf([&] { useCase.execute(request(tooBright)); });
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->code, Code::invalidEnvironment);
    EXPECT_EQ(invalid->message, "The scene environment settings are invalid.");

    const auto revision = projectFailureOf([&] {
        // The revision is negative and the request ID holds a space and an exclamation mark. The
        // revision is the one reported, so it is judged first.
        useCase.execute(request(SceneEnvironmentSettings::workspaceDefault(), -1, "bad id!"));
    });
    ASSERT_TRUE(revision);
    EXPECT_EQ(revision->code, Code::revisionConflict);

    UpdateSceneEnvironmentRequest badProject =
        request(SceneEnvironmentSettings::workspaceDefault(), -1);
    // The revision is still -1 here, so an answer other than revisionConflict shows that the
    // project ID is judged before the revision.
    badProject.projectID = "../elsewhere";
    const auto project = projectFailureOf([&] { useCase.execute(badProject); });
    ASSERT_TRUE(project);
    EXPECT_NE(project->code, Code::revisionConflict);

    const auto cancelled = projectFailureOf([&] {
        useCase.execute(request(SceneEnvironmentSettings::workspaceDefault()),
                        testing::cancelledToken());
    });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->code, Code::cancelled);
    // The four requests keep the default mode, environmentPreset, which would have asked this
    // catalog. Zero lookups means each was stopped earlier.
    EXPECT_EQ(presets.lookups, 0);
}

TEST_F(UpdateSceneEnvironmentUseCaseTest, ResultJSONNeedsChangedEntitiesButNotWarnings) {
    UpdateSceneEnvironmentResult result;
    result.projectID = kEnvironmentProject;
    result.changed = true;
    result.changedEntityIDs = {"scene_environment"};
    // Without the key the warnings read as empty, which equals the untouched result. The changed
    // entities have no such fallback, so the same removal below is an error.
    EXPECT_EQ(
        UpdateSceneEnvironmentResult::fromJSON(testing::withoutKey(result.toJSON(), "warnings")),
        result);
    EXPECT_THROW(UpdateSceneEnvironmentResult::fromJSON(
                     testing::withoutKey(result.toJSON(), "changedEntityIDs")),
                 JSONDecodingFailure);
}

}  // namespace
}  // namespace mirel::scene
