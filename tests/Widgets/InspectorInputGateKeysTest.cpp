#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Mirel/Widgets/WorkspaceInspectorInputGate.h"
#include "Mirel/Widgets/WorkspaceKeyboardHold.h"
#include "TestSupport/KeyPressRecorder.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using ::mirel::testing::KeyPressRecorder;

// A window with a gated field, a field outside the gate, and the window's Play (Space) and project
// Undo (Ctrl+Z) as window shortcuts that count their runs.
struct GatedWindow {
    QWidget window;
    QPointer<QLineEdit> field;
    QLineEdit* outside = nullptr;
    WorkspaceInspectorInputGate* gate = nullptr;
    QAction play{&window};
    QAction undo{&window};
    int plays = 0;
    int undos = 0;

    GatedWindow() {
        auto* layout = new QVBoxLayout(&window);
        auto* block = new QWidget;
        auto* blockLayout = new QVBoxLayout(block);
        field = new QLineEdit;
        blockLayout->addWidget(field);
        gate = new WorkspaceInspectorInputGate(block);
        layout->addWidget(gate);
        outside = new QLineEdit;
        layout->addWidget(outside);
        play.setShortcut(QKeySequence(Qt::Key_Space));
        QObject::connect(&play, &QAction::triggered, &play, [this] { ++plays; });
        undo.setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Z));
        QObject::connect(&undo, &QAction::triggered, &undo, [this] { ++undos; });
        window.addActions({&play, &undo});
        window.show();
    }

    bool activate() {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return QTest::qWaitForWindowActive(&window);
    }
};

std::string named(const std::vector<QKeyCombination>& keys) {
    std::string names;
    for (const QKeyCombination key : keys)
        names += QKeySequence(key).toString().toStdString() + " ";
    return names;
}

class InspectorInputGateKeysTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureWidgetsTestApplication(); }
};

// Keys typed into a field while its block's gate is closed are the field's: the gate holds the
// focus for it and names it to the window's commands, no window shortcut runs on them, and once
// the gate opens each press reaches the field, in the order pressed.
TEST_F(InspectorInputGateKeysTest, KeysTypedWhileTheGateIsClosedReachTheFieldOnceItOpens) {
    struct Case {
        const char* name;
        std::vector<QKeyCombination> keys;
        QString text;  // the field's text once the keys have reached it, from "12"
    };
    const std::vector<Case> cases = {
        {"Space", {Qt::Key_Space}, QStringLiteral("12 ")},
        {"Ctrl+Z", {Qt::ControlModifier | Qt::Key_Z}, QString()},
        {"a digit", {Qt::Key_7}, QStringLiteral("127")},
        {"several in order",
         {Qt::Key_7, Qt::Key_Left, Qt::Key_Backspace, Qt::Key_Space},
         QStringLiteral("1 7")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GatedWindow gated;
        ASSERT_TRUE(gated.activate());
        gated.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
        QTest::keyClicks(gated.field, QStringLiteral("12"));
        std::vector<QKeyCombination> reached;
        KeyPressRecorder recorder([&](const QKeyEvent& key) {
            if (key.key() != Qt::Key_Control)
                reached.push_back(key.keyCombination());
        });
        gated.field->installEventFilter(&recorder);

        gated.gate->setAcceptsInput(false);
        EXPECT_EQ(QApplication::focusWidget(), gated.gate) << "the gate holds the focus";
        EXPECT_EQ(keyboardHeldFor(*gated.gate), gated.field.data());
        for (const QKeyCombination key : c.keys)
            QTest::keyClick(gated.window.windowHandle(), key.key(), key.keyboardModifiers());
        QApplication::processEvents();
        EXPECT_TRUE(reached.empty()) << "the field takes no key while the gate is closed";
        EXPECT_EQ(gated.plays, 0) << "Space started no playback";
        EXPECT_EQ(gated.undos, 0) << "Ctrl+Z undid nothing of the project";

        gated.gate->setAcceptsInput(true);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), gated.field.data());
        EXPECT_EQ(keyboardHeldFor(*gated.gate), nullptr);
        EXPECT_EQ(named(reached), named(c.keys)) << "each key reached the field, in order";
        EXPECT_EQ(gated.field->text(), c.text);
        EXPECT_EQ(gated.plays, 0);
        EXPECT_EQ(gated.undos, 0);
    }
}

// Keys kept for a field that goes while the gate is closed work no other control and run no window
// shortcut; a gate hidden, or the person taking the focus elsewhere, lets go of its keys.
TEST_F(InspectorInputGateKeysTest, KeysKeptForAFieldThatGoesOrIsLeftReachNothing) {
    enum class Meanwhile { fieldGoes, gateHidden, focusElsewhere };
    for (const Meanwhile meanwhile :
         {Meanwhile::fieldGoes, Meanwhile::gateHidden, Meanwhile::focusElsewhere}) {
        SCOPED_TRACE(static_cast<int>(meanwhile));
        GatedWindow gated;
        ASSERT_TRUE(gated.activate());
        gated.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
        int outsideKeys = 0;
        KeyPressRecorder recorder([&](const QKeyEvent&) { ++outsideKeys; });
        gated.outside->installEventFilter(&recorder);
        gated.gate->setAcceptsInput(false);
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_Space);
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_7);
        switch (meanwhile) {
            case Meanwhile::fieldGoes:
                delete gated.field.data();
                // Typed after the field went, still while the gate is closed.
                QTest::keyClick(gated.window.windowHandle(), Qt::Key_Space);
                break;
            case Meanwhile::gateHidden:
                gated.gate->hide();
                break;
            case Meanwhile::focusElsewhere:
                gated.outside->setFocus(Qt::MouseFocusReason);
                break;
        }
        QApplication::processEvents();
        EXPECT_EQ(keyboardHeldFor(*gated.gate), nullptr)
            << "nothing is held while the gate stays closed";
        if (meanwhile == Meanwhile::gateHidden)
            gated.gate->show();
        gated.gate->setAcceptsInput(true);
        QApplication::processEvents();
        EXPECT_EQ(gated.plays, 0) << "Space started no playback";
        EXPECT_EQ(outsideKeys, 0) << "no other control took the kept keys";
        EXPECT_EQ(keyboardHeldFor(*gated.gate), nullptr) << "nothing is left held";
        if (gated.field) {
            EXPECT_TRUE(gated.field->text().isEmpty()) << "the field the person left got none";
        }
        EXPECT_NE(QApplication::focusWidget(), gated.gate);
    }
}

// The gate's block hidden while the gate is closed (the inspector showing something else there)
// keeps the keys for its field, also those typed meanwhile: shown again before the gate opens,
// the field takes them all in order; still hidden, they are dropped, and no other control takes
// them nor any key typed meanwhile.
TEST_F(InspectorInputGateKeysTest, KeysKeptWhileTheBlockIsHiddenReachOnlyItsField) {
    for (const bool shownAgain : {true, false}) {
        SCOPED_TRACE(shownAgain ? "shown again" : "still hidden");
        GatedWindow gated;
        ASSERT_TRUE(gated.activate());
        gated.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
        QTest::keyClicks(gated.field, QStringLiteral("12"));
        int outsideKeys = 0;
        KeyPressRecorder recorder([&](const QKeyEvent&) { ++outsideKeys; });
        gated.outside->installEventFilter(&recorder);
        gated.gate->setAcceptsInput(false);
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_7);
        gated.gate->content()->hide();
        QApplication::processEvents();
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_Space);
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_8);
        if (shownAgain)
            gated.gate->content()->show();
        gated.gate->setAcceptsInput(true);
        QApplication::processEvents();
        EXPECT_EQ(gated.field->text(), shownAgain ? QStringLiteral("127 8") : QStringLiteral("12"));
        EXPECT_EQ(QApplication::focusWidget() == gated.field.data(), shownAgain);
        EXPECT_EQ(outsideKeys, 0) << "no other control took a key";
        EXPECT_EQ(gated.plays, 0) << "Space started no playback";
        EXPECT_EQ(keyboardHeldFor(*gated.gate), nullptr);
    }
}

// The keys kept for a field stay its own while the person is in another window (another window of
// the application, or another program's, which takes the focus to none), also when the gate opens
// meanwhile: typing reaches a field only in the active window, so they wait for the person's
// return. Keys typed in the other window are that window's.
TEST_F(InspectorInputGateKeysTest, KeysKeptWhileAnotherWindowIsActiveReachTheFieldOnReturn) {
    enum class Away { appWindowBackFirst, appWindowGateOpensAway, otherProgramGateOpensAway };
    for (const Away away : {Away::appWindowBackFirst, Away::appWindowGateOpensAway,
                            Away::otherProgramGateOpensAway}) {
        SCOPED_TRACE(static_cast<int>(away));
        GatedWindow gated;
        ASSERT_TRUE(gated.activate());
        QWidget other;
        auto* otherField = new QLineEdit(&other);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        gated.window.activateWindow();
        QApplication::setActiveWindow(&gated.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&gated.window));
        gated.field->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
        QTest::keyClicks(gated.field, QStringLiteral("12"));
        gated.gate->setAcceptsInput(false);
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_7);
        QTest::keyClick(gated.window.windowHandle(), Qt::Key_Space);

        if (away == Away::otherProgramGateOpensAway) {
            QApplication::setActiveWindow(nullptr);
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() == nullptr; }));
        } else {
            other.activateWindow();
            QApplication::setActiveWindow(&other);
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            otherField->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return otherField->hasFocus(); }));
            QTest::keyClick(other.windowHandle(), Qt::Key_X);
            EXPECT_EQ(otherField->text(), QStringLiteral("x")) << "the other window's own keys";
        }
        EXPECT_EQ(keyboardHeldFor(*gated.gate), gated.field.data()) << "the hold waits";
        const bool opensAway = away != Away::appWindowBackFirst;
        if (opensAway) {
            gated.gate->setAcceptsInput(true);
            QApplication::processEvents();
            EXPECT_EQ(gated.field->text(), QStringLiteral("12")) << "no typing while away";
        }
        gated.window.activateWindow();
        QApplication::setActiveWindow(&gated.window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&gated.window));
        QApplication::processEvents();
        if (!opensAway) {
            QTest::keyClick(gated.window.windowHandle(), Qt::Key_8);
            gated.gate->setAcceptsInput(true);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
        QApplication::processEvents();
        EXPECT_EQ(gated.field->text(), opensAway ? QStringLiteral("127 ") : QStringLiteral("127 8"))
            << "each kept key reached the field, in order";
        EXPECT_EQ(keyboardHeldFor(*gated.gate), nullptr);
        EXPECT_EQ(otherField->text(), opensAway && away == Away::otherProgramGateOpensAway
                                          ? QString()
                                          : QStringLiteral("x"));
        EXPECT_EQ(gated.plays, 0) << "Space started no playback";
    }
}

// A kept Return that closes the gate again (its save makes the block wait, as a camera endpoint's
// or an animation's timing does) holds the keys typed after it until the gate opens again: given to
// the field before, they would be an edit after the value the person confirmed. The Return the
// field leaves unaccepted is not kept again: the person confirmed once.
TEST_F(InspectorInputGateKeysTest, KeysAfterAKeptReturnThatClosesTheGateWaitForItToOpen) {
    GatedWindow gated;
    ASSERT_TRUE(gated.activate());
    QStringList confirmed;
    QObject::connect(gated.field, &QLineEdit::returnPressed, gated.field, [&] {
        confirmed << gated.field->text();
        gated.gate->setAcceptsInput(false);
    });
    gated.field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
    QTest::keyClicks(gated.field, QStringLiteral("12"));
    gated.gate->setAcceptsInput(false);
    for (const Qt::Key key : {Qt::Key_3, Qt::Key_Return, Qt::Key_4})
        QTest::keyClick(gated.window.windowHandle(), key);
    gated.gate->setAcceptsInput(true);
    QApplication::processEvents();
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("123")});
    EXPECT_FALSE(gated.gate->acceptsInput());
    EXPECT_EQ(gated.field->text(), QStringLiteral("123")) << "4 waits for the gate";
    EXPECT_EQ(keyboardHeldFor(*gated.gate), gated.field.data());
    gated.gate->setAcceptsInput(true);
    QApplication::processEvents();
    EXPECT_EQ(gated.field->text(), QStringLiteral("1234"));
    EXPECT_EQ(confirmed, QStringList{QStringLiteral("123")}) << "1234 was never confirmed";
    EXPECT_TRUE(gated.gate->acceptsInput());
    EXPECT_TRUE(gated.field->hasFocus());
}

// Keys kept after a kept Tab are the control's the Tab reached: a Return there that closes the gate
// again keeps the keys typed after it for that control, which gets them once the gate opens.
TEST_F(InspectorInputGateKeysTest, KeysKeptAfterAKeptTabReachTheFieldItReached) {
    GatedWindow gated;
    auto* second = new QLineEdit;
    gated.field->parentWidget()->layout()->addWidget(second);
    second->show();
    QWidget::setTabOrder(gated.field, second);
    ASSERT_TRUE(gated.activate());
    QObject::connect(second, &QLineEdit::returnPressed, second,
                     [&] { gated.gate->setAcceptsInput(false); });
    gated.field->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated.field->hasFocus(); }));
    gated.gate->setAcceptsInput(false);
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_5, Qt::Key_Return, Qt::Key_6})
        QTest::keyClick(gated.window.windowHandle(), key);
    gated.gate->setAcceptsInput(true);
    QApplication::processEvents();
    EXPECT_EQ(second->text(), QStringLiteral("5")) << "6 waits for the gate";
    EXPECT_EQ(keyboardHeldFor(*gated.gate), second);
    gated.gate->setAcceptsInput(true);
    QApplication::processEvents();
    EXPECT_EQ(second->text(), QStringLiteral("56"));
    EXPECT_EQ(gated.field->text(), QString());
    EXPECT_TRUE(second->hasFocus());
}

}  // namespace
}  // namespace mirel::widgets
