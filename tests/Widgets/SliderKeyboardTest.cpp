#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "Mirel/Widgets/WorkspaceInspectorSlider.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using testing::ensureWidgetsTestApplication;

// A window whose Left shortcut moves something else (the playhead in the workspace), with an
// inspector slider row and a stand-alone stepping slider.
class SliderKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureWidgetsTestApplication();
        auto* layout = new QVBoxLayout(&window);
        WorkspaceInspectorSlider::Options options;
        options.lower = 0;
        options.upper = 1;
        options.step = 0.01;
        options.labelKey = "workspace.audio.volume";
        row = new WorkspaceInspectorSlider(options, &window);
        row->setValue(0.5);
        QObject::connect(row, &WorkspaceInspectorSlider::valueEdited,
                         [this](double value) { row->setValue(value); });
        layout->addWidget(row);
        bare = new WorkspaceSliderControl(&window);
        bare->setRange(0, 1);
        bare->setStepSize(0.05);
        bare->setValue(0.5);
        QObject::connect(bare, &WorkspaceSliderControl::valueMoved,
                         [this](double value) { bare->setValue(value); });
        layout->addWidget(bare);
        auto* playheadBack = new QAction(&window);
        playheadBack->setShortcut(Qt::Key_Left);
        QObject::connect(playheadBack, &QAction::triggered, [this] { ++playheadMoves; });
        window.addAction(playheadBack);
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QWidget window;
    WorkspaceInspectorSlider* row = nullptr;
    WorkspaceSliderControl* bare = nullptr;
    int playheadMoves = 0;
};

// Clicking the knob hands the keys to the slider before the window's shortcuts, also after the
// inspector disabled the row while the change saved.
TEST_F(SliderKeyboardTest, AClickedSliderStepsByArrowsBeforeTheWindowShortcuts) {
    QWidget& track = row->track();
    QTest::mouseClick(&track, Qt::LeftButton, {}, QPoint(track.width() / 2, track.height() / 2));
    const double clicked = row->value();
    row->setEnabled(false);
    row->setEnabled(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_NEAR(row->value(), clicked - 0.01, 1e-9);
    EXPECT_EQ(playheadMoves, 0);

    // The focused row also steps by the wheel.
    const QPointF centre(row->controlArea().width() / 2.0, row->controlArea().height() / 2.0);
    QWheelEvent up(centre, row->controlArea().mapToGlobal(centre), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&row->controlArea(), &up);
    EXPECT_NEAR(row->value(), clicked, 1e-9);

    QTest::mouseClick(bare, Qt::LeftButton, {}, QPoint(bare->width() / 2, bare->height() / 2));
    EXPECT_TRUE(bare->hasFocus());
    const double bareClicked = bare->value();
    QTest::keyClick(bare, Qt::Key_Left);
    EXPECT_NEAR(bare->value(), bareClicked - 0.05, 1e-9);
    EXPECT_EQ(playheadMoves, 0);

    // With no slider focused the shortcut works as before.
    bare->clearFocus();
    QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(playheadMoves, 1);
}

}  // namespace
}  // namespace mirel::widgets
