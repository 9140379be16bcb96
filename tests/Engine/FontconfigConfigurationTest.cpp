#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
            // The new configuration was loaded on a thread of its own, not the caller's.
            EXPECT_FALSE(FontconfigConfiguration::lastLoadedOnCallingThreadForTesting());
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

// A periodic look after a font change serves the current configuration at once and loads the
// new one elsewhere; a thread that holds a lease is never made to wait for a load.
TEST(FontconfigConfiguration, AChangeLoadsElsewhereWhileTheCurrentConfigurationServes) {
    const auto system = FontLibrary::shared().findByPostScriptName("Inter-Bold");
    ASSERT_TRUE(system.has_value()) << "fonts-inter is installed";
    PrivateFontsFolder folder;
    const std::uint64_t before = FontconfigConfiguration::acquire().generation();
    std::filesystem::create_directories(folder.fonts());
    std::filesystem::copy_file(system->file, folder.fonts() / "Inter-Bold.otf");
    {
        // Held here, the lock keeps any load from ending: a rescan from this thread is served
        // the configuration it has, without waiting.
        const FontconfigConfiguration held = FontconfigConfiguration::acquire();
        EXPECT_EQ(FontconfigConfiguration::acquireRescanned().generation(), before);
    }
    // The load begun ends on its own; acquire() sees its configuration once it is current.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (FontconfigConfiguration::acquire().generation() == before &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_NE(FontconfigConfiguration::acquire().generation(), before);
    EXPECT_FALSE(FontconfigConfiguration::lastLoadedOnCallingThreadForTesting());
    FontLibrary library;
    EXPECT_TRUE(library.findByPostScriptName("Inter-Bold").has_value());
}

}  // namespace
}  // namespace mirel::engine
