#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <future>
#include <set>
#include <tuple>

#include <QMessageBox>
#include "Mirel/Repository/FileProjectRepository.h"
#include "Mirel/Scene/Library/OpenLibraryProjectUseCase.h"
#include "Mirel/Scene/Library/RefreshOpenProjectUseCase.h"
#include "Mirel/Timeline/Presets/CameraMotionPresetUseCases.h"
#include "Mirel/Timeline/Views/Presets/WorkspaceTimelineMotionPresetButton.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTrackPicker.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportButtons.h"
#include "Mirel/Timeline/Views/Transport/WorkspaceTimelineTransportView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineMotion.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineTrackView.h"
#include "Mirel/Timeline/Views/WorkspaceTimelineView.h"
#include "Mirel/Timeline/WorkspaceTimelineComposition.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/Motion.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Workspace/Session/WorkspaceSession.h"
#include "Mirel/Workspace/Views/WorkspaceFailureAlerts.h"
#include "Mirel/Workspace/Views/WorkspaceView.h"
#include "Timeline/TimelineTestFixture.h"
#include "Workspace/WorkspaceEventLoop.h"

namespace mirel::timeline::testing {
namespace {

using repository::testing::RepositoryTestLibrary;
using workspace::testing::waitUntil;

// The timeline panel over a real session of a project with one clip from 1 to 2 s.
class TimelineViewTest : public ::testing::Test {
protected:
    TimelineViewTest()
        : repository(library.root()), refresh(repository), services{repository, repository,
                                                                    repository, repository,
                                                                    repository, refresh,
                                                                    repository} {
        library.addPackage(documentWithClips({{1, 2}}));
        scene::OpenLibraryProjectUseCase open(repository);
        session = std::make_unique<workspace::WorkspaceSession>(
            open.execute({.projectID = kProject, .expectedRevision = std::nullopt}, {}), services);
        composition = &WorkspaceTimelineComposition::install(*session);
        view = std::make_unique<WorkspaceTimelineView>(composition->model());
        view->resize(1000, 242);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ~TimelineViewTest() override {
        view.reset();
        bool released = false;
        session->releaseHistoryResources([&] { released = true; });
        EXPECT_TRUE(waitUntil([&] { return released; }));
        session.reset();
    }

    WorkspaceTimelineModel& model() { return composition->model(); }
    WorkspaceTimelineTrackView& tracks() { return view->trackView(); }
    std::vector<scene::SceneCameraAnimationClip> clipsOnDisk() {
        return scene::SceneCameraAnimationProjection::clips(library.documentOnDisk(kProject));
    }
    bool saved() {
        return waitUntil([&] { return !model().hasPendingTimelineMutation(); });
    }
    QPoint at(double time, double y) { return QPointF(tracks().xForTime(time), y).toPoint(); }

    RepositoryTestLibrary library;
    repository::FileProjectRepository repository;
    scene::RefreshOpenProjectUseCase refresh;
    workspace::WorkspaceSessionServices services;
    std::unique_ptr<workspace::WorkspaceSession> session;
    WorkspaceTimelineComposition* composition = nullptr;
    std::unique_ptr<WorkspaceTimelineView> view;
};

constexpr double kTrackY = WorkspaceTimelineTrackView::kAnimationTrackTop + 20;

// The inspector column lies over the panel's trailing 412 pt: the tracks stop where it begins.
TEST_F(TimelineViewTest, TheTracksEndWhereTheInspectorBegins) {
    EXPECT_EQ(tracks().width(), view->width());
    view->setShowsInspector(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(tracks().QWidget::geometry().right() + 1, view->width() - 412);
    view->setShowsInspector(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(tracks().width(), view->width());
}

TEST_F(TimelineViewTest, AFailedTimelineSaveIsTheWindowsAlertUntilDismissed) {
    workspace::WorkspaceView window(*session);
    composition->attach(window);
    // Alerts open over a window on screen.
    window.show();
    model().showFailure(scene::ProjectOperationFailure(
        scene::ProjectOperationFailure::Code::revisionConflict, "Changed.", true, true, 9));
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = window.failureAlerts().presentedAlert()); }));
    EXPECT_EQ(alert->windowTitle(), widgets::localized("workspace.timeline.saveFailed"));
    alert->buttons().front()->click();
    EXPECT_TRUE(waitUntil([&] { return !model().failure().has_value(); }));
}

TEST_F(TimelineViewTest, DraggingAndResizingAClipEndInTheDocument) {
    PointerOnView pointer(tracks());
    pointer.press(at(1.5, kTrackY));
    pointer.move(at(2.5, kTrackY));
    pointer.move(at(3.5, kTrackY));
    EXPECT_TRUE(model().clipDragPreview());
    pointer.release(at(3.5, kTrackY));
    ASSERT_TRUE(saved());
    ASSERT_EQ(clipsOnDisk().size(), 1u);
    EXPECT_NEAR(clipsOnDisk()[0].startTime, 3, 1e-6);
    EXPECT_FALSE(model().failure());

    QRectF clip = tracks().clipRect("c0");
    QPoint edge(int(clip.right()) - 2, int(kTrackY));
    pointer.press(edge);
    pointer.move(edge + QPoint(40, 0));
    pointer.move(edge + QPoint(75, 0));
    pointer.release(edge + QPoint(75, 0));
    ASSERT_TRUE(saved());
    EXPECT_NEAR(clipsOnDisk()[0].endTime, 4.5, 1.0 / 30 + 1e-6);
}

TEST_F(TimelineViewTest, InsertingRenamingAndDeletingClips) {
    PointerOnView(tracks()).click(at(5, kTrackY));
    ASSERT_TRUE(saved());
    ASSERT_EQ(clipsOnDisk().size(), 2u);
    EXPECT_NEAR(model().currentTime(), 6, 1e-6);  // lands on the new clip's end
    std::string created = *model().focusedClipID();

    tracks().beginRename(created);
    ASSERT_NE(tracks().nameEditor(), nullptr);
    tracks().nameEditor()->clear();
    // Typed one character at a time, as a keyboard or input method delivers text.
    for (const QString& typed : {QString::fromUtf8("飞"), QString::fromUtf8("越"),
                                 QString::fromUtf8("👍🏽"), QString("ABCDEFGHIJ")}) {
        for (int i = 0; i < (typed == "ABCDEFGHIJ" ? typed.size() : 1); ++i) {
            QString text = typed == "ABCDEFGHIJ" ? typed.mid(i, 1) : typed;
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
            QCoreApplication::sendEvent(tracks().nameEditor(), &press);
        }
    }
    EXPECT_EQ(tracks().nameEditor()->text(), QString::fromUtf8("飞越👍🏽ABCDEFG"));
    QTest::keyClick(tracks().nameEditor(), Qt::Key_Return);
    ASSERT_TRUE(saved());
    EXPECT_EQ(model().clip(created)->name, "飞越👍🏽ABCDEFG");

    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Delete);
    ASSERT_TRUE(saved());
    ASSERT_EQ(clipsOnDisk().size(), 1u);
    EXPECT_EQ(clipsOnDisk()[0].id, "c0");
}

TEST_F(TimelineViewTest, ScrubbingAndKeysMoveThePlayhead) {
    QTest::mousePress(&tracks(), Qt::LeftButton, {}, at(4.01, 20));
    EXPECT_NEAR(model().currentTime(), 4, 1e-9);
    QTest::mouseMove(&tracks(), at(7, 20));
    QTest::mouseRelease(&tracks(), Qt::LeftButton, {}, at(7, 20));
    EXPECT_NEAR(model().currentTime(), 7, 1e-9);
    view->setFocus();
    QTest::keyClick(view.get(), Qt::Key_Right);
    EXPECT_NEAR(model().currentTime(), 7 + 1.0 / 30, 1e-9);
    QTest::keyClick(view.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_NEAR(model().currentTime(), 7 - 9.0 / 30, 1e-9);
    QTest::keyClick(view.get(), Qt::Key_Right, Qt::ControlModifier);
    EXPECT_NEAR(model().currentTime(), 10, 1e-9);
    // At the end the last-frame button has nothing left to do.
    EXPECT_FALSE(view->transport().lastFrameButton().isEnabled());
    EXPECT_TRUE(view->transport().firstFrameButton().isEnabled());
}

TEST_F(TimelineViewTest, InsertingAMotionPresetEndsInTheDocumentOnce) {
    model().scrub(5);
    model().insertMotionPreset("push_in");
    ASSERT_TRUE(saved());
    ASSERT_FALSE(model().failure()) << model().failure()->message;
    const auto clips = clipsOnDisk();
    ASSERT_EQ(clips.size(), 3u);
    const auto motion = std::find_if(clips.begin(), clips.end(), [](const auto& clip) {
        return clip.sourcePresetID == "push_in" && clip.id.find("_transition") == std::string::npos;
    });
    ASSERT_NE(motion, clips.end());
    EXPECT_EQ(motion->name, "Push In");
    EXPECT_NEAR(motion->startTime, 5.3, 1e-9);
    EXPECT_EQ(model().focusedClipID(), motion->id);
    EXPECT_NEAR(model().currentTime(), motion->endTime, 1e-9);

    // A replayed request adds nothing: the clip identifiers derive from its identifier.
    InsertCameraMotionPresetUseCase& insert = composition->motionPresetUseCases().insertPreset;
    const std::int64_t revision = model().documentRevision();
    InsertCameraMotionPresetRequest request{
        kProject, revision, "replayed", scene::SceneOperationAuthor::human, "orbit_left", 8};
    // The transactor runs off the main thread, as the timeline's commits do.
    auto replay = std::async(std::launch::async, [&] {
        return std::pair{insert.execute(request, {}), insert.execute(request, {})};
    });
    ASSERT_TRUE(waitUntil(
        [&] { return replay.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [first, second] = replay.get();
    EXPECT_EQ(first.revision, second.revision);
    EXPECT_EQ(
        first.updatedClipIDs,
        (std::vector<std::string>{"camera_preset_replayed", "camera_preset_replayed_transition"}));
    EXPECT_EQ(clipsOnDisk().size(), 5u);
}

// Each popover over the timeline is the window's only part the keyboard and readers reach while it
// shows: opened from its button it takes the focus, keeps Tab inside and leaves the rest disabled
// and hidden from readers; Escape, or a press beside it, closes it with the focus back on its
// button and gives the rest back.
TEST_F(TimelineViewTest, EveryPopoverKeepsTheKeysAndGivesThemBackToItsButton) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    WorkspaceTimelineTransportView& transport = view->transport();
    struct Popover {
        const char* name;
        QAbstractButton* button;
        std::function<QWidget*()> panel;
        std::function<void(bool)> present;
    };
    const std::vector<Popover> popovers = {
        {"motion presets", &transport.motionPresetButton(),
         [&]() -> QWidget* {
             // The one open now, not one closed before and not yet gone.
             for (auto* browser :
                  view->window()->findChildren<WorkspaceTimelineMotionPresetBrowser*>())
                 if (browser->isVisible())
                     return browser;
             return nullptr;
         },
         [&](bool open) { transport.motionPresetButton().setPresented(open); }},
        {"visible tracks", &transport.visibleTracksMenu(),
         [&]() -> QWidget* {
             return view->trackPicker().isVisible() ? &view->trackPicker() : nullptr;
         },
         [&](bool open) { transport.setTrackPickerPresented(open); }},
    };
    const auto inside = [](QWidget* panel) {
        QWidget* focused = QApplication::focusWidget();
        return panel != nullptr && focused != nullptr && panel->isAncestorOf(focused);
    };
    for (const auto& [popover, byEscape, animated] :
         std::vector<std::tuple<const Popover&, bool, bool>>{{popovers[0], true, false},
                                                             {popovers[0], false, true},
                                                             {popovers[1], true, true},
                                                             {popovers[1], false, false}}) {
        {
            SCOPED_TRACE(std::string(popover.name) + (byEscape ? ", Escape" : ", press beside") +
                         (animated ? ", with its entrance" : ""));
            widgets::Motion::setReducedOverride(!animated);
            popover.button->setFocus(Qt::TabFocusReason);
            popover.present(true);
            // It has the keys as it opens, while its entrance still plays: a Tab stays inside.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* opened =
                popover.name == std::string("visible tracks")
                    ? static_cast<QWidget*>(&view->trackPicker())
                    : view->window()->findChildren<WorkspaceTimelineMotionPresetBrowser*>().last();
            EXPECT_TRUE(inside(opened));
            QWidget* panel = popover.panel();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(TimelinePanelTransition::running(panel) != nullptr, animated);
            EXPECT_TRUE(inside(panel));
            for (int press = 0; press < 12; ++press)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_TRUE(inside(panel));
            // What it covers keeps its look, but the focus given to it comes back inside.
            EXPECT_TRUE(transport.playButton().isEnabled());
            transport.playButton().setFocus(Qt::OtherFocusReason);
            EXPECT_TRUE(QTest::qWaitFor([&] { return inside(panel); }));
            EXPECT_TRUE(QAccessible::queryAccessibleInterface(&tracks())->state().invisible);
            if (byEscape)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else
                QTest::mouseClick(&tracks(), Qt::LeftButton, {}, at(1.5, kTrackY));
            EXPECT_TRUE(QTest::qWaitFor([&] { return popover.panel() == nullptr; }));
            EXPECT_EQ(QApplication::focusWidget(), popover.button);
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(&tracks())->state().invisible);
            // The press that closed it selected no clip.
            EXPECT_FALSE(model().focusedClipID());
        }
    }
    widgets::Motion::setReducedOverride(true);
}

// Every control of the transport bar a pointer reaches is a Tab stop that rings itself while it
// has the focus, is worked by its keys, and reads its name in the interface language.
TEST_F(TimelineViewTest, EveryTransportControlIsATabStopWorkedByItsKeysAndNamedInBothLanguages) {
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    WorkspaceTimelineTransportView& transport = view->transport();
    model().scrub(1.5);
    const std::vector<QWidget*> controls = {
        &transport.visibleTracksMenu(), &transport.autoUpdateSwitch(),
        &transport.firstFrameButton(),  &transport.playButton(),
        &transport.lastFrameButton(),   &transport.zoomReadout(),
        &transport.zoomSlider()};
    std::set<QWidget*> reached;
    transport.visibleTracksMenu().setFocus(Qt::TabFocusReason);
    for (int press = 0; press < 40 && QApplication::focusWidget() != nullptr; ++press) {
        reached.insert(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QWidget* elsewhere = &transport.motionPresetButton();
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(reached.contains(control));
        // Its ring shows while it has the focus and goes with it.
        const QRect area =
            QRect(control->mapTo(&transport, QPoint(0, 0)), control->size()).adjusted(-3, -3, 3, 3);
        elsewhere->setFocus(Qt::TabFocusReason);
        const QImage resting = transport.grab(area).toImage();
        control->setFocus(Qt::TabFocusReason);
        EXPECT_NE(transport.grab(area).toImage(), resting);
    }

    // The keys work the control that has the focus.
    transport.firstFrameButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&transport.firstFrameButton(), Qt::Key_Space);
    EXPECT_EQ(model().currentTime(), 0);
    transport.lastFrameButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&transport.lastFrameButton(), Qt::Key_Space);
    EXPECT_EQ(model().currentTime(), model().canvasDuration());
    QSignalSpy played(&transport.playButton(), &QAbstractButton::clicked);
    transport.playButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&transport.playButton(), Qt::Key_Space);
    EXPECT_EQ(played.count(), 1);
    const bool automatic = model().automaticallyUpdatesSelectedKeyframe();
    transport.autoUpdateSwitch().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&transport.autoUpdateSwitch(), Qt::Key_Space);
    EXPECT_NE(model().automaticallyUpdatesSelectedKeyframe(), automatic);
    transport.zoomSlider().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&transport.zoomSlider(), Qt::Key_Right);
    EXPECT_GT(model().zoom(), 1.05);
    transport.zoomReadout().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&transport.zoomReadout(), Qt::Key_Space);
    EXPECT_EQ(model().zoom(), 1);

    // Readers meet each by its role and its name in the interface language.
    std::vector<QString> english;
    for (QWidget* control : controls) {
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(element->state().focusable) << control->objectName().toStdString();
        english.push_back(element->text(QAccessible::Name));
        EXPECT_FALSE(english.back().isEmpty()) << control->objectName().toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&transport.zoomSlider())->role(),
              QAccessible::Slider);
    EXPECT_NE(QAccessible::queryAccessibleInterface(&transport.zoomSlider())->valueInterface(),
              nullptr);
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    for (std::size_t at = 0; at < controls.size(); ++at) {
        const QString chinese =
            QAccessible::queryAccessibleInterface(controls[at])->text(QAccessible::Name);
        EXPECT_FALSE(chinese.isEmpty());
        EXPECT_NE(chinese, english[at]) << controls[at]->objectName().toStdString();
        EXPECT_FALSE(chinese.contains(QRegularExpression("[A-Za-z]{2,}"))) << chinese.toStdString();
    }
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
}

// What a popover covers is out of a reader's reach, even through an element the reader took
// before the popover opened: it reads nothing and presses nothing.
TEST_F(TimelineViewTest, AReaderNeitherReadsNorPressesWhatAPopoverCovers) {
    WorkspaceTimelineTransportView& transport = view->transport();
    model().scrub(1.5);
    const auto element = [&] {
        return QAccessible::queryAccessibleInterface(&transport.firstFrameButton());
    };
    const QAccessible::Id taken = QAccessible::uniqueId(element());
    transport.setTrackPickerPresented(true);
    ASSERT_TRUE(view->trackPicker().isVisible());
    EXPECT_EQ(QAccessible::accessibleInterface(taken), nullptr);
    EXPECT_TRUE(element()->state().invisible);
    EXPECT_TRUE(element()->text(QAccessible::Name).isEmpty());
    if (QAccessibleActionInterface* actions = element()->actionInterface()) {
        EXPECT_FALSE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_FALSE(transport.firstFrameButton().isDown());

    transport.setTrackPickerPresented(false);
    ASSERT_FALSE(view->trackPicker().isVisible());
    EXPECT_FALSE(element()->state().invisible);
    EXPECT_FALSE(element()->text(QAccessible::Name).isEmpty());
    ASSERT_NE(element()->actionInterface(), nullptr);
    element()->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().currentTime() == 0; }));
}

}  // namespace
}  // namespace mirel::timeline::testing
