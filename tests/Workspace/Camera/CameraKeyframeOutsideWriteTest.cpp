#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Timeline/Model/TimelineCameraPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Widgets/WorkspaceInspectorValueField.h"
#include "Mirel/Workspace/Camera/Inspector/CameraInspectorEditing.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraComposition.h"
#include "Mirel/Workspace/Camera/WorkspaceCameraModel.h"
#include "Mirel/Workspace/History/WorkspaceHistoryModel.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceFailurePresentation.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Repository/RepositoryTestLibrary.h"
#include "Workspace/OutsideWriteStream.h"
#include "Workspace/OutsideWriteTable.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::workspace {
namespace {

using scene::SceneCameraAnimationClip;
using scene::SceneCameraSettings;
using scene::SceneDocument;
namespace SceneCameraAnimationProjection = scene::SceneCameraAnimationProjection;

constexpr const char* kKeyframeProject = "project_camera_keyframes";

// The timeline shows its camera in the camera model and saves the camera edits routed into its
// keyframes, as the application links the two.
class KeyframeCameraPresenter final : public timeline::TimelineCameraPresenting {
public:
    explicit KeyframeCameraPresenter(WorkspaceCameraModel& camera) : camera_(camera) {}
    void presentTimeline(const scene::SceneCameraEvaluation& evaluation) override {
        camera_.presentTimeline(evaluation);
    }
    void cancelInteraction() override { camera_.cancelInteraction(); }
    bool isRotationAnimating() const override { return camera_.isRotationAnimating(); }
    bool hasActiveInteraction() const override { return camera_.interactionKind().has_value(); }
    void frameTimerDidFire(double hostTime) override { camera_.frameTimerDidFire(hostTime); }
    void presentCameraSaveOutcome(std::exception_ptr failure) override {
        camera_.presentTimelineSaveOutcome(std::move(failure));
    }

private:
    WorkspaceCameraModel& camera_;
};

// A real session of a temporary library whose project has two camera clips meeting at 2 s (c0
// 0–2 s, c1 2–5 s; their shared keyframe a wider lens than the authored camera), with the camera
// and the timeline linked; the playhead inside c1, nearest the shared keyframe, so a camera edit
// is written into c0's end and c1's start.
struct KeyframeWorkspace {
    KeyframeWorkspace() {
        SceneDocument document =
            repository::testing::RepositoryTestLibrary::document(kKeyframeProject, 1);
        const SceneCameraSettings authored = SceneCameraSettings::workspaceDefault();
        document = scene::SceneCameraProjection::applying(authored, document);
        const std::tuple<const char*, double, double> spans[] = {{"c0", 0.0, 2.0},
                                                                 {"c1", 2.0, 5.0}};
        for (const auto& [id, start, end] : spans) {
            SceneCameraAnimationClip clip;
            clip.id = id;
            clip.targetCameraID = authored.id;
            clip.name = "Move";
            clip.startTime = start;
            clip.endTime = end;
            clip.startState = authored;
            clip.endState = authored;
            clip.motionPayload.timing = scene::SceneMotionTiming::linear();
            document = SceneCameraAnimationProjection::upserting(clip, document);
        }
        // The shared keyframe: c0's end and c1's start.
        std::vector<SceneCameraAnimationClip> clips =
            SceneCameraAnimationProjection::clips(document);
        clips[0].endState.fieldOfViewDegrees = authored.fieldOfViewDegrees + 10;
        clips[1].startState.fieldOfViewDegrees = authored.fieldOfViewDegrees + 10;
        for (const SceneCameraAnimationClip& clip : clips)
            document = SceneCameraAnimationProjection::upserting(clip, document);
        library.addPackage(document);
        scene::OpenLibraryProjectUseCase open(repository);
        session = std::make_unique<WorkspaceSession>(
            open.execute({.projectID = kKeyframeProject, .expectedRevision = std::nullopt}, {}),
            services);
        camera = &WorkspaceCameraComposition::install(*session).model();
        timeline = &timeline::WorkspaceTimelineComposition::install(*session).model();
        presenter = std::make_unique<KeyframeCameraPresenter>(*camera);
        timeline::WorkspaceTimelineModel* linked = timeline;
        camera->configureTimelineRouting(
            [linked](const SceneCameraSettings& settings, const WorkspaceCameraEditTarget& target) {
                return linked->routeCameraCommit(settings, target);
            },
            [linked] { return linked->cameraEditTarget(); },
            [linked] { linked->canvasInteractionWillBegin(); });
        camera->configureTimelineFocusRouting(
            [linked](const SceneCameraSettings::FocusBlur& focusBlur,
                     const WorkspaceCameraEditTarget& target) {
                return linked->routeCameraFocusCommit(focusBlur, target);
            },
            [linked] { linked->focusEditWillBegin(); });
        WorkspaceCameraComposition::of(*session)->setCanonicalDocumentDidChange(
            [linked] { linked->presentCurrentContext(); });
        timeline->setCameraModel(presenter.get());
        timeline->scrub(2.8);
    }
    ~KeyframeWorkspace() {
        testing::waitUntil([&] { return idle(); });
        timeline->setCameraModel(nullptr);
        bool released = false;
        session->releaseHistoryResources([&] { released = true; });
        EXPECT_TRUE(testing::waitUntil([&] { return released; }));
        session.reset();
    }
    // Nothing of the camera or the timeline waits to be saved.
    bool idle() const {
        return !camera->hasUnsavedEdits() && !camera->isSavingCamera() &&
               !timeline->hasPendingTimelineMutation() && !session->mutationQueue().isPerforming();
    }
    SceneDocument onDisk() const { return library.documentOnDisk(kKeyframeProject); }
    // The shared keyframe on disk, as c1's start holds it; c0's end must hold the same camera.
    std::optional<SceneCameraSettings> keyframeOnDisk() const {
        const auto clips = SceneCameraAnimationProjection::clips(onDisk());
        if (clips.size() != 2 || !(clips[0].endState == clips[1].startState))
            return std::nullopt;
        return clips[1].startState;
    }
    // Another program's write of the project: `change` applied to the shared keyframe (both of its
    // endpoints) and to the authored camera.
    void writeOutside(const std::function<void(SceneCameraSettings& keyframe)>& keyframe,
                      const std::function<void(SceneCameraSettings& authored)>& authored) {
        testing::writeDocumentOutside(library, kKeyframeProject, [&](SceneDocument document) {
            auto clips = SceneCameraAnimationProjection::clips(document);
            keyframe(clips[0].endState);
            keyframe(clips[1].startState);
            for (const SceneCameraAnimationClip& clip : clips)
                document = SceneCameraAnimationProjection::upserting(clip, document);
            SceneCameraSettings camera = scene::SceneCameraProjection::settings(document);
            authored(camera);
            return scene::SceneCameraProjection::applying(camera, document);
        });
    }
    std::optional<std::string> failureMessage() const {
        if (const auto& failure = camera->failure())
            return failure->message;
        if (const auto& failure = timeline->failure())
            return failure->message;
        return std::nullopt;
    }

    repository::testing::RepositoryTestLibrary library;
    repository::FileProjectRepository repository{library.root()};
    scene::RefreshOpenProjectUseCase refresh{repository};
    WorkspaceSessionServices services{repository, repository, repository, repository,
                                      repository, refresh,    repository};
    std::unique_ptr<WorkspaceSession> session;
    WorkspaceCameraModel* camera = nullptr;
    timeline::WorkspaceTimelineModel* timeline = nullptr;
    std::unique_ptr<KeyframeCameraPresenter> presenter;
};

// The person types the lens of the keyframe the playhead shows, or drags its slider, while another
// program changes the keyframe's saturation and the authored camera's vertical position (other
// fields) or the keyframe's lens too (the same field).
TEST(CameraKeyframeOutsideWriteTest, AnOutsideWriteIsMergedWithTheKeyframeLensThePersonSets) {
    std::unique_ptr<KeyframeWorkspace> workspace;
    double lens = 0;
    // Each write of another field sets another saturation, so that a drag held across several
    // must land from the last one adopted (written from the stream's thread too).
    std::atomic<double> saturation = 0.2;
    std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
    testing::runOutsideWriteTable(
        [&] {
            workspace = std::make_unique<KeyframeWorkspace>();
            EXPECT_TRUE(testing::waitUntil([&] { return workspace->idle(); }));
            WorkspaceCameraModel& model = *workspace->camera;
            testing::OutsideWriteRow row;
            row.session = workspace->session.get();
            row.editor = &model;
            // A value typed into the lens field: the session begins at the first keystroke and
            // commits at Return. The field takes no typing while the timeline saves.
            timeline::WorkspaceTimelineModel& timeline = *workspace->timeline;
            row.edit = [&model, &timeline, &lens](int step) {
                if (timeline.hasPendingTimelineMutation())
                    return;
                lens = 40 + 0.5 * step;
                const auto edit = model.beginInspectorEdit();
                model.preview(&edit,
                              [l = lens](SceneCameraSettings& s) { s.fieldOfViewDegrees = l; });
                model.commit(&edit);
            };
            WorkspaceSession& session = *workspace->session;
            row.adopt = [&session, &timeline, library = &workspace->library] {
                session.documentStore().synchronizeCanonical(
                    library->documentOnDisk(kKeyframeProject));
                timeline.reloadAfterOutsideWrite();
            };
            row.writeOutside = [&](bool sameField) {
                const double written = saturation + 0.01;
                workspace->writeOutside(
                    [sameField, written](SceneCameraSettings& keyframe) {
                        if (sameField)
                            keyframe.fieldOfViewDegrees = 70;
                        else
                            keyframe.imageAdjustments.saturation = written;
                    },
                    [](SceneCameraSettings& authored) {
                        authored.rig.cameraLocalPosition.y += 0.01;
                    });
                if (!sameField)
                    saturation = written;
            };
            row.settled = [&](bool sameField) {
                const std::optional<SceneCameraSettings> keyframe = workspace->keyframeOnDisk();
                if (!keyframe || !(workspace->camera->settings() == *keyframe))
                    return false;
                if (sameField)
                    return keyframe->fieldOfViewDegrees == 70;
                return keyframe->fieldOfViewDegrees == lens &&
                       keyframe->imageAdjustments.saturation == saturation;
            };
            row.failureMessage = [&] { return workspace->failureMessage(); };
            row.editOnDisk = [&] {
                const std::optional<SceneCameraSettings> keyframe = workspace->keyframeOnDisk();
                return keyframe && keyframe->fieldOfViewDegrees == lens;
            };
            // The lens slider, one session from press to release.
            row.dragTo = [&model, &lens, &slider](int step) {
                if (step == 0)
                    slider = model.beginInspectorEdit();
                lens = 45 + step;
                model.preview(&*slider,
                              [l = lens](SceneCameraSettings& s) { s.fieldOfViewDegrees = l; });
            };
            row.endDrag = [&model, &slider] { model.commit(&*slider); };
            return row;
        },
        [&] { workspace.reset(); });
}

// Keyframe lens values typed while another program writes the authored camera's vertical
// position five times a second: each value's typing spans the adoption of a write (the session
// begins at the first keystroke), and each lands within the stream, nothing told.
TEST(CameraKeyframeOutsideWriteTest, KeyframeValuesTypedUnderAStreamOfAnotherFieldsWritesLand) {
    KeyframeWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    WorkspaceCameraModel& model = *workspace.camera;
    WorkspaceSession& session = *workspace.session;
    double vertical = 0;
    {
        testing::OutsideWriteStream stream(std::chrono::milliseconds(200), [&](int count) {
            workspace.writeOutside([](SceneCameraSettings&) {},
                                   [count](SceneCameraSettings& authored) {
                                       authored.rig.cameraLocalPosition.y = 0.01 * (count + 1);
                                   });
            return true;
        });
        for (int step = 0; step < 4; ++step) {
            SCOPED_TRACE(::testing::Message() << "value " << step);
            const double lens = 40 + step;
            // The field takes typing once the last value is saved.
            ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
            const auto typing = model.beginInspectorEdit();
            ASSERT_TRUE(typing.editTarget && !typing.editTarget->isAuthoredCamera());
            // The person types while a write of the stream is adopted.
            const std::int64_t seen = session.documentStore().revision();
            ASSERT_TRUE(testing::waitUntil([&] {
                return session.documentStore().revision() > seen &&
                       !session.mutationQueue().isPerforming();
            }));
            model.preview(&typing, [lens](SceneCameraSettings& s) { s.fieldOfViewDegrees = lens; });
            model.commit(&typing);
            EXPECT_TRUE(testing::waitUntil([&] {
                const auto keyframe = workspace.keyframeOnDisk();
                return keyframe && keyframe->fieldOfViewDegrees == lens;
            })) << workspace.failureMessage().value_or("nothing told");
            EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
        }
        stream.stop();
        vertical = 0.01 * stream.taken().size();
    }
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    const SceneDocument onDisk = workspace.onDisk();
    EXPECT_DOUBLE_EQ(scene::SceneCameraProjection::settings(onDisk).rig.cameraLocalPosition.y,
                     vertical)
        << "the other writer's vertical was put back";
    EXPECT_EQ(workspace.keyframeOnDisk()->fieldOfViewDegrees, 43);
    EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
}

// A focus set on the canvas with the playhead on the shared keyframe while another program's
// change of that keyframe's saturation is on disk but not adopted: the new focus is written into
// the keyframe on that write, inside the save's own transaction, the other writer's saturation
// kept, nothing told.
TEST(CameraKeyframeOutsideWriteTest, AFocusSetOnAKeyframeLandsOnAnUnadoptedOutsideWrite) {
    KeyframeWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    workspace.timeline->scrub(2);
    workspace.session->stopExternalSynchronization();
    const std::int64_t storeBefore = workspace.session->documentStore().revision();
    workspace.writeOutside(
        [](SceneCameraSettings& keyframe) { keyframe.imageAdjustments.saturation = 0.25; },
        [](SceneCameraSettings&) {});
    workspace.camera->setFocusTarget(scene::SceneCameraFocusTarget::custom, 4);
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.idle() && workspace.session->documentStore().revision() > storeBefore + 1;
    })) << workspace.failureMessage().value_or("nothing told");
    EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
    const std::optional<SceneCameraSettings> keyframe = workspace.keyframeOnDisk();
    ASSERT_TRUE(keyframe);
    EXPECT_EQ(keyframe->lensEffects.focusBlur.focusDistance, 4);
    EXPECT_EQ(keyframe->lensEffects.focusBlur.target, scene::SceneCameraFocusTarget::custom);
    EXPECT_EQ(keyframe->imageAdjustments.saturation, 0.25)
        << "the other writer's saturation was put back";
}

// A focus set on the canvas goes, in one save nothing refuses, into the keyframes the playhead
// shows: both ends of the clip it stands inside, or the endpoints of the keyframe it stands on.
// The keyframes of a clip touching that clip keep their focus.
TEST(CameraKeyframeOutsideWriteTest, AFocusSetInsideAClipBesideAnotherLandsInThatClipsKeyframes) {
    using Endpoint = scene::SceneCameraAnimationEndpoint;
    using Written = std::vector<std::pair<std::string, Endpoint>>;
    const struct {
        double time;
        Written written;
    } cases[] = {
        {0, {{"c0", Endpoint::start}}},
        {1, {{"c0", Endpoint::start}, {"c0", Endpoint::end}}},
        {2, {{"c0", Endpoint::end}, {"c1", Endpoint::start}}},
        {2.8, {{"c1", Endpoint::start}, {"c1", Endpoint::end}}},
        // On the last clip's end, and after it.
        {5, {{"c1", Endpoint::end}}},
        {5.5, {{"c1", Endpoint::end}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "playhead " << c.time);
        KeyframeWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        workspace.timeline->scrub(c.time);
        const SceneDocument before = workspace.onDisk();
        workspace.camera->setFocusTarget(scene::SceneCameraFocusTarget::custom, 4);
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.idle() &&
                   (workspace.onDisk().revision > before.revision || workspace.failureMessage());
        }));
        EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
        const SceneDocument after = workspace.onDisk();
        EXPECT_EQ(after.revision, before.revision + 1) << "one save for one action";
        const auto clipsBefore = SceneCameraAnimationProjection::clips(before);
        const auto clipsAfter = SceneCameraAnimationProjection::clips(after);
        ASSERT_EQ(clipsAfter.size(), clipsBefore.size());
        for (std::size_t index = 0; index < clipsAfter.size(); ++index)
            for (const Endpoint endpoint : {Endpoint::start, Endpoint::end}) {
                const auto state = [endpoint](const SceneCameraAnimationClip& clip) {
                    return endpoint == Endpoint::start ? clip.startState : clip.endState;
                };
                SceneCameraSettings expected = state(clipsBefore[index]);
                const bool written =
                    std::find(c.written.begin(), c.written.end(),
                              std::pair(clipsAfter[index].id, endpoint)) != c.written.end();
                if (written) {
                    expected.lensEffects.focusBlur.target = scene::SceneCameraFocusTarget::custom;
                    expected.lensEffects.focusBlur.focusDistance = 4;
                }
                EXPECT_EQ(state(clipsAfter[index]), expected)
                    << clipsAfter[index].id << (endpoint == Endpoint::start ? " start" : " end");
            }
    }
}

// A keyframe lens slider, or an orbit drag on the canvas, held while another program's saturation
// of that keyframe is written and adopted, then let go over a newer saturation on disk not adopted
// yet: the release lands from the adopted saturation, so the newer one is no conflict; both the
// person's change and that saturation stand, nothing told.
TEST(CameraKeyframeOutsideWriteTest, AKeyframeInteractionHeldAcrossAnAdoptionLandsOnALaterWrite) {
    for (const bool slides : {true, false}) {
        SCOPED_TRACE(slides ? "the lens slider" : "an orbit drag");
        KeyframeWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        WorkspaceCameraModel& model = *workspace.camera;
        const SceneCameraSettings began = *workspace.keyframeOnDisk();
        const auto setSaturation = [&](double saturation) {
            workspace.writeOutside(
                [saturation](SceneCameraSettings& keyframe) {
                    keyframe.imageAdjustments.saturation = saturation;
                },
                [](SceneCameraSettings&) {});
        };
        std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
        // One step of the interaction; the first begins it.
        const auto step = [&](double amount) {
            if (!slides) {
                model.previewInteraction(CanvasInteractionKind::orbit, QSizeF(100 * amount, 0),
                                         QSizeF(400, 400));
                return;
            }
            if (!slider)
                slider = model.beginInspectorEdit();
            model.preview(&*slider,
                          [amount](SceneCameraSettings& s) { s.fieldOfViewDegrees = 40 + amount; });
        };
        step(0.2);
        const SceneCameraSettings shownBefore = model.settings();
        setSaturation(0.3);
        ASSERT_TRUE(testing::waitUntil([&] {
            return model.settings().imageAdjustments.saturation == 0.3 &&
                   !workspace.session->mutationQueue().isPerforming();
        }));
        EXPECT_EQ(model.settings().fieldOfViewDegrees, shownBefore.fieldOfViewDegrees);
        EXPECT_EQ(model.settings().rig, shownBefore.rig) << "the interaction ended at the adoption";
        workspace.session->stopExternalSynchronization();
        setSaturation(0.4);
        step(0.4);
        const SceneCameraSettings released = model.settings();
        if (slides)
            model.commit(&*slider);
        else
            model.endInteraction(CanvasInteractionKind::orbit);
        ASSERT_TRUE(testing::waitUntil([&] {
            const auto keyframe = workspace.keyframeOnDisk();
            return workspace.idle() && keyframe && keyframe->imageAdjustments.saturation == 0.4 &&
                   (!(keyframe->rig == began.rig) ||
                    keyframe->fieldOfViewDegrees != began.fieldOfViewDegrees ||
                    workspace.failureMessage());
        })) << workspace.failureMessage().value_or("nothing told");
        const std::optional<SceneCameraSettings> keyframe = workspace.keyframeOnDisk();
        EXPECT_EQ(keyframe->fieldOfViewDegrees, released.fieldOfViewDegrees);
        EXPECT_EQ(keyframe->rig, released.rig);
        EXPECT_EQ(keyframe->imageAdjustments.saturation, 0.4);
        EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
    }
}
// A keyframe lens slider or an orbit drag held while another program changes the saturation, or
// the lens, of only one of the shared keyframe's endpoints (c0's end) and that write is adopted:
// at release c0's end keeps the other writer's value and c1's start keeps its own; each endpoint
// gets the person's change where the other writer left it alone, and a lens both changed on c0's
// end is told.
TEST(CameraKeyframeOutsideWriteTest,
     AnInteractionAcrossAnAdoptionKeepsAnotherWritersEndpointChange) {
    for (const bool slides : {true, false}) {
        for (const bool lensWritten : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << (slides ? "the lens slider" : "an orbit drag") << ", "
                         << (lensWritten ? "c0's end lens" : "c0's end saturation") << " written");
            KeyframeWorkspace workspace;
            ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
            WorkspaceCameraModel& model = *workspace.camera;
            const SceneCameraSettings began = *workspace.keyframeOnDisk();
            std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
            const auto step = [&](double amount) {
                if (!slides) {
                    model.previewInteraction(CanvasInteractionKind::orbit, QSizeF(100 * amount, 0),
                                             QSizeF(400, 400));
                    return;
                }
                if (!slider)
                    slider = model.beginInspectorEdit();
                model.preview(&*slider, [amount](SceneCameraSettings& s) {
                    s.fieldOfViewDegrees = 40 + amount;
                });
            };
            step(0.2);
            const std::int64_t seen = workspace.session->documentStore().revision();
            testing::writeDocumentOutside(
                workspace.library, kKeyframeProject, [lensWritten](SceneDocument document) {
                    auto clips = SceneCameraAnimationProjection::clips(document);
                    if (lensWritten)
                        clips[0].endState.fieldOfViewDegrees = 70;
                    else
                        clips[0].endState.imageAdjustments.saturation = 0.3;
                    return SceneCameraAnimationProjection::upserting(clips[0], document);
                });
            ASSERT_TRUE(testing::waitUntil([&] {
                return workspace.session->documentStore().revision() > seen &&
                       !workspace.session->mutationQueue().isPerforming();
            }));
            step(0.4);
            const SceneCameraSettings released = model.settings();
            if (slides)
                model.commit(&*slider);
            else
                model.endInteraction(CanvasInteractionKind::orbit);
            ASSERT_TRUE(testing::waitUntil([&] {
                const auto clips = SceneCameraAnimationProjection::clips(workspace.onDisk());
                return workspace.idle() && clips.size() == 2 &&
                       (!(clips[1].startState.rig == began.rig) ||
                        clips[1].startState.fieldOfViewDegrees != began.fieldOfViewDegrees ||
                        workspace.failureMessage());
            })) << workspace.failureMessage().value_or("nothing told");
            const auto clips = SceneCameraAnimationProjection::clips(workspace.onDisk());
            const SceneCameraSettings& c0End = clips[0].endState;
            const SceneCameraSettings& c1Start = clips[1].startState;
            EXPECT_EQ(c0End.fieldOfViewDegrees, lensWritten ? 70 : released.fieldOfViewDegrees);
            EXPECT_EQ(c0End.imageAdjustments.saturation,
                      lensWritten ? began.imageAdjustments.saturation : 0.3)
                << "the other writer's saturation of c0's end was put back";
            EXPECT_EQ(c1Start.fieldOfViewDegrees,
                      slides ? released.fieldOfViewDegrees : began.fieldOfViewDegrees)
                << "c1's start took a lens nobody set on it";
            EXPECT_EQ(c1Start.imageAdjustments.saturation, began.imageAdjustments.saturation)
                << "c1's start took a saturation nobody set on it";
            for (const SceneCameraSettings* endpoint : {&c0End, &c1Start})
                EXPECT_EQ(endpoint->rig, released.rig);
            if (slides && lensWritten)
                EXPECT_TRUE(workspace.failureMessage()) << "a lens both changed was not told";
            else
                EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
        }
    }
}
// A keyframe lens slider or an orbit drag of the shared keyframe held while another program
// removes c0, one of the clips the keyframe belongs to, and that write is adopted: the person is
// told, and the release writes nothing (c1's start stays as it was, c0 stays removed).
TEST(CameraKeyframeOutsideWriteTest, AnInteractionWhoseKeyframeAnotherWriterRemovedIsTold) {
    for (const bool slides : {true, false}) {
        SCOPED_TRACE(slides ? "the lens slider" : "an orbit drag");
        KeyframeWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        WorkspaceCameraModel& model = *workspace.camera;
        const SceneCameraSettings began = *workspace.keyframeOnDisk();
        std::optional<WorkspaceCameraModel::InspectorEditSession> slider;
        const auto step = [&](double amount) {
            if (!slides) {
                model.previewInteraction(CanvasInteractionKind::orbit, QSizeF(100 * amount, 0),
                                         QSizeF(400, 400));
                return;
            }
            if (!slider)
                slider = model.beginInspectorEdit();
            model.preview(&*slider,
                          [amount](SceneCameraSettings& s) { s.fieldOfViewDegrees = 40 + amount; });
        };
        step(0.2);
        const std::int64_t seen = workspace.session->documentStore().revision();
        testing::writeDocumentOutside(
            workspace.library, kKeyframeProject, [](SceneDocument document) {
                return SceneCameraAnimationProjection::removing("c0", document);
            });
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > seen &&
                   !workspace.session->mutationQueue().isPerforming();
        }));
        step(0.4);
        if (slides)
            model.commit(&*slider);
        else
            model.endInteraction(CanvasInteractionKind::orbit);
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.idle() && workspace.failureMessage();
        })) << "nothing told";
        EXPECT_FALSE(model.interactionKind());
        const auto clips = SceneCameraAnimationProjection::clips(workspace.onDisk());
        ASSERT_EQ(clips.size(), 1u);
        EXPECT_EQ(clips[0].id, "c1");
        EXPECT_EQ(clips[0].startState, began);
    }
}
// A keyframe lens typed while another program's removal of c0, one of the clips the keyframe
// belongs to, is on disk and not yet adopted: the save is refused and told, c1's start stays as
// it was.
TEST(CameraKeyframeOutsideWriteTest, AKeyframeValueSavedOverAnUnadoptedRemovalOfItsClipIsTold) {
    KeyframeWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    WorkspaceCameraModel& model = *workspace.camera;
    const SceneCameraSettings began = *workspace.keyframeOnDisk();
    testing::writeDocumentOutside(workspace.library, kKeyframeProject, [](SceneDocument document) {
        return SceneCameraAnimationProjection::removing("c0", document);
    });
    const auto typing = model.beginInspectorEdit();
    ASSERT_TRUE(typing.editTarget && !typing.editTarget->isAuthoredCamera());
    model.preview(&typing, [](SceneCameraSettings& s) { s.fieldOfViewDegrees = 44; });
    model.commit(&typing);
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle() && workspace.failureMessage(); }))
        << "nothing told";
    const auto clips = SceneCameraAnimationProjection::clips(workspace.onDisk());
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].startState, began);
}
// A focus set on the shared keyframe while another program's change of that keyframe's focus
// distance is on disk but not adopted: the other writer's distance is kept and the person told.
TEST(CameraKeyframeOutsideWriteTest, AFocusSetOnAKeyframeOverAnUnadoptedFocusChangeIsTold) {
    KeyframeWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    workspace.timeline->scrub(2);
    workspace.session->stopExternalSynchronization();
    workspace.writeOutside(
        [](SceneCameraSettings& keyframe) {
            keyframe.lensEffects.focusBlur.focusDistance = 7;
            keyframe.lensEffects.focusBlur.target = scene::SceneCameraFocusTarget::custom;
        },
        [](SceneCameraSettings&) {});
    workspace.camera->setFocusTarget(scene::SceneCameraFocusTarget::custom, 4);
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle() && workspace.failureMessage(); }))
        << "nothing told";
    const std::optional<SceneCameraSettings> keyframe = workspace.keyframeOnDisk();
    ASSERT_TRUE(keyframe);
    EXPECT_EQ(keyframe->lensEffects.focusBlur.focusDistance, 7)
        << "the other writer's focus distance was overwritten";
}
}  // namespace

// A focus set inside c1 while another program's change of the shared keyframe's saturation is on
// disk but not adopted lands on that write; one undo takes back the focus of both of c1's
// keyframes, the other writer's saturation kept.
TEST(CameraKeyframeOutsideWriteTest, AFocusSetInsideAClipOnAnUnadoptedWriteIsUndoneInOneStep) {
    KeyframeWorkspace workspace;
    ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
    workspace.session->stopExternalSynchronization();
    const auto original = SceneCameraAnimationProjection::clips(workspace.onDisk());
    workspace.writeOutside(
        [](SceneCameraSettings& keyframe) { keyframe.imageAdjustments.saturation = 0.25; },
        [](SceneCameraSettings&) {});
    const std::int64_t storeBefore = workspace.session->documentStore().revision();
    workspace.camera->setFocusTarget(scene::SceneCameraFocusTarget::custom, 4);
    ASSERT_TRUE(testing::waitUntil([&] {
        return workspace.idle() && workspace.session->documentStore().revision() > storeBefore + 1;
    })) << workspace.failureMessage().value_or("nothing told");
    EXPECT_FALSE(workspace.failureMessage()) << *workspace.failureMessage();
    const SceneDocument landed = workspace.onDisk();
    const auto written = SceneCameraAnimationProjection::clips(landed);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].startState.lensEffects.focusBlur.focusDistance, 4);
    EXPECT_EQ(written[1].endState.lensEffects.focusBlur.focusDistance, 4);
    EXPECT_EQ(written[0].endState.lensEffects.focusBlur,
              original[0].endState.lensEffects.focusBlur);
    EXPECT_EQ(written[1].startState.imageAdjustments.saturation, 0.25);

    auto& history = workspace.session->historyModel();
    ASSERT_TRUE(testing::waitUntil([&] { return !history.isProcessing() && history.canUndo(); }));
    history.undo();
    ASSERT_TRUE(testing::waitUntil([&] {
        return !history.isProcessing() && workspace.idle() &&
               workspace.onDisk().revision > landed.revision;
    }));
    const SceneDocument undoneDocument = workspace.onDisk();
    EXPECT_EQ(undoneDocument.revision, landed.revision + 1) << "one step";
    const auto undone = SceneCameraAnimationProjection::clips(undoneDocument);
    ASSERT_EQ(undone.size(), 2u);
    for (std::size_t index = 0; index < undone.size(); ++index) {
        EXPECT_EQ(undone[index].startState.lensEffects.focusBlur,
                  original[index].startState.lensEffects.focusBlur)
            << undone[index].id;
        EXPECT_EQ(undone[index].endState.lensEffects.focusBlur,
                  original[index].endState.lensEffects.focusBlur)
            << undone[index].id;
    }
    EXPECT_EQ(undone[0].endState.imageAdjustments.saturation, 0.25);
    EXPECT_EQ(undone[1].startState.imageAdjustments.saturation, 0.25)
        << "the other writer's saturation was taken back";
}

}  // namespace mirel::workspace

namespace mirel::workspace {
namespace {

// A lens typed into the inspector's field for the shared keyframe, not confirmed, while the
// person is in another window and another program writes: where it removed both clips (the lens
// would now edit the authored camera), Return back in the window drops the lens rather than write
// it into the authored camera nobody typed it for; where it wrote something else, Return saves
// the lens into the keyframe.
TEST(CameraKeyframeOutsideWriteTest, AKeptDraftIsNeverSavedIntoWhatTheFieldEditsSinceItWasTyped) {
    for (const bool removesClips : {true, false}) {
        SCOPED_TRACE(removesClips ? "the clips removed" : "another field written");
        KeyframeWorkspace workspace;
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        WorkspaceCameraModel& model = *workspace.camera;
        const double authoredLens =
            scene::SceneCameraProjection::settings(workspace.onDisk()).fieldOfViewDegrees;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new widgets::WorkspaceInspectorValueField(
            {"workspace.inspector.reset", "workspace.inspector.reset", 10, 120, 0, 2, std::nullopt,
             true},
            CameraInspectorEditing::numberCallbacks(
                &model, [](const SceneCameraSettings& s) { return s.fieldOfViewDegrees; },
                [](SceneCameraSettings& s, double v) { s.fieldOfViewDegrees = v; }));
        layout->addWidget(field);
        field->setValue(model.settings().fieldOfViewDegrees);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QLineEdit& box = field->textBox();
        box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        box.selectAll();
        QTest::keyClicks(&box, QStringLiteral("47"));

        QWidget other;
        other.show();
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        const std::int64_t seen = workspace.session->documentStore().revision();
        if (removesClips) {
            testing::writeDocumentOutside(
                workspace.library, kKeyframeProject, [](SceneDocument document) {
                    document = SceneCameraAnimationProjection::removing("c0", document);
                    return SceneCameraAnimationProjection::removing("c1", document);
                });
        } else {
            workspace.writeOutside(
                [](SceneCameraSettings&) {},
                [](SceneCameraSettings& authored) { authored.rig.cameraLocalPosition.y = 0.02; });
        }
        ASSERT_TRUE(testing::waitUntil([&] {
            return workspace.session->documentStore().revision() > seen &&
                   !workspace.session->mutationQueue().isPerforming();
        }));
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        EXPECT_EQ(box.text(), QStringLiteral("47"));

        window.activateWindow();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (!box.hasFocus())
            box.setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.hasFocus(); }));
        QTest::keyClick(&box, Qt::Key_Return);
        ASSERT_TRUE(testing::waitUntil([&] { return workspace.idle(); }));
        const SceneDocument onDisk = workspace.onDisk();
        EXPECT_EQ(scene::SceneCameraProjection::settings(onDisk).fieldOfViewDegrees, authoredLens)
            << "the lens typed for the keyframe went into the authored camera";
        if (removesClips) {
            EXPECT_TRUE(SceneCameraAnimationProjection::clips(onDisk).empty());
        } else {
            ASSERT_TRUE(workspace.keyframeOnDisk());
            EXPECT_EQ(workspace.keyframeOnDisk()->fieldOfViewDegrees, 47);
            EXPECT_DOUBLE_EQ(
                scene::SceneCameraProjection::settings(onDisk).rig.cameraLocalPosition.y, 0.02);
        }
    }
}

}  // namespace
}  // namespace mirel::workspace
