/*
 * Prepares the app's private folders, settles which project library this run uses and where its
 * thumbnails go, and can do all that on a background thread. `make` does the work in order:
 * folders first, then activation, then the lock folder check, then the thumbnail folder, which
 * depends on the activated library's identifier. `StartupActivation` runs `make` on its own thread
 * and keeps either the result or the exception. One mutex guards that outcome and the ready
 * callback, and `take` hands the outcome over once.
 */
#include "Mirel/App/Launch/MirelProjectLibraryComposition.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

#include "Mirel/Repository/Library/ProjectLockManager.h"
#include "Mirel/Settings/Library/FileProjectLibraryLocationStore.h"
#include "Mirel/Support/ContainerDirectories.h"
#include "Mirel/Support/FileOperationFailure.h"

namespace mirel::app::MirelProjectLibraryComposition {

namespace {

// The thumbnail cache of one library; every chosen library keeps its own, so that returning to
// it finds its thumbnails again.
std::filesystem::path thumbnailDirectory(const std::filesystem::path& managedThumbnails,
                                         const std::string& libraryID) {
    // `make` has already prepared this folder, so it is returned as it is.
    if (libraryID == kManagedDefaultLibraryID) {
        return managedThumbnails;
    }
    // The identifier becomes a folder name below, so it is checked before any path is built from
    // it.
    if (!settings::ProjectLibraryLocationContract::validateLibraryID(libraryID)) {
        throw support::FileOperationFailure(support::FileOperationStep::inspect,
                                            support::cachesDirectory(), EINVAL,
                                            "the library identifier is not valid");
    }
    const std::filesystem::path libraries = support::cachesDirectory() / "ProjectLibraries";
    const std::filesystem::path folder = libraries / libraryID / "ProjectThumbnails";
    // Prepared from the outside in, so that each level gets the private treatment and not just the
    // innermost folder.
    support::preparePrivateDirectory(libraries);
    support::preparePrivateDirectory(libraries / libraryID);
    support::preparePrivateDirectory(folder);
    return folder;
}

}  // namespace

Components make(const std::optional<std::filesystem::path>& testProjectsRoot,
                const std::optional<std::filesystem::path>& testThumbnailsRoot) {
    const std::filesystem::path data = support::applicationSupportDirectory();
    const std::filesystem::path caches = support::cachesDirectory();
    const std::filesystem::path projects = (data / "Projects").lexically_normal();
    const std::filesystem::path thumbnails = (caches / "ProjectThumbnails").lexically_normal();
    const std::filesystem::path conversations = (data / "Conversations").lexically_normal();
    // `projects` is left out of this loop because its failure can be tolerated below; a failure
    // for one of these four ends the start.
    for (const auto& folder : {data, caches, thumbnails, conversations}) {
        support::preparePrivateDirectory(folder);
    }
    try {
        support::preparePrivateDirectory(projects);
    } catch (const support::FileOperationFailure&) {
        // A managed folder that exists but cannot be changed (a read-only disk) is left to the
        // activation, which opens its projects for viewing; any other problem ends the start.
        if (!support::isRealDirectoryOwnedByUser(projects)) {
            throw;
        }
    }

    Components components;
    components.store = std::make_shared<settings::FileProjectLibraryLocationStore>(projects);
    if (testProjectsRoot) {
        // The lease is made for the standardized path, while `directory` keeps the path as it was
        // given. `readOnly` and `pendingFailure` keep their defaults on this branch.
        const auto root = settings::standardizedDirectory(*testProjectsRoot);
        components.activation.libraryID = kTestingLibraryID;
        components.activation.source = ActivatedProjectLibraryLocation::Source::userSelected;
        components.activation.directory = *testProjectsRoot;
        components.activation.lease =
            std::make_shared<settings::ProjectLibrarySecurityScopeLease>(root, false);
    } else {
        settings::ActivatedProjectLibraryLocation activated =
            components.store->activateForApplicationStartup();
        // Copied field by field because the settings type of the same name is a different type
        // with its own source enum.
        components.activation.libraryID = activated.libraryID;
        components.activation.source =
            activated.source == settings::ProjectLibraryLocationSource::userSelected
                ? ActivatedProjectLibraryLocation::Source::userSelected
                : ActivatedProjectLibraryLocation::Source::managedDefault;
        components.activation.directory = activated.directory;
        components.activation.lease = activated.lease;
        components.activation.pendingFailure = activated.pendingFailure;
        components.activation.readOnly = activated.readOnly;
    }
    // A folder that passes the write probe may still be unable to hold the project lock files
    // (something else stands at ".locks"): no change could take its lock, so it is read-only too.
    if (!components.activation.readOnly &&
        !repository::ProjectLockManager::canHoldLockFiles(components.activation.directory)) {
        // Both flags are set together, and the check is skipped for a library that is already
        // read-only, so `lockFolderUnusable` implies `readOnly` but not the reverse.
        components.activation.readOnly = true;
        components.activation.lockFolderUnusable = true;
    }
    // A test thumbnails root is used as given and is not prepared here.
    components.thumbnailDirectory =
        testThumbnailsRoot ? *testThumbnailsRoot
                           : thumbnailDirectory(thumbnails, components.activation.libraryID);
    components.conversationDirectory = conversations;
    return components;
}

StartupActivation::StartupActivation() {
    // Started in the constructor's body, when all other members already exist for the thread to
    // use.
    thread_ = std::thread([this] {
        std::optional<Components> components;
        std::exception_ptr failure;
        try {
            components = make();
        } catch (...) {
            // An exception leaving the thread's function would end the process, so it is kept for
            // `take` to throw again.
            failure = std::current_exception();
        }
        // Locked only after `make` has ended, so that `whenReady` and `take` do not block during
        // the slow part. Outcome and `ended_` change under one lock and are seen together.
        std::lock_guard lock(mutex_);
        components_ = std::move(components);
        failure_ = failure;
        ended_ = true;
        // Called under the lock, so that `forgetReady` returning means it is not running.
        if (std::function<void()> ready = std::exchange(ready_, nullptr)) {
            // `mutex_` is held and is not recursive, so a callback run here must not call back
            // into this object, `take` included.
            ready();
        }
    });
}

// The callback is dropped first, so none starts while the destructor waits for `make` to end. The
// join is required: destroying a joinable `std::thread` terminates the process.
StartupActivation::~StartupActivation() {
    forgetReady();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StartupActivation::whenReady(std::function<void()> ready) {
    std::unique_lock lock(mutex_);
    // Checked under the lock the thread takes to finish: either the callback is stored before that
    // and the thread calls it, or `ended_` is already set. No callback falls between the two.
    if (!ended_) {
        ready_ = std::move(ready);
        return;
    }
    // Released first, so a callback run on this path can call `take`.
    lock.unlock();
    ready();
}

void StartupActivation::forgetReady() {
    std::lock_guard lock(mutex_);
    ready_ = nullptr;
}

Components StartupActivation::take() {
    std::lock_guard lock(mutex_);
    if (!ended_) {
        throw std::logic_error("The project library is still being activated.");
    }
    if (failure_) {
        // The failure is thrown once. It is cleared here while `components_` is empty, so a second
        // `take` reports "taken already" instead.
        std::rethrow_exception(std::exchange(failure_, nullptr));
    }
    if (!components_) {
        throw std::logic_error("The activated project library was taken already.");
    }
    Components components = std::move(*components_);
    // A moved-from optional still holds a value; without the reset a second `take` would return
    // the emptied components.
    components_.reset();
    return components;
}

}  // namespace mirel::app::MirelProjectLibraryComposition
