#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <functional>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/OverlayModality.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

// A window with two controls in a panel, and an overlay over it holding a field and two buttons.
struct TestApplication {
    TestApplication() { testing::ensureWidgetsTestApplication(); }
};

struct OverlayWindow : TestApplication {
    OverlayWindow() {
        window.resize(400, 300);
        panel = new QWidget(&window);
        panel->setGeometry(0, 0, 400, 300);
        behind = new QPushButton(QStringLiteral("Behind"), panel);
        behind->setGeometry(10, 10, 100, 30);
        behindField = new QLineEdit(panel);
        behindField->setGeometry(10, 50, 100, 30);
        overlay = new QWidget(&window);
        overlay->setGeometry(0, 0, 400, 300);
        field = new QLineEdit(overlay);
        field->setGeometry(50, 50, 200, 30);
        cancel = new QPushButton(QStringLiteral("Cancel"), overlay);
        cancel->setGeometry(50, 100, 90, 30);
        confirm = new QPushButton(QStringLiteral("OK"), overlay);
        confirm->setGeometry(150, 100, 90, 30);
        confirm->setDefault(true);
        QObject::connect(cancel, &QPushButton::clicked, [this] { ++cancels; });
        QObject::connect(confirm, &QPushButton::clicked, [this] { ++confirms; });
        QObject::connect(behind, &QPushButton::clicked, [this] { ++behindClicks; });
        overlay->hide();
        modality = new OverlayModality(*overlay);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        behind->setFocus();
    }

    bool focusInsideOverlay() const {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr && overlay->isAncestorOf(focused);
    }

    QWidget window;
    QWidget* panel = nullptr;
    QPushButton* behind = nullptr;
    QLineEdit* behindField = nullptr;
    QWidget* overlay = nullptr;
    QLineEdit* field = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* confirm = nullptr;
    OverlayModality* modality = nullptr;
    int cancels = 0;
    int confirms = 0;
    int behindClicks = 0;
};

TEST(OverlayModality, ShownItTakesTheFocusKeepsTabInsideAndCoversTheRest) {
    OverlayWindow fixture;
    fixture.overlay->show();
    EXPECT_EQ(QApplication::focusWidget(), fixture.field);
    // A control the window gains while the overlay shows (a toast's button) is no stop either.
    auto* late = new QPushButton(QStringLiteral("Late"), &fixture.window);
    late->setGeometry(300, 250, 80, 30);
    late->show();
    // Tab and Shift+Tab come round inside the overlay, however many times they are pressed.
    for (const Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        for (int press = 0; press < 7; ++press) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
            EXPECT_TRUE(fixture.focusInsideOverlay()) << "press " << press;
        }
    }
    // What it covers takes no focus, no key and is out of the readers' tree.
    EXPECT_FALSE(fixture.behind->isEnabled());
    EXPECT_FALSE(fixture.behindField->isEnabled());
    fixture.behind->setFocus();
    QTest::keyClick(fixture.behind, Qt::Key_Space);
    EXPECT_EQ(fixture.behindClicks, 0);
    QAccessibleInterface* covered = QAccessible::queryAccessibleInterface(fixture.panel);
    ASSERT_NE(covered, nullptr);
    EXPECT_TRUE(covered->state().invisible);
    EXPECT_EQ(covered->childCount(), 0);

    fixture.overlay->hide();
    EXPECT_TRUE(fixture.behind->isEnabled());
    EXPECT_TRUE(fixture.behindField->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), fixture.behind);
    QAccessibleInterface* uncovered = QAccessible::queryAccessibleInterface(fixture.panel);
    ASSERT_NE(uncovered, nullptr);
    EXPECT_FALSE(uncovered->state().invisible);
    EXPECT_GT(uncovered->childCount(), 0);
}

TEST(OverlayModality, ReturnAndEscapeActInsideTheOverlayOnly) {
    OverlayWindow fixture;
    installKeyboardActivation(*qApp);
    int escapes = 0;
    int accepts = 0;
    fixture.modality->setEscape([&] { ++escapes; });
    fixture.modality->setReturn([&] { ++accepts; });
    fixture.overlay->show();
    // A focused button presses itself; the overlay's Return is not run besides.
    fixture.cancel->setFocus();
    QTest::keyClick(fixture.cancel, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.cancels == 1; }));
    EXPECT_EQ(accepts, 0);
    // Return that the field leaves is the overlay's.
    fixture.field->setFocus();
    QTest::keyClick(fixture.field, Qt::Key_Return);
    EXPECT_EQ(accepts, 1);
    QTest::keyClick(fixture.field, Qt::Key_Escape);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(fixture.confirms, 0);
    EXPECT_EQ(fixture.behindClicks, 0);
}

TEST(OverlayModality, TheFocusComesBackToTheOverlayFromAnotherWindowOrAControlOutside) {
    OverlayWindow fixture;
    fixture.modality->setInitialFocus(fixture.confirm);
    // Shown while another window has the keys, as a sheet opened from a window that then closes.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    fixture.overlay->show();
    other.close();
    fixture.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&fixture.window));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), fixture.confirm);
    // A control outside that takes the focus by itself hands it back.
    auto* late = new QPushButton(QStringLiteral("Late"), &fixture.window);
    late->show();
    late->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.focusInsideOverlay(); }));
}

// However the overlay ends (removed while it shows, or its window going first), what it covered
// comes back as it was: a control disabled for its own sake stays disabled.
TEST(OverlayModality, RemovedWhileShownItGivesBackWhatItCoveredAsItWas) {
    OverlayWindow fixture;
    fixture.behindField->setEnabled(false);
    fixture.overlay->show();
    ASSERT_FALSE(fixture.behind->isEnabled());
    delete fixture.overlay;
    EXPECT_TRUE(fixture.behind->isEnabled());
    EXPECT_FALSE(fixture.behindField->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), fixture.behind);

    auto* window = new QWidget;
    auto* panel = new QPushButton(QStringLiteral("Behind"), window);
    auto* overlay = new QWidget(window);
    new QPushButton(QStringLiteral("Inside"), overlay);
    new OverlayModality(*overlay);
    auto* over = new QWidget(window);
    new QPushButton(QStringLiteral("Over"), over);
    new OverlayModality(*over);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(panel->isEnabled());
    EXPECT_FALSE(overlay->isEnabled());
    delete window;
    QApplication::processEvents();
}

// A second overlay over the first keeps what it covers covered when the first one closes first.
TEST(OverlayModality, ASecondOverlayKeepsItsCoverWhenTheFirstClosesBeforeIt) {
    OverlayWindow fixture;
    fixture.overlay->show();
    auto* second = new QWidget(&fixture.window);
    second->setGeometry(0, 0, 400, 300);
    auto* ok = new QPushButton(QStringLiteral("OK"), second);
    second->hide();
    new OverlayModality(*second);
    second->show();
    EXPECT_EQ(QApplication::focusWidget(), ok);
    fixture.overlay->hide();
    EXPECT_FALSE(fixture.behind->isEnabled());
    EXPECT_FALSE(fixture.behindField->isEnabled());
    QAccessibleInterface* covered = QAccessible::queryAccessibleInterface(fixture.panel);
    ASSERT_NE(covered, nullptr);
    EXPECT_TRUE(covered->state().invisible);
    EXPECT_EQ(QApplication::focusWidget(), ok);
    second->hide();
    EXPECT_TRUE(fixture.behind->isEnabled());
    EXPECT_TRUE(fixture.behindField->isEnabled());
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(fixture.panel)->state().invisible);
    // The focus goes back where the first overlay found it.
    EXPECT_EQ(QApplication::focusWidget(), fixture.behind);
}

// A popover: a press on what it covers closes it and reaches nothing else, a press inside is the
// popover's own.
TEST(OverlayModality, APressOnTheCoveredContentReachesOnlyTheOutsidePress) {
    OverlayWindow fixture;
    fixture.overlay->setGeometry(200, 150, 150, 100);
    fixture.cancel->setGeometry(10, 10, 90, 30);
    int outside = 0;
    fixture.modality->setOutsidePress([&] {
        ++outside;
        fixture.overlay->hide();
    });
    fixture.overlay->show();
    // What it covers keeps its look, out of the readers' tree.
    EXPECT_TRUE(fixture.behind->isEnabled());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(fixture.panel)->state().invisible);
    QTest::mouseClick(fixture.cancel, Qt::LeftButton);
    EXPECT_EQ(fixture.cancels, 1);
    EXPECT_EQ(outside, 0);
    QTest::mouseClick(fixture.behind, Qt::LeftButton);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(fixture.behindClicks, 0);
    EXPECT_FALSE(fixture.overlay->isVisible());
    // Closed, it presses nothing more.
    QTest::mouseClick(fixture.behind, Qt::LeftButton);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(fixture.behindClicks, 1);
}

// The window's menu bar is beside what an overlay covers: a click opens its menu under a sheet
// (whose covered content is disabled) and under a popover (which the click closes), it stays
// enabled and in the readers' tree, while a press on the covered content still goes nowhere.
TEST(OverlayModality, TheWindowMenuBarTakesTheClickBesideAnOverlay) {
    for (const bool popover : {false, true}) {
        SCOPED_TRACE(popover ? "popover" : "sheet");
        TestApplication application;
        QMainWindow window;
        window.resize(400, 300);
        QMenu* file = window.menuBar()->addMenu(QStringLiteral("File"));
        int triggered = 0;
        QObject::connect(file->addAction(QStringLiteral("About")), &QAction::triggered,
                         [&] { ++triggered; });
        auto* central = new QWidget(&window);
        window.setCentralWidget(central);
        auto* behind = new QPushButton(QStringLiteral("Behind"), central);
        behind->setGeometry(10, 10, 100, 30);
        int behindClicks = 0;
        QObject::connect(behind, &QPushButton::clicked, [&] { ++behindClicks; });
        auto* overlay = new QWidget(central);
        overlay->setGeometry(150, 100, 200, 100);
        new QPushButton(QStringLiteral("OK"), overlay);
        overlay->hide();
        auto* modality = new OverlayModality(*overlay);
        int outside = 0;
        if (popover)
            modality->setOutsidePress([&] {
                ++outside;
                overlay->hide();
            });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        overlay->show();

        QMenuBar* bar = window.menuBar();
        EXPECT_TRUE(bar->isEnabled());
        EXPECT_FALSE(QAccessible::queryAccessibleInterface(bar)->state().invisible);
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(behind)->state().invisible);
        if (!popover) {
            QTest::mouseClick(behind, Qt::LeftButton);
            EXPECT_EQ(behindClicks, 0);
        }

        QTest::mouseClick(bar, Qt::LeftButton, {},
                          bar->actionGeometry(file->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
        EXPECT_EQ(outside, popover ? 1 : 0);
        EXPECT_EQ(overlay->isVisible(), !popover);
        QTest::mouseClick(file, Qt::LeftButton, {},
                          file->actionGeometry(file->actions().front()).center());
        EXPECT_EQ(triggered, 1);
        EXPECT_EQ(behindClicks, 0);
    }
}

// A popup window over a window: its first control takes the focus, Tab comes round inside, and
// the window it opened from is out of the readers' tree (still enabled, keeping the control that
// opened it) until it closes.
TEST(OverlayModality, APopupWindowTakesTheFocusAndHidesItsOpenerFromReaders) {
    OverlayWindow fixture;
    auto* popup = new QWidget(fixture.behind, Qt::Popup);
    popup->resize(200, 100);
    auto* first = new QPushButton(QStringLiteral("First"), popup);
    first->setGeometry(10, 10, 80, 30);
    auto* second = new QLineEdit(popup);
    second->setGeometry(100, 10, 80, 30);
    new OverlayModality(*popup);
    popup->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == first; }));
    for (int press = 0; press < 3; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(popup->isAncestorOf(QApplication::focusWidget())) << "press " << press;
    }
    EXPECT_TRUE(fixture.behind->isEnabled());
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(fixture.panel)->state().invisible);
    popup->close();
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(fixture.panel)->state().invisible);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fixture.behind; }));
    delete popup;
}

// An outside write rebuilds the section a popover opened from while it shows: the section goes
// with its popups, and what they covered is given back, readable and pressable again.
TEST(OverlayModality, APopoverWhoseSectionIsRebuiltGivesBackWhatItCovered) {
    OverlayWindow fixture;
    for (const bool popupWindow : {true, false}) {
        SCOPED_TRACE(popupWindow ? "popup window" : "in the window");
        auto* section = new QWidget(fixture.panel);
        section->setGeometry(0, 100, 400, 100);
        auto* opener = new QPushButton(QStringLiteral("Open"), section);
        section->show();
        QWidget* popover =
            popupWindow ? new QWidget(opener, Qt::Popup) : new QWidget(&fixture.window);
        popover->setGeometry(popupWindow ? QRect(0, 0, 200, 100) : QRect(200, 150, 150, 100));
        auto* inside = new QPushButton(QStringLiteral("Inside"), popover);
        inside->setGeometry(10, 10, 80, 30);
        auto* modality = new OverlayModality(*popover);
        if (!popupWindow)
            modality->setOutsidePress([popover] { popover->hide(); });
        opener->setFocus();
        popover->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == inside; }));
        EXPECT_TRUE(QAccessible::queryAccessibleInterface(fixture.behind)->state().invisible);
        // The rebuild: the section (and, for an in-window popover, the popover) goes.
        delete section;
        if (!popupWindow)
            delete popover;
        QAccessibleInterface* behind = QAccessible::queryAccessibleInterface(fixture.behind);
        EXPECT_FALSE(behind->state().invisible);
        EXPECT_TRUE(fixture.behind->isEnabled());
        ASSERT_NE(behind->actionInterface(), nullptr);
        EXPECT_TRUE(behind->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        fixture.behind->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), fixture.behind);
    }
}

// Every key of a window shortcut is the overlay's while it shows, whatever kind it is: what it
// covers runs none of them (close, undo, delete, play, its own Escape), the focused control gets
// the key instead (Space presses the focused button), the overlay's own shortcuts run, and so does
// a command marked as passing overlays (quit).
TEST(OverlayModality, WindowShortcutsActOnlyInsideTheOverlay) {
    enum class Kind { sheet, popover, popupWindow };
    for (const Kind kind : {Kind::sheet, Kind::popover, Kind::popupWindow}) {
        SCOPED_TRACE(kind == Kind::sheet ? "sheet" : kind == Kind::popover ? "popover" : "popup");
        OverlayWindow fixture;
        std::vector<std::string> ran;
        const auto record = [&ran](QObject* owner, const QKeySequence& key, const char* name) {
            auto* shortcut = new QShortcut(key, owner);
            QObject::connect(shortcut, &QShortcut::activated,
                             [&ran, name] { ran.push_back(name); });
        };
        auto* close = new QAction(&fixture.window);
        close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        QObject::connect(close, &QAction::triggered, [&ran] { ran.push_back("close"); });
        fixture.window.addAction(close);
        record(&fixture.window, QKeySequence(Qt::CTRL | Qt::Key_Z), "undo");
        record(fixture.panel, QKeySequence(Qt::Key_Space), "play");
        record(fixture.behind, QKeySequence(Qt::Key_Delete), "delete");
        record(fixture.panel, QKeySequence(Qt::Key_Escape), "covered escape");
        QWidget* overlay = fixture.overlay;
        if (kind == Kind::popupWindow) {
            overlay = new QWidget(fixture.behind, Qt::Popup);
            overlay->resize(200, 100);
            fixture.cancel->setParent(overlay);
            fixture.cancel->setGeometry(10, 10, 90, 30);
            fixture.modality = new OverlayModality(*overlay);
        } else if (kind == Kind::popover) {
            fixture.overlay->setGeometry(200, 150, 150, 100);
            fixture.modality->setOutsidePress([overlay] { overlay->hide(); });
        }
        record(overlay, QKeySequence(Qt::CTRL | Qt::Key_S), "overlay's own");
        // Quit, as the application gives it to each of its windows.
        auto* quit = new QAction(overlay->window());
        quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        QObject::connect(quit, &QAction::triggered, [&ran] { ran.push_back("quit"); });
        overlay->window()->addAction(quit);
        passOverlays(*quit);
        int escapes = 0;
        fixture.modality->setEscape([&escapes] { ++escapes; });
        overlay->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay->window()));
        fixture.cancel->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fixture.cancel; }));
        // As the platform sends them: to the window that has the keys (a popup's or, where the
        // platform keeps the keys there, the window it opened from).
        std::vector<QWindow*> keyed{overlay->window()->windowHandle()};
        if (kind == Kind::popupWindow)
            keyed.push_back(fixture.window.windowHandle());
        for (QWindow* target : keyed) {
            ran.clear();
            for (const QKeyCombination key :
                 {QKeyCombination(Qt::CTRL, Qt::Key_W), QKeyCombination(Qt::CTRL, Qt::Key_Z),
                  QKeyCombination(Qt::Key_Delete), QKeyCombination(Qt::Key_Space),
                  QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_S),
                  QKeyCombination(Qt::CTRL, Qt::Key_Q)}) {
                QTest::keyClick(target, key.key(), key.keyboardModifiers());
            }
            EXPECT_EQ(ran, (std::vector<std::string>{"overlay's own", "quit"}));
        }
        const int presses = static_cast<int>(keyed.size());
        EXPECT_TRUE(QTest::qWaitFor([&] { return fixture.cancels == presses; }));
        EXPECT_EQ(escapes, presses);
        // Closed, the window's shortcuts are its own again.
        overlay->hide();
        ran.clear();
        fixture.behind->setFocus();
        QTest::keyClick(fixture.window.windowHandle(), Qt::Key_W, Qt::ControlModifier);
        QTest::keyClick(fixture.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(ran, (std::vector<std::string>{"close", "undo"}));
        if (kind == Kind::popupWindow)
            delete overlay;
    }
}

}  // namespace
}  // namespace mirel::widgets

namespace mirel::widgets {
namespace {

// A text field inside the overlay keeps its own editing keys although the covered window holds
// shortcuts on the same keys, and an overlay a redelivered key closes and deletes at once leaves
// the keys working (nothing is touched after it has gone).
TEST(OverlayModality, ATextFieldInsideKeepsItsEditingKeysAndADeletedOverlayLeavesNothingBehind) {
    OverlayWindow fixture;
    std::vector<std::string> ran;
    for (const auto& [key, name] : {std::pair{QKeySequence(QKeySequence::Undo), "undo"},
                                    std::pair{QKeySequence(QKeySequence::SelectAll), "select all"},
                                    std::pair{QKeySequence(QKeySequence::Copy), "copy"},
                                    std::pair{QKeySequence(QKeySequence::Paste), "paste"},
                                    std::pair{QKeySequence(Qt::Key_Escape), "covered escape"}}) {
        // On the window, which no cover disables.
        auto* shortcut = new QShortcut(key, &fixture.window);
        QObject::connect(shortcut, &QShortcut::activated, [&ran, name] { ran.push_back(name); });
    }
    fixture.overlay->show();
    fixture.field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == fixture.field; }));
    QTest::keyClicks(fixture.field, QStringLiteral("abc"));
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(fixture.field->selectedText(), QStringLiteral("abc"));
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_End);
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(fixture.field->text(), QStringLiteral("abcabc"));
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(fixture.field->text(), QStringLiteral("abc"));
    EXPECT_TRUE(ran.empty());

    // Escape reaches the overlay through the field, and closing deletes it there and then.
    QPointer<QWidget> overlay = fixture.overlay;
    fixture.modality->setEscape([overlay] { delete overlay.data(); });
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(overlay.isNull());
    EXPECT_TRUE(ran.empty());
    fixture.behind->setFocus();
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ran, std::vector<std::string>{"undo"});
}

// Two overlays over one window: the newer one owns the keys, a shortcut of the older one's
// content runs nothing while the newer shows, and once the newer closes the older owns them.
TEST(OverlayModality, TwoOverlaysOverOneWindowGiveTheKeysToTheNewer) {
    OverlayWindow fixture;
    std::vector<std::string> ran;
    auto* olderKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), fixture.overlay);
    QObject::connect(olderKey, &QShortcut::activated, [&ran] { ran.push_back("older"); });
    auto* covered = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), fixture.panel);
    QObject::connect(covered, &QShortcut::activated, [&ran] { ran.push_back("covered"); });
    fixture.overlay->show();
    auto* newer = new QWidget(&fixture.window);
    newer->setGeometry(100, 100, 200, 100);
    auto* newerButton = new QPushButton(QStringLiteral("Newer"), newer);
    newer->hide();
    new OverlayModality(*newer);
    newer->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == newerButton; }));
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ran.empty());
    newer->hide();
    EXPECT_TRUE(fixture.focusInsideOverlay());
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(fixture.window.windowHandle(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ran, std::vector<std::string>{"older"});
    delete newer;
}

}  // namespace
}  // namespace mirel::widgets
