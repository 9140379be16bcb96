#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>

#include "Mirel/Widgets/ApplicationLook.h"
#include "Widgets/WidgetsTestApplication.h"

namespace mirel::widgets {
namespace {

constexpr quint32 kScanCodeW = 25;  // W on a PC keyboard

bool waitUntilTrue(const std::function<bool()>& condition) {
    for (int round = 0; round < 200 && !condition(); ++round) {
        testing::waitFor(10);
    }
    return condition();
}

class WindowKeyRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureWidgetsTestApplication();
        firstWindow = std::make_unique<QMainWindow>();
        secondWindow = std::make_unique<QMainWindow>();
        for (QMainWindow* window : {&first(), &second()}) {
            installCloseWindowShortcut(*window, window);
            window->setCentralWidget(new QLineEdit(window));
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
    static void windowSystemKey(QWidget& addressed, bool press, quint32 time) {
        xcb_key_press_event_t event{};
        event.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = static_cast<xcb_keycode_t>(kScanCodeW);
        event.time = time;
        event.event = static_cast<xcb_window_t>(addressed.windowHandle()->winId());
        qintptr result = 0;
        QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event,
                                                                &result);
    }

    // Ctrl+W as Qt hands it on: to the focused window's field, whichever window it was sent to.
    static void deliverCloseKey(QWidget* receiver, quint32 time) {
        for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress}) {
            QKeyEvent key(type, Qt::Key_W, Qt::ControlModifier, kScanCodeW, 0, 0);
            key.setTimestamp(time);
            key.ignore();
            QSpontaneKeyEvent::setSpontaneous(&key);
            qApp->notify(receiver, &key);
        }
    }

    QMainWindow& first() { return *firstWindow; }
    QMainWindow& second() { return *secondWindow; }

    std::unique_ptr<QMainWindow> firstWindow;
    std::unique_ptr<QMainWindow> secondWindow;
};

// Qt's X11 platform hands a key sent to a background window to the focused one: Ctrl+W sent to
// the background window closes that window and never the focused one.
TEST_F(WindowKeyRoutingTest, CtrlWSentToABackgroundWindowClosesThatWindow) {
    activate(first());
    windowSystemKey(second(), true, 7000);
    deliverCloseKey(field(first()), 7000);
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

}  // namespace
}  // namespace mirel::widgets
