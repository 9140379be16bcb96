/*
 * Checks which installed payload folders the locator gives out. The tests build a small install
 * tree in a temporary folder, ask for a payload, and ask again with one part missing, replaced or
 * reached through a link. An answer needs a regular receipt file and a real payload folder, with
 * no symbolic link standing in for either or for the root above them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Mirel/Downloads/MirelInstalledResourceLocator.h"
#include "TestSupport/TestSupport.h"

// The file's own namespace keeps its using-directive from reaching other sources.
namespace mirel::downloads::resourcelocatortest {
namespace {

namespace fs = std::filesystem;
using namespace MirelInstalledResourceLocator;

class MirelInstalledResourceLocatorTest : public ::testing::Test {
protected:
    // Only forms the path and creates nothing, so it can also serve as the expected value.
    fs::path version(const std::string& code, const std::string& release) {
        return mirel() / "Resources" / "Installed" / code / release;
    }
    fs::path install(const std::string& code, const std::string& release, const std::string& kind) {
        // This local hides the member of the same name; version() still starts from the member.
        const fs::path folder = version(code, release);
        fs::create_directories(folder / "payload" / kind);
        // An answer despite this text shows that the receipt's presence counts, not its content.
        std::ofstream(folder / ".mirel-installation.json") << "not even JSON";
        return folder;
    }
    fs::path mirel() const { return folder.path() / "Mirel"; }

    // Before "::" only namespaces and types are looked up, so the method mirel() does not hide the
    // namespace here.
    mirel::testing::TemporaryDirectory folder;
};

TEST_F(MirelInstalledResourceLocatorTest, FindsAnInstalledPayloadByItsReceiptFile) {
    install("phone", "1.0", "device");
    EXPECT_EQ(devicePayloadDirectory("phone", "1.0", mirel()),
              version("phone", "1.0") / "payload" / "device");
    EXPECT_FALSE(templatePayloadDirectory("phone", "1.0", mirel()));
    EXPECT_FALSE(devicePayloadDirectory("phone", "2.0", mirel()));
    // An empty code, one of 129 characters and codes with ".." or a slash must give no folder, and
    // must not throw either.
    for (const std::string& code :
         {std::string(), std::string(129, 'a'), std::string("a..b"), std::string("a/b")}) {
        EXPECT_FALSE(devicePayloadDirectory(code, "1.0", mirel())) << code;
    }
}

TEST_F(MirelInstalledResourceLocatorTest, RefusesMissingReceiptsAndSymbolicLinks) {
    const fs::path phone = install("phone", "1.0", "device");
    fs::remove(phone / ".mirel-installation.json");
    EXPECT_FALSE(devicePayloadDirectory("phone", "1.0", mirel()));
    // The payload stays intact throughout, so the receipt alone decides. A folder under its name
    // is no receipt.
    fs::create_directory(phone / ".mirel-installation.json");
    EXPECT_FALSE(devicePayloadDirectory("phone", "1.0", mirel()));
    fs::remove(phone / ".mirel-installation.json");
    // The link is made before its target, but at the check it leads to a regular file: the link
    // itself is refused.
    fs::create_symlink(folder.path() / "elsewhere", phone / ".mirel-installation.json");
    std::ofstream(folder.path() / "elsewhere") << "{}";
    EXPECT_FALSE(devicePayloadDirectory("phone", "1.0", mirel()));

    // A payload that is a file, or a link to a folder.
    const fs::path tablet = install("tablet", "1.0", "template");
    std::ofstream(tablet / "payload" / "device") << "file";
    EXPECT_FALSE(devicePayloadDirectory("tablet", "1.0", mirel()));
    const fs::path watch = install("watch", "1.0", "template");
    fs::create_directory_symlink(watch / "payload" / "template", watch / "payload" / "device");
    EXPECT_FALSE(devicePayloadDirectory("watch", "1.0", mirel()));
}

TEST_F(MirelInstalledResourceLocatorTest, AFolderAboveThatIsALinkHidesEverything) {
    install("phone", "1.0", "device");
    const fs::path linked = folder.path() / "Linked";
    // The install is complete and the link leads straight to it, so only the way there is at
    // fault.
    fs::create_directory_symlink(mirel(), linked);
    EXPECT_FALSE(devicePayloadDirectory("phone", "1.0", linked));
}

}  // namespace
}  // namespace mirel::downloads::resourcelocatortest
