/*
 * Redirects the process to a throwaway home and checks which folder an export dialog would start
 * in for a given MIME type. TemporaryHome must be alive before the first lookup, because the
 * standard locations are worked out from the environment it changes. The test then runs in two
 * stages, first with no user folders, where each type falls back to home, then with the folders
 * made, where the part before the slash picks one.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Mirel/Workspace/Export/QtExportDestinationDialogs.h"
#include "TestSupport/TestSupport.h"

namespace mirel::workspace {
namespace {

namespace fs = std::filesystem;

// Points HOME and XDG_CONFIG_HOME (where the user's folder names are read) at a temporary home
// for the test's length.
class TemporaryHome {
public:
    // Both old values are saved before either variable is overwritten, since the destructor has no
    // other source for them.
    TemporaryHome() {
        remember("HOME", home_);
        remember("XDG_CONFIG_HOME", config_);
        setenv("HOME", folder_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder_.path() / "config").c_str(), 1);
    }
    // The body runs before the members are destroyed, so the variables stop naming the folder
    // while folder_ still exists.
    ~TemporaryHome() {
        restore("HOME", home_);
        restore("XDG_CONFIG_HOME", config_);
    }
    const fs::path& path() const { return folder_.path(); }

private:
    // The value is copied because a later setenv may invalidate the pointer from getenv. An unset
    // variable leaves the optional empty.
    static void remember(const char* name, std::optional<std::string>& value) {
        if (const char* current = std::getenv(name)) {
            value = current;
        }
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            // A variable that was unset is removed again, since an empty value is not the same as
            // an absent one.
            unsetenv(name);
        }
    }

    mirel::testing::TemporaryDirectory folder_;
    std::optional<std::string> home_;
    std::optional<std::string> config_;
};

TEST(QtExportDestinationDialogsTest, PanelsOpenInTheFolderForTheOutputElseAtHome) {
    const TemporaryHome home;
    const QString root = QString::fromStdString(home.path().string());
    // None of the user's folders exists yet: every panel opens at home, never in the working
    // folder of the process.
    for (const char* type : {"video/mp4", "image/png", "application/json"}) {
        SCOPED_TRACE(type);
        // Comparing as QDir keeps a trailing slash from mattering.
        EXPECT_EQ(QDir(QtExportDestinationDialogs::startingFolder(type)), QDir(root));
    }
    // writableLocation gives a path whether or not the folder exists, so these can be asked for
    // before mkpath makes them.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Stops the test before mkpath if the redirection did not reach Qt.
    ASSERT_TRUE(movies.startsWith(root));
    ASSERT_TRUE(QDir().mkpath(movies) && QDir().mkpath(pictures) && QDir().mkpath(documents));
    EXPECT_EQ(QtExportDestinationDialogs::startingFolder("video/mp4"), movies);
    EXPECT_EQ(QtExportDestinationDialogs::startingFolder("video/quicktime"), movies);
    EXPECT_EQ(QtExportDestinationDialogs::startingFolder("image/tiff"), pictures);
    EXPECT_EQ(QtExportDestinationDialogs::startingFolder("application/json"), documents);
}

}  // namespace
}  // namespace mirel::workspace
