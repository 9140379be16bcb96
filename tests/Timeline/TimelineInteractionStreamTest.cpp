/*
 * Runs two tables of interactions in which a person edits the timeline while another program
 * writes the same project to disk, and expects both writers' values to be kept or a conflict to be
 * told. Each test hands the stream table a callable that builds a fresh workspace and describes it
 * as a row, and a second one that tears it down. The row's lambdas are the table's way in: they
 * show and commit the person's edit, write the outside change through the library, then look for
 * either value in the stored document. They share the workspace through a pointer in the test
 * body, so they may run only between setup and teardown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/InteractionStreamTable.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using repository::testing::RepositoryTestLibrary;
namespace SceneCameraAnimationProjection = scene::SceneCameraAnimationProjection;
using scene::SceneDocument;
using Position = scene::SceneDirectionalLabelPosition;

// The timeline and its labels position editor over a real session of a temporary library holding
// two clips meeting at 2 s (c0 0–2 s, c1 2–5 s) in 10 s, the playhead at their shared keyframe.
struct TimelineStreamWorkspace {
    TimelineStreamWorkspace() {
        library.addPackage(documentWithClips({{0, 2}, {2, 5}}));
        scene::OpenLibraryProjectUseCase opener(repository);
        // With no expected revision given, the project is opened at whatever revision the library
        // holds.
        session = std::make_unique<workspace::WorkspaceSession>(
            opener.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}),
            services);
        labelsPosition = &WorkspaceTimelineLabelsPositionEditor::install(*session);
        timeline = &WorkspaceTimelineComposition::of(*session)->model();
        // The labels position editor works on the keyframe under the playhead, so the labels test
        // depends on this time. The clip test names c1 directly and does not.
        timeline->scrub(2);
    }
    ~TimelineStreamWorkspace() {
        // A queued save still needs the session, so it is given time to finish before history is
        // released.
        workspace::testing::waitUntil([&] { return !timeline->hasPendingTimelineMutation(); });
        bool released = false;
        // The release reports back through a callback that writes to a local of this destructor,
        // so the wait below has to come before the session is reset and the scope ends.
        session->releaseHistoryResources([&] { released = true; });
        EXPECT_TRUE(workspace::testing::waitUntil([&] { return released; }));
        session.reset();
    }
    SceneDocument onDisk() const { return library.documentOnDisk(kProject); }
    // Another program's change of clip `index` on disk; returns the revision written.
    std::int64_t writeClipOutside(
        std::size_t index, const std::function<void(scene::SceneCameraAnimationClip&)>& change) {
        // The change is made to the document handed to the callback, not to one read earlier, so
        // the other fields of the clip and the rest of the project are written back as they stood.
        return workspace::testing::writeDocumentOutside(
            library, kProject, [&](SceneDocument document) {
                auto clip = SceneCameraAnimationProjection::clips(document).at(index);
                change(clip);
                return SceneCameraAnimationProjection::upserting(clip, document);
            });
    }
    // The timeline shows the clips as stored.
    bool showsTheProject() const {
        // Disk is read anew on each call, so the answer follows the latest write: false while the
        // timeline still shows an older one, true once it has caught up.
        const auto clips = SceneCameraAnimationProjection::clips(onDisk());
        for (const auto& clip : clips) {
            // A stored clip the timeline does not know yet counts as not shown; the check comes
            // first because the comparisons after it dereference the optional.
            const auto shown = timeline->clip(clip.id);
            if (!shown || shown->startTime != clip.startTime || shown->name != clip.name ||
                shown->startLabelsPosition != clip.startLabelsPosition ||
                shown->endLabelsPosition != clip.endLabelsPosition)
                return false;
        }
        return true;
    }

    // Declaration order matters from here on: the repository is built from the library's root, the
    // refresh and the services from the repository, and the session uses them all, so it comes
    // after them.
    RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    scene::RefreshOpenProjectUseCase refresh{repository};
    workspace::WorkspaceSessionServices services{repository, repository, repository, repository,
                                                 repository, refresh,    repository};
    std::unique_ptr<workspace::WorkspaceSession> session;
    // Neither pointer owns its object; both are filled in the constructor once the session exists.
    WorkspaceTimelineLabelsPositionEditor* labelsPosition = nullptr;
    WorkspaceTimelineModel* timeline = nullptr;
};

std::optional<std::string> timelineStreamMessage(
    const std::optional<scene::ProjectOperationFailure>& failure) {
    // No failure gives an empty optional rather than an empty text, so the two stay distinct.
    return failure ? std::optional(failure->message) : std::nullopt;
}

scene::SceneCameraAnimationClip clipIn(const SceneDocument& document, std::size_t index) {
    // Returned by value, so the clip stays valid after the list it was taken from is gone.
    return SceneCameraAnimationProjection::clips(document).at(index);
}
bool nearly(double a, double b) {
    // Starts are built from tenths and hundredths, which doubles hold inexactly. The tolerance is
    // far below 0.01 s, the smallest step between two values compared here.
    return std::abs(a - b) < 1e-6;
}
// On whole tenths of a second, frames at 30 fps.
double personsStart(int step) {
    // Step 7 gives 3.7 s, and step 20 wraps round to 3 s. The range 3 to 4.9 s keeps the 3 s long
    // c1 clear of c0 and inside the 10 s project.
    return 3 + 0.1 * (step % 20);
}
double theirStart(int count) {
    // Starting at 6 s keeps these values above any start the person uses, so the stored start
    // tells whose write it is. Count 5 gives 6.05 s.
    return 6 + 0.01 * count;
}
std::string theirName(int count) {
    return "Theirs" + std::to_string(count);
}

// Clip c1's start, typed or dragged on the track, while another program moves it too (the same
// field) or renames it. The track's drag is its only drag: the timeline has no slider for it.
TEST(TimelineInteractionStreamTest, TheClipMovedByTypingOrOnTheTrackKeepsBothWritersValues) {
    std::unique_ptr<TimelineStreamWorkspace> workspace;
    workspace::testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<TimelineStreamWorkspace>();
            WorkspaceTimelineModel& timeline = *workspace->timeline;
            workspace::testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = &timeline;
            row.documentOnDisk = [&] { return workspace->onDisk(); };
            row.showsTheProject = [&] { return workspace->showsTheProject(); };
            row.failureMessage = [&] {
                return timelineStreamMessage(workspace->timeline->failure());
            };
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                return nearly(clipIn(document, 1).startTime, personsStart(step));
            };
            const auto writeOutside = [&](int count, bool sameField) {
                return workspace->writeClipOutside(1, [=](scene::SceneCameraAnimationClip& clip) {
                    if (sameField) {
                        // The end moves with the start to keep the clip 3 s long: count 5 stores
                        // 6.05 to 9.05 s.
                        clip.startTime = theirStart(count);
                        clip.endTime = clip.startTime + 3;
                    } else {
                        clip.name = theirName(count);
                    }
                });
            };
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                const auto clip = clipIn(document, 1);
                return sameField ? nearly(clip.startTime, theirStart(count))
                                 : clip.name == theirName(count);
            };
            // Here showing a step already saves it, since moveClip is the whole edit, which leaves
            // the commit nothing to do.
            row.interactions.push_back({
                .name = "a start typed and committed",
                .typed = true,
                .show = [&timeline](int step) { timeline.moveClip("c1", personsStart(step)); },
                .commit = [] {},
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            // The commit is given no step, so the last previewed start is kept here for it. Shared
            // ownership lets both lambdas use it after this setup callable has returned.
            auto dragged = std::make_shared<double>(0);
            row.interactions.push_back({
                .name = "a drag of the clip on the track",
                .typed = false,
                .show =
                    [&timeline, dragged](int step) {
                        *dragged = personsStart(step);
                        timeline.previewMoveClip("c1", *dragged);
                    },
                .commit = [&timeline, dragged] { timeline.moveClip("c1", *dragged); },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            return row;
        },
        [&] { workspace.reset(); });
}

double personsLabelsX(int step) {
    return 100 + step;
}
Position theirPosition(int count) {
    // Negative values cannot be mistaken for the person's, which start at 100. Count 3 gives -73.
    return Position{-70.0 - count, 20, std::nullopt};
}

// The labels position of the keyframe at 2 s (c0's end and c1's start), its X typed or scrubbed,
// while another program sets c0's end (the same field) or c1's end. Its canvas entry is the same
// preview and commit as the scrub, so it has no row of its own.
TEST(TimelineInteractionStreamTest, TheLabelsPositionTypedOrScrubbedKeepsBothWritersValues) {
    std::unique_ptr<TimelineStreamWorkspace> workspace;
    workspace::testing::runInteractionStreamTable(
        [&] {
            workspace = std::make_unique<TimelineStreamWorkspace>();
            WorkspaceTimelineLabelsPositionEditor& editor = *workspace->labelsPosition;
            // A non-fatal check, because gtest's fatal ones return without a value and this lambda
            // has to return a row.
            EXPECT_TRUE(editor.canEditLabelsPosition());
            workspace::testing::StreamTableRow row;
            row.session = workspace->session.get();
            row.editor = workspace->timeline;
            row.documentOnDisk = [&] { return workspace->onDisk(); };
            row.showsTheProject = [&] { return workspace->showsTheProject(); };
            row.failureMessage = [&] {
                return timelineStreamMessage(workspace->labelsPosition->positionFailure());
            };
            // The expected wording comes from the editor's own function, for the writer named in
            // the row, so a change of the text needs no change here.
            row.conflictMessage =
                WorkspaceTimelineLabelsPositionEditor::changedByFailure(row.writer).message;
            // One edit of the shared keyframe has to reach both clips: step 7 must leave 107 on
            // c0's end and on c1's start. Whole numbers are exact in a double, so no tolerance is
            // needed.
            const auto holdsPersonValue = [](const SceneDocument& document, int step) {
                return clipIn(document, 0).endLabelsPosition.x == personsLabelsX(step) &&
                       clipIn(document, 1).startLabelsPosition.x == personsLabelsX(step);
            };
            const auto writeOutside = [&](int count, bool sameField) {
                return workspace->writeClipOutside(
                    sameField ? 0 : 1, [=](scene::SceneCameraAnimationClip& clip) {
                        clip.endLabelsPosition = theirPosition(count);
                    });
            };
            const auto holdsOutsideValue = [](const SceneDocument& document, int count,
                                              bool sameField) {
                // The outside writer sets the whole position, so all of it is compared, unlike the
                // person's edit, where only x is.
                return clipIn(document, sameField ? 0 : 1).endLabelsPosition ==
                       theirPosition(count);
            };
            row.interactions.push_back({
                .name = "an X typed and committed",
                .typed = true,
                .show =
                    [&editor](int step) { editor.previewLabelsPositionX(personsLabelsX(step)); },
                .commit = [&editor] { editor.commitLabelsPosition(); },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            // The same calls as the typed entry; only the typed flag tells the table to treat it
            // as a drag.
            row.interactions.push_back({
                .name = "an X field scrubbed",
                .typed = false,
                .show =
                    [&editor](int step) { editor.previewLabelsPositionX(personsLabelsX(step)); },
                .commit = [&editor] { editor.commitLabelsPosition(); },
                .holdsPersonValue = holdsPersonValue,
                .writeOutside = writeOutside,
                .holdsOutsideValue = holdsOutsideValue,
            });
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::timeline::testing
