#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QTimer>

#include <csignal>

#include "App/AppSessionTestGraph.h"
#include "App/AppTestSupport.h"
#include "Mirel/App/Launch/TerminationSignals.h"
#include "Mirel/App/Menus/MirelApplicationDelegate.h"
#include "Mirel/App/Menus/MirelMenuCommandBridge.h"
#include "Mirel/App/Menus/MirelMenuLayout.h"
#include "Mirel/Dashboard/Preferences/MirelCommandCatalog.h"
#include "Mirel/Widgets/Localization.h"
#include "Mirel/Widgets/OverlayModality.h"

namespace mirel::app {
namespace {

using dashboard::InstallationKeyboardShortcut;
using dashboard::InstallationShortcutModifiers;
using dashboard::MirelCommandID;

QStringList menuTitles(const QMainWindow& window) {
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) {
        if (action->menu() != nullptr) {
            titles << action->text();
        }
    }
    return titles;
}

class MirelApplicationDelegateTest : public ::testing::Test {
protected:
    void TearDown() override {
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
        MirelApplicationDelegate::setTerminatingForTesting(false);
    }

    testing::AppTestGraph graph;
    MirelMenuCommandBridge bridge;
    MirelApplicationDelegate delegate{bridge};
};

TEST_F(MirelApplicationDelegateTest, MenusFollowTheCatalogInTheInterfaceLanguage) {
    QMainWindow window;
    delegate.installMenuBar(window);
    EXPECT_EQ(menuTitles(window),
              (QStringList{"Mirel", "File", "Edit", "Scene", "Export", "View", "Help"}));
    // Undo, redo and the editing commands sit in Edit, as on every desktop.
    QMenu* edit = window.menuBar()->actions().at(2)->menu();
    ASSERT_NE(edit, nullptr);
    for (const char* identifier :
         {"mirel.command.edit.undo", "mirel.command.edit.redo", "mirel.command.edit.cut",
          "mirel.command.edit.copy", "mirel.command.edit.paste", "mirel.command.edit.select_all"})
        EXPECT_TRUE(edit->actions().contains(delegate.action(window, identifier))) << identifier;
    // Every command of the catalog has its item, named by its identifier.
    for (const MirelCommandID id : dashboard::allMirelCommandIDs()) {
        QAction* action = delegate.action(window, MirelMenuLayout::commandIdentifier(id));
        ASSERT_NE(action, nullptr) << dashboard::toString(id);
        const auto& definition = dashboard::MirelCommandCatalog::definition(id);
        EXPECT_EQ(action->text().toStdString(), dashboard::title(definition, true));
        EXPECT_FALSE(action->icon().isNull()) << dashboard::toString(id);
    }
    EXPECT_EQ(delegate.action(window, "mirel.command.project.open")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(delegate.action(window, "mirel.app.quit")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Q));

    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(testing::waitUntil([&] {
        return menuTitles(window) ==
               QStringList{"Mirel", "文件", "编辑", "场景", "导出", "显示", "帮助"};
    }));
    EXPECT_EQ(delegate.action(window, "mirel.command.project.open")->text(), "打开项目…");
    EXPECT_EQ(delegate.action(window, "mirel.app.quit")->text(), "退出 Mirel");
}

TEST_F(MirelApplicationDelegateTest, OverridesChangeCustomItemsWhileEditingItemsKeepTheirDefaults) {
    QMainWindow window;
    delegate.installMenuBar(window);
    const InstallationKeyboardShortcut commandJ{"j", InstallationShortcutModifiers::command()};
    delegate.setShortcutOverrides({{"scene.device.duplicate", commandJ}, {"edit.undo", commandJ}});
    EXPECT_EQ(delegate.action(window, "mirel.command.scene.device.duplicate")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_J));
    EXPECT_EQ(delegate.action(window, "mirel.command.edit.undo")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(delegate.action(window, "mirel.command.edit.redo")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
}

TEST(MirelMenuLayout, ShortcutKeysBecomeThisPlatformsKeys) {
    using Modifiers = InstallationShortcutModifiers;
    struct Case {
        InstallationKeyboardShortcut shortcut;
        QKeySequence expected;
    };
    const Case cases[] = {
        {{"space", Modifiers::none()}, QKeySequence(Qt::Key_Space)},
        {{"leftArrow", Modifiers::command()}, QKeySequence(Qt::CTRL | Qt::Key_Left)},
        {{"rightArrow", Modifiers::option()}, QKeySequence(Qt::ALT | Qt::Key_Right)},
        {{"delete", Modifiers::command() | Modifiers::option()},
         QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Delete)},
        {{"e", Modifiers::command() | Modifiers::shift()},
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {{",", Modifiers::command()}, QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {{"/", Modifiers::control()}, QKeySequence(Qt::META | Qt::Key_Slash)},
        {{"7", Modifiers::command()}, QKeySequence(Qt::CTRL | Qt::Key_7)},
        {{"pageDown", Modifiers::command()}, QKeySequence()},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(MirelMenuLayout::keySequence(test.shortcut), test.expected) << test.shortcut.key;
    }
}

TEST_F(MirelApplicationDelegateTest, ItemsAreEnabledOnlyWhenTheyCanRunNow) {
    QMainWindow window;
    QLineEdit field(&window);
    window.setCentralWidget(&field);
    delegate.installMenuBar(window);
    window.show();
    window.activateWindow();
    field.setFocus();
    const auto enabled = [&](const char* identifier) {
        delegate.refreshValidation();
        return delegate.action(window, identifier)->isEnabled();
    };
    // Unbound: no project actions; workspace items need a workspace window's responder.
    EXPECT_FALSE(enabled("mirel.command.project.new"));
    EXPECT_FALSE(enabled("mirel.command.scene.device.duplicate"));
    EXPECT_FALSE(enabled("mirel.command.view.inspector.history"));
    EXPECT_TRUE(enabled("mirel.app.quit"));
    // The update check runs only while a feed is configured and no check runs.
    EXPECT_FALSE(enabled("mirel.app.checkForUpdates"));
    bool canCheck = true;
    bridge.setUpdateCheckAvailability([&] { return canCheck; });
    EXPECT_TRUE(enabled("mirel.app.checkForUpdates"));
    QSignalSpy checks(&bridge, &MirelMenuCommandBridge::updateCheckRequested);
    delegate.action(window, "mirel.app.checkForUpdates")->trigger();
    EXPECT_EQ(checks.count(), 1);
    canCheck = false;
    EXPECT_FALSE(enabled("mirel.app.checkForUpdates"));
    bridge.bind(&graph.model, &graph.dashboardModel, &graph.accountGate);
    EXPECT_TRUE(enabled("mirel.command.project.new"));
    EXPECT_TRUE(enabled("mirel.command.app.settings"));
    graph.accountGate.setPresentedSheet(DashboardAccountPresentation::login);
    EXPECT_FALSE(enabled("mirel.command.project.new"));
    EXPECT_FALSE(enabled("mirel.command.app.settings"));

    // Editing items act on the focused text field.
    ASSERT_TRUE(testing::waitUntil([&] { return field.hasFocus(); }));
    EXPECT_FALSE(enabled("mirel.command.edit.copy"));
    EXPECT_TRUE(enabled("mirel.command.edit.select_all"));
    field.setText("Launch film");
    delegate.action(window, "mirel.command.edit.select_all")->trigger();
    EXPECT_EQ(field.selectedText(), "Launch film");
    EXPECT_TRUE(enabled("mirel.command.edit.cut"));
    delegate.action(window, "mirel.command.edit.cut")->trigger();
    EXPECT_TRUE(field.text().isEmpty());
    EXPECT_TRUE(enabled("mirel.command.edit.undo"));
    delegate.action(window, "mirel.command.edit.undo")->trigger();
    EXPECT_EQ(field.text(), "Launch film");
}

TEST_F(MirelApplicationDelegateTest, QuittingAsksOnlyWhileAWorkspaceWindowIsVisible) {
    int terminations = 0;
    int questions = 0;
    bool answer = false;
    delegate.setTerminationHandler([&] { ++terminations; });
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        return answer;
    });
    bridge.bind(&graph.model, &graph.dashboardModel, &graph.accountGate);
    graph.model.workspaceWindowDidAppear("project_alpha", 0x10);
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());

    answer = true;
    delegate.requestQuit();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(MirelApplicationDelegate::isTerminating());

    MirelApplicationDelegate::setTerminatingForTesting(false);
    std::optional<bool> last;
    graph.model.workspaceWindowDidDisappear(0x10, [&](bool value) { last = value; });
    ASSERT_TRUE(last.has_value());
    delegate.requestQuit();
    EXPECT_EQ(questions, 2);  // nothing to confirm without a workspace window
    EXPECT_EQ(terminations, 2);
}

// A quit asked for while the quit question is open (the Quit key again, from the question's own
// event loop) is answered by that question: no second question, one termination.
TEST_F(MirelApplicationDelegateTest, AQuitAskedWhileTheQuestionIsOpenAsksNoSecondQuestion) {
    int terminations = 0;
    int questions = 0;
    delegate.setTerminationHandler([&] { ++terminations; });
    bool answer = false;
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        delegate.requestQuit();
        return answer;
    });
    bridge.bind(&graph.model, &graph.dashboardModel, &graph.accountGate);
    graph.model.workspaceWindowDidAppear("project_alpha", 0x10);
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(terminations, 0);
    // Once the question is answered, a later quit asks again.
    answer = true;
    delegate.requestQuit();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(terminations, 1);
}

// A window-modal window over a main window (settings, an alert) blocks the main window's
// shortcuts; the application's Quit shortcut still works there.
TEST_F(MirelApplicationDelegateTest, QuitShortcutWorksInAWindowModalWindowOverTheDashboard) {
    int terminations = 0;
    delegate.setTerminationHandler([&] { ++terminations; });
    QMainWindow window;
    delegate.installMenuBar(window);
    window.show();
    auto* settings = new QWidget(&window, Qt::Window);
    settings->setWindowModality(Qt::WindowModal);
    auto* field = new QLineEdit(settings);
    settings->show();
    settings->activateWindow();
    field->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminations, 1);
}

// A popover drawn in the window owns the window's keys: Ctrl+W closes nothing, F10 opens no menu
// under it, the menus' shortcuts run nothing; Quit still asks to quit.
TEST_F(MirelApplicationDelegateTest, APopoverInTheWindowKeepsTheMenusAndTheCloseKey) {
    int terminations = 0;
    delegate.setTerminationHandler([&] { ++terminations; });
    QMainWindow window;
    delegate.installMenuBar(window);
    window.setCentralWidget(new QLineEdit(&window));
    auto* popover = new QWidget(&window);
    popover->setGeometry(20, 40, 200, 100);
    auto* inside = new QPushButton(QStringLiteral("Inside"), popover);
    popover->hide();
    auto* modality = new widgets::OverlayModality(*popover);
    modality->setOutsidePress([popover] { popover->hide(); });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    popover->show();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == inside; }));
    QTest::keyClick(inside, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(inside, Qt::Key_F10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), inside);
    QTest::keyClick(inside, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(terminations, 1);

    // Closed, the keys are the window's again.
    popover->hide();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
    EXPECT_TRUE(testing::waitUntil([] { return QApplication::activePopupWidget() != nullptr; }));
    QApplication::activePopupWidget()->close();
}

// Ctrl+W closes the active window through its own close handling, which may refuse.
TEST_F(MirelApplicationDelegateTest, CloseWindowKeyClosesTheActiveWindowAsItsCloseButtonDoes) {
    QMainWindow window;
    delegate.installMenuBar(window);
    auto* field = new QLineEdit(&window);
    window.setCentralWidget(field);
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());

    // The shortcut survives the menus being rebuilt (a language switch) and stays single.
    delegate.installMenus();
    window.show();
    window.activateWindow();
    field->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == field; }));
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

// An owned window (a popover, an alert) deleted while its field has focus moves the focus inside
// its own destructor, after it has let go of its actions. No action may be tied to it again then:
// the menu bar's teardown would reach the freed dialog (Qt's own code, which the sanitizer does not
// watch).
TEST_F(MirelApplicationDelegateTest, AnOwnedWindowDeletedWithFocusLeavesNoActionTiedToIt) {
    int terminations = 0;
    delegate.setTerminationHandler([&] { ++terminations; });
    auto window = std::make_unique<QMainWindow>();
    delegate.installMenuBar(*window);
    window->show();
    std::vector<const void*> deleted;
    for (int round = 0; round < 2; ++round) {
        auto* owned = new QWidget(window.get(), Qt::Window);
        auto* field = new QLineEdit(owned);
        owned->show();
        owned->activateWindow();
        field->setFocus();
        ASSERT_TRUE(testing::waitUntil([&] { return QApplication::focusWidget() == field; }));
        if (round == 0) {
            QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_EQ(terminations, 1);  // the Quit shortcut works in the owned window
        }
        deleted.push_back(owned);
        delete owned;  // still shown and focused
    }
    const auto tiedToDeleted = [&](QAction* action) {
        for (QObject* object : action->associatedObjects()) {
            if (std::find(deleted.begin(), deleted.end(), object) != deleted.end()) {
                return true;
            }
        }
        return false;
    };
    for (QAction* action : window->findChildren<QAction*>()) {
        EXPECT_FALSE(tiedToDeleted(action)) << action->objectName().toStdString();
    }
    window.reset();
}

// Raises SIGTERM once the Quit question shows, on the next turn of the loop it runs.
class QuestionShown final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show &&
            watched->objectName() == QStringLiteral("mirel.alert.quit")) {
            QTimer::singleShot(0, this, [] { ::raise(SIGTERM); });
        }
        return false;
    }
};

// A termination signal that arrives while the Quit question is open closes the window the
// question is shown over from within the question's event loop, and the window goes with its
// children: the question goes with it, unanswered, and nothing is confirmed or crashes.
TEST_F(MirelApplicationDelegateTest, AWindowTheQuitQuestionIsOverMayGoWhileItIsOpen) {
    // A quit that an earlier test of the process began is no quit of this one.
    MirelApplicationDelegate::setTerminatingForTesting(false);
    int terminations = 0;
    delegate.setTerminationHandler([&] { ++terminations; });
    delegate.setAgentWorkingQuery([] { return true; });
    QPointer<QMainWindow> window = new QMainWindow;
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QPointer<QMessageBox> question;
    bool questionWasOpen = false;
    const TerminationSignals signals([&] {
        question = window->findChild<QMessageBox*>(QStringLiteral("mirel.alert.quit"));
        questionWasOpen = question && question->isVisible();
        // As the application's termination does: the closed window is deleted later.
        window->deleteLater();
    });
    ASSERT_TRUE(signals.isInstalled());
    // The signal comes once the question shows, from the question's own event loop.
    QuestionShown shown;
    qApp->installEventFilter(&shown);
    delegate.requestQuit();
    qApp->removeEventFilter(&shown);
    EXPECT_TRUE(window.isNull());
    // It was open over the window, and went with it.
    EXPECT_TRUE(questionWasOpen);
    EXPECT_TRUE(question.isNull());
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
}

TEST_F(MirelApplicationDelegateTest, TheQuitPromptSaysThatTheAgentIsWorking) {
    int terminations = 0;
    int questions = 0;
    bool working = false;
    delegate.setTerminationHandler([&] { ++terminations; });
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        return false;
    });
    delegate.setAgentWorkingQuery([&] { return working; });
    EXPECT_EQ(delegate.quitDetail(), widgets::localized("app.quit.detail"));
    working = true;
    EXPECT_EQ(delegate.quitDetail(), "The agent is still working on a task; quitting stops it.");
    // A running turn is worth a question even without a workspace window in view.
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());

    // The detail names as many workspaces as are open, in both languages.
    struct Case {
        bool working;
        int workspaces;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {false, 1, "The current project workspace will close.", "当前项目工作台将关闭。"},
        {true, 1,
         "The agent is still working on a task; quitting stops it. The current project "
         "workspace will close.",
         "智能体仍在处理任务，退出会使其停止。当前项目工作台将关闭。"},
        {false, 2, "The 2 open project workspaces will close.", "2 个打开的项目工作台将关闭。"},
        {true, 3,
         "The agent is still working on a task; quitting stops it. The 3 open project "
         "workspaces will close.",
         "智能体仍在处理任务，退出会使其停止。3 个打开的项目工作台将关闭。"},
    };
    bridge.bind(&graph.model, &graph.dashboardModel, &graph.accountGate);
    int opened = 0;
    for (const Case& c : cases) {
        working = c.working;
        while (opened < c.workspaces) {
            ++opened;
            graph.model.workspaceWindowDidAppear("project_" + std::to_string(opened),
                                                 static_cast<WindowIdentity>(0x100 + opened));
        }
        EXPECT_EQ(delegate.quitDetail(), QString::fromUtf8(c.english)) << c.workspaces;
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
        EXPECT_EQ(delegate.quitDetail(), QString::fromUtf8(c.chinese)) << c.workspaces;
        widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    }
}

// Label text a full disk refused is named first in the quit prompt, which asks even with no
// workspace window in view; with nothing unsaved the prompt is as before.
TEST_F(MirelApplicationDelegateTest, TheQuitPromptNamesTheProjectsWhoseLabelTextIsNotSaved) {
    int questions = 0;
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        return false;
    });
    std::vector<QString> unsaved{QStringLiteral("Launch Film")};
    delegate.setUnsavedChangesQuery([&] { return unsaved; });
    EXPECT_EQ(delegate.quitDetail(),
              QString::fromUtf8("The label text of “Launch Film” is not saved: the disk is full. "
                                "Free some space before you quit, or the text is lost.\n\nThe "
                                "current project workspace will close."));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_TRUE(delegate.quitDetail().startsWith(
        QString::fromUtf8("“Launch Film”的标签文字尚未保存：磁盘已满。")));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    unsaved.push_back(QStringLiteral("Tour"));
    delegate.setRunningExportsQuery([] { return std::vector<QString>{QStringLiteral("Tour")}; });
    EXPECT_TRUE(delegate.quitDetail().startsWith(
        QStringLiteral("The label text of 2 projects is not saved: the disk is full.")));
    EXPECT_TRUE(delegate.quitDetail().contains(QString::fromUtf8("The export of “Tour”")));
    delegate.setRunningExportsQuery({});
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
    unsaved.clear();
    EXPECT_EQ(delegate.quitDetail(), widgets::localized("app.quit.detail"));
}

// An edit that waits for a write from outside before it is saved is named in the quit prompt,
// which asks even with no workspace window in view.
TEST_F(MirelApplicationDelegateTest, TheQuitPromptNamesTheProjectsWhoseEditWaitsForAnOutsideWrite) {
    int questions = 0;
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        return false;
    });
    std::vector<QString> waiting{QStringLiteral("Launch Film")};
    delegate.setWaitingChangesQuery([&] { return waiting; });
    EXPECT_TRUE(delegate.quitDetail().startsWith(
        QString::fromUtf8("An edit in “Launch Film” is not saved yet: it waits for a change "
                          "made outside Mirel to be read first.")));
    waiting.push_back(QStringLiteral("Tour"));
    EXPECT_TRUE(
        delegate.quitDetail().startsWith(QStringLiteral("Edits in 2 projects are not saved yet:")));
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
    waiting.clear();
    EXPECT_EQ(delegate.quitDetail(), widgets::localized("app.quit.detail"));
}

// A device move a full disk refused is named in the quit prompt, which asks even with no
// workspace window in view; with the label text of another project unsaved both are named.
TEST_F(MirelApplicationDelegateTest, TheQuitPromptNamesTheProjectsWhoseDeviceMoveIsNotSaved) {
    int questions = 0;
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        return false;
    });
    std::vector<QString> moves{QStringLiteral("Launch Film")};
    delegate.setUnsavedMovesQuery([&] { return moves; });
    EXPECT_TRUE(delegate.quitDetail().startsWith(
        QString::fromUtf8("A device moved in “Launch Film” is not saved where you left it: the "
                          "disk is full.")));
    delegate.setUnsavedChangesQuery([] { return std::vector<QString>{QStringLiteral("Tour")}; });
    EXPECT_TRUE(delegate.quitDetail().contains(QString::fromUtf8("The label text of “Tour”")));
    EXPECT_TRUE(
        delegate.quitDetail().contains(QString::fromUtf8("A device moved in “Launch Film”")));
    delegate.setUnsavedChangesQuery({});
    moves.push_back(QStringLiteral("Tour"));
    EXPECT_TRUE(delegate.quitDetail().startsWith(
        QStringLiteral("Devices moved in 2 projects are not saved where you left them:")));
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
    moves.clear();
    EXPECT_EQ(delegate.quitDetail(), widgets::localized("app.quit.detail"));
}

// Quitting stops a running export: the prompt names it (or counts them) before what closes, and
// asks even with no workspace window in view.
TEST_F(MirelApplicationDelegateTest, TheQuitPromptNamesTheExportsThatStop) {
    int questions = 0;
    delegate.setQuitConfirmationForTesting([&] {
        ++questions;
        return false;
    });
    std::vector<QString> exports{QStringLiteral("Launch Film")};
    delegate.setRunningExportsQuery([&] { return exports; });
    EXPECT_EQ(delegate.quitDetail(),
              QString::fromUtf8("The export of “Launch Film” is still running; quitting stops "
                                "it.\n\nThe current project workspace will close."));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::simplifiedChinese);
    EXPECT_EQ(delegate.quitDetail(),
              QString::fromUtf8(
                  "“Launch Film”的导出仍在进行，退出会使其停止。\n\n当前项目工作台将关闭。"));
    widgets::Localization::shared().setLanguage(widgets::InterfaceLanguage::english);
    exports.push_back(QStringLiteral("Tour"));
    EXPECT_TRUE(delegate.quitDetail().startsWith(
        QStringLiteral("2 exports are still running; quitting stops them.")));
    delegate.requestQuit();
    EXPECT_EQ(questions, 1);
    EXPECT_FALSE(MirelApplicationDelegate::isTerminating());
    exports.clear();
    EXPECT_EQ(delegate.quitDetail(), widgets::localized("app.quit.detail"));
}

// The Close Window key acts for the window it was delivered to, even when another window is the
// active one (a key addressed to a window by automation), and never for a hidden or minimized
// window.
TEST_F(MirelApplicationDelegateTest, TheCloseKeyClosesOnlyTheWindowItWasSentTo) {
    QMainWindow active;
    QMainWindow other;
    for (QMainWindow* window : {&active, &other}) {
        delegate.installMenuBar(*window);
        window->setCentralWidget(new QLineEdit(window));
        window->show();
    }
    auto* otherField = static_cast<QLineEdit*>(other.centralWidget());
    otherField->setFocus();
    active.activateWindow();
    active.centralWidget()->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == &active; }));
    QTest::keyClick(otherField, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(other.isVisible());
    EXPECT_TRUE(active.isVisible());

    // A hidden or minimized window's own close action does nothing.
    auto* close = other.findChild<QAction*>(QStringLiteral("mirel.closeWindow"));
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_FALSE(other.isVisible());
    other.showMinimized();
    close->trigger();
    EXPECT_TRUE(other.isVisible());
    EXPECT_TRUE(other.isMinimized());
    // Nor does it close a shown window the key did not go to.
    other.showNormal();
    active.activateWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == &active; }));
    close->trigger();
    EXPECT_TRUE(other.isVisible());
}

// A Ctrl+W held down (or left down by an input tool that stopped before its key releases) repeats
// into whichever window takes the keys next: the repeats close nothing, whether they go to the
// active window or are addressed to another one; only a fresh press closes.
TEST_F(MirelApplicationDelegateTest, AHeldCloseKeyClosesOnlyTheWindowItWasFirstPressedIn) {
    const auto pressCloseKey = [](QWidget* target, bool repeat) {
        QTest::simulateEvent(target, true, Qt::Key_W, Qt::ControlModifier, QString(), repeat);
    };
    QMainWindow first;
    QMainWindow next;
    QMainWindow dashboard;
    for (QMainWindow* window : {&first, &next, &dashboard}) {
        delegate.installMenuBar(*window);
        window->setCentralWidget(new QLineEdit(window));
    }
    first.show();
    first.activateWindow();
    first.centralWidget()->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == &first; }));
    pressCloseKey(first.centralWidget(), false);
    ASSERT_FALSE(first.isVisible());

    // The window opened next, active, takes the repeats of the key still held.
    next.show();
    next.activateWindow();
    next.centralWidget()->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == &next; }));
    pressCloseKey(next.centralWidget(), true);
    pressCloseKey(next.centralWidget(), true);
    EXPECT_TRUE(next.isVisible());

    // Repeats addressed to it while another window is the active one close it no more.
    dashboard.show();
    dashboard.activateWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == &dashboard; }));
    pressCloseKey(next.centralWidget(), true);
    EXPECT_TRUE(next.isVisible());
    EXPECT_TRUE(dashboard.isVisible());

    // A fresh press still closes the window it was sent to.
    pressCloseKey(next.centralWidget(), false);
    EXPECT_FALSE(next.isVisible());
    EXPECT_TRUE(dashboard.isVisible());
}

// The window system sends a held key's repeats as a release and a press at the same time; a busy
// window thread may get such a press reported as a fresh one. It closes nothing; a later press of
// the key does.
TEST_F(MirelApplicationDelegateTest, ARepeatReportedAsAFreshPressClosesNothing) {
    QMainWindow window;
    delegate.installMenuBar(window);
    window.setCentralWidget(new QLineEdit(&window));
    window.show();
    window.activateWindow();
    window.centralWidget()->setFocus();
    ASSERT_TRUE(testing::waitUntil([&] { return QApplication::activeWindow() == &window; }));
    constexpr quint32 kScanCode = 25;  // W on a PC keyboard
    // Returns whether the press's shortcut override was taken (so no shortcut runs for it).
    const auto press = [&](QEvent::Type type, quint64 time) {
        QKeyEvent key(type, Qt::Key_W, Qt::ControlModifier, kScanCode, 0, 0);
        key.setTimestamp(time);
        key.ignore();
        // Delivered as the window system's own event (which sendEvent would make one of ours).
        QSpontaneKeyEvent::setSpontaneous(&key);
        qApp->notify(window.centralWidget(), &key);
        return key.isAccepted();
    };
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier, kScanCode, 0, 0);
    release.setTimestamp(5000);
    QSpontaneKeyEvent::setSpontaneous(&release);
    qApp->notify(window.centralWidget(), &release);
    EXPECT_TRUE(press(QEvent::ShortcutOverride, 5000));
    press(QEvent::KeyPress, 5000);
    EXPECT_TRUE(window.isVisible());
    // A press at another time is the person's own: Qt's shortcut matching takes it as usual.
    EXPECT_FALSE(press(QEvent::ShortcutOverride, 5400));
}

TEST_F(MirelApplicationDelegateTest, OpeningFilesThatAreNoPackagesSaysSoAndChangesNothing) {
    QMainWindow window;
    window.show();
    EXPECT_FALSE(delegate.openFiles({"/films/notes.txt"}));
    EXPECT_TRUE(bridge.pendingProjectPackageURLs().empty());
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(testing::waitUntil([&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == "mirel.alert.openFilesRefused" && widget->isVisible()) {
                alert = qobject_cast<QMessageBox*>(widget);
            }
        }
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->text(), "These files are not Mirel projects");
    alert->close();

    EXPECT_TRUE(delegate.openFiles({"/films/Launch.mirel", "/films/notes.txt"}));
    EXPECT_EQ(bridge.pendingProjectPackageURLs(),
              std::vector<std::filesystem::path>{"/films/Launch.mirel"});
}

// A launcher that passes an empty file field hands over an empty path: it is left out, and the
// packages beside it open.
TEST_F(MirelApplicationDelegateTest, AnEmptyPathToOpenIsLeftOut) {
    EXPECT_TRUE(delegate.openFiles({"", "/films/Launch.mirel"}));
    EXPECT_EQ(bridge.pendingProjectPackageURLs(),
              std::vector<std::filesystem::path>{"/films/Launch.mirel"});

    // Alone it is ignored too: no files were refused, so nothing is said.
    QMainWindow window;
    window.show();
    EXPECT_FALSE(delegate.openFiles({""}));
    testing::pumpEvents();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->objectName() == "mirel.alert.openFilesRefused" && widget->isVisible());
    }
}

}  // namespace
}  // namespace mirel::app
