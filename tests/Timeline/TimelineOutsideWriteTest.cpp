#include <atomic>
#include <chrono>
#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Support/FailurePresentation.h"
#include "Mirel/Timeline/Labels/WorkspaceTimelineLabelsPositionEditor.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Workspace/Devices/Views/WorkspaceDeviceValueField.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Labels/WorkspaceLabelsSection.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using repository::testing::RepositoryTestLibrary;
namespace SceneCameraAnimationProjection = scene::SceneCameraAnimationProjection;
using scene::SceneDocument;
using Position = scene::SceneDirectionalLabelPosition;

std::optional<std::string> timelineOutsideMessage(
    const std::optional<scene::ProjectOperationFailure>& failure) {
    return failure ? std::optional(failure->message) : std::nullopt;
}

// The timeline and its labels position editor over a real session of a temporary library holding
// two clips meeting at 2 s (c0 0–2 s, c1 2–5 s) in 10 s, the playhead at their shared keyframe.
struct TimelineOutsideWorkspace {
    TimelineOutsideWorkspace() {
        library.addPackage(documentWithClips({{0, 2}, {2, 5}}));
        scene::OpenLibraryProjectUseCase opener(repository);
        session = std::make_unique<workspace::WorkspaceSession>(
            opener.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}),
            services);
        labelsPosition = &WorkspaceTimelineLabelsPositionEditor::install(*session);
        timeline = &WorkspaceTimelineComposition::of(*session)->model();
        timeline->scrub(2);
    }
    ~TimelineOutsideWorkspace() {
        workspace::testing::waitUntil([&] { return !timeline->hasPendingTimelineMutation(); });
        bool released = false;
        session->releaseHistoryResources([&] { released = true; });
        EXPECT_TRUE(workspace::testing::waitUntil([&] { return released; }));
        session.reset();
    }
    SceneDocument onDisk() const { return library.documentOnDisk(kProject); }
    std::vector<scene::SceneCameraAnimationClip> clipsOnDisk() const {
        return SceneCameraAnimationProjection::clips(onDisk());
    }
    // Another program's change of clip `index` on disk.
    void writeClipOutside(std::size_t index,
                          const std::function<void(scene::SceneCameraAnimationClip&)>& change) {
        workspace::testing::writeDocumentOutside(library, kProject, [&](SceneDocument document) {
            auto clip = SceneCameraAnimationProjection::clips(document).at(index);
            change(clip);
            return SceneCameraAnimationProjection::upserting(clip, document);
        });
    }

    RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    scene::RefreshOpenProjectUseCase refresh{repository};
    workspace::WorkspaceSessionServices services{repository, repository, repository, repository,
                                                 repository, refresh,    repository};
    std::unique_ptr<workspace::WorkspaceSession> session;
    WorkspaceTimelineLabelsPositionEditor* labelsPosition = nullptr;
    WorkspaceTimelineModel* timeline = nullptr;
};

// The person types the project's duration while another program renames a clip (another field of
// the timeline) or sets the duration (the same field).
TEST(TimelineOutsideWriteTest, AnOutsideWriteOfTheTimelineIsMergedWithTheTypedDuration) {
    std::unique_ptr<TimelineOutsideWorkspace> workspace;
    double duration = 0;
    workspace::testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<TimelineOutsideWorkspace>();
            WorkspaceTimelineModel& timeline = *workspace->timeline;
            duration = timeline.canvasDuration();
            workspace::testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &timeline;
            // The field takes no edit while a timeline save is pending.
            row.edit = [&timeline, &duration](int step) {
                if (timeline.hasPendingTimelineMutation())
                    return;
                duration = 12 + step;
                timeline.updateDuration(duration);
            };
            row.adopt = workspace::testing::adoptFromDisk(*workspace->session, workspace->library,
                                                          kProject);
            row.writeOutside = [&](bool sameField) {
                if (sameField) {
                    workspace::testing::writeDocumentOutside(workspace->library, kProject,
                                                             [](SceneDocument document) {
                                                                 document.canvas.duration = 7;
                                                                 return document;
                                                             });
                    return;
                }
                workspace->writeClipOutside(
                    0, [](scene::SceneCameraAnimationClip& clip) { clip.name = "Theirs"; });
            };
            row.settled = [&](bool sameField) {
                const SceneDocument onDisk = workspace->onDisk();
                const auto clips = SceneCameraAnimationProjection::clips(onDisk);
                if (workspace->timeline->canvasDuration() != onDisk.canvas.duration ||
                    workspace->timeline->clip("c0")->name != clips[0].name)
                    return false;
                if (sameField)
                    return onDisk.canvas.duration == 7;
                return onDisk.canvas.duration == duration && clips[0].name == "Theirs";
            };
            row.failureMessage = [&] {
                return timelineOutsideMessage(workspace->timeline->failure());
            };
            row.editOnDisk = [&] { return workspace->onDisk().canvas.duration == duration; };
            return row;
        },
        [&] { workspace.reset(); });
}

// The person moves clip c1 (2–5 s), by its start typed or by a drag on the track, while another
// program renames it (another field) or moves it too (the same field).
TEST(TimelineOutsideWriteTest, AnOutsideWriteOfTheTimelineIsMergedWithTheClipMovedOnTheTrack) {
    std::unique_ptr<TimelineOutsideWorkspace> workspace;
    double start = 0;
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    workspace::testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<TimelineOutsideWorkspace>();
            WorkspaceTimelineModel& timeline = *workspace->timeline;
            start = timeline.clip("c1")->startTime;
            workspace::testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &timeline;
            // The track takes no edit while a timeline save is pending.
            row.edit = [&timeline, &start](int step) {
                if (timeline.hasPendingTimelineMutation())
                    return;
                start = 3 + 0.1 * (step % 30);
                timeline.moveClip("c1", start);
            };
            row.adopt = workspace::testing::adoptFromDisk(*workspace->session, workspace->library,
                                                          kProject);
            row.writeOutside = [&](bool sameField) {
                workspace->writeClipOutside(1, [sameField](scene::SceneCameraAnimationClip& clip) {
                    if (sameField) {
                        clip.startTime = 7;
                        clip.endTime = 10;
                    } else {
                        clip.name = "Theirs";
                    }
                });
            };
            row.settled = [&](bool sameField) {
                const auto clips = workspace->clipsOnDisk();
                const auto shown = workspace->timeline->clip("c1");
                if (!shown || shown->startTime != clips[1].startTime ||
                    shown->name != clips[1].name)
                    return false;
                if (sameField)
                    return clips[1].startTime == 7;
                return near(clips[1].startTime, start) && clips[1].name == "Theirs";
            };
            row.failureMessage = [&] {
                return timelineOutsideMessage(workspace->timeline->failure());
            };
            row.editOnDisk = [&] { return near(workspace->clipsOnDisk()[1].startTime, start); };
            // Dragged on the track: previews, then the move as the clip is let go.
            row.dragTo = [&timeline, &start](int step) {
                start = 4 + 0.5 * step;
                timeline.previewMoveClip("c1", start);
            };
            row.endDrag = [&timeline, &start] { timeline.moveClip("c1", start); };
            return row;
        },
        [&] { workspace.reset(); });
}

// While a clip is dragged on the track, undo and redo take no step and are not offered, and the
// agent's step is refused in words: the drag's preview stays and the project keeps the clip. The
// history tells when the drag opens and when its release queues the save; that move is then what
// undo takes back.
TEST(TimelineOutsideWriteTest, NoHistoryStepWhileAClipIsDragged) {
    TimelineOutsideWorkspace workspace;
    WorkspaceTimelineModel& timeline = *workspace.timeline;
    auto& history = workspace.session->historyModel();
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    const auto idle = [&] {
        return workspace::testing::waitUntil(
            [&] { return !timeline.hasPendingTimelineMutation() && !history.isProcessing(); });
    };
    ASSERT_TRUE(idle());
    timeline.previewMoveClip("c1", 4);
    timeline.moveClip("c1", 4);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 4));
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
    history.undo();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 2));
    ASSERT_TRUE(history.canRedo());
    int told = 0;
    QObject::connect(&history, &workspace::WorkspaceHistoryModel::liveInteractionChanged, &history,
                     [&] { ++told; });

    timeline.previewMoveClip("c1", 5);
    EXPECT_TRUE(timeline.hasLiveInteraction());
    EXPECT_FALSE(history.canUndo());
    EXPECT_FALSE(history.canRedo());
    EXPECT_TRUE(workspace::testing::waitUntil([&] { return told == 1; }));
    const std::string entry = history.state()->currentEntryID;
    for (const auto& step :
         std::vector<std::function<void()>>{[&] { history.undo(); }, [&] { history.redo(); }}) {
        step();
        ASSERT_TRUE(idle());
        EXPECT_EQ(history.state()->currentEntryID, entry);
        EXPECT_TRUE(timeline.clipDragPreview());
        EXPECT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 2));
    }
    std::optional<support::Outcome<workspace::NavigateWorkspaceHistoryStepResult>> answer;
    history.navigateForAutomation(
        {kProject, workspace.session->documentStore().revision(), "agent_step",
         scene::SceneOperationAuthor::automation, workspace::WorkspaceHistoryStepDirection::redo},
        [&](support::Outcome<workspace::NavigateWorkspaceHistoryStepResult> outcome) {
            answer.emplace(std::move(outcome));
        });
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return answer.has_value(); }));
    ASSERT_FALSE(answer->succeeded());
    EXPECT_EQ(support::failureOfKind<scene::ProjectOperationFailure>(answer->failure())->message,
              workspace::WorkspaceHistoryModel::liveInteractionFailure().message);
    EXPECT_TRUE(timeline.clipDragPreview());
    EXPECT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 2));

    // The release queues the save: no longer an open drag.
    timeline.moveClip("c1", 5);
    EXPECT_FALSE(timeline.hasLiveInteraction());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(workspace::testing::waitUntil([&] { return told == 2; }));
    EXPECT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 5));
    EXPECT_TRUE(history.canUndo());
    history.undo();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 2));
}

// Every way a clip drag ends leaves no interaction open: a click (press and release without a
// drag) saves nothing; a drag released where it began; a drag whose clip another program removed.
// Undo is offered again after each.
TEST(TimelineOutsideWriteTest, EveryEndOfAClipDragLeavesUndoOffered) {
    enum class End { click, releasedInPlace, clipRemovedOutside };
    for (const End end : {End::click, End::releasedInPlace, End::clipRemovedOutside}) {
        SCOPED_TRACE(static_cast<int>(end));
        TimelineOutsideWorkspace workspace;
        WorkspaceTimelineModel& timeline = *workspace.timeline;
        auto& history = workspace.session->historyModel();
        const auto idle = [&] {
            return workspace::testing::waitUntil(
                [&] { return !timeline.hasPendingTimelineMutation() && !history.isProcessing(); });
        };
        ASSERT_TRUE(idle());
        // A change undo can take back.
        timeline.previewMoveClip("c1", 4);
        timeline.moveClip("c1", 4);
        ASSERT_TRUE(idle());
        ASSERT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
        const std::int64_t revision = workspace.onDisk().revision;

        timeline.pressClip("c1");
        switch (end) {
            case End::click:
                timeline.releaseClipPress();
                break;
            case End::releasedInPlace:
                timeline.previewMoveClip("c1", 4);
                timeline.releaseClipPress();
                timeline.moveClip("c1", 4);
                break;
            case End::clipRemovedOutside:
                timeline.previewMoveClip("c1", 6);
                workspace::testing::writeDocumentOutside(
                    workspace.library, kProject, [](SceneDocument document) {
                        return SceneCameraAnimationProjection::removing("c1", document);
                    });
                ASSERT_TRUE(workspace::testing::waitUntil(
                    [&] { return !timeline.clip("c1").has_value(); }));
                timeline.releaseClipPress();
                break;
        }
        ASSERT_TRUE(idle());
        EXPECT_FALSE(timeline.hasLiveInteraction());
        EXPECT_FALSE(timeline.clipDragPreview());
        if (end != End::clipRemovedOutside) {
            EXPECT_EQ(workspace.onDisk().revision, revision);
        }
        EXPECT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
    }
}

// A clip drag changes the clip as the person pressed it: another program's move of that clip,
// adopted between the press and the drag's first step, is met by the drag's save and told, not
// overwritten; a press released without a drag leaves the next drag its own base.
TEST(TimelineOutsideWriteTest, AClipDragChangesTheClipAsItWasAtThePress) {
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    for (const bool releasedFirst : {false, true}) {
        SCOPED_TRACE(releasedFirst ? "press released before the drag" : "drag from the press");
        TimelineOutsideWorkspace workspace;
        WorkspaceTimelineModel& timeline = *workspace.timeline;
        ASSERT_TRUE(
            workspace::testing::waitUntil([&] { return !timeline.hasPendingTimelineMutation(); }));
        timeline.pressClip("c1");
        if (releasedFirst)
            timeline.releaseClipPress();
        workspace.writeClipOutside(1, [](scene::SceneCameraAnimationClip& clip) {
            clip.startTime = 6;
            clip.endTime = 9;
        });
        ASSERT_TRUE(workspace::testing::waitUntil([&] {
            const auto shown = timeline.clip("c1");
            return shown && near(shown->startTime, 6);
        }));
        if (releasedFirst)
            timeline.pressClip("c1");
        timeline.previewMoveClip("c1", 7);
        timeline.moveClip("c1", 7);
        ASSERT_TRUE(
            workspace::testing::waitUntil([&] { return !timeline.hasPendingTimelineMutation(); }));
        if (releasedFirst) {
            EXPECT_FALSE(timeline.failure()) << timeline.failure()->message;
            EXPECT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 7));
            continue;
        }
        ASSERT_TRUE(timeline.failure());
        EXPECT_TRUE(near(workspace.clipsOnDisk()[1].startTime, 6));
        EXPECT_TRUE(near(timeline.clip("c1")->startTime, 6));
    }
}

// Clip c1 dragged on the track by a second, across four adoptions of another program's writes of
// c1 (five a second, read by the session as the app's does), which start before the press: a
// rename lands beside the move, one save and one undo step; a move of c1 is the same field, so
// the drag is refused and told and the other program's position stands.
TEST(TimelineOutsideWriteTest, AClipDraggedOnTheTrackWhileAnotherProgramWritesTheClip) {
    const auto near = [](double a, double b) { return std::abs(a - b) < 1e-6; };
    for (const bool sameField : {false, true}) {
        SCOPED_TRACE(sameField ? "the other program moves c1" : "the other program renames c1");
        TimelineOutsideWorkspace workspace;
        WorkspaceTimelineModel& timeline = *workspace.timeline;
        auto& history = workspace.session->historyModel();
        WorkspaceTimelineTrackView tracks(timeline);
        tracks.resize(800, 180);
        tracks.show();
        ASSERT_TRUE(workspace::testing::waitUntil(
            [&] { return !timeline.hasPendingTimelineMutation() && !history.isProcessing(); }));
        std::atomic<int> lastWrite{-1};
        const auto theirStart = [](int count) { return 2 + 0.01 * (count + 1); };
        workspace::testing::OutsideWriteStream writer(
            std::chrono::milliseconds(200), [&](int count) {
                workspace.writeClipOutside(1, [&](scene::SceneCameraAnimationClip& clip) {
                    if (sameField) {
                        clip.startTime = theirStart(count);
                        clip.endTime = clip.startTime + 3;
                    } else {
                        clip.name = "Theirs " + std::to_string(count);
                    }
                });
                lastWrite = count;
                return true;
            });
        const auto adoptedMore = [&](int writes) {
            const std::int64_t target = workspace.session->documentStore().revision() + writes;
            return workspace::testing::waitUntil(
                [&] { return workspace.session->documentStore().revision() >= target; });
        };
        ASSERT_TRUE(adoptedMore(2));
        const auto personsSteps = [&] {
            const auto& state = history.state();
            return state ? std::count_if(state->entries.begin(), state->entries.end(),
                                         [](const auto& entry) {
                                             return !entry.id.starts_with("history_external_");
                                         })
                         : 0;
        };
        ASSERT_TRUE(workspace::testing::waitUntil([&] { return !history.isProcessing(); }));
        const auto stepsBefore = personsSteps();

        const auto at = [&](double time) {
            return QPointF(tracks.xForTime(time),
                           WorkspaceTimelineTrackView::kAnimationTrackTop + 23)
                .toPoint();
        };
        PointerOnView pointer(tracks);
        const QPoint start = at(3.5);
        const int second = at(4.5).x() - start.x();
        pointer.press(start);
        for (int step = 1; step <= 4; ++step) {
            ASSERT_TRUE(adoptedMore(1));
            pointer.move(start + QPoint(second * step / 4, 0));
        }
        ASSERT_TRUE(timeline.clipDragPreview()) << "the drag goes on across the adoptions";
        pointer.release(start + QPoint(second, 0));
        ASSERT_TRUE(adoptedMore(2));
        writer.stop();
        ASSERT_TRUE(workspace::testing::waitUntil([&] {
            return workspace.session->documentStore().revision() == workspace.onDisk().revision &&
                   !timeline.hasPendingTimelineMutation() && !history.isProcessing();
        }));
        const scene::SceneCameraAnimationClip onDisk = workspace.clipsOnDisk()[1];
        if (sameField) {
            ASSERT_TRUE(timeline.failure()) << "the refusal is told";
            EXPECT_TRUE(near(onDisk.startTime, theirStart(lastWrite)));
            EXPECT_TRUE(near(timeline.clip("c1")->startTime, onDisk.startTime));
            EXPECT_EQ(personsSteps(), stepsBefore);
            continue;
        }
        EXPECT_FALSE(timeline.failure()) << timeline.failure()->message;
        EXPECT_TRUE(near(onDisk.startTime, 3)) << onDisk.startTime;
        EXPECT_TRUE(near(onDisk.endTime, 6)) << onDisk.endTime;
        EXPECT_EQ(onDisk.name, "Theirs " + std::to_string(lastWrite));
        ASSERT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
        EXPECT_EQ(personsSteps(), stepsBefore + 1) << "one drag, one save";
        history.undo();
        ASSERT_TRUE(workspace::testing::waitUntil([&] {
            return !history.isProcessing() && near(workspace.clipsOnDisk()[1].startTime, 2);
        })) << "one undo takes back the whole drag";
        EXPECT_EQ(workspace.clipsOnDisk()[1].name, "Theirs " + std::to_string(lastWrite));
    }
}

void sendCaptionMouse(QWidget& caption, QEvent::Type type, double globalX) {
    const QPointF local(4, 4);
    QMouseEvent event(type, local, QPointF(globalX, 4), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&caption, &event);
}

// The labels' X dragged by its caption at the keyframe c0 and c1 share, across four adoptions of
// another program's writes of the levitation of both ends (five a second): one save, which writes
// the person's x on both ends and keeps the levitation the other program last wrote there.
TEST(TimelineOutsideWriteTest, ALabelsPositionDragKeepsTheLevitationAnotherProgramWrites) {
    TimelineOutsideWorkspace workspace;
    WorkspaceTimelineModel& timeline = *workspace.timeline;
    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(workspace::testing::waitUntil(
        [&] { return !timeline.hasPendingTimelineMutation() && !history.isProcessing(); }));
    workspace::WorkspaceLabelsPositionControls controls(*workspace.labelsPosition);
    controls.resize(300, 120);
    controls.show();
    ASSERT_TRUE(workspace.labelsPosition->canEditLabelsPosition());

    std::atomic<int> lastWrite{-1};
    const auto levitationOf = [](int count) { return 1.0 + count % 150; };
    workspace::testing::OutsideWriteStream writer(std::chrono::milliseconds(200), [&](int count) {
        workspace::testing::writeDocumentOutside(
            workspace.library, kProject, [&](SceneDocument document) {
                auto clips = SceneCameraAnimationProjection::clips(document);
                clips.at(0).endLabelsPosition.z = levitationOf(count);
                clips.at(1).startLabelsPosition.z = levitationOf(count);
                document = SceneCameraAnimationProjection::upserting(clips.at(0), document);
                return SceneCameraAnimationProjection::upserting(clips.at(1), document);
            });
        lastWrite = count;
        return true;
    });
    const auto adoptedMore = [&](int writes) {
        const std::int64_t target = workspace.session->documentStore().revision() + writes;
        return workspace::testing::waitUntil(
            [&] { return workspace.session->documentStore().revision() >= target; });
    };
    ASSERT_TRUE(adoptedMore(2));
    const auto personsSteps = [&] {
        const auto& state = history.state();
        return state ? std::count_if(state->entries.begin(), state->entries.end(),
                                     [](const auto& entry) {
                                         return !entry.id.starts_with("history_external_");
                                     })
                     : 0;
    };
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return !history.isProcessing(); }));
    const auto stepsBefore = personsSteps();

    QLabel& caption = controls.xField().caption();
    sendCaptionMouse(caption, QEvent::MouseButtonPress, 100);
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(adoptedMore(1));
        sendCaptionMouse(caption, QEvent::MouseMove, 100 + 20 * step);
    }
    sendCaptionMouse(caption, QEvent::MouseButtonRelease, 180);
    // Stopped before the save's turn: every levitation written is one the save must keep.
    writer.stop();
    ASSERT_TRUE(workspace::testing::waitUntil([&] {
        return workspace.session->documentStore().revision() == workspace.onDisk().revision &&
               !timeline.hasPendingTimelineMutation() && !history.isProcessing() &&
               !workspace.labelsPosition->isSaving();
    }));
    EXPECT_FALSE(workspace.labelsPosition->positionFailure());
    const auto clips = workspace.clipsOnDisk();
    const Position c0End = clips[0].endLabelsPosition;
    const Position c1Start = clips[1].startLabelsPosition;
    EXPECT_GT(c0End.x, 0.5);
    EXPECT_EQ(c1Start.x, c0End.x);
    EXPECT_EQ(c0End.z, levitationOf(lastWrite)) << "the other program's levitation stands";
    EXPECT_EQ(c1Start.z, levitationOf(lastWrite));
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
    EXPECT_EQ(personsSteps(), stepsBefore + 1) << "one drag, one save";
}

// While a labels position is typed or scrubbed in a field (previewed, not yet committed), undo and
// redo take no step and are not offered: the preview stays and the project keeps the position
// saved before. The history tells when the edit opens and when its commit queues the save; that
// save is then what undo takes back.
TEST(TimelineOutsideWriteTest, NoHistoryStepWhileALabelsPositionIsEdited) {
    TimelineOutsideWorkspace workspace;
    WorkspaceTimelineModel& timeline = *workspace.timeline;
    WorkspaceTimelineLabelsPositionEditor& editor = *workspace.labelsPosition;
    auto& history = workspace.session->historyModel();
    const auto idle = [&] {
        return workspace::testing::waitUntil(
            [&] { return !timeline.hasPendingTimelineMutation() && !history.isProcessing(); });
    };
    ASSERT_TRUE(idle());
    ASSERT_TRUE(editor.canEditLabelsPosition());
    editor.previewLabelsPositionX(100);
    editor.commitLabelsPosition();
    ASSERT_TRUE(idle());
    ASSERT_EQ(workspace.clipsOnDisk()[0].endLabelsPosition.x, 100);
    ASSERT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
    int told = 0;
    QObject::connect(&history, &workspace::WorkspaceHistoryModel::liveInteractionChanged, &history,
                     [&] { ++told; });

    editor.previewLabelsPositionX(150);
    EXPECT_TRUE(timeline.hasLiveInteraction());
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(workspace::testing::waitUntil([&] { return told == 1; }));
    const std::string entry = history.state()->currentEntryID;
    history.undo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(history.state()->currentEntryID, entry);
    ASSERT_TRUE(editor.labelsPositionPreview());
    EXPECT_EQ(editor.labelsPositionPreview()->x, 150);
    EXPECT_EQ(workspace.clipsOnDisk()[0].endLabelsPosition.x, 100);

    // The commit queues the save: no longer an open edit.
    editor.commitLabelsPosition();
    EXPECT_FALSE(timeline.hasLiveInteraction());
    ASSERT_TRUE(idle());
    EXPECT_TRUE(workspace::testing::waitUntil([&] { return told == 2; }));
    EXPECT_EQ(workspace.clipsOnDisk()[0].endLabelsPosition.x, 150);
    EXPECT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
    history.undo();
    ASSERT_TRUE(idle());
    EXPECT_EQ(workspace.clipsOnDisk()[0].endLabelsPosition.x, 100);
}

// A labels-position preview left uncommitted ends with the edit of the keyframe it previewed: the
// playhead moved away from that keyframe, or another program's write that removes its clips,
// drops the preview and offers undo again; nothing is saved.
TEST(TimelineOutsideWriteTest, ALabelsPositionEditLeftUncommittedEndsWithItsKeyframe) {
    for (const bool byOutsideWrite : {false, true}) {
        SCOPED_TRACE(byOutsideWrite ? "another program removes the clips"
                                    : "the playhead moves away");
        TimelineOutsideWorkspace workspace;
        WorkspaceTimelineModel& timeline = *workspace.timeline;
        WorkspaceTimelineLabelsPositionEditor& editor = *workspace.labelsPosition;
        auto& history = workspace.session->historyModel();
        const auto idle = [&] {
            return workspace::testing::waitUntil(
                [&] { return !timeline.hasPendingTimelineMutation() && !history.isProcessing(); });
        };
        ASSERT_TRUE(idle());
        editor.previewLabelsPositionX(100);
        editor.commitLabelsPosition();
        ASSERT_TRUE(idle());
        ASSERT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));

        editor.previewLabelsPositionX(150);
        ASSERT_TRUE(timeline.hasLiveInteraction());
        ASSERT_FALSE(history.canUndo());
        if (byOutsideWrite) {
            workspace::testing::writeDocumentOutside(
                workspace.library, kProject, [](SceneDocument document) {
                    return SceneCameraAnimationProjection::removing(
                        "c1", SceneCameraAnimationProjection::removing("c0", document));
                });
            ASSERT_TRUE(workspace::testing::waitUntil([&] { return !timeline.clip("c0"); }));
        } else {
            timeline.scrub(7);
        }
        EXPECT_FALSE(timeline.hasLiveInteraction());
        EXPECT_FALSE(editor.labelsPositionPreview());
        EXPECT_TRUE(workspace::testing::waitUntil([&] { return history.canUndo(); }));
        ASSERT_TRUE(idle());
        if (byOutsideWrite)
            EXPECT_TRUE(workspace.clipsOnDisk().empty());
        else
            EXPECT_EQ(workspace.clipsOnDisk()[0].endLabelsPosition.x, 100);
    }
}

// A clip the person adds at 6 s while another program's write is on disk but not adopted: placed
// on that write inside its own transaction, beside that write's rename of c0, without waiting for
// its adoption; where that write moved c1 over 6 s the clip is not made over it and the person is
// told.
TEST(TimelineOutsideWriteTest, AClipAddedOverAnUnadoptedOutsideWriteIsPlacedOnIt) {
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "c1 moved over 6 s" : "c0 renamed");
        TimelineOutsideWorkspace workspace;
        ASSERT_TRUE(workspace::testing::waitUntil(
            [&] { return !workspace.timeline->hasPendingTimelineMutation(); }));
        workspace.session->stopExternalSynchronization();
        workspace.writeClipOutside(covered ? 1 : 0,
                                   [covered](scene::SceneCameraAnimationClip& clip) {
                                       if (covered) {
                                           clip.startTime = 5;
                                           clip.endTime = 10;
                                       } else {
                                           clip.name = "Theirs";
                                       }
                                   });
        workspace.timeline->addAnimation(6);
        ASSERT_TRUE(workspace.timeline->hasPendingTimelineMutation());
        ASSERT_TRUE(workspace::testing::waitUntil([&] {
            return !workspace.timeline->hasPendingTimelineMutation() &&
                   (covered ? workspace.timeline->failure().has_value()
                            : workspace.clipsOnDisk().size() == 3);
        }));
        const auto clips = workspace.clipsOnDisk();
        if (covered) {
            ASSERT_EQ(clips.size(), 2u);
            EXPECT_EQ(clips[1].startTime, 5);
            EXPECT_EQ(clips[1].endTime, 10);
            continue;
        }
        EXPECT_FALSE(workspace.timeline->failure()) << workspace.timeline->failure()->message;
        EXPECT_EQ(clips[0].name, "Theirs");
        EXPECT_EQ(clips[2].startTime, 6);
        EXPECT_EQ(workspace.session->documentStore().document(), workspace.onDisk());
        // Undo takes back the person's clip only, the other writer's rename kept.
        auto& history = workspace.session->historyModel();
        ASSERT_TRUE(workspace::testing::waitUntil(
            [&] { return !history.isProcessing() && history.canUndo(); }));
        history.undo();
        ASSERT_TRUE(workspace::testing::waitUntil(
            [&] { return !history.isProcessing() && workspace.clipsOnDisk().size() == 2; }));
        EXPECT_EQ(workspace.clipsOnDisk()[0].name, "Theirs");
    }
}

// A motion preset the person inserts at 6 s while another program's rename of c0 is on disk but
// not adopted: inserted on that write inside its own transaction, the rename kept.
TEST(TimelineOutsideWriteTest, APresetInsertedOverAnUnadoptedOutsideWriteIsPlacedOnIt) {
    TimelineOutsideWorkspace workspace;
    ASSERT_TRUE(workspace::testing::waitUntil(
        [&] { return !workspace.timeline->hasPendingTimelineMutation(); }));
    workspace.session->stopExternalSynchronization();
    workspace.writeClipOutside(0,
                               [](scene::SceneCameraAnimationClip& clip) { clip.name = "Theirs"; });
    workspace.timeline->scrub(6);
    workspace.timeline->insertMotionPreset("push_in");
    ASSERT_TRUE(workspace.timeline->hasPendingTimelineMutation());
    ASSERT_TRUE(workspace::testing::waitUntil([&] {
        return !workspace.timeline->hasPendingTimelineMutation() &&
               (workspace.timeline->failure().has_value() || workspace.clipsOnDisk().size() > 2);
    }));
    EXPECT_FALSE(workspace.timeline->failure()) << workspace.timeline->failure()->message;
    const auto clips = workspace.clipsOnDisk();
    ASSERT_GT(clips.size(), 2u);
    EXPECT_EQ(clips[0].name, "Theirs");
    EXPECT_EQ(workspace.session->documentStore().document(), workspace.onDisk());
}

// The person types or scrubs the labels position of the keyframe at 2 s (c0's end and c1's start)
// while another program sets the labels position of c1's end (another field) or of c0's end (the
// same field).
TEST(TimelineOutsideWriteTest, AnOutsideWriteOfTheLabelsPositionIsMergedWithThePersonsPosition) {
    std::unique_ptr<TimelineOutsideWorkspace> workspace;
    double x = 0;
    workspace::testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<TimelineOutsideWorkspace>();
            WorkspaceTimelineLabelsPositionEditor& editor = *workspace->labelsPosition;
            EXPECT_TRUE(editor.canEditLabelsPosition());
            x = editor.labelsPosition().x;
            workspace::testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = workspace->timeline;
            // The field takes no edit while a timeline save is pending.
            row.edit = [&editor, &x](int step) {
                if (!editor.canEditLabelsPosition())
                    return;
                x = 100 + step;
                editor.previewLabelsPositionX(x);
                editor.commitLabelsPosition();
            };
            row.adopt = workspace::testing::adoptFromDisk(*workspace->session, workspace->library,
                                                          kProject);
            row.writeOutside = [&](bool sameField) {
                if (sameField) {
                    workspace->writeClipOutside(0, [](scene::SceneCameraAnimationClip& clip) {
                        clip.endLabelsPosition = Position{-70, 20, std::nullopt};
                    });
                    return;
                }
                workspace->writeClipOutside(1, [](scene::SceneCameraAnimationClip& clip) {
                    clip.endLabelsPosition = Position{-70, 20, std::nullopt};
                });
            };
            row.settled = [&](bool sameField) {
                const auto clips = workspace->clipsOnDisk();
                if (workspace->timeline->clip("c0")->endLabelsPosition !=
                        clips[0].endLabelsPosition ||
                    workspace->timeline->clip("c1")->endLabelsPosition !=
                        clips[1].endLabelsPosition)
                    return false;
                if (sameField)
                    return clips[0].endLabelsPosition == Position{-70, 20, std::nullopt};
                return clips[0].endLabelsPosition.x == x && clips[1].startLabelsPosition.x == x &&
                       clips[1].endLabelsPosition == Position{-70, 20, std::nullopt};
            };
            row.failureMessage = [&] {
                return timelineOutsideMessage(workspace->labelsPosition->positionFailure());
            };
            row.conflictMessage =
                WorkspaceTimelineLabelsPositionEditor::changedByFailure(row.writer).message;
            row.editOnDisk = [&] { return workspace->clipsOnDisk()[0].endLabelsPosition.x == x; };
            // The X field scrubbed: previews, then the commit as the field is let go.
            row.dragTo = [&editor, &x](int step) {
                x = 200 + 10 * step;
                editor.previewLabelsPositionX(x);
            };
            row.endDrag = [&editor] { editor.commitLabelsPosition(); };
            return row;
        },
        [&] { workspace.reset(); });
}

}  // namespace
}  // namespace mirel::timeline::testing
