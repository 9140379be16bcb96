/*
 * Puts one project on disk in a temporary library, opens it in a session and installs the
 * background and environment models over it. The accessors fall into two groups: some hand out the
 * live models, the others read the saved document again. A test edits through the first, calls
 * settle() and then compares with the second. The destructor takes the session down while the
 * repository and services beneath it still exist.
 */
#include "Workspace/Background/BackgroundTestWorkspace.h"

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Mirel/Scene/Background/SceneBackgroundProjection.h"
#include "Mirel/Scene/Environment/SceneEnvironmentProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundComposition.h"
#include "Mirel/Workspace/Background/WorkspaceBackgroundModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentModel.h"
#include "Mirel/Workspace/Environment/WorkspaceEnvironmentPresetPreviewStore.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

namespace fs = std::filesystem;

// Goes up two levels from the fixtures path: "/src/tests/Fixtures" gives "/src/Resources". A
// trailing slash in MIREL_TEST_FIXTURES would use up one of the two steps.
fs::path BackgroundTestWorkspace::resourcesRoot() {
    return fs::path(MIREL_TEST_FIXTURES).parent_path().parent_path() / "Resources";
}

// The initialisers use one another, so the declaration order in the header matters: library, then
// repository, then refresh and services.
BackgroundTestWorkspace::BackgroundTestWorkspace(
    const scene::SceneBackgroundSettings& background,
    const std::optional<scene::SceneEnvironmentSettings>& environment)
    : repository(library.root()), refresh(repository), services{repository, repository, repository,
                                                                repository, repository, refresh,
                                                                repository} {
    scene::SceneDocument document = scene::SceneBackgroundProjection::applying(
        background, repository::testing::RepositoryTestLibrary::document("project_background", 1));
    if (environment)
        document = scene::SceneEnvironmentProjection::applying(*environment, document);
    // The package has to be on disk before the use case below opens it by its ID.
    library.addPackage(document);
    // The favourites file lives in the per-user folder; the test's own.
    ::setenv("XDG_DATA_HOME", scratch.path().c_str(), 1);
    scene::OpenLibraryProjectUseCase open(repository);
    session = std::make_unique<WorkspaceSession>(
        open.execute({.projectID = "project_background", .expectedRevision = std::nullopt}, {}),
        services);
    composition = &WorkspaceBackgroundComposition::install(*session, {resourcesRoot(), {}});
}

// The session member is public, so a test may already have reset it; then there is nothing left to
// close.
BackgroundTestWorkspace::~BackgroundTestWorkspace() {
    // Closes the workspace as the application does, so that no commit outlives the session.
    if (!session)
        return;
    settle();
    bool closed = false;
    // Releasing the history starts from the flush's callback, so pending changes go first. The
    // callbacks write to a local flag, which is why the wait comes before this frame ends.
    session->flushPendingBackgroundChanges(
        [this, &closed] { session->releaseHistoryResources([&closed] { closed = true; }); });
    workspace::testing::waitUntil([&closed] { return closed; });
    session.reset();
}

WorkspaceBackgroundModel& BackgroundTestWorkspace::background() const {
    return composition->background();
}

WorkspaceEnvironmentModel& BackgroundTestWorkspace::environment() const {
    return composition->environment();
}

// Reads the saved document, so an edit shows here once its save has finished.
scene::SceneBackgroundSettings BackgroundTestWorkspace::backgroundOnDisk() const {
    return scene::SceneBackgroundProjection::settings(library.documentOnDisk("project_background"));
}

scene::SceneEnvironmentSettings BackgroundTestWorkspace::environmentOnDisk() const {
    return scene::SceneEnvironmentProjection::settings(
        library.documentOnDisk("project_background"));
}

std::string BackgroundTestWorkspace::projectJSONOnDisk() const {
    return repository::testing::RepositoryTestLibrary::readText(
        library.packagePath("project_background") / "project.json");
}

std::int64_t BackgroundTestWorkspace::revisionOnDisk() const {
    return library.documentOnDisk("project_background").revision;
}

// The models are asked afresh on each poll, and a single running task in either one keeps the wait
// going.
bool BackgroundTestWorkspace::settle() const {
    return workspace::testing::waitUntil([this] {
        const auto& b = background();
        const auto& e = environment();
        return !b.saveTask() && !b.mediaImportTask() && !b.isLoadingWallpapers() &&
               !b.isUpdatingWallpaperFavorite() && !e.saveTask() && !e.imageImportTask() &&
               !e.isLoadingPresets() && !e.presetPreviewStore().isLoading();
    });
}

// The format is given explicitly, so the suffix in the name does not choose it. A second call with
// the same name overwrites the first image.
fs::path BackgroundTestWorkspace::writeImage(const std::string& name, int width, int height) const {
    const fs::path file = scratch.path() / name;
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 40));
    image.save(QString::fromStdString(file.string()), "PNG");
    return file;
}

}  // namespace mirel::workspace::testing
