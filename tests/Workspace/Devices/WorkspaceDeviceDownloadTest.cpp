/*
 * Adds devices through the workspace model while a local HTTPS service plays the resource server,
 * then checks the saved scene, the installs folder and the failure shown. The fixture registers
 * the answers for catalog, authorization, grant and package, and its installer reports each device
 * as not present locally, so an addition has to go through the download. Two atomic flags, set by
 * the tests and polled by the package handler, hold the package back entirely or cut it off after
 * its first block. A flag has to be set before the addition starts and cleared before a normal
 * download can follow.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QObject>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "Account/AccountClientFixture.h"
#include "Downloads/ResourcePackageBuilder.h"
#include "Downloads/ResourceServiceSamples.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Downloads/InstallationResourceAccessController.h"
#include "Mirel/Downloads/InstallationResourceAccessStore.h"
#include "Mirel/Downloads/LocalFirstResourceInstaller.h"
#include "Mirel/Downloads/MirelResourceAccessService.h"
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceFailurePresentation.h"
#include "Mirel/Workspace/Devices/Model/WorkspaceDeviceModel.h"
#include "Workspace/Devices/DevicesTestWorkspace.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {
namespace {

namespace fs = std::filesystem;
using scene::JSONValue;
using Code = scene::ProjectOperationFailure::Code;

// The code must also exist in the shipped catalog, because summary() looks the device up there and
// not at the service.
const std::string kDownloadedCode = "mirel.phone.compact";
const std::string kRelease = "1.0";
const std::string kPackagePath = "/packages/compact.tar";

// A workspace whose device additions download through the real resource access stack from the
// local HTTPS service: catalog, credential, grant and the package itself. The device counts as
// missing locally, so the installer has to fetch it.
class WorkspaceDeviceDownload : public account::testing::AccountClientFixture {
protected:
    WorkspaceDeviceDownload() {
        storeSession();
        // The id inside the JSON is written out, so it has to be changed together with
        // kDownloadedCode.
        const std::map<std::string, std::string> files{
            {"payload/device/info.json", R"({"id":"mirel.phone.compact"})"}};
        // The manifest text is kept apart from the archive because the grant carries a digest of
        // its own for it. In the archive it comes before the payload files.
        manifest = downloads::testing::manifestFor(kDownloadedCode, kRelease, files);
        std::vector<downloads::testing::TarEntry> entries{{"manifest.json", manifest}};
        for (const auto& [path, bytes] : files) {
            entries.push_back({path, bytes});
        }
        // The archive has to be final here: its digest and length go into the grant below, and the
        // package handler serves these same bytes later.
        archive = downloads::testing::tarArchive(entries);

        namespace samples = downloads::testing;
        service.on("GET", "/app/mirel/resources/catalog",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content(
                           account::testing::envelope(samples::encoded(samples::catalogWire(
                               {JSONValue(samples::catalogItemWire(kDownloadedCode))}))),
                           "application/json");
                   });
        service.on("POST", "/app/mirel/resources/" + kDownloadedCode + "/authorize",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content(
                           account::testing::envelope(samples::encoded(
                               samples::credentialWire(kDownloadedCode, "ADD_DEVICE", kRelease))),
                           "application/json");
                   });
        // Starts from the sample object and replaces the fields that depend on this run, so that
        // address, digests and byte count describe exactly what the service hands out at
        // kPackagePath.
        scene::JSONObject object = samples::objectWire(kDownloadedCode, kRelease);
        object = samples::with(object, "downloadURL", JSONValue(service.baseURL() + kPackagePath));
        object = samples::with(object, "checksum", JSONValue(samples::digest(archive)));
        object = samples::with(object, "byteCount",
                               JSONValue::integer(static_cast<std::int64_t>(archive.size())));
        object = samples::with(object, "manifestChecksum", JSONValue(samples::digest(manifest)));
        // Encoded once and copied into the handler, since this local is gone by the time a request
        // arrives.
        const std::string grant =
            samples::encoded(samples::grantWire(kDownloadedCode, {JSONValue(object)}, kRelease, 7));
        service.on("POST", "/app/mirel/resources/" + kDownloadedCode + "/download",
                   [grant](const httplib::Request&, httplib::Response& response) {
                       response.set_content(account::testing::envelope(grant), "application/json");
                   });
        // Handlers run on the service's own threads while the test thread changes the flags, which
        // is why both flags are atomic. The midway stop is looked at first, so it wins when both
        // are set.
        service.on(
            "GET", kPackagePath, [this](const httplib::Request&, httplib::Response& response) {
                if (stopMidway) {
                    // Sends the first block, then nothing until the test lets it go.
                    response.set_chunked_content_provider(
                        std::string(downloads::MirelResourcePackageInstaller::kPackageMediaType),
                        [this, sent = false](std::size_t, httplib::DataSink& sink) mutable {
                            // The provider is called again after each successful write, and the
                            // captured flag tells the first call from the second. 512 bytes is one
                            // tar block, less than the whole archive, so the client receives a
                            // beginning that cannot be complete.
                            if (!sent) {
                                sent = true;
                                return sink.write(archive.data(), 512);
                            }
                            // The limit frees the service thread even if the flag is never
                            // cleared. It is far longer than the one second of
                            // useShortStallLimit(), so with that limit the client gives up first.
                            const auto end =
                                std::chrono::steady_clock::now() + std::chrono::seconds(60);
                            while (stopMidway && std::chrono::steady_clock::now() < end) {
                                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                            }
                            // Returning false aborts the response without its closing chunk, so
                            // the client cannot take the 512 bytes for a whole package.
                            return false;
                        });
                    return;
                }
                // A stalled service holds the package back until the test lets it go.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                // Here nothing has been sent yet, not even headers, unlike in the midway stop.
                // After 20 seconds the package goes out even if the flag is still set.
                while (stall.load() && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                response.set_content(archive, "application/vnd.mirel.resource+tar");
            });
    }
    // Frees a handler that is still waiting when a failed assertion ended the test before it
    // cleared its flag. The handlers poll every 10 ms, so they notice quickly instead of running
    // to their deadlines.
    ~WorkspaceDeviceDownload() override {
        stall = false;
        stopMidway = false;
    }

    // Rebuilds the download stack with a stall limit of one second below 100 B/s.
    void useShortStallLimit() {
        // The controller shares ownership of the package installer and the resource installer that
        // of the controller, so replacing the first alone would leave the old limits in use; all
        // three are rebuilt in that order. After a midway stop the rate drops to zero, below 100
        // B/s, and the download ends about a second later.
        packages = std::make_shared<downloads::MirelResourcePackageInstaller>(
            std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()),
            installs.path() / "Mirel",
            downloads::MirelResourcePackageInstaller::Unpacking::whileDownloading,
            downloads::MirelResourcePackageInstaller::DownloadTimeouts{3600, 30, 100, 1});
        controller = std::make_shared<downloads::InstallationResourceAccessController>(
            std::make_shared<downloads::MirelResourceAccessService>(client),
            std::make_shared<downloads::InstallationResourceAccessStore>(), packages);
        // Assigned in place, so the address that tests pass to the workspace stays the same.
        installer = downloads::LocalFirstResourceInstaller{[](const std::string&) { return false; },
                                                           controller};
    }
    // Every file and folder below the installs folder, relative to it.
    std::set<std::string> installedEntries() const {
        std::set<std::string> entries;
        // The iterator throws on a folder that does not exist; the check turns that case into an
        // empty set.
        if (fs::exists(installs.path())) {
            for (const auto& entry : fs::recursive_directory_iterator(installs.path())) {
                entries.insert(fs::relative(entry.path(), installs.path()).string());
            }
        }
        return entries;
    }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the lookup
    // fails, the test is marked as failed and goes on with an empty summary.
    catalog::DeviceResourceSummary summary(DevicesTestWorkspace& workspace) const {
        auto resource = workspace.catalog.loadDeviceResource(kDownloadedCode, {});
        EXPECT_TRUE(resource.has_value());
        return resource.value_or(catalog::DeviceResourceSummary{});
    }

    std::string manifest;
    std::string archive;
    std::atomic<bool> stall{false};
    std::atomic<bool> stopMidway{false};
    // The declaration order counts from here on: the folder gives the package installer its path,
    // the controller takes that installer, and the last member takes the controller. These
    // initializers run before the constructor's body. On destruction the folder goes last of the
    // four.
    mirel::testing::TemporaryDirectory installs;
    std::shared_ptr<downloads::MirelResourcePackageInstaller> packages =
        std::make_shared<downloads::MirelResourcePackageInstaller>(
            std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()),
            installs.path() / "Mirel");
    std::shared_ptr<downloads::InstallationResourceAccessController> controller =
        std::make_shared<downloads::InstallationResourceAccessController>(
            std::make_shared<downloads::MirelResourceAccessService>(client),
            std::make_shared<downloads::InstallationResourceAccessStore>(), packages);
    downloads::LocalFirstResourceInstaller installer{[](const std::string&) { return false; },
                                                     controller};
};

TEST_F(WorkspaceDeviceDownload, AListedDeviceIsDownloadedVerifiedInstalledAndAdded) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")}, nullptr, nullptr,
                                   &installer);
    WorkspaceDeviceModel& model = workspace.model();
    bool sawProgress = false;
    QObject::connect(&model, &WorkspaceDeviceModel::changed, &model, [&] {
        // Progress is gone again once the addition ends, so it has to be caught during a change
        // signal and remembered. Looking only afterwards would find the empty map checked below.
        sawProgress = sawProgress || model.resourceInstallationProgress().contains(kDownloadedCode);
    });
    // Empty means the callback has not run yet, which a plain bool could not tell from a failed
    // addition.
    std::optional<bool> done;
    model.add(summary(workspace), [&](bool succeeded) { done = succeeded; });
    // Waits for the callback and for the end of the mutation, so that the model is idle before its
    // state and the disk are read.
    ASSERT_TRUE(waitUntil([&] { return done.has_value() && !model.isMutating(); }));
    ASSERT_TRUE(*done) << (model.failure() ? model.failure()->message : "");
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(model.resourceInstallationProgress().empty());
    EXPECT_TRUE(packages->isInstalled(kDownloadedCode, kRelease, std::nullopt));
    // One request shows that the package was fetched from the service, and only once.
    EXPECT_EQ(service.requestsTo(kPackagePath).size(), 1u);
    const auto onDisk = workspace.devicesOnDisk();
    // The device the project started with plus the new one, which is expected at the end.
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk.back().deviceID, kDownloadedCode);
}

TEST_F(WorkspaceDeviceDownload, ACancelledDownloadLeavesTheSceneAndTheInstallsAsTheyWere) {
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")}, nullptr, nullptr,
                                   &installer);
    WorkspaceDeviceModel& model = workspace.model();
    const std::string before = workspace.projectJSON();
    // Set before the addition starts, otherwise the package could be delivered before the
    // cancellation.
    stall = true;
    std::optional<bool> done;
    model.add(summary(workspace), [&](bool succeeded) { done = succeeded; });
    // Cancelling only after the package request has arrived makes sure that a download under way
    // is cancelled, not one of the steps before it.
    ASSERT_TRUE(waitUntil([&] { return !service.requestsTo(kPackagePath).empty(); }));
    EXPECT_TRUE(model.resourceInstallationProgress().contains(kDownloadedCode));
    model.cancelResourceInstallations();
    ASSERT_TRUE(waitUntil([&] { return done.has_value() && !model.isMutating(); }));
    EXPECT_FALSE(*done);
    EXPECT_FALSE(model.failure().has_value());  // a cancellation shows nothing
    EXPECT_TRUE(model.resourceInstallationProgress().empty());
    EXPECT_EQ(workspace.projectJSON(), before);
    EXPECT_FALSE(packages->isInstalled(kDownloadedCode, kRelease, std::nullopt));
    // Stricter than isInstalled(): not even an empty folder for the device may remain.
    EXPECT_FALSE(fs::exists(packages->installedRoot() / kDownloadedCode));
    stall = false;
}

TEST_F(WorkspaceDeviceDownload, AStalledDownloadFailsClearlyLeavesNothingAndALaterAddSucceeds) {
    // Called before the addition, so the download below already runs with the short limit.
    useShortStallLimit();
    DevicesTestWorkspace workspace({device("device_a", "mirel.phone.standard")}, nullptr, nullptr,
                                   &installer);
    WorkspaceDeviceModel& model = workspace.model();
    const std::string before = workspace.projectJSON();
    // Taken before the download starts, to show later that the failure removed nothing that was
    // there.
    const std::set<std::string> installedBefore = installedEntries();
    stopMidway = true;
    std::optional<bool> done;
    model.add(summary(workspace), [&](bool succeeded) { done = succeeded; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value() && !model.isMutating(); }));
    // From here the service answers with the whole package again, which the second addition needs.
    stopMidway = false;
    EXPECT_FALSE(*done);
    // A stalled download is not repeated on its own; trying again is left to the second addition
    // below.
    EXPECT_EQ(service.requestsTo(kPackagePath).size(), 1u);
    ASSERT_TRUE(model.failure().has_value());
    // Neither a missing device nor the transport's own words: the banner's generic text.
    const scene::ProjectOperationFailure failure = *model.failure();
    EXPECT_EQ(failure.code, Code::resourceAccessDenied)
        << "worth retrying later, as the dashboard says";
    EXPECT_TRUE(failure.retryable);
    const std::string key = WorkspaceDeviceFailurePresentation::messageKey(failure);
    EXPECT_EQ(key, "workspace.device.error.generic");
    // The key must also have a text, or the banner would have nothing to show for it.
    EXPECT_TRUE(widgets::Localization::shared().contains(key));
    EXPECT_EQ(failure.message.find("curl"), std::string::npos) << failure.message;
    // Leaving out the first letter matches both "Speed" and "speed".
    EXPECT_EQ(failure.message.find("peed"), std::string::npos) << failure.message;
    EXPECT_TRUE(model.resourceInstallationProgress().empty());
    EXPECT_EQ(workspace.projectJSON(), before);
    EXPECT_FALSE(packages->isInstalled(kDownloadedCode, kRelease, std::nullopt));
    const std::set<std::string> installedAfter = installedEntries();
    // New entries are tolerated as long as none is a staging leftover. The next loop checks the
    // other direction, that each earlier entry is still there.
    for (const std::string& entry : installedAfter) {
        EXPECT_EQ(fs::path(entry).filename().string().find(".staging-"), std::string::npos)
            << entry;
    }
    for (const std::string& entry : installedBefore) {
        EXPECT_TRUE(installedAfter.contains(entry)) << entry;
    }
    EXPECT_FALSE(fs::exists(packages->installedRoot() / kDownloadedCode));

    // Still holds false from the first addition; without the reset, the wait below would take that
    // old result for the new one.
    done.reset();
    model.add(summary(workspace), [&](bool succeeded) { done = succeeded; });
    ASSERT_TRUE(waitUntil([&] { return done.has_value() && !model.isMutating(); }));
    ASSERT_TRUE(*done) << (model.failure() ? model.failure()->message : "");
    ASSERT_TRUE(model.failure().has_value()) << "the stall's failure stays until it is dismissed";
    // The code is the stall's own, so the later success neither cleared nor replaced the failure.
    EXPECT_EQ(model.failure()->code, Code::resourceAccessDenied);
    EXPECT_TRUE(packages->isInstalled(kDownloadedCode, kRelease, std::nullopt));
    const auto onDisk = workspace.devicesOnDisk();
    // Two and not three: the failed attempt added no device to the saved project.
    ASSERT_EQ(onDisk.size(), 2u);
    EXPECT_EQ(onDisk.back().deviceID, kDownloadedCode);
}

}  // namespace
}  // namespace mirel::workspace::testing
