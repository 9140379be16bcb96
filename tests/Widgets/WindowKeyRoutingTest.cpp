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
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <map>
#include <memory>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/KeyboardActivation.h"
#include "Mirel/Widgets/OverlayModality.h"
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

    // A key with no modifier as Qt hands it on, pressed and released: to the focused window's
    // control, whichever window it was sent to.
    static void deliverPlainKey(QWidget* receiver, quint32 time, Qt::Key key, quint32 scanCode,
                                const QString& text) {
        for (const QEvent::Type type :
             {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0, text);
            event.setTimestamp(type == QEvent::KeyRelease ? time + 10 : time);
            event.ignore();
            QSpontaneKeyEvent::setSpontaneous(&event);
            qApp->notify(receiver, &event);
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

// A sheet over the background window owns its keys: Ctrl+W or a menu key sent to it runs
// none of the window's commands until the sheet closes.
TEST_F(WindowKeyRoutingTest, AKeySentToABackgroundWindowUnderASheetRunsNoneOfItsCommands) {
    auto* sheet = new QWidget(&second());
    new QPushButton(QStringLiteral("Close"), sheet);
    new OverlayModality(*sheet);
    sheet->show();
    activate(first());
    quint32 time = 9000;
    for (const auto& [letter, scanCode] :
         {std::pair{Qt::Key_W, kScanCodeW}, std::pair{Qt::Key_E, kScanCodeE}}) {
        windowSystemKey(second(), true, time, scanCode);
        deliverControlKey(field(first()), time, letter, scanCode);
        windowSystemKey(second(), false, time + 10, scanCode);
        time += 100;
    }
    EXPECT_TRUE(second().isVisible());
    EXPECT_TRUE(first().isVisible());
    EXPECT_EQ(exports[&second()], 0);
    EXPECT_EQ(exports[&first()], 0);

    sheet->hide();
    activate(first());
    windowSystemKey(second(), true, time);
    deliverControlKey(field(first()), time);
    windowSystemKey(second(), false, time + 10);
    EXPECT_FALSE(second().isVisible());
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

// Return or Space sent to a background window never presses the focused window's button (a
// card's Allow): what the key was meant for is not there. The same keys sent to the focused
// window press its button.
TEST_F(WindowKeyRoutingTest, ReturnOrSpaceSentToABackgroundWindowPressesNothingInTheFocusedOne) {
    installKeyboardActivation(*qApp);
    auto* content = new QWidget(&first());
    auto* allow = new QPushButton(QStringLiteral("Allow"), content);
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(allow);
    first().setCentralWidget(content);
    int allowed = 0;
    QObject::connect(allow, &QPushButton::clicked, [&] { ++allowed; });
    activate(second());  // its focus is in its field
    const struct {
        const char* name;
        Qt::Key key;
        quint32 scanCode;
        QString text;
    } keys[] = {{"Return", Qt::Key_Return, 36, QStringLiteral("\r")},
                {"Space", Qt::Key_Space, 65, QStringLiteral(" ")}};
    quint32 time = 9000;
    for (const auto& key : keys) {
        SCOPED_TRACE(key.name);
        activate(first());
        allow->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), allow);
        time += 100;
        windowSystemKey(second(), true, time, key.scanCode);
        windowSystemKey(second(), false, time + 10, key.scanCode);
        deliverPlainKey(allow, time, key.key, key.scanCode, key.text);
        // A press would start at once (Return's click follows its short animation).
        EXPECT_FALSE(allow->isDown());
        EXPECT_EQ(allowed, 0);
        EXPECT_EQ(QApplication::focusWidget(), allow);

        // Sent to the focused window, the key presses its button.
        time += 100;
        windowSystemKey(first(), true, time, key.scanCode);
        windowSystemKey(first(), false, time + 10, key.scanCode);
        deliverPlainKey(allow, time, key.key, key.scanCode, key.text);
        EXPECT_TRUE(waitUntilTrue([&] { return allowed == 1; }));
        allowed = 0;
    }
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
