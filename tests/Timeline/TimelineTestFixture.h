/*
 * Shared support for timeline tests: it builds camera-clip documents, stands in for the model's
 * collaborators and drives widgets with simulated mouse input. The fixture wires a real timeline
 * model and playback coordinator to an in-memory store, with fakes at the edges that record what
 * they receive and answer from fields a test can set. Time comes from a plain number, so playback
 * sees only the clock values a test assigns. Pointer input is separate from the fixture and works
 * on a widget tree passed in by the test.
 */
#pragma once

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Camera/SceneCameraTimelineEvaluator.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Project/ProjectOperationFailure.h"
#include "Mirel/Timeline/Model/TimelineCameraPresenting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineMutationCommitting.h"
#include "Mirel/Timeline/Playback/PlaybackFrameApplying.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"
#include "Repository/RepositoryTestLibrary.h"

namespace mirel::timeline::testing {

inline constexpr const char* kCamera = "camera_main";
inline constexpr const char* kProject = "project_timeline";

// A document of `duration` seconds at `fps` whose active camera "camera_main" has clips over
// the given ranges, named c0, c1, ...
inline scene::SceneDocument documentWithClips(const std::vector<std::pair<double, double>>& ranges,
                                              double duration = 10, double fps = 30) {
    // Each projection call below returns a new document, so its result has to be assigned back or
    // the change is lost.
    scene::SceneDocument document =
        repository::testing::RepositoryTestLibrary::document(kProject, 3);
    document.canvas.duration = duration;
    document.canvas.frameRate = fps;
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    camera.id = kCamera;
    // The camera goes in under its final id before the clips, which name that id as their target.
    document = scene::SceneCameraProjection::applying(camera, document);
    int index = 0;
    for (const auto& [start, end] : ranges) {
        scene::SceneCameraAnimationClip clip;
        clip.id = "c" + std::to_string(index++);
        clip.targetCameraID = kCamera;
        clip.name = "Move";
        clip.startTime = start;
        clip.endTime = end;
        clip.startState = camera;
        clip.endState = camera;
        // The id above has already advanced index, so c0 ends 1 degree wider than it starts and c1
        // ends 2 degrees wider. No clip's end state equals its start state, and clips can be told
        // apart by their end value.
        clip.endState.fieldOfViewDegrees = camera.fieldOfViewDegrees + index;
        clip.motionPayload.timing = scene::SceneMotionTiming::linear();
        document = scene::SceneCameraAnimationProjection::upserting(clip, document);
    }
    return document;
}

// Records the frames it is asked to show; refuses them when told to.
class RecordingFrameSink final : public PlaybackFrameApplying {
public:
    struct Frame {
        double time;
        bool isPlaying;
        std::optional<double> hostTime;
    };
    bool applyPlaybackFrame(const scene::SceneDocument&, double time, bool isPlaying,
                            std::optional<double> hostTime) override {
        // The frame is recorded before the answer is given, so refused frames are in the list too.
        frames.push_back({time, isPlaying, hostTime});
        return accepts;
    }
    std::vector<Frame> frames;
    bool accepts = true;
};

class FakeCamera final : public TimelineCameraPresenting {
public:
    void presentTimeline(const scene::SceneCameraEvaluation& evaluation) override {
        presented.push_back(evaluation);
    }
    void cancelInteraction() override { ++cancellations; }
    bool isRotationAnimating() const override { return rotating; }
    bool hasActiveInteraction() const override { return interacting; }
    void frameTimerDidFire(double) override { ++fires; }
    void presentCameraSaveOutcome(std::exception_ptr failure) override {
        saveOutcomes.push_back(failure);
    }
    // The failures of camera saves, null for a success.
    std::vector<std::exception_ptr> saveOutcomes;
    std::vector<scene::SceneCameraEvaluation> presented;
    int cancellations = 0;
    int fires = 0;
    // Tests set these two flags to make the camera report itself busy; nothing in the fake changes
    // them.
    bool rotating = false;
    bool interacting = false;
};

// Answers queued edits as committed without touching a document, or with a scripted failure.
class FakeCommitter final : public WorkspaceTimelineMutationCommitting {
public:
    scene::CameraAnimationMutationResult commit(const WorkspaceTimelinePendingMutation& mutation,
                                                const std::string& projectID,
                                                const std::string& requestID,
                                                std::stop_token) override {
        {
            // The gate has its own mutex and scope, released before the recording lock is taken. A
            // held commit is therefore not yet in committed, and a test can still lock mutex
            // meanwhile. The stop token is ignored, so only letGo ends the wait.
            std::unique_lock gate(gateMutex);
            gateOpened.wait(gate, [&] { return !held; });
        }
        std::lock_guard lock(mutex);
        // Recording comes before the failure check, so a failed commit is listed as well. Entries
        // at the same position in committed and requestIDs belong to the same call.
        committed.push_back(mutation);
        requestIDs.push_back(requestID);
        if (failure)
            std::rethrow_exception(failure);
        scene::CameraAnimationMutationResult result;
        result.projectID = projectID;
        result.requestID = requestID;
        result.kind = resultKind;
        // Without a scripted clip, both the clip and its id stay empty in the result.
        result.clipID = resultClip ? std::optional<std::string>(resultClip->id) : std::nullopt;
        result.clip = resultClip;
        result.canvasDuration = canvasDuration;
        return result;
    }
    // While held, a commit waits (an edit stays being saved) until the test lets it go.
    void hold() {
        std::lock_guard gate(gateMutex);
        held = true;
    }
    void letGo() {
        {
            // Changing the flag under the gate's mutex keeps a commit from missing the wake-up
            // between testing the flag and going to sleep. Every waiting commit is then released.
            std::lock_guard gate(gateMutex);
            held = false;
        }
        gateOpened.notify_all();
    }
    // Guards the recorded lists while a commit runs. Take it before reading them if a commit may
    // be running on another thread.
    std::mutex mutex;
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool held = false;
    std::vector<WorkspaceTimelinePendingMutation> committed;
    std::vector<std::string> requestIDs;
    // Stays set after it is thrown, so every later commit fails too until the test clears it.
    std::exception_ptr failure;
    scene::CameraAnimationMutationKind resultKind = scene::CameraAnimationMutationKind::move;
    std::optional<scene::SceneCameraAnimationClip> resultClip;
    // Matches the default duration of documentWithClips; a test using another duration sets this
    // as well if the result should agree.
    double canvasDuration = 10;
};

// A timeline model over an in-memory document with a manual host clock.
class TimelineModelFixture : public ::testing::Test {
protected:
    explicit TimelineModelFixture(scene::SceneDocument document = documentWithClips({}))
        : store(std::move(document)) {
        // The explicit reference return type matters: without it the lambda would return a copy of
        // the document. Both lambdas read the fixture's members on each call, so a new document or
        // host time is seen without rewiring.
        auto coordinatorPtr = std::make_unique<WorkspaceScenePlaybackCoordinator>(
            [this]() -> const scene::SceneDocument& { return store.document(); },
            [this] { return hostTime; });
        // The raw pointer is taken before ownership moves into the model, and is usable only while
        // the model lives.
        coordinator = coordinatorPtr.get();
        coordinator->setSink(&sink);
        model = std::make_unique<WorkspaceTimelineModel>(store, queue, committer,
                                                         std::move(coordinatorPtr));
        model->setCameraModel(&camera);
    }

    void setDocument(scene::SceneDocument document) {
        // The store changes first, because the model and coordinator read the document from it
        // once notified.
        store.setDocument(document);
        model->documentDidChange();
    }

    double hostTime = 100;
    workspace::WorkspaceDocumentStore store;
    workspace::WorkspaceMutationIntentQueue queue;
    FakeCommitter committer;
    RecordingFrameSink sink;
    FakeCamera camera;
    WorkspaceScenePlaybackCoordinator* coordinator = nullptr;
    // Declared last so that it is destroyed first, while the store, queue and fakes it refers to
    // still exist.
    std::unique_ptr<WorkspaceTimelineModel> model;
};

// Presses, drags and releases the mouse over a view with child widgets the way a window does:
// the press goes to the widget under the point, which then receives every move and the release.
class PointerOnView {
public:
    explicit PointerOnView(QWidget& root) : root_(root) {}
    void press(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        target_ = targetAt(point);
        // Points are given in root coordinates and translated for the receiver: with a direct
        // child at (40, 10), a press at (50, 20) arrives there as (10, 10).
        QTest::mousePress(target_, button, {}, target_->mapFrom(&root_, point));
    }
    void move(QPoint point) {
        // With no press in progress, or if the pressed widget was deleted during the drag, the
        // widget now under the point receives the event.
        QWidget* target = target_ ? target_.data() : targetAt(point);
        QTest::mouseMove(target, target->mapFrom(&root_, point));
    }
    void release(QPoint point, Qt::MouseButton button = Qt::LeftButton) {
        QWidget* target = target_ ? target_.data() : targetAt(point);
        QTest::mouseRelease(target, button, {}, target->mapFrom(&root_, point));
        // Ends the grab, so the next move looks up its widget afresh.
        target_ = nullptr;
    }
    void click(QPoint point) {
        press(point);
        release(point);
    }
    void doubleClick(QPoint point) {
        // The target is looked up for this call alone; a double click neither uses nor changes the
        // pressed widget.
        QWidget* target = targetAt(point);
        QTest::mouseDClick(target, Qt::LeftButton, {}, target->mapFrom(&root_, point));
    }
    QWidget* targetAt(QPoint point) const {
        QWidget* child = root_.childAt(point);
        // A widget transparent to the mouse passes the event to its nearest parent that is not,
        // and a point over no child falls to the root.
        while (child && child->testAttribute(Qt::WA_TransparentForMouseEvents))
            child = child->parentWidget();
        return child ? child : &root_;
    }

private:
    QWidget& root_;
    // A QPointer becomes null when its widget is deleted, which the fallback in move and release
    // relies on.
    QPointer<QWidget> target_;
};

}  // namespace mirel::timeline::testing
