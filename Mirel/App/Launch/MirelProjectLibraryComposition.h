#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace mirel::settings {
class FileProjectLibraryLocationStore;
class ProjectLibrarySecurityScopeLease;
enum class ProjectLibraryAccessState;
}  // namespace mirel::settings

namespace mirel::app {

// The project library this run uses, fixed until the process ends.
struct ActivatedProjectLibraryLocation {
    enum class Source { managedDefault, userSelected };
    std::string libraryID;
    Source source = Source::managedDefault;
    std::filesystem::path directory;
    // Keeps the folder in use for the whole run.
    std::shared_ptr<settings::ProjectLibrarySecurityScopeLease> lease;
    // Why the configured folder could not be used at this launch (the settings show it).
    std::optional<settings::ProjectLibraryAccessState> pendingFailure;
    // The folder can be read but not written, or cannot hold the project lock files: its
    // projects open for viewing only, and the start says so once.
    bool readOnly = false;
    // Why, when it is the lock folder: something that is not a folder of the user's stands at
    // ".locks". Moving it away is enough; the next opening of a project takes its lock again.
    bool lockFolderUnusable = false;
};

// Start-up activation of the project library, before anything reads a project: the private
// folders are prepared, the one location store is created and the configured library (a folder
// chosen in an earlier run, its pending replacement, or the managed default folder as fallback)
// is activated under the store's lock.
namespace MirelProjectLibraryComposition {

inline constexpr const char* kManagedDefaultLibraryID = "managed-default";
inline constexpr const char* kTestingLibraryID = "qa-local-library";

struct Components {
    std::shared_ptr<settings::FileProjectLibraryLocationStore> store;
    ActivatedProjectLibraryLocation activation;
    // Where the library's project thumbnails are cached: <cache>/Mirel/ProjectThumbnails for the
    // managed library, <cache>/Mirel/ProjectLibraries/<library>/ProjectThumbnails for a chosen one.
    std::filesystem::path thumbnailDirectory;
    // The shared conversations folder.
    std::filesystem::path conversationDirectory;
};

// Prepares <data>/Mirel/Projects and <cache>/Mirel/ProjectThumbnails (0700) and activates the
// configured library. With a test projects root the location store is not consulted: the library
// is "qa-local-library" on that folder (thumbnails in the test thumbnails root when given).
// Throws support::FileOperationFailure when a private folder cannot be prepared and
// settings::ProjectLibraryLocationFailure when no library can be activated; start-up cannot
// continue without one.
Components make(const std::optional<std::filesystem::path>& testProjectsRoot = std::nullopt,
                const std::optional<std::filesystem::path>& testThumbnailsRoot = std::nullopt);

// `make()` for the application's start, run on a thread of its own from construction: activating
// the library reads and writes the settings and writes and syncs a probe file in the library
// folder, which a busy disk can hold up for tens of milliseconds, and the window thread does the
// rest of the start meanwhile. Destroying it waits for that thread.
class StartupActivation {
public:
    StartupActivation();
    ~StartupActivation();
    StartupActivation(const StartupActivation&) = delete;
    StartupActivation& operator=(const StartupActivation&) = delete;

    // Calls `ready` once the activation has ended: at once, on the caller's thread, when it has
    // already, otherwise on the activation's thread as it ends. A later call replaces an earlier
    // one that has not been called yet.
    void whenReady(std::function<void()> ready);
    // A `ready` not called yet is not called any more; one being called has returned.
    void forgetReady();
    // The activated library, or the activation's failure thrown again; once it has ended.
    Components take();

private:
    std::mutex mutex_;
    bool ended_ = false;
    std::optional<Components> components_;
    std::exception_ptr failure_;
    std::function<void()> ready_;
    std::thread thread_;
};

}  // namespace MirelProjectLibraryComposition

}  // namespace mirel::app
