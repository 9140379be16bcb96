#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

constexpr quint32 kScanCodeW = 25;  // W on a PC keyboard
constexpr quint32 kScanCodeE = 26;  // E

bool waitUntilTrue(const std::function<bool()>& condition) {
    for (int round = 0; round < 200 && !condition(); ++round) {
        testing::waitFor(10);
    }
    return condition();
}

// Runs what the last event posted, and what that posted in turn.
void runPostedEvents() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
    }
}

// A main window that closes at once or, as one that fades out first, leaves its close to a
// later hide.
class ClosingWindow final : public QMainWindow {
public:
    bool closesAtOnce = true;

protected:
    void closeEvent(QCloseEvent* event) override {
        if (closesAtOnce) {
            QMainWindow::closeEvent(event);
        } else {
            event->ignore();
        }
    }
};

class WindowKeyRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        firstWindow = std::make_unique<ClosingWindow>();
        secondWindow = std::make_unique<ClosingWindow>();
        for (ClosingWindow* window : {&first(), &second()}) {
            installCloseWindowShortcut(*window, window);
            window->setCentralWidget(new QLineEdit(window));
            // A command of the window's own menu, as the application's menus hold.
            QAction* exportAction = window->menuBar()
                                        ->addMenu(QStringLiteral("File"))
                                        ->addAction(QStringLiteral("Export"));
            exportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
            QObject::connect(exportAction, &QAction::triggered, window,
                             [this, window] { ++exports[window]; });
            window->show();
        }
    }

    static QWidget* field(QMainWindow& window) { return window.centralWidget(); }

    static void activate(QMainWindow& window) {
        window.activateWindow();
        field(window)->setFocus();
        ASSERT_TRUE(waitUntilTrue([&] { return QApplication::activeWindow() == &window; }));
    }

    // The window system's key event as the X11 platform reads it, naming the window it was
    // sent to.
    static void windowSystemKey(QWidget& addressed, bool press, quint32 time,
                                quint32 scanCode = kScanCodeW) {
        xcb_key_press_event_t event{};
        event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = static_cast<xcb_keycode_t>(scanCode);
        event.time = time;
        event.event = static_cast<xcb_window_t>(addressed.windowHandle()->winId());
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event,
                                                                &result);
    }

    // Ctrl and a key as Qt hands it on: to the focused window's field, whichever window it was
    // sent to.
    static void deliverControlKey(QWidget* receiver, quint32 time, Qt::Key letter = Qt::Key_W,
                                  quint32 scanCode = kScanCodeW) {
        for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress}) {
            QKeyEvent key(type, letter, Qt::ControlModifier, scanCode, 0, 0);
            key.setTimestamp(time);
            key.ignore();
            QSpontaneKeyEvent::setSpontaneous(&key);
            qApp->notify(receiver, &key);
        }
    }

    ClosingWindow& first() { return *firstWindow; }
    ClosingWindow& second() { return *secondWindow; }

    std::unique_ptr<ClosingWindow> firstWindow;
    std::unique_ptr<ClosingWindow> secondWindow;
    std::map<QWidget*, int> exports;
};

// Qt's X11 platform hands a key sent to a background window to the focused one: Ctrl+W sent to
// the background window closes that window and never the focused one.
TEST_F(WindowKeyRoutingTest, CtrlWSentToABackgroundWindowClosesThatWindow) {
    activate(first());
    windowSystemKey(second(), true, 7000);
    deliverControlKey(field(first()), 7000);
    EXPECT_FALSE(second().isVisible());
    EXPECT_TRUE(first().isVisible());
    windowSystemKey(second(), false, 7010);

    // A key sent to the focused window itself is its own, as before.
    second().show();
    activate(first());
    QTest::keyClick(field(first()), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(first().isVisible());
    EXPECT_TRUE(second().isVisible());
}

// Every command of a window's own menus acts for the window the key was sent to, once.
TEST_F(WindowKeyRoutingTest, AMenuKeySentToABackgroundWindowActsForThatWindow) {
    activate(first());
    windowSystemKey(second(), true, 8000, kScanCodeE);
    deliverControlKey(field(first()), 8000, Qt::Key_E, kScanCodeE);
    windowSystemKey(second(), false, 8010, kScanCodeE);
    EXPECT_EQ(exports[&second()], 1);
    EXPECT_EQ(exports[&first()], 0);

    // The same key sent to the focused window acts for it.
    QTest::keyClick(field(first()), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(exports[&second()], 1);
    EXPECT_EQ(exports[&first()], 1);
}

// A window closed by the key leaves the keys to the window used before it, at once: the next
// Ctrl+W closes that one.
TEST_F(WindowKeyRoutingTest, AWindowClosedByTheKeyLeavesTheNextWindowTakingKeys) {
    activate(second());
    activate(first());
    QTest::keyClick(field(first()), Qt::Key_W, Qt::ControlModifier);
    ASSERT_FALSE(first().isVisible());
    ASSERT_TRUE(waitUntilTrue([&] { return QApplication::activeWindow() == &second(); }));
    QTest::keyClick(second().focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(second().isVisible());
}

// A window whose close is deferred (a fade-out first) keeps the keys while it shows and hands
// them on as it hides.
TEST_F(WindowKeyRoutingTest, AWindowWhoseCloseIsDeferredHandsTheKeysOnAsItHides) {
    activate(second());
    activate(first());
    first().closesAtOnce = false;
    QTest::keyClick(field(first()), Qt::Key_W, Qt::ControlModifier);
    runPostedEvents();
    EXPECT_TRUE(first().isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &first());

    first().hide();  // the fade-out's end
    ASSERT_TRUE(waitUntilTrue([&] { return QApplication::activeWindow() == &second(); }));
    QTest::keyClick(second().focusWidget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(second().isVisible());
}

}  // namespace
}  // namespace mirel::widgets
