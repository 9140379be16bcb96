// Writes PNGs of timeline states off screen, in English and Simplified Chinese:
//   <output>/<lang>-timeline-clip-menu.png        a clip's context menu over the tracks
//   <output>/<lang>-timeline-compact-clip.png     zoomed out: a one-second clip drawn compact
//   <output>/<lang>-timeline-insertion-ghost.png  the ghost clip under the pointer on a free
//                                                 stretch
//   <output>/<lang>-timeline-long-video.png       the trim track of a screen video longer than
//                                                 the project, scrolled to the video's end
//   <output>/<lang>-timeline-two-hour-video.png   a two-hour screen video at the highest zoom,
//                                                 scrolled to the end of its kept range
//   <output>/<lang>-timeline-after-long-video.png the long video's timeline scrolled to 0:30,
//                                                 then another device selected: the view comes
//                                                 back to the project's 12 s
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <memory>

#include "Mirel/Scene/Camera/SceneCameraProjection.h"
#include "Mirel/Scene/Clips/Camera/SceneCameraAnimationProjection.h"
#include "Mirel/Scene/Document/SceneDocument.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineModel.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineMutationCommitting.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineScreenVideoEditing.h"
#include "Mirel/Timeline/Model/WorkspaceTimelineVideoTrimTrack.h"
#include "Mirel/Timeline/Playback/WorkspaceScenePlaybackCoordinator.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineClipView.h"
#include "Mirel/Timeline/Views/Tracks/WorkspaceTimelineInsertionLane.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Workspace/Session/WorkspaceDocumentStore.h"
#include "Mirel/Workspace/Session/WorkspaceMutationIntentQueue.h"

namespace {

using namespace mirel;
using namespace mirel::timeline;

// Nothing is saved while the pictures are taken.
class ScreenshotCommitter final : public WorkspaceTimelineMutationCommitting {
public:
    // Refuses any change by throwing, so the timeline's project exists only in memory.
    scene::CameraAnimationMutationResult commit(const WorkspaceTimelinePendingMutation&,
                                                const std::string&, const std::string&,
                                                std::stop_token) override {
        throw std::runtime_error("not saved in screenshots");
    }
};

// One screen video of `duration` seconds on the selected device.
class ScreenshotScreenVideo final : public WorkspaceTimelineScreenVideoEditing {
public:
    // The kept range starts at 2 s and ends 3 s before the end of the video: 30 s gives 2 to 27,
    // and 7,200 s gives 2 to 7,197. The duration has to be more than 5 s for the range to have a
    // length.
    explicit ScreenshotScreenVideo(double duration) : duration_(duration) {
        video_.instanceID = "device_1";
        video_.expectedDeviceID = "phone";
        video_.screenSlotID = "screen";
        video_.mediaAssetID = "asset_1";
        video_.trim = scene::SceneVideoTrimRange{2, duration - 3};
    }
    std::optional<WorkspaceTimelineScreenVideoSource> selectedScreenVideoSource() const override {
        return video_;
    }
    // Calls back before it returns, with the duration from the constructor, so no file is opened
    // and a caller has its answer as soon as the call ends.
    void inspectScreenVideo(
        const WorkspaceTimelineScreenVideoSource&,
        std::function<void(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>)> done)
        override {
        scene::InspectSceneDeviceScreenVideoResult result;
        result.sourceDurationSeconds = duration_;
        done(support::Outcome<scene::InspectSceneDeviceScreenVideoResult>::success(result));
    }
    void previewScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>&,
                                const WorkspaceTimelineScreenVideoSource&) override {}
    void commitScreenVideoTrim(const std::optional<scene::SceneVideoTrimRange>&,
                               const WorkspaceTimelineScreenVideoSource&,
                               std::function<void(bool)> completion) override {
        // Reports that the trim was not kept. The callback is still called, so the caller is not
        // left waiting for an answer.
        completion(false);
    }
    void clearScreenVideoTrimPreview(const std::string&, const std::string&) override {}
    void previewScreenVideoAudioVolume(double, const WorkspaceTimelineScreenVideoSource&) override {
    }
    void commitScreenVideoAudioVolume(double, const WorkspaceTimelineScreenVideoSource&,
                                      std::function<void(bool)> completion) override {
        completion(false);
    }
    std::optional<scene::SceneBackgroundAssetRecord> screenAssetRecord(
        const std::string&) const override {
        return std::nullopt;
    }
    bool isMutating() const override { return false; }
    // The callback is dropped: the source is set once in the constructor and does not change
    // afterwards, so there would be nothing to tell.
    void observeScreenVideo(const QObject*, std::function<void()>) override {}

private:
    double duration_;
    WorkspaceTimelineScreenVideoSource video_;
};

// A 12 s project whose camera has a stored first animation and one the user named.
scene::SceneDocument screenshotDocument() {
    scene::SceneDocument document;
    document.projectID = "timeline-screens";
    document.revision = 1;
    // At 30 frames per second, 12 s make 360 frames. Both clips end well before that, which leaves
    // a free stretch after 5 s.
    document.canvas.duration = 12;
    document.canvas.frameRate = 30;
    scene::SceneCameraSettings camera = scene::SceneCameraSettings::workspaceDefault();
    // The projection returns a new document that replaces the old one. The camera goes in before
    // the clips, which refer to it by its id.
    document = scene::SceneCameraProjection::applying(camera, document);
    // Builds one clip and puts it into the document, replacing `document` with the result, so
    // clips add up from call to call.
    const auto add = [&](std::string id, std::string name, double start, double end) {
        scene::SceneCameraAnimationClip clip;
        clip.id = std::move(id);
        clip.targetCameraID = camera.id;
        clip.name = std::move(name);
        clip.startTime = start;
        clip.endTime = end;
        clip.startState = camera;
        clip.endState = camera;
        // Start and end state are the same camera except that the view is 10 degrees wider at the
        // end, so the clip has a movement to animate.
        clip.endState.fieldOfViewDegrees += 10;
        // These control points are the standard ease-in-out curve and have to agree with the
        // preset named on the next line.
        clip.motionPayload.timing = scene::SceneMotionTiming::cubicBezier(0.42, 0, 0.58, 1);
        clip.motionPayload.easingPreset = scene::SceneCameraAnimationEasingPreset::easeInOut;
        document = scene::SceneCameraAnimationProjection::upserting(clip, document);
    };
    // main looks the clips up by these ids. "first" lasts two seconds; "orbit" lasts one, which
    // makes it the short clip for the compact picture.
    add("first", "Camera Animation", 0.5, 2.5);
    add("orbit", "Orbit", 4, 5);
    return document;
}

// The timeline panel over an in-memory project.
struct ScreenshotTimeline {
    // The order of the members matters. They are destroyed from last to first, so the panel goes
    // before the model it shows, and the model before the store, queue and committer it was given.
    workspace::WorkspaceDocumentStore store{screenshotDocument()};
    workspace::WorkspaceMutationIntentQueue queue;
    ScreenshotCommitter committer;
    std::unique_ptr<WorkspaceTimelineModel> model;
    std::unique_ptr<WorkspaceTimelineView> panel;

    ScreenshotTimeline() {
        // The playback coordinator reads the document through a lambda that captures `this`, so
        // the struct has to stay at one address for as long as the model lives.
        model = std::make_unique<WorkspaceTimelineModel>(
            store, queue, committer,
            std::make_unique<WorkspaceScenePlaybackCoordinator>(
                [this]() -> const scene::SceneDocument& { return store.document(); }));
        panel = std::make_unique<WorkspaceTimelineView>(*model);
        panel->resize(1000, 242);
        panel->show();
        // Lets the panel be shown and laid out before a caller asks for positions or clip views.
        QTest::qWait(50);
    }
    // Sends a mouse move without buttons straight to the widget, since there is no real pointer
    // off screen. `local` is in the target's own coordinates. The wait leaves time for whatever
    // the view shows on hover.
    void hover(QWidget* target, QPoint local) {
        QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
        QTest::qWait(250);
    }
};

void saveImage(const QImage& image, const std::filesystem::path& file) {
    if (!image.save(QString::fromStdString(file.string())))
        std::cerr << "could not write " << file << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    widgets::applyApplicationLook(application);
    const std::filesystem::path output = argc > 1 ? argv[1] : "build/screenshots";
    std::filesystem::create_directories(output);
    for (const auto& [language, prefix] :
         {std::pair{widgets::InterfaceLanguage::english, "en"},
          std::pair{widgets::InterfaceLanguage::simplifiedChinese, "zh-Hans"}}) {
        widgets::Localization::shared().setLanguage(language);
        // A std::string, because the file names below are joined with + and two plain character
        // pointers cannot be added.
        const std::string tag = prefix;
        {
            // The clip's context menu, drawn where it opened over the panel.
            ScreenshotTimeline timeline;
            WorkspaceTimelineTrackView& tracks = timeline.panel->trackView();
            timeline.model->selectClip("first");
            // Found by the id given in screenshotDocument().
            WorkspaceTimelineClipView* clip = tracks.clipView("first");
            QMenu* menu = clip->contextMenu();
            // Used for both the hover and the menu, so the menu opens exactly where the pointer
            // appears to be.
            const QPoint local = clip->rect().center();
            timeline.hover(clip, local);
            // popup() returns at once, whereas exec() would block here until the menu was closed.
            menu->popup(clip->mapToGlobal(local));
            QTest::qWait(100);
            // A menu is a window of its own and is not part of the panel's grab, so it is painted
            // onto the picture afterwards.
            QImage picture = timeline.panel->grab().toImage();
            {
                // The inner scope ends the painter before the picture is saved.
                QPainter painter(&picture);
                // The menu's position is in screen coordinates and is converted to the panel's,
                // which are those of the picture.
                painter.drawPixmap(timeline.panel->mapFromGlobal(menu->pos()), menu->grab());
            }
            saveImage(picture, output / (tag + "-timeline-clip-menu.png"));
            menu->hide();
        }
        {
            ScreenshotTimeline timeline;
            // A zoom of 1 is 150 points per second (zoom 20 gives 3,000), so this is 20 points per
            // second and the one-second clip is about 20 points wide. Written as 20.0 because 20 /
            // 150 in whole numbers would be 0.
            timeline.model->setZoom(20.0 / 150);
            timeline.model->selectClip("orbit");
            QTest::qWait(100);
            saveImage(timeline.panel->grab().toImage(),
                      output / (tag + "-timeline-compact-clip.png"));
        }
        {
            ScreenshotTimeline timeline;
            WorkspaceTimelineTrackView& tracks = timeline.panel->trackView();
            QWidget& lane = tracks.insertionLane();
            // 5.2 s lies just behind the clip that ends at 5 s and before the project's end at 12
            // s, so the pointer is over a free stretch. The point is worked out in the track
            // view's coordinates and then converted to the lane's, which is what hover() expects.
            timeline.hover(&lane,
                           lane.mapFrom(&tracks, QPointF(tracks.xForTime(5.2), 130).toPoint()));
            saveImage(timeline.panel->grab().toImage(),
                      output / (tag + "-timeline-insertion-ghost.png"));
        }
        {
            ScreenshotTimeline timeline;
            ScreenshotScreenVideo device(30);
            // Declared after the timeline and the device it refers to, so it is destroyed before
            // them. The panel is given only a pointer to it, so the panel has to let go of it
            // before the block ends.
            WorkspaceTimelineVideoTrimTrack track(*timeline.model, device);
            track.loadSourceDuration();
            timeline.panel->setVideoTrimTrack(&track);
            track.setSelected(true);
            QTest::qWait(700);
            // The project's end at 12 s and the video's at 30 s, at the ruler's scale.
            timeline.model->setZoom(0.25);
            WorkspaceTimelineTrackView& tracks = timeline.panel->trackView();
            // Puts the video's end 60 points in from the right edge. If the end were at 1,200 and
            // the view 900 wide, it would scroll to 360 and the end would appear at 840.
            tracks.scrollTo(tracks.geometry().contentX(30) - tracks.width() + 60);
            QTest::qWait(100);
            saveImage(timeline.panel->grab().toImage(),
                      output / (tag + "-timeline-long-video.png"));
            // A device without a video is selected: the content is 12 s again.
            timeline.panel->setVideoTrimTrack(nullptr);
            // The scroll position is not set again here, so the picture shows where the panel
            // itself goes once the longer content is gone.
            QTest::qWait(100);
            saveImage(timeline.panel->grab().toImage(),
                      output / (tag + "-timeline-after-long-video.png"));
        }
        {
            // Two hours of video at 3,000 pt per second: a rail of 21.6 million points, still in
            // step with the ruler at the end of its kept range (2 … 7,197 s, so 7,195 s long).
            ScreenshotTimeline timeline;
            ScreenshotScreenVideo device(7200);
            WorkspaceTimelineVideoTrimTrack track(*timeline.model, device);
            track.loadSourceDuration();
            timeline.panel->setVideoTrimTrack(&track);
            QTest::qWait(700);
            // The zoom is set before scrolling, because contentX() below gives a position at the
            // current scale.
            timeline.model->setZoom(20);
            WorkspaceTimelineTrackView& tracks = timeline.panel->trackView();
            // The kept range begins at 0 on the rail, so its end is at its length, 7,195 s, not at
            // the source time 7,197 s. Subtracting half the width puts that end in the middle of
            // the view, with rail to see on both sides.
            tracks.scrollTo(tracks.geometry().contentX(7195) - tracks.width() / 2.0);
            QTest::qWait(100);
            saveImage(timeline.panel->grab().toImage(),
                      output / (tag + "-timeline-two-hour-video.png"));
            // `track` is destroyed before `timeline` at the end of this block. Detaching it first
            // keeps the panel from holding a pointer to a track that no longer exists.
            timeline.panel->setVideoTrimTrack(nullptr);
        }
    }
    return 0;
}
