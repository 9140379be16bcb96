/*
 * Checks how a package install ends when the served bytes run past the granted size or stop
 * arriving. The fixture builds a valid archive with a matching grant and points that grant at a
 * route of the local server; each test then adjusts the byte count, checksum or handler before
 * calling install. Both failing installs must throw their own kind of failure and leave no staging
 * folder behind.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Account/LocalAccountService.h"
#include "Downloads/ResourcePackageBuilder.h"
#include "Mirel/Account/Service/CurlHTTPTransport.h"
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "TestSupport/TestSupport.h"

namespace mirel::downloads::testing {
namespace {

namespace fs = std::filesystem;

// Packages served over HTTPS by a local service, through the real transport.
class ResourcePackageDownload : public ::testing::Test {
protected:
    // The body runs before any member is destroyed, so a handler still stalling sees the flag
    // while the server is being torn down, instead of holding on until its time bound.
    ~ResourcePackageDownload() override { *release = true; }

    // An empty body means the valid archive itself is served. The byte count goes into the grant
    // unchecked, so callers that need the real size pass 0 and fill it in afterwards from
    // archiveBytes.
    ResourceDownloadGrant grantServing(const std::string& body, std::int64_t byteCount) {
        const std::string manifest =
            manifestFor("device.phone-1", "1", {{"payload/device/model.glb", "model"}});
        const std::string archive =
            tarArchive({{"manifest.json", manifest}, {"payload/device/model.glb", "model"}});
        // Needed only because grantFor wants a transport; the URL it gives is replaced by the
        // server's below.
        MemoryPackageTransport unused;
        ResourceDownloadGrant grant = grantFor(unused, "device.phone-1", "1", archive, manifest);
        grant.objects[0].downloadURL = service.baseURL() + "/package";
        grant.objects[0].byteCount = byteCount;
        service.on("GET", "/package",
                   [body = body.empty() ? archive : body](const httplib::Request&,
                                                          httplib::Response& response) {
                       response.set_content(body, "application/vnd.mirel.resource+tar");
                   });
        archiveBytes = archive;
        return grant;
    }
    // Looks only at direct children of the installed root. A missing root makes the iterator
    // throw, so the test fails rather than passing as clean.
    bool stagingLeft() const {
        for (const auto& entry : fs::directory_iterator(installer.installedRoot())) {
            if (entry.path().filename().string().starts_with(".staging-")) {
                return true;
            }
        }
        return false;
    }

    // Handlers capture this pointer by value, so the flag stays valid for a server thread whatever
    // the fixture's state.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    account::testing::LocalAccountService service;
    mirel::testing::TemporaryDirectory folder;
    // Must stay declared after service and folder, whose certificate file and path its initializer
    // reads.
    MirelResourcePackageInstaller installer{
        std::make_shared<account::CurlHTTPTransport>(service.certificateAuthorityFile()),
        folder.path() / "Mirel", MirelResourcePackageInstaller::Unpacking::whileDownloading,
        MirelResourcePackageInstaller::DownloadTimeouts{3600, 30, 100, 1}};
    std::string archiveBytes;
};

TEST_F(ResourcePackageDownload, APackageLongerThanItsGrantIsAnIntegrityFailure) {
    ResourceDownloadGrant grant = grantServing({}, 0);
    grant.objects[0].byteCount = static_cast<std::int64_t>(archiveBytes.size());
    installer.install(grant, {}, {});
    EXPECT_TRUE(installer.isInstalled("device.phone-1", "1", std::nullopt));

    // Appends 1,048,576 zero bytes after the archive while the grant still states the archive's
    // own size.
    grant = grantServing(archiveBytes + std::string(1 << 20, '\0'),
                         static_cast<std::int64_t>(archiveBytes.size()));
    // The checksum matches the longer body, so only the length can be at odds with the grant.
    grant.objects[0].checksum = digest(archiveBytes + std::string(1 << 20, '\0'));
    try {
        installer.install(grant, {}, {});
        ADD_FAILURE();
    } catch (const scene::ProjectOperationFailure& failure) {
        EXPECT_EQ(failure.message, "The resource package failed integrity verification.");
    }
    EXPECT_FALSE(stagingLeft());
}

TEST_F(ResourcePackageDownload, AStalledDownloadFailsAndLeavesNothing) {
    ResourceDownloadGrant grant = grantServing({}, 0);
    grant.objects[0].byteCount = static_cast<std::int64_t>(archiveBytes.size());
    service.on(
        "GET", "/package", [flag = release](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/vnd.mirel.resource+tar", [flag](std::size_t, httplib::DataSink& sink) {
                    // Sends a first byte, then nothing: bounded so the server can always stop.
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                    if (!sink.write("x", 1)) {
                        return false;
                    }
                    // Polls every 100 ms, so the handler ends soon after the flag is set.
                    while (!*flag && std::chrono::steady_clock::now() < end) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                    sink.done();
                    return true;
                });
        });
    try {
        installer.install(grant, {}, {});
        ADD_FAILURE();
    } catch (const account::HTTPTransportFailure& failure) {
        EXPECT_EQ(failure.kind, account::HTTPTransportFailure::Kind::transport);
    }
    EXPECT_FALSE(installer.isInstalled("device.phone-1", "1", std::nullopt));
    EXPECT_FALSE(stagingLeft());
}

}  // namespace
}  // namespace mirel::downloads::testing
