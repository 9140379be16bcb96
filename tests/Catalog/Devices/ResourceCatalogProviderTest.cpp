// The resource catalog provider over the bundled snapshot: reuse for 15 seconds, integrity
// failures for inconsistent items, scene-resource previews checked against their files, and
// template payloads verified and decoded from the same bytes, with their read errors and
// cancellation passed through.

#include <gtest/gtest.h>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Catalog/Devices/Server/BundledResourceCatalogLoader.h"
#include "Mirel/Catalog/Devices/Server/BundledTemplateLocator.h"
#include "Mirel/Catalog/Devices/Server/FallbackResourceCatalog.h"
#include "Mirel/Catalog/Devices/Server/ServerResourceCatalogProvider.h"
#include "Mirel/Scene/Devices/Catalog/BundledDeviceCatalogFailures.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/FileOperationFaults.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/SafeFileReadFailure.h"

namespace mirel::catalog {
namespace {

using testing::CatalogCopy;
using testing::failsAsIntegrity;

// Wraps the bundled loader so a test can count fetches, make them fail or alter what they return.
// The public fields may be changed while a provider is using the loader, and the next fetch picks
// them up.
class CountingLoader final : public ResourceCatalogRefreshing {
public:
    explicit CountingLoader(std::filesystem::path root) : loader_(std::move(root)) {}
    ResourceCatalogSnapshot refreshResourceAccessCatalog(std::stop_token stop) override {
        // Counted before the failure check, so failed attempts are part of the total.
        ++fetches;
        if (fail)
            throw BundledDeviceCatalogFailures::integrity();
        auto snapshot = loader_.refreshResourceAccessCatalog(stop);
        // The edit runs on the finished snapshot and before the provider sees it. It is repeated
        // on each fetch for as long as it is set.
        if (edit)
            edit(snapshot);
        return snapshot;
    }
    int fetches = 0;
    bool fail = false;
    std::function<void(ResourceCatalogSnapshot&)> edit;

private:
    BundledResourceCatalogLoader loader_;
};

// Joins a counting loader, a clock moved by hand and the provider under test. Members are built in
// the order of declaration, so loader and now exist before the provider and outlive it; keep
// provider last. The clock callback captures this, so a fixture must not be copied or moved.
struct ProviderFixture {
    explicit ProviderFixture(const std::filesystem::path& resources)
        : loader(resources / "Devices"),
          provider(loader, {std::make_shared<BundledTemplateLocator>(resources, nullptr),
                            resources / "Devices", [this] { return now; }}) {}
    CountingLoader loader;
    // Time moves only when a test adds to it, so the reuse period can be tested without waiting.
    std::chrono::steady_clock::time_point now{};
    ServerResourceCatalogProvider provider;
};

TEST(ResourceCatalogProvider, ReusesAFetchedCatalogForFifteenSeconds) {
    ProviderFixture fixture(testing::shippedResources());
    fixture.provider.loadDeviceResources({});
    fixture.now += std::chrono::seconds(10);
    // Ten seconds later a different call, for one device, still uses the catalog fetched by the
    // listing.
    fixture.provider.loadDeviceResource("mirel.phone.max", {});
    EXPECT_EQ(fixture.loader.fetches, 1);
    // 10 + 5 makes exactly 15 seconds since the fetch, which already counts as expired.
    fixture.now += std::chrono::seconds(5);
    fixture.loader.fail = true;
    // A failed refresh reaches the caller; the expired catalog is not handed out in its place.
    EXPECT_TRUE(failsAsIntegrity([&] { fixture.provider.loadDeviceResources({}); }));
    fixture.loader.fail = false;
    EXPECT_EQ(fixture.provider.loadDeviceResources({}).resources.size(), 7u);
    // One fetch at the start, one that failed and one that succeeded. The clock did not move
    // between the last two, so a failure is not remembered and the next call tries again.
    EXPECT_EQ(fixture.loader.fetches, 3);
    // An identifier that cannot be a path component is answered without fetching.
    EXPECT_EQ(fixture.provider.loadDeviceResource("a/b", {}), std::nullopt);
    EXPECT_EQ(fixture.loader.fetches, 3);
}

// A service that cannot list its catalog (no answer, an error) leaves the shipped devices on
// offer; a cancelled fetch stays cancelled and the service's own catalog wins when it answers.
TEST(ResourceCatalogProvider, TheShippedDevicesAreOfferedWhileTheServiceCannotListThem) {
    const auto resources = testing::shippedResources();
    CountingLoader served(resources / "Devices");
    BundledResourceCatalogLoader shipped(resources / "Devices");
    // The first source is the one that gets asked, the second stands in for it. Both read the same
    // folder here, so the tests below rely on flags and an edited revision to tell them apart.
    FallbackResourceCatalog source(served, shipped);
    // Unlike ProviderFixture, the second slot stays empty and the device folder goes into the
    // fourth, with no clock supplied.
    ServerResourceCatalogProvider provider(
        source, {std::make_shared<BundledTemplateLocator>(resources, nullptr),
                 std::nullopt,
                 {},
                 resources / "Devices"});
    served.fail = true;
    // The shipped devices come with their shipped pictures, and the listing says the service
    // could not list its own.
    const DeviceResourceCatalogSnapshot offline = provider.loadDeviceResources({});
    EXPECT_EQ(offline.resources.size(), ServerResourceCatalogProvider::kExpectedStandaloneDevices);
    EXPECT_TRUE(offline.isServiceUnavailable);
    for (const DeviceResourceSummary& device : offline.resources) {
        // The assertion stops the test before the next line would dereference an unset preview.
        ASSERT_TRUE(device.previewURL) << device.id;
        EXPECT_TRUE(device.previewURL->starts_with("file://")) << *device.previewURL;
    }
    const DeviceSceneResourceCatalogSnapshot compositions = provider.loadDeviceSceneResources({});
    ASSERT_FALSE(compositions.resources.empty());
    for (const DeviceSceneResource& composition : compositions.resources) {
        ASSERT_TRUE(composition.previewURL) << composition.id;
        EXPECT_TRUE(composition.previewURL->starts_with("file://")) << *composition.previewURL;
    }

    // The served loader is still set to fail and would throw an integrity failure. Cancellation
    // has to win over both that failure and the shipped catalog.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(source.refreshResourceAccessCatalog(stopped.get_token()),
                 support::OperationCancelled);

    served.fail = false;
    // The edit touches only the served snapshot, so finding 424242 in the answer proves which
    // source it came from.
    served.edit = [](ResourceCatalogSnapshot& snapshot) { snapshot.catalogRevision = 424242; };
    const ResourceCatalogSnapshot answered = source.refreshResourceAccessCatalog({});
    EXPECT_EQ(answered.catalogRevision, 424242);
    EXPECT_FALSE(answered.isShippedFallback);
}

TEST(ResourceCatalogProvider, RefusesInconsistentDeviceItems) {
    ProviderFixture fixture(testing::shippedResources());
    fixture.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        // The descriptor no longer carries the identifier of the item that holds it.
        snapshot.items.front().catalogMetadata.deviceDescriptors.front().id = "other";
    };
    EXPECT_TRUE(failsAsIntegrity([&] { fixture.provider.loadDeviceResources({}); }));

    ProviderFixture missing(testing::shippedResources());
    missing.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        // Dropping a single item makes the whole listing fail; a shorter list is not returned.
        snapshot.items.erase(snapshot.items.begin());
    };
    EXPECT_TRUE(failsAsIntegrity([&] { missing.provider.loadDeviceResources({}); }));

    // A device listed by a composition with other details than its own item.
    ProviderFixture disagreeing(testing::shippedResources());
    disagreeing.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        for (auto& item : snapshot.items) {
            // Device items are left as they are, so only the copies inside compositions differ
            // from them.
            if (item.role != ResourceAccessRole::composition)
                continue;
            for (auto& descriptor : item.catalogMetadata.deviceDescriptors)
                descriptor.model += "!";
        }
    };
    // Even a request for one device finds the conflict, although that device's own item was not
    // edited.
    EXPECT_TRUE(failsAsIntegrity(
        [&] { disagreeing.provider.loadDeviceResource("mirel.phone.standard", {}); }));
}

TEST(ResourceCatalogProvider, ChecksEachScenePreviewAgainstItsFile) {
    CatalogCopy copy;
    // Only the picture of one composition changes; the catalog still describes the old bytes.
    copy.overwrite("Devices/Resources/mirel.composition.desk/preview.png", "another image");
    ProviderFixture fixture(copy.resources());
    EXPECT_TRUE(failsAsIntegrity([&] { fixture.provider.loadDeviceSceneResources({}); }));
    // The file of this composition was not touched, yet asking for it fails because of the damaged
    // one.
    EXPECT_TRUE(failsAsIntegrity(
        [&] { fixture.provider.loadDeviceSceneResource("mirel.composition.lineup", {}); }));
    // The resource for a single device still loads, so the damaged composition picture does not
    // block it.
    EXPECT_TRUE(fixture.provider.loadDeviceSceneResource("mirel.phone.max", {}).has_value());
}

// A catalog shipped with its previews hands out the preview files themselves; one whose file is
// gone keeps the service URL (the card shows its placeholder), and a served catalog only has
// service URLs.
TEST(ResourceCatalogProvider, ShippedPreviewsAreTheirFiles) {
    CatalogCopy copy;
    std::filesystem::remove(copy.devices() / "Resources/mirel.phone.max/preview.png");
    ProviderFixture fixture(copy.resources());
    // Gives an empty string for an unknown device or an unset preview, so a comparison fails
    // plainly and nothing unset is dereferenced.
    const auto devicePreview = [&](const std::string& id) {
        const auto summary = fixture.provider.loadDeviceResource(id, {});
        return summary ? summary->previewURL.value_or("") : std::string();
    };
    const auto file = copy.devices() / "Resources/mirel.phone.compact/preview.png";
    EXPECT_EQ(devicePreview("mirel.phone.compact"), "file://" + file.string());
    // The deleted picture does not fail the request. This is milder than for scene resources,
    // where a preview that does not match its file is an integrity failure.
    EXPECT_TRUE(devicePreview("mirel.phone.max").starts_with("mirel-resource-preview:"));
    for (const auto& summary : fixture.provider.loadDeviceResources({}).resources) {
        if (summary.id != "mirel.phone.max") {
            ASSERT_TRUE(summary.previewURL && summary.previewURL->starts_with("file://"));
            EXPECT_TRUE(std::filesystem::is_regular_file(summary.previewURL->substr(7)));
        }
    }
    // Scene resources (whose previews must all be present) name their checked files too.
    ProviderFixture shipped(testing::shippedResources());
    // Uses the shipped folder, because the copy above lost a picture and scene resources need all
    // of theirs.
    const auto lineup = shipped.provider.loadDeviceSceneResource("mirel.composition.lineup", {});
    ASSERT_TRUE(lineup.has_value());
    ASSERT_TRUE(lineup->previewURL && lineup->previewURL->starts_with("file://"));
    EXPECT_TRUE(
        lineup->previewURL->ends_with("/Devices/Resources/mirel.composition.lineup/preview.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(lineup->previewURL->substr(7)));

    CountingLoader served(copy.devices());
    // No device folder is given to this provider. The picture exists on disk in the copy, but the
    // provider still answers with the service URL.
    ServerResourceCatalogProvider remote(served, {nullptr, std::nullopt, {}});
    // rfind with position 0 finds the text only at the very start, so this is a prefix test; what
    // follows the "#" is left open.
    EXPECT_EQ(remote.loadDeviceResource("mirel.phone.compact", {})
                  ->previewURL.value_or("")
                  .rfind("mirel-resource-preview:Resources/mirel.phone.compact/preview.png#", 0),
              0u);
}

TEST(ResourceCatalogProvider, VerifiesTemplatePayloadsBeforeDecodingThem) {
    CatalogCopy copy;
    ProviderFixture fixture(copy.resources());
    const auto descriptor =
        fixture.provider.loadProjectTemplateDescriptor("template_project_launch", {});
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->summary.packVersion, "1.0.0");

    // "{}" is valid JSON but not the recorded content. The fixture's clock has not moved, so the
    // catalog is reused while the payload is read and checked again.
    copy.overwrite("Templates/template_project_launch.mirel/project.json", "{}");
    EXPECT_TRUE(failsAsIntegrity(
        [&] { fixture.provider.loadProjectTemplateDescriptor("template_project_launch", {}); }));
    // An unknown template is an empty result, not a failure, even while another template is
    // damaged.
    EXPECT_EQ(fixture.provider.loadProjectTemplateDescriptor("template_project_none", {}),
              std::nullopt);
}

TEST(ResourceCatalogProvider, TemplatePayloadReadErrorsPassThroughUnchanged) {
    using Reason = support::SafeFileReadFailureReason;
    const auto project =
        std::filesystem::path("Templates/template_project_launch.mirel/project.json");
    // Each case damages a fresh copy, makes reads fail, or both, and names the reason and error
    // number that must arrive. The error number is 0 where the file's type, not a system error, is
    // the cause.
    struct Case {
        const char* name;
        std::function<void(const CatalogCopy&)> damage;
        bool failReads;
        Reason reason;
        int errorNumber;
    };
    const std::vector<Case> cases{
        {"read error", [](const CatalogCopy&) {}, true, Reason::unreadable, EIO},
        {"symbolic link",
         [&](const CatalogCopy& copy) {
             const auto file = copy.resources() / project;
             // The content moves next door and stays reachable through the link, so its bytes
             // would still match. The refusal can only come from the link itself. Its relative
             // target is resolved from the link's own folder.
             std::filesystem::rename(file, file.parent_path() / "real.json");
             std::filesystem::create_symlink("real.json", file);
         },
         false, Reason::symbolicLink, 0},
        {"folder",
         [&](const CatalogCopy& copy) {
             // The file has to go first, since a folder cannot be created under a name that is
             // taken.
             std::filesystem::remove(copy.resources() / project);
             std::filesystem::create_directory(copy.resources() / project);
         },
         false, Reason::notRegularFile, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        CatalogCopy copy;
        ProviderFixture fixture(copy.resources());
        fixture.provider.loadDeviceResources({});  // the catalog is cached before any fault
        testCase.damage(copy);
        // Filled only after the catalog was loaded, so the fault hits the payload read. It is
        // destroyed at the end of each pass and does not leak into the next case.
        std::optional<support::ScopedFileOperationFault> fault;
        if (testCase.failReads)
            fault.emplace(support::FileOperationStep::read);
        try {
            fixture.provider.loadProjectTemplateDescriptor("template_project_launch", {});
            ADD_FAILURE() << "the read did not fail";
        } catch (const support::SafeFileReadFailure& failure) {
            EXPECT_EQ(failure.reason(), testCase.reason);
            EXPECT_EQ(failure.errorNumber(), testCase.errorNumber);
        }
    }
}

// Requests a stop once the payload folder is known, i.e. just before the payload is hashed.
class StoppingLocator final : public InstalledResourceLocating {
public:
    // Keeps a reference to the stop source, which must outlive the locator.
    StoppingLocator(std::filesystem::path resources, std::stop_source& source)
        : located_(std::move(resources), nullptr), source_(source) {}
    std::optional<InstalledResourcePayload> installedDevice(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> templatePayloadDirectory(
        const std::string& code, const std::string& release) const override {
        // The folder is still returned after the stop is requested, so the provider carries on and
        // has to notice the stop by itself.
        source_.request_stop();
        return located_.templatePayloadDirectory(code, release);
    }

private:
    BundledTemplateLocator located_;
    std::stop_source& source_;
};

TEST(ResourceCatalogProvider, AStopDuringTheTemplateDigestEndsWithCancellation) {
    CatalogCopy copy;
    std::stop_source source;
    CountingLoader loader(copy.devices());
    ServerResourceCatalogProvider provider(
        loader, {std::make_shared<StoppingLocator>(copy.resources(), source), std::nullopt, {}});
    // Loading the catalog ahead with an empty token leaves the payload as the only thing the next
    // call has to read.
    provider.loadDeviceResources({});
    // The fault injector is used here purely as a counter of read steps; no fault is set.
    const auto reads = [] {
        return support::FileOperationFaultInjector::consultationCount(
            support::FileOperationStep::read);
    };
    const auto readsBefore = reads();
    EXPECT_THROW(
        provider.loadProjectTemplateDescriptor("template_project_launch", source.get_token()),
        support::OperationCancelled);
    // The stop was noticed before the payload's first block was read.
    EXPECT_EQ(reads(), readsBefore);
    // The template request used the catalog already loaded, so the cancellation did not come from
    // a second fetch.
    EXPECT_EQ(loader.fetches, 1);
}

TEST(ResourceCatalogProvider, ATemplateListThatCannotBeServedIsEmptyWithAWarning) {
    ProviderFixture fixture(testing::shippedResources());
    fixture.loader.edit = [](ResourceCatalogSnapshot& snapshot) {
        for (auto& item : snapshot.items) {
            // Templates without a preview make the list unusable. Unlike the device listing, this
            // ends in an empty list with a warning and not in an exception.
            if (item.role == ResourceAccessRole::templateResource)
                item.previewURL.reset();
        }
    };
    const auto listing = fixture.provider.templates({});
    EXPECT_TRUE(listing.items.empty());
    EXPECT_EQ(listing.warnings, (std::vector<std::string>{"template_catalog_unavailable"}));
}

}  // namespace
}  // namespace mirel::catalog
