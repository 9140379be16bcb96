#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryFile>
#include <cstdlib>

#include "Mirel/Support/InterfaceLanguage.h"
#include "Mirel/Widgets/ApplicationLook.h"
#include "Mirel/Widgets/Localization.h"

// The application's windows and models run on a Qt event loop: the tests run inside one, on the
// off-screen platform, on one 1920 x 1080 screen (windows are fitted to their screen), in English
// unless a test switches.
int main(int argc, char** argv) {
    QTemporaryFile screens;
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && screens.open()) {
        screens.write(R"({"screens": [{"name": "Test", "x": 0, "y": 0, "width": 1920,
                          "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        screens.flush();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screens.fileName().toLocal8Bit());
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirel"));
    QApplication::setApplicationVersion(QStringLiteral("0.0.0-test"));
    QApplication::setQuitOnLastWindowClosed(false);
    mirel::support::InterfaceLanguage::setCurrentLocaleIdentifier("en");
    mirel::widgets::applyApplicationLook(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
