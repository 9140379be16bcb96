// The timeline panel's paint of a 10-minute project with 200 camera clips (target: at most 4 ms
// per frame), and one scrub step through the timeline model to the camera presentation that
// makes the canvas's next frame, beside one playback frame from the frame timer to the playback
// sink (target: within one canvas frame time).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "BenchmarkProject.h"
#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Timeline/Model/TimelineCameraPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineMutationCommitting.h"
#include "Mirel/Timeline/Playback/PlaybackFrameApplying.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace {

using namespace mirel;
using namespace mirel::timeline;

QApplication& application() {
    static int argc = 1;
    static char name[] = "TimelineBenchmark";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

// A 10-minute project at 30 fps whose camera has 200 clips of 2 s, one every 3 s.
scene::SceneDocument tenMinuteProject() {
    scene::SceneDocument document = bench::largeDocument("project_timeline_bench", 1);
    document.canvas.duration = 600;
    document.canvas.frameRate = 30;
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    document = scene::SceneCameraProjection::applying(camera, document);
    for (int index = 0; index < 200; ++index) {
        scene::SceneCameraAnimationClip clip;
        clip.id = "clip_" + std::to_string(index);
        clip.targetCameraID = camera.id;
        clip.name = "Move " + std::to_string(index);
        clip.startTime = index * 3.0;
        clip.endTime = index * 3.0 + 2;
        clip.startState = camera;
        clip.endState = camera;
        clip.endState.rig.orbitRotationDegrees.y = 30;
        clip.motionPayload.schemaVersion = 2;
        clip.motionPayload.timing = scene::SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
        clip.motionPayload.easingPreset = scene::SceneCameraAnimationEasingPreset::defaultCurve;
        document = scene::SceneCameraAnimationProjection::upserting(clip, document);
    }
    return document;
}

class NoCommits final : public WorkspaceTimelineMutationCommitting {
public:
    scene::CameraAnimationMutationResult commit(const WorkspaceTimelinePendingMutation&,
                                                const std::string&, const std::string&,
                                                std::stop_token) override {
        return {};
    }
};

class CountingCamera final : public TimelineCameraPresenting {
public:
    void presentTimeline(const scene::SceneCameraEvaluation& evaluation) override {
        ++presented;
        benchmark::DoNotOptimize(evaluation);
    }
    void cancelInteraction() override {}
    bool isRotationAnimating() const override { return false; }
    bool hasActiveInteraction() const override { return false; }
    void frameTimerDidFire(double) override {}
    void presentCameraSaveOutcome(std::exception_ptr) override {}
    long presented = 0;
};

class CountingSink final : public PlaybackFrameApplying {
public:
    bool applyPlaybackFrame(const scene::SceneDocument&, double time, bool,
                            std::optional<double>) override {
        ++frames;
        benchmark::DoNotOptimize(time);
        return true;
    }
    long frames = 0;
};

// The timeline model of an open workspace over the project, with a manual host clock.
struct Workspace {
    Workspace() : store(tenMinuteProject()) {
        auto coordinatorPtr = std::make_unique<WorkspaceScenePlaybackCoordinator>(
            [this]() -> const scene::SceneDocument& { return store.document(); },
            [this] { return hostTime; });
        coordinator = coordinatorPtr.get();
        coordinator->setSink(&sink);
        model = std::make_unique<WorkspaceTimelineModel>(store, queue, committer,
                                                         std::move(coordinatorPtr));
        model->setCameraModel(&camera);
    }
    double hostTime = 100;
    workspace::WorkspaceDocumentStore store;
    workspace::WorkspaceMutationIntentQueue queue;
    NoCommits committer;
    CountingSink sink;
    CountingCamera camera;
    WorkspaceScenePlaybackCoordinator* coordinator = nullptr;
    std::unique_ptr<WorkspaceTimelineModel> model;
};

// One frame of the whole panel (transport and tracks) at 1600 x 242 pt, the playhead mid-project;
// the argument is the zoom (1: about 10 s visible; 0.25: about 40 s, a dozen clips).
void BM_PaintTimelinePanel(benchmark::State& state) {
    application();
    Workspace workspace;
    workspace.model->setZoom(static_cast<double>(state.range(0)) / 100);
    WorkspaceTimelineView view(*workspace.model);
    view.resize(1600, 242);
    view.show();
    workspace.model->scrub(300);
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        view.render(&painter);
    }
}
BENCHMARK(BM_PaintTimelinePanel)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);

// The tracks alone, the part that grows with the project.
void BM_PaintTimelineTracks(benchmark::State& state) {
    application();
    Workspace workspace;
    WorkspaceTimelineView view(*workspace.model);
    view.resize(1600, 242);
    view.show();
    workspace.model->scrub(300);
    WorkspaceTimelineTrackView& tracks = view.trackView();
    QImage frame(tracks.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&frame);
        tracks.render(&painter);
    }
}
BENCHMARK(BM_PaintTimelineTracks)->Unit(benchmark::kMillisecond);

// One scrub step: the model snaps the time, re-derives the selection and presents the camera
// evaluated at the new time, which the canvas draws as its next frame.
void BM_ScrubStep(benchmark::State& state) {
    application();
    Workspace workspace;
    double time = 0;
    for (auto _ : state) {
        time = time >= 599 ? 0 : time + 1.0 / 30 * 7;
        workspace.model->scrub(time);
    }
    state.counters["presented"] = static_cast<double>(workspace.camera.presented);
}
BENCHMARK(BM_ScrubStep)->Unit(benchmark::kMicrosecond);

// One frame-timer frame while playing: the coordinator advances its clock and hands the frame to
// the playback sink, and the model follows.
void BM_PlaybackFrameStep(benchmark::State& state) {
    application();
    Workspace workspace;
    workspace.model->play();
    for (auto _ : state) {
        workspace.hostTime += 1.0 / 60;
        if (auto update = workspace.coordinator->advance(workspace.hostTime))
            workspace.model->scenePlaybackDidAdvance(*update);
    }
    state.counters["frames"] = static_cast<double>(workspace.sink.frames);
}
BENCHMARK(BM_PlaybackFrameStep)->Unit(benchmark::kMicrosecond);

}  // namespace
