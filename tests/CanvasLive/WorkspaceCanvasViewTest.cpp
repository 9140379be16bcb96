#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstdint>
#include <numbers>
#include <vector>

#include <QLabel>
#include "CanvasLive/CanvasLiveFixtures.h"
#include "Mirel/Canvas/Live/View/WorkspaceCanvasView.h"
#include "Mirel/Engine/Geometry.h"
#include "Mirel/Engine/Image.h"
#include "Mirel/Engine/Material.h"
#include "Mirel/Engine/Node.h"
#include "Mirel/Engine/Scene.h"
#include "Mirel/Engine/Shapes.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::canvas {
namespace {

using testing::device;
using workspace::testing::kHangTimeout;
using workspace::testing::waitUntil;

// The device editor as the canvas sees it: its devices are the committed document.
class RecordingDeviceEditing : public WorkspaceCanvasDeviceEditing {
public:
    std::vector<scene::SceneDeviceInstance> devices() const override { return document; }
    std::optional<std::string> selectedInstanceID() const override { return selection; }
    std::map<std::string, scene::SceneBackgroundAssetRecord> screenAssetRecordsByID()
        const override {
        return {};
    }
    bool isMutating() const override { return mutating; }
    void select(const std::string& id) override { selection = id; }
    void clearSelectionFromCanvasBackground() override { selection.reset(); }
    void commitTransform(const std::string& id, const scene::SceneDeviceTransform& transform,
                         const std::optional<scene::SceneDeviceTransform>& base,
                         std::function<void(bool)> completion) override {
        ++commits;
        bases.push_back(base);
        held.push_back([this, id, transform, completion = std::move(completion)] {
            if (refusesSaves) {
                completion(false);
                return;
            }
            for (auto& instance : document) {
                if (instance.id == id) {
                    instance.transform = transform;
                }
            }
            ++revision;
            completion(true);
        });
        if (!holdsSaves) {
            finishHeldSaves();
        }
    }
    // Lands the saves held back, in the order made.
    void finishHeldSaves() {
        auto saves = std::exchange(held, {});
        mutating = false;
        for (auto& save : saves) {
            save();
        }
    }
    bool importScreenMedia(const std::filesystem::path& file, const std::string& id) override {
        imports.emplace_back(file, id);
        return true;
    }

    std::vector<scene::SceneDeviceInstance> document;
    std::optional<std::string> selection;
    std::int64_t revision = 1;
    int commits = 0;
    // The base of each commit: the device's transform when its drag began.
    std::vector<std::optional<scene::SceneDeviceTransform>> bases;
    bool mutating = false;
    // Saves wait (the device model busy, `mutating`) until finishHeldSaves.
    bool holdsSaves = false;
    // A save run while set is refused: nothing is written and the caller hears false.
    bool refusesSaves = false;
    std::vector<std::function<void()>> held;
    std::vector<std::pair<std::filesystem::path, std::string>> imports;
};

struct ViewFixture {
    ManualWorkScheduler scheduler;
    testing::FakeAssetLoader loader;
    RecordingDeviceEditing editing;
    std::unique_ptr<WorkspaceCanvasView> view;

    ViewFixture() {
        WorkspaceDeviceSceneServices services;
        services.scheduler = &scheduler;
        services.assetLoader = &loader;
        view = std::make_unique<WorkspaceCanvasView>(
            std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services)));
        view->resize(800, 600);
        editing.document = {device("a"), device("b", 1.5)};
        view->setDeviceEditing(&editing);
        view->setInputsProvider([this] {
            WorkspaceDeviceSceneInputs inputs;
            inputs.devices = editing.document;
            inputs.selectedDeviceInstanceID = editing.selection;
            inputs.transformTimelinePresentation.documentRevision = editing.revision;
            inputs.canvasSize = {1600, 900};
            return inputs;
        });
        // The view draws with a headless renderer of its own, so it is shown on any platform.
        view->show();
        scheduler.runReady();
        view->refreshInputs();
        QCoreApplication::processEvents();
    }
    QPoint screen(engine::Vector3 world) const {
        const auto p = view->coordinator().viewProjection()->project(world);
        return QPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    }
    QPoint gizmoPoint(engine::Vector3 local) const {
        return screen(view->coordinator().transformGizmoNode()->convertPositionTo(local, nullptr));
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        const QPoint step = (to - from) / 4;
        for (int index = 1; index <= 4; ++index) {
            QTest::mouseMove(view.get(), index == 4 ? to : from + step * index);
        }
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
        QCoreApplication::processEvents();
    }
};

TEST(WorkspaceCanvasView, ClickSelectsAndGizmoDragsMoveAndTurnTheDevice) {
    ViewFixture f;
    // A click on device a selects it and puts the gizmo on it.
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.screen({0, 0, 0.5f}));
    ASSERT_EQ(f.editing.selection, "a");
    ASSERT_NE(f.view->coordinator().transformGizmoNode(), nullptr);

    // Move along X by half a document unit on screen.
    const QPoint origin = f.screen({0, 0, 0});
    const QPoint unit = f.screen({10, 0, 0});
    const QPoint start = f.gizmoPoint({0.9f, 0, 0});
    const scene::SceneDeviceTransform before = f.editing.document[0].transform;
    f.drag(start, start + (unit - origin) / 2);
    ASSERT_EQ(f.editing.commits, 1);
    EXPECT_EQ(f.editing.bases[0], before);
    EXPECT_NEAR(f.editing.document[0].transform.position.x, 0.5, 0.02);
    EXPECT_NEAR(f.editing.document[0].transform.position.y, 0, 1e-3);
    EXPECT_FALSE(f.view->coordinator().pendingPreview());

    // Turn a quarter about Z with the Z arc.
    const float c = std::cos(std::numbers::pi_v<float> / 4) * 0.72f;
    // The arcs face the camera: take the Z arc's side from its mirroring.
    const auto side = f.view->coordinator()
                          .transformGizmoNode()
                          ->childNode("MirelTransformHandle:rotateZ", false)
                          ->scale;
    const QPoint arc = f.gizmoPoint({c * side.x, c * side.y, 0});
    const QPoint pivot = f.screen(f.view->coordinator().transformGizmoNode()->worldPosition());
    const QPoint from = arc - pivot;
    ASSERT_TRUE(f.view->coordinator().updateDeviceTransformHover(
        engine::Vector2{float(arc.x()), float(arc.y())}))
        << arc.x() << "," << arc.y() << " side " << side.x << "," << side.y;
    EXPECT_EQ(f.view->coordinator().hoveredHandle(), WorkspaceDeviceTransformHandle::rotateZ);
    const scene::SceneDeviceTransform moved = f.editing.document[0].transform;
    f.drag(arc, pivot + QPoint(from.y(), -from.x()));
    ASSERT_EQ(f.editing.commits, 2);
    EXPECT_EQ(f.editing.bases[1], moved);
    const auto& rotation = f.editing.document[0].transform.rotation;
    EXPECT_NEAR(std::abs(rotation.z), std::sin(std::numbers::pi / 4), 0.03);
    EXPECT_NEAR(std::abs(rotation.w), std::cos(std::numbers::pi / 4), 0.03);
    EXPECT_NEAR(f.editing.document[0].transform.position.x, 0.5, 0.02);

    // A click on empty canvas clears the selection.
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(f.editing.selection);
}

// A click while a device change is being saved is kept and applies once the save is over,
// unless the save removed the device clicked.
TEST(WorkspaceCanvasView, AClickDuringADeviceSaveSelectsOnceTheSaveIsOver) {
    ViewFixture f;
    f.editing.mutating = true;
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.screen({0, 0, 0.5f}));
    EXPECT_FALSE(f.editing.selection);
    f.view->refreshInputs();
    EXPECT_FALSE(f.editing.selection) << "still saving";
    f.editing.mutating = false;
    f.view->refreshInputs();
    EXPECT_EQ(f.editing.selection, "a");

    // The background: the selection clears once the save is over.
    f.editing.mutating = true;
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(f.editing.selection, "a");
    f.editing.mutating = false;
    f.view->refreshInputs();
    EXPECT_FALSE(f.editing.selection);

    // A kept click on a device the save removed is dropped: the selection stays as it was.
    f.editing.selection = "b";
    f.editing.mutating = true;
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, f.screen({0, 0, 0.5f}));
    f.editing.document = {device("b", 1.5)};
    f.editing.mutating = false;
    f.view->refreshInputs();
    EXPECT_EQ(f.editing.selection, "b");
}

// One image or video file dropped on the canvas goes to the screen of the device under the
// pointer; other files, several files, and drops while input is off or a device edit runs are
// refused.
TEST(WorkspaceCanvasView, TakesOneDroppedMediaFileForTheScreenUnderThePointer) {
    ViewFixture f;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString image = folder.filePath(QStringLiteral("shot.png"));
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    QImage pixel(2, 2, QImage::Format_RGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(image));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("plain text\n");
    notes.close();

    const QPoint onA = f.screen({0, 0, 0.5f});
    const auto drop = [&](const QStringList& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& file : files) {
            urls.push_back(QUrl::fromLocalFile(file));
        }
        data.setUrls(urls);
        // Qt hands a drop only to the widget that took the drag's entry.
        QDragEnterEvent enter(onA, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.get(), &enter);
        QDropEvent event(QPointF(onA), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.view.get(), &event);
        return enter.isAccepted() && event.isAccepted();
    };
    EXPECT_TRUE(drop({image}));
    ASSERT_EQ(f.editing.imports.size(), 1U);
    EXPECT_EQ(f.editing.imports[0].first, std::filesystem::path(image.toStdString()));
    EXPECT_EQ(f.editing.imports[0].second, "a");

    EXPECT_FALSE(drop({text}));
    EXPECT_FALSE(drop({image, image}));
    f.editing.mutating = true;
    EXPECT_FALSE(drop({image}));
    f.editing.mutating = false;
    f.view->setAcceptsInput(false);
    EXPECT_FALSE(drop({image}));
    EXPECT_EQ(f.editing.imports.size(), 1U);
}

TEST(WorkspaceCanvasView, EscapeCancelsAGizmoDragAndSavesNothing) {
    ViewFixture f;
    f.editing.selection = "a";
    f.view->refreshInputs();
    const QPoint start = f.gizmoPoint({0, 0.9f, 0});
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.get(), start + QPoint(0, -40));
    EXPECT_TRUE(f.view->coordinator().transformSession());
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + QPoint(0, -40));
    EXPECT_EQ(f.editing.commits, 0);
    EXPECT_FLOAT_EQ(f.view->coordinator().deviceNode("a")->position.y, 0);
}

// A gizmo drag still open when the canvas goes (its window closes, or the close asks for it) is
// saved where the person left the device, once, from the drag's base; one cancelled by Escape
// first is not saved by the close, nor is one whose window lost the focus to another while it
// stays open.
TEST(WorkspaceCanvasView, AGizmoDragOpenAtCloseIsSavedWhereItWasAndOneCancelledIsNot) {
    enum class End { closeAsks, windowHidden, escapeThenHidden, focusLostThenHidden };
    for (const End end :
         {End::closeAsks, End::windowHidden, End::escapeThenHidden, End::focusLostThenHidden}) {
        SCOPED_TRACE(static_cast<int>(end));
        ViewFixture f;
        f.editing.selection = "a";
        f.view->refreshInputs();
        const QPoint start = f.gizmoPoint({0, 0.9f, 0});
        QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
        QTest::mouseMove(f.view.get(), start + QPoint(0, -20));
        QTest::mouseMove(f.view.get(), start + QPoint(0, -40));
        ASSERT_TRUE(f.view->hasOpenDeviceTransform());
        const float previewed = f.view->coordinator().deviceNode("a")->position.y;
        ASSERT_GT(previewed, 0);
        if (end == End::closeAsks) {
            f.view->commitOpenDeviceTransform();
        } else {
            if (end == End::escapeThenHidden)
                QTest::keyClick(f.view.get(), Qt::Key_Escape);
            if (end == End::focusLostThenHidden) {
                QFocusEvent lost(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
                QCoreApplication::sendEvent(f.view.get(), &lost);
                EXPECT_FALSE(f.view->hasOpenDeviceTransform());
            }
            f.view->hide();
        }
        QCoreApplication::processEvents();
        EXPECT_FALSE(f.view->hasOpenDeviceTransform());
        if (end == End::escapeThenHidden || end == End::focusLostThenHidden) {
            EXPECT_EQ(f.editing.commits, 0);
            continue;
        }
        ASSERT_EQ(f.editing.commits, 1);
        EXPECT_GT(f.editing.document.front().transform.position.y, 0);
        ASSERT_EQ(f.editing.bases.size(), 1u);
        EXPECT_EQ(f.editing.bases.front(), device("a").transform);
        // The release that follows saves nothing more.
        QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + QPoint(0, -40));
        EXPECT_EQ(f.editing.commits, 1);
    }
}

// Counts the camera drags the canvas hands on.
class CountingCameraInteracting : public WorkspaceCanvasCameraInteracting {
public:
    bool canEditCamera() const override { return true; }
    void previewOrbit(engine::Vector2, engine::Vector2) override { ++previews; }
    void endOrbit() override { ++ends; }
    void cancelInteraction() override { ++cancels; }
    void cancelFocusPicking() override { ++focusPickingEnds; }
    void canvasDidDisappear() override { ++disappearances; }
    int previews = 0;
    int ends = 0;
    int cancels = 0;
    int focusPickingEnds = 0;
    int disappearances = 0;
};

// A write from outside adopted while a gizmo drag is open (another device moved, another section
// changed, or this device's transform) leaves the drag open: the device keeps following the
// pointer from where it was pressed, the release saves the move once from the transform the
// person saw at the press, and the other writer's change is shown meanwhile.
TEST(WorkspaceCanvasView, AGizmoDragGoesOnAcrossAnAdoptedOutsideWrite) {
    enum class Write { otherDevice, otherSection, sameDevice };
    for (const Write write : {Write::otherDevice, Write::otherSection, Write::sameDevice}) {
        SCOPED_TRACE(static_cast<int>(write));
        ViewFixture f;
        f.editing.selection = "a";
        f.view->refreshInputs();
        const QPoint origin = f.screen({0, 0, 0});
        const QPoint half = (f.screen({10, 0, 0}) - origin) / 2;
        const QPoint start = f.gizmoPoint({0.9f, 0, 0});
        const scene::SceneDeviceTransform pressed = f.editing.document[0].transform;
        QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
        QTest::mouseMove(f.view.get(), start + half / 4);
        QTest::mouseMove(f.view.get(), start + half / 2);
        const float before = f.view->coordinator().deviceNode("a")->position.x;
        ASSERT_GT(before, 0.5f);

        if (write == Write::otherDevice) {
            f.editing.document[1].transform.position.y = 2;
        } else if (write == Write::sameDevice) {
            f.editing.document[0].transform.position.z = 0.25;
        }
        ++f.editing.revision;
        f.view->refreshInputs();
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.view->hasOpenDeviceTransform());
        ASSERT_TRUE(f.view->coordinator().transformSession());
        EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, before, 1e-3)
            << "the device stays where the pointer has it";
        if (write == Write::otherDevice) {
            EXPECT_NEAR(f.view->coordinator().deviceNode("b")->position.y, 20, 1e-2);
        }

        QTest::mouseMove(f.view.get(), start + half);
        EXPECT_GT(f.view->coordinator().deviceNode("a")->position.x, before + 0.5f);
        QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + half);
        QCoreApplication::processEvents();
        ASSERT_EQ(f.editing.commits, 1);
        EXPECT_EQ(f.editing.bases[0], pressed);
        EXPECT_NEAR(f.editing.document[0].transform.position.x, 0.5, 0.02);
        EXPECT_FALSE(f.view->coordinator().pendingPreview());
        EXPECT_FALSE(f.view->hasOpenDeviceTransform());
    }
}

// A gizmo press while the device editor is saving (an earlier drag's save, or a write from
// outside being adopted) begins its drag: it is not ignored nor taken for a camera orbit. Its
// save starts from where the earlier drag left the device, and the device shows the last drag's
// place until every save is answered.
TEST(WorkspaceCanvasView, AGizmoPressWhileASaveRunsBeginsItsDrag) {
    ViewFixture f;
    CountingCameraInteracting camera;
    f.view->setCameraInteracting(&camera);
    f.editing.selection = "a";
    f.view->refreshInputs();
    const QPoint origin = f.screen({0, 0, 0});
    const QPoint half = (f.screen({10, 0, 0}) - origin) / 2;
    f.editing.holdsSaves = true;
    f.editing.mutating = true;
    f.drag(f.gizmoPoint({0.9f, 0, 0}), f.gizmoPoint({0.9f, 0, 0}) + half);
    ASSERT_EQ(f.editing.commits, 1);
    ASSERT_TRUE(f.view->coordinator().pendingPreview());
    const scene::SceneDeviceTransform first = f.view->coordinator().pendingPreview()->transform;
    EXPECT_NEAR(first.position.x, 0.5, 0.02);

    // The second drag starts on the gizmo where the first left it.
    f.drag(f.gizmoPoint({0.9f, 0, 0}), f.gizmoPoint({0.9f, 0, 0}) + half);
    EXPECT_EQ(camera.previews, 0) << "a gizmo press is not an orbit";
    ASSERT_EQ(f.editing.commits, 2);
    EXPECT_EQ(f.editing.bases[1], first);
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, 10, 0.2);

    // The first save lands: the second drag's place stays shown until its save lands too.
    auto saves = std::exchange(f.editing.held, {});
    saves[0]();
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, 10, 0.2);
    ASSERT_TRUE(f.view->coordinator().pendingPreview());
    saves[1]();
    EXPECT_FALSE(f.view->coordinator().pendingPreview());
    EXPECT_NEAR(f.editing.document[0].transform.position.x, 1.0, 0.04);
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, 10, 0.2);
    f.view->setCameraInteracting(nullptr);
}

// With the playhead inside one of the device's animation clips the drag starts from the pose the
// timeline shows, and its save writes the device's own transform: only what the handle moved (the
// position for an arrow, the rotation for an arc) at the place the person let go, on the device's
// own transform as it was at the press, which is the base of the save. Nothing else of the
// animated pose is written, so another writer's change of the rest stands.
TEST(WorkspaceCanvasView, ADragInsideTheDevicesClipSavesOnlyWhatTheHandleMoved) {
    const float c = std::cos(std::numbers::pi_v<float> / 4) * 0.72f;
    for (const bool turns : {false, true}) {
        SCOPED_TRACE(turns ? "arc" : "arrow");
        ViewFixture f;
        f.editing.selection = "a";
        f.editing.document[0].transform.rotation = {0, 0.6, 0, 0.8, {}};
        const scene::SceneDeviceTransform own = f.editing.document[0].transform;
        scene::SceneDeviceTransform animated;
        animated.position = {0.2, 0.4, 0, {}};
        animated.rotation = {0, 0, std::sin(0.1), std::cos(0.1), {}};
        animated.scale = {1.5, 1.5, 1.5, {}};
        f.view->setInputsProvider([&f, animated] {
            WorkspaceDeviceSceneInputs inputs;
            inputs.devices = f.editing.document;
            inputs.selectedDeviceInstanceID = f.editing.selection;
            inputs.transformTimelinePresentation.documentRevision = f.editing.revision;
            inputs.transformTimelinePresentation.evaluations = {{"a", animated}};
            inputs.canvasSize = {1600, 900};
            return inputs;
        });
        f.editing.holdsSaves = true;
        f.view->refreshInputs();
        ASSERT_NEAR(f.view->coordinator().deviceNode("a")->position.y, 4, 1e-3);

        // The Z arc lies in the quadrant facing the camera.
        const engine::Vector3 side = f.view->coordinator()
                                         .transformGizmoNode()
                                         ->childNode("MirelTransformHandle:rotateZ", false)
                                         ->scale;
        const QPoint start =
            turns ? f.gizmoPoint({c * side.x, c * side.y, 0}) : f.gizmoPoint({0.9f, 0, 0});
        f.drag(start, start + QPoint(turns ? -25 : 40, turns ? 25 : 0));
        ASSERT_EQ(f.editing.commits, 1);
        ASSERT_TRUE(f.view->coordinator().pendingPreview());
        const scene::SceneDeviceTransform shown = f.view->coordinator().pendingPreview()->transform;
        ASSERT_NE(shown, animated);
        EXPECT_EQ(f.editing.bases[0], own);
        f.editing.finishHeldSaves();
        const scene::SceneDeviceTransform saved = f.editing.document[0].transform;
        EXPECT_EQ(saved.scale, own.scale) << "the animated scale is not the person's change";
        if (turns) {
            EXPECT_EQ(saved.position, own.position);
            EXPECT_DOUBLE_EQ(saved.rotation.z, shown.rotation.z);
            EXPECT_DOUBLE_EQ(saved.rotation.w, shown.rotation.w);
        } else {
            EXPECT_EQ(saved.rotation, own.rotation);
            EXPECT_EQ(saved.position, shown.position);
            EXPECT_GT(saved.position.x, animated.position.x + 0.1);
        }
    }
}

// The person's own undo (or redo, or history jump) lands while they drag the same device: it is
// their change, made before the drag. The drag goes on from where the undo put the device, and
// its release writes the drag onto that place: the undo is neither written back nor told as
// another writer's change.
TEST(WorkspaceCanvasView, ADragAcrossThePersonsOwnUndoGoesOnFromWhereTheUndoPutTheDevice) {
    ViewFixture f;
    f.editing.selection = "a";
    f.view->refreshInputs();
    const QPoint origin = f.screen({0, 0, 0});
    const QPoint half = (f.screen({10, 0, 0}) - origin) / 2;
    const QPoint start = f.gizmoPoint({0.9f, 0, 0});
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.get(), start + half / 4);
    QTest::mouseMove(f.view.get(), start + half / 2);
    const float before = f.view->coordinator().deviceNode("a")->position.x;
    ASSERT_GT(before, 0.5f);

    // The undo puts the device back up where an earlier move had it, and every editor adopts it.
    f.editing.document[0].transform.position.y = 1;
    const scene::SceneDeviceTransform undone = f.editing.document[0].transform;
    ++f.editing.revision;
    f.view->refreshInputs();
    f.view->seeOwnChangeInOpenDeviceTransform();
    ASSERT_TRUE(f.view->hasOpenDeviceTransform());
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.y, 10, 1e-2)
        << "the device follows the undo";
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, before, 0.2)
        << "and the drag's offset stays under the pointer";

    QTest::mouseMove(f.view.get(), start + half);
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + half);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.editing.commits, 1);
    EXPECT_EQ(f.editing.bases[0], undone);
    EXPECT_DOUBLE_EQ(f.editing.document[0].transform.position.y, 1);
    EXPECT_NEAR(f.editing.document[0].transform.position.x, 0.5, 0.03);
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.y, 10, 1e-2);
}

// A drag open when the other writer moves the same device, then let go without a move or
// cancelled by Escape, saves nothing and shows the device where the project now has it, not where
// it stood at the press.
TEST(WorkspaceCanvasView, ADragEndedUnsavedAfterAnAdoptionShowsTheProjectsPlace) {
    enum class End { escape, releaseWithoutMove };
    for (const End end : {End::escape, End::releaseWithoutMove}) {
        SCOPED_TRACE(static_cast<int>(end));
        ViewFixture f;
        f.editing.selection = "a";
        f.view->refreshInputs();
        const QPoint start = f.gizmoPoint({0.9f, 0, 0});
        QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
        QTest::mouseMove(f.view.get(), start + QPoint(30, 0));
        f.editing.document[0].transform.position.z = 0.25;
        ++f.editing.revision;
        f.view->refreshInputs();
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.view->coordinator().transformSession());
        if (end == End::escape) {
            QTest::keyClick(f.view.get(), Qt::Key_Escape);
            QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + QPoint(30, 0));
        } else {
            QTest::mouseMove(f.view.get(), start);
            QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start);
        }
        QCoreApplication::processEvents();
        f.view->refreshInputs();
        EXPECT_EQ(f.editing.commits, 0);
        EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.z, 2.5, 1e-2);
        EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, 0, 1e-2);
    }
}

// The other writer removes the device being dragged: the drag ends with it, nothing is saved
// (onto it or another device), and the canvas goes on taking drags of the devices left.
TEST(WorkspaceCanvasView, ADragOfADeviceTheOtherWriterRemovesSavesNothing) {
    ViewFixture f;
    f.editing.selection = "a";
    f.view->refreshInputs();
    const QPoint start = f.gizmoPoint({0.9f, 0, 0});
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.get(), start + QPoint(30, 0));
    f.editing.document.erase(f.editing.document.begin());
    f.editing.document.push_back(device("c", -0.5));
    f.editing.selection.reset();
    ++f.editing.revision;
    f.view->refreshInputs();
    QCoreApplication::processEvents();
    QTest::mouseMove(f.view.get(), start + QPoint(60, 0));
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + QPoint(60, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.editing.commits, 0);
    EXPECT_FALSE(f.view->hasOpenDeviceTransform());
    EXPECT_EQ(f.view->coordinator().deviceNode("a"), nullptr);
    EXPECT_NEAR(f.editing.document[0].transform.position.x, 1.5, 1e-9);

    f.scheduler.runReady();
    f.editing.selection = "c";
    f.view->refreshInputs();
    ASSERT_NE(f.view->coordinator().transformGizmoNode(), nullptr);
    const QPoint other = f.gizmoPoint({0.9f, 0, 0});
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, other);
    QTest::mouseMove(f.view.get(), other + QPoint(20, 0));
    ASSERT_TRUE(f.view->coordinator().transformSession());
    QTest::mouseMove(f.view.get(), other + QPoint(40, 0));
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, other + QPoint(40, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(f.editing.commits, 1);
    EXPECT_FALSE(f.view->coordinator().pendingPreview());
}

// The other writer replaces the dragged device's model (same device, another model) mid-drag:
// the new model takes the drag's place and the release saves the move once.
TEST(WorkspaceCanvasView, ADragGoesOnOntoTheModelTheOtherWriterPutInItsPlace) {
    ViewFixture f;
    f.editing.selection = "a";
    f.view->refreshInputs();
    const QPoint origin = f.screen({0, 0, 0});
    const QPoint half = (f.screen({10, 0, 0}) - origin) / 2;
    const QPoint start = f.gizmoPoint({0.9f, 0, 0});
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.get(), start + half / 2);
    const engine::Node* replaced = f.view->coordinator().deviceNode("a");
    f.editing.document[0].deviceID = "test.tablet";
    ++f.editing.revision;
    f.view->refreshInputs();
    f.scheduler.runReady();
    QCoreApplication::processEvents();
    ASSERT_NE(f.view->coordinator().deviceNode("a"), replaced);
    ASSERT_TRUE(f.view->hasOpenDeviceTransform());
    QTest::mouseMove(f.view.get(), start + half);
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + half);
    QCoreApplication::processEvents();
    ASSERT_EQ(f.editing.commits, 1);
    EXPECT_NEAR(f.editing.document[0].transform.position.x, 0.5, 0.02);
    EXPECT_EQ(f.editing.document[0].deviceID, "test.tablet");
    EXPECT_NEAR(f.view->coordinator().deviceNode("a")->position.x, 5, 0.2);
}

// An earlier drag's save refused while a second drag is open: the second goes on and is saved,
// and once every save is answered the device shows what the project holds.
TEST(WorkspaceCanvasView, ASaveRefusedWhileTheNextDragIsOpenLeavesTheProjectsPlaceShown) {
    ViewFixture f;
    f.editing.selection = "a";
    f.view->refreshInputs();
    const QPoint origin = f.screen({0, 0, 0});
    const QPoint half = (f.screen({10, 0, 0}) - origin) / 2;
    f.editing.holdsSaves = true;
    f.drag(f.gizmoPoint({0.9f, 0, 0}), f.gizmoPoint({0.9f, 0, 0}) + half);
    ASSERT_EQ(f.editing.commits, 1);

    const QPoint start = f.gizmoPoint({0, 0.9f, 0});
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, start);
    QTest::mouseMove(f.view.get(), start + QPoint(0, -40));
    ASSERT_TRUE(f.view->coordinator().transformSession());
    f.editing.refusesSaves = true;
    std::exchange(f.editing.held, {})[0]();
    ASSERT_TRUE(f.view->coordinator().transformSession()) << "the open drag goes on";
    QTest::mouseMove(f.view.get(), start + QPoint(0, -50));
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, start + QPoint(0, -50));
    QCoreApplication::processEvents();
    ASSERT_EQ(f.editing.commits, 2);
    f.editing.finishHeldSaves();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.view->coordinator().pendingPreview());
    // The project holds nothing of either drag: the device is shown there.
    const auto& node = *f.view->coordinator().deviceNode("a");
    EXPECT_NEAR(node.position.x, 0, 1e-2);
    EXPECT_NEAR(node.position.y, 0, 1e-2);

    // Saves answered again: a new drag is saved and shown as saved.
    f.editing.refusesSaves = false;
    f.editing.holdsSaves = false;
    f.drag(f.gizmoPoint({0.9f, 0, 0}), f.gizmoPoint({0.9f, 0, 0}) + half);
    EXPECT_EQ(f.editing.commits, 3);
    EXPECT_FALSE(f.view->coordinator().pendingPreview());
    EXPECT_NEAR(node.position.x, f.editing.document[0].transform.position.x * 10, 1e-2);
}

TEST(WorkspaceCanvasView, RingsTakeNearbyPressesAndADragBesideThemOrbitsTheCamera) {
    ViewFixture f;
    CountingCameraInteracting camera;
    f.view->setCameraInteracting(&camera);
    f.editing.selection = "a";
    f.view->refreshInputs();
    ASSERT_NE(f.view->coordinator().transformGizmoNode(), nullptr);
    const float c = std::cos(std::numbers::pi_v<float> / 4) * 0.72f;
    const auto side = f.view->coordinator()
                          .transformGizmoNode()
                          ->childNode("MirelTransformHandle:rotateZ", false)
                          ->scale;
    const QPoint arc = f.gizmoPoint({c * side.x, c * side.y, 0});
    const QPoint pivot = f.screen(f.view->coordinator().transformGizmoNode()->worldPosition());
    const QPointF outward =
        QPointF(arc - pivot) / std::hypot(arc.x() - pivot.x(), arc.y() - pivot.y());
    const auto off = [&](double points) { return arc + (outward * points).toPoint(); };

    // Fifteen points outside the ring takes no handle: the drag orbits the camera.
    f.drag(off(15), off(15) + QPoint(60, 40));
    EXPECT_EQ(f.editing.commits, 0);
    EXPECT_GT(camera.previews, 0);
    EXPECT_EQ(camera.ends, 1);
    const int orbitPreviews = camera.previews;

    // Six points outside the ring still takes it.
    EXPECT_TRUE(f.view->coordinator().updateDeviceTransformHover(
        engine::Vector2{float(off(6).x()), float(off(6).y())}));
    EXPECT_EQ(f.view->coordinator().hoveredHandle(), WorkspaceDeviceTransformHandle::rotateZ);
    const QPoint from = off(6) - pivot;
    f.drag(off(6), pivot + QPoint(from.y(), -from.x()));
    EXPECT_EQ(f.editing.commits, 1);
    EXPECT_EQ(camera.previews, orbitPreviews);

    // Far from every handle a drag orbits the camera as well.
    f.drag(QPoint(20, 20), QPoint(120, 60));
    EXPECT_GT(camera.previews, orbitPreviews);
    EXPECT_EQ(camera.ends, 2);
    f.view->setCameraInteracting(nullptr);
}

TEST(WorkspaceCanvasView, FocusPickingLeavesTheGizmoAloneAndEndsOnEscapeAndWhenHidden) {
    ViewFixture f;
    CountingCameraInteracting camera;
    f.view->setCameraInteracting(&camera);
    f.editing.selection = "a";
    f.view->refreshInputs();
    ASSERT_NE(f.view->coordinator().transformGizmoNode(), nullptr);
    const QPoint handle = f.gizmoPoint({0, 0.9f, 0});

    // Picking with focus blur on: the crosshair, and a drag from a gizmo handle orbits.
    f.view->setFocusPicking(true, true);
    EXPECT_EQ(f.view->cursor().shape(), Qt::CrossCursor);
    f.drag(handle, handle + QPoint(0, -40));
    EXPECT_EQ(f.editing.commits, 0);
    EXPECT_GT(camera.previews, 0);
    EXPECT_EQ(camera.ends, 1);

    // Picking with focus blur off keeps the arrow and the gizmo, and Escape still ends it.
    f.view->setFocusPicking(true, false);
    EXPECT_NE(f.view->cursor().shape(), Qt::CrossCursor);
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    EXPECT_EQ(camera.focusPickingEnds, 1);
    EXPECT_FALSE(f.view->isFocusPickingPresented());

    // Escape during a drag cancels the drag first and leaves picking on.
    f.view->setFocusPicking(true, true);
    QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseMove(f.view.get(), QPoint(80, 60));
    QTest::keyClick(f.view.get(), Qt::Key_Escape);
    QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(80, 60));
    EXPECT_EQ(camera.cancels, 1);
    EXPECT_EQ(camera.focusPickingEnds, 1);
    EXPECT_TRUE(f.view->isFocusPickingPresented());

    // The canvas leaving the window ends picking.
    QHideEvent hidden;
    QCoreApplication::sendEvent(f.view.get(), &hidden);
    EXPECT_EQ(camera.disappearances, 1);
    f.view->setCameraInteracting(nullptr);
}

// The card keeps the document's aspect inside whatever column it is given, down to the smallest.
TEST(WorkspaceCanvasArea, TheCardIsLetterboxedAtTheDocumentAspectInEveryColumn) {
    auto* placeholder = new QLabel;
    WorkspaceCanvasArea area(static_cast<QWidget*>(placeholder));
    area.setCanvasSize(1920, 1080);
    area.resize(1000, 700);
    area.show();
    EXPECT_EQ(area.cardGeometry(), QRect(9, 74, 983, 553));
    for (const QSize column : {QSize(1188, 520), QSize(776, 520), QSize(1508, 760), QSize(300, 500),
                               QSize(640, 120), QSize(20, 20)}) {
        area.resize(column);
        const QRect card = area.cardGeometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), column).contains(card))
            << column.width() << "x" << column.height();
        EXPECT_NEAR(double(card.width()) / card.height(), 16.0 / 9.0, 1.5 / card.height())
            << column.width() << "x" << column.height();
    }
}

TEST(WorkspaceCanvasLayout, FitsTheCardToTheDocumentAspect) {
    const auto layout = WorkspaceCanvasLayout::fit(1000, 700, 1920, 1080);
    EXPECT_NEAR(layout.margin, 8.4, 1e-9);
    EXPECT_NEAR(layout.cardWidth, 983.2, 1e-9);
    EXPECT_NEAR(layout.cardHeight, 553.05, 1e-9);
    EXPECT_NEAR(layout.centerX, 500, 1e-9);
    EXPECT_NEAR(layout.centerY, 350, 1e-9);
    // A stored height of 0 or 1 counts as 1.
    EXPECT_DOUBLE_EQ(WorkspaceCanvasLayout::fit(1000, 700, 1, 0).cardWidth,
                     WorkspaceCanvasLayout::fit(1000, 700, 1, 1).cardWidth);
}

// The picture waits for seeking screens once, for at most the limit: a seek that outlasts it (a
// scrub over a 4K video) lets every later frame through until the screens catch up.
TEST(WorkspaceCanvasScreenHold, BoundsTheWaitOncePerSeekNotEachFrame) {
    constexpr std::int64_t kLimit = WorkspaceCanvasScreenHold::kLimitMs;
    struct Step {
        bool awaiting;
        std::int64_t at;
        bool holds;
    };
    WorkspaceCanvasScreenHold hold;
    for (const Step& step : std::vector<Step>{{false, 0, false},
                                              {true, 10, true},
                                              {true, 10 + kLimit - 1, true},
                                              {true, 10 + kLimit, false},
                                              {true, 26 + kLimit, false},
                                              {true, 5 * kLimit, false},
                                              {false, 5 * kLimit + 16, false},
                                              {true, 5 * kLimit + 32, true},
                                              {true, 6 * kLimit + 32, false}}) {
        EXPECT_EQ(hold.holds(step.awaiting, step.at), step.holds)
            << step.awaiting << " at " << step.at;
    }
}

// Reads the frame's corners, edges and centre on a card painted in one scene colour.
void expectCardFrame(const QImage& card, const QColor& scene) {
    const QColor workspace(8, 9, 13);
    const int w = card.width();
    const int h = card.height();
    for (const QPoint corner : {QPoint(0, 0), QPoint(1, 1), QPoint(2, 0), QPoint(w - 1, 0),
                                QPoint(w - 2, h - 2), QPoint(0, h - 1), QPoint(0, 2)}) {
        EXPECT_EQ(card.pixelColor(corner).rgb(), workspace.rgb())
            << corner.x() << "," << corner.y();
    }
    // Inside the curve and away from the border, the scene shows untouched.
    for (const QPoint inside : {QPoint(w / 2, h / 2), QPoint(7, 7), QPoint(w - 8, h - 8)}) {
        EXPECT_EQ(card.pixelColor(inside).rgb(), scene.rgb()) << inside.x() << "," << inside.y();
    }
    // The half-point border lightens the outermost pixel row and column a little, nothing more.
    for (const QPoint edge :
         {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)}) {
        const QColor pixel = card.pixelColor(edge);
        EXPECT_GT(pixel.red(), scene.red()) << edge.x() << "," << edge.y();
        EXPECT_LT(pixel.red(), scene.red() + 24) << edge.x() << "," << edge.y();
    }
    EXPECT_EQ(card.pixelColor(w / 2, 1).rgb(), scene.rgb());
}

TEST(WorkspaceCanvasCardFrame, ClipsTheCornersAndDrawsAFaintInnerBorder) {
    const QColor scene(40, 60, 90);
    QImage card(320, 180, QImage::Format_RGB32);
    card.fill(scene);
    {
        QPainter painter(&card);
        WorkspaceCanvasCardFrame::paint(painter, card.size(), QColor(8, 9, 13));
    }
    expectCardFrame(card, scene);

    // The drawn view carries the same frame over the engine's picture (needs OpenGL).
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        return;
    }
    ViewFixture f;
    f.view->resize(320, 180);
    f.view->show();
    ASSERT_TRUE(waitUntil([&] { return f.view->framesDrawn() > 0; }, kHangTimeout));
    const QImage drawn = f.view->grabPicture().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn.pixelColor(0, 0).rgb(), QColor(8, 9, 13).rgb());
    EXPECT_EQ(drawn.pixelColor(drawn.width() - 1, drawn.height() - 1).rgb(),
              QColor(8, 9, 13).rgb());
    EXPECT_GT(drawn.pixelColor(drawn.width() / 2, 0).red(),
              drawn.pixelColor(drawn.width() / 2, 2).red());
}

// The frame is drawn off the window thread from a snapshot: a picture an image gets while a frame
// is being drawn (a video decoding its next frame, with no repaint asked for) is drawn next, and
// the view can go, scene and all, while a frame is in flight.
TEST(WorkspaceCanvasView, DrawsAPictureReplacedWhileAFrameIsInFlight) {
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        GTEST_SKIP() << "no headless renderer";
    }
    const auto plain = [](std::uint8_t red, std::uint8_t green) {
        engine::ImageData data;
        data.width = 2;
        data.height = 2;
        for (int i = 0; i < 4; ++i) {
            data.bytes.insert(data.bytes.end(), {red, green, 0, 255});
        }
        return data;
    };
    ViewFixture f;
    f.view->resize(160, 90);
    ASSERT_TRUE(waitUntil([&] { return f.view->framesDrawn() > 0; }, kHangTimeout));
    const auto picture = engine::Image::make(plain(255, 0));
    // A screen-like surface right before the camera shows the picture over the whole view.
    engine::Scene& scene = f.view->coordinator().scene();
    auto screen = engine::Material::make();
    screen->lightingModel = engine::LightingModel::constant;
    screen->baseColor = engine::MaterialProperty::ofImage(picture);
    auto node = engine::Node::make();
    node->geometry = engine::shapes::plane(100, 100);
    node->geometry->materials = {screen};
    node->position = {0, 0, -1};
    scene.pointOfView()->addChild(std::move(node));
    const auto centre = [&] {
        const QImage shown = f.view->grabPicture(false);
        return shown.isNull() ? QColor() : shown.pixelColor(shown.width() / 2, shown.height() / 2);
    };
    f.view->setNeedsDisplay();
    ASSERT_TRUE(
        waitUntil([&] { return centre().red() > 200 && centre().green() < 50; }, kHangTimeout));

    f.view->setNeedsDisplay();
    ASSERT_TRUE(waitUntil([&] { return f.view->isDrawing(); }, kHangTimeout));
    picture->replace(plain(0, 255));
    EXPECT_TRUE(
        waitUntil([&] { return centre().green() > 200 && centre().red() < 50; }, kHangTimeout))
        << centre().name().toStdString();

    f.view->setNeedsDisplay();
    ASSERT_TRUE(waitUntil([&] { return f.view->isDrawing(); }, kHangTimeout));
    f.view.reset();
}

// A scene the canvas cannot take a frame of (no camera) is reported as a failed frame, also while
// the canvas draws continuously, and the next frame asked for is tried again.
TEST(WorkspaceCanvasView, ReportsAFrameWithoutACameraAsAFailure) {
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        GTEST_SKIP() << "no headless renderer";
    }
    ViewFixture f;
    ASSERT_TRUE(waitUntil([&] { return f.view->framesDrawn() > 0; }, kHangTimeout));
    engine::Scene& scene = f.view->coordinator().scene();
    engine::Node* camera = scene.pointOfView();
    scene.setPointOfView(nullptr);
    f.view->setRendersContinuously(true);
    ASSERT_TRUE(waitUntil([&] { return !f.view->renderFailure().isEmpty(); }, kHangTimeout));
    f.view->setRendersContinuously(false);
    scene.setPointOfView(camera);
    const int drawn = f.view->framesDrawn();
    f.view->setNeedsDisplay();
    EXPECT_TRUE(waitUntil([&] { return f.view->framesDrawn() > drawn; }, kHangTimeout));
    // A frame drawn again clears the failure.
    EXPECT_TRUE(f.view->renderFailure().isEmpty()) << f.view->renderFailure().toStdString();
}

// Continuous drawing keeps frames coming while asked and stops once it is no longer asked; a
// change of the multisampling alone draws one new frame.
TEST(WorkspaceCanvasView, DrawsContinuouslyOnlyWhileAsked) {
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        GTEST_SKIP() << "no headless renderer";
    }
    ViewFixture f;
    f.view->resize(160, 90);
    ASSERT_TRUE(waitUntil([&] { return f.view->framesDrawn() > 0; }, kHangTimeout));
    f.view->setRendersContinuously(true);
    const int before = f.view->framesDrawn();
    ASSERT_TRUE(waitUntil([&] { return f.view->framesDrawn() >= before + 3; }, kHangTimeout));
    f.view->setRendersContinuously(false);
    ASSERT_TRUE(waitUntil([&] { return !f.view->hasFrameComing(); }, kHangTimeout));
    const int stopped = f.view->framesDrawn();
    // With no frame drawn, asked for or timed, nothing starts one again: the events already
    // posted do not either.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.view->hasFrameComing());
    EXPECT_EQ(f.view->framesDrawn(), stopped);

    f.view->setMultisampling(engine::Multisampling::x2);
    EXPECT_TRUE(waitUntil([&] { return f.view->framesDrawn() > stopped; }, kHangTimeout));
}

// A resize draws a picture at the new size in device pixels; the stretched old one only stands in
// until then.
TEST(WorkspaceCanvasView, AResizeDrawsAPictureAtTheNewSize) {
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        GTEST_SKIP() << "no headless renderer";
    }
    ViewFixture f;
    f.view->resize(160, 90);
    const auto shownAt = [&](QSize size) {
        const QImage shown = f.view->grabPicture(false);
        return !shown.isNull() && shown.size() == size * f.view->devicePixelRatioF();
    };
    ASSERT_TRUE(waitUntil([&] { return shownAt({160, 90}); }, kHangTimeout));
    f.view->resize(320, 180);
    EXPECT_TRUE(waitUntil([&] { return shownAt({320, 180}); }, kHangTimeout));
    EXPECT_EQ(f.view->grabPicture(false).deviceIndependentSize(), QSizeF(320, 180));
}

// The picture the engine leaves for a background colour (premultiplied), and what the canvas
// shows once the preview layer is drawn beneath it.
TEST(WorkspaceCanvasFrameOverlays, ThePreviewLayerShowsOnlyWhereThePictureLetsItThrough) {
    using Mode = scene::SceneBackgroundMode;
    WorkspaceCanvasFrameOverlays overlays;
    const auto compose = [&](const scene::SceneBackgroundSettings& shown, QColor picture) {
        QImage card(320, 180, QImage::Format_ARGB32_Premultiplied);
        card.fill(picture);
        QPainter painter(&card);
        overlays.paint(painter, card.size(), shown, QColor(8, 9, 13));
        painter.end();
        return card;
    };
    scene::SceneBackgroundSettings shown;
    shown.mode = Mode::color;
    shown.color = {1, 0, 0, 0.5};
    const QImage halfRed = compose(shown, QColor(255, 0, 0, 128));
    // A light cell: half red over white; a dark cell: half red over white darkened by 8 %.
    const QColor light = halfRed.pixelColor(14 + 7, 7);
    const QColor dark = halfRed.pixelColor(14 + 7, 14 + 7);
    EXPECT_EQ(light.alpha(), 255);
    EXPECT_NEAR(light.red(), 255, 2);
    EXPECT_NEAR(light.green(), 127, 2);
    EXPECT_NEAR(dark.green(), 117, 2);
    EXPECT_NEAR(dark.red(), 245, 2);

    // An opaque colour is left exactly as the engine drew it: the layer never doubles it.
    shown.color.alpha = 1;
    const QImage opaque = compose(shown, QColor(40, 60, 90));
    EXPECT_EQ(opaque.pixelColor(160, 90), QColor(40, 60, 90));
    EXPECT_EQ(opaque.pixelColor(21, 21), QColor(40, 60, 90));

    // A transparent background shows the checkerboard where nothing is drawn (the export keeps
    // the alpha there), and the drawn parts over it.
    shown.mode = Mode::transparent;
    QImage transparent = compose(shown, Qt::transparent);
    EXPECT_EQ(transparent.pixelColor(14 + 7, 7), QColor(Qt::white));
    EXPECT_NEAR(transparent.pixelColor(14 + 7, 14 + 7).red(), 235, 2);
    EXPECT_EQ(compose(shown, QColor(40, 60, 90)).pixelColor(160, 90), QColor(40, 60, 90));
    // The frame still goes over everything.
    expectCardFrame(compose(shown, QColor(40, 60, 90)).convertToFormat(QImage::Format_RGB32),
                    QColor(40, 60, 90));
}

TEST(WorkspaceCanvasView, ThePreviewLayerFollowsTheBackgroundTheSceneShows) {
    ManualWorkScheduler scheduler;
    testing::FakeAssetLoader loader;
    WorkspaceDeviceSceneServices services;
    services.scheduler = &scheduler;
    services.assetLoader = &loader;
    WorkspaceCanvasView view(
        std::make_unique<WorkspaceDeviceSceneCoordinator>(std::move(services)));
    view.resize(320, 180);
    // The saved background, and an editor's unsaved one while it is present.
    scene::SceneBackgroundSettings saved = scene::SceneBackgroundSettings::workspaceDefault();
    saved.mode = scene::SceneBackgroundMode::color;
    saved.color = {0.2, 0.3, 0.4, 1};
    std::optional<scene::SceneBackgroundSettings> unsaved;
    view.setInputsProvider([&] {
        WorkspaceDeviceSceneInputs inputs;
        inputs.background = unsaved.value_or(saved);
        inputs.canvasSize = {1600, 900};
        return inputs;
    });
    scheduler.runReady();
    EXPECT_EQ(view.backgroundLayer(), saved);

    // An edit that makes the colour see-through shows the checkerboard at once, before saving.
    unsaved = saved;
    unsaved->color.alpha = 0.5;
    view.refreshInputs();
    EXPECT_EQ(view.backgroundLayer(), *unsaved);

    // Saved: the scene shows the saved background, the layer stays what it was.
    saved = *unsaved;
    unsaved.reset();
    view.refreshInputs();
    EXPECT_EQ(view.backgroundLayer(), saved);

    // A cancelled edit puts the saved one back.
    unsaved = saved;
    unsaved->mode = scene::SceneBackgroundMode::transparent;
    view.refreshInputs();
    EXPECT_EQ(view.backgroundLayer().mode, scene::SceneBackgroundMode::transparent);
    unsaved.reset();
    view.refreshInputs();
    EXPECT_EQ(view.backgroundLayer(), saved);

    // Drawn (needs OpenGL): a transparent background is the checkerboard under the picture.
    if (!WorkspaceCanvasView::isRenderingAvailable()) {
        return;
    }
    saved.mode = scene::SceneBackgroundMode::transparent;
    view.refreshInputs();
    view.show();
    const int drawn = view.framesDrawn();
    ASSERT_TRUE(waitUntil([&] { return view.framesDrawn() > drawn; }, kHangTimeout));
    const QImage picture = view.grabPicture().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(picture.pixelColor(21, 91), QColor(Qt::white));
    EXPECT_NEAR(picture.pixelColor(7, 91).red(), 235, 2);
}

TEST(WorkspaceCanvasInputTracker, APressBecomesADragAfterTwoPoints) {
    WorkspaceCanvasInputTracker tracker;
    int clicks = 0;
    int drags = 0;
    int began = 0;
    bool clickOption = false;
    tracker.callbacks.onClick = [&](engine::Vector2, engine::Vector2, bool option) {
        ++clicks;
        clickOption = option;
    };
    tracker.callbacks.onDragChanged = [&](engine::Vector2 translation) {
        ++drags;
        EXPECT_GT(translation.y, 0);  // downward is positive
    };
    tracker.callbacks.onDeviceTransformBegan = [&](engine::Vector2) {
        ++began;
        return false;
    };
    tracker.setViewSize({100, 100});
    tracker.press({10, 10}, false);
    tracker.move({10, 11.9f}, false);
    tracker.release({10, 11.9f}, true);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(clickOption);
    EXPECT_EQ(drags, 0);

    tracker.press({10, 10}, false);
    tracker.move({10, 12}, false);
    tracker.release({10, 12}, false);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(began, 1);

    // Option leaves the drag to the camera without asking the gizmo; Control-presses do nothing.
    tracker.press({10, 10}, false);
    tracker.move({30, 30}, true);
    EXPECT_EQ(began, 1);
    tracker.cancelCurrentDrag();
    tracker.press({10, 10}, true);
    EXPECT_FALSE(tracker.isPressed());
}

}  // namespace
}  // namespace mirel::canvas
