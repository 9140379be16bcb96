#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Mirel/Engine/FontLibrary.h"
#include "Mirel/Engine/FontconfigConfiguration.h"
#include "TestSupport/TestSupport.h"

namespace mirel::engine {
namespace {

// Points fontconfig at a configuration of one (not yet existing) fonts folder for the test, and
// back at the system's afterwards.
class PrivateFontsFolder {
public:
    PrivateFontsFolder() {
        std::ofstream(directory_.path() / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>"
            << "<dir>" << fonts().string() << "</dir><cachedir>"
            << (directory_.path() / "cache").string() << "</cachedir></fontconfig>\n";
        ::setenv("FONTCONFIG_FILE", (directory_.path() / "fonts.conf").c_str(), 1);
        FontconfigConfiguration::reloadForTesting();
    }
    ~PrivateFontsFolder() {
        ::unsetenv("FONTCONFIG_FILE");
        FontconfigConfiguration::reloadForTesting();
    }
    std::filesystem::path fonts() const { return directory_.path() / "fonts"; }

private:
    testing::TemporaryDirectory directory_;
};

// Fonts installed and removed while the process runs are found and gone at the next rescan, while
// another thread keeps looking fonts up in the configurations being replaced.
TEST(FontconfigConfiguration, FontsInstalledWhileRunningAreFoundAfterARescan) {
    const auto system = FontLibrary::shared().findByPostScriptName("Inter-Bold");
    ASSERT_TRUE(system.has_value()) << "fonts-inter is installed";
    FontLibrary library;
    {
        PrivateFontsFolder folder;
        EXPECT_FALSE(library.findByPostScriptName("Inter-Bold").has_value());

        std::atomic<bool> stop = false;
        std::atomic<int> lookups = 0;
        std::thread reader([&] {
            while (!stop) {
                (void)library.findByPostScriptName("Inter-Bold");
                (void)library.fallbackFor(U'A', FontFaceInfo{});
                ++lookups;
            }
        });
        for (int round = 0; round < 4; ++round) {
            std::filesystem::create_directories(folder.fonts());
            std::filesystem::copy_file(system->file, folder.fonts() / "Inter-Bold.otf");
            const auto installed = [&] {
                (void)FontconfigConfiguration::acquireRescanned();
                return library.findByPostScriptName("Inter-Bold");
            }();
            ASSERT_TRUE(installed.has_value()) << round;
            EXPECT_EQ(installed->file, (folder.fonts() / "Inter-Bold.otf").string());
            EXPECT_EQ(library.fallbackFor(U'A', FontFaceInfo{}), installed);

            std::filesystem::remove_all(folder.fonts());
            (void)FontconfigConfiguration::acquireRescanned();
            EXPECT_FALSE(library.findByPostScriptName("Inter-Bold").has_value()) << round;
        }
        while (lookups < 8) {
            std::this_thread::yield();
        }
        stop = true;
        reader.join();
    }
    EXPECT_EQ(library.findByPostScriptName("Inter-Bold"), system);  // the system's fonts again
}

}  // namespace
}  // namespace mirel::engine
