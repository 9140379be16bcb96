/*
 * Checks the import of a project copy from the request to the repository call. The use case first
 * inspects the package, then works out which devices and templates it needs from the catalog, has
 * them installed, and finally hands a persistence request to the repository. Test doubles replace
 * these four collaborators and record their calls, so the tests can tell how far an import got.
 * The rules for requirements are also tested directly, without running an import.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "LibraryTestDoubles.h"
#include "Mirel/Scene/Library/ImportMirelProjectCopyUseCase.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/OperationCancelled.h"

namespace mirel::scene {
namespace {

using testing::projectFailure;
using Kind = ResourceAccessKind;
using Root = ExternalProjectResourceAccessRoot;

ResourceAccessCatalogSnapshot catalog(std::vector<ResourceAccessCatalogItem> items) {
    ResourceAccessCatalogSnapshot snapshot;
    snapshot.catalogRevision = 7;
    snapshot.items = std::move(items);
    return snapshot;
}

// The resolved URL differs from the one in the fixture's request, so a test can see which of the
// two was passed on. The hash is a recognisable filler of 64 characters.
ExternalProjectResourcePreflightResult preflight(std::vector<std::string> deviceIDs,
                                                 std::vector<Root> roots) {
    return {"file:///resolved/Scene.mirel", "project_source", std::string(64, 'a'),
            std::move(deviceIDs), std::move(roots)};
}

TEST(ImportMirelProjectCopyUseCaseTest, RequirementsListUncoveredDevicesBeforeTemplates) {
    // The template depends on dev.d. Requiring the template therefore covers that device, and
    // dev.e is left as the one device to list separately.
    const auto templateCatalog = catalog({{"tpl.launch", Kind::templateResource, {"dev.d"}},
                                          {"dev.d", Kind::device, {}},
                                          {"dev.e", Kind::device, {}}});
    struct Case {
        const char* name;
        ExternalProjectResourcePreflightResult preflight;
        std::vector<Root> expected;
    };
    // In the first row dev.d drops out and dev.e precedes the template. Without roots both devices
    // are listed by code. A device that is both needed and a root appears once.
    const std::vector<Case> cases = {
        {"template covers its dependency",
         preflight({"dev.d", "dev.e"}, {{"tpl.launch", Kind::templateResource}}),
         {{"dev.e", Kind::device}, {"tpl.launch", Kind::templateResource}}},
        {"devices alone, in code order",
         preflight({"dev.d", "dev.e"}, {}),
         {{"dev.d", Kind::device}, {"dev.e", Kind::device}}},
        {"a device root covers itself",
         preflight({"dev.d"}, {{"dev.d", Kind::device}}),
         {{"dev.d", Kind::device}}},
        {"nothing needed", preflight({}, {}), {}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(ImportMirelProjectCopyUseCase::resourceRequirements(testCase.preflight,
                                                                      templateCatalog),
                  testCase.expected)
            << testCase.name;
    }
}

TEST(ImportMirelProjectCopyUseCaseTest, RequirementsRefuseRootsTheCatalogCannotServe) {
    // The expected failure is pinned field by field here, so the cases below can compare against
    // it as a whole.
    const ProjectOperationFailure unavailable =
        ImportMirelProjectCopyUseCase::unavailableResourceFailure();
    EXPECT_EQ(toString(unavailable.code), "resource_access_denied");
    EXPECT_EQ(unavailable.message, "This resource is currently unavailable.");
    EXPECT_EQ(unavailable.suggestedAction, "Choose another available resource.");
    EXPECT_FALSE(unavailable.retryable);

    struct Case {
        const char* name;
        ResourceAccessCatalogSnapshot catalog;
        std::vector<Root> roots;
    };
    // A root must match exactly one catalog item in both code and kind. A repeated code is refused
    // even when the two items are identical, rather than taking the first.
    const std::vector<Case> cases = {
        {"template listed as a device",
         catalog({{"tpl.launch", Kind::device, {}}}),
         {{"tpl.launch", Kind::templateResource}}},
        {"root missing from the catalog", catalog({}), {{"dev.d", Kind::device}}},
        {"catalog repeats a code",
         catalog({{"dev.d", Kind::device, {}}, {"dev.d", Kind::device, {}}}),
         {{"dev.d", Kind::device}}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(projectFailure([&] {
                      // The device list is empty, so the refusal comes from the root and the
                      // catalog alone.
                      ImportMirelProjectCopyUseCase::resourceRequirements(
                          preflight({}, testCase.roots), testCase.catalog);
                  }),
                  unavailable)
            << testCase.name;
    }
}

struct ImportFixture {
    testing::FakeCopyImporter repository;
    testing::FakePreflight preflighter;
    testing::FakeCatalog catalogLoader;
    testing::FakeInstaller installer;
    // The upper-case extension has to be accepted, and the spaces and line break around the name
    // have to be trimmed before the import.
    ImportMirelProjectCopyRequest request{"file:///home/a/Scene.MIREL", "  Launch film \n",
                                          "import-1"};

    // Built over the fixture's own doubles, so the fixture must outlive the use case. A null
    // installer stands for a setup that cannot install resources.
    ImportMirelProjectCopyUseCase useCase(bool withInstaller) {
        return ImportMirelProjectCopyUseCase(repository, preflighter, catalogLoader,
                                             withInstaller ? &installer : nullptr);
    }
};

TEST(ImportMirelProjectCopyUseCaseTest, PackageWithoutResourcesGoesStraightToTheRepository) {
    ImportFixture fixture;
    fixture.preflighter.result = preflight({}, {});
    fixture.repository.result.requestID = "import-1";

    EXPECT_EQ(fixture.useCase(true).execute(fixture.request, {}).requestID, "import-1");
    ASSERT_EQ(fixture.preflighter.requests.size(), 1u);
    // The preflight receives the URL as it was requested; the resolved one exists only after it
    // has answered.
    EXPECT_EQ(fixture.preflighter.requests[0].sourceURL, "file:///home/a/Scene.MIREL");
    // With no devices and no roots there is nothing to look up, so the catalog is not even loaded.
    EXPECT_EQ(fixture.catalogLoader.calls, 0);
    EXPECT_TRUE(fixture.installer.requests.empty());

    ASSERT_EQ(fixture.repository.requests.size(), 1u);
    const ImportMirelProjectCopyPersistenceRequest& sent = fixture.repository.requests[0];
    // From here on the resolved URL is used, and the hash found by the preflight goes along as the
    // expected one.
    EXPECT_EQ(sent.request.sourceURL, "file:///resolved/Scene.mirel");
    EXPECT_EQ(sent.request.requestedName, "Launch film");
    EXPECT_EQ(sent.request.requestID, "import-1");
    EXPECT_EQ(sent.expectedSourceDocumentSHA256, std::string(64, 'a'));
    EXPECT_TRUE(sent.authorizedDeviceIDs.empty());
}

TEST(ImportMirelProjectCopyUseCaseTest, InstallsEveryRequirementInOrderBeforeImporting) {
    ImportFixture fixture;
    fixture.preflighter.result =
        preflight({"dev.d", "dev.e"}, {{"tpl.launch", Kind::templateResource}});
    // The devices have no items of their own here, yet the import succeeds. Roots must be found in
    // the catalog, while needed devices are required whether listed or not.
    fixture.catalogLoader.snapshot = catalog({{"tpl.launch", Kind::templateResource, {"dev.d"}}});

    fixture.useCase(true).execute(fixture.request, {});
    EXPECT_EQ(fixture.installer.requests,
              (std::vector<ResourceAccessAuthorizationRequest>{
                  {"dev.e", Kind::device, ResourceAccessOperation::importProject, "import-1"},
                  {"tpl.launch", Kind::templateResource, ResourceAccessOperation::importProject,
                   "import-1"}}));
    ASSERT_EQ(fixture.repository.requests.size(), 1u);
    // The authorized devices are the full list from the preflight. dev.d is included although it
    // was not installed separately, because the template covers it.
    EXPECT_EQ(fixture.repository.requests[0].authorizedDeviceIDs,
              (std::vector<std::string>{"dev.d", "dev.e"}));
}

TEST(ImportMirelProjectCopyUseCaseTest, WithoutAnInstallerRequirementsAreStillChecked) {
    ImportFixture fixture;
    // The catalog stays empty, and the device requirement alone does not block the import when
    // there is no installer.
    fixture.preflighter.result = preflight({"dev.d"}, {});
    fixture.useCase(false).execute(fixture.request, {});
    EXPECT_EQ(fixture.catalogLoader.calls, 1);
    EXPECT_EQ(fixture.repository.requests.size(), 1u);

    ImportFixture denied;
    // A root absent from the catalog is refused even though nothing could have been installed, and
    // the repository is not reached.
    denied.preflighter.result = preflight({}, {{"tpl.gone", Kind::templateResource}});
    EXPECT_EQ(
        toString(projectFailure([&] { denied.useCase(false).execute(denied.request, {}); }).code),
        "resource_access_denied");
    EXPECT_TRUE(denied.repository.requests.empty());
}

TEST(ImportMirelProjectCopyUseCaseTest, FailuresOfTheCollaboratorsPassThroughUnchanged) {
    ImportFixture fixture;
    fixture.preflighter.result = preflight({"dev.d"}, {});
    // A foreign exception from the installer must arrive with its own type, not converted to a
    // ProjectOperationFailure, and it must stop the import.
    fixture.installer.onCall = [] { throw std::runtime_error("download failed"); };
    EXPECT_THROW(fixture.useCase(true).execute(fixture.request, {}), std::runtime_error);
    EXPECT_TRUE(fixture.repository.requests.empty());

    ImportFixture wrongFormat;
    wrongFormat.request.sourceURL = "file:///home/a/Scene.zip";
    // The request ID is malformed as well, so "unsupported_format" shows that the format is
    // checked first, before the preflight is called.
    wrongFormat.request.requestID = "bad id";
    EXPECT_EQ(toString(projectFailure([&] {
                           wrongFormat.useCase(true).execute(wrongFormat.request, {});
                       }).code),
              "unsupported_format");
    EXPECT_TRUE(wrongFormat.preflighter.requests.empty());
}

TEST(ImportMirelProjectCopyUseCaseTest, CancellationIsRawBeforeThePreflightAndSharedAfter) {
    ImportFixture early;
    std::stop_source stopped;
    stopped.request_stop();
    // A stop requested before the start surfaces as OperationCancelled itself. Once the preflight
    // has run, the same cause is reported as a ProjectOperationFailure.
    EXPECT_THROW(early.useCase(true).execute(early.request, stopped.get_token()),
                 support::OperationCancelled);
    EXPECT_TRUE(early.preflighter.requests.empty());

    ImportFixture during;
    during.preflighter.result = preflight({"dev.d", "dev.e"}, {});
    during.catalogLoader.snapshot = catalog({});
    std::stop_source source;
    // The stop arrives during the first of two installations. The single recorded request shows
    // that the stop is noticed before dev.e is installed.
    during.installer.onCall = [&] { source.request_stop(); };
    EXPECT_EQ(
        projectFailure([&] { during.useCase(true).execute(during.request, source.get_token()); }),
        ProjectRequestValidator::cancelledFailure());
    EXPECT_EQ(during.installer.requests.size(), 1u);
    EXPECT_TRUE(during.repository.requests.empty());
}

}  // namespace
}  // namespace mirel::scene
