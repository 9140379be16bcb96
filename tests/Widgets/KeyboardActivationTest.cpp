#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/SwitchToggle.h"
#include "Mirel/Widgets/WorkspaceInspectorChoicePicker.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

using testing::ensureWidgetsTestApplication;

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

// A window with a default action: a choice pill, a line field, a text of several lines and the
// default button, which counts its presses.
struct DefaultActionWindow {
    explicit DefaultActionWindow(bool dialog, bool markedDefault) {
        window = dialog ? new QDialog : new QWidget(nullptr, Qt::Dialog);
        auto* layout = new QVBoxLayout(window);
        pill = new WorkspaceInspectorChoiceButton(QStringLiteral("Files"), std::string(), window);
        layout->addWidget(pill);
        QObject::connect(pill, &QAbstractButton::clicked, [this] { ++pillClicks; });
        field = new QLineEdit(window);
        layout->addWidget(field);
        QObject::connect(field, &QLineEdit::returnPressed, [this] { ++fieldReturns; });
        text = new QPlainTextEdit(window);
        layout->addWidget(text);
        if (markedDefault) {
            defaultButton =
                new WorkspaceInspectorChoiceButton(QStringLiteral("Export"), std::string(), window);
            markDefaultButton(*defaultButton);
        } else {
            auto* push = new QPushButton(QStringLiteral("Export"), window);
            push->setDefault(true);
            defaultButton = push;
        }
        layout->addWidget(defaultButton);
        QObject::connect(defaultButton, &QAbstractButton::clicked, [this] { ++defaults; });
        window->show();
        window->activateWindow();
    }
    ~DefaultActionWindow() { delete window; }

    QWidget* window = nullptr;
    WorkspaceInspectorChoiceButton* pill = nullptr;
    QLineEdit* field = nullptr;
    QPlainTextEdit* text = nullptr;
    QAbstractButton* defaultButton = nullptr;
    int pillClicks = 0;
    int fieldReturns = 0;
    int defaults = 0;
};

// Return runs the default action wherever the focus is (a pill, a field, which commits first),
// except in a field of several lines; Space works the focused pill; a disabled default takes
// Return and does nothing. The same in a dialog, a window with a default push button and a
// panel whose default is one of the kit's buttons.
TEST(KeyboardActivationTest, ReturnRunsTheWindowsDefaultActionWhereverTheFocusIs) {
    ensureWidgetsTestApplication();
    installKeyboardActivation(*qApp);
    struct Case {
        const char* name;
        bool dialog;
        bool markedDefault;
    };
    for (const Case& c : {Case{"dialog", true, false}, Case{"sheet", false, false},
                          Case{"export panel", false, true}}) {
        SCOPED_TRACE(c.name);
        DefaultActionWindow w(c.dialog, c.markedDefault);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
        // A window shortcut for Return does not take it from the default action.
        int shortcutRuns = 0;
        auto* returnShortcut = new QShortcut(QKeySequence(Qt::Key_Return), w.window);
        QObject::connect(returnShortcut, &QShortcut::activated, [&] { ++shortcutRuns; });

        w.pill->setFocus();
        QTest::keyClick(w.pill, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.defaults == 1; }));
        EXPECT_EQ(w.pillClicks, 0) << "Return chose the focused pill";
        QTest::keyClick(w.pill, Qt::Key_Space);
        EXPECT_EQ(w.pillClicks, 1);
        QTest::keyClick(w.pill, Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.defaults == 2; }));

        w.field->setFocus();
        QTest::keyClicks(w.field, QStringLiteral("42"));
        QTest::keyClick(w.field, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.defaults == 3; }));
        EXPECT_EQ(w.fieldReturns, 1) << "the field commits before the default action";

        w.text->setFocus();
        QTest::keyClick(w.text, Qt::Key_Return);
        EXPECT_EQ(w.text->toPlainText(), QStringLiteral("\n"));

        w.defaultButton->setEnabled(false);
        w.pill->setFocus();
        QTest::keyClick(w.pill, Qt::Key_Return);
        EXPECT_EQ(w.pillClicks, 1);
        // The default's own click is animated: wait for what could still come.
        EXPECT_FALSE(QTest::qWaitFor([&] { return w.defaults != 3; }, 300));
        w.defaultButton->setEnabled(true);
        // A Return with a modifier does not choose the pill.
        QTest::keyClick(w.pill, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(w.pillClicks, 1);
        EXPECT_EQ(shortcutRuns, 0);
    }
}

// A window whose Escape closes it, as settings and the export panel do.
class EscapeClosingWindow final : public QWidget {
public:
    int closes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            ++closes;
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

// Escape in a field holding typed text stays in the field: neither the window's Escape
// shortcut nor the window itself gets it; once the text is taken (or with nothing typed) they do.
TEST(KeyboardActivationTest, EscapeInAFieldWithADraftIsTheFields) {
    ensureWidgetsTestApplication();
    installKeyboardActivation(*qApp);
    for (const bool shortcut : {false, true}) {
        SCOPED_TRACE(shortcut ? "window shortcut" : "window key handling");
        EscapeClosingWindow window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        int shortcutRuns = 0;
        if (shortcut) {
            auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
            QObject::connect(escape, &QShortcut::activated, [&] { ++shortcutRuns; });
        }
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(window.closes + shortcutRuns, 1) << "nothing typed: the window takes Escape";

        QTest::keyClicks(field, QStringLiteral("Ada"));
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(window.closes + shortcutRuns, 1) << "the draft went with the window";
        EXPECT_EQ(field->text(), QStringLiteral("Ada"));

        field->setModified(false);  // the text was taken (saved)
        QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(window.closes + shortcutRuns, 2);
    }
}

// A control that takes the focus by Tab, Shift+Tab or from the program shows whole in every
// scroll area holding it: a column scrolled away from it and a strip inside that column.
TEST(KeyboardActivationTest, AFocusedControlIsScrolledIntoView) {
    ensureWidgetsTestApplication();
    installKeyboardActivation(*qApp);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* column = new QScrollArea(&window);
    column->setFixedSize(240, 160);
    column->setWidgetResizable(true);
    layout->addWidget(column);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    std::vector<QPushButton*> buttons;
    for (int index = 0; index < 12; ++index) {
        buttons.push_back(new QPushButton(QString::number(index), content));
        buttons.back()->setFixedHeight(40);
        rows->addWidget(buttons.back());
    }
    auto* strip = new QScrollArea(content);
    strip->setFixedHeight(60);
    strip->setWidgetResizable(true);
    auto* stripContent = new QWidget;
    auto* pills = new QHBoxLayout(stripContent);
    std::vector<QPushButton*> stripButtons;
    for (int index = 0; index < 12; ++index) {
        stripButtons.push_back(new QPushButton(QStringLiteral("Pill %1").arg(index), stripContent));
        stripButtons.back()->setFixedWidth(90);
        pills->addWidget(stripButtons.back());
    }
    strip->setWidget(stripContent);
    rows->addWidget(strip);
    column->setWidget(content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const auto shownIn = [](const QScrollArea& area, const QWidget& widget) {
        const QRect frame(widget.mapTo(area.viewport(), QPoint(0, 0)), widget.size());
        return area.viewport()->rect().contains(frame);
    };
    buttons.front()->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 9; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), buttons[9]);
    EXPECT_TRUE(shownIn(*column, *buttons[9]));

    // Given the focus by the program: the last pill, out of both areas.
    column->verticalScrollBar()->setValue(0);
    stripButtons.back()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(shownIn(*strip, *stripButtons.back()));
    EXPECT_TRUE(shownIn(*column, *stripButtons.back()));

    // Back by Shift+Tab to the first row.
    buttons.front()->setFocus(Qt::BacktabFocusReason);
    EXPECT_TRUE(shownIn(*column, *buttons.front()));
}

}  // namespace
}  // namespace mirel::widgets
