#include <gtest/gtest.h>

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "Mirel/Widgets/PopupMenuButton.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// A click on the button while its menu shows closes the menu and does not open it again.
TEST(PopupMenuButtonTest, ASecondClickOnTheButtonClosesTheMenu) {
    testing::ensureWidgetsTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Menu"), &window);
    layout->addWidget(button);
    auto* menu = new QMenu(button);
    menu->addAction(QStringLiteral("One"));
    attachPopupMenu(button, menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
    // The open menu takes the mouse: the press on the button reaches it first.
    const QPoint onButton = menu->mapFromGlobal(button->mapToGlobal(button->rect().center()));
    QTest::mousePress(menu->windowHandle(), Qt::LeftButton, {}, onButton);
    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {},
                        button->mapTo(&window, button->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_FALSE(menu->isVisible());
}

// Choosing an item whose action destroys the button (and so the menu) leaves nothing dangling.
TEST(PopupMenuButtonTest, AnItemThatDestroysTheButtonLeavesNothingDangling) {
    testing::ensureWidgetsTestApplication();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("Menu"), &window);
    layout->addWidget(button);
    QPointer<QMenu> menu = new QMenu(button);
    QAction* item = menu->addAction(QStringLiteral("One"));
    QObject::connect(item, &QAction::triggered, &window, [&] { delete button.data(); });
    attachPopupMenu(button, menu);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::keyClick(button, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu != nullptr && menu->isVisible(); }));
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return button == nullptr; }));
    EXPECT_TRUE(menu == nullptr);
}

}  // namespace
}  // namespace mirel::widgets
