/*
 * Drives the package installer with tar archives built in memory and a transport that serves them,
 * in both ways of unpacking. A Package yields the manifest and the entries; grantFor puts the
 * archive into the transport and returns the grant that install takes. The tests then look at the
 * installed folder, the progress reports and isInstalled. The rule behind most of them is that an
 * install happens whole or not at all: after a refusal or a cancellation, an installed copy is
 * still there and staging leaves nothing behind.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Downloads/ResourcePackageBuilder.h"
#include "Mirel/Downloads/MirelResourcePackageInstaller.h"
#include "Mirel/Scene/JSON/JSONFailure.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Support/OperationCancelled.h"
#include "TestSupport/TestSupport.h"

namespace mirel::downloads::testing {
namespace {

namespace fs = std::filesystem;
using scene::ProjectOperationFailure;

// Both names hold single dots and are accepted, while "." and ".." as a whole name are refused
// further down.
const std::string kCode = "device.phone-1";
const std::string kRelease = "2024.1";

// The content of a package before it is packed. Manifest and entries are both worked out from
// files at each call, so a change to files keeps them in agreement; a test that wants them to
// differ has to mix the results of two packages or edit one result.
struct Package {
    std::map<std::string, std::string> files{{"payload/device/model.glb", "model bytes"},
                                             {"payload/device/info.json", "{}"}};
    std::string manifest() const { return manifestFor(kCode, kRelease, files); }
    // The manifest comes first, then the files in the map's sorted order. For the default files
    // that makes index 0 the manifest, 1 info.json and 2 model.glb, which the hostile cases rely
    // on.
    std::vector<TarEntry> entries() const {
        std::vector<TarEntry> list{{"manifest.json", manifest()}};
        for (const auto& [path, bytes] : files) {
            list.push_back({path, bytes});
        }
        return list;
    }
};

// Every case runs with the package unpacked while it downloads and from the file afterwards.
class ResourceInstaller
    : public ::testing::TestWithParam<MirelResourcePackageInstaller::Unpacking> {
protected:
    // Shared with the installer, so a test can change what is served after the installer exists.
    // Members are set up in the order of declaration, so transport and folder must stay above
    // installer.
    std::shared_ptr<MemoryPackageTransport> transport = std::make_shared<MemoryPackageTransport>();
    mirel::testing::TemporaryDirectory folder;
    MirelResourcePackageInstaller installer{transport, folder.path() / "Mirel", GetParam()};

    fs::path installed() const { return installer.installedRoot() / kCode / kRelease; }
    // Everything below the installed root except the resource folders' own names.
    std::vector<std::string> tree() const {
        std::vector<std::string> names;
        // Before the first install the root doesn't exist, and iterating over it would throw.
        if (!fs::exists(installer.installedRoot())) {
            return names;
        }
        for (const auto& entry : fs::recursive_directory_iterator(installer.installedRoot())) {
            names.push_back(entry.path().lexically_relative(installer.installedRoot()).string());
        }
        // A directory is iterated in no fixed order, so two lists can only be compared once
        // sorted. They hold paths, not file contents.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_P(ResourceInstaller, InstallsAValidPackageWithItsReceiptAndReportsProgress) {
    Package package;
    package.files["payload/device/big.bin"] = std::string(150000, 'x');
    const std::string archive = tarArchive(package.entries());
    ResourceDownloadGrant grant =
        grantFor(*transport, kCode, kRelease, archive, package.manifest());
    std::vector<ResourceInstallationProgress> reports;
    installer.install(grant, [&](const auto& report) { reports.push_back(report); }, {});

    EXPECT_TRUE(installer.isInstalled(kCode, kRelease, std::nullopt));
    EXPECT_TRUE(fs::exists(installed() / ".mirel-installation.json"));
    std::ifstream model(installed() / "payload/device/model.glb");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(model), {}), "model bytes");
    // The installed folder is open to its owner only: group and others have no rights on it.
    EXPECT_EQ((fs::status(installed()).permissions() & fs::perms::all), fs::perms::owner_all);
    ASSERT_GE(reports.size(), 3u);
    const auto total = static_cast<std::int64_t>(archive.size());
    EXPECT_EQ(reports.front(), (ResourceInstallationProgress{kCode, 0, total}));
    // The 150000-byte file makes the archive longer than 65536 bytes, so there is a step between
    // the report of 0 and the one of the full size.
    EXPECT_EQ(reports[1], (ResourceInstallationProgress{kCode, 65536, total}));
    EXPECT_EQ(reports.back(), (ResourceInstallationProgress{kCode, total, total}));
    // The staging folder lies under the same root while an install runs, and must be gone after a
    // success.
    for (const std::string& name : tree()) {
        EXPECT_EQ(name.find(".staging-"), std::string::npos) << name;
    }

    // Installed again with the same digests: nothing is downloaded.
    installer.install(grant, {}, {});
    // Still the one download of the first call.
    EXPECT_EQ(transport->downloads, 1);
    // A changed manifest makes the installed check false.
    std::ofstream(installed() / "manifest.json", std::ios::app) << " ";
    EXPECT_FALSE(installer.isInstalled(kCode, kRelease, "any"));
}

TEST_P(ResourceInstaller, ANewerCopyOfTheSameVersionReplacesTheOld) {
    Package first;
    installer.install(
        grantFor(*transport, kCode, kRelease, tarArchive(first.entries()), first.manifest()), {},
        {});
    Package second;
    // Other bytes mean other digests, so the second install isn't skipped as already present
    // although code and release are the same.
    second.files["payload/device/model.glb"] = "better model";
    installer.install(
        grantFor(*transport, kCode, kRelease, tarArchive(second.entries()), second.manifest()), {},
        {});
    std::ifstream model(installed() / "payload/device/model.glb");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(model), {}), "better model");
    // The old copy is moved aside under a name with ".invalid-" while the new one takes its place;
    // none may remain beside it.
    for (const auto& entry : fs::directory_iterator(installer.installedRoot() / kCode)) {
        EXPECT_EQ(entry.path().filename().string().find(".invalid-"), std::string::npos);
    }
}

// Installs a good copy, then tries each hostile package over it. Every case must end with the same
// failure and leave both the list of installed paths and the installed check as they were.
TEST_P(ResourceInstaller, HostilePackagesAreRefusedAndTheInstalledCopyStays) {
    Package good;
    installer.install(
        grantFor(*transport, kCode, kRelease, tarArchive(good.entries()), good.manifest()), {}, {});
    const std::vector<std::string> before = tree();

    // make runs only when its case is tried, so each archive enters the transport just before its
    // own install and not while the table is built.
    struct Case {
        const char* name;
        std::function<ResourceDownloadGrant()> make;
    };
    // Each hostile package differs from the installed one, so none is skipped as installed.
    Package package;
    package.files["payload/device/model.glb"] = "another model";
    std::vector<TarEntry> base = package.entries();
    // Packs the given entries but keeps the manifest of the unchanged package. The grant is made
    // from the finished archive, so its checksum fits and the entries alone can cause the refusal.
    // The inner lambda holds copies, because it runs long after this call has returned.
    auto withEntries = [&](std::vector<TarEntry> entries) {
        const std::string manifest = package.manifest();
        return [this, entries, manifest] {
            return grantFor(*transport, kCode, kRelease, tarArchive(entries), manifest);
        };
    };
    auto plus = [&base](TarEntry extra) {
        std::vector<TarEntry> entries = base;
        entries.push_back(std::move(extra));
        return entries;
    };
    // Index 0 is the manifest, 1 info.json and 2 model.glb.
    auto replaced = [&base](std::size_t index, TarEntry entry) {
        std::vector<TarEntry> entries = base;
        entries[index] = std::move(entry);
        return entries;
    };
    std::vector<TarEntry> many = base;
    // The base already holds three entries, so these take the archive past the limit of 512.
    for (int index = 0; index < 511; ++index) {
        many.push_back({"extra/" + std::to_string(index), "x"});
    }
    // After path and data an entry can give the tar type ('0' file, '2' symbolic link, '5'
    // directory), a flag that spoils the header sum, and the text of the size field. Tar sizes are
    // octal: 2000000001 means 268435457 bytes, one more than 256 MiB, though the entry carries no
    // data.
    const std::vector<Case> cases = {
        {"path escape", withEntries(plus({"../outside.txt", "x"}))},
        {"absolute path", withEntries(plus({"/etc/passwd", "x"}))},
        {"dot chunk", withEntries(plus({"./manifest.json", "{}"}))},
        {"empty chunk", withEntries(plus({"payload//x", "x"}))},
        {"symbolic link entry", withEntries(plus({"payload/link", "", '2'}))},
        {"directory entry", withEntries(plus({"payload/dir", "", '5'}))},
        {"oversize entry", withEntries(plus({"payload/big", "", '0', false, "2000000001"}))},
        {"negative size", withEntries(plus({"payload/neg", "", '0', false, "-1"}))},
        {"bad header sum", withEntries(plus({"payload/x", "x", '0', true}))},
        {"unlisted file", withEntries(plus({"payload/unlisted", "x"}))},
        {"unlisted hidden file", withEntries(plus({"payload/device/.hidden", "x"}))},
        {"unlisted file in a hidden folder", withEntries(plus({".hooks/run.sh", "#!/bin/sh"}))},
        {"a file then a folder of its name",
         withEntries(plus({"payload/device/model.glb/inner", "x"}))},
        {"a folder then a file of its name", withEntries(plus({"payload/device", "x"}))},
        {"listed file missing", withEntries({base[0], base[1]})},
        {"file changed", withEntries(replaced(1, {base[1].path, base[1].data + "!"}))},
        {"no manifest", withEntries({base[1], base[2]})},
        {"513 entries", withEntries(many)},
        {"no end blocks",
         [&] {
             return grantFor(*transport, kCode, kRelease, tarArchive(base, false),
                             package.manifest());
         }},
        {"truncated",
         [&] {
             // Cut before the grant is made, so the checksum and the byte count fit the shortened
             // archive and only its structure can give it away.
             std::string archive = tarArchive(base);
             archive.resize(archive.size() - 1500);
             return grantFor(*transport, kCode, kRelease, archive, package.manifest());
         }},
        {"duplicate manifest, the last one wrong",
         withEntries(plus({"manifest.json", R"({"schemaVersion":{"major":1,"minor":0}})"}))},
        {"package checksum wrong",
         [&] {
             // In this case the archive is sound and the grant is altered instead, as it is for
             // the byte count, the dot release and the oversize package.
             ResourceDownloadGrant grant =
                 grantFor(*transport, kCode, kRelease, tarArchive(base), package.manifest());
             grant.objects[0].checksum = digest("something else");
             return grant;
         }},
        {"byte count short",
         [&] {
             ResourceDownloadGrant grant =
                 grantFor(*transport, kCode, kRelease, tarArchive(base), package.manifest());
             grant.objects[0].byteCount -= 1;
             return grant;
         }},
        {"schema 1.1",
         [&] {
             // The nine characters replaced are exactly "minor":0 with its quotes. The new text
             // goes into both the archive and the grant, so the two agree and only the schema
             // version is wrong.
             std::string manifest = package.manifest();
             manifest.replace(manifest.find(R"("minor":0)"), 9, R"("minor":1)");
             return grantFor(*transport, kCode, kRelease,
                             tarArchive(replaced(0, {"manifest.json", manifest})), manifest);
         }},
        {"grant for a dot release",
         [&] {
             ResourceDownloadGrant grant =
                 grantFor(*transport, kCode, kRelease, tarArchive(base), package.manifest());
             // Grant and object get the same release, so they don't contradict each other. As a
             // folder name "." would mean the resource's own folder.
             grant.releaseVersion = ".";
             grant.objects[0].releaseVersion = ".";
             return grant;
         }},
        {"oversize package",
         [&] {
             ResourceDownloadGrant grant =
                 grantFor(*transport, kCode, kRelease, tarArchive(base), package.manifest());
             // Only the announced size is over the limit, by one byte; the archive itself stays
             // small.
             grant.objects[0].byteCount = MirelResourcePackageInstaller::kMaximumPackageBytes + 1;
             return grant;
         }},
    };
    for (const Case& item : cases) {
        // Whatever is wrong, code and message are the same, so the name of the case is added to
        // each check. An exception of another type would end the whole test.
        ResourceDownloadGrant grant = item.make();
        try {
            installer.install(grant, {}, {});
            ADD_FAILURE() << item.name << " was installed";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.code, ProjectOperationFailure::Code::resourceAccessDenied)
                << item.name;
            EXPECT_EQ(failure.message, "The resource package failed integrity verification.")
                << item.name;
        }
        EXPECT_EQ(tree(), before) << item.name;
        EXPECT_TRUE(installer.isInstalled(kCode, kRelease, std::nullopt)) << item.name;
    }
    // 512 entries in all are accepted.
    std::vector<TarEntry> full = base;
    Package big;
    // The manifest, the two default files and these 509 make exactly 512. All are listed in the
    // manifest, so the number is the only thing under test.
    for (int index = 0; index < 509; ++index) {
        big.files["extra/" + std::to_string(index)] = "x";
    }
    const std::string bigArchive = tarArchive(big.entries());
    EXPECT_NO_THROW(installer.install(
        grantFor(*transport, kCode, kRelease, bigArchive, big.manifest()), {}, {}));
}

// The counterpart of the hidden files refused above: being listed in the manifest decides, not the
// dot in the name.
TEST_P(ResourceInstaller, HiddenFilesTheManifestListsAreInstalled) {
    Package package;
    package.files["payload/device/.settings/colour.json"] = "{}";
    installer.install(
        grantFor(*transport, kCode, kRelease, tarArchive(package.entries()), package.manifest()),
        {}, {});
    EXPECT_TRUE(fs::exists(installed() / "payload/device/.settings/colour.json"));
}

TEST_P(ResourceInstaller, LeftoversOfAStoppedProcessGoButARunningCallsStay) {
    // Sets up what earlier calls may leave: staging folders directly under the root, and copies
    // moved aside inside a resource's folder. Of each kind one is unlocked and one is locked.
    const fs::path root = installer.installedRoot();
    fs::create_directories(root / ".staging-left" / "device.payload");
    std::ofstream(root / ".staging-left" / "device.mirelresource") << "partial";
    fs::create_directories(root / ".staging-running");
    // Copies an install moved aside before it was killed, and one a running install holds.
    fs::create_directories(root / "other.device" / ".invalid-left" / "payload");
    fs::create_directories(root / "other.device" / ".invalid-running");
    // A call in progress holds its staging folder (and a copy it moved aside) locked.
    const int held = ::open((root / ".staging-running").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const int heldAside =
        ::open((root / "other.device" / ".invalid-running").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(heldAside, 0);
    ASSERT_EQ(::flock(heldAside, LOCK_EX), 0);
    Package package;
    // Installs another resource than other.device, which shows that the clean-up covers the
    // folders of all resources and not just its own.
    installer.install(
        grantFor(*transport, kCode, kRelease, tarArchive(package.entries()), package.manifest()),
        {}, {});
    EXPECT_FALSE(fs::exists(root / ".staging-left"));
    EXPECT_TRUE(fs::exists(root / ".staging-running"));
    EXPECT_FALSE(fs::exists(root / "other.device" / ".invalid-left"));
    EXPECT_TRUE(fs::exists(root / "other.device" / ".invalid-running"));
    ::close(held);
    ::close(heldAside);
}

TEST_P(ResourceInstaller, AnswersThatCannotBeVerifiedAndCancellation) {
    Package package;
    ResourceDownloadGrant grant =
        grantFor(*transport, kCode, kRelease, tarArchive(package.entries()), package.manifest());
    // A reference into the transport, so the changes below take effect on the next download with
    // the same grant.
    auto& served = transport->packages.begin()->second;
    // In turn a wrong type, a wrong status with the right type, and no type. The message differs
    // from the one for a package that was received and found bad.
    for (auto [status, type] : {std::pair<long, std::string>{200, "application/octet-stream"},
                                {206, "application/vnd.mirel.resource+tar"},
                                {200, ""}}) {
        served.status = status;
        served.contentType = type;
        try {
            installer.install(grant, {}, {});
            ADD_FAILURE();
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "Mirel could not verify resource access.");
        }
    }
    served.status = 200;
    served.contentType = "application/vnd.mirel.resource+tar; charset=binary";
    std::stop_source stop;
    // Stopped before install is called, so the call must end with OperationCancelled and leave
    // nothing installed.
    stop.request_stop();
    EXPECT_THROW(installer.install(grant, {}, stop.get_token()), support::OperationCancelled);
    EXPECT_FALSE(installer.isInstalled(kCode, kRelease, std::nullopt));
    // Names that would lead out of the resource's folder give false rather than an exception.
    EXPECT_FALSE(installer.isInstalled("..", kRelease, std::nullopt));
    EXPECT_FALSE(installer.isInstalled(kCode, ".", std::nullopt));
}

TEST_P(ResourceInstaller, DigestsMatchOnlyInTheirExactLowerCaseForm) {
    Package package;
    const ResourceDownloadGrant good =
        grantFor(*transport, kCode, kRelease, tarArchive(package.entries()), package.manifest());
    const auto upper = [](std::string text) {
        for (char& character : text) {
            // toupper is undefined for negative values, and char may be signed, hence the step
            // through unsigned char.
            character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
        }
        return text;
    };
    // Drops the seven characters of "sha256:" and keeps the hex digits.
    const std::string hex = good.objects[0].checksum.substr(7);
    // Three spellings of the right digest: upper-case digits, all in upper case, and without the
    // prefix. Each must be refused as if the digest were wrong.
    for (const std::string& checksum : {"sha256:" + upper(hex), upper("sha256:" + hex), hex}) {
        ResourceDownloadGrant grant = good;
        grant.objects[0].checksum = checksum;
        try {
            installer.install(grant, {}, {});
            ADD_FAILURE() << checksum << " was accepted";
        } catch (const ProjectOperationFailure& failure) {
            EXPECT_EQ(failure.message, "The resource package failed integrity verification.");
        }
    }
    // A file digest in the manifest is compared the same way.
    const std::string manifest = package.manifest();
    // Finds the first file digest in the manifest; the 64 characters after the prefix are its hex
    // digits.
    const std::size_t at = manifest.find("sha256:") + 7;
    const std::string upperManifest =
        manifest.substr(0, at) + upper(manifest.substr(at, 64)) + manifest.substr(at + 64);
    std::vector<TarEntry> entries = package.entries();
    // Entry 0 is the manifest. The grant below is made from the same altered text, so only the
    // spelling of the file digest is left to object to.
    entries[0].data = upperManifest;
    EXPECT_THROW(
        installer.install(grantFor(*transport, kCode, kRelease, tarArchive(entries), upperManifest),
                          {}, {}),
        ProjectOperationFailure);
    EXPECT_FALSE(installer.isInstalled(kCode, kRelease, std::nullopt));
    // The same package in its plain form installs, so the refusals above were due to the spelling
    // and left nothing in the way.
    installer.install(
        grantFor(*transport, kCode, kRelease, tarArchive(package.entries()), package.manifest()),
        {}, {});
    EXPECT_TRUE(installer.isInstalled(kCode, kRelease, std::nullopt));
}

// A manifest that can't be decoded ends as JSONDecodingFailure, unlike a readable one that doesn't
// fit its package, which ends as ProjectOperationFailure.
TEST_P(ResourceInstaller, AManifestOfTheWrongShapeIsADecodingFailure) {
    for (const std::string& manifest : {
             // In turn: no JSON, an array at the top, no schemaVersion, a number as resourceCode,
             // and a file entry with nothing but path and checksum.
             std::string("not json"),
             std::string("[]"),
             std::string(
                 R"({"resourceCode":"device.phone-1","releaseVersion":"2024.1","files":[]})"),
             std::string(R"({"schemaVersion":{"major":1,"minor":0},"resourceCode":7,)"
                         R"("releaseVersion":"2024.1","files":[]})"),
             std::string(
                 R"({"schemaVersion":{"major":1,"minor":0},"resourceCode":"device.phone-1",)"
                 R"("releaseVersion":"2024.1","files":[{"path":"a","checksum":"x"}]})"),
         }) {
        // The manifest is the only entry and the grant is made from the same text, so decoding is
        // reached with matching digests.
        const std::vector<TarEntry> entries{{"manifest.json", manifest}};
        EXPECT_THROW(
            installer.install(grantFor(*transport, kCode, kRelease, tarArchive(entries), manifest),
                              {}, {}),
            scene::JSONDecodingFailure)
            << manifest;
    }
    EXPECT_TRUE(tree().empty() || !fs::exists(installed()));
}

// Packages of several MiB: more than the concurrent unpacking holds in memory at once.
TEST_P(ResourceInstaller, LargePackagesInstallWholeOrNotAtAll) {
    // Makes repeatable bytes from a seed. The state wraps at 32 bits, which is defined for
    // unsigned numbers, and its top eight bits become the byte. Each file gets its own seed, so
    // mixed-up or misplaced buffers show in the comparison, which a file of equal bytes would
    // hide.
    const auto varied = [](std::size_t size, std::uint32_t seed) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<char>(seed >> 24);
        }
        return bytes;
    };
    Package package;
    // The files have 3145735, 3146735 and 3147735 bytes and so end 7, 495 and 471 bytes into their
    // last block.
    for (std::uint32_t index = 0; index < 3; ++index) {
        // Sizes off the 512-byte blocks, so entries straddle the buffers at odd places.
        package.files["payload/device/part" + std::to_string(index) + ".bin"] =
            varied((3u << 20) + 1000 * index + 7, index);
    }
    const std::string archive = tarArchive(package.entries());
    // While it downloads, the package is held only in memory; unpacked afterwards, it is a file
    // in the staging folder.
    bool sawPackageFile = false;
    // Runs as the progress callback, because the staging folder exists only during the install.
    // Once the file has been seen, the flag stays true.
    const auto lookForPackageFile = [&](const ResourceInstallationProgress&) {
        for (const auto& entry : fs::directory_iterator(installer.installedRoot())) {
            sawPackageFile =
                sawPackageFile || fs::exists(entry.path() / (kCode + ".mirelresource"));
        }
    };
    installer.install(grantFor(*transport, kCode, kRelease, archive, package.manifest()),
                      lookForPackageFile, {});
    EXPECT_EQ(sawPackageFile,
              GetParam() == MirelResourcePackageInstaller::Unpacking::afterDownload);
    for (const auto& [path, bytes] : package.files) {
        std::ifstream file(installed() / path, std::ios::binary);
        // Compared with == inside EXPECT_TRUE, so a mismatch prints the path and not megabytes of
        // content.
        EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(file), {}) == bytes) << path;
    }
    const std::vector<std::string> before = tree();

    // A broken header after 9 MiB, a changed byte in the last file and a cancellation halfway
    // each leave the installed copy as it was.
    Package changed = package;
    // Flips one bit of the last byte. The archive is packed from this copy but granted with the
    // manifest of the original, so the digest of part2.bin no longer fits.
    changed.files["payload/device/part2.bin"].back() ^= 1;
    std::vector<TarEntry> brokenEntries = package.entries();
    // The flag spoils the header sum of an entry behind all the others, so the good files come
    // first.
    brokenEntries.push_back({"payload/device/late.bin", "x", '0', true});
    std::stop_source cancel;
    // Asks for the stop from inside the download, once more than half has arrived. The size is
    // that of the first archive; the one being installed is only slightly longer.
    const auto cancelHalfway = [&](const ResourceInstallationProgress& report) {
        if (report.receivedByteCount > static_cast<std::int64_t>(archive.size() / 2)) {
            cancel.request_stop();
        }
    };
    EXPECT_THROW(installer.install(grantFor(*transport, kCode, kRelease, tarArchive(brokenEntries),
                                            package.manifest()),
                                   {}, {}),
                 ProjectOperationFailure);
    EXPECT_THROW(installer.install(grantFor(*transport, kCode, kRelease,
                                            tarArchive(changed.entries()), package.manifest()),
                                   {}, {}),
                 ProjectOperationFailure);
    // The package has to differ from the installed one. Otherwise install would skip the download,
    // no report would pass the halfway mark and nothing would be cancelled.
    Package other = package;
    other.files["payload/device/extra.bin"] = "extra";
    EXPECT_THROW(installer.install(grantFor(*transport, kCode, kRelease,
                                            tarArchive(other.entries()), other.manifest()),
                                   cancelHalfway, cancel.get_token()),
                 support::OperationCancelled);
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(installer.isInstalled(kCode, kRelease, std::nullopt));
}

// A grant must hold exactly one object, and that object's release must be the grant's own. The
// three bad grants have no object, the same object twice, and an object of release 2024.2 in a
// grant for 2024.1.
TEST_P(ResourceInstaller, GrantsAreCheckedBeforeAnythingIsWritten) {
    Package package;
    ResourceDownloadGrant grant =
        grantFor(*transport, kCode, kRelease, tarArchive(package.entries()), package.manifest());
    ResourceDownloadGrant none = grant;
    none.objects.clear();
    ResourceDownloadGrant twice = grant;
    twice.objects.push_back(grant.objects[0]);
    ResourceDownloadGrant other = grant;
    other.objects[0].releaseVersion = "2024.2";
    for (const ResourceDownloadGrant& bad : {none, twice, other}) {
        EXPECT_THROW(installer.install(bad, {}, {}), ProjectOperationFailure);
    }
    // Not even the root folder may exist, so neither building the installer nor a refused grant
    // writes to the disk.
    EXPECT_FALSE(fs::exists(folder.path() / "Mirel"));
}

// Runs each test above once per way of unpacking. The names replace the plain index that
// GoogleTest would add, and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    BothUnpackings, ResourceInstaller,
    ::testing::Values(MirelResourcePackageInstaller::Unpacking::whileDownloading,
                      MirelResourcePackageInstaller::Unpacking::afterDownload),
    [](const auto& info) {
        return info.param == MirelResourcePackageInstaller::Unpacking::whileDownloading
                   ? std::string("WhileDownloading")
                   : std::string("AfterDownload");
    });

}  // namespace
}  // namespace mirel::downloads::testing
