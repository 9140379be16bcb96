/*
 * Runs TemplateProjectCreator against a real temporary library, with the bundled and installed
 * resource lookups replaced by fakes. The fixture copies a template package into a bundled
 * resource folder, and the tests build requests whose digest is taken from the package's
 * project.json as it stands at that moment. The creator holds pointers to both fakes, so a test
 * steers it by changing their fields between calls. Successful runs are checked through the
 * result, the package names and the document on disk. Refused runs are checked through the caught
 * failure and, in the later tests, the absence of packages and receipts.
 */
#include "Mirel/Repository/Creation/TemplateProjectCreator.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

#include "Mirel/Repository/Library/MirelBundledResources.h"
#include "Mirel/Repository/Library/MirelInstalledResourceLocator.h"
#include "Mirel/Scene/Document/SceneProjectCreationSourceProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Repository/ProjectCreationTestParts.h"

namespace mirel::repository {
namespace {

namespace fs = std::filesystem;
using scene::JSONValue;
using scene::ProjectCreationResult;
using scene::ProjectOperationFailure;
using scene::SceneDocument;
using testing::ProjectCreationTestParts;
using testing::RepositoryTestLibrary;
using testing::sha256OfText;
using Code = ProjectOperationFailure::Code;

// Reports whatever root the test has stored. Resetting the optional stands for a program that has
// no resource folder at all.
class FakeBundledResources final : public MirelBundledResources {
public:
    std::optional<fs::path> resourceRoot;
    std::optional<fs::path> root() const override { return resourceRoot; }
};

class FakeInstalledResources final : public MirelInstalledResourceLocator {
public:
    // Keyed by resource code and release version together, so a payload stored under another
    // version of the same code is not found and the lookup yields nullopt.
    std::map<std::pair<std::string, std::string>, fs::path> payloads;
    std::optional<fs::path> templatePayloadDirectory(
        std::string_view resourceCode, std::string_view releaseVersion) const override {
        auto found = payloads.find({std::string(resourceCode), std::string(releaseVersion)});
        return found != payloads.end() ? std::optional<fs::path>(found->second) : std::nullopt;
    }
};

class TemplateProjectCreatorTest : public ::testing::Test {
protected:
    // Works on a copy of the fixtures, because several tests rewrite files inside package_ and the
    // shared originals must stay as they are.
    TemplateProjectCreatorTest() {
        bundled_.resourceRoot = parts_.library.outside() / "Resources";
        const fs::path templates = *bundled_.resourceRoot / "DashboardTemplates/Templates";
        fs::create_directories(templates);
        fs::copy(fs::path(MIREL_TEST_FIXTURES) / "Repository/Creation/Templates", templates,
                 fs::copy_options::recursive);
        package_ = templates / "gallery.sample.mirel";
    }

    // The digest is computed from the project.json found in the given package at call time. A copy
    // at another place therefore gets a matching digest, and its location is all that can get it
    // refused; an edit made after this call leaves the digest stale.
    BundledProjectTemplateDescriptor descriptor(const fs::path& package) const {
        return {{"gallery.sample", "pack.core", "1.0"},
                package,
                sha256OfText(RepositoryTestLibrary::readText(package / "project.json"))};
    }

    // The request identifier is fixed, so two requests in one test count as the same request
    // repeated. Changing just the name gives the same identifier with different input.
    CreateProjectFromTemplatePersistenceRequest request(const std::string& name = "My Project") {
        return {descriptor(package_), name, "template-request-1"};
    }

    // Returns the failure by value so that a test can check several of its fields. If creation
    // succeeds, the test is marked as failed and a placeholder with internalError comes back,
    // which lets the caller's comparisons run on without an exception.
    ProjectOperationFailure failure(const CreateProjectFromTemplatePersistenceRequest& request,
                                    std::stop_token stop = {}) {
        try {
            creator_.createProjectFromTemplate(request, stop);
        } catch (const ProjectOperationFailure& failure) {
            return failure;
        }
        ADD_FAILURE() << "creation succeeded";
        return ProjectOperationFailure(Code::internalError, "", false, true);
    }

    ProjectCreationTestParts parts_;
    FakeBundledResources bundled_;
    FakeInstalledResources installed_;
    // Must stay declared after parts_, bundled_ and installed_: members are initialised in
    // declaration order, and the creator is given parts of the first and the addresses of the
    // other two.
    TemplateProjectCreator creator_{parts_.layout,  parts_.locks, parts_.receipts, parts_.media,
                                    parts_.creator, &bundled_,    &installed_};
    fs::path package_;
};

TEST_F(TemplateProjectCreatorTest, CreatesANewProjectFromTheTemplate) {
    const ProjectCreationResult result = creator_.createProjectFromTemplate(request(), {});
    EXPECT_TRUE(result.createdNewCopy);
    EXPECT_EQ(result.summary.name, "My Project");
    ASSERT_EQ(parts_.packageNames(), std::vector<std::string>{result.summary.id + ".mirel"});

    const SceneDocument document = parts_.library.documentOnDisk(result.summary.id);
    EXPECT_TRUE(document.projectID.starts_with("project_"));
    EXPECT_EQ(document.revision, 0);
    EXPECT_EQ(document.metadata.name, "My Project");
    EXPECT_EQ(document.metadata.createdAt, document.metadata.updatedAt);
    EXPECT_EQ(document.metadata.createdAt, result.summary.createdAt);
    EXPECT_EQ(document.metadata.tags, (std::vector<std::string>{"sample", "gallery"}));
    EXPECT_EQ(*document.metadata.extensionFields.find("templateNote"), JSONValue("kept"));
    EXPECT_EQ(scene::SceneProjectCreationSourceProjection::source(document),
              scene::SceneProjectCreationSource{
                  scene::SceneProjectCreationSource::Template{"gallery.sample"}});
    ASSERT_EQ(document.assets.size(), 1u);
    EXPECT_EQ(*document.assets[0].object()->find("uri"), JSONValue("Assets/cover.txt"));
    EXPECT_EQ(RepositoryTestLibrary::readText(parts_.library.packagePath(result.summary.id) /
                                              "Assets/cover.txt"),
              "template cover\n");

    // Repeating a request with equal input gives back the first result, createdNewCopy included,
    // and adds no second package.
    EXPECT_EQ(creator_.createProjectFromTemplate(request(), {}), result);
    EXPECT_EQ(parts_.packageNames().size(), 1u);
    const ProjectOperationFailure reused = failure(request("Another Name"));
    EXPECT_EQ(reused.code, Code::requestIDReused);
    EXPECT_EQ(reused.message, "This request identifier was already used with different input.");
}

TEST_F(TemplateProjectCreatorTest, AcceptsOnlyTheInstalledPayloadOfThatTemplateAndVersion) {
    // The payload lies outside the bundled root, so it can be accepted through the installed
    // lookup alone. Resetting the root below removes the other route altogether.
    const fs::path payload =
        parts_.library.outside() / "Installed/gallery.sample/1.0/payload/template";
    fs::create_directories(payload.parent_path());
    fs::copy(package_, payload, fs::copy_options::recursive);
    bundled_.resourceRoot.reset();

    auto installedRequest = request();
    installedRequest.templateDescriptor = descriptor(payload);
    // The descriptor names version 1.0 while the payload is registered under 2.0, so the lookup
    // misses and the request is refused, although path and digest are right. Adding the 1.0 entry
    // is all it takes for the same request to succeed.
    installed_.payloads[{"gallery.sample", "2.0"}] = payload;
    EXPECT_EQ(failure(installedRequest).message,
              "The bundled project template is incomplete or changed.");

    installed_.payloads[{"gallery.sample", "1.0"}] = payload;
    const ProjectCreationResult result = creator_.createProjectFromTemplate(installedRequest, {});
    EXPECT_EQ(parts_.packageNames(), std::vector<std::string>{result.summary.id + ".mirel"});
}

TEST_F(TemplateProjectCreatorTest, RefusesATemplateThatIsNotExactlyTheCatalogs) {
    const fs::path stray = parts_.library.outside() / "Stray/gallery.sample.mirel";
    fs::create_directories(stray.parent_path());
    fs::copy(package_, stray, fs::copy_options::recursive);
    const fs::path linked = *bundled_.resourceRoot / "linked.mirel";
    fs::create_directory_symlink(package_, linked);

    struct Case {
        const char* name;
        std::function<void(CreateProjectFromTemplatePersistenceRequest&)> change;
    };
    // Each change runs after request() has computed its digest. Flipping the low bit of the first
    // digest character makes it differ whatever it was, and swapping the last byte of the document
    // keeps the file length, so a size comparison could not notice it. The stray and linked
    // packages carry correct digests and are refused for where they are.
    const Case cases[] = {
        {"digest differs", [](auto& r) { r.templateDescriptor.payloadSHA256[0] ^= 1; }},
        {"document changed by one byte",
         [&](auto& r) {
             std::string text = RepositoryTestLibrary::readText(package_ / "project.json");
             text.back() = text.back() == '\n' ? ' ' : '\n';
             RepositoryTestLibrary::writeText(package_ / "project.json", text);
             (void)r;
         }},
        {"outside the resources", [&](auto& r) { r.templateDescriptor = descriptor(stray); }},
        {"through a symbolic link", [&](auto& r) { r.templateDescriptor = descriptor(linked); }},
        {"no resource folder", [&](auto&) { bundled_.resourceRoot.reset(); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cases share one fixture, so document and root are saved before the change and put
        // back after the checks; otherwise a later case could be refused for an earlier one's
        // reason.
        const std::string original = RepositoryTestLibrary::readText(package_ / "project.json");
        const auto originalRoot = bundled_.resourceRoot;
        auto changed = request();
        testCase.change(changed);
        const ProjectOperationFailure refused = failure(changed);
        EXPECT_EQ(refused.code, Code::resourceIntegrityFailed);
        EXPECT_EQ(refused.message, "The bundled project template is incomplete or changed.");
        EXPECT_EQ(refused.suggestedAction,
                  "Reinstall Mirel or update to a valid application build.");
        EXPECT_TRUE(parts_.packageNames().empty());
        EXPECT_TRUE(parts_.receiptFiles().empty());
        RepositoryTestLibrary::writeText(package_ / "project.json", original);
        bundled_.resourceRoot = originalRoot;
    }
}

TEST_F(TemplateProjectCreatorTest, RequestAndAssetProblemsKeepTheirOwnFailures) {
    // project.json is untouched, so the descriptor's digest still matches and the refusal comes
    // from the asset's own checksum. The code equals that of a changed template; the message tells
    // the two apart.
    RepositoryTestLibrary::writeText(package_ / "Assets/cover.txt", "other\n");
    const ProjectOperationFailure changedAsset = failure(request());
    EXPECT_EQ(changedAsset.code, Code::resourceIntegrityFailed);
    EXPECT_EQ(changedAsset.message, "A packaged asset failed checksum validation.");
    RepositoryTestLibrary::writeText(package_ / "Assets/cover.txt", "template cover\n");

    EXPECT_EQ(failure(request("   ")).code, Code::invalidProjectName);
    // The stop is requested before the call, so creation has to notice it without any help from
    // timing. The asset was restored above, which leaves cancellation as the sole reason to fail.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(failure(request(), stop.get_token()).code, Code::cancelled);
    EXPECT_TRUE(parts_.packageNames().empty());
    EXPECT_TRUE(parts_.receiptFiles().empty());
}

}  // namespace
}  // namespace mirel::repository
