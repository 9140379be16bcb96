#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// A window whose Space plays, as the workspace's does, with a switch, a choice and a control that
// uses no Space.
TEST(KeyboardActivationTest, FocusedControlsTakeSpaceAndReturnBeforeTheWindowShortcuts) {
    ensureWidgetsTestApplication();
    installKeyboardActivation(*qApp);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* toggle = new SwitchToggle(QStringLiteral("Shadow"), &window);
    toggle->setCheckable(true);
    layout->addWidget(toggle);
    auto* choice =
        new WorkspaceInspectorChoiceButton(QStringLiteral("Matte"), std::string(), &window);
    layout->addWidget(choice);
    int choiceClicks = 0;
    QObject::connect(choice, &QAbstractButton::clicked, [&] { ++choiceClicks; });
    auto* plain = new QWidget(&window);
    plain->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(plain);
    int plays = 0;
    auto* play = new QAction(&window);
    play->setShortcut(Qt::Key_Space);
    QObject::connect(play, &QAction::triggered, [&] { ++plays; });
    window.addAction(play);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    toggle->setFocus();
    QTest::keyClick(toggle, Qt::Key_Space);
    EXPECT_TRUE(toggle->isChecked());
    QTest::keyClick(toggle, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toggle->isChecked(); }));
    EXPECT_EQ(plays, 0);

    choice->setFocus();
    QTest::keyClick(choice, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return choiceClicks == 1; }));
    QTest::keyClick(choice, Qt::Key_Space);
    EXPECT_EQ(choiceClicks, 2);
    EXPECT_EQ(plays, 0);

    // Where nothing uses Space, it plays.
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Space);
    EXPECT_EQ(plays, 1);
}

}  // namespace
}  // namespace mirel::widgets
