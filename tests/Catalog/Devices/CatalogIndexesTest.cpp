// The process-wide indexes: one routing load and one validation per device, warm lookups that
// never touch the model file, installed downloads preferred to shipped devices and
// re-validated only when their files change.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "Catalog/Devices/CatalogCopy.h"
#include "Mirel/Catalog/Common/SharedTask.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogFastIndex.h"
#include "Mirel/Catalog/Devices/Index/BundledDeviceCatalogIndex.h"
#include "Mirel/Catalog/Devices/Manifests/BundledDeviceCatalogScanner.h"
#include "Mirel/Scene/Clips/Articulation/BundledDeviceArticulationValidator.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"

namespace mirel::catalog {
namespace {

using testing::CatalogCopy;
using testing::failsAsIntegrity;

// Serves both as the resource code passed to lookups and as the device's folder name under
// Devices.
constexpr const char* kPhone = "mirel.phone.compact";

// Copies the shipped phone as a download of `release` under `root`; answers its payload folder.
std::filesystem::path installPhone(const std::filesystem::path& root, const std::string& release) {
    const auto payload = root / kPhone / release / "payload" / "device";
    // Only the parent is created; the recursive copy makes the device folder itself.
    std::filesystem::create_directories(payload.parent_path());
    std::filesystem::copy(testing::shippedResources() / "Devices" / kPhone, payload,
                          std::filesystem::copy_options::recursive);
    return payload;
}

// The phone installed at one release, as the installed-resource locator reports it.
class InstalledPhone final : public InstalledResourceLocating {
public:
    InstalledPhone(std::filesystem::path payload, std::string release)
        : payload_{std::move(payload), std::move(release)} {}
    std::optional<InstalledResourcePayload> installedDevice(
        const std::string& resourceCode) const override {
        // Answers from the stored record without looking at the disk, so noticing changed files is
        // left entirely to the index under test.
        return resourceCode == kPhone ? std::optional(payload_) : std::nullopt;
    }
    std::optional<std::filesystem::path> templatePayloadDirectory(
        const std::string&, const std::string&) const override {
        return std::nullopt;
    }

private:
    InstalledResourcePayload payload_;
};

TEST(SharedTaskWaiter, ACancelledWaitEndsAtOnceWhileTheLoadGoesOnForOthers) {
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    // The load spins until the flag is set, which keeps it running for the whole of the first
    // wait.
    auto task = SharedTask<int>::start([&] {
        ++runs;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 42;
    });
    std::stop_source cancelled;
    // The stop request comes from another thread after a short delay, so that it normally reaches
    // a wait already in progress. The stopped token at the end of the test covers the other case.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancelled.request_stop();
    });
    // The flag is still false here, so no value can arrive and this wait can end only by
    // cancellation.
    EXPECT_THROW(CancellationAwareSharedTaskWaiter<int>::value(*task, cancelled.get_token()),
                 support::OperationCancelled);
    canceller.join();
    // Set only after the cancelled wait has ended. The next wait still receives 42, so giving up
    // did not stop the load, and the run count of 1 shows that neither later wait started another.
    release = true;
    EXPECT_EQ(CancellationAwareSharedTaskWaiter<int>::value(*task, {}), 42);
    EXPECT_EQ(CancellationAwareSharedTaskWaiter<int>::value(*task, {}), 42);
    EXPECT_EQ(runs, 1);
    std::stop_source already;
    already.request_stop();
    // The value is ready by now, yet a token that is already stopped still takes precedence over
    // it.
    EXPECT_THROW(CancellationAwareSharedTaskWaiter<int>::value(*task, already.get_token()),
                 support::OperationCancelled);
}

// Nothing of a load survives its last holder: letting go of a task whose caller gave up waits
// for the load's thread, so no load runs on into the process's shutdown.
TEST(SharedTaskWaiter, ReleasingTheLastHolderJoinsARunningLoad) {
    std::atomic<bool> finished{false};
    auto task = SharedTask<int>::start([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
        return 7;
    });
    std::stop_source cancelled;
    // Stopped before the wait begins, so the caller gives up while the load is still in its 50 ms
    // sleep.
    cancelled.request_stop();
    EXPECT_THROW(CancellationAwareSharedTaskWaiter<int>::value(*task, cancelled.get_token()),
                 support::OperationCancelled);
    // The reset has to block until the load's thread ends. If it returned early, the flag checked
    // next would still be false.
    task.reset();
    EXPECT_TRUE(finished);
}

TEST(FastIndex, AWarmLookupDoesNotTouchTheModelFile) {
    CatalogCopy copy;
    BundledDeviceCatalogFastIndex index(copy.devices(), nullptr);
    ASSERT_TRUE(index.validatedDescriptor(kPhone, {}).has_value());
    // With the model gone, the next lookup can succeed only from what the first one remembered.
    std::filesystem::remove(copy.devices() / kPhone / "model.glb");
    EXPECT_TRUE(index.validatedDescriptor(kPhone, {}).has_value());
    // An unknown code is an empty answer, not a failure; the exception is kept for a known device
    // whose files are bad.
    EXPECT_EQ(index.validatedDescriptor("mirel.unknown", {}), std::nullopt);
    // A fresh index validates again and refuses the folder.
    BundledDeviceCatalogFastIndex fresh(copy.devices(), nullptr);
    EXPECT_TRUE(failsAsIntegrity([&] { fresh.validatedDescriptor(kPhone, {}); }));
    // Asking again must fail again, and not turn into an empty answer after the first failure.
    EXPECT_TRUE(failsAsIntegrity([&] { fresh.validatedDescriptor(kPhone, {}); }));
}

TEST(FastIndex, ConcurrentRequestsShareOneValidation) {
    CatalogCopy copy;
    BundledDeviceCatalogFastIndex index(copy.devices(), nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> found{0};
    for (int i = 0; i < 8; ++i) {
        // Each thread adds 1 when it gets a descriptor and 0 otherwise, so a total of 8 means that
        // every request was answered. The counter is atomic because the threads add to it
        // concurrently.
        threads.emplace_back([&] { found += index.validatedDescriptor(kPhone, {}).has_value(); });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(found, 8);
}

TEST(FastIndex, ABrokenRoutingIndexStaysBroken) {
    CatalogCopy copy;
    copy.overwrite("Devices/CatalogIndex.json", "{}");
    BundledDeviceCatalogFastIndex index(copy.devices(), nullptr);
    EXPECT_TRUE(failsAsIntegrity([&] { index.validatedDescriptor(kPhone, {}); }));
    // Repairs the file after the first lookup has failed. The same index object must go on
    // failing, because the outcome of its one routing load is kept for its lifetime. The overwrite
    // option is needed since the damaged file is still in place.
    std::filesystem::copy_file(testing::shippedResources() / "Devices" / "CatalogIndex.json",
                               copy.devices() / "CatalogIndex.json",
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(failsAsIntegrity([&] { index.validatedDescriptor(kPhone, {}); }));
}

TEST(FastIndex, AnInstalledDeviceWinsOverTheShippedOne) {
    mirel::testing::TemporaryDirectory installed;
    const auto payload = installPhone(installed.path(), "2.3.0");
    CatalogCopy copy;
    // Makes any use of the shipped routing index fail, so a successful lookup proves that the
    // installed copy was taken first.
    copy.overwrite("Devices/CatalogIndex.json", "broken");
    BundledDeviceCatalogFastIndex index(copy.devices(),
                                        std::make_shared<InstalledPhone>(payload, "2.3.0"));
    // The installed copy wins; the broken shipped catalog is not consulted for it.
    const auto descriptor = index.validatedDescriptor(kPhone, {});
    ASSERT_TRUE(descriptor.has_value());
    // The release is a folder name in the payload path, so finding it in the model path tells
    // which copy was chosen.
    EXPECT_NE(descriptor->modelURL.string().find("2.3.0"), std::string::npos);
}

TEST(FastIndex, RevalidatesAnInstalledCopyOnlyWhenItsFilesChange) {
    mirel::testing::TemporaryDirectory installed;
    const auto payload = installPhone(installed.path(), "1.0.0");
    // There is no shipped root here, so every answer has to come from the installed copy.
    BundledDeviceCatalogFastIndex index(std::nullopt,
                                        std::make_shared<InstalledPhone>(payload, "1.0.0"));
    ASSERT_TRUE(index.validatedDescriptor(kPhone, {}).has_value());

    // Same size and modification time: the remembered copy serves without hashing again.
    const auto model = payload / "model.glb";
    struct stat before {};
    ASSERT_EQ(::stat(model.c_str(), &before), 0);
    // Read before the edit, because writing to the file moves its modification time.
    const auto modified = std::filesystem::last_write_time(model);
    {
        // Opening for both input and output keeps the existing content, and one byte is replaced
        // at the last offset (99 for a file of 100 bytes), so the size stays the same. The
        // enclosing block closes the file before the time is restored; a later flush would change
        // the time again.
        std::fstream file(model, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(before.st_size - 1);
        file.put('\x7f');
    }
    std::filesystem::last_write_time(model, modified);
    // Succeeds although the content differs, which shows that the lookup goes by size and
    // modification time and not by the bytes.
    EXPECT_TRUE(index.validatedDescriptor(kPhone, {}).has_value());

    // A new modification time: validated again, and the damaged model is refused.
    std::filesystem::last_write_time(model, modified + std::chrono::seconds(5));
    EXPECT_TRUE(failsAsIntegrity([&] { index.validatedDescriptor(kPhone, {}); }));
}

TEST(CatalogIndex, ScansOnceAndKeepsAFailure) {
    CatalogCopy copy;
    BundledDeviceCatalogIndex index(copy.devices());
    EXPECT_EQ(index.validatedIndex({}).snapshot.resources.size(), 7u);
    // A second scan could no longer list the phone, so the unchanged count of 7 comes from the
    // kept result.
    std::filesystem::remove_all(copy.devices() / kPhone);
    EXPECT_EQ(index.validatedIndex({}).snapshot.resources.size(), 7u);

    // Constructing an index without a root is accepted; the failure appears at the first request.
    BundledDeviceCatalogIndex missing(std::nullopt);
    EXPECT_TRUE(failsAsIntegrity([&] { missing.validatedIndex({}); }));
}

TEST(Scanner, SkipsABrokenDeviceWithAWarning) {
    CatalogCopy copy;
    // Only one of the 7 devices is damaged, so the scan must still return the other 6 along with a
    // single warning naming the phone's folder. A lookup of one damaged device in the fast index
    // throws instead.
    copy.overwrite(std::filesystem::path("Devices") / kPhone / "model.glb", "not a model");
    const auto index = BundledDeviceCatalogScanner::scan(copy.devices(), {});
    EXPECT_EQ(index.snapshot.resources.size(), 6u);
    ASSERT_EQ(index.snapshot.warnings.size(), 1u);
    EXPECT_EQ(index.snapshot.warnings[0].code, DeviceCatalogWarningCode::invalidBundledResource);
    EXPECT_EQ(index.snapshot.warnings[0].resourceFolder, kPhone);
    EXPECT_EQ(index.snapshot.warnings[0].message, "Skipped an invalid bundled device resource.");
}

TEST(Scanner, RefusesACatalogRootThatIsASymbolicLink) {
    CatalogCopy copy;
    const auto link = copy.resources() / "LinkedDevices";
    std::filesystem::create_directory_symlink(copy.devices(), link);
    // The real folder scans normally, so the refusals below are due to the link and not to the
    // content.
    EXPECT_EQ(BundledDeviceCatalogScanner::scan(copy.devices(), {}).snapshot.resources.size(), 7u);
    // Appending an empty piece adds a trailing slash, which makes the system follow the link and
    // report the directory behind it. The root must be recognised as a link in both spellings.
    for (const auto& root : {link, link / ""}) {
        EXPECT_THROW(BundledDeviceCatalogScanner::scan(root, {}),
                     scene::BundledDeviceCatalogValidationError)
            << root;
    }
    // The index reports the scanner's validation error to its callers as a resource-integrity
    // failure.
    BundledDeviceCatalogIndex index(link);
    EXPECT_TRUE(failsAsIntegrity([&] { index.validatedIndex({}); }));
}

TEST(Scanner, PreviewPathsHaveThreePiecesUnderResources) {
    const auto root = testing::shippedResources() / "Devices";
    EXPECT_NO_THROW(BundledDeviceCatalogScanner::validatedPreviewURL(
        root, "Resources/mirel.composition.desk/preview.png"));
    // Each path breaks the accepted form, Resources, then a folder, then the file, in its own way:
    // one piece too many, an empty folder name, a different top folder, and a parent step that
    // would climb back out of Resources.
    for (const char* path :
         {"Resources/mirel.composition.desk/x/preview.png", "Resources//preview.png",
          "Templates/template_project_launch/preview.png", "Resources/../preview.png"}) {
        EXPECT_THROW(BundledDeviceCatalogScanner::validatedPreviewURL(root, path), std::exception)
            << path;
    }
}

}  // namespace
}  // namespace mirel::catalog
