/*
 * Checks project creation from the dashboard and the thumbnails shown there, with fakes for the
 * catalog and the repository. The template use case trims the template id and the name, asks the
 * descriptor provider, verifies the answer and then hands a request to the creator; the tests
 * follow this path through what each fake has recorded. Failures arrive as
 * ProjectOperationFailure, though the device use case lets a provider's other errors through. The
 * thumbnail tests cover a memory cache with a byte budget and a loader that keeps its results
 * under the size it actually used.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "Mirel/Catalog/Devices/Ports/DeviceResourceCatalogProviding.h"
#include "Mirel/Catalog/Devices/Ports/DeviceSceneResourceProviding.h"
#include "Mirel/Dashboard/Creation/BundledProjectTemplateDescriptorProviding.h"
#include "Mirel/Dashboard/Creation/CreateProjectFromTemplateUseCase.h"
#include "Mirel/Dashboard/Creation/DashboardCreationText.h"
#include "Mirel/Dashboard/Creation/DescribeDeviceProjectCreationUseCase.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailLoader.h"
#include "Mirel/Dashboard/Thumbnails/DashboardThumbnailMemoryCache.h"
#include "Mirel/Repository/Creation/TemplateProjectCreating.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::dashboard {
namespace {

using OperationCode = scene::ProjectOperationFailure::Code;

// ---- Text rules ----

TEST(DashboardCreationTextTest, IdentifiersAreBoundedAndSafe) {
    struct Case {
        std::string text;
        bool safe;
    };
    // The limit is inclusive: 240 characters pass and 241 fail. One dot is accepted but two in a
    // row are not, and the zero-width joiner U+200D is refused although it shows nothing on
    // screen.
    const std::vector<Case> cases = {
        {"template_launch", true},
        {".", true},
        {"", false},
        {"a/b", false},
        {"a..b", false},
        {"line\nbreak", false},
        {std::string(240, 'a'), true},
        {std::string(241, 'a'), false},
        {"zero\u200Dwidth", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DashboardCreationText::isSafeIdentifier(c.text, 240), c.safe) << c.text;
    }
    // The catalog rule is looser about characters, as it takes slashes and blanks, but it still
    // has a length limit that 1025 characters exceed.
    EXPECT_FALSE(DashboardCreationText::isUsableCatalogIdentifier(std::string(1025, 'a')));
    EXPECT_TRUE(DashboardCreationText::isUsableCatalogIdentifier("device/with slash"));
}

// ---- Create from a template ----

class FakeTemplates final : public BundledProjectTemplateDescriptorProviding {
public:
    std::optional<BundledProjectTemplateDescriptor> loadProjectTemplateDescriptor(
        const std::string& templateID, std::stop_token) override {
        // Recorded before any throw or answer, so a test can tell whether the provider was reached
        // and with which text.
        asked.push_back(templateID);
        // A plain runtime_error stands for any error that is not one of the project's own
        // failures.
        if (throwsOther) {
            throw std::runtime_error("disk");
        }
        return answer;
    }
    // Left empty, it means that the template is unknown.
    std::optional<BundledProjectTemplateDescriptor> answer;
    std::vector<std::string> asked;
    bool throwsOther = false;
};

// Keeps every request it is given, so an empty list proves that nothing was handed on for
// creation.
class FakeCreator final : public repository::TemplateProjectCreating {
public:
    scene::ProjectCreationResult createProjectFromTemplate(
        const repository::CreateProjectFromTemplatePersistenceRequest& request,
        std::stop_token) override {
        requests.push_back(request);
        scene::ProjectCreationResult result;
        result.summary.id = "project_new";
        result.summary.name = request.projectName;
        return result;
    }
    std::vector<repository::CreateProjectFromTemplatePersistenceRequest> requests;
};

// Builds a descriptor that passes the use case's checks, with an absolute package path and a
// digest of 64 lower-case hex digits. Tests then damage one field of it.
BundledProjectTemplateDescriptor descriptor(const std::string& id) {
    BundledProjectTemplateDescriptor result;
    result.summary.id = id;
    result.summary.name = "Launch";
    result.summary.source = "Mirel";
    result.summary.packID = "mirel.templates";
    result.summary.packVersion = "1.0.0";
    result.summary.licenseReference = "LicenseRef-Mirel";
    result.packageURL = "/templates/" + id + ".mirel";
    result.payloadSHA256 = std::string(64, 'a');
    return result;
}

// Runs the body and returns the failure it throws, so that a test can compare its fields.
// Exceptions of other types pass through. If nothing is thrown, the test is marked as failed and
// an internalError value is returned, so the caller can still go on.
scene::ProjectOperationFailure failureOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const scene::ProjectOperationFailure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return scene::ProjectOperationFailure(OperationCode::internalError, "", false, true);
}

TEST(CreateProjectFromTemplateTest, TrimsAndHandsTheVerifiedPackageToTheRepository) {
    FakeTemplates templates;
    FakeCreator creator;
    templates.answer = descriptor("template_launch");
    const CreateProjectFromTemplateUseCase useCase(templates, creator, nullptr);
    const auto result = useCase.execute({" template_launch\n", "  My Launch  ", "request_1"}, {});
    // Stops the test if the count is wrong, because the lines below index the first request.
    ASSERT_EQ(creator.requests.size(), 1u);
    EXPECT_EQ(templates.asked, std::vector<std::string>{"template_launch"});
    EXPECT_EQ(creator.requests[0].projectName, "My Launch");
    EXPECT_EQ(creator.requests[0].templateDescriptor.packageURL,
              "/templates/template_launch.mirel");
    EXPECT_EQ(result.templateSummary, templates.answer->summary);
}

TEST(CreateProjectFromTemplateTest, RefusesBadIdentifiersUnknownAndDamagedTemplates) {
    FakeTemplates templates;
    FakeCreator creator;
    const CreateProjectFromTemplateUseCase useCase(templates, creator, nullptr);

    auto failure = failureOf([&] { useCase.execute({"a/b", "Name", "request_1"}, {}); });
    EXPECT_EQ(failure.message, "The selected project template identity is invalid.");
    // The malformed id is refused before the provider is asked.
    EXPECT_TRUE(templates.asked.empty());

    // No answer is set yet, so the template counts as unknown. That gives another code than a
    // damaged template does.
    failure = failureOf([&] { useCase.execute({"template_x", "Name", "request_1"}, {}); });
    EXPECT_EQ(failure.code, OperationCode::resourceUnavailable);
    EXPECT_EQ(failure.message, "The selected project template is unavailable.");

    // Each change breaks one property: an id other than the one asked for, an upper-case digest, a
    // digest one digit short, a name of 161 characters, a path that is not absolute.
    for (auto damage : std::vector<std::function<void(BundledProjectTemplateDescriptor&)>>{
             [](auto& d) { d.summary.id = "template_other"; },
             [](auto& d) { d.payloadSHA256 = std::string(64, 'A'); },
             [](auto& d) { d.payloadSHA256 = std::string(63, 'a'); },
             [](auto& d) { d.summary.name = std::string(161, 'n'); },
             [](auto& d) { d.packageURL = "relative/path"; }}) {
        // Rebuilt in each round so that the damage does not add up.
        templates.answer = descriptor("template_x");
        damage(*templates.answer);
        failure = failureOf([&] { useCase.execute({"template_x", "Name", "request_1"}, {}); });
        EXPECT_EQ(failure.code, OperationCode::resourceIntegrityFailed);
    }
    templates.answer = descriptor("template_x");
    // 160 characters still pass, where 161 failed above.
    templates.answer->summary.name = std::string(160, 'n');
    EXPECT_NO_THROW(useCase.execute({"template_x", "Name", "request_1"}, {}));

    // The valid answer is still set, but the fake throws before it gets there. The use case turns
    // the foreign error into its own failure and marks it as retryable.
    templates.throwsOther = true;
    failure = failureOf([&] { useCase.execute({"template_x", "Name", "request_2"}, {}); });
    EXPECT_EQ(failure.message, "The bundled project template catalog is unavailable.");
    EXPECT_TRUE(failure.retryable);
}

TEST(CreateProjectFromTemplateTest, ACancelledTaskCreatesNothing) {
    FakeTemplates templates;
    FakeCreator creator;
    templates.answer = descriptor("template_x");
    const CreateProjectFromTemplateUseCase useCase(templates, creator, nullptr);
    std::stop_source stop;
    // The template is valid and the stop is requested before the call, so the cancellation is the
    // one thing that can prevent creation.
    stop.request_stop();
    const auto failure = failureOf([&] {
        useCase.execute({"template_x", "Name", "request_1"}, stop.get_token());
    });
    EXPECT_EQ(failure.code, OperationCode::cancelled);
    EXPECT_TRUE(creator.requests.empty());
}

// ---- Description records ----

TEST(DescribeDeviceProjectCreationTest, SceneSummaryJSONLeavesOutAMissingDuration) {
    DeviceProjectCreationSceneSummary summary{1, true, 0, std::nullopt, 2, 0};
    const scene::JSONValue json = summary.toJSON();
    EXPECT_FALSE(json.object()->contains("cameraAnimationDuration"));
    EXPECT_EQ(DeviceProjectCreationSceneSummary::fromJSON(json), summary);
    // Leaves out the articulation count, which is then read as 0. The duration is absent as well
    // and raises no error.
    const scene::JSONValue minimal = scene::JSONObject{
        {"deviceCount", 1.0}, {"hasAuthoredCamera", true}, {"cameraAnimationCount", 0.0}};
    EXPECT_EQ(DeviceProjectCreationSceneSummary::fromJSON(minimal).deviceArticulationAnimationCount,
              0);
}

class FakeDeviceDescriptor final : public catalog::DeviceResourceDescriptorProviding {
public:
    std::optional<catalog::DeviceResourceSummary> loadDeviceResource(const std::string& deviceID,
                                                                     std::stop_token) override {
        // The order of these steps matters: the id is recorded, then the stop is requested, then
        // the call throws or answers. The cancellation is thus already in effect when the use case
        // sees the outcome.
        asked.push_back(deviceID);
        if (cancelWhileAsked) {
            cancelWhileAsked->request_stop();
        }
        if (throwsOther) {
            throw std::runtime_error("catalog unreadable");
        }
        return std::nullopt;
    }
    std::vector<std::string> asked;
    // Not owned. It points to a stop source in the test, which has to outlive the calls.
    std::stop_source* cancelWhileAsked = nullptr;
    bool throwsOther = false;
};

class NoSeeds final : public catalog::DeviceProjectCreationSeedProviding {
public:
    std::optional<repository::DeviceProjectCreationSeed> loadDeviceProjectCreationSeed(
        const std::string&, std::stop_token) override {
        return std::nullopt;
    }
};

TEST(DescribeDeviceProjectCreationTest, RefusesUnusableIdentifiersAndUnknownDevices) {
    FakeDeviceDescriptor descriptor;
    NoSeeds seeds;
    const DescribeDeviceProjectCreationUseCase useCase(descriptor, seeds);
    // One user-perceived character that takes more than 1024 bytes.
    std::string combiningHeavy = "a";
    // The letter takes 1 byte and each accent 2 bytes in UTF-8, so the text has 1 + 520 × 2 = 1041
    // bytes. It is one character to a reader, so a limit of 240 characters alone would let it
    // pass.
    for (int index = 0; index < 520; ++index) {
        combiningHeavy += "\u0301";
    }
    for (const std::string& id :
         {std::string(), std::string(241, 'a'), combiningHeavy, std::string("line\nbreak")}) {
        EXPECT_EQ(failureOf([&] { useCase.execute({id}, {}); }).code, OperationCode::invalidDevice);
    }
    // None of the refused ids reached the provider.
    EXPECT_TRUE(descriptor.asked.empty());
    const auto failure = failureOf([&] { useCase.execute({"mirel.phone"}, {}); });
    EXPECT_EQ(failure.code, OperationCode::deviceNotFound);
    EXPECT_EQ(failure.message, "The selected device is not installed in this Mirel build.");
}

TEST(DescribeDeviceProjectCreationTest, CancellationWhileAskingKeepsAProviderError) {
    FakeDeviceDescriptor descriptor;
    NoSeeds seeds;
    const DescribeDeviceProjectCreationUseCase useCase(descriptor, seeds);
    std::stop_source stop;
    descriptor.cancelWhileAsked = &stop;
    // A normal answer after the cancellation ends with the cancelled failure.
    EXPECT_EQ(failureOf([&] { useCase.execute({"mirel.phone"}, stop.get_token()); }).code,
              OperationCode::cancelled);
    // Any other error of the provider is passed on as it is.
    std::stop_source second;
    // A stop source cannot be reset once it has been stopped, so the second run needs its own.
    descriptor.cancelWhileAsked = &second;
    descriptor.throwsOther = true;
    EXPECT_THROW(useCase.execute({"mirel.phone"}, second.get_token()), std::runtime_error);
}

// ---- Thumbnails ----

DashboardPreviewReference thumbnail(
    const std::string& path,
    DashboardPreviewSource source = DashboardPreviewSource::projectThumbnail) {
    // The identifier is the same for all, so these references differ in path and source alone.
    return {source, "project_a", path};
}

TEST(DashboardThumbnailMemoryCacheTest, EvictsLeastRecentlyUsedAndKeepsOneOversizedImage) {
    const QImage image(64, 64, QImage::Format_ARGB32);  // 16 KiB
    // 64 pixels of 4 bytes make rows of 256 bytes, and 64 rows make 16384, so the budget below
    // holds exactly three such images.
    const std::size_t cost = static_cast<std::size_t>(image.bytesPerLine()) * 64;
    DashboardThumbnailMemoryCache cache(cost * 3);
    const auto a = DashboardThumbnailCacheKey::preview(thumbnail("a.png"), 128);
    const auto b = DashboardThumbnailCacheKey::preview(thumbnail("b.png"), 128);
    const auto c = DashboardThumbnailCacheKey::preview(thumbnail("c.png"), 128);
    const auto d = DashboardThumbnailCacheKey::preview(thumbnail("d.png"), 128);
    cache.insert(image, a);
    cache.insert(image, b);
    cache.insert(image, c);
    EXPECT_TRUE(cache.image(a).has_value());  // a is now the most recent
    // A fourth image exceeds the budget, so one has to go. The lookup above counted as a use of a,
    // which leaves b as the oldest.
    cache.insert(image, d);
    EXPECT_FALSE(cache.image(b).has_value());
    EXPECT_TRUE(cache.image(a).has_value());
    EXPECT_EQ(cache.cachedByteCount(), cost * 3);

    cache.insert(image, a);  // re-inserting replaces
    // Replacing an entry does not count it twice.
    EXPECT_EQ(cache.count(), 3u);

    // 256 × 256 × 4 is 262144 bytes against a budget of 49152. The cache drops all the others and
    // still keeps this one, so the count falls to 1.
    const QImage huge(256, 256, QImage::Format_ARGB32);
    const auto big = DashboardThumbnailCacheKey::preview(thumbnail("big.png"), 128);
    cache.insert(huge, big);
    EXPECT_TRUE(cache.image(big).has_value());
    EXPECT_EQ(cache.count(), 1u);
}

TEST(DashboardThumbnailMemoryCacheTest, InvalidationKeepsBundledArtworkOnly) {
    const QImage image(8, 8, QImage::Format_ARGB32);
    DashboardThumbnailMemoryCache cache;
    const auto project = DashboardThumbnailCacheKey::preview(thumbnail("p.png"), 128);
    const auto resource = DashboardThumbnailCacheKey::preview(
        thumbnail("r", DashboardPreviewSource::resourceCatalog), 128);
    const auto bundled = DashboardThumbnailCacheKey::preview(
        thumbnail("t.png", DashboardPreviewSource::bundledTemplate), 128);
    // Device keys are told apart by their text: the one with the "mirel-resource-preview:" prefix
    // goes on invalidation, while the plain bundle path stays.
    const auto downloadedDevice =
        DashboardThumbnailCacheKey::device("mirel-resource-preview:/x#1", 128);
    const auto bundleDevice = DashboardThumbnailCacheKey::device("/bundle/device.png", 128);
    for (const auto& key : {project, resource, bundled, downloadedDevice, bundleDevice}) {
        cache.insert(image, key);
    }
    cache.invalidatePreviewCache();
    EXPECT_FALSE(cache.image(project));
    EXPECT_FALSE(cache.image(resource));
    EXPECT_FALSE(cache.image(downloadedDevice));
    EXPECT_TRUE(cache.image(bundled));
    EXPECT_TRUE(cache.image(bundleDevice));
}

TEST(DashboardThumbnailLoaderTest, ReadsOnlyInsideTheThumbnailFolderAtAClampedSize) {
    mirel::testing::TemporaryDirectory home;
    const auto thumbnails = home.path() / "thumbnails";
    std::filesystem::create_directories(thumbnails);
    QImage source(2000, 1000, QImage::Format_RGB32);
    source.fill(Qt::red);
    ASSERT_TRUE(source.save(QString::fromStdString((thumbnails / "p-r1-p720.png").string())));
    ASSERT_TRUE(source.save(QString::fromStdString((home.path() / "outside.png").string())));
    // The link itself lies inside the thumbnail folder and its name looks ordinary; just its
    // target is outside.
    std::filesystem::create_symlink(home.path() / "outside.png", thumbnails / "link.png");

    DashboardThumbnailLoader loader({std::nullopt, thumbnails, home.path() / "previews", nullptr,
                                     std::nullopt,
                                     DashboardThumbnailMemoryCache::kDefaultByteBudget});
    // The requested 5000 is clamped to 1200, which is below the source's width of 2000.
    const auto large = loader.image(thumbnail("p-r1-p720.png"), 5000);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width(), 1200);
    // The image is cached under the clamped size, so a request for 1200 finds it without reading
    // the file again.
    EXPECT_TRUE(loader.cachedImage(thumbnail("p-r1-p720.png"), 1200));
    // Clamped at the lower end: a request for 64 gives an image 128 wide, and that is also its
    // size in the cache.
    const auto small = loader.image(thumbnail("p-r1-p720.png"), 64);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 128);
    EXPECT_TRUE(loader.cachedImage(thumbnail("p-r1-p720.png"), 128));

    // A climb to the parent folder, an absolute path, a link that leads outside and an empty path
    // give no image and raise no error.
    for (const std::string path : {"../outside.png", "/etc/passwd", "link.png", ""}) {
        EXPECT_FALSE(loader.image(thumbnail(path), 720)) << path;
    }
    EXPECT_FALSE(loader.image(thumbnail("t.png", DashboardPreviewSource::bundledTemplate), 720));
}

}  // namespace
}  // namespace mirel::dashboard
