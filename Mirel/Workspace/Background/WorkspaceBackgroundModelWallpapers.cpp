// The desktop-wallpaper side of the background model: the bundled catalog with previews and
// favourites, the browsing state of the wallpaper grid and the import of a chosen or random
// wallpaper. Loads carry an identifier so that only the newest one's result is applied.

#include <QTimer>
#include <algorithm>

#include "Mirel/Scene/Background/Wallpapers/ImportWallpaperUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/ListWallpapersUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/PickRandomWallpaperUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/ResolveWallpaperPreviewsUseCase.h"
#include "Mirel/Scene/Background/Wallpapers/WallpaperFavoritesUseCases.h"
#include "Mirel/Scene/Project/ProjectRequestValidator.h"
#include "Mirel/Support/MainThread.h"
#include "Mirel/Support/OperationCancelled.h"
#include "Mirel/Support/UUID.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspacePrepareInTurn.h"

namespace mirel::workspace {

using scene::ProjectOperationFailure;

namespace {

// The catalog is fetched as a single page from offset 0, so this also bounds how many wallpapers
// are asked for in one load.
constexpr std::size_t kCatalogLimit = 180;
constexpr std::size_t kFavoriteLimit = 180;

// "resource_integrity_failed", "The bundled wallpaper resources could not be loaded."
ProjectOperationFailure wallpaperIntegrityFailure() {
    // Used as the fallback that presentedProjectFailure receives for both the catalog load and the
    // favourite tasks.
    return ProjectOperationFailure(ProjectOperationFailure::Code::resourceIntegrityFailed,
                                   "The bundled wallpaper resources could not be loaded.", false,
                                   true, std::nullopt,
                                   "Reinstall Mirel or choose another background.");
}

// Keeps the order and cuts the tail: 200 IDs become the first 180, while 180 or fewer pass through
// unchanged.
std::vector<std::string> firstFavorites(std::vector<std::string> ids) {
    if (ids.size() > kFavoriteLimit)
        ids.resize(kFavoriteLimit);
    return ids;
}

// Carries the results of three background queries to the main thread in one piece. If one of the
// queries throws, none of the three results is applied, so the catalog, previews and favourites
// stay consistent with each other.
struct LoadedWallpapers {
    scene::ListWallpapersResult listing;
    std::vector<scene::WallpaperPreview> previews;
    std::vector<std::string> favoriteIDs;
};

}  // namespace

// The favourites view takes precedence over a category. Both branches walk the catalog and so keep
// its order; a favourite ID that matches no offered wallpaper simply yields nothing.
std::vector<scene::WallpaperSummary> WorkspaceBackgroundModel::visibleWallpapers() const {
    std::vector<scene::WallpaperSummary> visible;
    if (isShowingWallpaperFavorites_) {
        for (const auto& wallpaper : wallpapers_)
            if (favoriteWallpaperIDs_.contains(wallpaper.id))
                visible.push_back(wallpaper);
        return visible;
    }
    // With neither view active the grid is empty instead of showing the whole catalog.
    if (!selectedWallpaperCategoryID_)
        return visible;
    for (const auto& wallpaper : wallpapers_)
        if (wallpaper.categoryID == *selectedWallpaperCategoryID_)
            visible.push_back(wallpaper);
    return visible;
}

std::optional<scene::WallpaperCategorySummary> WorkspaceBackgroundModel::selectedWallpaperCategory()
    const {
    // The favourites view belongs to no category. An ID that is not among the loaded categories
    // also ends in an empty result, at the bottom of the function.
    if (isShowingWallpaperFavorites_ || !selectedWallpaperCategoryID_)
        return std::nullopt;
    for (const auto& category : wallpaperCategories_)
        if (category.id == *selectedWallpaperCategoryID_)
            return category;
    return std::nullopt;
}

// Starts a load in the background and returns at once. With surfacesFailure false, the shown
// failure is touched only while the desktop image is the active mode.
void WorkspaceBackgroundModel::reloadWallpapers(bool surfacesFailure) {
    // Cancelling merely asks the older work to stop. Its completion can still arrive later, which
    // is why the completion compares the load ID as well.
    if (wallpaperCatalogTask_)
        wallpaperCatalogTask_->cancel();
    const std::string loadID = support::makeLowercaseUUIDString();
    wallpaperCatalogLoadID_ = loadID;
    assign(isLoadingWallpapers_, true);
    auto task = WorkspaceEditorTask::make();
    wallpaperCatalogTask_ = task;
    Q_EMIT changed();
    // The use cases are bound to references here so that the work captures them and not the model.
    // They must outlive the work.
    const scene::ListWallpapersUseCase& list = collaborators_.listWallpapers;
    const scene::ResolveWallpaperPreviewsUseCase& resolve = collaborators_.resolveWallpaperPreviews;
    const scene::WallpaperFavoritesUseCases& favorites = collaborators_.wallpaperFavorites;
    const std::stop_token stop = task->stopToken();
    auto work = [&list, &resolve, &favorites, stop] {
        LoadedWallpapers loaded;
        scene::ListWallpapersRequest request;
        request.offset = 0;
        request.limit = static_cast<std::int64_t>(kCatalogLimit);
        // The listing has to come first, because the previews are resolved for exactly the IDs it
        // returned.
        loaded.listing = list.execute(request, stop);
        std::vector<std::string> ids;
        for (const auto& wallpaper : loaded.listing.wallpapers)
            ids.push_back(wallpaper.id);
        loaded.previews = resolve.execute(ids, stop);
        loaded.favoriteIDs = firstFavorites(favorites.listFavoriteIDs(stop));
        return loaded;
    };
    support::runInBackground(
        this, work_.wrap(std::move(work)),
        [this, task, loadID, surfacesFailure](support::Outcome<LoadedWallpapers> outcome) {
            if (outcome.succeeded()) {
                if (wallpaperCatalogLoadID_ == loadID) {
                    const LoadedWallpapers& loaded = outcome.get();
                    // Keyed by wallpaper ID for the lookup below; if an ID came twice, emplace
                    // would keep its first preview.
                    std::map<std::string, std::filesystem::path> previews;
                    for (const auto& preview : loaded.previews)
                        previews.emplace(preview.wallpaperID, preview.previewURL);
                    assign(wallpaperCategories_, loaded.listing.categories);
                    assign(wallpaperPreviewURLs_, previews);
                    // A wallpaper without a resolved preview is left out of the grid. With three
                    // listed and previews for two of them, two are offered.
                    std::vector<scene::WallpaperSummary> offered;
                    for (const auto& wallpaper : loaded.listing.wallpapers)
                        if (previews.contains(wallpaper.id))
                            offered.push_back(wallpaper);
                    assign(wallpapers_, offered);
                    assign(favoriteWallpaperIDs_, std::set<std::string>(loaded.favoriteIDs.begin(),
                                                                        loaded.favoriteIDs.end()));
                    // Must follow the assignment of the categories, since it checks the current
                    // selection against the new list.
                    installDefaultWallpaperCategoryIfNeeded();
                    // A quiet reload in another mode leaves the shown failure alone, as that
                    // message may concern something other than wallpapers.
                    if (surfacesFailure ||
                        settings_.mode == scene::SceneBackgroundMode::desktopImage)
                        setFailure(std::nullopt);
                }
            } else {
                // Has to run before the load ID is reset below, because it compares that ID to
                // recognise an outdated load.
                presentWallpaperCatalogFailure(outcome.failure(), loadID, surfacesFailure);
            }
            // A superseded load skips this block; otherwise it would drop the newer load's task
            // and clear the loading flag while that load is still running.
            if (wallpaperCatalogLoadID_ == loadID) {
                wallpaperCatalogLoadID_.reset();
                wallpaperCatalogTask_.reset();
                assign(isLoadingWallpapers_, false);
                Q_EMIT changed();
            }
            // Outside the ID check, so a superseded load finishes its own task too.
            task->finish();
        });
}

void WorkspaceBackgroundModel::presentWallpaperCatalogFailure(std::exception_ptr failure,
                                                              const std::string& loadID,
                                                              bool surfacesFailure) {
    if (wallpaperCatalogLoadID_ != loadID)
        return;
    // Mirrors the condition used on success: a quiet load that fails in colour mode shows nothing,
    // but the same failure in desktop image mode is presented.
    if (!surfacesFailure && settings_.mode != scene::SceneBackgroundMode::desktopImage)
        return;
    setFailure(presentedProjectFailure(failure, wallpaperIntegrityFailure()));
}

// Keeps a selected category that still exists after a reload. Otherwise the first category is
// chosen, or none when the list is empty.
void WorkspaceBackgroundModel::installDefaultWallpaperCategoryIfNeeded() {
    // The favourites view leaves the category unset on purpose, so no default may be filled in
    // here.
    if (isShowingWallpaperFavorites_)
        return;
    if (selectedWallpaperCategoryID_ &&
        std::any_of(
            wallpaperCategories_.begin(), wallpaperCategories_.end(),
            [&](const auto& category) { return category.id == *selectedWallpaperCategoryID_; }))
        return;
    assign(selectedWallpaperCategoryID_,
           wallpaperCategories_.empty()
               ? std::optional<std::string>()
               : std::optional<std::string>(wallpaperCategories_.front().id));
}

// Does nothing while a load is running or once wallpapers are present. After a first load that
// failed the list is still empty, so the next call tries again.
void WorkspaceBackgroundModel::loadWallpapersIfNeeded() {
    if (wallpapers_.empty() && !isLoadingWallpapers_)
        reloadWallpapers(true);
}

// An ID that is not among the loaded categories is ignored and the current view stays. A known one
// also leaves the favourites view, since the two views exclude each other.
void WorkspaceBackgroundModel::selectWallpaperCategory(const std::string& id) {
    if (std::none_of(wallpaperCategories_.begin(), wallpaperCategories_.end(),
                     [&](const auto& category) { return category.id == id; }))
        return;
    assign(isShowingWallpaperFavorites_, false);
    assign(selectedWallpaperCategoryID_, std::optional<std::string>(id));
}

// Switches the view at once with the favourites already known, then reads the IDs again; the grid
// follows when the answer arrives.
void WorkspaceBackgroundModel::showWallpaperFavorites() {
    assign(isShowingWallpaperFavorites_, true);
    assign(selectedWallpaperCategoryID_, std::optional<std::string>());
    reloadWallpaperFavoriteIDs();
}

void WorkspaceBackgroundModel::reloadWallpaperFavoriteIDs() {
    const scene::WallpaperFavoritesUseCases& favorites = collaborators_.wallpaperFavorites;
    runWallpaperFavoriteTask([&favorites](std::stop_token stop) {
        return firstFavorites(favorites.listFavoriteIDs(stop));
    });
}

// Ignores wallpapers that are not in the offered list. The set is not changed ahead of the answer,
// so a failed toggle needs no rollback.
void WorkspaceBackgroundModel::toggleWallpaperFavorite(const std::string& id) {
    if (std::none_of(wallpapers_.begin(), wallpapers_.end(),
                     [&](const auto& wallpaper) { return wallpaper.id == id; }))
        return;
    // Also true while the favourites are being read again. The target below derives from the
    // current set, which the running task may be about to replace.
    if (isUpdatingWallpaperFavorite_)
        return;
    // The wanted end state is fixed now and sent instead of a flip: an ID already in the set gives
    // false, any other gives true.
    const bool target = !favoriteWallpaperIDs_.contains(id);
    const scene::WallpaperFavoritesUseCases& favorites = collaborators_.wallpaperFavorites;
    runWallpaperFavoriteTask([&favorites, id, target](std::stop_token stop) {
        return favorites.setFavorite(id, target, stop).favoriteWallpaperIDs;
    });
}

// Shared by reading and toggling the favourites. The operation runs in the background, so it must
// not touch the model; the list it returns replaces the whole set.
void WorkspaceBackgroundModel::runWallpaperFavoriteTask(
    std::function<std::vector<std::string>(std::stop_token)> operation) {
    if (wallpaperFavoriteTask_)
        wallpaperFavoriteTask_->cancel();
    const std::string loadID = support::makeLowercaseUUIDString();
    wallpaperFavoriteLoadID_ = loadID;
    assign(isUpdatingWallpaperFavorite_, true);
    auto task = WorkspaceEditorTask::make();
    wallpaperFavoriteTask_ = task;
    Q_EMIT changed();
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([operation = std::move(operation), stop] { return operation(stop); }),
        [this, task, loadID](support::Outcome<std::vector<std::string>> outcome) {
            // A task that was replaced by a newer one changes nothing in the model and only
            // finishes itself.
            if (wallpaperFavoriteLoadID_ == loadID) {
                if (outcome.succeeded()) {
                    const auto& ids = outcome.get();
                    assign(favoriteWallpaperIDs_, std::set<std::string>(ids.begin(), ids.end()));
                    setFailure(std::nullopt);
                } else {
                    // A cancellation leaves the shown failure as it is, and so does a failure
                    // that arrives after its task was cancelled.
                    const auto shown =
                        presentedProjectFailure(outcome.failure(), wallpaperIntegrityFailure());
                    if (shown && !task->isCancelled())
                        setFailure(shown);
                }
                // Reached on success and failure alike, so toggling is possible again after an
                // error.
                wallpaperFavoriteLoadID_.reset();
                wallpaperFavoriteTask_.reset();
                assign(isUpdatingWallpaperFavorite_, false);
                Q_EMIT changed();
            }
            task->finish();
        });
}

void WorkspaceBackgroundModel::selectWallpaper(const std::string& id) {
    if (std::none_of(wallpapers_.begin(), wallpapers_.end(),
                     [&](const auto& wallpaper) { return wallpaper.id == id; }))
        return;
    // Choosing the current wallpaper again would repeat an import that changes nothing.
    if (selectedWallpaperID_ == id)
        return;
    beginWallpaperImport(id);
}

void WorkspaceBackgroundModel::selectRandomWallpaper() {
    if (visibleWallpapers().empty())
        return;
    // An empty ID makes runWallpaperImport pick one, from the favourites or the selected category.
    beginWallpaperImport(std::nullopt);
}

// Starts a chain of steps: return to the event loop, wait for running saves, settle the wallpaper
// ID, then import it. The importing flag is set at the start and covers the whole chain.
void WorkspaceBackgroundModel::beginWallpaperImport(std::optional<std::string> requestedID) {
    // One import at a time: a request made during another is dropped, not queued.
    if (mediaImportTask_ || isImporting_)
        return;
    // An open interaction is committed before the import, whose completion replaces settings_ with
    // the stored background.
    commitInteraction();
    setFailure(std::nullopt);
    assign(isImporting_, true);
    auto task = WorkspaceEditorTask::make();
    mediaImportTask_ = task;
    Q_EMIT changed();
    std::weak_ptr<bool> alive = alive_;
    // The zero delay lets the event loop run once, so the importing state just announced can be
    // drawn before the work begins.
    QTimer::singleShot(0, this, [this, alive, task, requestedID] {
        if (alive.expired())
            return;
        saveLoop_.whenIdle([this, task, requestedID] {
            // The import may have been cancelled while it waited. It then takes the failure path,
            // so that the state is restored and the task ended there.
            if (task->isCancelled()) {
                wallpaperImportFailed(task, std::make_exception_ptr(support::OperationCancelled()));
                return;
            }
            runWallpaperImport(task, requestedID);
        });
    });
}

void WorkspaceBackgroundModel::runWallpaperImport(const std::shared_ptr<WorkspaceEditorTask>& task,
                                                  std::optional<std::string> requestedID) {
    // The wallpaper is picked off the main thread when none was asked for.
    scene::PickRandomWallpaperRequest pick;
    if (!requestedID) {
        // The favourites have no category to name, so the visible IDs are passed as candidates.
        // The pick is filled here because it reads model state, and the work receives a copy.
        if (isShowingWallpaperFavorites_) {
            std::vector<std::string> candidates;
            for (const auto& wallpaper : visibleWallpapers())
                candidates.push_back(wallpaper.id);
            pick.wallpaperIDs = candidates;
        } else {
            pick.categoryID = selectedWallpaperCategoryID_;
        }
    }
    const scene::PickRandomWallpaperUseCase& picker = collaborators_.pickRandomWallpaper;
    const std::stop_token stop = task->stopToken();
    support::runInBackground(
        this, work_.wrap([&picker, requestedID, pick, stop]() -> std::string {
            // A requested ID passes through the same background step, so both cases meet in one
            // completion.
            if (requestedID)
                return *requestedID;
            return picker.execute(pick, stop).wallpaperID;
        }),
        [this, task](support::Outcome<std::string> picked) {
            // The two holders start out empty here. Every further attempt at this import receives
            // the same ones, so what one attempt records is there for the next.
            if (picked.succeeded())
                importWallpaper(
                    task, picked.get(),
                    std::make_shared<std::optional<std::optional<ImportedBackgroundPart>>>(),
                    std::make_shared<std::optional<WorkspaceSaveLanding>>());
            else
                wallpaperImportFailed(task, picked.failure());
        });
}

// One attempt at the import, with separate callbacks for building the work, for success and for
// failure. It can run several times for the same task.
void WorkspaceBackgroundModel::importWallpaper(
    const std::shared_ptr<WorkspaceEditorTask>& task, const std::string& wallpaperID,
    const SeenImportedPart& seen,
    const std::shared_ptr<std::optional<WorkspaceSaveLanding>>& landed) {
    prepareInTurn(
        collaborators_.mutationQueue, this, task->stopToken(),
        [this, wallpaperID, seen, landed](std::stop_token stop) {
            // Built on a write from outside that left the desktop image and the mode alone,
            // inside the import's transaction, or committed again once such a write is adopted.
            WorkspaceImportKeepsSeen keepsSeen =
                keepsSeenImportedPart(seen, scene::SceneBackgroundMode::desktopImage);
            scene::ImportWallpaperRequest request;
            request.projectID = collaborators_.projectID;
            // The revision is read inside the callback that prepares the work, not when the
            // wallpaper was clicked, so edits made in between are accounted for. The request ID is
            // likewise new for each attempt.
            request.expectedRevision = collaborators_.currentRevision();
            request.requestID = "wallpaper_" + support::makeLowercaseUUIDString();
            request.author = scene::SceneOperationAuthor::human;
            request.wallpaperID = wallpaperID;
            const scene::ImportWallpaperUseCase& importer = collaborators_.importWallpaper;
            return work_.wrap(landingImportWork(
                [&importer, request, stop] { importer.execute(request, stop); },
                std::move(keepsSeen), landed, collaborators_.mutationQueue.writerOfRevision()));
        },
        [this, task, wallpaperID, landed] {
            // The write from outside the import was built on is in the store: the editors show
            // it too.
            noteImportLanding(collaborators_.mutationQueue, *landed);
            // Reading the stored background back can throw. That ends as a failed import and
            // returns early, so endMediaImport is not called twice.
            try {
                assign(settings_, collaborators_.currentBackground());
                refreshActiveMediaURL();
                // Set after the import has succeeded, so the grid marks the wallpaper in use and
                // not merely the clicked one. It also covers a random pick.
                assign(selectedWallpaperID_, std::optional<std::string>(wallpaperID));
                setFailure(std::nullopt);
            } catch (...) {
                wallpaperImportFailed(task, std::current_exception());
                return;
            }
            endMediaImport(task, {}, false);
        },
        [this, task, wallpaperID, seen, landed](std::exception_ptr failure) {
            // When the import is parked the task stays open, and the retry uses the ID already
            // settled, so a random pick is not drawn again.
            if (!parkOvertakenImport(
                    task, failure,
                    [this, task, wallpaperID, seen, landed] {
                        importWallpaper(task, wallpaperID, seen, landed);
                    },
                    [this, task](std::exception_ptr failure) {
                        wallpaperImportFailed(task, std::move(failure));
                    }))
                wallpaperImportFailed(task, std::move(failure));
        });
}

// Common end for a cancelled wait, a failed pick, a failed import and a failed read-back. The
// model returns to the canonical state first, then the failure is presented and the task ended.
void WorkspaceBackgroundModel::wallpaperImportFailed(
    const std::shared_ptr<WorkspaceEditorTask>& task, std::exception_ptr failure) {
    restoreFromCanonical();
    presentFailedEdit(
        this, failure, mediaImportFailure(),
        [this](std::optional<scene::ProjectOperationFailure> shown) { setFailure(shown); });
    endMediaImport(task, {}, false);
}

}  // namespace mirel::workspace
