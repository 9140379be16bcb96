/*
 * Checks the import of an image file as the environment of a scene, from the request through to
 * the project package on disk. The use case runs on top of the background media import, which in
 * turn writes through a file repository in a temporary test library. Package snapshots taken
 * before and after a call show that refusals and replays write nothing. The last test calls the
 * result validation and the JSON forms directly, without importing a file.
 */
#include "Mirel/Scene/Environment/ImportSceneEnvironmentImageUseCase.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Background/UseCases/ImportSceneBackgroundMediaUseCase.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentSettings.h"
#include "Repository/MediaTestFiles.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Scene/Background/UseCases/BadSourceFiles.h"
#include "Scene/Background/UseCases/UseCaseTestSupport.h"

namespace mirel::scene {
namespace {

namespace fs = std::filesystem;
namespace media = mirel::testing::media;
using Code = ProjectOperationFailure::Code;
using testing::projectFailureOf;
using UseCase = ImportSceneEnvironmentImageUseCase;

constexpr const char* kLightingProject = "project_lighting";

class ImportSceneEnvironmentImageUseCaseTest : public ::testing::Test {
public:
    // The source image is placed outside the library root, as a user's file would be, so it can be
    // deleted or damaged without touching the project package.
    ImportSceneEnvironmentImageUseCaseTest() {
        library.addPackage(kLightingProject);
        fs::create_directories(library.outside());
        image = library.outside() / "studio.jpg";
        media::writeBytes(image, media::encodeImage(128, 64, "JPEG"));
    }
    // Static and public so that the plain TEST at the end, which has no fixture object, can build
    // requests too. The default request ID means that two calls without an ID describe the same
    // operation.
    static ImportSceneEnvironmentImageRequest request(const fs::path& source,
                                                      std::string requestID = "light_1") {
        ImportSceneEnvironmentImageRequest request;
        request.projectID = kLightingProject;
        request.requestID = std::move(requestID);
        request.sourceURL = source;
        return request;
    }
    // Tests compare this map before and after a call, which shows a file that was added, removed
    // or rewritten.
    std::map<std::string, std::string> package() const {
        return testing::packageFiles(library.packagePath(kLightingProject));
    }

    // Members are built in the order they are declared, and each one refers to the one before it:
    // the repository needs the library's root, the media import needs the repository, and the use
    // case needs the media import. Reordering them would use a member before it exists.
    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    ImportSceneBackgroundMediaUseCase importMedia{repository};
    UseCase useCase{importMedia};
    fs::path image;
};

TEST_F(ImportSceneEnvironmentImageUseCaseTest, LightsTheSceneWithTheImageAndReplays) {
    ImportSceneEnvironmentImageRequest first = request(image);
    // 300 is the largest blur radius accepted; the next test shows 301 refused.
    first.presentation.blurRadius = 300;
    const ImportSceneEnvironmentImageResult result = useCase.execute(first);
    EXPECT_EQ(result.revision, 1);
    EXPECT_EQ(result.settings.reference.kind, SceneBackgroundMediaKind::image);
    // With a start position of 0, rfind can only match at the beginning, so a result of 0 means
    // the asset ID starts with this prefix.
    EXPECT_EQ(result.settings.reference.assetID.rfind("asset_environment_", 0), 0U);
    EXPECT_EQ(result.settings.presentation.blurRadius, 300);
    // Reads the settings back from the saved document, so a result that merely echoes the request
    // would not pass.
    EXPECT_EQ(SceneEnvironmentProjection::settings(library.documentOnDisk(kLightingProject)).image,
              result.settings);

    // With the source gone, repeating the same request must be answered from what was stored under
    // its request ID. An equal result and an unchanged package show that the image was not
    // imported a second time and no new revision was made.
    fs::remove(image);
    const auto before = package();
    EXPECT_EQ(useCase.execute(first), result);
    EXPECT_EQ(package(), before);
    EXPECT_EQ(result.toJSON().object()->find("destination"), nullptr);
}

TEST_F(ImportSceneEnvironmentImageUseCaseTest, RefusesAnImageOutsideTheLightingRules) {
    ImportSceneEnvironmentImageRequest tooBlurred = request(image);
    // One above the limit. The request must be refused before anything is written, so not even the
    // image may remain in the package.
    tooBlurred.presentation.blurRadius = 301;
    const auto before = package();
    const auto failure = projectFailureOf([&] { useCase.execute(tooBlurred); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, Code::invalidEnvironment);
    EXPECT_TRUE(failure->projectUnchanged);
    EXPECT_EQ(package(), before);
}

TEST_F(ImportSceneEnvironmentImageUseCaseTest, RefusesBadFilesAndLeavesTheProjectAsItWas) {
    const auto sources = testing::makeBadSources(
        library.outside() / "bad", "jpg", media::encodeImage(256, 128, "JPEG"),
        ImportSceneBackgroundMediaUseCase::kMaximumImageBytes, std::nullopt);
    const auto before = package();
    int index = 0;
    for (const testing::BadSource& source : sources) {
        SCOPED_TRACE(source.name);
        // Every file gets its own request ID, bad_0, bad_1 and so on, so that no attempt can be
        // taken for a replay of an earlier one.
        const auto failure = projectFailureOf(
            [&] { useCase.execute(request(source.path, "bad_" + std::to_string(index++))); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code, Code::unsupportedFormat);
        // The text speaks of background media because the failure comes from the shared media
        // import and reaches the caller unchanged.
        EXPECT_EQ(failure->message, "The selected background media is unsupported or too large.");
        EXPECT_EQ(package(), before);
    }
}

TEST(ImportSceneEnvironmentImageResultTest, ChecksResultsAndReadsOlderForms) {
    const auto request = ImportSceneEnvironmentImageUseCaseTest::request("/tmp/a.jpg");
    SceneBackgroundMediaSettings settings;
    settings.reference.assetID = "asset_environment_1";
    // The result goes from revision 0 to 1, exactly one step. The digest is 64 capital C digits,
    // so upper-case hexadecimal is accepted after the lower-case sha256: prefix.
    const ImportSceneEnvironmentImageResult valid{kLightingProject,
                                                  0,
                                                  1,
                                                  "light_1",
                                                  true,
                                                  {},
                                                  settings,
                                                  9,
                                                  "sha256:" + std::string(64, 'C'),
                                                  {}};
    EXPECT_NO_THROW(UseCase::validate(valid, request, settings));

    struct Case {
        const char* name;
        std::function<void(ImportSceneEnvironmentImageResult&)> change;
    };
    // Each row spoils one property of the valid result: a revision two steps on, a digest of 63
    // digits, a prefix in capitals, or a scale that differs from the settings that were asked for.
    const std::vector<Case> cases = {
        {"two revisions", [](auto& r) { r.revision = 2; }},
        {"63 digits", [](auto& r) { r.sha256 = "sha256:" + std::string(63, 'a'); }},
        {"capital prefix", [](auto& r) { r.sha256 = "SHA256:" + std::string(64, 'a'); }},
        {"other settings", [](auto& r) { r.settings.presentation.scale = 2; }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ImportSceneEnvironmentImageResult changed = valid;
        test.change(changed);
        const auto failure =
            projectFailureOf([&] { UseCase::validate(changed, request, settings); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message, "The environment image import returned an invalid commit.");
        EXPECT_EQ(failure->suggestedAction, "Retry the environment image import.");
        // This check runs on a commit that has already been returned, so the failure must not
        // promise that the project is unchanged.
        EXPECT_FALSE(failure->projectUnchanged);
    }

    // Older results carry the request ID under operationID and may have warnings set to null. Both
    // that form and one without the warnings key must decode to the same value as the current
    // form.
    JSONObject older = *testing::withoutKey(valid.toJSON(), "requestID").object();
    older.set("operationID", JSONValue("light_1"));
    older.set("warnings", JSONValue());
    EXPECT_EQ(ImportSceneEnvironmentImageResult::fromJSON(older), valid);
    EXPECT_EQ(ImportSceneEnvironmentImageResult::fromJSON(testing::withoutKey(older, "warnings")),
              valid);
    EXPECT_EQ(ImportSceneEnvironmentImageRequest::fromJSON(request.toJSON()), request);
}

}  // namespace
}  // namespace mirel::scene
