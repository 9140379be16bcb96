/*
 * Checks the parts of a start that need no window: the language read from the environment, the
 * project library and its failures, the wording of a failed start, render folders and notification
 * routes. The library and folder tests run inside a temporary home and look at real files and
 * modes there. Tests that switch the shared interface language set it back to English, because
 * that object outlives the test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "App/AppTestSupport.h"
#include "Mirel/App/Launch/DesktopLanguage.h"
#include "Mirel/App/Launch/MirelProjectLibraryComposition.h"
#include "Mirel/App/Launch/MirelRenderOutputComposition.h"
#include "Mirel/App/Notifications/MirelSystemNotificationDestination.h"
#include "Mirel/App/Windows/StartupFailureReason.h"
#include "Mirel/Settings/Library/ProjectLibraryLocationRecords.h"
#include "Mirel/Support/FileOperationFailure.h"
#include "Mirel/Widgets/Localization.h"

namespace mirel::app {
namespace {

TEST(DesktopLanguage, TheFirstSetVariableDecidesAndChineseLocalesStartWithZh) {
    struct Case {
        std::map<std::string, std::string> environment;
        bool chinese;
    };
    // LANGUAGE, LC_ALL and LC_MESSAGES each win over LANG here, and an empty LANGUAGE is passed
    // over as if unset. A LANGUAGE list is judged by its first entry: "en_GB:zh_CN" gives false
    // even with a Chinese LANG.
    const Case cases[] = {
        {{}, false},
        {{{"LANG", "zh_CN.UTF-8"}}, true},
        {{{"LANG", "en_US.UTF-8"}}, false},
        {{{"LANGUAGE", "zh_CN:en"}, {"LANG", "en_US.UTF-8"}}, true},
        {{{"LANGUAGE", "en_GB:zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, false},
        {{{"LANGUAGE", ""}, {"LC_ALL", "zh_TW.UTF-8"}}, true},
        {{{"LC_ALL", "C"}, {"LANG", "zh_CN.UTF-8"}}, false},
        {{{"LC_MESSAGES", "zh_CN.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, true},
        {{{"LANG", "C.UTF-8"}}, false},
    };
    for (const Case& test : cases) {
        // The lookup is passed in, so no row depends on the environment of the machine. nullopt
        // stands for an unset variable, which is different from one set to an empty string.
        const bool chinese = DesktopLanguage::prefersSimplifiedChinese(
            [&](const char* name) -> std::optional<std::string> {
                const auto entry = test.environment.find(name);
                if (entry == test.environment.end()) {
                    return std::nullopt;
                }
                return entry->second;
            });
        std::string described;
        for (const auto& [name, value] : test.environment) {
            described += name + "=" + value + " ";
        }
        EXPECT_EQ(chinese, test.chinese) << described;
    }
}

TEST(MirelProjectLibraryComposition, FirstStartCreatesThePrivateManagedLibrary) {
    // The home has to exist before make(), which takes no path and finds its folders through the
    // desktop's locations.
    testing::TemporaryDesktopHome home;
    const auto components = MirelProjectLibraryComposition::make();
    EXPECT_EQ(components.activation.libraryID, "managed-default");
    EXPECT_EQ(components.activation.source,
              ActivatedProjectLibraryLocation::Source::managedDefault);
    EXPECT_EQ(components.activation.directory, home.library());
    EXPECT_EQ(components.thumbnailDirectory, home.cacheHome() / "Mirel" / "ProjectThumbnails");
    for (const auto& folder : {components.activation.directory, components.thumbnailDirectory}) {
        struct stat status {};
        ASSERT_EQ(::stat(folder.c_str(), &status), 0) << folder;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        // The mask drops the file type bits that share st_mode with the permissions; what remains
        // must be access for the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
    }
    // A second start finds it as it is.
    EXPECT_EQ(MirelProjectLibraryComposition::make().activation.directory, home.library());
}

// Waits until the activation has ended, through its own signal.
void waitUntilActivated(MirelProjectLibraryComposition::StartupActivation& activation) {
    std::mutex mutex;
    std::condition_variable signalled;
    bool ended = false;
    // The mutex is not held across this call: an activation that has already ended runs the
    // callback at once on this thread, and locking a held std::mutex again would deadlock.
    activation.whenReady([&] {
        std::lock_guard lock(mutex);
        ended = true;
        // Notifying under the lock keeps the waiter from returning, and so destroying these
        // locals, while notify_one() still uses the condition variable.
        signalled.notify_one();
    });
    std::unique_lock lock(mutex);
    // The predicate covers a callback that ran before this wait began as well as a spurious
    // wake-up.
    signalled.wait(lock, [&] { return ended; });
}

TEST(MirelProjectLibraryComposition, TheStartActivatesTheLibraryAsideAndHandsOverItOrItsFailure) {
    {
        testing::TemporaryDesktopHome home;
        MirelProjectLibraryComposition::StartupActivation activation;
        waitUntilActivated(activation);
        // Ended, it answers a new request at once, on the caller's thread.
        std::thread::id answeredOn;
        activation.whenReady([&] { answeredOn = std::this_thread::get_id(); });
        EXPECT_EQ(answeredOn, std::this_thread::get_id());
        EXPECT_EQ(activation.take().activation.directory, home.library());
        // The result is handed over once; a second take() is a logic error, not an empty result.
        EXPECT_THROW(activation.take(), std::logic_error);
    }
    {
        // A damaged settings file: the start gets the failure to show, not a crash.
        testing::TemporaryDesktopHome home;
        const auto folder = home.dataHome() / "Mirel" / "Settings";
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        // The stream is a temporary, closed at the end of this statement, so the text is in the
        // file before its permissions change and the activation reads it.
        std::ofstream(folder / "project-library-location.json") << "{damaged";
        std::filesystem::permissions(
            folder / "project-library-location.json",
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        MirelProjectLibraryComposition::StartupActivation activation;
        waitUntilActivated(activation);
        EXPECT_THROW(activation.take(), settings::ProjectLibraryLocationFailure);
    }
}

TEST(MirelProjectLibraryComposition, ALibraryPathThatIsNotAFolderStopsTheStart) {
    testing::TemporaryDesktopHome home;
    // Only the parent is made, because fopen() creates no folders; the library path itself then
    // becomes an empty regular file.
    std::filesystem::create_directories(home.library().parent_path());
    std::FILE* file = std::fopen(home.library().c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // Copied out of the handler because the checks below need its error number. It stays empty if
    // make() succeeds.
    std::optional<support::FileOperationFailure> failure;
    try {
        MirelProjectLibraryComposition::make();
    } catch (const support::FileOperationFailure& caught) {
        failure = caught;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(home.library()));
    // The start-up alert says why in the interface language, not in the system's English.
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    // The reason is built while Chinese is set and kept as a string, so English is back before the
    // checks run.
    const QString reason = startupFailureReason(*failure);
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    EXPECT_EQ(reason.toStdString().find(std::strerror(failure->errorNumber())), std::string::npos);
    // No ASCII letter may appear, which catches English from any source; digits and punctuation
    // are allowed.
    EXPECT_TRUE(std::none_of(reason.begin(), reason.end(), [](QChar c) {
        return c.isLetter() && c.unicode() < 0x80;
    })) << reason.toStdString();
}

TEST(StartupFailureReason, EachErrorNumberReadsAsItsOwnReasonInBothLanguages) {
    struct Case {
        int errorNumber;
        const char* key;
    };
    // EACCES and EPERM share a key, so these eight numbers give seven reasons.
    const Case cases[] = {
        {EACCES, "app.startup.reason.permissionDenied"},
        {EPERM, "app.startup.reason.permissionDenied"},
        {EROFS, "app.startup.reason.readOnly"},
        {ENOSPC, "app.startup.reason.noSpace"},
        {ENOENT, "app.startup.reason.missing"},
        {ENOTDIR, "app.startup.reason.notAFolder"},
        {ELOOP, "app.startup.reason.symbolicLink"},
        {EIO, "app.startup.reason.inputOutput"},
    };
    for (const auto language :
         {widgets::InterfaceLanguage::english, widgets::InterfaceLanguage::simplifiedChinese}) {
        widgets::Localization::shared().setLanguage(language);
        for (const Case& test : cases) {
            const support::FileOperationFailure failure(support::FileOperationStep::createDirectory,
                                                        "/x/y", test.errorNumber);
            // Compared with the text of the key in the language just set, so that a reworded
            // translation does not break the test.
            EXPECT_EQ(startupFailureReason(failure), widgets::localized(test.key)) << test.key;
        }
        // ENOTTY has no row above and so gets the general reason, with the number filled in for
        // "code".
        const support::FileOperationFailure unusual(support::FileOperationStep::open, "/x/y",
                                                    ENOTTY);
        EXPECT_EQ(startupFailureReason(unusual),
                  widgets::localized("app.startup.reason.other", {{"code", ENOTTY}}));
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

TEST(MirelRenderOutputComposition, OnlyOtherLibrariesGetTheirOwnJobAndOutputFolders) {
    testing::TemporaryDesktopHome home;
    const std::filesystem::path data = home.dataHome() / "Mirel";
    const std::filesystem::path caches = home.cacheHome() / "Mirel";
    // The managed library uses the base folders for jobs and outputs, while "library-7" gets a
    // subfolder of each. Authorized outputs are shared by both, and previews are split by library
    // ID even for the managed one.
    const auto managed = MirelRenderOutputComposition::folders("managed-default");
    EXPECT_EQ(managed.authorizedOutputs, data / "AuthorizedRenderOutputs");
    EXPECT_EQ(managed.jobRecords, data / "RenderJobs");
    EXPECT_EQ(managed.managedOutputs, caches / "RenderOutputs");
    EXPECT_EQ(managed.previews, caches / "Previews" / "WorkspaceExport" / "managed-default");
    const auto other = MirelRenderOutputComposition::folders("library-7");
    EXPECT_EQ(other.authorizedOutputs, data / "AuthorizedRenderOutputs");
    EXPECT_EQ(other.jobRecords, data / "RenderJobs" / "library-7");
    EXPECT_EQ(other.managedOutputs, caches / "RenderOutputs" / "library-7");
    EXPECT_EQ(other.previews, caches / "Previews" / "WorkspaceExport" / "library-7");
}

TEST(MirelSystemNotificationDestination, RoutesNeedTheirValues) {
    using Kind = MirelSystemNotificationDestination::Kind;
    using Destination = MirelSystemNotificationDestination;
    struct Case {
        std::string route;
        std::optional<std::string> value;
        std::optional<std::string> context;
        std::optional<Destination> expected;
    };
    const Case cases[] = {
        {"workspace", "project_a", std::nullopt, Destination{Kind::workspace, "project_a", {}}},
        {"workspace", std::nullopt, std::nullopt, std::nullopt},
        {"workspace", "", std::nullopt, std::nullopt},
        {"workspace_conversation", "project_a", "turn_1",
         Destination{Kind::workspaceConversation, "project_a", "turn_1"}},
        {"workspace_export", "project_a", std::nullopt,
         Destination{Kind::workspaceExport, "project_a", std::nullopt}},
        {"app_message", "message_9", std::nullopt, Destination{Kind::appMessage, "message_9", {}}},
        {"reveal_file", "file:///tmp/out.mp4", std::nullopt,
         Destination{Kind::revealFile, "/tmp/out.mp4", {}}},
        {"reveal_file", "/tmp/out.mp4", std::nullopt,
         Destination{Kind::revealFile, "/tmp/out.mp4", {}}},
        {"reveal_file", "https://example.com/out.mp4", std::nullopt, std::nullopt},
        {"reveal_file", "out.mp4", std::nullopt, std::nullopt},
        {"support", std::nullopt, std::nullopt, Destination{Kind::support, {}, {}}},
        {"updates", "ignored", std::nullopt, Destination{Kind::updates, {}, {}}},
        {"dashboard", std::nullopt, std::nullopt, Destination{Kind::dashboard, {}, {}}},
        {"unknown", "x", std::nullopt, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(Destination::fromRoute(test.route, test.value, test.context), test.expected)
            << test.route << " " << test.value.value_or("<none>");
    }
}

}  // namespace
}  // namespace mirel::app
