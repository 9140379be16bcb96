/*
 * Sets up a workspace on a temporary library for the label tests and takes it apart in order.
 * Construction stores the project first, then opens it into a session and installs the label
 * editing there. Some accessors ask the installed editor and others read the project from disk
 * anew, so a test can compare the two once `settle` has seen the saving end.
 */
#include "Workspace/Labels/LabelsTestWorkspace.h"

#include "Mirel/Scene/Labels/SceneDirectionalLabelProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsComposition.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsModel.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace::testing {

// Members are built in the order the class declares them, and these take references to earlier
// ones. `opening`, with its delay, stands behind `refresh` alone; the first open below goes
// straight to the repository.
LabelsTestWorkspace::LabelsTestWorkspace(
    const std::optional<scene::SceneDirectionalLabelSettings>& labels,
    std::set<std::string> refusedFonts)
    : repository(library.root()),
      opening(repository),
      refresh(opening),
      services{repository, repository, repository, repository, repository, refresh, repository} {
    fonts.refused = std::move(refusedFonts);
    auto document = repository::testing::RepositoryTestLibrary::document(kProject);
    if (labels)
        document = scene::SceneDirectionalLabelProjection::applying(*labels, document);
    library.addPackage(document);
    scene::OpenLibraryProjectUseCase open(repository);
    session = std::make_unique<WorkspaceSession>(
        open.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}), services);
    composition = &WorkspaceLabelsComposition::install(*session, {&fonts, nullptr});
}

LabelsTestWorkspace::~LabelsTestWorkspace() {
    // Closes the workspace as the application does, so that no commit outlives the session.
    settle();
    bool closed = false;
    // The history resources are released from the flush's callback, so pending changes go first,
    // and `closed` turns true only in the innermost one.
    session->flushPendingBackgroundChanges(
        [this, &closed] { session->releaseHistoryResources([&closed] { closed = true; }); });
    workspace::testing::waitUntil([&closed] { return closed; });
    session.reset();
}

WorkspaceLabelsModel& LabelsTestWorkspace::labels() const {
    return composition->labels();
}

scene::SceneDirectionalLabelSettings LabelsTestWorkspace::labelsOnDisk() const {
    return scene::SceneDirectionalLabelProjection::settings(library.documentOnDisk(kProject));
}

std::string LabelsTestWorkspace::projectJSONOnDisk() const {
    return repository::testing::RepositoryTestLibrary::readText(library.packagePath(kProject) /
                                                                "project.json");
}

std::int64_t LabelsTestWorkspace::revisionOnDisk() const {
    return library.documentOnDisk(kProject).revision;
}

bool LabelsTestWorkspace::settle() const {
    // All three have to be clear at once: a queued mutation alone keeps this waiting, even with no
    // save running.
    return workspace::testing::waitUntil([this] {
        const auto& model = labels();
        return !model.saveTask() && !model.isSaving() && model.pendingMutations().empty();
    });
}

void LabelsTestWorkspace::undo() const {
    session->historyModel().undo();
}

}  // namespace mirel::workspace::testing
